// People who come and go leave nothing behind in the rooms: each entry and each reconnect makes a
// session in the room, which the room frees once the person has left or its link has dropped,
// and a person who leaves the room, or whose seat is given up, leaves the room's memory too.
#include <gtest/gtest.h>

#include "NetFixture.h"

namespace {

using net::RoomKindWire;
using nettest::HallClient;

struct ComeAndGo : nettest::NetFixture {
    bool InRoom(HallClient& c, int rooms) {
        return Until([&] { return c.rooms >= rooms && c.session.InRoom(); }, 20);
    }
    bool InHall(HallClient& c, int halls) {
        return Until([&] { return c.halls >= halls && !c.session.InRoom(); }, 20);
    }
    // The room has freed what it no longer needs (its frees happen at its ticks).
    bool Holds(size_t sessions, size_t users) {
        return Until(
            [&] { return server->Hall().SessionCount() == sessions && server->Hall().UserCount() == users; },
            5);
    }
};

TEST_F(ComeAndGo, EntriesAndReconnectsLeaveNoSessionNorUserBehind) {
    Start();
    HallClient& a = JoinHall("ann");
    ASSERT_TRUE(InHall(a, 1));
    int rooms = 0, halls = 1;
    for (int cycle = 0; cycle < 4; ++cycle) {
        SCOPED_TRACE(cycle);
        a.session.EnterRoom(RoomKindWire::ORDINARY);
        ASSERT_TRUE(InRoom(a, ++rooms));
        EXPECT_TRUE(Holds(1, 1));
        // Dropped in the room and back: the old link's session goes, the new one stays.
        a.session.Disconnect();
        a.session.Reconnect();
        ASSERT_TRUE(InRoom(a, ++rooms));
        EXPECT_TRUE(Holds(1, 1));
        a.session.LeaveRoom();
        ASSERT_TRUE(InHall(a, ++halls));
        EXPECT_TRUE(Holds(0, 0));
    }
    // The same person from somewhere else, while its first link is still up: the first link's
    // session goes too.
    a.session.EnterRoom(RoomKindWire::ORDINARY);
    ASSERT_TRUE(InRoom(a, ++rooms));
    net::ConnectOptions o{"127.0.0.1", port, "ann"};
    o.enterRoom = std::nullopt;
    net::RemoteSession elsewhere(o);
    elsewhere.SetToken(a.session.GetToken());
    elsewhere.Connect();
    ASSERT_TRUE(Until(
        [&] {
            elsewhere.Poll();
            return elsewhere.GetState() == net::RemoteSession::State::OPEN && elsewhere.InRoom();
        },
        20));
    EXPECT_TRUE(Until(
        [&] {
            elsewhere.Poll();
            return server->Hall().SessionCount() == 1 && server->Hall().UserCount() == 1;
        },
        5));
    elsewhere.Disconnect();

    // The seat of a person who does not come back is given up: the room forgets the person.
    auto options = nettest::FastServer();
    options.reconnectSeconds = 0.2;
    hallClients.clear();
    server.reset();
    Start(options);
    HallClient& b = JoinHall("bea");
    ASSERT_TRUE(InHall(b, 1));
    b.session.EnterRoom(RoomKindWire::ORDINARY);
    ASSERT_TRUE(InRoom(b, 1));
    b.session.Disconnect();
    ASSERT_TRUE(Until([&] { return server->Stats().expired == 1; }, 20));
    EXPECT_TRUE(Holds(0, 0));
}

}  // namespace
