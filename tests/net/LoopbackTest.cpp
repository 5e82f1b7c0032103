// Whole rounds over 127.0.0.1: people on RemoteSessions, bots of the server in the other chairs.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "NetFixture.h"

namespace {

using nettest::Client;
using nettest::NetFixture;
using State = net::RemoteSession::State;

TEST_F(NetFixture, TwoPeopleAndThreeBotsPlayARoundToItsEnd) {
    Start();
    Client& a = Join("alice");
    Client& b = Join("bob");
    ASSERT_TRUE(Welcomed(a));
    ASSERT_TRUE(Welcomed(b));
    ASSERT_TRUE(Until([&] { return a.player.Counts().rounds >= 2 && b.player.Counts().rounds >= 2; }))
        << "rounds seen: " << a.player.Counts().rounds << ", " << b.player.Counts().rounds;

    // One table: the two people and three bots, as each end sees it.
    auto ta = a.session.GetTable();
    auto tb = b.session.GetTable();
    ASSERT_TRUE(ta && tb);
    EXPECT_EQ(ta->GetTableId(), tb->GetTableId());
    const auto chairs = server->Hall().GetChairs(ta->GetTableId());
    int bots = 0;
    for (host::ChairId c = 0; c < 5; ++c) {
        ASSERT_NE(chairs[c], 0u);
        if (server->Hall().GetBot(chairs[c])) ++bots;
        ASSERT_TRUE(ta->GetChair(c)) << c;
        EXPECT_EQ(ta->GetChair(c)->GetId(), chairs[c]);
        EXPECT_EQ(tb->GetChair(c)->GetId(), chairs[c]);
    }
    EXPECT_EQ(bots, 3);
    // The client's copy of a user agrees with the hall's record.
    const auto* hallA = server->Hall().FindUser(a.session.GetUserId());
    ASSERT_NE(hallA, nullptr);
    EXPECT_EQ(a.session.GetMyself()->GetNickName(), "alice");
    for (Client* c : {&a, &b}) {
        EXPECT_EQ(c->player.Counts().disagreements, 0u);
        EXPECT_EQ(c->player.Counts().unreadable, 0u);
        EXPECT_GE(c->player.Counts().scoredRounds, 1u);
    }
    EXPECT_GE(server->Stats().roundsEnded, 2u);
    EXPECT_EQ(server->Stats().closedForFaults, 0u);
    EXPECT_EQ(server->Hall().GetServer(ta->GetTableId())->RefusedCount(), 0u);
}

TEST_F(NetFixture, ACutMidRoundIsPlayedByTheTrusteeAndTheSeatComesBack) {
    auto options = nettest::FastServer();
    options.bots.thinkMs = 150;  // a round long enough to come back into
    Start(options);
    Client& a = Join("carol");
    ASSERT_TRUE(Welcomed(a));
    const host::UserId id = a.session.GetUserId();
    ASSERT_TRUE(Until([&] {
        auto me = a.session.GetMyself();
        return me && me->InPlay() && a.player.Seat() && a.player.Seat()->Scene() == 3;
    }));
    const host::TableId table = a.session.GetTable()->GetTableId();
    const host::ChairId chair = a.session.GetMyself()->GetChairId();
    const auto* srv = server->Hall().GetServer(table);
    const uint32_t round = srv->Round().roundIndex;

    a.session.Disconnect();
    ASSERT_TRUE(
        Until([&] { return server->Hall().FindUser(id)->offline && srv->Round().trustee[chair]; }, 20));
    EXPECT_EQ(server->Hall().GetUserTable(id), table);  // the chair is kept

    // The hand the server holds for the chair when it sends the chair its scene.
    std::optional<tuk::CardVector> sceneHand;
    server->Hall().SetServerTap([&](host::TableId t, host::ChairId to, int scene, const host::ServerPacket&) {
        if (t == table && to == chair && scene >= 0) sceneHand = srv->Round().hands[chair];
    });
    a.session.Reconnect();
    ASSERT_TRUE(Until([&] { return a.session.Welcomes() == 2 && a.session.GetState() == State::OPEN; }, 20));
    EXPECT_FALSE(server->Hall().FindUser(id)->offline);
    // The table is rebuilt from the scene: the new seat's hand is the one the server held for it
    // (or holds now, should a play of the chair have crossed the scene on the link).
    ASSERT_TRUE(Until([&] { return a.player.Seat() && a.player.Seat()->Scene() == 3; }, 20));
    ASSERT_TRUE(srv->InRound());
    ASSERT_EQ(srv->Round().roundIndex, round);
    ASSERT_TRUE(sceneHand.has_value());
    EXPECT_FALSE(sceneHand->empty());
    const auto& hand = a.player.Seat()->Hand();
    EXPECT_TRUE(hand == *sceneHand || hand == srv->Round().hands[chair]);
    ASSERT_TRUE(a.session.GetTable());
    EXPECT_EQ(a.session.GetTable()->GetTableId(), table);
    EXPECT_EQ(a.session.GetMyself()->GetChairId(), chair);
    for (host::ChairId c = 0; c < 5; ++c) EXPECT_TRUE(a.session.GetTable()->GetChair(c)) << c;
    // And play goes on: the round comes to its end, the settled score checked.
    const uint64_t seen = a.player.Counts().rounds;
    ASSERT_TRUE(Until([&] { return a.player.Counts().rounds >= seen + 1; }));
    EXPECT_EQ(a.player.Counts().disagreements, 0u);
    EXPECT_EQ(server->Stats().reconnected, 1u);
}

// The rounds a player was seated for across a cut: one that goes on is rebuilt from the scene and
// seen to its end; the end of one that ended while the link was down is told again on the new
// link, and a player that saw its round end takes the end told again for a repeat.
TEST_F(NetFixture, ARoundThatEndsWhileTheLinkIsDownIsToldAgainOnTheNewLink) {
    auto options = nettest::FastServer();
    options.bots.thinkMs = 30;                // long enough a round to come back into
    options.room.server.trusteeDelayMs = 30;  // and the trustee's round ends soon
    Start(options);
    Client& a = Join("fay");
    ASSERT_TRUE(Welcomed(a));
    // In the play scene of a round after the given one, as the server and the client see it.
    const server::GameServer* srv = nullptr;
    auto inPlayAfter = [&](uint32_t round) {
        auto me = a.session.GetMyself();
        if (!me || !me->InPlay() || !a.session.GetTable()) return false;
        srv = server->Hall().GetServer(a.session.GetTable()->GetTableId());
        return srv && srv->InRound() && srv->Round().scene == 3 && srv->Round().roundIndex > round &&
               a.player.Seat() && a.player.Seat()->Scene() == 3;
    };
    ASSERT_TRUE(Until([&] { return inPlayAfter(0); }));
    const uint32_t first = srv->Round().roundIndex;

    // Back at once: the round goes on.
    a.session.Disconnect();
    ASSERT_TRUE(Until([&] { return a.session.GetState() == State::CLOSED; }, 20));
    a.session.Reconnect();
    ASSERT_TRUE(Until([&] { return a.player.Counts().rebuilt == 1; }, 20));
    const uint64_t seen = a.player.Counts().rounds;
    ASSERT_TRUE(Until([&] { return a.player.Counts().rounds == seen + 1; }));
    EXPECT_EQ(a.player.Counts().endsToldAgain, 0u);

    // Away until the round has ended: the trustee played it out while the player heard nothing.
    ASSERT_TRUE(Until([&] { return inPlayAfter(first); }));
    const host::UserId id = a.session.GetUserId();
    const uint64_t ended = server->Stats().roundsEnded;
    a.session.Disconnect();
    ASSERT_TRUE(Until([&] { return server->Hall().FindUser(id)->offline; }, 20));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (server->Stats().roundsEnded == ended && std::chrono::steady_clock::now() < deadline) {
        server->Poll();  // the server alone: the player is not polled
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_GT(server->Stats().roundsEnded, ended);
    a.session.Reconnect();
    ASSERT_TRUE(Until([&] { return a.player.Counts().endsToldAgain == 1; }, 20));
    EXPECT_EQ(a.player.Counts().rounds, seen + 2);
    EXPECT_EQ(a.player.Counts().rebuilt, 1u);

    // Cut between rounds, after seeing the end: the end told again is no new round.
    ASSERT_TRUE(Until([&] { return a.player.Counts().rounds == seen + 3; }));
    a.session.Disconnect();
    ASSERT_TRUE(Until([&] { return a.session.GetState() == State::CLOSED; }, 20));
    a.session.Reconnect();
    ASSERT_TRUE(Until([&] { return a.session.Welcomes() == 4 && a.session.GetMyself(); }, 20));
    ASSERT_TRUE(Until([&] { return a.player.Counts().rounds == seen + 4; }));
    a.player.Finish();
    EXPECT_EQ(a.player.Counts().endsToldAgain, 1u);
    EXPECT_EQ(a.player.Counts().lostRounds, 0u);
    EXPECT_EQ(a.player.Counts().disagreements, 0u);
}

TEST_F(NetFixture, AUserWhoDoesNotComeBackInTimeHasLeft) {
    auto options = nettest::FastServer();
    options.reconnectSeconds = 0.3;
    Start(options);
    Client& a = Join("dave", "dave's secret");
    ASSERT_TRUE(Welcomed(a));
    const host::UserId id = a.session.GetUserId();
    ASSERT_TRUE(Until([&] {
        auto me = a.session.GetMyself();
        return me && me->InPlay();
    }));
    const uint64_t ended = server->Stats().roundsEnded;
    a.session.Disconnect();
    ASSERT_TRUE(Until([&] { return server->Stats().expired == 1; }, 20));
    EXPECT_EQ(server->Hall().GetUserTable(id), host::kInvalidTableId);
    EXPECT_GE(server->Stats().roundsEnded, ended + 1);  // the round ended with the flight

    // The seat is gone: the old token no longer opens it; a fresh login is a new visit.
    a.session.Reconnect();
    ASSERT_TRUE(Until([&] { return a.session.GetState() == State::REFUSED; }, 20));
    EXPECT_EQ(a.session.GetRefusal(), net::RefuseReason::EXPIRED);
    // Someone else typing the nickname does not get the user: the account has dave's secret.
    Client& other = Join("dave");
    ASSERT_TRUE(Until([&] { return other.session.GetState() == State::REFUSED; }, 20));
    EXPECT_EQ(other.session.GetRefusal(), net::RefuseReason::BAD_SECRET);
    Client& again = Join("dave", "dave's secret");
    ASSERT_TRUE(Welcomed(again));
    EXPECT_EQ(again.session.GetUserId(), id);  // the same user of the hall, by its nickname
}

TEST_F(NetFixture, AWrongTokenIsRefusedAndTheSeatStays) {
    Start();
    Client& a = Join("erin");
    ASSERT_TRUE(Welcomed(a));
    net::Token wrong = a.session.GetToken();
    wrong[0] ^= 0x5A;

    // A reconnect as erin with a token the server did not give.
    net::RemoteSession impostor(net::ConnectOptions{"127.0.0.1", port, "erin"});
    impostor.SetToken(wrong);
    impostor.Connect();
    ASSERT_TRUE(Until(
        [&] {
            impostor.Poll();
            return impostor.GetState() == State::REFUSED;
        },
        20));
    EXPECT_EQ(impostor.GetRefusal(), net::RefuseReason::BAD_TOKEN);
    // A fresh login under a name in use is refused too.
    net::RemoteSession twin(net::ConnectOptions{"127.0.0.1", port, " erin "});
    twin.Connect();
    ASSERT_TRUE(Until(
        [&] {
            twin.Poll();
            return twin.GetState() == State::REFUSED;
        },
        20));
    EXPECT_EQ(twin.GetRefusal(), net::RefuseReason::NICK_IN_USE);
    // erin is untouched and plays on.
    EXPECT_EQ(a.session.GetState(), State::OPEN);
    ASSERT_TRUE(Until([&] { return a.player.Counts().rounds >= 1; }));
    // With the right token the same user takes its seat back over a new link.
    net::RemoteSession back(net::ConnectOptions{"127.0.0.1", port, "erin"});
    back.SetToken(a.session.GetToken());
    back.Connect();
    ASSERT_TRUE(Until(
        [&] {
            back.Poll();
            return back.GetState() == State::OPEN;
        },
        20));
    EXPECT_EQ(back.GetUserId(), a.session.GetUserId());
    ASSERT_TRUE(
        Until([&] { return a.session.GetState() != State::OPEN; }, 20));  // the old link is told and closed
}

std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> b) {
    return b;
}

TEST_F(NetFixture, ABadFrameClosesItsConnectionAndTheTableGoesOn) {
    Start();
    Client& a = Join("henry");
    ASSERT_TRUE(Welcomed(a));
    ASSERT_TRUE(Until([&] { return a.session.GetMyself() && a.session.GetMyself()->InPlay(); }));
    // Each raw connection is a user of its own: one who dropped keeps its name for a while.
    int raws = 0;
    auto hello = [&] {
        return net::Encode(net::Hello{net::kProtocolVersion, "raw" + std::to_string(++raws), {}, "secret"});
    };
    struct Case {
        const char* name;
        bool hello;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"a length over the limit", true, Bytes({0x00, 0x00, 0x10, 0x00})},
        {"an unknown message", true, Bytes({1, 0, 0, 0, 0x7E})},
        {"a malformed body", true, Bytes({3, 0, 0, 0, 0x17, 1, 2})},
        {"a delivery sent by a client", true, net::Encode(net::BoxRound{1})},
        {"a request before the hello", false, net::Encode(net::Ready{})},
        {"a second hello", true, net::Encode(net::Hello{net::kProtocolVersion, "again", {}, "secret"})},
    };
    uint64_t faults = 0;
    for (const auto& c : cases) {
        nettest::RawSocket raw(port);
        ASSERT_TRUE(raw.Connected());
        if (c.hello) raw.Write(hello());
        raw.Write(c.bytes);
        ASSERT_TRUE(Until([&] { return !raw.Pump(); }, 20)) << c.name;
        EXPECT_EQ(server->Stats().closedForFaults, ++faults) << c.name;
    }

    // A game message for a chair that is not the sender's, from a player in a round.
    nettest::RawSocket raw(port);
    raw.Write(hello());
    raw.Write(net::Encode(net::EnterRoom{}));
    raw.Write(net::Encode(net::SitDown{}));
    raw.Write(net::Encode(net::Ready{}));
    host::UserId rawId = 0;
    ASSERT_TRUE(Until(
        [&] {
            raw.Pump();
            while (auto m = raw.reader.Next())
                if (auto* msg = std::get_if<net::Message>(&*m))
                    if (auto* w = std::get_if<net::Welcome>(msg)) rawId = w->user;
            const auto* u = rawId ? server->Hall().FindUser(rawId) : nullptr;
            return u && u->status == host::UserStatus::US_PLAY;
        },
        20));
    const host::ChairId other = (server->Hall().FindUser(rawId)->chairId + 1) % 5;
    raw.Write(net::Encode(net::GameUp{other, 0, 0, 201, {1, 1, 0}}));
    ASSERT_TRUE(Until([&] { return !raw.Pump(); }, 20));
    EXPECT_EQ(server->Stats().closedForFaults, faults + 1);

    // The table goes on.
    EXPECT_EQ(a.session.GetState(), State::OPEN);
    const uint64_t seen = a.player.Counts().rounds;
    ASSERT_TRUE(Until([&] { return a.player.Counts().rounds >= seen + 1; }));
    EXPECT_EQ(a.player.Counts().disagreements, 0u);
}

TEST_F(NetFixture, ChatIsBoundedInLengthAndRateAndNicknamesAreCleaned) {
    Start();
    Client& a = Join("  \x01ivy\x7f\xff  ");
    Client& b = Join("jack");
    ASSERT_TRUE(Welcomed(a));
    ASSERT_TRUE(Welcomed(b));
    EXPECT_EQ(server->Hall().FindUser(a.session.GetUserId())->nickName, "ivy");
    std::vector<std::string> heard;
    b.player.RegisterScriptHandler(host::GameFrame::EventType::EVENT_USER_CHAT, [&](const host::UserChat& c) {
        if (c.sendUser && c.sendUser->GetId() == a.session.GetUserId()) heard.push_back(c.msg);
    });
    ASSERT_TRUE(Until([&] { return a.session.GetTable() && b.session.GetTable(); }));
    a.session.SendUserChat(0, std::string(200, 'x'), 0);  // over 128 bytes: dropped
    a.session.SendUserChat(0, "\x02\x03", 0);             // nothing left once cleaned: dropped
    for (int i = 0; i < 7; ++i) a.session.SendUserChat(0, "line" + std::to_string(i) + "\x1b", 0);
    ASSERT_TRUE(Until([&] { return server->Stats().chatDropped == 4; }, 20));
    ASSERT_TRUE(Until([&] { return heard.size() == 5; }, 20));
    const std::vector<std::string> first5 = {"line0", "line1", "line2", "line3", "line4"};
    EXPECT_EQ(heard, first5);
    EXPECT_EQ(a.session.GetState(), State::OPEN);  // a dropped line closes nothing
}

TEST_F(NetFixture, APersonArrivingTakesABotsChairBetweenRounds) {
    auto options = nettest::FastServer();
    options.room = net::ServerOptions::DefaultRoom(1);  // one table: no free chair once bots fill it
    options.bots.thinkMs = 50;
    Start(options);
    Client& a = Join("kim");
    ASSERT_TRUE(Welcomed(a));
    ASSERT_TRUE(Until([&] { return a.session.GetMyself() && a.session.GetMyself()->InPlay(); }));
    const uint64_t ended = server->Stats().roundsEnded;
    Client& b = Join("lee");
    ASSERT_TRUE(Welcomed(b));
    // Mid-round every chair is taken: lee waits for the round's end, then takes a bot's chair.
    ASSERT_TRUE(Until([&] { return b.session.GetTable() != nullptr; }, 60));
    EXPECT_GE(server->Stats().roundsEnded, ended + 1);
    ASSERT_TRUE(Until([&] { return b.player.Counts().rounds >= 1; }));
    const auto chairs = server->Hall().GetChairs(0);
    int bots = 0;
    for (host::UserId id : chairs) bots += server->Hall().GetBot(id) ? 1 : 0;
    EXPECT_EQ(bots, 3);
    EXPECT_EQ(b.player.Counts().disagreements, 0u);
    EXPECT_EQ(a.player.Counts().disagreements, 0u);
}

TEST_F(NetFixture, OverTheConnectionLimitIsRefused) {
    auto options = nettest::FastServer();
    options.maxConnections = 1;
    Start(options);
    Client& a = Join("frank");
    ASSERT_TRUE(Welcomed(a));
    net::RemoteSession second(net::ConnectOptions{"127.0.0.1", port, "gina"});
    second.Connect();
    ASSERT_TRUE(Until(
        [&] {
            second.Poll();
            return second.GetState() == State::REFUSED;
        },
        20));
    EXPECT_EQ(second.GetRefusal(), net::RefuseReason::FULL);
    EXPECT_EQ(a.session.GetState(), State::OPEN);
}

// On a clock of the caller's, the rooms stand still however long the sockets run, and move by
// the time Advance gives them: the welcome comes at once, the seat and the bots and the round's
// end only with the time.
TEST_F(NetFixture, AManualClockMovesOnlyWhenAdvanced) {
    auto options = nettest::FastServer();
    options.manualClock = true;
    Start(options);
    Client& a = Join("hana");
    ASSERT_TRUE(Welcomed(a));
    Until([] { return false; }, 0.5);
    EXPECT_EQ(server->Hall().GetUserTable(a.session.GetUserId()), host::kInvalidTableId);
    EXPECT_EQ(server->Stats().roundsEnded, 0u);

    ASSERT_TRUE(Until(
        [&] {
            server->Advance(0.25);
            return a.player.Counts().rounds >= 1;
        },
        60))
        << "no round ended with the time advanced";
    EXPECT_NE(server->Hall().GetUserTable(a.session.GetUserId()), host::kInvalidTableId);
    EXPECT_GE(server->Stats().roundsEnded, 1u);
    EXPECT_EQ(a.player.Counts().disagreements, 0u);
}

}  // namespace
