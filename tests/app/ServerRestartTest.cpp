// `tuk server --profile DIR` stopped and started again: every round it reported ended is on the
// record. Five people play at the one table of a server run as its own process; the server is
// killed (SIGKILL) mid-play, started again on the same record, played on and stopped (SIGTERM).
// Every wait is bounded.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "local/SqliteUserStore.h"
#include "net/ClientLoop.h"
#include "net/HeadlessPlayer.h"
#include "net/RemoteSession.h"

namespace {

namespace fs = std::filesystem;
using State = net::RemoteSession::State;

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `./tuk server` as a child process, its output in files of its own.
class ServerProcess {
public:
    ServerProcess(const fs::path& dir, const fs::path& profile, const std::string& name)
        : _out(dir / (name + ".out")), _err(dir / (name + ".log")) {
        _pid = fork();
        if (_pid == 0) {
            if (!freopen(_out.c_str(), "w", stdout) || !freopen(_err.c_str(), "w", stderr)) _exit(127);
            execl("./tuk", "tuk", "server", "--port", "0", "--profile", profile.c_str(), "--tables", "1",
                  "--bot-wait", "3600", "--think", "0", "--seed", "5", "--seconds", "120",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~ServerProcess() {
        if (_pid > 0 && !_reaped) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
    }
    // The port from the "listening on" line, 0 when none came within 10 s.
    uint16_t Port() const {
        const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)\n");
        for (int i = 0; i < 200; ++i) {
            std::smatch m;
            const std::string out = ReadFile(_out);
            if (std::regex_search(out, m, listening)) return static_cast<uint16_t>(std::stoi(m[1]));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return 0;
    }
    // Sends the signal and waits (at most 10 s) for the process to end; its exit status.
    int Stop(int signal) {
        kill(_pid, signal);
        int status = 0;
        for (int i = 0; i < 200; ++i) {
            if (waitpid(_pid, &status, WNOHANG) == _pid) {
                _reaped = true;
                return status;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return -1;
    }
    std::string Out() const { return ReadFile(_out); }
    std::string Log() const { return ReadFile(_err); }

private:
    fs::path _out, _err;
    pid_t _pid = -1;
    bool _reaped = false;
};

struct Person {
    Person(uint16_t port, const std::string& nick, const std::shared_ptr<net::ClientLoop>& loop)
        // The same secret on every run: each person's account on the record is its own.
        : session(net::ConnectOptions{.host = "127.0.0.1", .port = port, .nick = nick, .secret = nick + "'s"},
                  loop),
          player(session, {.thinkMs = 0, .thinkJitterMs = 0, .readyMs = 0, .seed = 11}) {}
    net::RemoteSession session;
    net::HeadlessPlayer player;
};

class Table {
public:
    explicit Table(uint16_t port) : _loop(std::make_shared<net::ClientLoop>()) {
        for (const char* nick : {"ann", "ben", "cat", "dan", "eve"}) {
            people.push_back(std::make_unique<Person>(port, nick, _loop));
            people.back()->session.Connect();
        }
    }
    bool Until(const std::function<bool()>& done, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        auto last = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < deadline) {
            const auto now = std::chrono::steady_clock::now();
            const double dt = std::chrono::duration<double>(now - last).count();
            last = now;
            _loop->Poll();
            for (auto& p : people) p->player.Step(dt);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    bool AllSeenRounds(uint64_t rounds) {
        return Until(
            [&] {
                for (auto& p : people)
                    if (p->player.Counts().rounds < rounds) return false;
                return true;
            },
            60);
    }
    bool AllWelcomed() {
        return Until(
            [&] {
                for (auto& p : people)
                    if (p->session.GetState() != State::OPEN || !p->session.GetMyself()) return false;
                return true;
            },
            20);
    }

    std::vector<std::unique_ptr<Person>> people;

private:
    std::shared_ptr<net::ClientLoop> _loop;
};

std::optional<host::local::UserRecord> OnRecord(const fs::path& profile, host::UserId id) {
    auto store =
        host::local::SqliteUserStore::Open((profile / host::local::SqliteUserStore::kFileName).string());
    if (!store) return std::nullopt;
    return store->FindById(id);
}

TEST(ServerRestart, EveryRoundReportedEndedIsOnTheRecordAfterAKillAndAStop) {
    // A folder of this process's own: another build's tests may run beside these.
    const fs::path dir = fs::path(testing::TempDir()) / ("tuk_server_restart_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path profile = dir / "profile";

    // The first run: two rounds seen to their end by every person, then killed mid-play.
    std::vector<host::UserId> ids;
    std::vector<host::local::UserRecord> recorded;  // each user on record after the kill
    uint64_t firstSeen = 0;
    {
        ServerProcess server(dir, profile, "first");
        const uint16_t port = server.Port();
        ASSERT_NE(port, 0) << server.Log();
        Table table(port);
        ASSERT_TRUE(table.AllWelcomed()) << server.Log();
        ASSERT_TRUE(table.AllSeenRounds(2)) << server.Log();
        const int status = server.Stop(SIGKILL);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        for (auto& p : table.people) {
            const auto record = OnRecord(profile, p->session.GetUserId());
            ASSERT_TRUE(record) << "user " << p->session.GetUserId() << " not on record";
            const uint64_t seen = p->player.Counts().rounds;
            // Each round seen ended was written before it was told; at most the round the
            // kill cut short of its telling is on record unseen.
            EXPECT_GE(record->rounds, seen) << record->nickName;
            EXPECT_LE(record->rounds, seen + 1) << record->nickName;
            const auto me = p->session.GetMyself();
            EXPECT_GE(record->wonRounds, me->GetWinRound()) << record->nickName;
            EXPECT_GE(record->lostRounds, me->GetLostRound()) << record->nickName;
            EXPECT_EQ(p->player.Counts().disagreements, 0u);
            ids.push_back(p->session.GetUserId());
            recorded.push_back(*record);
            if (firstSeen == 0) firstSeen = seen;
        }
    }

    // The second run on the same record: the same users with their figures, two more rounds,
    // then stopped; its summary's rounds are all on record.
    ServerProcess server(dir, profile, "second");
    const uint16_t port = server.Port();
    ASSERT_NE(port, 0) << server.Log();
    Table table(port);
    ASSERT_TRUE(table.AllWelcomed()) << server.Log();
    for (size_t i = 0; i < table.people.size(); ++i) {
        auto& p = *table.people[i];
        EXPECT_EQ(p.session.GetUserId(), ids[i]);
        EXPECT_EQ(p.session.GetMyself()->GetWinRound(), recorded[i].wonRounds);
        EXPECT_EQ(p.session.GetMyself()->GetLostRound(), recorded[i].lostRounds);
        EXPECT_EQ(p.session.GetMyself()->GetScore(), recorded[i].score);
    }
    ASSERT_TRUE(table.AllSeenRounds(2)) << server.Log();
    const int status = server.Stop(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << "\n" << server.Log();
    std::smatch m;
    const std::string out = server.Out();
    ASSERT_TRUE(std::regex_search(out, m, std::regex(" ([0-9]+) rounds \\("))) << out;
    const uint32_t reported = static_cast<uint32_t>(std::stoul(m[1]));
    EXPECT_GE(reported, 2u);
    for (size_t i = 0; i < table.people.size(); ++i) {
        const auto record = OnRecord(profile, ids[i]);
        ASSERT_TRUE(record);
        EXPECT_EQ(record->rounds, recorded[i].rounds + reported) << record->nickName;
        EXPECT_EQ(table.people[i]->player.Counts().disagreements, 0u);
    }
    // What the run showed, for the record of the measurements.
    std::printf("killed: %u rounds on record, %llu seen ended; stopped: %u reported ended, %u on record\n",
                recorded[0].rounds, static_cast<unsigned long long>(firstSeen), reported,
                OnRecord(profile, ids[0])->rounds - recorded[0].rounds);
    std::error_code ec;
    fs::remove_all(dir, ec);
}

}  // namespace
