// Hostile clients over 127.0.0.1 (nettest::Attacker: frames written, nothing read) beside an
// honest one: each is closed for what it does, and the honest client's table plays on.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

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
void PrintTo(const Flood& f, std::ostream* os) { *os << f.name; }

class HostileFixture : public NetFixture {
protected:
    Attacker& Attack(const std::string& nick, const std::vector<net::Message>& first) {
        attackers.push_back(std::make_unique<Attacker>(port));
        Attacker& a = *attackers.back();
        EXPECT_TRUE(a.Connected());
        a.Queue(net::Hello{net::kProtocolVersion, nick, {}});
        for (const auto& m : first) a.Queue(m);
        return a;
    }
    // Keeps every attacker's queue full of `again` while its connection lasts.
    void Feed(const std::vector<net::Message>& again) {
        for (auto& a : attackers) {
            if (a->Closed()) continue;
            while (a->Pending() < 64 * 1024)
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

INSTANTIATE_TEST_SUITE_P(
    Floods, NotReading,
    ::testing::Values(Flood{"EnterAndLeave", {}, {kOrdinary, net::LeaveRoom{}}, 1},
                      Flood{"SitDown", {kOrdinary}, {net::SitDown{}}, 4},
                      Flood{"SitDownAtChairs",
                            {kOrdinary},
                            {net::SitDown{0, 0, ""}, net::SitDown{1, 1, ""}, net::SitDown{2, 2, ""}},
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

}  // namespace
