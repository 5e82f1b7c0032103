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

Outcome Tuk(const std::string& args) {
    return apptest::RunShell("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ./tuk " + args);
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
    const Outcome run = Tuk("server --port 0 --seconds 0.3");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out.rfind("listening on 127.0.0.1:", 0), 0u) << run.out;
    EXPECT_EQ(run.out.find("listening on 127.0.0.1:0\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("stopped after"), std::string::npos) << run.out;
    const Outcome taken = Tuk("server --bind 203.0.113.9 --port 4330 --seconds 0.3");
    EXPECT_EQ(taken.exitCode, 2);
    EXPECT_NE(taken.err.find("cannot listen on 203.0.113.9:4330"), std::string::npos) << taken.err;
}

TEST(NetCommands, TheServersRecordIsAPostgresUrlAndItsPasswordIsNeverShown) {
    struct Case {
        const char* db;
        const char* says;
    };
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
        EXPECT_EQ(run.out.find("listening"), std::string::npos) << c.db;
    }
    const Outcome refused = Tuk("server --port 0 --seconds 0.3 --db mysql://x");
    EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 1) << refused.err;
}

}  // namespace
