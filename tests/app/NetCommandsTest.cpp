// `tuk server`, `tuk swarm` and `tuk connect` from the command line: what each refuses, and the
// server's line telling the port it took.
#include <gtest/gtest.h>

#include "RunTuk.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using apptest::Outcome;

// Runs the built `tuk` executable through the shell and judges it from outside, by its exit code
// and by pieces of what it printed. Refusals are looked for on standard error, the server's own
// report on standard output. The dummy SDL drivers let the program run on a machine without a
// display or sound device. Each run is a process of its own, and the short `--seconds` values end
// those that do start.
Outcome Tuk(const std::string& args) {
    // The arguments reach the shell as they are, so a case holding a space, `&` or `?` must bring
    // its own single quotes.
    return apptest::RunShell("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ./tuk " + args);
}

// --look-on takes TABLE or TABLE:CHAIR (chair 0 to 4); anything else is refused before any
// connection (exit 2), while a good one goes on to connect (to a port nobody listens on: exit 1).
TEST(NetCommands, LookOnTakesATableAndAChair) {
    const struct {
        const char* value;
        int exit;
    } cases[] = {{"3", 1},  {"3:4", 1}, {"0:0", 1}, {"3:5", 2},   {"3:", 2},
                 {":1", 2}, {"x", 2},   {"-1", 2},  {"65535", 2}, {"2:1:0", 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const Outcome run =
            Tuk(std::string("connect 127.0.0.1:1 --headless --seconds 0.2 --look-on '") + c.value + "'");
        EXPECT_EQ(run.exitCode, c.exit) << run.err;
        if (c.exit == 2) {
            EXPECT_NE(run.err.find("--look-on wants TABLE or TABLE:CHAIR"), std::string::npos) << run.err;
        }
    }
}

TEST(NetCommands, TheSwarmGoesOnlyToThisMachineAndWithinItsBounds) {
    struct Case {
        std::string args;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {"swarm --connect 10.0.0.1:4330 --clients 2 --seconds 1", 2, "only a server on this machine"},
        {"swarm --connect example.org:4330 --clients 2 --seconds 1", 2, "only a server on this machine"},
        {"swarm --connect 127.0.0.1 --clients 2 --seconds 1", 2, "wants HOST:PORT"},
        {"swarm --connect 127.0.0.1:70000 --clients 2 --seconds 1", 2, "wants HOST:PORT"},
        {"swarm --connect 127.0.0.1:4330 --clients 1001 --seconds 1", 105, "not in range"},
        {"swarm --connect 127.0.0.1:4330 --clients 2 --seconds 601", 105, "not in range"},
        {"swarm --connect 127.0.0.1:4330 --clients 2 --seconds 1 --cut 1.5", 105, "not in range"},
        {"swarm --connect 127.0.0.1:4330 --clients 2 --seconds 1 --cut -0.1", 105, "not in range"},
        {"connect nowhere --headless --seconds 1", 2, "wants HOST:PORT"},
        {"server --port 0 --seconds 0.3 --hash-cost fast", 105, "not in {min,interactive}"},
        {"connect 127.0.0.1:4330 --headless --seconds 1 --password=" + std::string(129, 'p'), 2,
         "a password is at most 128 bytes"},
    };
    for (const auto& c : cases) {
        const Outcome run = Tuk(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.args << "\n" << run.err;
    }
}

TEST(NetCommands, TheServerTellsThePortItTookAndStops) {
    // Port 0 asks the system for a free port, so tests running side by side do not collide.
    const Outcome run = Tuk("server --port 0 --seconds 0.3");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // `rfind` from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(run.out.rfind("listening on 127.0.0.1:", 0), 0u) << run.out;
    // A printed 0 would be the port asked for, not the one taken.
    EXPECT_EQ(run.out.find("listening on 127.0.0.1:0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("stopped after"), std::string::npos) << run.out;
    // The address lies in a block reserved for documentation, so a machine does not normally have
    // it and the bind fails.
    const Outcome taken = Tuk("server --bind 203.0.113.9 --port 4330 --seconds 0.3");
    EXPECT_EQ(taken.exitCode, 2);
    EXPECT_NE(taken.err.find("cannot listen on 203.0.113.9:4330"), std::string::npos) << taken.err;
}

TEST(NetCommands, TheServersRecordIsAPostgresUrlAndItsPasswordIsNeverShown) {
    struct Case {
        const char* db;
        const char* says;
    };
    // The first two fail on the form of the value. The third has the right form and fails later,
    // at connecting: its host is a socket folder that does not exist.
    const Case cases[] = {
        {"sqlite:///tmp/users.sqlite3", "--db takes a postgresql:// or postgres:// URL"},
        {"'host=/tmp password=hunter2'", "--db takes a postgresql:// or postgres:// URL"},
        {"'postgresql://tuk:hunter2@/tuk?host=/nonexistent-tuk-folder'", "cannot be opened"},
    };
    for (const auto& c : cases) {
        const Outcome run = Tuk(std::string("server --port 0 --seconds 0.3 --db ") + c.db);
        EXPECT_EQ(run.exitCode, 2) << c.db << "\n" << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.db << "\n" << run.err;
        EXPECT_EQ(run.err.find("hunter2"), std::string::npos) << c.db << "\n" << run.err;
        // The server must refuse before it opens its port, or clients could join a server without
        // its record.
        EXPECT_EQ(run.out.find("listening"), std::string::npos) << c.db;
    }
    const Outcome refused = Tuk("server --port 0 --seconds 0.3 --db mysql://x");
    // One newline means one line of error, with no usage text after it.
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
}

TEST(NetCommands, AChurningSwarmEntersLeavesDropsAndComesBackAsAsked) {
    const Outcome run = apptest::RunShell(
        "d=$(mktemp -d); SDL_VIDEODRIVER=dummy ./tuk server --port 0 --seconds 30 >$d/out 2>$d/log & p=$!; "
        "for i in $(seq 100); do port=$(sed -n 's/^listening on .*:\\([0-9]*\\)$/\\1/p' $d/out); "
        "[ -n \"$port\" ] && break; sleep 0.1; done; "
        "./tuk swarm --connect 127.0.0.1:$port --clients 4 --churn 40 --seconds 20; rc=$?; "
        "kill -TERM $p; wait $p; grep '^stopped after' $d/out; grep -c '\\[error\\]' $d/log; rm -rf $d; exit "
        "$rc");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    unsigned clients = 0, cycles = 0, asked = 0, reconnects = 0;
    const size_t at = run.out.find("swarm churn: ");
    ASSERT_NE(at, std::string::npos) << run.out;
    ASSERT_EQ(std::sscanf(run.out.c_str() + at,
                          "swarm churn: %u clients, %u enter/leave cycles (%u asked) and %u reconnects",
                          &clients, &cycles, &asked, &reconnects),
              4)
        << run.out;
    EXPECT_EQ(clients, 4u);
    EXPECT_EQ(asked, 40u);
    EXPECT_GE(cycles, 40u);
    EXPECT_LE(cycles, 40u + clients);
    // Every other cycle of each client drops its link in the room and comes back.
    EXPECT_GE(reconnects, cycles / 2 - clients);
    EXPECT_LE(reconnects, cycles / 2 + clients);
    unsigned serverReconnects = 0, expired = 0, entered = 0;
    // The server's summary, from its count of reconnects on ("..., N reconnected, N gone, N rooms").
    const size_t named = run.out.find(" reconnected, ");
    ASSERT_NE(named, std::string::npos) << run.out;
    const size_t stats = run.out.rfind(", ", named);
    ASSERT_NE(stats, std::string::npos) << run.out;
    ASSERT_EQ(std::sscanf(run.out.c_str() + stats, ", %u reconnected, %u gone, %u rooms entered",
                          &serverReconnects, &expired, &entered),
              3)
        << run.out;
    // A client's link taken up again when the swarm stopped is the server's reconnect, not yet
    // the client's (its welcome was on the way): at most one a client.
    EXPECT_GE(serverReconnects, reconnects);
    EXPECT_LE(serverReconnects, reconnects + clients);
    EXPECT_EQ(expired, 0u);
    EXPECT_GE(entered, cycles);  // and the entries under way when the swarm stopped
    EXPECT_LE(entered, cycles + clients);
    // The last line is the count of the server's error lines.
    ASSERT_GE(run.out.size(), 3u);
    EXPECT_EQ(run.out.substr(run.out.size() - 3), "\n0\n") << run.out;
}

}  // namespace
