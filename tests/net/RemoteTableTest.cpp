// The table client itself (its controller and game client, no views) over the network: it sits
// down, plays rounds by its own hint, and when its link is cut mid-round it comes back with its
// token, starts a new visit and rebuilds the table from the scene message.
#include <gtest/gtest.h>

#include "NetFixture.h"
#include "engine/Director.h"
#include "net/RemoteTable.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/models/GameClient.h"

namespace {

class RemoteTableTest : public nettest::NetFixture {
protected:
    void SetUp() override { engine::Director::resetInstance(); }
    void TearDown() override {
        table.reset();
        engine::Director::resetInstance();
    }

    bool Play(const std::function<bool()>& done, double seconds = 60) {
        auto last = std::chrono::steady_clock::now();
        return Until(
            [&] {
                const auto now = std::chrono::steady_clock::now();
                table->Step(std::chrono::duration<double>(now - last).count());
                last = now;
                return done();
            },
            seconds);
    }

    std::unique_ptr<net::RemoteTable> table;
};

TEST_F(RemoteTableTest, TheClientPlaysOverTheLinkAndRebuildsAfterACut) {
    auto options = nettest::FastServer();
    options.bots.thinkMs = 100;
    Start(options);
    net::RemoteTableOptions o;
    o.connect = {"127.0.0.1", port, "client"};
    o.views = false;
    o.autoPlay = true;
    table = std::make_unique<net::RemoteTable>(o);
    table->Start();
    ASSERT_TRUE(Play([&] { return table->RoundsEnded() >= 1; })) << "no round ended";
    EXPECT_EQ(table->Visits(), 1);
    const host::UserId id = table->Session().GetUserId();

    // Cut while the client has cards in its hand in the play scene.
    ASSERT_TRUE(Play([&] {
        auto* c = table->Client();
        return c && c->GetGameScene() == 3 && c->MySelfChairId() < 5 &&
               !c->_HandCards[c->MySelfChairId()].empty();
    }));
    const host::TableId t = table->Session().GetTable()->GetTableId();
    const host::ChairId chair = table->Client()->MySelfChairId();
    const auto* srv = server->Hall().GetServer(t);
    const uint32_t round = srv->Round().roundIndex;
    ASSERT_TRUE(server->DropConnection(id));
    ASSERT_TRUE(Play([&] { return table->Visits() == 2 && table->Client(); }, 20));
    EXPECT_FALSE(server->Hall().FindUser(id)->offline);
    ASSERT_TRUE(Play(
        [&] {
            auto* c = table->Client();
            return c && c->GetGameScene() == 3 && !c->_HandCards[chair].empty();
        },
        20));
    if (srv->InRound() && srv->Round().roundIndex == round) {
        // The new visit's client has the hand the server holds for the chair, from the scene.
        EXPECT_EQ(table->Client()->_HandCards[chair], srv->Round().hands[chair]);
    }
    const uint64_t before = table->RoundsEnded();
    ASSERT_TRUE(Play([&] { return table->RoundsEnded() >= before + 1; }));
    EXPECT_FALSE(table->Failed());
    EXPECT_EQ(server->Stats().reconnected, 1u);
}

// The link is cut early in a round: the server hands the chair to its trustee. Back on a new link
// in the same round, the client takes its seat back (the scene says the chair is delegated) and
// plays it itself; a client that left it delegated would watch the trustee play to the end.
TEST_F(RemoteTableTest, TheSeatIsTakenBackFromTheTrusteeOnRejoin) {
    auto options = nettest::FastServer();
    options.bots.thinkMs = 300;  // a round of some 50 plays outlasts the second the client waits to rejoin
    Start(options);
    net::RemoteTableOptions o;
    o.connect = {"127.0.0.1", port, "client"};
    o.views = false;
    o.autoPlay = true;
    table = std::make_unique<net::RemoteTable>(o);
    table->Start();
    ASSERT_TRUE(Play([&] {
        auto* c = table->Client();
        return c && c->GetGameScene() == 3 && c->MySelfChairId() < 5 &&
               c->_HandCards[c->MySelfChairId()].size() >= 8;
    })) << "no round in play";
    const host::UserId id = table->Session().GetUserId();
    const host::TableId t = table->Session().GetTable()->GetTableId();
    const host::ChairId chair = table->Client()->MySelfChairId();
    const auto* srv = server->Hall().GetServer(t);
    const uint32_t round = srv->Round().roundIndex;
    const auto sameRound = [&] { return srv->InRound() && srv->Round().roundIndex == round; };

    ASSERT_TRUE(server->DropConnection(id));
    ASSERT_TRUE(Play([&] { return !sameRound() || srv->Round().trustee[chair]; }, 10));
    ASSERT_TRUE(sameRound()) << "the round ended before the cut was seen";
    ASSERT_TRUE(
        Play([&] { return !sameRound() || (table->Visits() == 2 && !srv->Round().trustee[chair]); }, 30));
    EXPECT_TRUE(sameRound()) << "the seat stayed with the trustee to the round's end";
    EXPECT_EQ(table->Visits(), 2);
    EXPECT_FALSE(srv->Round().trustee[chair]);
    EXPECT_FALSE(table->Failed());
}

// The client looking on, playing by itself as a headless seat would: behind a player's chair it
// follows whole rounds and sends nothing (the seat's player plays; the looker does not answer
// its turns nor the black five), and a cut link brings it back looking on.
TEST_F(RemoteTableTest, AHeadlessLookerFollowsRoundsAndSendsNothing) {
    auto options = nettest::FastServer();
    options.bots.thinkMs = 100;
    Start(options);
    nettest::Client& p = Join("player");
    ASSERT_TRUE(Welcomed(p));
    ASSERT_TRUE(Until([&] { return server->Hall().IsTablePlaying(0); }));
    net::RemoteTableOptions o;
    o.connect = {"127.0.0.1", port, "looker"};
    o.views = false;
    o.autoPlay = true;
    o.lookOnTable = 0;
    table = std::make_unique<net::RemoteTable>(o);
    int sent = 0;
    table->OnSent([&](const host::ClientPacket&) { ++sent; });
    table->Start();
    ASSERT_TRUE(Play([&] { return table->RoundsEnded() >= 2; })) << "no two rounds seen";
    EXPECT_TRUE(table->Controller()->IsLookingOn());
    EXPECT_EQ(sent, 0);
    const host::UserId id = table->Session().GetUserId();
    ASSERT_TRUE(server->DropConnection(id));
    ASSERT_TRUE(Play(
        [&] { return table->Visits() >= 2 && table->Controller() && table->Controller()->IsLookingOn(); },
        20));
    EXPECT_EQ(server->Hall().GetLookers(0), std::vector<host::UserId>{id});
    EXPECT_EQ(sent, 0);
}

}  // namespace
