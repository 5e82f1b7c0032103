// The limits of a link over 127.0.0.1: heartbeats keep an idle link, silence closes it, and one
// address holds a bounded number of connections.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "NetFixture.h"

namespace {

using nettest::Client;
using nettest::NetFixture;
using State = net::RemoteSession::State;

struct Idle {
    const char* name;
    double clientHeartbeat;  // 0: the client sends none
    bool kept;
};
void PrintTo(const Idle& i, std::ostream* os) {
    *os << i.name;
}

class IdleLinks : public NetFixture, public ::testing::WithParamInterface<Idle> {};

// A user in the hall sends nothing of its own: its heartbeats keep the link past the idle time
// (and the server's heartbeats to it are taken in without a fault); without them it is closed.
TEST_P(IdleLinks, AnIdleLinkLivesByItsHeartbeats) {
    auto options = nettest::FastServer();
    options.idleSeconds = 0.3;
    options.heartbeatSeconds = 0.05;
    Start(options);
    net::ConnectOptions o{"127.0.0.1", port, "idle", true, std::nullopt};
    o.heartbeatSeconds = GetParam().clientHeartbeat;
    clients.push_back(std::make_unique<Client>(o));
    Client& c = *clients.back();
    c.session.Connect();
    ASSERT_TRUE(Welcomed(c));
    Until([&] { return c.session.GetState() != State::OPEN; }, 1.5);
    if (GetParam().kept) {
        EXPECT_EQ(c.session.GetState(), State::OPEN);
        EXPECT_EQ(server->Stats().closedSilent, 0u);
        EXPECT_GT(c.session.FramesIn(), 0u);
    } else {
        EXPECT_EQ(c.session.GetState(), State::CLOSED);
        EXPECT_EQ(server->Stats().closedSilent, 1u);
    }
    EXPECT_EQ(server->Stats().closedForFaults, 0u);
}

INSTANTIATE_TEST_SUITE_P(Heartbeats, IdleLinks,
                         ::testing::Values(Idle{"WithHeartbeats", 0.05, true}, Idle{"Silent", 0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The output bound counts what is held for a peer at once, not what it was given in all: a
// client that reads everything plays on however many times the bound its rounds bring it.
TEST_F(NetFixture, AReadingPeerIsGivenManyTimesTheBound) {
    auto options = nettest::FastServer();
    options.maxQueuedBytes = 1024;
    Start(options);
    Client& c = Join("reader");
    ASSERT_TRUE(Welcomed(c));
    // Some hundred frames a round, nearly all of them game messages of 14 bytes or more.
    ASSERT_TRUE(
        Until([&] { return c.player.Counts().rounds >= 4 || c.session.GetState() != State::OPEN; }, 30));
    ASSERT_EQ(c.session.GetState(), State::OPEN)
        << "rounds: " << c.player.Counts().rounds << ", closed for not reading "
        << server->Stats().closedNotReading;
    EXPECT_GE(c.player.Counts().rounds, 4u);
    EXPECT_GT(c.session.FramesIn(), 4 * options.maxQueuedBytes / 14);
    EXPECT_EQ(server->Stats().closedNotReading, 0u);
}

// The end of a peer's stream is read as soon as it comes: a user in the hall, to whom the server
// writes nothing (no heartbeats here), who closes is let go at once, with no write of the
// server's needed to find the link gone.
TEST_F(NetFixture, APeerThatClosesIsLetGoAtOnce) {
    auto options = nettest::FastServer();
    options.heartbeatSeconds = 0;
    Start(options);
    Client& c = Join(net::ConnectOptions{"127.0.0.1", port, "inhall", true, std::nullopt});
    ASSERT_TRUE(Welcomed(c));
    // Its welcome and its figures are read, and the server's reads wait on a socket that is empty.
    ASSERT_TRUE(Until([&] { return c.session.FramesIn() >= 2; }, 5));
    Until([] { return false; }, 0.2);
    ASSERT_EQ(server->Stats().connections, 1u);
    c.session.Disconnect();
    EXPECT_TRUE(Until([&] { return server->Stats().connections == 0; }, 2))
        << "still " << server->Stats().connections << " connections";
}

// More connections from one address than the limit are refused with their reason; a slot that
// closes is free again.
TEST_F(NetFixture, ConnectionsFromOneAddressAreLimited) {
    auto options = nettest::FastServer();
    options.maxPerAddress = 3;
    Start(options);
    std::vector<Client*> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(&Join("user" + std::to_string(i)));
        ASSERT_TRUE(Welcomed(*held.back())) << i;
    }
    Client& over = Join("over");
    ASSERT_TRUE(Until([&] { return over.session.GetState() == State::REFUSED; }, 10));
    EXPECT_EQ(over.session.GetRefusal(), net::RefuseReason::ADDRESS_LIMIT);
    held[0]->session.Disconnect();
    ASSERT_TRUE(Until([&] { return server->Stats().connections == 2; }, 10));
    Client& later = Join("later");
    EXPECT_TRUE(Welcomed(later));
}

}  // namespace
