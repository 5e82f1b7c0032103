// Hostile clients over 127.0.0.1 (nettest::Attacker: frames written, nothing read) beside an
// honest one: each is closed for what it does, and the honest client's table plays on.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <mutex>

#include "Attacker.h"
#include "NetFixture.h"

namespace {

using nettest::Attacker;
using nettest::Client;
using nettest::NetFixture;

// What a flooder sends once logged in, over and over: requests each of which makes output.
struct Flood {
    const char* name;
    std::vector<net::Message> first;  // once, after the hello
    std::vector<net::Message> again;  // repeated
    int flooders;
};
void PrintTo(const Flood& f, std::ostream* os) {
    *os << f.name;
}

class HostileFixture : public NetFixture {
protected:
    Attacker& Attack(const std::string& nick, const std::vector<net::Message>& first) {
        attackers.push_back(std::make_unique<Attacker>(port));
        Attacker& a = *attackers.back();
        EXPECT_TRUE(a.Connected());
        // Logged in first: what comes while its secret is checked is held, within a small bound.
        const uint64_t welcomed = server->Stats().welcomed;
        a.Queue(net::Hello{net::kProtocolVersion, nick, {}, "the attacker's own secret"});
        EXPECT_TRUE(Until(
            [&] {
                a.Pump();
                return server->Stats().welcomed > welcomed;
            },
            20));
        for (const auto& m : first) a.Queue(m);
        return a;
    }
    // Keeps every attacker's queue full of `again` while its connection lasts.
    void Feed(const std::vector<net::Message>& again) {
        for (auto& a : attackers) {
            if (a->Closed()) continue;
            while (!again.empty() && a->Pending() < 64 * 1024)
                for (const auto& m : again) a->Queue(m);
            a->Pump();
        }
    }
    std::vector<std::unique_ptr<Attacker>> attackers;
};

class NotReading : public HostileFixture, public ::testing::WithParamInterface<Flood> {};

// A peer that asks for output and never reads passes the output bound while the server is in
// the middle of answering it: the link is closed at a safe point, and nothing the answer still
// uses is gone (a crash without it).
TEST_P(NotReading, AFlooderThatNeverReadsIsClosedAndTheTablePlaysOn) {
    const Flood& flood = GetParam();
    auto options = nettest::FastServer();
    options.reconnectSeconds = 0.2;  // the flooders' seats are given up soon after their close
    options.framesPerTick = 0;       // no input budget: the output bound is what stops them
    Start(options);
    // In the match room, out of reach of the flooders' own table events.
    clients.push_back(std::make_unique<Client>(
        net::ConnectOptions{"127.0.0.1", port, "alice", true, net::RoomKindWire::MATCH}));
    Client& honest = *clients.back();
    honest.session.Connect();
    ASSERT_TRUE(Welcomed(honest));
    for (int i = 0; i < flood.flooders; ++i) Attack("flood" + std::to_string(i), flood.first);
    const auto closed = static_cast<uint64_t>(flood.flooders);
    ASSERT_TRUE(Until(
        [&] {
            Feed(flood.again);
            return server->Stats().closedNotReading >= closed;
        },
        90))
        << flood.name << ": closed for not reading " << server->Stats().closedNotReading << " of " << closed;
    EXPECT_EQ(server->Stats().closedNotReading, closed);
    // Each flooder's own link, and only those: the honest client is still there and plays.
    const uint64_t seen = honest.player.Counts().rounds;
    ASSERT_TRUE(Until([&] { return honest.player.Counts().rounds > seen; }));
    EXPECT_EQ(honest.session.GetState(), net::RemoteSession::State::OPEN);
    EXPECT_EQ(honest.player.Counts().disagreements, 0u);
}

const net::EnterRoom kOrdinary{net::RoomKindWire::ORDINARY, 0};

INSTANTIATE_TEST_SUITE_P(Floods, NotReading,
                         ::testing::Values(Flood{"EnterAndLeave", {}, {kOrdinary, net::LeaveRoom{}}, 1},
                                           Flood{"SitDown", {kOrdinary}, {net::SitDown{}}, 4},
                                           Flood{"SitDownAtChairs",
                                                 {kOrdinary},
                                                 {net::SitDown{0, 0, ""}, net::SitDown{1, 1, ""},
                                                  net::SitDown{2, 2, ""}},
                                                 4}),
                         [](const auto& info) { return std::string(info.param.name); });

// What a link that never reads was given before it was closed: at most the bound and the frame
// that passed it, besides what the reader's own kernel took (its receive buffer, kept small). The
// bound counts the queue, the write in flight and what the server's kernel holds unacknowledged.
class Bound : public HostileFixture, public ::testing::WithParamInterface<size_t> {};

TEST_P(Bound, ANonReaderIsGivenNoMoreThanTheBoundAndOneFrame) {
    auto options = nettest::FastServer();
    options.framesPerTick = 0;
    options.maxQueuedBytes = GetParam();
    Start(options);
    Attacker& a = Attack("sink", {});
    const std::vector<net::Message> again{kOrdinary, net::LeaveRoom{}};
    ASSERT_TRUE(Until(
        [&] {
            Feed(again);
            return server->Stats().closedNotReading >= 1;
        },
        60));
    const uint64_t given = server->Stats().mostGivenToNonReader;
    EXPECT_GT(given, GetParam());
    EXPECT_LE(given, GetParam() + net::kLengthBytes + net::kMaxFrameBytes + a.ReceiveBuffer())
        << "the reader's receive buffer: " << a.ReceiveBuffer();
}

INSTANTIATE_TEST_SUITE_P(OutputBounds, Bound, ::testing::Values(size_t{4} << 20, size_t{256} << 10),
                         [](const auto& info) { return std::to_string(info.param >> 10) + "KiB"; });

// The warning and error lines logged while it lives.
class LoudLines : public spdlog::sinks::base_sink<std::mutex> {
public:
    size_t count = 0;

protected:
    void sink_it_(const spdlog::details::log_msg& m) override {
        if (m.level >= spdlog::level::warn) ++count;
    }
    void flush_() override {}
};

struct LoudWatch {
    LoudWatch() : sink(std::make_shared<LoudLines>()) { spdlog::default_logger()->sinks().push_back(sink); }
    ~LoudWatch() { spdlog::default_logger()->sinks().pop_back(); }
    std::shared_ptr<LoudLines> sink;
};

struct Budget {
    const char* name;
    std::vector<net::Message> again;
};
void PrintTo(const Budget& b, std::ostream* os) {
    *os << b.name;
}

class OverBudget : public HostileFixture, public ::testing::WithParamInterface<Budget> {};

// A flooder in the honest players' room at full speed: the server takes at most its budget of
// frames a tick (the rest wait in the socket), logs its dropped requests a line an interval, and
// the honest players go on playing their rounds.
TEST_P(OverBudget, AFlooderIsHeldToItsBudgetAndTheOthersPlayOn) {
    auto options = nettest::FastServer();
    options.framesPerTick = 8;
    options.overBudgetSeconds = 0;  // held back, never closed for it
    Start(options);
    Client& a = Join("alice");
    Client& b = Join("bob");
    ASSERT_TRUE(Welcomed(a));
    ASSERT_TRUE(Welcomed(b));
    Attacker& flooder = Attack("flood", {kOrdinary});
    ASSERT_TRUE(Until([&] {
        Feed({});
        return server->Stats().roomsEntered >= 3;
    }));
    const uint64_t requests = server->Stats().requests, ticks = server->Stats().ticks;
    const uint64_t seenA = a.player.Counts().rounds, seenB = b.player.Counts().rounds;
    LoudWatch loud;
    ASSERT_TRUE(Until([&] {
        Feed(GetParam().again);
        return a.player.Counts().rounds >= seenA + 2 && b.player.Counts().rounds >= seenB + 2;
    })) << "rounds: "
        << a.player.Counts().rounds - seenA << ", " << b.player.Counts().rounds - seenB;
    const uint64_t handled = server->Stats().requests - requests, passed = server->Stats().ticks - ticks;
    // Three links, none over its budget in any tick (the honest ones far under it).
    EXPECT_LE(handled, (passed + 1) * options.framesPerTick * 3) << passed << " ticks";
    EXPECT_GT(flooder.Written(), handled) << "the flooder was not held back";
    EXPECT_FALSE(flooder.Closed());
    // The flooder's dropped requests: a line an interval, whatever their number.
    EXPECT_LE(loud.sink->count, 4u);
    EXPECT_EQ(a.player.Counts().disagreements + b.player.Counts().disagreements, 0u);
}

INSTANTIATE_TEST_SUITE_P(Floods, OverBudget,
                         ::testing::Values(Budget{"Ready", {net::Ready{}}},
                                           Budget{"GameUp", {net::GameUp{0, 0, 0, 2, {1, 2, 3}}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// One that stays over its budget is closed for it; the others go on.
TEST_F(HostileFixture, AFlooderThatStaysOverItsBudgetIsClosed) {
    auto options = nettest::FastServer();
    options.framesPerTick = 8;
    options.overBudgetSeconds = 0.2;
    Start(options);
    Client& a = Join("alice");
    ASSERT_TRUE(Welcomed(a));
    Attack("flood", {kOrdinary});
    ASSERT_TRUE(Until(
        [&] {
            Feed({net::Ready{}});
            return server->Stats().closedOverBudget >= 1;
        },
        20));
    EXPECT_EQ(server->Stats().closedOverBudget, 1u);
    const uint64_t seen = a.player.Counts().rounds;
    ASSERT_TRUE(Until([&] { return a.player.Counts().rounds > seen; }));
    EXPECT_EQ(a.session.GetState(), net::RemoteSession::State::OPEN);
}

// A link closed once its queue drains (its user logged in elsewhere) whose peer reads nothing:
// it takes nothing more in, and is cut after its drain time whatever it still holds, freeing its
// slot. Without the cut it would hold the slot and read for ever.
TEST_F(HostileFixture, AClosingLinkIsCutAfterItsDrainTime) {
    auto options = nettest::FastServer();
    options.framesPerTick = 0;
    options.maxQueuedBytes = 256u << 20;  // far over what it is sent here: only the drain time cuts it
    options.drainSeconds = 0.5;
    Start(options);
    Attacker& a = Attack("mallory", {});
    std::optional<net::Welcome> welcome;
    ASSERT_TRUE(Until(
        [&] {
            a.Pump();
            for (auto& m : a.Read())
                if (auto* w = std::get_if<net::Welcome>(&m)) welcome = *w;
            return welcome.has_value();
        },
        10));
    // From here on it reads nothing, and asks for output until its pipe is full and the server
    // holds some for it.
    const std::vector<net::Message> again{kOrdinary, net::LeaveRoom{}};
    const uint64_t start = a.Written();
    ASSERT_TRUE(Until(
        [&] {
            Feed(again);
            return a.Written() > start + (1u << 20);
        },
        20));
    // The same user from elsewhere: the old link is told and closed once its queue drains.
    clients.push_back(std::make_unique<Client>(port, "mallory"));
    Client& back = *clients.back();
    back.session.SetToken(welcome->token);
    back.session.Connect();
    ASSERT_TRUE(Until([&] {
        Feed(again);
        return back.session.GetState() == net::RemoteSession::State::OPEN;
    }));
    const auto closedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE(Until(
        [&] {
            Feed(again);
            return server->Stats().connections == 1;
        },
        10))
        << "the closing link still holds its slot";
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - closedAt).count();
    EXPECT_GE(took, 0.4);
    EXPECT_EQ(back.session.GetState(), net::RemoteSession::State::OPEN);
}

}  // namespace
