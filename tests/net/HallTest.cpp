// The hall over the link: a connection lands in the hall with its figures, enters the ordinary
// room, the match room and game boxes it pays for, and comes back to the hall with the figures
// the room left it; a box plays its rounds to its end and its summary; a reconnect lands where
// the user was; a hall message in a room, or a room's message in the hall, closes that
// connection alone.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <vector>

#include "NetFixture.h"
#include "local/BoxRules.h"
#include "local/LocalPlaza.h"
#include "local/SqliteUserStore.h"
#include "net/ServerRoom.h"

namespace {

using net::RoomKindWire;
using nettest::HallClient;
using nettest::NetFixture;
using State = net::RemoteSession::State;

class Hall : public NetFixture {
protected:
    bool InHall(HallClient& c, int halls) {
        return Until([&] { return c.halls >= halls && !c.session.InRoom(); }, 20);
    }
    bool InRoom(HallClient& c, int rooms) {
        return Until([&] { return c.rooms >= rooms && c.session.InRoom(); }, 20);
    }
    // Plays at a table of the room until the user's own figures differ from `before` (a third
    // place scores nothing), or a minute passes.
    bool PlayUntilFiguresChange(HallClient& c, const net::HallFigures& before) {
        return Until([&] {
            auto me = c.session.GetMyself();
            return me && !me->InPlay() && c.rounds > 0 &&
                   (me->GetScore() != before.score || me->GetWinRound() != before.wonRounds ||
                    me->GetLostRound() != before.lostRounds);
        });
    }
};

TEST_F(Hall, EachRoomFromTheHallAndBackWithTheFiguresItLeft) {
    Start();
    HallClient& a = JoinHall("ann");
    ASSERT_TRUE(InHall(a, 1));
    EXPECT_EQ(a.session.GetState(), State::OPEN);
    EXPECT_EQ(a.session.Figures().nick, "ann");
    EXPECT_EQ(a.session.Figures().score, 1000);
    EXPECT_EQ(a.session.Figures().roomCards, host::local::kStartingRoomCards);
    EXPECT_EQ(a.session.GetGameRoom(), nullptr);
    const host::UserId id = a.session.GetUserId();

    // The ordinary room: sit anywhere, play, leave with the room's figures.
    a.session.EnterRoom(RoomKindWire::ORDINARY);
    ASSERT_TRUE(InRoom(a, 1));
    ASSERT_NE(a.session.GetGameRoom(), nullptr);
    EXPECT_EQ(a.session.GetGameRoom()->GetMatch(), nullptr);
    a.session.SendSitdown(host::kInvalidTableId, host::kInvalidChairId, "");
    const net::HallFigures before = a.session.Figures();
    ASSERT_TRUE(PlayUntilFiguresChange(a, before));
    a.session.LeaveRoom();
    ASSERT_TRUE(InHall(a, 2));
    EXPECT_EQ(a.session.GetTable(), nullptr);
    // The figures leave with the user; the room forgets it.
    EXPECT_EQ(server->Hall().FindUser(id), nullptr);
    const net::HallFigures afterOrdinary = a.session.Figures();
    EXPECT_TRUE(afterOrdinary.score != before.score || afterOrdinary.wonRounds != before.wonRounds ||
                afterOrdinary.lostRounds != before.lostRounds);

    // The match room takes the user with those figures; the room matches it to a table.
    a.session.EnterRoom(RoomKindWire::MATCH);
    ASSERT_TRUE(InRoom(a, 2));
    ASSERT_NE(a.session.GetGameRoom()->GetMatch(), nullptr);
    EXPECT_EQ(a.session.GetRoomKind(), RoomKindWire::MATCH);
    EXPECT_EQ(server->MatchHall().FindUser(id)->score, afterOrdinary.score);
    a.session.SendMatchTable();
    ASSERT_TRUE(PlayUntilFiguresChange(a, afterOrdinary));
    a.session.LeaveRoom();
    ASSERT_TRUE(InHall(a, 3));
    EXPECT_EQ(server->MatchHall().FindUser(id), nullptr);

    // Back in the ordinary room, the user has the figures the match room left, not the old ones.
    const net::HallFigures afterMatch = a.session.Figures();
    a.session.EnterRoom(RoomKindWire::ORDINARY);
    ASSERT_TRUE(InRoom(a, 3));
    ASSERT_TRUE(Until([&] { return server->Hall().FindUser(id)->score == afterMatch.score; }, 5));
    EXPECT_EQ(server->Hall().FindUser(id)->winRound, afterMatch.wonRounds);
    EXPECT_FALSE(server->Hall().FindUser(id)->offline);
    EXPECT_EQ(server->Stats().roomsEntered, 3u);
    EXPECT_EQ(server->Stats().closedForFaults, 0u);
}

// Each bot is a user of its own: the bots of the ordinary and the match room never share an id
// (their figures on record would overwrite each other's), and all come from the range the
// server's name holds in the record (another server claimed the first one before).
TEST_F(Hall, EveryRoomsBotsAreUsersOfTheirOwnFromTheServersRange) {
    const auto dir = nettest::TempDir("bot-range");
    auto store = host::local::SqliteUserStore::Open((dir / "users.sqlite3").string());
    ASSERT_TRUE(store);
    ASSERT_EQ(store->ClaimBotRange("elsewhere:4330"), host::local::kFirstBotId);
    auto options = nettest::FastServer();
    options.store = store.get();
    options.advertise = "here:4330";
    Start(options);
    HallClient& a = JoinHall("ada");
    HallClient& b = JoinHall("bea");
    ASSERT_TRUE(InHall(a, 1));
    ASSERT_TRUE(InHall(b, 1));
    a.session.EnterRoom(RoomKindWire::ORDINARY);
    b.session.EnterRoom(RoomKindWire::MATCH);
    ASSERT_TRUE(InRoom(a, 1));
    ASSERT_TRUE(InRoom(b, 1));
    a.session.SendSitdown(0, 0, "");
    b.session.SendMatchTable();
    auto bots = [](host::local::LocalHall& hall) {
        std::vector<host::UserId> found;
        for (host::TableId t = 0; t < hall.GetTableCount(); ++t)
            for (host::UserId id : hall.GetChairs(t))
                if (net::ServerRoom::IsBotUser(id)) found.push_back(id);
        return found;
    };
    ASSERT_TRUE(
        Until([&] { return bots(server->Hall()).size() == 4 && bots(server->MatchHall()).size() == 4; }, 20));
    std::set<host::UserId> ids;
    for (auto* hall : {&server->Hall(), &server->MatchHall()})
        for (host::UserId id : bots(*hall)) {
            ids.insert(id);
            EXPECT_GE(id, host::local::kFirstBotId + host::local::kBotRangeSize)
                << "in the first server's range";
            EXPECT_LT(id, host::local::kFirstBotId + 2 * host::local::kBotRangeSize);
        }
    EXPECT_EQ(ids.size(), 8u) << "two rooms' bots with one id";
}

// A match room with a lowest score (tuk server --min-score) seats no one below it: the matching
// request is answered with the room's refusal and the user stays at no table.
TEST_F(Hall, TheMatchRoomsLowestScoreKeepsOthersOut) {
    auto options = nettest::FastServer();
    options.match.minScore = 1001;  // a new user has 1000
    Start(options);
    HallClient& a = JoinHall("mia");
    ASSERT_TRUE(InHall(a, 1));
    const host::UserId id = a.session.GetUserId();
    std::vector<host::MatchTableResult> answers;
    a.session.RegisterScriptHandler(host::RoomSessionEventType::EVENT_MATCH_TABLE,
                                    [&](host::MatchTableResult r) { answers.push_back(r); });
    a.session.EnterRoom(RoomKindWire::MATCH);
    ASSERT_TRUE(InRoom(a, 1));
    a.session.SendMatchTable();
    ASSERT_TRUE(Until([&] { return !answers.empty(); }, 10));
    EXPECT_EQ(answers[0], host::MatchTableResult::MATCH_TABLE_ERR_NOT_FIT_ROOMSCORE);
    EXPECT_EQ(server->MatchHall().GetUserTable(id), host::kInvalidTableId);
    a.session.RemoveScriptHandler(host::RoomSessionEventType::EVENT_MATCH_TABLE);
}

TEST_F(Hall, AGameBoxIsPaidPlayedToItsEndAndSummedUp) {
    auto options = nettest::FastServer();
    options.botWaitSeconds = 1.0;  // time for a friend to come in before the bots
    Start(options);
    HallClient& owner = JoinHall("olga");
    HallClient& friendly = JoinHall("pete");
    ASSERT_TRUE(InHall(owner, 1));
    ASSERT_TRUE(InHall(friendly, 1));
    const host::UserId id = owner.session.GetUserId();

    owner.session.CreateBox({host::local::kBoxGameId, 4, 3, "黑五", 0, 0});
    ASSERT_TRUE(InRoom(owner, 1));
    ASSERT_EQ(owner.answers.size(), 1u);
    const uint32_t box = owner.answers[0].box;
    ASSERT_NE(box, 0u);
    EXPECT_EQ(owner.session.GetRoomKind(), RoomKindWire::BOX);
    EXPECT_EQ(owner.session.GetBoxNumber(), box);
    EXPECT_EQ(owner.session.GetOwnerUserId(), id);
    EXPECT_EQ(owner.session.GetGameRoom()->GetBoxOptions(), "黑五");
    EXPECT_EQ(owner.session.GetCurrentRound(), 1u);
    EXPECT_EQ(owner.session.GetRoundCount(), 4u) << "the box's rounds in all, for its round line";
    EXPECT_EQ(owner.session.Figures().roomCards, host::local::kStartingRoomCards - 1);  // 4 rounds: 1 card
    EXPECT_EQ(server->RoomCards(id), host::local::kStartingRoomCards - 1);
    ASSERT_NE(server->BoxHall(box), nullptr);
    EXPECT_EQ(server->BoxHall(box)->GetConfig().baseScore, 3u);

    // A friend comes in by the box's number; both sit down, bots take the other chairs.
    friendly.session.EnterRoom(RoomKindWire::BOX, box);
    ASSERT_TRUE(InRoom(friendly, 1));
    ASSERT_EQ(friendly.answers.size(), 1u);
    EXPECT_EQ(friendly.answers[0].box, box);
    EXPECT_EQ(friendly.session.GetOwnerUserId(), id);
    owner.session.SendSitdown(0, 0, "");
    friendly.session.SendSitdown(0, 1, "");

    // Four rounds, then the box is done with; each leaves it with its summary.
    ASSERT_TRUE(Until([&] { return server->BoxHall(box)->GetBoxRoundsPlayed() == 4; }, 90));
    ASSERT_TRUE(Until([&] { return server->BoxHall(box)->GetUserTable(id) == host::kInvalidTableId; }, 10));
    EXPECT_EQ(owner.rounds, 4);
    for (HallClient* c : {&owner, &friendly}) {
        c->session.LeaveRoom();
        ASSERT_TRUE(InHall(*c, 2));
        ASSERT_EQ(c->summaries.size(), 1u);
        const net::BoxSummary& s = c->summaries[0];
        EXPECT_EQ(s.box, box);
        EXPECT_EQ(s.rounds, 4u);
        ASSERT_EQ(s.players.size(), 5u);
        int64_t sum = 0;
        for (const auto& p : s.players) sum += p.total;
        EXPECT_EQ(sum, 0) << "a box's totals are a zero sum";
        EXPECT_EQ(s.players[0].nick, "olga");
        EXPECT_EQ(s.players[1].nick, "pete");
    }
    EXPECT_EQ(owner.summaries[0].players[0].total,
              owner.session.Figures().score - 1000);  // the box's rounds were the owner's only ones
    ASSERT_TRUE(Until([&] { return server->BoxCount() == 0; }, 5)) << "the box was not dismissed";
    EXPECT_EQ(server->Stats().boxesDismissed, 1u);

    // The box is gone: its number is refused, and the user stays in the hall.
    friendly.session.EnterRoom(RoomKindWire::BOX, box);
    ASSERT_TRUE(Until([&] { return friendly.answers.size() == 2; }, 10));
    EXPECT_EQ(friendly.answers[1].box, 0u);
    EXPECT_EQ(friendly.answers[1].text, "没有这个包厢，或它已结束。");
    EXPECT_FALSE(friendly.session.InRoom());
    EXPECT_EQ(friendly.session.GetState(), State::OPEN);
}

// The owner's dismissal before the box's first round has ended gives its room cards back, to the
// hall's figures and the record; after a round they are spent.
TEST_F(Hall, ABoxDismissedBeforeItsFirstRoundGivesItsRoomCardsBack) {
    const auto dir = nettest::TempDir("box-cards");
    struct Case {
        const char* nick;
        int rounds;  // played before the dismissal
        uint32_t cardsAfter;
    };
    // Eight rounds cost two cards.
    for (const Case c : {Case{"ivy", 0, host::local::kStartingRoomCards},
                         Case{"jon", 1, host::local::kStartingRoomCards - 2}}) {
        SCOPED_TRACE(c.nick);
        auto store = host::local::SqliteUserStore::Open((dir / (std::string(c.nick) + ".sqlite3")).string());
        ASSERT_TRUE(store);
        auto options = nettest::FastServer();
        options.store = store.get();
        Start(options);
        HallClient& owner = JoinHall(c.nick);
        ASSERT_TRUE(InHall(owner, 1));
        const host::UserId id = owner.session.GetUserId();
        owner.session.CreateBox({host::local::kBoxGameId, 8, 1, "", 0, 0});
        ASSERT_TRUE(InRoom(owner, 1));
        const uint32_t box = owner.answers.at(0).box;
        EXPECT_EQ(owner.session.Figures().roomCards, host::local::kStartingRoomCards - 2);
        // The owner's bot gets ready for the rounds to play, and no more: the table waits for it.
        owner.readiesLeft = c.rounds;
        owner.session.SendSitdown(0, 0, "");
        ASSERT_TRUE(Until([&] { return server->BoxHall(box)->GetUserTable(id) == 0; }, 10));
        if (c.rounds > 0) {
            ASSERT_TRUE(Until([&] { return server->BoxHall(box)->GetBoxRoundsPlayed() == 1; }, 30));
            ASSERT_TRUE(Until([&] { return !server->BoxHall(box)->IsTablePlaying(0); }, 5));
        }
        owner.session.SendDismissBox();
        owner.session.SendDismissBox();  // a second one gives nothing more back
        // Told of the dismissal, the client goes back to the hall.
        ASSERT_TRUE(
            Until([&] { return server->BoxHall(box)->GetUserTable(id) == host::kInvalidTableId; }, 10));
        owner.session.LeaveRoom();
        ASSERT_TRUE(InHall(owner, 2));
        ASSERT_TRUE(Until([&] { return server->BoxCount() == 0; }, 10));
        ASSERT_TRUE(Until([&] { return owner.session.Figures().roomCards == c.cardsAfter; }, 5))
            << owner.session.Figures().roomCards;
        EXPECT_EQ(server->RoomCards(id), c.cardsAfter);
        EXPECT_EQ(store->FindById(id)->roomCards, c.cardsAfter);
        hallClients.clear();
        server.reset();
    }
    std::filesystem::remove_all(dir);
}

// A peer may send a dismissal whenever it likes: during a round the owner's is refused by the
// room, and the table plays on with everyone in it.
TEST_F(Hall, AnOwnersDismissalDuringARoundLeavesTheTablePlaying) {
    Start();
    HallClient& owner = JoinHall("dora");
    ASSERT_TRUE(InHall(owner, 1));
    const host::UserId id = owner.session.GetUserId();
    owner.session.CreateBox({host::local::kBoxGameId, 4, 1, "", 0, 0});
    ASSERT_TRUE(InRoom(owner, 1));
    ASSERT_EQ(owner.answers.size(), 1u);
    const uint32_t box = owner.answers[0].box;
    owner.session.SendSitdown(0, 0, "");
    ASSERT_TRUE(Until([&] { return server->BoxHall(box)->IsTablePlaying(0); }, 20));
    owner.bot.reset();  // the owner's turns wait: the round cannot end meanwhile
    const int halls = owner.halls;
    owner.session.SendDismissBox();
    Until([] { return false; }, 0.5);
    host::local::LocalHall& hall = *server->BoxHall(box);
    EXPECT_TRUE(hall.IsTablePlaying(0));
    ASSERT_EQ(hall.GetUserTable(id), 0u);
    for (host::UserId seated : hall.GetChairs(0)) EXPECT_NE(seated, 0u);
    EXPECT_TRUE(owner.session.InRoom());
    EXPECT_EQ(owner.halls, halls);
    EXPECT_EQ(server->Stats().boxesDismissed, 0u);
}

// A box is kept while anyone is in it, on a link or by a seat kept for a dropped one, and goes
// once the last of them is gone, whichever way: left, or given up after a drop.
TEST_F(Hall, ABoxGoesWhenTheLastPersonInItIsGone) {
    auto options = nettest::FastServer();
    options.reconnectSeconds = 0.3;
    Start(options);
    HallClient& owner = JoinHall("quin");
    HallClient& friendly = JoinHall("rose");
    ASSERT_TRUE(InHall(owner, 1));
    ASSERT_TRUE(InHall(friendly, 1));
    owner.session.CreateBox({host::local::kBoxGameId, 4, 1, "", 0, 0});
    ASSERT_TRUE(InRoom(owner, 1));
    const uint32_t box = owner.answers.at(0).box;
    friendly.session.EnterRoom(RoomKindWire::BOX, box);
    ASSERT_TRUE(InRoom(friendly, 1));

    owner.session.LeaveRoom();
    ASSERT_TRUE(InHall(owner, 2));
    friendly.session.Disconnect();
    ASSERT_TRUE(Until([&] { return server->Stats().connections == 1; }, 10));
    EXPECT_EQ(server->BoxCount(), 1u) << "dismissed while a dropped person still had its seat in it";
    ASSERT_TRUE(Until([&] { return server->BoxCount() == 0; }, 10)) << "the box was not dismissed";
    EXPECT_EQ(server->Stats().expired, 1u);
    EXPECT_EQ(server->Stats().boxesDismissed, 1u);
}

TEST_F(Hall, ABoxRequestIsRefusedByTheHallsRulesWithTheirTexts) {
    Start();
    HallClient& a = JoinHall("quinn");
    ASSERT_TRUE(InHall(a, 1));
    const host::UserId id = a.session.GetUserId();
    server->SetRoomCards(id, 1);
    struct Case {
        const char* name;
        net::CreateBox request;
        std::string text;
    };
    const Case cases[] = {
        {"cards short",
         {host::local::kBoxGameId, 8, 1, "", 0, 0},
         "房卡不足：开设8局需要2张房卡，您现有1张。"},
        {"rounds not offered",
         {host::local::kBoxGameId, 5, 1, "", 0, 0},
         std::string(host::local::STRING_PLAZA_RULES_NOT_OFFERED)},
        {"base score 0",
         {host::local::kBoxGameId, 4, 0, "", 0, 0},
         std::string(host::local::STRING_PLAZA_RULES_NOT_OFFERED)},
        {"a time limit",
         {host::local::kBoxGameId, 4, 1, "", 30, 0},
         std::string(host::local::STRING_PLAZA_RULES_NOT_OFFERED)},
        {"another game", {7, 4, 1, "", 0, 0}, std::string(host::local::STRING_PLAZA_GAME_NOT_OFFERED)},
    };
    for (const Case& c : cases) {
        const size_t before = a.answers.size();
        a.session.CreateBox(c.request);
        ASSERT_TRUE(Until([&] { return a.answers.size() == before + 1; }, 10)) << c.name;
        EXPECT_EQ(a.answers.back().box, 0u) << c.name;
        EXPECT_EQ(a.answers.back().text, c.text) << c.name;
        EXPECT_FALSE(a.session.InRoom()) << c.name;
    }
    EXPECT_EQ(server->RoomCards(id), 1u) << "a refusal costs nothing";
    EXPECT_EQ(server->BoxCount(), 0u);
    EXPECT_EQ(server->Stats().boxesRefused, std::size(cases));
    // One card pays for four rounds.
    a.session.CreateBox({host::local::kBoxGameId, 4, 1, "", 0, 0});
    ASSERT_TRUE(InRoom(a, 1));
    EXPECT_EQ(server->RoomCards(id), 0u);
    EXPECT_EQ(server->Stats().closedForFaults, 0u);
}

TEST_F(Hall, AReconnectLandsWhereTheUserWas) {
    Start();
    HallClient& a = JoinHall("rita");
    ASSERT_TRUE(InHall(a, 1));
    const host::UserId id = a.session.GetUserId();

    // Dropped in the hall: back in the hall, with its figures.
    ASSERT_TRUE(server->DropConnection(id));
    ASSERT_TRUE(Until([&] { return a.session.GetState() == State::CLOSED; }, 10));
    a.session.Reconnect();
    ASSERT_TRUE(InHall(a, 2));
    EXPECT_EQ(a.welcomes, 2);
    EXPECT_EQ(a.rooms, 0);

    // Dropped at a table in a round: back in the room, in its chair.
    a.session.EnterRoom(RoomKindWire::ORDINARY);
    ASSERT_TRUE(InRoom(a, 1));
    a.session.SendSitdown(host::kInvalidTableId, host::kInvalidChairId, "");
    ASSERT_TRUE(Until([&] {
        const auto* u = server->Hall().FindUser(id);
        return u && u->status == host::UserStatus::US_PLAY;
    }));
    const host::TableId table = server->Hall().GetUserTable(id);
    const host::ChairId chair = server->Hall().FindUser(id)->chairId;
    ASSERT_TRUE(server->DropConnection(id));
    ASSERT_TRUE(Until([&] { return a.session.GetState() == State::CLOSED; }, 10));
    ASSERT_TRUE(Until([&] { return server->Hall().FindUser(id)->offline; }, 10));
    a.session.Reconnect();
    ASSERT_TRUE(InRoom(a, 2));
    EXPECT_EQ(a.halls, 2) << "a reconnect in a room does not pass through the hall";
    ASSERT_TRUE(Until([&] { return !server->Hall().FindUser(id)->offline; }, 10));
    EXPECT_EQ(server->Hall().GetUserTable(id), table);
    EXPECT_EQ(server->Hall().FindUser(id)->chairId, chair);
    ASSERT_TRUE(
        Until([&] { return a.session.GetTable() && a.session.GetTable()->GetTableId() == table; }, 10));
    EXPECT_EQ(server->Stats().reconnected, 2u);
}

// The end of a round is told again only at the table it belongs to: a user who played in the
// ordinary room, left it and is in the match room when its link drops hears no round end on the
// new link (told there, it would pass for the new room's).
TEST_F(Hall, ARoundsEndStaysWithTheRoomItWasPlayedIn) {
    Start();
    HallClient& a = JoinHall("owen");
    ASSERT_TRUE(InHall(a, 1));
    const host::UserId id = a.session.GetUserId();
    a.session.EnterRoom(RoomKindWire::ORDINARY);
    ASSERT_TRUE(InRoom(a, 1));
    a.session.SendSitdown(host::kInvalidTableId, host::kInvalidChairId, "");
    ASSERT_TRUE(PlayUntilFiguresChange(a, a.session.Figures()));
    a.session.LeaveRoom();
    ASSERT_TRUE(InHall(a, 2));
    const int rounds = a.rounds;
    ASSERT_GT(rounds, 0);

    a.session.EnterRoom(RoomKindWire::MATCH);
    ASSERT_TRUE(InRoom(a, 2));
    ASSERT_TRUE(server->DropConnection(id));
    ASSERT_TRUE(Until([&] { return a.session.GetState() == State::CLOSED; }, 10));
    a.session.Reconnect();
    ASSERT_TRUE(InRoom(a, 3));
    // Whatever the server would send after its welcome has arrived well within this.
    Until([] { return false; }, 0.5);
    EXPECT_EQ(a.rounds, rounds);
    EXPECT_EQ(server->MatchHall().GetUserTable(id), host::kInvalidTableId);
}

// A user seated and not ready when its link drops leaves its table; back on a new link, the room
// is told with the table as the server has it (none), not the one the last link left in the
// session's copy: a client built then sits down again instead of asking for a table it left.
TEST_F(Hall, BackInARoomTheTableToldIsTheServersNotTheLastLinks) {
    struct Case {
        const char* name;
        std::optional<RoomKindWire> enterRoom;  // none: the session enters from the hall itself
    };
    for (const Case& c :
         {Case{"entered by itself", RoomKindWire::ORDINARY}, Case{"entered from the hall", {}}}) {
        SCOPED_TRACE(c.name);
        Start();
        net::RemoteSession s(net::ConnectOptions{"127.0.0.1", port, "sven", true, c.enterRoom});
        struct Seen {
            bool table = false;
            host::ChairId chair = 0;
        };
        std::vector<Seen> atRoom, atWelcome;
        auto look = [&s] {
            auto me = s.GetMyself();
            return Seen{s.GetTable() != nullptr, me ? me->GetChairId() : host::kInvalidChairId};
        };
        s.SetObserver(
            {.onWelcome = [&] { atWelcome.push_back(look()); }, .onRoom = [&] { atRoom.push_back(look()); }});
        auto until = [&](const std::function<bool()>& done) {
            return Until(
                [&] {
                    s.Poll();
                    return done();
                },
                20);
        };
        s.Connect();
        if (!c.enterRoom) {
            ASSERT_TRUE(until([&] { return s.GetState() == State::OPEN; }));
            s.EnterRoom(RoomKindWire::ORDINARY);
        }
        ASSERT_TRUE(until([&] { return atRoom.size() == 1; }));
        const host::UserId id = s.GetUserId();
        // Seated, never ready: no round starts, and the chair is given up with the link.
        s.SendSitdown(host::kInvalidTableId, host::kInvalidChairId, "");
        ASSERT_TRUE(until([&] {
            auto me = s.GetMyself();
            return s.GetTable() && me && me->InSit();
        }));
        s.Disconnect();
        ASSERT_TRUE(until([&] { return s.GetState() == State::CLOSED; }));
        ASSERT_TRUE(until([&] { return server->Hall().FindUser(id)->offline; }));
        ASSERT_EQ(server->Hall().GetUserTable(id), host::kInvalidTableId);
        EXPECT_TRUE(s.GetTable()) << "the last link's table, until the new one tells otherwise";

        s.Reconnect();
        ASSERT_TRUE(until([&] { return atRoom.size() == 2; }));
        EXPECT_FALSE(atRoom[1].table);
        EXPECT_EQ(atRoom[1].chair, host::kInvalidChairId);
        if (c.enterRoom) {
            ASSERT_EQ(atWelcome.size(), 2u);
            EXPECT_FALSE(atWelcome[1].table);
            EXPECT_EQ(atWelcome[1].chair, host::kInvalidChairId);
        }
        s.SetObserver({});
        server.reset();
    }
}

TEST_F(Hall, AMessageInTheWrongPlaceClosesThatConnectionAlone) {
    Start();
    HallClient& a = JoinHall("sam");
    ASSERT_TRUE(InHall(a, 1));
    a.session.EnterRoom(RoomKindWire::ORDINARY);
    ASSERT_TRUE(InRoom(a, 1));
    int n = 0;
    auto hello = [&] {
        return net::Encode(net::Hello{net::kProtocolVersion, "raw" + std::to_string(++n), {}, "secret"});
    };
    auto both = [](std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    const auto enter = net::Encode(net::EnterRoom{});
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"a sit-down in the hall", net::Encode(net::SitDown{}), "a SIT_DOWN message in the hall"},
        {"a ready in the hall", net::Encode(net::Ready{}), "a READY message in the hall"},
        {"a game message in the hall", net::Encode(net::GameUp{0, 0, 0, 201, {}}),
         "a GAME_UP message in the hall"},
        {"leaving the hall", net::Encode(net::LeaveRoom{}), "a LEAVE_ROOM message in the hall"},
        {"entering while in a room", both(enter, net::Encode(net::EnterRoom{RoomKindWire::MATCH, 0})),
         "an ENTER_ROOM message in a room"},
        {"a box asked for in a room", both(enter, net::Encode(net::CreateBox{340, 4, 1, "", 0, 0})),
         "a CREATE_BOX message in a room"},
    };
    uint64_t faults = 0;
    for (const Case& c : cases) {
        nettest::RawSocket raw(port);
        ASSERT_TRUE(raw.Connected()) << c.name;
        raw.Write(hello());
        raw.Write(c.bytes);
        ASSERT_TRUE(Until([&] { return !raw.Pump(); }, 20)) << c.name;
        EXPECT_EQ(server->Stats().closedForFaults, ++faults) << c.name;
    }
    // The user in the room is untouched, and the hall still answers.
    EXPECT_EQ(a.session.GetState(), State::OPEN);
    EXPECT_TRUE(a.session.InRoom());
    a.session.LeaveRoom();
    ASSERT_TRUE(InHall(a, 2));
}

}  // namespace

namespace {

// A session told to make its box on the way in (`tuk connect --new-box`) pays for it, is in it
// and knows its number; a link taken up again is back in that box.
TEST_F(Hall, ASessionMakesItsBoxOnTheWayIn) {
    auto options = nettest::FastServer();
    options.boxNumbers = nettest::BoxNumbers({313313, 424424});
    Start(options);
    net::ConnectOptions o{.host = "127.0.0.1", .port = port, .nick = "owen", .secret = "owen's"};
    o.enterRoom = RoomKindWire::BOX;
    o.createBox = net::CreateBox{host::local::kBoxGameId, 4, 1, "", 0, 0};
    nettest::Client& owner = Join(o);
    ASSERT_TRUE(Welcomed(owner)) << owner.session.GetCloseReason();
    EXPECT_TRUE(owner.session.InRoom());
    EXPECT_EQ(owner.session.GetRoomKind(), RoomKindWire::BOX);
    EXPECT_EQ(owner.session.GetBoxNumber(), 313313u);
    EXPECT_EQ(owner.session.GetRoundCount(), 4u);
    EXPECT_EQ(server->BoxCount(), 1u);
    EXPECT_EQ(server->RoomCards(owner.session.GetUserId()), host::local::kStartingRoomCards - 1);

    ASSERT_TRUE(server->DropConnection(owner.session.GetUserId()));
    ASSERT_TRUE(Until([&] { return owner.session.GetState() == State::CLOSED; }, 10));
    owner.session.Reconnect();
    ASSERT_TRUE(Welcomed(owner));
    EXPECT_EQ(owner.session.GetBoxNumber(), 313313u);
    EXPECT_EQ(server->BoxCount(), 1u) << "a second box was made";
}

}  // namespace
