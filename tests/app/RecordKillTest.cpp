// `tuk server` killed outright (SIGKILL) in the middle of play, with each kind of users' record:
// every round the server said had ended is on record afterwards. A headless client plays at one
// table with four bots; the server's log says "ended a round" only after the hall has put the
// round's end on record, so the record holds those rounds, or one more (the kill fell between the
// write and the line).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <thread>

#include "host_local/StoreKinds.h"

namespace {

using namespace std::chrono_literals;

// A program run by the shell in the background, its output and errors in files.
struct Program {
    pid_t pid = -1;
    std::string out, err;
    Program(const std::string& command, std::string outFile, std::string errFile)
        : out(std::move(outFile)), err(std::move(errFile)) {
        // Everything the child needs is made before the fork: it only opens, duplicates and execs.
        const std::string line = "exec " + command;
        pid = fork();
        if (pid == 0) {
            const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(o, 1);
            dup2(e, 2);
            execl("/bin/sh", "sh", "-c", line.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Program() { Kill(); }
    void Kill() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

// Waits (at most `limit`) for `ready` to hold of the file's text; the text last read.
template <typename Ready>
std::string WaitFor(const std::string& file, Ready ready, std::chrono::seconds limit = 60s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    std::string text;
    while (!ready(text = recordtest::ReadFile(file)) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(50ms);
    return text;
}

size_t RoundsEnded(const std::string& log) {
    size_t n = 0;
    for (size_t at = 0; (at = log.find("ended a round", at)) != std::string::npos; ++at) ++n;
    return n;
}

template <typename Kind>
struct KilledServer : ::testing::Test {
    std::optional<Kind> kind;
    void SetUp() override {
        RECORDTEST_NEEDS(Kind);
        kind.emplace();
        if (kind->ServerOption().find("://") == std::string::npos &&
            kind->ServerOption().rfind("--db", 0) == 0)
            GTEST_SKIP() << "TUK_TEST_PG is not a postgresql:// URL, which tuk server --db wants";
    }
};

TYPED_TEST_SUITE(KilledServer, recordtest::Kinds, recordtest::KindNames);

TYPED_TEST(KilledServer, LosesNoRoundItReportedEnded) {
    recordtest::Folder logs;
    Program server("./tuk server --port 0 --bot-wait 0 --think 0 " + this->kind->ServerOption(),
                   logs / "server.out", logs / "server.err");
    std::smatch port;
    const std::string listening = WaitFor(server.out, [&](const std::string& text) {
        static const std::regex kListening("listening on 127\\.0\\.0\\.1:([0-9]+)\n");
        return std::regex_search(text, port, kListening);
    });
    ASSERT_FALSE(port.empty()) << listening << recordtest::ReadFile(server.err);
    const std::string portText = port[1];
    Program client("./tuk connect 127.0.0.1:" + portText + " --nick survivor --headless --seconds 120",
                   logs / "client.out", logs / "client.err");
    WaitFor(server.err, [](const std::string& text) { return RoundsEnded(text) >= 1; });
    server.Kill();
    client.Kill();
    const size_t reported = RoundsEnded(recordtest::ReadFile(server.err));
    ASSERT_GE(reported, 1u) << "server:\n"
                            << recordtest::ReadFile(server.err) << "client:\n"
                            << recordtest::ReadFile(client.out) << recordtest::ReadFile(client.err);

    auto store = this->kind->Open();
    ASSERT_NE(store, nullptr);
    const auto me = store->FindByNickName("survivor");
    ASSERT_TRUE(me);
    EXPECT_GE(me->rounds, reported);
    EXPECT_LE(me->rounds, reported + 1);
    // Every round is on record for all five players, whole.
    uint64_t players = 0;
    for (const auto& u : store->List()) players += u.rounds;
    EXPECT_EQ(players, 5u * me->rounds);
}

}  // namespace
