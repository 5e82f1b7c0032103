// The embedded hall on its own: the link's timing, seating and its refusals, the users as each
// session sees them, the start of a round, stand-ups, table matching, quitting a match, game
// boxes, kicks, dropped links, and the face loader.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "host/GameFrame.h"
#include "host/LocalRuntime.h"
#include "local/LocalHall.h"
#include "local/LocalSession.h"

namespace {

using namespace host;
using host::local::LocalHall;
using host::local::LocalSession;
using host::local::RoomConfig;
using Ev = GameFrame::EventType;

// A game frame that writes down what reaches it, with the user as it reads at that moment.
class Recorder final : public GameFrame {
public:
    // Frame events are registered on this object and the sitdown, match, quit and close results on
    // the session, yet all of them write to one log. That is what lets a test check the order
    // between a request's answer and the user events around it.
    explicit Recorder(LocalSession& s) : GameFrame(s), _s(s) {
        // One handler serves all eight user events. It captures `t` by value, since the loop
        // variable is gone by the time an event arrives.
        for (auto t : {Ev::EVENT_USER_COME, Ev::EVENT_USER_LEFT, Ev::EVENT_USER_SIT, Ev::EVENT_USER_READY,
                       Ev::EVENT_USER_PLAY, Ev::EVENT_USER_OFFLINE, Ev::EVENT_USER_RECONNECTED,
                       Ev::EVENT_KICKED_BY_MASTER})
            RegisterScriptHandler(t, [this, t](const GameUserPtr& u) {
                // The line is formatted during delivery rather than keeping `u` for later, because
                // the record goes on changing: a user who leaves chair 1 reads "chair - last 1"
                // now and may read otherwise after the next message.
                log.push_back(fmt::format("{} {} chair {} last {}{}", ToString(t), u->GetId(),
                                          Chair(u->GetChairId()), Chair(u->GetLastChairId()),
                                          u->IsMatchingTable() ? " matching" : ""));
            });
        RegisterScriptHandler(Ev::EVENT_GAME_OPCODE, [this](const ServerPacket& p) {
            log.push_back(fmt::format("game {}", p.GetSubOpcode()));
        });
        RegisterScriptHandler(Ev::EVENT_GAME_SCENE_OPCODE, [this](const ServerPacket&) {
            log.push_back(fmt::format("scene {}", GetGameScene()));
        });
        RegisterScriptHandler(Ev::FRAME_INIT_COMPLETE, [this] { log.push_back("init complete"); });
        RegisterScriptHandler(Ev::EVENT_SAFE_STAND_UP,
                              [this](bool ok) { log.push_back(fmt::format("safe {}", ok)); });
        RegisterScriptHandler(Ev::EVENT_KICKED_BY_SYSTEM, [this](KickedOutTableReason r) {
            log.push_back(fmt::format("kicked by system {}", static_cast<int>(r)));
        });
        RegisterScriptHandler(Ev::EVENT_GAME_DISMISS, [this](GameDismissReason r) {
            log.push_back(fmt::format("dismiss {}", static_cast<int>(r)));
        });
        RegisterScriptHandler(Ev::EVENT_USER_CHAT, [this](const UserChat& c) {
            log.push_back(fmt::format("chat {} {}", c.sendUser->GetId(), c.msg));
        });
        // From here on the handlers sit on the session and capture `this`, so each type registered
        // there needs its match in the destructor.
        s.RegisterScriptHandler(RoomSession::EventType::USER_SITDOWN, [this](SitDownResult r) {
            log.push_back(fmt::format("sit result {}", static_cast<int>(r)));
        });
        s.RegisterScriptHandler(RoomSession::EventType::EVENT_MATCH_TABLE, [this](MatchTableResult r) {
            log.push_back(fmt::format("match result {}", static_cast<int>(r)));
        });
        s.RegisterScriptHandler(RoomSession::EventType::EVENT_QUIT_MATCH, [this](QuitMatchResult r) {
            log.push_back(fmt::format("quit result {}", static_cast<int>(r)));
        });
        s.RegisterScriptHandler(RoomSession::EventType::EVENT_CONNECT_CLOSED,
                                [this] { log.push_back("closed"); });
    }
    // The session can outlive this frame, and a handler left on it would write to a destroyed log.
    // The list must name the same four types as the constructor registers on `_s`.
    ~Recorder() override {
        for (auto t :
             {RoomSession::EventType::USER_SITDOWN, RoomSession::EventType::EVENT_MATCH_TABLE,
              RoomSession::EventType::EVENT_QUIT_MATCH, RoomSession::EventType::EVENT_CONNECT_CLOSED})
            _s.RemoveScriptHandler(t);
    }
    static std::string Chair(ChairId c) { return c == kInvalidChairId ? "-" : std::to_string(c); }
    // Hands over the lines and leaves the log empty, so the next call shows only what arrived in
    // between. Tests call it with the result unused to drop the lines of their setup.
    std::vector<std::string> Take() { return std::exchange(log, {}); }
    // Matches a whole line exactly, not a part of one, and leaves the log as it was.
    bool Has(const std::string& line) const { return std::find(log.begin(), log.end(), line) != log.end(); }
    std::vector<std::string> log;

private:
    // Not owned; it must still be alive when the destructor removes the handlers.
    LocalSession& _s;
};

// The default score of 100 passes the minimum of 50 used in SitDownRefusals; a test that wants a
// refusal passes a lower one.
GameUserInfo User(UserId id, int64_t score = 100) {
    GameUserInfo u;
    u.id = id;
    u.nickName = fmt::format("u{}", id);
    u.score = score;
    return u;
}

struct Hall {
    explicit Hall(RoomConfig c = RoomConfig::Ordinary()) : hall(c) {}
    // The id must be one the hall accepts: Login gives null for an unknown user, and the result is
    // dereferenced unchecked. The returned reference survives later joins, because the vector
    // moves its pointers when it grows and not the recorders.
    Recorder& Join(UserId id, int64_t score = 100) {
        hall.AddUser(User(id, score));
        frames.push_back(std::make_unique<Recorder>(*hall.Login(id)));
        return *frames.back();
    }
    // Each tick is 0.05 s of hall time. Tests mostly pass 2 after a request: the first tick lets
    // the hall handle it, the second delivers the answers.
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) hall.Tick(0.05);
    }
    LocalHall hall;
    // Declared after `hall` so that it is destroyed first: each recorder's destructor still needs
    // its session.
    std::vector<std::unique_ptr<Recorder>> frames;
};

TEST(LocalHall, ARequestIsAnsweredAtTheNextTickNeverInsideTheCall) {
    Hall h;
    Recorder& me = h.Join(1);
    auto& s = static_cast<LocalSession&>(me.GetRoomSession());
    s.SendSitdown(kInvalidTableId, kInvalidChairId, "");
    EXPECT_TRUE(me.log.empty());
    EXPECT_EQ(s.GetTable(), nullptr);
    h.Tick();  // the hall handles it; its answers go onto the link
    EXPECT_TRUE(me.log.empty());
    h.Tick();
    // The answer to the request comes first, then the user's arrival and the seat. "last 0" equals
    // the current chair, as a seated user's last chair is already the one it sits on.
    EXPECT_EQ(me.Take(), (std::vector<std::string>{"sit result 0", "EVENT_USER_COME 1 chair 0 last 0",
                                                   "EVENT_USER_SIT 1 chair 0 last 0"}));
    ASSERT_NE(s.GetTable(), nullptr);
    EXPECT_EQ(s.GetTable()->GetChair(0), s.GetMyself());
    EXPECT_TRUE(s.GetMyself()->InSit());
}

TEST(LocalHall, TimersRunByDueTimeThenInTheOrderSetAndOneSetByATimerWaitsForALaterTick) {
    LocalHall hall(RoomConfig::Ordinary());
    std::vector<std::string> ran;
    // Deliberately out of due order, with two pairs of equal times: "c" before "d" at 0.3 and "a"
    // before "b" at 0.1 show that ties keep the order in which they were set.
    const struct {
        double seconds;
        const char* name;
    } timers[] = {{0.3, "c"}, {0.1, "a"}, {0.5, "late"}, {0.3, "d"}, {0.1, "b"}, {0.2, "cancelled"}};
    uint64_t cancelled = 0;
    for (const auto& t : timers) {
        const uint64_t id = hall.After(t.seconds, [&ran, name = t.name] { ran.emplace_back(name); });
        if (std::string(t.name) == "cancelled") cancelled = id;
    }
    // The inner timer is due the moment it is set, yet it must not run within the same tick;
    // otherwise a timer that keeps setting itself with no delay would never let the tick end.
    hall.After(0.0, [&] {
        ran.emplace_back("now");
        hall.After(0.0, [&] { ran.emplace_back("set by a timer"); });
    });
    hall.Cancel(cancelled);
    hall.Tick(0.4);  // everything but "late" is due in this one tick
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "a", "b", "c", "d"}));
    ran.clear();
    // A tick of no length still runs what is already due.
    hall.Tick(0.0);
    EXPECT_EQ(ran, (std::vector<std::string>{"set by a timer"}));
    ran.clear();
    // Hall time is now 0.4 + 0.0 + 0.2 = 0.6, past the 0.5 of "late".
    hall.Tick(0.2);
    EXPECT_EQ(ran, (std::vector<std::string>{"late"}));
}

TEST(LocalHall, SitDownRefusals) {
    RoomConfig c = RoomConfig::Ordinary();
    c.tableCount = 1;
    c.minScore = 50;
    Hall h(c);
    // Users 10 to 13 take chairs 0 to 3 of the only table, which leaves chair 4 as the one free
    // seat.
    for (UserId id = 10; id < 14; ++id) {
        h.hall.AddUser(User(id));
        ASSERT_EQ(h.hall.SeatUser(id, 0, static_cast<ChairId>(id - 10)), SitDownResult::SIT_DOWN_ERR_SUCCESS);
    }
    Recorder& me = h.Join(1);
    Recorder& poor = h.Join(2, 10);
    auto& s = static_cast<LocalSession&>(me.GetRoomSession());
    struct Case {
        TableId table;
        ChairId chair;
        const char* answer;
    } cases[] = {
        {0, 0, "sit result 2"},                              // CHAIR_OCCUPIED
        {9, 0, "sit result 30"},                             // TABLE_NOT_EXIST
        {0, 4, "sit result 0"},                              // the last free chair
        {0, kInvalidChairId, "sit result 22"},               // now full: TABLE_PLAYER_FULL
        {kInvalidTableId, kInvalidChairId, "sit result 0"},  // already there, only table: stays
    };
    // The cases run in order on one user and build on each other: the third seats it in chair 4,
    // which is what makes the table full for the fourth and the user already seated for the fifth.
    for (const auto& k : cases) {
        s.SendSitdown(k.table, k.chair, "");
        h.Tick(2);
        auto log = me.Take();
        ASSERT_FALSE(log.empty()) << k.answer;
        // Only the first line is compared, since a successful sitdown is followed by the user
        // events.
        EXPECT_EQ(log.front(), k.answer);
    }
    // A chair id of 5 or more is dropped with an error; nothing comes back.
    const uint64_t dropped = h.hall.GetStats().droppedRequests;
    s.SendSitdown(0, 7, "");
    h.Tick(2);
    EXPECT_TRUE(me.Take().empty());
    EXPECT_EQ(h.hall.GetStats().droppedRequests, dropped + 1);
    // Below the room's score.
    static_cast<LocalSession&>(poor.GetRoomSession()).SendSitdown(kInvalidTableId, kInvalidChairId, "");
    h.Tick(2);
    // The only table is full by now too, but the answer is the one for the score: 10 is below the
    // room's 50.
    EXPECT_EQ(poor.Take().front(), "sit result 4");
}

TEST(LocalHall, EachSessionSeesAUserAsTheMessageDescribesIt) {
    Hall h;
    Recorder& a = h.Join(1);
    Recorder& b = h.Join(2);
    h.hall.SeatUser(1, 0, 0);
    h.hall.SeatUser(2, 0, 1);
    h.Tick(2);
    a.Take();
    // Called on the hall directly, so it takes effect at once, unlike a request sent through a
    // session.
    h.hall.KickByMaster(2);
    // The hall has already moved user 2; the clients learn it in order, at the next tick.
    EXPECT_EQ(h.hall.FindUser(2)->chairId, kInvalidChairId);
    auto& sa = static_cast<LocalSession&>(a.GetRoomSession());
    EXPECT_EQ(sa.GetTable()->GetChair(1)->GetId(), 2u);
    h.Tick();
    // Both lines concern the same move, yet the kick still reads chair 1 and only the leaving
    // clears it: the session's record changes message by message, not straight to the hall's final
    // state.
    EXPECT_EQ(a.Take(), (std::vector<std::string>{"EVENT_KICKED_BY_MASTER 2 chair 1 last 1",
                                                  "EVENT_USER_LEFT 2 chair - last 1"}));
    EXPECT_EQ(sa.GetTable()->GetChair(1), nullptr);
    EXPECT_TRUE(b.Has("EVENT_KICKED_BY_MASTER 2 chair 1 last 1"));
    EXPECT_EQ(static_cast<LocalSession&>(b.GetRoomSession()).GetTable(), nullptr);
}

TEST(LocalHall, FiveReadyPlayersPlayBeforeTheServerDealsAndBotsCarryTheRound) {
    Hall h;
    Recorder& me = h.Join(1);
    // With no delay for thinking or getting ready, the bots are seated and ready within the four
    // ticks below, and the round waits for user 1 alone.
    h.hall.SetAutoFill(true, {.thinkMs = 0, .thinkJitterMs = 0, .readyMs = 0, .seed = 0});
    h.hall.SeatUser(1, 0, 2);
    h.Tick(4);  // the bots sit and get ready
    me.Take();
    static_cast<LocalSession&>(me.GetRoomSession()).SendGetReady();
    h.Tick(2);
    auto log = me.Take();
    auto start = std::find(log.begin(), log.end(), "game 100");
    ASSERT_NE(start, log.end());
    // Counts the play events ahead of the first "game 100": one for each of the five chairs, user
    // 1's own included.
    EXPECT_EQ(std::count_if(log.begin(), start,
                            [](const std::string& l) { return l.rfind("EVENT_USER_PLAY", 0) == 0; }),
              5);
    EXPECT_TRUE(h.hall.IsTablePlaying(0));
    EXPECT_TRUE(static_cast<LocalSession&>(me.GetRoomSession()).GetMyself()->InPlay());
    // Standing up mid-round ends it for everyone and counts as a flight; no safe stand-up.
    static_cast<LocalSession&>(me.GetRoomSession()).SendForceStandUp();
    h.Tick(2);
    log = me.Take();
    EXPECT_NE(std::find(log.begin(), log.end(), "game 105"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "EVENT_USER_LEFT 1 chair - last 2"), log.end());
    EXPECT_EQ(std::find(log.begin(), log.end(), "safe true"), log.end());
    EXPECT_FALSE(h.hall.IsTablePlaying(0));
    // One round played and one fled gives 100 percent.
    EXPECT_DOUBLE_EQ(h.hall.FindUser(1)->fleeRate, 100.0);
}

TEST(LocalHall, ASafeStandUpIsConfirmedAfterTheUserLeft) {
    Hall h;
    Recorder& me = h.Join(1);
    h.hall.SeatUser(1, 1, 3);
    h.Tick(2);
    me.Take();
    static_cast<LocalSession&>(me.GetRoomSession()).SendForceStandUp();
    h.Tick(2);
    // No round is under way here, so the confirmation does come, and only after the leaving has
    // been delivered.
    EXPECT_EQ(me.Take(), (std::vector<std::string>{"EVENT_USER_LEFT 1 chair - last 3", "safe true"}));
    EXPECT_EQ(static_cast<LocalSession&>(me.GetRoomSession()).GetTable(), nullptr);
}

TEST(LocalHall, TableMatchingMovesTheUserToAnotherTable) {
    Hall h(RoomConfig::Match());
    Recorder& me = h.Join(1);
    h.hall.SeatUser(1, 0, 0);
    h.Tick(2);
    me.Take();
    static_cast<LocalSession&>(me.GetRoomSession()).SendMatchTable();
    h.Tick(2);
    // Only the leaving is marked as matching; by the time the user arrives at the new table the
    // mark is gone. The chair is 0 at both tables, so these lines alone don't prove a move, and
    // the table id is checked below.
    EXPECT_EQ(me.Take(), (std::vector<std::string>{"EVENT_USER_LEFT 1 chair - last 0 matching", "safe true",
                                                   "match result 0", "EVENT_USER_COME 1 chair 0 last 0",
                                                   "EVENT_USER_SIT 1 chair 0 last 0"}));
    EXPECT_EQ(h.hall.GetUserTable(1), 1u);

    Hall plain;  // a room that seats its users does not match them
    Recorder& other = plain.Join(1);
    static_cast<LocalSession&>(other.GetRoomSession()).SendMatchTable();
    plain.Tick(2);
    EXPECT_EQ(other.Take(), (std::vector<std::string>{"match result 6"}));
}

TEST(LocalHall, QuittingAMatch) {
    Hall loop(RoomConfig::Match(MatchMode::MATCH_MODE_LOOP));
    Recorder& a = loop.Join(1);
    loop.hall.SeatUser(1, 0, 0);
    loop.Tick(2);
    a.Take();
    static_cast<LocalSession&>(a.GetRoomSession()).SendQuitMatch();
    loop.Tick(2);
    // The result comes before the leaving here, the reverse of a safe stand-up.
    EXPECT_EQ(a.Take(), (std::vector<std::string>{"quit result 0", "EVENT_USER_LEFT 1 chair - last 0"}));

    Hall ordinary;
    Recorder& b = ordinary.Join(1);
    static_cast<LocalSession&>(b.GetRoomSession()).SendQuitMatch();
    ordinary.Tick(2);
    EXPECT_EQ(b.Take(), (std::vector<std::string>{"quit result 3"}));
}

TEST(LocalHall, TheBoxOwnerDismissesTheBoxAndItStaysClosed) {
    Hall h(RoomConfig::Box(1, 4));
    Recorder& owner = h.Join(1);
    Recorder& member = h.Join(2);
    h.hall.SeatUser(1, 0, 0);
    h.hall.SeatUser(2, 0, 1);
    h.Tick(2);
    owner.Take();
    member.Take();
    EXPECT_EQ(static_cast<LocalSession&>(member.GetRoomSession()).GetOwnerUserId(), 1u);
    EXPECT_EQ(static_cast<LocalSession&>(member.GetRoomSession()).GetCurrentRound(), 1u);
    static_cast<LocalSession&>(owner.GetRoomSession()).SendDismissBox();
    h.Tick(2);
    const auto predismiss = fmt::format(
        "kicked by system {}", static_cast<int>(KickedOutTableReason::KICKED_OUT_TABLE_BOX_PREDISMISS));
    EXPECT_TRUE(member.Has(predismiss));
    EXPECT_TRUE(member.Has("EVENT_USER_LEFT 2 chair - last 1"));
    EXPECT_TRUE(owner.Has(predismiss));
    owner.Take();
    // Asking for any table finds none, as the dismissed box is not opened again: the answer is the
    // 30 that SitDownRefusals gets for a table that doesn't exist.
    static_cast<LocalSession&>(owner.GetRoomSession()).SendSitdown(kInvalidTableId, kInvalidChairId, "");
    h.Tick(2);
    EXPECT_EQ(owner.Take(), (std::vector<std::string>{"sit result 30"}));
}

// A game box with its owner (user 1) and a member (user 2) seated at its table, bots in the other
// chairs, everyone ready: its first round is under way.
std::pair<Recorder&, Recorder&> BoxRoundUnderWay(Hall& h) {
    // The returned references point into `h.frames`, so `h` must outlive them. The helper doesn't
    // check that the round has started; callers assert IsTablePlaying themselves.
    Recorder& owner = h.Join(1);
    Recorder& member = h.Join(2);
    h.hall.SetAutoFill(true, {.thinkMs = 0, .thinkJitterMs = 0, .readyMs = 0, .seed = 0});
    h.hall.SeatUser(1, 0, 0);
    h.hall.SeatUser(2, 0, 1);
    h.Tick(4);
    // The two users get ready last, after the bots, so the round starts in the two ticks that
    // follow.
    static_cast<LocalSession&>(owner.GetRoomSession()).SendGetReady();
    static_cast<LocalSession&>(member.GetRoomSession()).SendGetReady();
    h.Tick(2);
    return {owner, member};
}

// The owner's dismissal is refused while a round is under way, whatever its client showed: the
// table plays on, everyone stays seated and nobody is kicked.
TEST(LocalHall, TheOwnerCannotDismissTheBoxDuringARound) {
    Hall h(RoomConfig::Box(1, 4));
    auto [owner, member] = BoxRoundUnderWay(h);
    ASSERT_TRUE(h.hall.IsTablePlaying(0));
    owner.Take();
    member.Take();
    static_cast<LocalSession&>(owner.GetRoomSession()).SendDismissBox();
    h.Tick(2);
    EXPECT_TRUE(h.hall.IsTablePlaying(0));
    EXPECT_EQ(h.hall.GetUserTable(1), 0u);
    EXPECT_EQ(h.hall.GetUserTable(2), 0u);
    for (const Recorder* r : {&owner, &member})
        for (const auto& line : r->log) {
            // `rfind` with position 0 tries only the start of the line, so `npos` means the line
            // doesn't begin with that word. Game messages may still be in the log, as the round
            // goes on.
            EXPECT_EQ(line.rfind("kicked", 0), std::string::npos) << line;
            EXPECT_EQ(line.rfind("EVENT_USER_LEFT", 0), std::string::npos) << line;
        }
}

TEST(LocalHall, ABoxMemberWhoAsksToGoBackDuringTheFirstRoundLeaves) {
    Hall h(RoomConfig::Box(1, 4));
    auto [owner, member] = BoxRoundUnderWay(h);
    ASSERT_TRUE(h.hall.IsTablePlaying(0));
    member.Take();
    // The same request the owner uses to dismiss the box; from a member it means leaving the
    // table.
    static_cast<LocalSession&>(member.GetRoomSession()).SendDismissBox();
    h.Tick(2);
    const auto log = member.Take();
    EXPECT_NE(std::find(log.begin(), log.end(), "EVENT_USER_LEFT 2 chair - last 1"), log.end());
    EXPECT_EQ(h.hall.GetUserTable(2), kInvalidTableId);
    EXPECT_FALSE(h.hall.IsTablePlaying(0)) << "a flight ends the round";
}

TEST(LocalHall, AClosedLinkIsToldOnceAndCarriesNothingMore) {
    Hall h;
    Recorder& me = h.Join(1);
    auto& s = static_cast<LocalSession&>(me.GetRoomSession());
    s.SendSitdown(kInvalidTableId, kInvalidChairId, "");  // on the link when it closes
    h.hall.CloseLink(1);
    h.Tick(3);
    // The sitdown sent before the close gets no answer, not even a refusal: the close is the only
    // thing delivered.
    EXPECT_EQ(me.Take(), (std::vector<std::string>{"closed"}));
    EXPECT_FALSE(s.IsOpen());
    EXPECT_EQ(h.hall.GetUserTable(1), kInvalidTableId);
    s.SendGetReady();
    h.Tick(2);
    EXPECT_TRUE(me.Take().empty());
    EXPECT_GE(h.hall.GetStats().droppedRequests, 1u);
}

TEST(LocalHall, AnUnknownUserCannotLogInAndIdsAreNotReused) {
    Hall h;
    EXPECT_EQ(h.hall.Login(99), nullptr);
    EXPECT_TRUE(h.hall.AddUser(User(5)));
    EXPECT_FALSE(h.hall.AddUser(User(5)));
    // Id 0 is refused even though no user has it.
    EXPECT_FALSE(h.hall.AddUser(User(0)));
}

TEST(LocalFaces, TheBuiltInFaceIsTheIdModuloTenUnlessTheUserHasItsOwn) {
    host::LocalAppDelegate d;
    // The negative ids matter because `%` in C++ keeps the sign: -1 % 10 is -1, which names no
    // face, so the remainder has to be brought into 0 to 9, giving 9 for -1 and 0 for -20.
    const std::pair<int, const char*> cases[] = {{0, "images/Face/face_0.png"},
                                                 {9, "images/Face/face_9.png"},
                                                 {13, "images/Face/face_3.png"},
                                                 {-1, "images/Face/face_9.png"},
                                                 {-20, "images/Face/face_0.png"}};
    for (const auto& [id, file] : cases) EXPECT_EQ(d.loadFace("", id), file) << id;
    // A path of the user's own is returned unchanged and the id plays no part.
    EXPECT_EQ(d.loadFace("uploads/u7.png", 3), "uploads/u7.png");
    EXPECT_EQ(d.getBatteryLevel(), 100);
    // A reading above 100 is reported as 100, the same level as with no source set.
    d.SetBatterySource([] { return 140; });
    EXPECT_EQ(d.getBatteryLevel(), 100);
    d.SetBatterySource([] { return 37; });
    EXPECT_EQ(d.getBatteryLevel(), 37);
}

}  // namespace
