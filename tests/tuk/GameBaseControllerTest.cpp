// The table frame controller against the recording fake host: the start-up request by room, the
// chair/view mapping, the seat events, every notice with its exact text and kind, and the
// ready, table-matching and leaving requests.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/Director.h"
#include "host/testing/FakeHost.h"
#include "tuk/LogCapture.h"
#include "tuk/common/FuncEx.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/common/GameString.h"
#include "tuk/controller/EventDefine.h"

namespace {

using host::GameTable;
using host::UserStatus;
using tuk::FrameEvent;
using tuk::GameBaseController;
using EventType = host::GameFrame::EventType;
using Events = std::vector<std::pair<std::string, long long>>;  // name, view id or -1 for none

// Recorded for an event posted without a payload. It cannot be taken for a seat, since views run
// from 0 to 4.
constexpr long long kNoValue = -1;

// What a message box does, told from its parts by LastKind: ENDING has a callback and no cancel
// button, CONFIRM has a cancel button, PLAIN has neither, and NOTHING means no box was shown. That
// OK on an ENDING box really ends the game is checked apart, through fake.runtime.exits.
enum class Kind { ENDING, CONFIRM, PLAIN, NOTHING };

// Shared set-up: a fake host, a listener that writes down the frame events in the order they are
// posted, and helpers to build the controller and read the last box. A test prepares the fake
// first, calls Make, raises notices through the session or the frame, then compares events, boxes
// and request counts.
class ControllerTest : public ::testing::Test {
protected:
    // Starts each test with a new Director, so no listener or timer of an earlier test is left,
    // and subscribes to the ten events listed here. Any other event goes unrecorded: an empty
    // `events` proves silence for these ten only.
    void SetUp() override {
        engine::Director::resetInstance();
        for (auto eventName :
             {FrameEvent::CLEAR_ALL_PLAYER, FrameEvent::CLEAR_PLAYER, FrameEvent::SET_PLAYER,
              FrameEvent::SET_ALL_PLAYER, FrameEvent::EXIT_GAME_SCENE, FrameEvent::HANDLE_INIT_COMPLETE,
              FrameEvent::HANDLE_USER_READY, FrameEvent::HANDLE_MATCH_TABLE,
              FrameEvent::HANDLE_SIT_DOWN_SUCCESS, FrameEvent::HANDLE_USER_CHAT}) {
            // The listener captures the fixture by pointer and is held by the Director's
            // dispatcher, so the Director has to be reset before the fixture goes; TearDown does
            // that.
            auto l =
                engine::EventListenerCustom::create(std::string(eventName), [this](engine::EventCustom& e) {
                    const auto& p = e.getPayload();
                    // A chat carries a host::UserChat and not a number, so it is taken out before
                    // the integer branch. It is kept whole in `chats` and also entered in
                    // `events`, which keeps its place in the order visible.
                    if (name(e) == FrameEvent::HANDLE_USER_CHAT) {
                        chats.push_back(p.get<host::UserChat>());
                        events.emplace_back(name(e), kNoValue);
                    } else {
                        // Without a payload the entry is -1, with an integer it is that integer,
                        // and with anything else it is -2. No expected list holds -2, so a payload
                        // of the wrong type shows up as a mismatch instead of passing for "no
                        // value".
                        events.emplace_back(name(e), p.isNone() ? kNoValue : p.asInt().value_or(-2));
                    }
                });
            engine::Director::getInstance().getEventDispatcher().addEventListenerWithFixedPriority(l, 1);
        }
    }
    // The controller goes first, while the Director it was built under is still in place; the
    // reset then drops the listeners that point at this fixture. Some tests call TearDown and
    // SetUp themselves between cases, so both must bear being run repeatedly and with no
    // controller made.
    void TearDown() override {
        ctrl.reset();
        engine::Director::resetInstance();
    }
    static std::string name(engine::EventCustom& e) { return std::string(e.getEventName()); }

    // The local user (id 7) in `chair`, then the controller.
    void Make(host::ChairId chair = 2, UserStatus status = UserStatus::US_SIT) {
        // The user must be in the session before the controller is built, because the constructor
        // already looks at the user's state to choose its start-up request. Events posted while
        // building are dropped at the end, but the session's counters are not: a seated user
        // leaves one entry in frameInits.
        me = fake.AddUser(7, "me", chair, status);
        fake.session.myself = me;
        ctrl = std::make_shared<GameBaseController>();
        events.clear();
    }
    // Valid only while a controller exists: once it is destroyed fake.frame() is null, and this
    // would dereference it.
    host::GameFrame& frame() { return *fake.frame(); }
    void Tick(float dt) { engine::Director::getInstance().tick(dt); }

    // What the last box was, and its text.
    Kind LastKind() const {
        // The order of the checks matters. A confirmation acts on OK and so has a callback too;
        // were the callback looked at first, it would be reported as ENDING.
        auto box = fake.messageBoxes.last();
        if (!box) return Kind::NOTHING;
        if (box->hasCancel()) return Kind::CONFIRM;
        return box->hasCallback() ? Kind::ENDING : Kind::PLAIN;
    }
    std::string LastText() const {
        auto box = fake.messageBoxes.last();
        // The marker keeps "no box at all" apart from "a box with an empty text", which several
        // results are expected to show.
        return box ? box->getText() : "<no box>";
    }

    // Declared before the controller, so it is destroyed after it: members go in reverse order,
    // and the controller can still reach the host while it is taken down.
    host::fake::FakeHost fake;
    std::shared_ptr<host::GameUserRecord> me;
    std::shared_ptr<GameBaseController> ctrl;
    Events events;
    std::vector<host::UserChat> chats;
};

// --- the module

// The scene manager loads the controller's module through the registry when it builds the scene:
// the key must load (it used to raise "not built"), be recorded with the visit, come back the
// same within a visit and afresh after the visit is forgotten.
TEST(GameBaseControllerModule, LoadsThroughTheRegistryOncePerVisit) {
    // Empties the registry first, so the count of 1 below comes from this test's own load whatever
    // ran before it.
    tuk::unRequireEx();
    const std::string key = tuk::GameBaseControllerModule::KEY;
    EXPECT_EQ(key, "tuk/common/GameBaseController");
    std::shared_ptr<tuk::GameBaseControllerModule> first;
    ASSERT_NO_THROW(first = tuk::requireEx<tuk::GameBaseControllerModule>(key));
    ASSERT_TRUE(first);
    EXPECT_EQ(tuk::requireRecord().count(key), 1u);
    EXPECT_EQ(tuk::requireEx<tuk::GameBaseControllerModule>(key), first);
    // Forgets the visit while `first` still holds the old module. The old object therefore stays
    // alive, its address cannot be used again, and the comparison with `fresh` below is a real
    // one.
    tuk::unRequireEx();
    EXPECT_FALSE(tuk::IsModuleLoaded(key));
    auto fresh = tuk::requireEx<tuk::GameBaseControllerModule>(key);
    EXPECT_NE(fresh, first);
    tuk::unRequireEx();
}

// --- start-up

TEST_F(ControllerTest, StartUpRequestDependsOnTheRoomAndTheUsersState) {
    // One row per room and user state, with the number of requests the constructor alone must
    // send. For a free user the table-matching option wins over the server-seating option when
    // both are set (row two: one match request, no sit-down), and a game box sends nothing.
    struct Case {
        uint32_t options;
        UserStatus status;
        int matchRequests;
        size_t sitDowns;
        size_t frameInits;
    } cases[] = {
        {host::ROOM_OPT_MATCH_TABLE_FOR_USER, UserStatus::US_FREE, 1, 0, 0},
        {host::ROOM_OPT_MATCH_TABLE_FOR_USER | host::ROOM_OPT_SERVER_CTRL_SIT, UserStatus::US_FREE, 1, 0, 0},
        {host::ROOM_OPT_SERVER_CTRL_SIT, UserStatus::US_FREE, 0, 1, 0},
        {host::ROOM_OPT_GAMEBOX_TABLE, UserStatus::US_FREE, 0, 0, 0},
        // Already at a table: ask for the frame's data instead, whatever the room.
        {host::ROOM_OPT_SERVER_CTRL_SIT, UserStatus::US_SIT, 0, 0, 1},
        {host::ROOM_OPT_MATCH_TABLE_FOR_USER, UserStatus::US_PLAY, 0, 0, 1},
    };
    for (const auto& c : cases) {
        host::fake::FakeHost local;
        // The options have to be set before the controller is built, since nothing else is called
        // between building it and counting the requests.
        local.room->options = c.options;
        // A free user holds no chair; the seated and the playing one get chair 1, so that status
        // and chair agree.
        auto user = local.AddUser(7, "me", c.status == UserStatus::US_FREE ? GameTable::INVALID_CHAIR_ID : 1,
                                  c.status);
        local.session.myself = user;
        auto controller = std::make_shared<GameBaseController>();
        SCOPED_TRACE(c.options);
        EXPECT_EQ(local.session.matchTableRequests, c.matchRequests);
        // This one is an ASSERT because the lines below read element 0, which does not exist if
        // the request was not recorded. The invalid table and chair ids there stand for "any
        // seat".
        ASSERT_EQ(local.session.sitDowns.size(), c.sitDowns);
        if (c.sitDowns) {
            EXPECT_EQ(local.session.sitDowns[0].tableId, GameTable::INVALID_TABLE_ID);
            EXPECT_EQ(local.session.sitDowns[0].chairId, GameTable::INVALID_CHAIR_ID);
            EXPECT_EQ(local.session.sitDowns[0].password, "");
        }
        ASSERT_EQ(local.session.frameInits.size(), c.frameInits);
        if (c.frameInits) {
            EXPECT_FALSE(local.session.frameInits[0]);
        }
        EXPECT_EQ(controller->_UserChairCount, c.status == UserStatus::US_FREE ? 5 : 5);
    }
}

TEST_F(ControllerTest, RegistersForTheSessionAndFrameEventsAndDropsTheSessionsOnDestruction) {
    Make();
    for (auto t :
         {host::RoomSession::EventType::USER_SITDOWN, host::RoomSession::EventType::EVENT_ROOM_MSG,
          host::RoomSession::EventType::EVENT_TABLE_UPDATE, host::RoomSession::EventType::EVENT_MATCH_TABLE,
          host::RoomSession::EventType::EVENT_QUIT_MATCH, host::RoomSession::EventType::EVENT_KICKED_OUT_ROOM,
          host::RoomSession::EventType::EVENT_CONNECT_CLOSED,
          host::RoomSession::EventType::EVENT_LOGIN_OTHER_WHERE})
        EXPECT_TRUE(fake.session.HasScriptHandler(t)) << host::ToString(t);
    // Walks the whole range of frame event types instead of a list, so a type added to the host
    // fails here until the controller registers for it or it is excluded below.
    for (int t = 0; t < host::kGameFrameEventCount; ++t) {
        auto type = static_cast<EventType>(t);
        // The two opcode events are left out: the test makes no statement on whether this
        // controller registers for them.
        if (type == EventType::EVENT_GAME_OPCODE || type == EventType::EVENT_GAME_SCENE_OPCODE) continue;
        EXPECT_TRUE(frame().HasScriptHandler(type)) << host::ToString(type);
    }
    // Destroying the controller must take its handlers off the session, which outlives it. The
    // frame is then compared as a pointer, since the frame() helper would dereference null.
    ctrl.reset();
    EXPECT_FALSE(fake.session.HasScriptHandler(host::RoomSession::EventType::USER_SITDOWN));
    EXPECT_EQ(fake.frame(), nullptr);
}

TEST_F(ControllerTest, ConstructionAndUserEventsWriteTheirLogLinesAtDebugLevelTwo) {
    // The capture has to be in place before Make, because the first expected line is written by
    // the constructor.
    tuktest::LogCapture log(2);
    Make();
    auto other = fake.AddUser(9, "east", 3);
    frame().RaiseUser(EventType::EVENT_USER_COME, other);
    frame().RaiseUser(EventType::EVENT_USER_SIT, other);
    // Empties the chair at the table before the leave notice, while the user's own record still
    // names chair 3. The line must be written all the same.
    fake.table->chairs[3] = nullptr;
    frame().RaiseUser(EventType::EVENT_USER_LEFT, other);
    fake.session.RaiseSitDownResult(host::SitDownResult::SIT_DOWN_ERR_NO_CHAIR);
    frame().RaiseKickedBySystem(host::KickedOutTableReason::KICKED_OUT_TABLE_PLAYER_LEFT);
    fake.session.RaiseKickedOutRoom({host::KickedOutRoomReason::KICKED_OUT_ROOM_FLEE, ""});
    auto lines = log.texts(spdlog::level::info);
    // The result ids are the numeric values of the host's enums, for example 20 for
    // SIT_DOWN_ERR_NO_CHAIR, so renumbering an enum changes these texts. Each line is searched for
    // anywhere in the capture: neither the order nor additional lines matter.
    for (const char* want :
         {"GameBaseController:ctor()", "GameBaseController:HandleUserCome:gameUser:Id:9",
          "GameBaseController:HandleUserSit:gameUser:Id:9", "GameBaseController:HandleUserLeft:gameUser:Id:9",
          "GameBaseController:HandleSitDownResult:resultId:20",
          "GameBaseController:HandleKickedoutBySystem:resultId:3",
          "GameBaseController:HandleKickedOutRoom:resultId:5"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), want), lines.end()) << want;
}

TEST_F(ControllerTest, NoInformationalLinesAtTheConfiguredLevel) {
    // At level 0 the same two sources, construction and a user event, must write nothing at info
    // level.
    tuktest::LogCapture log(0);
    Make();
    frame().RaiseUser(EventType::EVENT_USER_COME, me);
    EXPECT_TRUE(log.texts(spdlog::level::info).empty());
}

// --- chairs and views

TEST_F(ControllerTest, ChairsAndViewsWithTheUserInChairsZeroTwoAndFour) {
    // viewOfChair is indexed by chair. The local user is at view 0 and the others follow in chair
    // order, wrapping at five: view = (chair - mine + 5) % 5. With mine 2, chair 0 gives (0 - 2 +
    // 5) % 5 = 3 and chair 4 gives 2.
    struct Case {
        host::ChairId mine;
        std::array<uint16_t, 5> viewOfChair;
    } cases[] = {
        {0, {0, 1, 2, 3, 4}},  // chair and view ids are equal
        {2, {3, 4, 0, 1, 2}},  // chairs 2, 3, 4, 0, 1 are views 0..4
        {4, {1, 2, 3, 4, 0}},  // chair 0 is view 1, chair 3 is view 4
    };
    for (const auto& c : cases) {
        host::fake::FakeHost local;
        local.session.myself = local.AddUser(7, "me", c.mine);
        auto controller = std::make_shared<GameBaseController>();
        for (int chair = 0; chair < 5; ++chair) {
            EXPECT_EQ(controller->ChairToView(chair), c.viewOfChair[chair])
                << "mine " << c.mine << " chair " << chair;
            // The way back must undo the way there for each of the five chairs, so the two methods
            // have to be changed together.
            EXPECT_EQ(controller->ViewToChair(c.viewOfChair[chair]), chair);
        }
        // Just below the range, just above it, one further, and the host's own "no chair" id. Both
        // directions answer these with INVALID_CHAIR_ID and do not wrap them round: 5 must not
        // turn into chair 0.
        for (int bad : {-1, 5, 6, int(GameTable::INVALID_CHAIR_ID)}) {
            EXPECT_EQ(controller->ChairToView(bad), GameTable::INVALID_CHAIR_ID) << bad;
            EXPECT_EQ(controller->ViewToChair(bad), GameTable::INVALID_CHAIR_ID) << bad;
        }
    }
}

TEST_F(ControllerTest, NoMappingWithoutATableOrWithoutAChair) {
    // Taken away before Make, so the controller is built without a table. The local user's record
    // does name chair 2, which shows that a chair alone is not enough for a mapping.
    fake.session.table = nullptr;
    Make(2);
    EXPECT_EQ(ctrl->ChairToView(2), GameTable::INVALID_CHAIR_ID);
    auto other = fake.AddUser(9, "east", 3);
    // The other user has a chair, but with no table it maps to no view. Coming, getting ready and
    // chatting must then post nothing, rather than an event that carries the invalid id.
    frame().RaiseUser(EventType::EVENT_USER_COME, other);
    frame().RaiseUser(EventType::EVENT_USER_READY, other);
    frame().RaiseUserChat({other, "hi"});
    EXPECT_TRUE(events.empty());

    // Seated at a table but the local user holds no chair.
    host::fake::FakeHost local;
    // Views are counted from the local user's chair, so without that chair even a valid chair 0
    // has no view, and the way back has no chair.
    local.session.myself = local.AddUser(8, "me", GameTable::INVALID_CHAIR_ID, UserStatus::US_FREE);
    auto controller = std::make_shared<GameBaseController>();
    EXPECT_EQ(controller->ChairToView(0), GameTable::INVALID_CHAIR_ID);
    EXPECT_EQ(controller->ViewToChair(0), GameTable::INVALID_CHAIR_ID);
}

// --- users

TEST_F(ControllerTest, LocalUserComingTakesTheTableAndAsksForTheFrameData) {
    fake.session.table = nullptr;
    Make(2);
    EXPECT_EQ(ctrl->_Table, nullptr);
    fake.session.frameInits.clear();  // the seated user's start-up request
    // Raised by hand as if a matching request were under way; the user's arrival at a table is
    // what settles it.
    ctrl->_IsMatchingTable = true;
    // The session gets its table back before the event is raised, because the controller takes the
    // table over while it handles the user's coming.
    fake.session.table = fake.table;
    frame().RaiseUser(EventType::EVENT_USER_COME, me);
    EXPECT_FALSE(ctrl->_IsMatchingTable);
    EXPECT_EQ(ctrl->_Table, fake.table);
    EXPECT_EQ(ctrl->_UserChairCount, 5);
    ASSERT_EQ(fake.session.frameInits.size(), 1u);
    // The local user's coming draws no seat. It only asks for the frame data; the seats are drawn
    // on FRAME_INIT_COMPLETE, which posts SET_ALL_PLAYER.
    EXPECT_TRUE(events.empty());
}

TEST_F(ControllerTest, LocalUserSittingRedrawsEverySeat) {
    Make(2);
    fake.AddUser(9, "east", 3);
    fake.AddUser(10, "west", 0);
    // All seats are redrawn, not just the user's own, because sitting down fixes the chair the
    // views are counted from. The chairs are gone through in order: 0, 2 and 3 are taken and get
    // SET_PLAYER, 1 and 4 are empty and get CLEAR_PLAYER so that no old picture stays there.
    frame().RaiseUser(EventType::EVENT_USER_SIT, me);
    // chairs 0..4 are views 3, 4, 0, 1, 2
    EXPECT_EQ(events, (Events{{std::string(FrameEvent::SET_PLAYER), 3},
                              {std::string(FrameEvent::CLEAR_PLAYER), 4},
                              {std::string(FrameEvent::SET_PLAYER), 0},
                              {std::string(FrameEvent::SET_PLAYER), 1},
                              {std::string(FrameEvent::CLEAR_PLAYER), 2}}));
}

TEST_F(ControllerTest, OtherUsersAreDrawnWhenTheyComeSitGetReadyDropOrReturn) {
    Make(2);
    // Chair 4 seen from chair 2 is view 2, the value expected in each entry below.
    auto other = fake.AddUser(9, "east", 4);
    for (auto t : {EventType::EVENT_USER_COME, EventType::EVENT_USER_SIT, EventType::EVENT_USER_OFFLINE,
                   EventType::EVENT_USER_RECONNECTED})
        frame().RaiseUser(t, other);
    // Ready posts two events, and their order counts: the seat is drawn first, then
    // HANDLE_USER_READY is posted. That is why the list has five SET_PLAYER entries for five user
    // events, followed by the ready event.
    frame().RaiseUser(EventType::EVENT_USER_READY, other);
    const std::string set(FrameEvent::SET_PLAYER);
    EXPECT_EQ(events, (Events{{set, 2},
                              {set, 2},
                              {set, 2},
                              {set, 2},
                              {set, 2},
                              {std::string(FrameEvent::HANDLE_USER_READY), 2}}));
    events.clear();
    // The host may raise a user event without a user; it has to be passed over without a post or a
    // crash.
    frame().RaiseUser(EventType::EVENT_USER_OFFLINE, nullptr);
    frame().RaiseUser(EventType::EVENT_USER_READY, nullptr);
    EXPECT_TRUE(events.empty());
}

TEST_F(ControllerTest, AnOnlookerIsNeverDrawnNorCleared) {
    Make(2);
    auto looker = fake.AddUser(11, "looker", GameTable::INVALID_CHAIR_ID, UserStatus::US_LOOKON);
    // The chair is written into the record by hand after the user was added without one. The
    // onlooker now looks like the holder of chair 3 in everything but the status, so the status
    // alone has to keep it from being drawn or cleared.
    looker->info().chairId = 3;
    looker->info().lastChairId = 3;
    for (auto t :
         {EventType::EVENT_USER_COME, EventType::EVENT_USER_SIT, EventType::EVENT_USER_READY,
          EventType::EVENT_USER_OFFLINE, EventType::EVENT_USER_RECONNECTED, EventType::EVENT_USER_LEFT})
        frame().RaiseUser(t, looker);
    // HANDLE_USER_READY maps the chair, not the seat: the looker's ready is not a seat event.
    for (auto& [n, v] : events) {
        EXPECT_NE(n, FrameEvent::SET_PLAYER);
        EXPECT_NE(n, FrameEvent::CLEAR_PLAYER);
    }
    // An onlooker's leaving must not be taken for the local user's, which can end the game.
    EXPECT_EQ(fake.runtime.exits, 0);
}

TEST_F(ControllerTest, LeavingTheTable) {
    // Each of the three flags is enough by itself to keep the game running when the local user
    // leaves the table. The seats are then cleared instead, because the user is about to read a
    // notice or to be moved to another table.
    struct Case {
        const char* what;
        bool notice;        // an ending notice was shown before
        bool matching;      // the controller's own matching request is pending
        bool userMatching;  // the hall says the user is being matched
        bool exits;
    } cases[] = {
        {"plain leave ends the game", false, false, false, true},
        {"after an ending notice", true, false, false, false},
        {"while a matching request is pending", false, true, false, false},
        {"while the hall matches the user", false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Renews the Director and its listeners for each case. Calling SetUp alone would leave the
        // old recording to chance; with both, each event is written down once.
        TearDown();
        SetUp();
        host::fake::FakeHost local;
        auto user = local.AddUser(7, "me", 1);
        local.session.myself = user;
        auto controller = std::make_shared<GameBaseController>();
        // The controller's state is set directly, without raising the notice or the request that
        // would lead to it, so a case depends on one flag only.
        controller->_IsShowMessageBox = c.notice;
        controller->_IsMatchingTable = c.matching;
        events.clear();
        // The record is brought to its state after leaving before the event is raised: no chair,
        // free, and perhaps marked by the hall as being matched. The controller reads that mark
        // from the record when it handles the event.
        user->info().chairId = GameTable::INVALID_CHAIR_ID;
        user->info().status = UserStatus::US_FREE;
        user->info().matchingTable = c.userMatching;
        local.frame()->RaiseUser(EventType::EVENT_USER_LEFT, user);
        EXPECT_EQ(local.runtime.exits, c.exits ? 1 : 0);
        // Ending the game this way posts nothing, not even EXIT_GAME_SCENE, unlike the end after a
        // safe stand-up.
        if (c.exits) {
            EXPECT_TRUE(events.empty());
        } else {
            EXPECT_EQ(events, (Events{{std::string(FrameEvent::CLEAR_ALL_PLAYER), kNoValue}}));
        }
    }
}

TEST_F(ControllerTest, AnotherUserLeavingClearsTheSeatOfTheChairItLeft) {
    Make(0);
    auto other = fake.AddUser(9, "east", 3);
    // Both the table's chair and the user's own chair id are already empty when the leave event
    // comes. The view to clear therefore cannot come from the current chair; it must come from the
    // chair held before. With the local user in chair 0, chair 3 is view 3.
    fake.table->chairs[3] = nullptr;
    other->info().chairId = GameTable::INVALID_CHAIR_ID;
    frame().RaiseUser(EventType::EVENT_USER_LEFT, other);
    EXPECT_EQ(events, (Events{{std::string(FrameEvent::CLEAR_PLAYER), 3}}));
    EXPECT_EQ(fake.runtime.exits, 0);
}

TEST_F(ControllerTest, PlayingClearsTheMatchingFlagOnlyForTheLocalUser) {
    Make(0);
    auto other = fake.AddUser(9, "east", 3, UserStatus::US_PLAY);
    ctrl->_IsMatchingTable = true;
    // Another player starting to play says nothing about the local user's own request, so the flag
    // has to stay up.
    frame().RaiseUser(EventType::EVENT_USER_PLAY, other);
    EXPECT_TRUE(ctrl->_IsMatchingTable);
    frame().RaiseUser(EventType::EVENT_USER_PLAY, me);
    EXPECT_FALSE(ctrl->_IsMatchingTable);
}

TEST_F(ControllerTest, FrameInitCompletePostsInitThenAllSeats) {
    Make();
    frame().RaiseNotify(EventType::FRAME_INIT_COMPLETE);
    // The lists are compared in order: whoever listens must hear that the frame is ready before
    // being told to draw all seats.
    EXPECT_EQ(events, (Events{{std::string(FrameEvent::HANDLE_INIT_COMPLETE), kNoValue},
                              {std::string(FrameEvent::SET_ALL_PLAYER), kNoValue}}));
}

TEST_F(ControllerTest, ChatFromASeatIsPostedWholeAndFromNowhereDropped) {
    Make(2);
    auto other = fake.AddUser(9, "east", 4);
    frame().RaiseUserChat({other, "快点吧"});
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].sendUser, other);
    EXPECT_EQ(chats[0].msg, "快点吧");
    // A sender without a chair has no view to show the words at, and a null sender has no chair to
    // ask for. Both chats are dropped, so the count stays at the one from the seated user.
    auto stranger = fake.AddUser(12, "far", GameTable::INVALID_CHAIR_ID, UserStatus::US_FREE);
    frame().RaiseUserChat({stranger, "hello"});
    frame().RaiseUserChat({nullptr, "hello"});
    EXPECT_EQ(chats.size(), 1u);
}

// --- notices

TEST_F(ControllerTest, SitDownResults) {
    namespace S = tuk::GameString;
    using R = host::SitDownResult;
    // A result with an empty text still shows a box, since the user has to confirm before the game
    // ends; a value outside the named results is treated the same way. The $ScoreType$ and
    // $CustomerService$ marks are expected just as they are: the controller hands them to the box
    // unreplaced.
    const std::pair<R, std::string_view> cases[] = {
        {R::SIT_DOWN_ERR_FAILED, ""},
        {R::SIT_DOWN_ERR_CHAIR_OCCUPIED, "该座位已有玩家，请选择其他座位"},
        {R::SIT_DOWN_ERR_GAME_ALREADY_START, "该桌游戏已经开始！"},
        {R::SIT_DOWN_ERR_NOT_FIT_ROOMSCORE, "您的$ScoreType$不符合房间规定！"},
        {R::SIT_DOWN_ERR_TABLEPASS_WRONG, "密码错误，请重新输入！"},
        {R::SIT_DOWN_ERR_USER_FLEERATE_TOO_HIGH, "玩家的逃跑率太高，与您设置不符！"},
        {R::SIT_DOWN_ERR_USER_WINRATE_TOO_LOW, "玩家的胜率太低，与您设置不符！"},
        {R::SIT_DOWN_ERR_USER_SCORE_TOO_HIGH, ">玩家的$ScoreType$太高，与您的设置不符！"},
        {R::SIT_DOWN_ERR_USER_SCORE_TOO_LOW, "玩家的$ScoreType$太低，与您的设置不符！"},
        {R::SIT_DOWN_ERR_USER_IP_NOTFIT, "玩家IP与您设置的不符！"},
        {R::SIT_DOWN_ERR_YOUR_FLEERATE_TOO_HIGH, "您的逃跑率太高，与玩家设置不符！"},
        {R::SIT_DOWN_ERR_YOUR_WINRATE_TOO_LOW, "您的胜率太低，与玩家设置不符！"},
        {R::SIT_DOWN_ERR_YOUR_SCORE_TOO_HIGH, "您的$ScoreType$太高，与玩家的设置不符！"},
        {R::SIT_DOWN_ERR_YOUR_SCORE_TOO_LOW, "您的$ScoreType$太低，与玩家的设置不符"},
        {R::SIT_DOWN_ERR_YOUR_IP_NOTFIT, "您的IP不符合要求，无法入座！"},
        {R::SIT_DOWN_ERR_NOTFIT_TABLE_SCORE, "您的$ScoreType$不符合桌子的设置！"},
        {R::SIT_DOWN_ERR_NOTFIT_TABLE_IP, "您的IP不符合桌子的设置！"},
        {R::SIT_DOWN_ERR_NOTFIT_TABLE_BREAKRATE, "您的断线率不符合桌子的设置！"},
        {R::SIT_DOWN_ERR_NOT_ALLOWED, "系统不允许您入座！"},
        {R::SIT_DOWN_ERR_NO_CHAIR, "没有合适的座位！"},
        {R::SIT_DOWN_ERR_NOT_FIT_ROOMROUND, "您的游戏局数不符合该房间规定！"},
        {R::SIT_DOWN_ERR_TABLE_PLAYER_FULL, "该桌子人已满，无法进入！"},
        {R::SIT_DOWN_ERR_TABLE_LOCKED, "该桌子已锁！"},
        {R::SIT_DOWN_ERR_PARTY_MEMBER_ERROR, "队伍人员有误！"},
        {R::SIT_DOWN_ERR_PARTY_CHAIR_NOT_ENOUGH, "队伍人员不足！"},
        {R::SIT_DOWN_ERR_NO_PLAY_WEALTH_RIGHT,
         "您无法在金蛋场内游戏，如有疑问请与我们客服$CustomerService$联系！"},
        {R::SIT_DOWN_ERR_NO_TABLE, "您的$ScoreType$不符合桌子的设置！"},
        {R::SIT_DOWN_ERR_NO_PLAY_RIGHT, "您的账号没有权限游戏，如有疑问请与我们客服$CustomerService$联系！"},
        {R::SIT_DOWN_ERR_NEED_VIP, ""},
        {R::SIT_DOWN_ERR_TABLE_NOT_EXIST, ""},
        {R::SIT_DOWN_ERR_YOUR_IN_BLACK_LIST, ""},
        {static_cast<R>(200), ""},
    };
    Make();
    for (const auto& [result, text] : cases) {
        fake.messageBoxes.clear();
        // Lowered before each case, so that the check below proves this very notice raised the
        // flag and not the one before.
        ctrl->_IsShowMessageBox = false;
        fake.session.RaiseSitDownResult(result);
        SCOPED_TRACE(static_cast<int>(result));
        EXPECT_EQ(LastKind(), Kind::ENDING);
        EXPECT_EQ(LastText(), text);
        EXPECT_EQ(fake.messageBoxes.last()->getStyle(), host::MSGBOX_TYPE_OK);
        EXPECT_TRUE(ctrl->_IsShowMessageBox);
        // Shown, the notice ends nothing until it is confirmed.
        EXPECT_EQ(fake.runtime.exits, 0);
    }
    // A failed sit-down is told to the user only; the event is kept for success, as the last lines
    // of this test show.
    EXPECT_TRUE(events.empty());
    // Only the last box is answered, so one exit is expected although many notices were raised in
    // the loop.
    fake.messageBoxes.answerLast(host::MSGBOX_RESULT_OK);
    EXPECT_EQ(fake.runtime.exits, 1);

    fake.messageBoxes.clear();
    fake.session.RaiseSitDownResult(R::SIT_DOWN_ERR_SUCCESS);
    EXPECT_EQ(LastKind(), Kind::NOTHING);
    EXPECT_EQ(events, (Events{{std::string(FrameEvent::HANDLE_SIT_DOWN_SUCCESS), kNoValue}}));
}

TEST_F(ControllerTest, AnEndingNoticeCancelledLeavesTheGameRunning) {
    Make();
    frame().RaiseGameDismiss(host::GameDismissReason::GAME_DISMISS_SYSTEM);
    // The box offers no cancel button, yet its callback can be given a cancel result. Only OK ends
    // the game, and the flag stays raised after the answer, so a later leave still does not end
    // the game by itself.
    fake.messageBoxes.answerLast(host::MSGBOX_RESULT_CANCEL);
    EXPECT_EQ(fake.runtime.exits, 0);
    EXPECT_TRUE(ctrl->_IsShowMessageBox);
}

TEST_F(ControllerTest, KickedBySystem) {
    using R = host::KickedOutTableReason;
    // `box` says whether the room is a game box. It matters for the early dismissal: an ordinary
    // room shows the notice, a game box shows nothing. A player who left by choice gets no notice
    // either, and an unknown reason such as 99 falls back to the text of
    // KICKED_OUT_TABLE_BY_SYSTEM.
    struct Case {
        R reason;
        bool box;
        Kind kind;
        std::string_view text;
    } cases[] = {
        {R::KICKED_OUT_TABLE_LESSTHANROOMMINSCORE, false, Kind::ENDING, "少于房间最小限制,自动离开房间"},
        {R::KICKED_OUT_TABLE_GREATERTHANROOMMAXSCORE, false, Kind::ENDING, "超出房间最大限制,自动离开桌子."},
        {R::KICKED_OUT_TABLE_LOCK_WEALTH_FAILURE, false, Kind::ENDING,
         "游戏币锁定失败,请确定是否在其他地方使用游戏币."},
        {R::KICKED_OUT_TABLE_PLAYER_LEFT, false, Kind::NOTHING, ""},
        {R::KICKED_OUT_TABLE_MIN_ROUND_COMPLETED, false, Kind::ENDING, "您已打满规定局数,自动离开桌子."},
        {R::KICKED_OUT_TABLE_LESSTHANROOMMINROUND, false, Kind::ENDING,
         "您的局数少于房间最小限制,自动离开桌子."},
        {R::KICKED_OUT_TABLE_GREATERTHANROOMMAXROUND, false, Kind::ENDING,
         "您的局数超过房间最大限制,自动离开桌子."},
        {R::KICKED_OUT_TABLE_LESSTHANTABLEMINSCORE, false, Kind::ENDING,
         "您的积分少于桌子最小限制,自动离开桌子."},
        {R::KICKED_OUT_TABLE_GREATERTHANTABLEMAXSCORE, false, Kind::ENDING,
         "您的积分超出桌子最大限制,自动离开桌子."},
        {R::KICKED_OUT_TABLE_HAS_PARTY_MEMBER_CANNOT_SIT, false, Kind::ENDING,
         "您的队友不符合入座条件，请您重新选择！"},
        {R::KICKED_OUT_TABLE_NO_PLAY_WEALTH_RIGHT, false, Kind::ENDING,
         "您无法在金蛋场内游戏，如有疑问请与我们客服$CustomerService$联系！"},
        {R::KICKED_OUT_TABLE_NO_PLAY_RIGHT, false, Kind::ENDING, "您失去了游戏权限,自动离开桌子."},
        {R::KICKED_OUT_TABLE_LONG_TIME_NO_GAME, false, Kind::ENDING,
         "您长时间未开始游戏，系统请你离开座位，休息一下！"},
        {R::KICKED_OUT_TABLE_ROOM_CLOSED, false, Kind::ENDING,
         "游戏房间关闭，请您选择其他房间进行游戏，谢谢！"},
        {R::KICKED_OUT_TABLE_UNKNOWN, false, Kind::ENDING, "未知原因,您被踢出房间"},
        {R::KICKED_OUT_TABLE_BOX_PREDISMISS, false, Kind::ENDING, "包厢提前解散"},
        {R::KICKED_OUT_TABLE_BOX_PREDISMISS, true, Kind::NOTHING, ""},
        {R::KICKED_OUT_TABLE_BY_SYSTEM, false, Kind::ENDING, "您被系统要求离开桌子."},
        {static_cast<R>(99), true, Kind::ENDING, "您被系统要求离开桌子."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.reason));
        // A new host and controller for each case, so the notice flag starts lowered and the exit
        // count starts at 0; one confirmed notice must then give exactly 1.
        host::fake::FakeHost local;
        local.room->options = c.box ? host::ROOM_OPT_GAMEBOX_TABLE : host::ROOM_OPT_SERVER_CTRL_SIT;
        local.session.myself = local.AddUser(7, "me", 1);
        auto controller = std::make_shared<GameBaseController>();
        local.frame()->RaiseKickedBySystem(c.reason);
        auto box = local.messageBoxes.last();
        if (c.kind == Kind::NOTHING) {
            EXPECT_EQ(box, nullptr);
            EXPECT_FALSE(controller->_IsShowMessageBox);
        } else {
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->getText(), c.text);
            EXPECT_FALSE(box->hasCancel());
            EXPECT_TRUE(controller->_IsShowMessageBox);
            box->answer(host::MSGBOX_RESULT_OK);
            EXPECT_EQ(local.runtime.exits, 1);
        }
    }
}

TEST_F(ControllerTest, KickedOutOfTheRoom) {
    using R = host::KickedOutRoomReason;
    // `text` is what the notice brings and `shown` what the box must say. With no text of its own,
    // the reason chooses the words: fleeing shows no box at all, while a custom or unknown reason
    // shows an empty one that still has to be confirmed.
    struct Case {
        R reason;
        std::string text;  // brought by the notice
        Kind kind;
        std::string_view shown;
    } cases[] = {
        {R::KICKED_OUT_ROOM_BYSYSTEM, "", Kind::ENDING, "您被系统踢出房间！"},
        {R::KICKED_OUT_ROOM_BYMASTER, "", Kind::ENDING, "您被管理员踢出房间！"},
        {R::KICKED_OUT_ROOM_NOT_MEET_SETTING, "", Kind::ENDING, "您的信息不符合房间设置，无法进入该房间！"},
        {R::KICKED_OUT_ROOM_NOT_TEAM_MEMBER, "", Kind::ENDING, "您不是战队成员，无法进入该房间！"},
        {R::KICKED_OUT_ROOM_NOT_SPECIFIC_TEAM, "", Kind::ENDING,
         "您所在战队不匹配房间设定，无法进入该房间！"},
        {R::KICKED_OUT_ROOM_FLEE, "", Kind::NOTHING, ""},
        {R::KICKED_OUT_ROOM_CUSTOM, "", Kind::ENDING, ""},
        {static_cast<R>(77), "", Kind::ENDING, ""},
        // A text of its own wins whatever the reason, even where the reason shows nothing.
        {R::KICKED_OUT_ROOM_FLEE, "服务器维护", Kind::ENDING, "服务器维护"},
        {R::KICKED_OUT_ROOM_BYSYSTEM, "请稍后再来", Kind::ENDING, "请稍后再来"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.reason));
        host::fake::FakeHost local;
        local.session.myself = local.AddUser(7, "me", 1);
        auto controller = std::make_shared<GameBaseController>();
        local.session.RaiseKickedOutRoom({c.reason, c.text});
        auto box = local.messageBoxes.last();
        if (c.kind == Kind::NOTHING) {
            EXPECT_EQ(box, nullptr);
            EXPECT_FALSE(controller->_IsShowMessageBox);
            // Nothing was shown, so there is no box to answer, and the checks below would
            // dereference null.
            continue;
        }
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->getText(), c.shown);
        EXPECT_TRUE(controller->_IsShowMessageBox);
        box->answer(host::MSGBOX_RESULT_OK);
        EXPECT_EQ(local.runtime.exits, 1);
    }
}

TEST_F(ControllerTest, TableMatchingResultsPostTheEventThenNoticeFailures) {
    using R = host::MatchTableResult;
    const std::pair<R, std::string_view> cases[] = {
        {R::MATCH_TABLE_ERR_NOT_FIT_ROOMSCORE, "您的$ScoreType$不符合房间设置，配桌失败！"},
        {R::MATCH_TABLE_ERR_NO_TABLE, "桌子已满，无法入座！"},
        {R::MATCH_TABLE_ERR_NOT_FIT_ROOMROUND, "您的游戏局数不符合房间设置，无法配桌！"},
        {R::MATCH_TABLE_ERR_NO_PLAY_WEALTH_RIGHT,
         "您没有金蛋游戏权限，无法配桌！请联系客服$CustomerService$解决！"},
        {R::MATCH_TABLE_ERR_NO_PLAY_RIGHT, "您没有游戏权限，无法配桌！请联系客服$CustomerService$解决！"},
        {R::MATCH_TABLE_ERR_FAILED, ""},
        {static_cast<R>(42), ""},
    };
    Make();
    for (const auto& [result, text] : cases) {
        events.clear();
        fake.session.RaiseMatchTable(result);
        // The event is posted for each result, success included, so listeners can react whatever
        // the outcome. No seat is redrawn here because the matching flag is down; the next test
        // raises it and gets one event more.
        EXPECT_EQ(events, (Events{{std::string(FrameEvent::HANDLE_MATCH_TABLE), kNoValue}}));
        EXPECT_EQ(LastKind(), Kind::ENDING);
        EXPECT_EQ(LastText(), text);
    }
    fake.messageBoxes.clear();
    events.clear();
    fake.session.RaiseMatchTable(R::MATCH_TABLE_ERR_SUCCESS);
    EXPECT_EQ(events, (Events{{std::string(FrameEvent::HANDLE_MATCH_TABLE), kNoValue}}));
    EXPECT_EQ(LastKind(), Kind::NOTHING);
}

TEST_F(ControllerTest, AFailedTableMatchingGivesTheUserItsButtonsBack) {
    Make();
    // Raised by hand, without SendMatchTable, so that no timer is pending and no seats were
    // cleared by a request.
    ctrl->_IsMatchingTable = true;  // a request is under way
    events.clear();
    fake.session.RaiseMatchTable(host::MatchTableResult::MATCH_TABLE_ERR_NO_TABLE);
    EXPECT_FALSE(ctrl->_IsMatchingTable);
    // With the flag up, a failure lowers it and draws the local user again, at view 0. The match
    // event comes first and the redraw after it.
    EXPECT_EQ(events, (Events{{std::string(FrameEvent::HANDLE_MATCH_TABLE), kNoValue},
                              {std::string(FrameEvent::SET_PLAYER), 0}}));
}

TEST_F(ControllerTest, QuitMatchResults) {
    using R = host::QuitMatchResult;
    // A refused withdrawal leaves the user in the match, so its notice has no callback and the
    // game goes on. An unnamed failure still shows a box, with an empty text.
    const std::pair<R, std::string_view> cases[] = {
        {R::QUIT_MATCH_ERR_NOT_ALLOW, "不允许退出比赛！"},
        {R::QUIT_MATCH_ERR_MATCHING, "比赛已经开始，不允许退出！"},
        {R::QUIT_MATCH_ERR_FAILED, ""},
    };
    Make();
    for (const auto& [result, text] : cases) {
        fake.session.RaiseQuitMatch(result);
        EXPECT_EQ(LastKind(), Kind::PLAIN);
        EXPECT_EQ(LastText(), text);
        // The flag must stay down: it belongs to notices that end the game. Left raised, it would
        // keep the user's next ordinary leave from ending the game.
        EXPECT_FALSE(ctrl->_IsShowMessageBox);
    }
    EXPECT_EQ(fake.runtime.exits, 0);
    fake.messageBoxes.clear();
    // Only a successful withdrawal ends the game, at once and without a box to confirm.
    fake.session.RaiseQuitMatch(R::QUIT_MATCH_ERR_SUCCESS);
    EXPECT_EQ(fake.runtime.exits, 1);
    EXPECT_EQ(LastKind(), Kind::NOTHING);
}

TEST_F(ControllerTest, DismissalsConnectionAndLoginElsewhere) {
    using D = host::GameDismissReason;
    // Each dismissal shows an ending notice, even the finished game box, whose text is empty. A
    // closed connection and a login elsewhere, raised below through the session and not the frame,
    // end the same way with one fixed text each.
    const std::pair<D, std::string_view> cases[] = {
        {D::GAME_DISMISS_ALLAGREE, "玩家一致同意结束游戏！"},
        {D::GAME_DISMISS_MASTER, "游戏被管理员解散!"},
        {D::GAME_DISMISS_SYSTEM, "游戏被系统解散"},
        {D::GAME_DISMISS_BOX_FINISHED, ""},
    };
    Make();
    for (const auto& [reason, text] : cases) {
        frame().RaiseGameDismiss(reason);
        EXPECT_EQ(LastKind(), Kind::ENDING);
        EXPECT_EQ(LastText(), text);
    }
    fake.session.RaiseConnectClosed();
    EXPECT_EQ(LastKind(), Kind::ENDING);
    EXPECT_EQ(LastText(), "网络断开连接!");
    fake.session.RaiseLoginOtherWhere();
    EXPECT_EQ(LastKind(), Kind::ENDING);
    EXPECT_EQ(LastText(), "账号在其他地方登陆!");
}

TEST_F(ControllerTest, KickedByMasterOrByAPlayerOnlyWhenItIsTheLocalSeat) {
    Make(2);
    auto other = fake.AddUser(9, "east", 3);
    frame().RaiseUser(EventType::EVENT_KICKED_BY_MASTER, other);
    // The first argument is the user who was kicked and the second the one who did it. Here the
    // local user is the one kicking, so nothing is shown.
    frame().RaiseKickedByUser(other, me);
    frame().RaiseUser(EventType::EVENT_KICKED_BY_MASTER, nullptr);
    // Either side being null silences the notice, even when the kicked user is the local one.
    frame().RaiseKickedByUser(me, nullptr);
    frame().RaiseKickedByUser(nullptr, other);
    EXPECT_EQ(LastKind(), Kind::NOTHING);
    EXPECT_FALSE(ctrl->_IsShowMessageBox);

    frame().RaiseUser(EventType::EVENT_KICKED_BY_MASTER, me);
    EXPECT_EQ(LastKind(), Kind::ENDING);
    EXPECT_EQ(LastText(), "您被管理员踢出房间！");
    frame().RaiseKickedByUser(me, other);
    EXPECT_EQ(LastKind(), Kind::ENDING);
    EXPECT_EQ(LastText(), "您被玩家踢出房间！");
}

// A message is shown when its flags ask for a popup or for the game and its text is not empty. The
// urgent flag neither shows a message by itself nor hides one that the game flag shows.
TEST_F(ControllerTest, RoomMessagesShowOnlyInPopupsOrTheGameAndOnlyWithText) {
    struct Case {
        uint32_t flags;
        std::string text;
        bool shown;
    } cases[] = {
        {host::MSG_FLAG_SHOW_POPUP, "维护通知", true},
        {host::MSG_FLAG_SHOW_GAME, "比赛开始", true},
        {host::MSG_FLAG_SHOW_GAME | host::MSG_FLAG_URGENT, "紧急", true},
        {host::MSG_FLAG_SHOW_CHAT, "聊天", false},
        {host::MSG_FLAG_SHOW_NONE, "无", false},
        {host::MSG_FLAG_URGENT, "只有紧急", false},
        {host::MSG_FLAG_SHOW_POPUP, "", false},
        {0x7, "其他", false},
    };
    Make();
    for (const auto& c : cases) {
        fake.messageBoxes.clear();
        fake.session.RaiseRoomMessage({host::RoomMessageType::MSG_TYPE_ADMIN, c.flags, c.text});
        SCOPED_TRACE(c.text);
        if (c.shown) {
            EXPECT_EQ(LastKind(), Kind::PLAIN);
            EXPECT_EQ(LastText(), c.text);
        } else {
            EXPECT_EQ(LastKind(), Kind::NOTHING);
        }
    }
    // Room messages are information only, so after all the cases the flag for ending notices must
    // still be down.
    EXPECT_FALSE(ctrl->_IsShowMessageBox);
}

TEST_F(ControllerTest, SafeStandUpEndsTheGameUnlessMatchingOrFailed) {
    Make();
    // Two requests that must not end the game: one that failed, and one that succeeded while the
    // user is being matched to another table, where standing up is only a step on the way. Neither
    // may post an event.
    frame().RaiseSafeStandUp(false);
    ctrl->_IsMatchingTable = true;
    frame().RaiseSafeStandUp(true);
    EXPECT_EQ(fake.runtime.exits, 0);
    EXPECT_TRUE(events.empty());
    ctrl->_IsMatchingTable = false;
    frame().RaiseSafeStandUp(true);
    EXPECT_EQ(fake.runtime.exits, 1);
    // Here the end of the game is announced as well: EXIT_GAME_SCENE is posted once, along with
    // the one exit.
    EXPECT_EQ(events, (Events{{std::string(FrameEvent::EXIT_GAME_SCENE), kNoValue}}));
}

// --- ready, table matching

TEST_F(ControllerTest, ReadyGoesToTheFrame) {
    Make();
    ctrl->SendReady();
    EXPECT_EQ(fake.session.readyRequests, 1);
}

TEST_F(ControllerTest, TableMatchingIsRefusedWhilePlayingAndInAGameBox) {
    // Two separate grounds for a refusal, one per pass: first a playing user in an ordinary room,
    // then a merely seated user in a game box. Each is tried without the other, so dropping either
    // check makes a pass fail.
    for (bool box : {false, true}) {
        host::fake::FakeHost local;
        local.room->options = box ? host::ROOM_OPT_GAMEBOX_TABLE : host::ROOM_OPT_SERVER_CTRL_SIT;
        local.session.myself = local.AddUser(7, "me", 1, box ? UserStatus::US_SIT : UserStatus::US_PLAY);
        auto controller = std::make_shared<GameBaseController>();
        events.clear();
        controller->SendMatchTable(0);
        // Two full seconds go by, longer than either delay used for matching, so a timer started
        // in spite of the refusal would have fired. The user holds a chair, so the start-up
        // request was for frame data and both counts begin at 0.
        Tick(1.f);
        Tick(1.f);
        EXPECT_TRUE(events.empty()) << box;
        EXPECT_FALSE(controller->_IsMatchingTable);
        EXPECT_EQ(local.session.sitDowns.size(), 0u);
        EXPECT_EQ(local.session.matchTableRequests, 0);
    }
}

TEST_F(ControllerTest, TableMatchingSendsAtTheNextFrameOrOneSecondLaterByRoomOption) {
    // The room decides what is sent and the argument decides when. With the table-matching option
    // it is a match request, also when the server-seating option is set; in each other row, even
    // with no option at all, it is a sit-down.
    struct Case {
        uint32_t options;
        double delay;
        bool matchRequest;  // else a sit-down for any seat
    } cases[] = {
        {host::ROOM_OPT_MATCH_TABLE_FOR_USER, 0, true},
        {host::ROOM_OPT_MATCH_TABLE_FOR_USER | host::ROOM_OPT_SERVER_CTRL_SIT, 1, true},
        {host::ROOM_OPT_SERVER_CTRL_SIT, 0, false},
        {host::ROOM_OPT_SERVER_CTRL_SIT, 1, false},
        {0, 0, false},
        {0, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.options << " delay " << c.delay);
        TearDown();
        SetUp();
        host::fake::FakeHost local;
        local.room->options = c.options;
        // A ready user is not yet playing, so the request is accepted. Being seated, the user also
        // triggers no match or sit-down request at start-up that would disturb the counts.
        local.session.myself = local.AddUser(7, "me", 1, UserStatus::US_READY);
        auto controller = std::make_shared<GameBaseController>();
        local.session.frameInits.clear();
        events.clear();
        // Counts both kinds of request together, so a second request of the other kind is noticed
        // as well.
        auto sent = [&] { return local.session.matchTableRequests + int(local.session.sitDowns.size()); };
        controller->SendMatchTable(c.delay);
        // The seats are cleared inside the call, before anything is sent; only the request itself
        // waits for the timer.
        EXPECT_EQ(events, (Events{{std::string(FrameEvent::CLEAR_ALL_PLAYER), kNoValue}}));
        EXPECT_TRUE(controller->_IsMatchingTable);
        EXPECT_NE(controller->_SchedulerMatchTable, 0u);
        EXPECT_EQ(sent(), 0);  // never inside the call
        if (c.delay > 0) {
            // Half a second must not be enough, and the second half completes the delay. Both 0.5
            // and their sum are exact in binary, so no rounding decides whether the timer fires.
            Tick(0.5f);
            EXPECT_EQ(sent(), 0);
            Tick(0.5f);
        } else {
            // A delay of 0 means the next frame, so a single tick of a sixtieth of a second has to
            // be enough.
            Tick(1.f / 60);
        }
        ASSERT_EQ(sent(), 1);
        if (c.matchRequest) {
            EXPECT_EQ(local.session.matchTableRequests, 1);
        } else {
            EXPECT_EQ(local.session.sitDowns[0].tableId, GameTable::INVALID_TABLE_ID);
            EXPECT_EQ(local.session.sitDowns[0].chairId, GameTable::INVALID_CHAIR_ID);
            EXPECT_EQ(local.session.sitDowns[0].password, "");
        }
        // The timer's id is set back to 0, which stands for "none pending", as soon as the timer
        // has fired.
        EXPECT_EQ(controller->_SchedulerMatchTable, 0u);
        // It fires once.
        Tick(2.f);
        EXPECT_EQ(sent(), 1);
        // The flag outlives the timer: the request is sent, but no table has been found yet. It is
        // lowered when the user comes to a table, starts to play, or the matching fails.
        EXPECT_TRUE(controller->_IsMatchingTable);
        local.frame()->RaiseUser(EventType::EVENT_USER_COME, local.session.myself);
        EXPECT_FALSE(controller->_IsMatchingTable);
    }
}

// Only playing or a game box stops a matching request. A session that names no room is not a
// game box: the seats are cleared and the timer sends a sit-down for any seat, as in a room with
// neither matching option. (The request used to be dropped silently without a room.)
TEST_F(ControllerTest, TableMatchingWithoutARoomSitsDownAnywhere) {
    // Removed before Make, so construction has to cope with a session that names no room as well.
    fake.session.room = nullptr;
    Make(1, UserStatus::US_SIT);
    fake.session.sitDowns.clear();
    ctrl->SendMatchTable(0);
    EXPECT_EQ(events, (Events{{std::string(FrameEvent::CLEAR_ALL_PLAYER), kNoValue}}));
    EXPECT_TRUE(ctrl->_IsMatchingTable);
    Tick(1.f / 60);
    ASSERT_EQ(fake.session.sitDowns.size(), 1u);
    EXPECT_EQ(fake.session.sitDowns[0].tableId, GameTable::INVALID_TABLE_ID);
    EXPECT_EQ(fake.session.sitDowns[0].chairId, GameTable::INVALID_CHAIR_ID);
    EXPECT_EQ(fake.session.sitDowns[0].password, "");
    EXPECT_EQ(fake.session.matchTableRequests, 0);
}

TEST_F(ControllerTest, ASecondMatchingRequestReplacesThePendingOne) {
    Make(1, UserStatus::US_SIT);
    fake.session.sitDowns.clear();
    ctrl->SendMatchTable(1);
    Tick(0.5f);
    // 0.5 s after the first call. The next tick brings the first request to 1.25 s and the second
    // to 0.75 s: a sit-down there would mean the old timer was still running. A further 0.25 s
    // completes the second's one second.
    ctrl->SendMatchTable(1);  // counts afresh from here
    Tick(0.75f);
    EXPECT_EQ(fake.session.sitDowns.size(), 0u);
    Tick(0.25f);
    EXPECT_EQ(fake.session.sitDowns.size(), 1u);
    // Waits well past both delays, to show that only one of the two requests was ever sent.
    Tick(3.f);
    EXPECT_EQ(fake.session.sitDowns.size(), 1u);
}

TEST_F(ControllerTest, APendingMatchingTimerDiesWithTheController) {
    Make(1, UserStatus::US_SIT);
    fake.session.sitDowns.clear();
    ctrl->SendMatchTable(0);
    // Destroyed before the frame in which the timer was due. A timer left in the Director would
    // call into a controller that no longer exists.
    ctrl.reset();
    Tick(1.f);
    EXPECT_EQ(fake.session.sitDowns.size(), 0u);
}

// --- leaving

struct LeaveCase {
    // Names the case and, with other characters turned into underscores, the generated test. It
    // must therefore differ from row to row even after that change.
    const char* what;
    uint32_t options;
    host::ScoreType score;
    // Left empty, the room is given no match object; the controller must manage a match-scored
    // room without one.
    std::optional<host::MatchMode> match;
    UserStatus status;
    bool owner;
    uint32_t round;
    Kind kind;
    std::string_view text;
    // Must not be null in a CONFIRM row, since the test builds a std::string from it; rows without
    // a request leave it null.
    const char* sends;  // what OK sends: "standup", "dismiss", "quit" or nullptr
};

// Adds the row to the plain fixture, so the host, the recorder and Make work as in the other
// tests.
class LeaveTest : public ControllerTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(LeaveTest, ExitGameByRoomAndState) {
    const LeaveCase& c = GetParam();
    // The room, the owner and the round are set before Make, so both the constructor and ExitGame
    // see the same state.
    fake.room->options = c.options;
    fake.room->scoreType = c.score;
    if (c.match) fake.room->match = std::make_shared<host::fake::FakeMatch>(*c.match);
    // The local user has id 7, so 7 makes it the owner of the box and 99 makes the owner someone
    // else.
    fake.session.ownerUserId = c.owner ? 7 : 99;
    fake.session.currentRound = c.round;
    Make(1, c.status);
    ctrl->ExitGame();
    // Stops here on a mismatch, because the kind decides which of the two halves below is run.
    ASSERT_EQ(LastKind(), c.kind);
    EXPECT_EQ(LastText(), c.text);
    // Asking to leave is not yet an ending notice. With the flag raised, the user's leaving after
    // OK would no longer end the game.
    EXPECT_FALSE(ctrl->_IsShowMessageBox);
    auto count = [&] {
        return fake.session.forceStandUpRequests + fake.session.dismissBoxRequests +
               fake.session.quitMatchRequests;
    };
    if (c.kind == Kind::CONFIRM) {
        // Cancel does nothing; OK sends the request and ends nothing by itself.
        fake.messageBoxes.answerLast(host::MSGBOX_RESULT_CANCEL);
        EXPECT_EQ(count(), 0);
        // An answered box is done with, so a second ExitGame is needed to get a new one for the OK
        // answer.
        ctrl->ExitGame();
        fake.messageBoxes.answerLast(host::MSGBOX_RESULT_OK);
        EXPECT_EQ(count(), 1);
        const std::string s = c.sends;
        EXPECT_EQ(fake.session.forceStandUpRequests, s == "standup" ? 1 : 0);
        EXPECT_EQ(fake.session.dismissBoxRequests, s == "dismiss" ? 1 : 0);
        EXPECT_EQ(fake.session.quitMatchRequests, s == "quit" ? 1 : 0);
        // OK only asks the server. The game ends on the reply, for example a successful safe
        // stand-up or withdrawal from the match.
        EXPECT_EQ(fake.runtime.exits, 0);
    } else {
        // A plain refusal has nothing to confirm: OK closes it without a request and without
        // ending the game.
        fake.messageBoxes.answerLast(host::MSGBOX_RESULT_OK);
        EXPECT_EQ(count(), 0);
        EXPECT_EQ(fake.runtime.exits, 0);
    }
}

using host::MatchMode;
using host::ScoreType;
constexpr uint32_t SIT = host::ROOM_OPT_SERVER_CTRL_SIT;
constexpr uint32_t BOX = host::ROOM_OPT_GAMEBOX_TABLE;
constexpr uint32_t MATCH = host::ROOM_OPT_MATCH_TABLE_FOR_USER;

// A game box is decided first, then match score, then the ordinary room. An owner is refused while
// playing; otherwise the round picks the text: 1 says the cards come back, 3 says they are spent.
// A member may ask to leave in round 1, even while playing, but not in round 2. In a match, a
// seated user is refused in any mode, a playing one only in loop mode, and a ready one may
// withdraw.
INSTANTIATE_TEST_SUITE_P(
    Leaving, LeaveTest,
    ::testing::Values(LeaveCase{"ordinary playing",
                                SIT,
                                ScoreType::SCORE,
                                {},
                                UserStatus::US_PLAY,
                                false,
                                0,
                                Kind::CONFIRM,
                                "游戏正在进行中，强退可能会被加倍扣分！",
                                "standup"},
                      LeaveCase{"ordinary seated",
                                SIT,
                                ScoreType::SCORE,
                                {},
                                UserStatus::US_SIT,
                                false,
                                0,
                                Kind::CONFIRM,
                                "是否退出本桌？",
                                "standup"},
                      LeaveCase{"wealth room ready",
                                SIT,
                                ScoreType::WEALTH,
                                {},
                                UserStatus::US_READY,
                                false,
                                0,
                                Kind::CONFIRM,
                                "是否退出本桌？",
                                "standup"},
                      LeaveCase{"box owner playing",
                                BOX,
                                ScoreType::SCORE,
                                {},
                                UserStatus::US_PLAY,
                                true,
                                1,
                                Kind::PLAIN,
                                "游戏进行中不能解散包厢!",
                                nullptr},
                      // Before the first round has ended the cards come back; after it they are spent.
                      LeaveCase{"box owner before the first round",
                                BOX,
                                ScoreType::SCORE,
                                {},
                                UserStatus::US_SIT,
                                true,
                                1,
                                Kind::CONFIRM,
                                "游戏未开始前解散包间不扣房卡,是否解散包厢?",
                                "dismiss"},
                      LeaveCase{"box owner after a round",
                                BOX,
                                ScoreType::SCORE,
                                {},
                                UserStatus::US_SIT,
                                true,
                                3,
                                Kind::CONFIRM,
                                "本包厢已开局,房卡已扣除不退还,是否解散包厢?",
                                "dismiss"},
                      LeaveCase{"box member, second round",
                                BOX,
                                ScoreType::SCORE,
                                {},
                                UserStatus::US_SIT,
                                false,
                                2,
                                Kind::PLAIN,
                                "游戏中不能离开,如要离开请联系房主解散包厢!",
                                nullptr},
                      LeaveCase{"box member, first round",
                                BOX,
                                ScoreType::SCORE,
                                {},
                                UserStatus::US_PLAY,
                                false,
                                1,
                                Kind::CONFIRM,
                                "是否返回游戏大厅?",
                                "dismiss"},
                      // A box comes first even in a match-scored room.
                      LeaveCase{"box in match score", BOX, ScoreType::MATCH, MatchMode::MATCH_MODE_LOOP,
                                UserStatus::US_SIT, false, 1, Kind::CONFIRM, "是否返回游戏大厅?", "dismiss"},
                      LeaveCase{"match seated, loop", MATCH, ScoreType::MATCH, MatchMode::MATCH_MODE_LOOP,
                                UserStatus::US_SIT, false, 0, Kind::PLAIN, "比赛正在进行,无法退出", nullptr},
                      LeaveCase{"match seated, knockout", MATCH, ScoreType::MATCH,
                                MatchMode::MATCH_MODE_KNOCKOUT, UserStatus::US_SIT, false, 0, Kind::PLAIN,
                                "比赛正在进行,无法退出", nullptr},
                      LeaveCase{"match seated, no match",
                                MATCH,
                                ScoreType::MATCH,
                                {},
                                UserStatus::US_SIT,
                                false,
                                0,
                                Kind::PLAIN,
                                "比赛正在进行,无法退出",
                                nullptr},
                      LeaveCase{"match playing, loop", MATCH, ScoreType::MATCH, MatchMode::MATCH_MODE_LOOP,
                                UserStatus::US_PLAY, false, 0, Kind::PLAIN, "比赛正在进行,无法退出", nullptr},
                      LeaveCase{"match playing, knockout", MATCH, ScoreType::MATCH,
                                MatchMode::MATCH_MODE_KNOCKOUT, UserStatus::US_PLAY, false, 0, Kind::CONFIRM,
                                "是否比赛中途退出?", "quit"},
                      LeaveCase{"match ready, loop", MATCH, ScoreType::MATCH, MatchMode::MATCH_MODE_LOOP,
                                UserStatus::US_READY, false, 0, Kind::CONFIRM, "是否比赛中途退出?", "quit"}),
    [](const ::testing::TestParamInfo<LeaveCase>& info) {
        // Test names may hold only letters, digits and underscores, so "box member, second round"
        // becomes "box_member__second_round", the comma and the space each giving one underscore.
        std::string n = info.param.what;
        // The cast matters where char is signed: a negative value other than EOF is outside what
        // isalnum accepts.
        for (char& ch : n)
            if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return n;
    });

// The owner opened the dismissal's confirmation before a round and a round started behind it: OK
// then tells the owner the box cannot go during a round, and sends nothing.
TEST_F(ControllerTest, TheOwnersOkAfterARoundStartedShowsThePlayingNotice) {
    fake.room->options = BOX;
    fake.session.ownerUserId = 7;
    fake.session.currentRound = 1;
    Make(1, UserStatus::US_SIT);
    ctrl->ExitGame();
    ASSERT_EQ(LastKind(), Kind::CONFIRM);
    // Changes the record the session shares with the controller while the box is still open. The
    // status has to be read again when OK arrives; what held when the question was asked is out of
    // date.
    me->info().status = UserStatus::US_PLAY;
    fake.messageBoxes.answerLast(host::MSGBOX_RESULT_OK);
    EXPECT_EQ(fake.session.dismissBoxRequests, 0);
    // The answer replaces the question with a plain notice, the same one ExitGame shows at once to
    // an owner who is playing.
    EXPECT_EQ(LastKind(), Kind::PLAIN);
    EXPECT_EQ(LastText(), "游戏进行中不能解散包厢!");
}

TEST_F(ControllerTest, ExitBoxAndExitMatchDoNothingOutsideTheirRooms) {
    Make(1, UserStatus::US_SIT);
    // Called directly and not through ExitGame, so each method has to check for itself that the
    // room is of its kind and keep quiet if it is not.
    ctrl->ExitBox();
    ctrl->ExitMatch();
    EXPECT_EQ(LastKind(), Kind::NOTHING);
}

TEST_F(ControllerTest, AConfirmationAnsweredAfterTheControllerIsGoneDoesNothing) {
    Make(1, UserStatus::US_SIT);
    ctrl->ExitGame();
    // The host still holds the box and its callback after the controller is gone. The callback has
    // to notice that, and neither touch the controller nor send the stand-up request that OK would
    // normally send.
    ctrl.reset();
    fake.messageBoxes.answerLast(host::MSGBOX_RESULT_OK);
    EXPECT_EQ(fake.session.forceStandUpRequests, 0);
}

}  // namespace
