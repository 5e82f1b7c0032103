// Looking on at a table of the embedded hall: a looker behind a chair gets every game message of
// the table as that chair's player gets it as it is sent, its hand only when the player allows it
// (otherwise placeholders), and a scene message the same way; it can do nothing a player does;
// a table takes a bounded number of lookers and every client there counts them; leaving, or the
// table going, ends the looking on; and the requests a forger would make are refused.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/GameFrame.h"
#include "local/LocalHall.h"
#include "local/LocalSession.h"
#include "wire/ByteArchive.h"
#include "wire/GameOpcode.h"

namespace {

using namespace host;
using host::local::kMaxLookers;
using host::local::LocalHall;
using host::local::LocalSession;
using host::local::RoomConfig;
using Ev = GameFrame::EventType;
namespace Op = tuk::GameOpcode;

// A game message as it left the server or reached a client: its code and its bytes.
struct Sent {
    uint16_t code;
    std::vector<uint8_t> body;
    bool operator==(const Sent&) const = default;
};

Sent Of(const ServerPacket& p) {
    const auto b = p.GetBytes();
    return {p.GetSubOpcode(), {b.begin(), b.end()}};
}

// A client at the table that writes down what it is told.
class Watcher final : public GameFrame {
public:
    explicit Watcher(LocalSession& s) : GameFrame(s), session(s) {
        RegisterScriptHandler(Ev::EVENT_GAME_OPCODE,
                              [this](const ServerPacket& p) { packets.push_back(Of(p)); });
        RegisterScriptHandler(Ev::EVENT_GAME_SCENE_OPCODE,
                              [this](const ServerPacket& p) { scenes.push_back(Of(p)); });
        for (auto t : {Ev::EVENT_USER_COME, Ev::EVENT_USER_LEFT, Ev::EVENT_USER_READY})
            RegisterScriptHandler(t, [this, t](const GameUserPtr& u) {
                lines.push_back(fmt::format("{} {}", ToString(t), u->GetId()));
            });
        RegisterScriptHandler(Ev::EVENT_USER_CHAT, [this](const UserChat& c) {
            lines.push_back(fmt::format("chat {} {}", c.sendUser->GetId(), c.msg));
        });
        s.RegisterScriptHandler(RoomSession::EventType::USER_SITDOWN,
                                [this](SitDownResult r) { answers.push_back(r); });
        s.RegisterScriptHandler(RoomSession::EventType::EVENT_QUIT_MATCH, [this](QuitMatchResult r) {
            lines.push_back(fmt::format("quit result {}", static_cast<int>(r)));
        });
    }
    ~Watcher() override {
        session.RemoveScriptHandler(RoomSession::EventType::USER_SITDOWN);
        session.RemoveScriptHandler(RoomSession::EventType::EVENT_QUIT_MATCH);
    }
    bool Heard(UserId id) const {
        const std::string tail = fmt::format(" {}", id);
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(tail) != std::string::npos && l.rfind("EVENT_USER_COME", 0) != 0;
        });
    }
    LocalSession& session;
    std::vector<Sent> packets;
    std::vector<Sent> scenes;
    std::vector<std::string> lines;
    std::vector<SitDownResult> answers;
};

constexpr host::local::BotConfig kQuickBots{.thinkMs = 0, .thinkJitterMs = 0, .readyMs = 0, .seed = 0};
// Bots that get ready at once but think longer than any test runs: a round that stays open.
constexpr host::local::BotConfig kSlowBots{.thinkMs = 600000, .thinkJitterMs = 0, .readyMs = 0, .seed = 0};
// Bots that sit and wait a while before they get ready.
constexpr host::local::BotConfig kLateBots{.thinkMs = 0, .thinkJitterMs = 0, .readyMs = 2000, .seed = 0};

GameUserInfo Named(UserId id, const char* nick) {
    GameUserInfo info;
    info.id = id;
    info.nickName = nick;
    return info;
}

// Table 0 with five bots (ids 1001..1005, chair c holds 1001 + c) and people who come to look on.
struct WatchedRoom {
    explicit WatchedRoom(const host::local::BotConfig& bots, RoomConfig config = RoomConfig::Ordinary())
        : hall(config) {
        for (ChairId c = 0; c < 5; ++c) {
            GameUserInfo info;
            info.id = 1001 + c;
            info.nickName = fmt::format("bot{}", c);
            hall.AddBot(info, bots);
            hall.SeatUser(info.id, 0, c);
        }
    }
    Watcher& Person(UserId id) {
        GameUserInfo info;
        info.id = id;
        info.nickName = fmt::format("p{}", id);
        hall.AddUser(info);
        people.push_back(std::make_unique<Watcher>(*hall.Login(id)));
        return *people.back();
    }
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) hall.Tick(0.05);
    }
    bool LooksOn(UserId id, TableId table, ChairId chair) const {
        const GameUserInfo* u = hall.FindUser(id);
        return u && u->status == UserStatus::US_LOOKON && hall.GetUserTable(id) == table &&
               u->chairId == chair;
    }
    LocalHall hall;
    std::vector<std::unique_ptr<Watcher>> people;
};

tuk::DispatchCardsMsg ReadDeal(const Sent& s) {
    ServerPacket p = ServerPacket::FromBytes(s.code, s.body);
    ByteArchive ar(p, ByteArchive::ENCODE_GB2312);
    tuk::DispatchCardsMsg deal;
    deal.Read(ar);
    return deal;
}

// A whole round watched from behind chair 2: the looker gets what that chair's player gets, in
// the order the server sent it, and the deal only as the player allows.
TEST(LookOn, ALookerGetsEveryMessageOfTheRoundAsSentAndAHandOnlyWhereAllowed) {
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "the player shows its hand" : "the player hides its hand");
        WatchedRoom room(kLateBots);
        if (allowed) room.hall.SessionOf(1003)->SendLookonAllowed(true);
        Watcher& looker = room.Person(7);
        std::vector<Sent> sent;  // what the server sent to chair 2 and to the whole table
        room.hall.SetServerTap([&](TableId t, ChairId to, int scene, const ServerPacket& p) {
            if (t == 0 && scene < 0 && (to == kInvalidChairId || to == 2)) sent.push_back(Of(p));
        });
        looker.session.SendLookOn(0, 2);
        room.Tick(2);
        ASSERT_EQ(looker.answers, std::vector<SitDownResult>{SitDownResult::SIT_DOWN_ERR_SUCCESS});
        ASSERT_TRUE(room.LooksOn(7, 0, 2));
        EXPECT_EQ(looker.session.IsAllowedLookon(), allowed);
        EXPECT_FALSE(room.hall.IsTablePlaying(0));
        for (int i = 0; i < 2000 && room.hall.GetStats().roundsEnded == 0; ++i) room.Tick();
        ASSERT_EQ(room.hall.GetStats().roundsEnded, 1u);
        room.Tick(2);

        ASSERT_EQ(looker.packets.size(), sent.size());
        size_t deals = 0, plays = 0;
        for (size_t i = 0; i < sent.size(); ++i) {
            ASSERT_EQ(looker.packets[i].code, sent[i].code) << i;
            if (sent[i].code == Op::SUB_S_OUT_CARD) ++plays;
            if (sent[i].code != Op::SUB_S_DISPATCH_CARDS) {
                EXPECT_EQ(looker.packets[i], sent[i]) << i;
                continue;
            }
            ++deals;
            const auto real = ReadDeal(sent[i]);
            const auto got = ReadDeal(looker.packets[i]);
            ASSERT_EQ(got.cards.size(), real.cards.size());
            if (allowed) {
                EXPECT_EQ(looker.packets[i], sent[i]);
            } else {
                EXPECT_TRUE(std::all_of(got.cards.begin(), got.cards.end(), [](auto c) { return c == 0; }));
                EXPECT_FALSE(
                    std::all_of(real.cards.begin(), real.cards.end(), [](auto c) { return c == 0; }));
            }
        }
        EXPECT_EQ(deals, 1u);
        EXPECT_GT(plays, 5u);
        EXPECT_EQ(looker.packets.back().code, Op::SUB_S_GAME_END);
    }
}

// Mid-round the looker asks for the table: the scene of the player behind whom it looks, with that
// player's hand only when shown to lookers.
TEST(LookOn, ALookersSceneShowsTheHandOnlyWhereAllowed) {
    for (bool allowed : {false, true}) {
        SCOPED_TRACE(allowed ? "shown" : "hidden");
        WatchedRoom room(kSlowBots);
        if (allowed) room.hall.SessionOf(1004)->SendLookonAllowed(true);
        room.Tick(4);
        ASSERT_TRUE(room.hall.IsTablePlaying(0));
        Watcher& looker = room.Person(7);
        looker.session.SendLookOn(0, 3);
        room.Tick(2);
        ASSERT_TRUE(room.LooksOn(7, 0, 3));
        looker.session.SendFrameInit(true);
        room.Tick(2);
        const auto& round = room.hall.GetServer(0)->Round();
        ASSERT_EQ(looker.scenes.size(), 1u);
        ServerPacket p = ServerPacket::FromBytes(looker.scenes[0].code, looker.scenes[0].body);
        ByteArchive ar(p, ByteArchive::ENCODE_GB2312);
        tuk::SceneMessage scene;
        scene.Read(ar, round.scene);
        for (ChairId c = 0; c < 5; ++c) {
            EXPECT_EQ(scene.cardCounts[c], round.hands[c].size()) << c;
            if (allowed && c == 3)
                EXPECT_EQ(scene.hands[c], round.hands[c]);
            else
                EXPECT_TRUE(scene.hands[c].empty()) << c;
        }
        EXPECT_FALSE(round.hands[3].empty());
    }
}

// A player's choice made during a round holds from the next one: the round goes on as dealt.
TEST(LookOn, AChoiceMadeDuringARoundHoldsFromTheNextOne) {
    WatchedRoom room(kSlowBots);
    room.Tick(4);
    ASSERT_TRUE(room.hall.IsTablePlaying(0));
    Watcher& looker = room.Person(7);
    looker.session.SendLookOn(0, 1);
    room.Tick(2);
    room.hall.SessionOf(1002)->SendLookonAllowed(true);
    room.Tick(2);
    EXPECT_FALSE(looker.session.IsAllowedLookon());
    room.hall.DismissTable(0, GameDismissReason::GAME_DISMISS_SYSTEM);
    room.Tick(2);
    // Dismissed: the looker is gone with the table.
    EXPECT_EQ(room.hall.GetUserTable(7), kInvalidTableId);
    EXPECT_EQ(room.hall.FindUser(7)->status, UserStatus::US_FREE);
}

// Whatever only a player may ask, a looker's request changes nothing: no message reaches the
// server, the looker stays where it looks on, and nobody at the table hears of it.
TEST(LookOn, ALookerCannotAct) {
    struct Case {
        const char* name;
        bool matchRoom;
        void (*ask)(LocalSession&);
    };
    const Case cases[] = {
        {"ready", false, [](LocalSession& s) { s.SendGetReady(); }},
        {"a play", false,
         [](LocalSession& s) {
             s.SendGamePacket(tuk::GameWire::ClientMessage(Op::SUB_C_OUT_CARD, tuk::OutCardReq{}));
         }},
        {"a trustee", false,
         [](LocalSession& s) {
             s.SendGamePacket(tuk::GameWire::ClientMessage(Op::SUB_C_TRUSTEE, tuk::TrusteeReq{true}));
         }},
        {"the black five", false,
         [](LocalSession& s) {
             s.SendGamePacket(tuk::GameWire::ClientMessage(Op::SUB_C_SHOW_BLACK5, tuk::ShowBlack5Req{true}));
         }},
        {"a stand-up", false, [](LocalSession& s) { s.SendForceStandUp(); }},
        {"a chat line", false, [](LocalSession& s) { s.SendUserChat(0, "hello", 0); }},
        {"table matching", true, [](LocalSession& s) { s.SendMatchTable(); }},
        {"quitting the match", true, [](LocalSession& s) { s.SendQuitMatch(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WatchedRoom room(kSlowBots, c.matchRoom ? RoomConfig::Match() : RoomConfig::Ordinary());
        room.Tick(4);
        ASSERT_TRUE(room.hall.IsTablePlaying(0));
        Watcher& looker = room.Person(7);
        Watcher& witness = room.Person(8);
        looker.session.SendLookOn(0, 0);
        witness.session.SendLookOn(0, 4);
        room.Tick(2);
        ASSERT_TRUE(room.LooksOn(7, 0, 0));
        const auto toServers = room.hall.GetStats().packetsToServers;
        const auto refused = room.hall.GetServer(0)->RefusedCount();
        witness.lines.clear();
        c.ask(looker.session);
        room.Tick(3);
        EXPECT_TRUE(room.LooksOn(7, 0, 0));
        EXPECT_EQ(room.hall.GetStats().packetsToServers, toServers);
        EXPECT_EQ(room.hall.GetServer(0)->RefusedCount(), refused);
        EXPECT_FALSE(witness.Heard(7)) << fmt::format("{}", fmt::join(witness.lines, "; "));
        EXPECT_TRUE(room.hall.IsTablePlaying(0));
        EXPECT_TRUE(room.hall.FindUser(1001)->status == UserStatus::US_PLAY);
    }
}

TEST(LookOn, LookOnRefusals) {
    struct Case {
        const char* name;
        TableId table;
        ChairId chair;
        SitDownResult answer;
    };
    const Case cases[] = {
        {"a table the room does not have", 999, kInvalidChairId, SitDownResult::SIT_DOWN_ERR_TABLE_NOT_EXIST},
        {"the last table id but one past the room's", 4, 0, SitDownResult::SIT_DOWN_ERR_TABLE_NOT_EXIST},
        {"a table nobody sits at", 1, kInvalidChairId, SitDownResult::SIT_DOWN_ERR_NO_CHAIR},
        {"an empty chair", 2, 3, SitDownResult::SIT_DOWN_ERR_NO_CHAIR},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WatchedRoom room(kLateBots);
        room.hall.SeatUser(room.hall.AddBot(Named(2001, "lone"), kLateBots), 2, 0);
        Watcher& looker = room.Person(7);
        looker.session.SendLookOn(c.table, c.chair);
        room.Tick(2);
        EXPECT_EQ(looker.answers, std::vector<SitDownResult>{c.answer});
        EXPECT_EQ(room.hall.GetUserTable(7), kInvalidTableId);
        EXPECT_EQ(room.hall.GetStats().lookOnsRefused, 1u);
    }
}

TEST(LookOn, ASeatedUserLooksOnNowhereAndAChairOutsideTheTableIsDropped) {
    WatchedRoom room(kLateBots);
    Watcher& player = room.Person(7);
    room.hall.SeatUser(7, 1, 0);
    room.Tick(2);
    player.session.SendLookOn(0, 0);
    room.Tick(2);
    EXPECT_EQ(player.answers, std::vector<SitDownResult>{SitDownResult::SIT_DOWN_ERR_FAILED});
    EXPECT_EQ(room.hall.GetUserTable(7), 1u);
    EXPECT_EQ(room.hall.FindUser(7)->status, UserStatus::US_SIT);

    Watcher& looker = room.Person(8);
    const auto dropped = room.hall.GetStats().droppedRequests;
    looker.session.SendLookOn(0, 5);
    room.Tick(2);
    EXPECT_TRUE(looker.answers.empty());
    EXPECT_EQ(room.hall.GetStats().droppedRequests, dropped + 1);
    EXPECT_EQ(room.hall.GetUserTable(8), kInvalidTableId);
}

TEST(LookOn, AClosedBoxTakesNoLooker) {
    RoomConfig box = RoomConfig::Box(1001, 1);
    WatchedRoom room(kQuickBots, box);
    for (int i = 0; i < 4000 && room.hall.GetStats().roundsEnded == 0; ++i) room.Tick();
    ASSERT_EQ(room.hall.GetBoxRoundsPlayed(), 1u);
    room.Tick(2);
    Watcher& looker = room.Person(7);
    looker.session.SendLookOn(0, kInvalidChairId);
    room.Tick(2);
    EXPECT_EQ(looker.answers, std::vector<SitDownResult>{SitDownResult::SIT_DOWN_ERR_TABLE_NOT_EXIST});
}

// Sixteen look on, the seventeenth is refused until one of them leaves; every client at the table
// counts the lookers as they come and go.
TEST(LookOn, ATableTakesABoundedNumberOfLookersAndEveryoneCountsThem) {
    WatchedRoom room(kLateBots);
    std::vector<Watcher*> lookers;
    for (UserId id = 1; id <= kMaxLookers + 1; ++id) lookers.push_back(&room.Person(id));
    for (Watcher* w : lookers) w->session.SendLookOn(0, kInvalidChairId);
    room.Tick(2);
    for (size_t i = 0; i < kMaxLookers; ++i)
        EXPECT_EQ(lookers[i]->answers, std::vector<SitDownResult>{SitDownResult::SIT_DOWN_ERR_SUCCESS}) << i;
    Watcher& late = *lookers.back();
    EXPECT_EQ(late.answers, std::vector<SitDownResult>{SitDownResult::SIT_DOWN_ERR_TABLE_PLAYER_FULL});
    EXPECT_EQ(room.hall.GetLookers(0).size(), kMaxLookers);
    auto count = [&](LocalSession& s) { return s.GetTable() ? s.GetTable()->GetLookonCount() : -1; };
    EXPECT_EQ(count(*room.hall.SessionOf(1001)), static_cast<int>(kMaxLookers));
    EXPECT_EQ(count(lookers[0]->session), static_cast<int>(kMaxLookers));
    EXPECT_EQ(count(lookers[kMaxLookers - 1]->session), static_cast<int>(kMaxLookers));
    // Lookers are in no chair: the chairs are the bots'.
    for (ChairId c = 0; c < 5; ++c)
        EXPECT_EQ(lookers[0]->session.GetTable()->GetChair(c)->GetId(), 1001u + c);

    lookers[3]->session.SendLookOn(kInvalidTableId, kInvalidChairId);
    room.Tick(2);
    EXPECT_EQ(room.hall.GetUserTable(4), kInvalidTableId);
    EXPECT_EQ(room.hall.FindUser(4)->status, UserStatus::US_FREE);
    EXPECT_EQ(count(*room.hall.SessionOf(1001)), static_cast<int>(kMaxLookers - 1));
    EXPECT_EQ(count(lookers[0]->session), static_cast<int>(kMaxLookers - 1));
    // The others heard a looker leave, not a player: every chair still holds its bot.
    for (ChairId c = 0; c < 5; ++c) ASSERT_NE(lookers[0]->session.GetTable()->GetChair(c), nullptr);
    late.session.SendLookOn(0, 1);
    room.Tick(2);
    EXPECT_TRUE(room.LooksOn(kMaxLookers + 1, 0, 1));
    EXPECT_EQ(room.hall.GetStats().lookOnsRefused, 1u);
}

// The hall's list of tables to look on at: the tables someone sits at, played ones first, with
// their players' names and lookers.
TEST(LookOn, TheTablesToWatchAreTheOnesSomeoneSitsAt) {
    WatchedRoom room(kSlowBots);
    room.hall.SeatUser(room.hall.AddBot(Named(2001, "lone"), kLateBots), 3, 4);
    room.Tick(4);
    room.Person(7).session.SendLookOn(0, 0);
    room.Tick(2);
    const auto list = room.hall.TablesToWatch(8);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].table, 0u);
    EXPECT_TRUE(list[0].playing);
    EXPECT_EQ(list[0].lookers, 1u);
    EXPECT_EQ(list[0].players[2], "bot2");
    EXPECT_EQ(list[1].table, 3u);
    EXPECT_FALSE(list[1].playing);
    EXPECT_EQ(list[1].players[4], "lone");
    EXPECT_EQ(list[1].players[0], "");
    EXPECT_EQ(room.hall.TablesToWatch(1).size(), 1u);
}

}  // namespace
