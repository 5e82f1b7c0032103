// The player seats view, driven as the table drives it: the controller's seat events from the
// recording fake host (users coming, getting ready, chatting), the game table view's round
// events posted on the bus, the game server's messages fed to the game client, and taps on the
// view's buttons and faces at their centres on screen, with the director ticked by hand. What is
// checked is what the view shows (visibility, texts, images, positions) and what it sent.
#include <gtest/gtest.h>

#include <any>
#include <string>
#include <vector>

#include "ShellFixture.h"
#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/ImageView.h"
#include "engine/ResourceHooks.h"
#include "engine/Scene.h"
#include "engine/SceneDump.h"
#include "engine/SkeletonCache.h"
#include "engine/SkeletonNode.h"
#include "engine/Text.h"
#include "host/testing/FakeHost.h"
#include "tuk/common/EventEx.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/controller/EventDefine.h"
#include "tuk/models/GameClient.h"
#include "tuk/views/TukScenePlayer.h"
#include "wire/GameOpcode.h"

namespace {

using host::UserStatus;
using tuk::ClickEvent;
using tuk::EventEx;
using tuk::FrameEvent;
using tuk::GameEvent;
using tuk::TukScenePlayer;
using EventType = host::GameFrame::EventType;

constexpr float FRAME = 1.f / 60;

// Each test calls Make before any helper that reads the view or the controller, and then usually
// FillTable. Settings of the fake room go in before Make, so that they are in place when the
// controller and view are built.
class SeatsTest : public tuktest::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // The hooks are global state: they are set before any view is built and reset in TearDown
        // after the last one is gone.
        engine::ResourceHooks::useEngineCaches();
        // What the preloader leaves in the cache before the table is built.
        ASSERT_TRUE(engine::SkeletonCache::instance().load(TukScenePlayer::MATCH_TABLE_SKELETON));
        fake = std::make_unique<host::fake::FakeHost>();
    }
    void TearDown() override {
        // The view and its scene go first, while the resource hooks and the base fixture are still
        // in place.
        Drop();
        engine::ResourceHooks::reset();
        ShellFixture::TearDown();
    }
    // A new host and engine for the next case of a table.
    void Fresh() {
        // Only the host is made anew here. The caller adjusts the room and then calls Make, as
        // nothing has a view or controller yet.
        Drop();
        fake = std::make_unique<host::fake::FakeHost>();
    }
    void Drop() {
        // Dropping this reference does not yet destroy the view, since the running scene holds it
        // too. Resetting the director lets the scene go, and only then are the controller and the
        // host beneath it released.
        view.reset();
        engine::Director::resetInstance();
        // The reset made a new director, so the window size has to be given again.
        engine::Director::getInstance().setWindowSize(1364, 768);
        ctrl.reset();
        fake.reset();
    }

    // The local user (id 7, "me") in `chair`, the controller, and the view on a running scene.
    void Make(host::ChairId chair = 2, UserStatus status = UserStatus::US_SIT) {
        me = fake->AddUser(7, "me", chair, status);
        // The session must know its own user before the controller is made, because seats are
        // numbered from that user's chair: with the default chair 2, the user is view 0 and chair
        // 0 is view 3.
        fake->session.myself = me;
        ctrl = std::make_shared<tuk::GameBaseController>();
        auto module = std::make_shared<tuk::TukScenePlayerModule>();
        module->_BaseController = ctrl;
        view = tuk::ViewLayer::New<TukScenePlayer>(module);
        auto scene = engine::Scene::create();
        scene->addChild(view);
        engine::Director::getInstance().runWithScene(scene);
        // A tick of zero length lets the director take up the scene without moving any timer
        // forward.
        Tick(0);
    }
    // Another user coming to the table: the controller posts SET_PLAYER for its seat.
    std::shared_ptr<host::GameUserRecord> Come(host::UserId id, std::string name, host::ChairId chair,
                                               UserStatus status = UserStatus::US_SIT) {
        // Seating a user in the fake changes only its data. The view hears of it through the event
        // raised next.
        auto user = fake->AddUser(id, std::move(name), chair, status);
        fake->frame()->RaiseUser(EventType::EVENT_USER_COME, user);
        return user;
    }
    // Everyone in chairs 0 to 4 (the local user in its own chair), then the frame's init.
    void FillTable(UserStatus status = UserStatus::US_SIT) {
        // Occupied chairs are skipped, so the status given here reaches only the users added now.
        // With the local user in chair 2, the others get ids 100, 101, 103 and 104.
        for (host::ChairId c = 0; c < 5; ++c)
            if (!fake->table->chairs[c]) fake->AddUser(100 + c, "p" + std::to_string(c), c, status);
        // One notification after all are seated makes the whole table refresh at once, in place of
        // an event for each user.
        fake->frame()->RaiseNotify(EventType::FRAME_INIT_COMPLETE);
    }
    void Serve(uint16_t code, const auto& msg) {
        // The message takes the packet path to the game client and changes its state. Tests post a
        // seat event afterwards to make the view read that state.
        fake->frame()->RaiseGamePacket(tuk::GameWire::ServerMessage(code, msg));
    }
    static void Tick(float dt) { engine::Director::getInstance().tick(dt); }
    static void TickFor(float seconds) {
        // Adding one half rounds to the nearest frame, so a quotient just under a whole number
        // loses none. For example 0.78 s is 46.8 frames and runs 47, while 0.22 s is 13.2 and runs
        // 13.
        for (int i = 0, n = static_cast<int>(seconds / FRAME + 0.5f); i < n; ++i) Tick(FRAME);
    }
    static void TapAt(const engine::Node& node) {
        const engine::Rect box = node.getWorldBoundingBox();
        // The tap goes through the director's own hit testing and does not call a handler. A
        // hidden widget still has a box to aim at, which lets tests show that it takes no tap.
        engine::Director::getInstance().tap(
            engine::Vec2(box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2));
    }
    const TukScenePlayer::Seat& SeatOf(host::ChairId chair) const {
        // The chair must map to a view, so this is of use only while the local user has a chair.
        return view->GetSeat(ctrl->ChairToView(chair));
    }
    static engine::Vec2 World(const engine::Node& n) {
        // A node's position is given in its parent's space, so it is the parent that converts it.
        // Nodes under different parents can be compared only this way.
        return n.getParent()->convertToWorldSpace(n.getPosition());
    }

    // Members are destroyed in reverse order, so the host is declared first and outlives the
    // controller and the view built on it.
    std::unique_ptr<host::fake::FakeHost> fake;
    std::shared_ptr<host::GameUserRecord> me;
    std::shared_ptr<tuk::GameBaseController> ctrl;
    std::shared_ptr<TukScenePlayer> view;
};

// Records the payloads of one bus event.
struct Recorder {
    explicit Recorder(std::string_view name) {
        // The callback keeps a pointer to this recorder, so the recorder must stay where it is and
        // be alive whenever its event is posted.
        listener = engine::EventListenerCustom::create(
            std::string(name), [this](engine::EventCustom& e) { payloads.push_back(e.getPayload()); });
        // The listener belongs to the director of the moment, so a recorder has to be made after
        // Fresh and Make; a later reset leaves it deaf.
        engine::Director::getInstance().getEventDispatcher().addEventListenerWithFixedPriority(listener, 1);
    }
    std::shared_ptr<engine::EventListenerCustom> listener;
    std::vector<engine::EventPayload> payloads;
};

TEST_F(SeatsTest, BuiltEmptyWithTheMatchAnimationHidden) {
    Make();
    // No user event has been raised yet, so even the local user's seat is still empty.
    for (int v = 0; v < TukScenePlayer::PLAYER_COUNT; ++v) {
        SCOPED_TRACE(v);
        const auto& seat = view->GetSeat(v);
        EXPECT_FALSE(seat._Node->isVisible());
        EXPECT_FALSE(seat._ChatBg->isVisible());
        EXPECT_FALSE(seat._ReadyFlag->isVisible());
        EXPECT_EQ(seat._NameText->getString(), "");
        EXPECT_EQ(seat._ScoreText->getString(), "0");
    }
    // The layout numbers the nodes by view, so this name shows that seat 0 was bound to the node
    // meant for it.
    EXPECT_EQ(view->GetSeat(0)._ReadyFlag->getName(), "ready_flag_img_0");
    EXPECT_FALSE(view->_ReadyBtn->isVisible());
    EXPECT_FALSE(view->_MatchTableBtn->isVisible());
    EXPECT_FALSE(view->_BankerFlag->isVisible());
    EXPECT_FALSE(view->_Black5Flag->isVisible());

    auto* ani = view->getChildByName<engine::SkeletonNode>(TukScenePlayer::MATCH_TABLE_NODE_NAME);
    ASSERT_NE(ani, nullptr);
    EXPECT_FALSE(ani->isVisible());
    EXPECT_FALSE(ani->isPlaying());
    EXPECT_EQ(ani->getSkeletonName(), "lodingMatchTable");
    EXPECT_FLOAT_EQ(ani->getPositionX(), engine::Director::getInstance().getVisibleSize().width / 2);
    EXPECT_FLOAT_EQ(ani->getPositionY(), 400.f);
}

TEST_F(SeatsTest, ScoreOrWealthByRoomAbbreviated) {
    struct Case {
        host::ScoreType type;
        int64_t score, wealth;
        const char* shown;
        bool gold;
    };
    // Score and wealth differ in every row, so showing the other one would be noticed. From ten
    // thousand up the number is divided and kept to one decimal: 12345 / 10000 = 1.2345 gives
    // 1.2万, and 123456789 / 100000000 gives 1.2亿. 860 is below that and stays whole.
    const Case cases[] = {
        {host::ScoreType::SCORE, 12345, 99, "1.2万", false},
        {host::ScoreType::WEALTH, 99, 12345, "1.2万", true},
        {host::ScoreType::WEALTH, 12345, 860, "860", true},
        {host::ScoreType::MATCH, -12345, 5, "-1.2万", false},
        {host::ScoreType::SCORE, 123456789, 0, "1.2亿", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shown << " gold " << c.gold);
        Fresh();
        fake->room->scoreType = c.type;
        Make();
        // Come is not used here because it raises the event at once, and the figures must be in
        // the record before the view reads it.
        auto user = fake->AddUser(30, "p3", 3);
        user->info().score = c.score;
        user->info().wealth = c.wealth;
        fake->frame()->RaiseUser(EventType::EVENT_USER_COME, user);
        const auto& seat = SeatOf(3);
        EXPECT_TRUE(seat._Node->isVisible());
        EXPECT_EQ(seat._ScoreText->getString(), c.shown);
        EXPECT_EQ(seat._GoldImg->isVisible(), c.gold);
        // Exactly one of the two icons shows, and it tells which figure the number is.
        EXPECT_EQ(seat._ScoreImg->isVisible(), !c.gold);
    }
}

TEST_F(SeatsTest, OtherSeatsNamesAreCutTheUsersOwnNever) {
    struct Case {
        const char* name;
        bool own;
        const char* shown;
    };
    // Width counts, not characters: a Chinese character takes two columns and a Latin letter one.
    // Eight columns fit. Both "abcdefghij" and "一二三四五" take ten, so they are cut to six columns
    // plus two dots, which leaves six letters or three characters.
    const Case cases[] = {
        {"abcdefghij", false, "abcdef.."},
        {"abcdefghij", true, "abcdefghij"},
        {"abcdefgh", false, "abcdefgh"},
        {"一二三四五", false, "一二三.."},
        {"一二三四五六七八", true, "一二三四五六七八"},
        {"一二三四", false, "一二三四"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Make();
        if (c.own) {
            // The record is changed first, and the event then makes the view read the name again.
            me->info().nickName = c.name;
            fake->frame()->RaiseUser(EventType::EVENT_USER_SIT, me);
            EXPECT_EQ(view->GetSeat(0)._NameText->getString(), c.shown);
        } else {
            Come(40, c.name, 4);
            EXPECT_EQ(SeatOf(4)._NameText->getString(), c.shown);
        }
    }
}

TEST_F(SeatsTest, ButtonsFollowTheUsersState) {
    struct Case {
        const char* what;
        UserStatus status;
        bool matching, gameBox;
        bool ready, match;
        bool centred;  // the table-change button shown alone stands in the middle; the ready
                       // button keeps its place beside the ready clock, in a game box too
    };
    const Case cases[] = {
        {"seated", UserStatus::US_SIT, false, false, true, true, false},
        {"ready", UserStatus::US_READY, false, false, false, true, true},
        {"playing", UserStatus::US_PLAY, false, false, false, false, false},
        {"matching", UserStatus::US_SIT, true, false, false, false, false},
        {"ready, matching", UserStatus::US_READY, true, false, false, false, false},
        {"seated in a game box", UserStatus::US_SIT, false, true, true, false, false},
        {"ready in a game box", UserStatus::US_READY, false, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fresh();
        if (c.gameBox) fake->room->options |= host::ROOM_OPT_GAMEBOX_TABLE;
        Make(2, c.status);
        ctrl->_IsMatchingTable = c.matching;
        fake->frame()->RaiseUser(EventType::EVENT_USER_READY, me);
        EXPECT_EQ(view->_ReadyBtn->isVisible(), c.ready);
        EXPECT_EQ(view->_MatchTableBtn->isVisible(), c.match);
        EXPECT_EQ(view->GetSeat(0)._ReadyFlag->isVisible(), c.status == UserStatus::US_READY);
        if (c.match) {
            EXPECT_EQ(view->_MatchTableBtn->getPositionX(), c.centred ? 0.f : view->_MatchTableBtnPos.x);
        }
        if (c.ready) {
            EXPECT_EQ(view->_ReadyBtn->getPositionX(), c.centred ? 0.f : view->_ReadyBtnPos.x);
        }
        // The layout's own positions are those of two buttons side by side.
        EXPECT_LT(view->_MatchTableBtnPos.x, 0.f);
        EXPECT_GT(view->_ReadyBtnPos.x, 0.f);
    }
}

TEST_F(SeatsTest, ReadyButtonSendsReadyAndGoes) {
    Make();
    FillTable();
    ASSERT_TRUE(view->_ReadyBtn->isVisible());
    TapAt(*view->_ReadyBtn);
    EXPECT_EQ(fake->session.readyRequests, 1);
    // The button goes at once, without waiting for the hall, so a second tap cannot send a second
    // request.
    EXPECT_FALSE(view->_ReadyBtn->isVisible());
    // The hall's answer: the user is ready; only the change-table button is left, in the middle.
    me->info().status = UserStatus::US_READY;
    fake->frame()->RaiseUser(EventType::EVENT_USER_READY, me);
    EXPECT_TRUE(view->GetSeat(0)._ReadyFlag->isVisible());
    EXPECT_TRUE(view->_MatchTableBtn->isVisible());
    EXPECT_EQ(view->_MatchTableBtn->getPositionX(), 0.f);
}

TEST_F(SeatsTest, MatchTableButtonClearsSeatsAsksAndWaitsWithTheAnimation) {
    // With this option alone the change of table goes out as a match request, the one counted
    // below.
    fake->room->options = host::ROOM_OPT_MATCH_TABLE_FOR_USER;
    Make();
    FillTable();
    Recorder clicks(ClickEvent::MATCH_TABLE);
    ASSERT_TRUE(view->_MatchTableBtn->isVisible());
    TapAt(*view->_MatchTableBtn);

    ASSERT_EQ(clicks.payloads.size(), 1u);
    // The payload is the tapped button itself, handed over as a plain widget pointer.
    EXPECT_EQ(clicks.payloads[0].get<engine::ui::Widget*>(), view->_MatchTableBtn);
    // The local user's own seat, view 0, is cleared along with the others.
    for (int v = 0; v < 5; ++v) EXPECT_FALSE(view->GetSeat(v)._Node->isVisible()) << v;
    EXPECT_FALSE(view->_ReadyBtn->isVisible());
    EXPECT_FALSE(view->_MatchTableBtn->isVisible());
    auto* ani = view->_MatchTableAni;
    EXPECT_TRUE(ani->isVisible());
    EXPECT_EQ(ani->getMovementIndex(), 0);
    EXPECT_TRUE(ani->isPlaying());
    // The request goes out at the next frame.
    EXPECT_EQ(fake->session.matchTableRequests, 0);
    // The tap leaves the request for the next frame, so the count is read on both sides of one
    // tick.
    Tick(FRAME);
    EXPECT_EQ(fake->session.matchTableRequests, 1);
    // While matching, a refresh of the user's seat brings no button back.
    fake->frame()->RaiseUser(EventType::EVENT_USER_SIT, me);
    EXPECT_FALSE(view->_ReadyBtn->isVisible());
    EXPECT_FALSE(view->_MatchTableBtn->isVisible());
    // Time alone does not end the waiting; only an event from the frame or the game does.
    TickFor(2.f);
    EXPECT_TRUE(ani->isVisible());
    // At the new table the frame's init completes: the animation goes.
    fake->frame()->RaiseNotify(EventType::FRAME_INIT_COMPLETE);
    EXPECT_FALSE(ani->isVisible());

    // A round start hides it as well.
    ani->setVisible(true);
    EventEx::PostEvent(GameEvent::GAME_START);
    EXPECT_FALSE(ani->isVisible());
}

TEST_F(SeatsTest, NoTableMatchingOfferedInAGameBox) {
    fake->room->options = host::ROOM_OPT_GAMEBOX_TABLE | host::ROOM_OPT_SERVER_CTRL_SIT;
    Make();
    FillTable();
    Recorder clicks(ClickEvent::MATCH_TABLE);
    EXPECT_TRUE(view->_ReadyBtn->isVisible());
    EXPECT_FALSE(view->_MatchTableBtn->isVisible());
    // A tap where the button would be reaches nothing.
    view->_MatchTableBtn->setPosition(view->_MatchTableBtnPos);
    // The hidden button was put at its layout place, left of the middle, because the lone ready
    // button stands in the middle here and could take the tap.
    TapAt(*view->_MatchTableBtn);
    // The wait covers requests sent a frame or more after the tap, which a check made at once
    // would miss.
    TickFor(1.5f);
    EXPECT_TRUE(clicks.payloads.empty());
    EXPECT_EQ(fake->session.matchTableRequests, 0);
    EXPECT_TRUE(fake->session.sitDowns.empty());
    EXPECT_FALSE(view->_MatchTableAni->isVisible());
    // A match request would have emptied the seats, so their still showing is a further sign that
    // none was begun.
    for (int v = 0; v < 5; ++v) EXPECT_TRUE(view->GetSeat(v)._Node->isVisible()) << v;
    // Nor does the button's own handler, reached some other way, wait for a table there.
    view->OnMatchTableClickBtn(view->_MatchTableBtn);
    TickFor(1.5f);
    // The handler must check the room itself, since hiding the button does not protect this direct
    // call.
    EXPECT_FALSE(view->_MatchTableAni->isVisible());
    EXPECT_TRUE(clicks.payloads.empty());
    EXPECT_EQ(fake->session.matchTableRequests, 0);
    EXPECT_TRUE(fake->session.sitDowns.empty());
}

TEST_F(SeatsTest, FaceTapShowsThatSeatsUser) {
    Make();
    FillTable();
    Recorder shown(ClickEvent::SHOW_PLAYER_LAYER);
    // Chair 2 is the local user's own, so a tap on one's own face counts as well.
    for (host::ChairId chair : {0, 2, 4}) {
        TapAt(*SeatOf(chair)._FaceImg);
        ASSERT_FALSE(shown.payloads.empty());
        EXPECT_EQ(shown.payloads.back().get<host::GameUserPtr>(), fake->table->chairs[chair]) << chair;
    }
    EXPECT_EQ(shown.payloads.size(), 3u);
    // An emptied seat is hidden and takes no tap.
    auto p4 = std::static_pointer_cast<host::GameUserRecord>(fake->table->chairs[4]);
    // The table and the user's record both have to say that the chair is empty before the event is
    // raised. The local pointer keeps the record alive once the table lets it go.
    fake->table->chairs[4] = nullptr;
    p4->info().chairId = host::kInvalidChairId;
    p4->info().status = UserStatus::US_FREE;
    fake->frame()->RaiseUser(EventType::EVENT_USER_LEFT, p4);
    EXPECT_FALSE(SeatOf(4)._Node->isVisible());
    // The face still has its old place on screen, so the tap lands there and is refused because
    // the seat is hidden.
    TapAt(*SeatOf(4)._FaceImg);
    EXPECT_EQ(shown.payloads.size(), 3u);
}

TEST_F(SeatsTest, ChatBubblesEachStayTheirOwnSixSeconds) {
    Make();
    FillTable();
    auto chat = [&](host::ChairId chair, const char* msg) {
        fake->frame()->RaiseUserChat({fake->table->chairs[chair], msg});
    };
    auto& scheduler = engine::Director::getInstance().getScheduler();
    // Other timers may be running already, so the final count is compared with this one and not
    // with zero.
    const size_t otherTimers = scheduler.timerCount();
    const auto& a = SeatOf(0);  // chair 0 is view 3
    const auto& b = SeatOf(1);
    // The messages come at 0 s and 4 s from the first seat and at 2 s from the second. Each runs
    // for 6 s, so the second seat ends at 8 s and the first at 10 s. The first seat's earlier
    // timer would have ended at 6 s and must be cancelled by its second message.
    chat(0, "你好");
    TickFor(2.f);
    chat(1, "快点吧");
    EXPECT_TRUE(a._ChatBg->isVisible());
    EXPECT_TRUE(b._ChatBg->isVisible());
    EXPECT_EQ(b._ChatText->getString(), "快点吧");
    // A second message from the first seat, 4 s after its first: it gets its own 6 s.
    TickFor(2.f);
    chat(0, "再见");
    EXPECT_EQ(a._ChatText->getString(), "再见");
    TickFor(2.1f);  // 6.1 s after the first message
    EXPECT_TRUE(a._ChatBg->isVisible());
    EXPECT_TRUE(b._ChatBg->isVisible());
    TickFor(2.f);  // 8.1 s: the second seat's 6 s are up
    EXPECT_TRUE(a._ChatBg->isVisible());
    EXPECT_FALSE(b._ChatBg->isVisible());
    TickFor(1.8f);  // 9.9 s: just before the second message's 6 s
    EXPECT_TRUE(a._ChatBg->isVisible());
    TickFor(0.2f);
    EXPECT_FALSE(a._ChatBg->isVisible());
    // The replaced timer has to be gone too, not merely without effect.
    EXPECT_EQ(scheduler.timerCount(), otherTimers);
}

TEST_F(SeatsTest, ChatBubbleWidthFromTheTextAndInsideTheScreen) {
    for (int windowWidth : {1364, 1024, 800}) {
        SCOPED_TRACE(windowWidth);
        Fresh();
        // Fresh puts the window back to 1364, so the width of this case is set after it and before
        // the view is laid out.
        engine::Director::getInstance().setWindowSize(windowWidth, 768);
        // The visible width can differ from the window's when the design is scaled, so it is read
        // from the director.
        const float w = engine::Director::getInstance().getVisibleSize().width;
        Make();
        FillTable();
        const std::string longText(300, 'x');
        for (host::ChairId chair = 0; chair < 5; ++chair) {
            SCOPED_TRACE(chair);
            const auto& seat = SeatOf(chair);
            fake->frame()->RaiseUserChat({fake->table->chairs[chair], "好"});
            // A single character is too short to widen the bubble, so the lower limit decides.
            EXPECT_FLOAT_EQ(seat._ChatBg->getContentSize().width, TukScenePlayer::CHAT_MIN_WIDTH);
            fake->frame()->RaiseUserChat({fake->table->chairs[chair], "大家好，很高兴见到各位！"});
            EXPECT_EQ(seat._ChatText->getString(), "大家好，很高兴见到各位！");
            // The bubble is the text's width plus 80, but at least 150: a text 60 wide would give
            // 140 and so 150, one of 200 gives 280.
            EXPECT_FLOAT_EQ(seat._ChatBg->getContentSize().width,
                            std::max(150.f, seat._ChatText->getAutoRenderSize().width + 80.f));

            fake->frame()->RaiseUserChat({fake->table->chairs[chair], longText});
            const std::string& shown = seat._ChatText->getString();
            // A text too long for the widest bubble is shortened until it fits and ends in two
            // dots.
            EXPECT_LT(shown.size(), longText.size());
            EXPECT_EQ(shown.substr(shown.size() - 2), "..");
            const float width = seat._ChatBg->getContentSize().width;
            EXPECT_LE(width, TukScenePlayer::CHAT_MAX_WIDTH);
            // Each seat has its own limit, which may be under the general one where the seat
            // stands close to an edge.
            EXPECT_LE(width, view->ChatMaxWidth(ctrl->ChairToView(chair)));
            const engine::Rect box = seat._ChatBg->getWorldBoundingBox();
            EXPECT_GE(box.origin.x, 0.f);
            EXPECT_LE(box.origin.x + box.size.width, w);
            EXPECT_GE(box.origin.y, 0.f);
            EXPECT_LE(box.origin.y + box.size.height, 768.f);
            // From 4:3 on, every seat has room for the widest bubble.
            if (w >= 1024.f) {
                EXPECT_FLOAT_EQ(view->ChatMaxWidth(ctrl->ChairToView(chair)), 520.f);
            }
        }
    }
}

TEST_F(SeatsTest, ChatFromAUserWithoutASeatIsDropped) {
    Make();
    FillTable();
    // The whole node tree is written out as text, so a change to any seat would show, not just one
    // to a node the test thought of.
    const auto before = engine::SceneDump::toText(engine::SceneDump::dumpNode(*view));
    auto stranger = fake->AddUser(90, "x", host::kInvalidChairId);
    fake->frame()->RaiseUserChat({stranger, "hi"});
    // Posting on the bus goes round the controller, so the view's own handler has to cope with a
    // chat that has no user.
    EventEx::PostEvent(FrameEvent::HANDLE_USER_CHAT, host::UserChat{nullptr, "hi"});
    EXPECT_EQ(engine::SceneDump::toText(engine::SceneDump::dumpNode(*view)), before);
}

TEST_F(SeatsTest, FlyingFlagsWaitThenGlideOntoTheSeatsMark) {
    // Pointers to members let one loop cover both flags, pairing the single flying image of the
    // view with the mark inside a seat.
    struct Case {
        std::string_view event;
        engine::ui::ImageView* TukScenePlayer::*flag;
        engine::ui::ImageView* TukScenePlayer::Seat::*mark;
    };
    const Case cases[] = {
        {GameEvent::SET_BANKER, &TukScenePlayer::_BankerFlag, &TukScenePlayer::Seat::_BankerFlag},
        {GameEvent::SET_BLACK5, &TukScenePlayer::_Black5Flag, &TukScenePlayer::Seat::_Black5Flag},
    };
    for (const auto& c : cases) {
        for (int viewId : {1, 3}) {
            SCOPED_TRACE(testing::Message() << c.event << " to view " << viewId);
            Fresh();
            Make();
            FillTable();
            engine::ui::ImageView* flag = (*view).*c.flag;
            // Home is in the space of the flag's parent and the target in world space, so home is
            // converted before the two are put together.
            const engine::Vec2 home = flag->getPosition();
            // The mark may be hidden, but its position is still valid as the place to land.
            const engine::Vec2 target = World(*(view->GetSeat(viewId).*c.mark));
            EventEx::PostEvent(c.event, viewId);
            EXPECT_TRUE(flag->isVisible());
            // This runs 47 frames, about 0.783 s, and the flag must still be waiting at home.
            TickFor(0.78f);
            EXPECT_TRUE(flag->isVisible());
            EXPECT_EQ(flag->getPosition(), home);
            // 13 more frames make 60, exactly 1.0 s.
            TickFor(0.22f);  // 1.0 s: half-way
            EXPECT_TRUE(flag->isVisible());
            const engine::Vec2 half = World(*flag);
            const engine::Vec2 from = flag->getParent()->convertToWorldSpace(home);
            // The tolerance allows for the frame on which the glide began, since the flag may be a
            // step ahead of or behind the exact middle.
            EXPECT_NEAR(half.x, (from.x + target.x) / 2, 12.f);
            EXPECT_NEAR(half.y, (from.y + target.y) / 2, 12.f);
            TickFor(0.22f);  // 1.22 s: landed and gone
            EXPECT_FALSE(flag->isVisible());
            // The flag stays where it landed after it is hidden, so the end point can still be
            // read.
            EXPECT_NEAR(World(*flag).x, target.x, 0.01f);
            EXPECT_NEAR(World(*flag).y, target.y, 0.01f);
            // The next announcement starts from home again.
            EventEx::PostEvent(c.event, viewId);
            // The position goes back as soon as the event is handled, before any tick; otherwise
            // the second flight would start from the seat.
            EXPECT_EQ(flag->getPosition(), home);
        }
    }
}

TEST_F(SeatsTest, TrusteeshipFaceUntilItEndsOrTheSeatIsRefreshed) {
    Make();
    FillTable();
    auto p3 = fake->table->chairs[3];
    const auto& seat = SeatOf(3);
    // The name is kept so that the later checks can tell that this same face came back.
    const std::string own = seat._FaceImg->getImage().name;
    EXPECT_EQ(own, fake->appDelegate.loadFace(p3->GetCustomFace(), p3->GetFaceId()));

    // The payload is the chair, not the view, followed by whether trusteeship begins or ends.
    EventEx::PostEvent(GameEvent::DELEGATE, 3, true);
    EXPECT_EQ(seat._FaceImg->getImage().name, TukScenePlayer::TRUSTEESHIP_FACE);
    // The name alone could be set without a picture behind it, so the loaded frame is checked as
    // well.
    EXPECT_FALSE(seat._FaceImg->getImage().frame == nullptr);
    EventEx::PostEvent(GameEvent::DELEGATE, 3, false);
    EXPECT_EQ(seat._FaceImg->getImage().name, own);

    EventEx::PostEvent(GameEvent::DELEGATE, 3, true);
    // No end of trusteeship is posted here. Refreshing the seat loads the user's own face and so
    // replaces the trusteeship one.
    fake->frame()->RaiseUser(EventType::EVENT_USER_OFFLINE, p3);
    EXPECT_EQ(seat._FaceImg->getImage().name, own);

    // Chairs without a view: nothing changes.
    const auto before = engine::SceneDump::toText(engine::SceneDump::dumpNode(*view));
    EventEx::PostEvent(GameEvent::DELEGATE, 7, true);
    EventEx::PostEvent(GameEvent::DELEGATE, -1, true);
    // Chair 3 does have a view, but the flag is left out of the payload, and an incomplete event
    // must not change the face.
    EventEx::PostEvent(GameEvent::DELEGATE, 3);
    EXPECT_EQ(engine::SceneDump::toText(engine::SceneDump::dumpNode(*view)), before);
}

TEST_F(SeatsTest, SeatEventsWithoutAChairChangeNothing) {
    // The user has no chair yet: no view maps to any chair.
    Make(host::kInvalidChairId);
    // Someone sits at the table, so a refresh that ignored the missing mapping would have a user
    // to show.
    fake->AddUser(30, "p3", 3);
    const auto before = engine::SceneDump::toText(engine::SceneDump::dumpNode(*view));
    for (int v = 0; v < 5; ++v) EventEx::PostEvent(FrameEvent::SET_PLAYER, v);
    EventEx::PostEvent(FrameEvent::SET_ALL_PLAYER);
    // Views run from 0 to 4. The three posts try a number far above, one below and, with 5, the
    // first past the end.
    EventEx::PostEvent(FrameEvent::SET_PLAYER, 9);
    EventEx::PostEvent(FrameEvent::CLEAR_PLAYER, -1);
    EventEx::PostEvent(GameEvent::SET_BANKER, 5);
    EXPECT_EQ(engine::SceneDump::toText(engine::SceneDump::dumpNode(*view)), before);
}

TEST_F(SeatsTest, OfflineAndEmptiedSeats) {
    Make();
    FillTable();
    // The table hands out the user in its general form, so the lines below cast it to the record
    // in order to change it.
    auto p4 = fake->table->chairs[4];
    static_cast<host::GameUserRecord&>(*p4).info().offline = true;
    fake->frame()->RaiseUser(EventType::EVENT_USER_OFFLINE, p4);
    EXPECT_TRUE(SeatOf(4)._OfflineFlag->isVisible());
    static_cast<host::GameUserRecord&>(*p4).info().offline = false;
    fake->frame()->RaiseUser(EventType::EVENT_USER_RECONNECTED, p4);
    EXPECT_FALSE(SeatOf(4)._OfflineFlag->isVisible());
    // A refresh of a chair that has meanwhile emptied clears the seat.
    fake->table->chairs[4] = nullptr;
    EventEx::PostEvent(FrameEvent::SET_PLAYER, static_cast<int>(ctrl->ChairToView(4)));
    EXPECT_FALSE(SeatOf(4)._Node->isVisible());
    EXPECT_EQ(SeatOf(4)._NameText->getString(), "");
}

// The marks come from the game client; the game table view refreshes the seats at a round
// start and when the black five becomes known, the controller whenever a user changes.
TEST_F(SeatsTest, BankerAndBlack5MarksBelongToTheRoundBeingPlayed) {
    // The marks show only while the local user plays, so that user is given the status here;
    // FillTable gives it only to the others.
    Make(2, UserStatus::US_PLAY);
    FillTable(UserStatus::US_PLAY);
    // Each letter is one visible part: B the banker mark, 5 the black five, c the banker's face
    // background, n the normal one. A banker's seat thus reads "Bc" and a plain one "n", and a
    // seat showing both backgrounds would read "cn" and fail.
    auto marks = [&](host::ChairId chair) {
        const auto& s = SeatOf(chair);
        return std::string(s._BankerFlag->isVisible() ? "B" : "") + (s._Black5Flag->isVisible() ? "5" : "") +
               (s._FaceBankerBg->isVisible() ? "c" : "") + (s._FaceNormalBg->isVisible() ? "n" : "");
    };
    Serve(tuk::GameOpcode::SUB_S_GAME_START, tuk::GameStartMsg{3});
    EventEx::PostEvent(FrameEvent::SET_ALL_PLAYER);
    EXPECT_EQ(marks(3), "Bc");
    EXPECT_EQ(marks(1), "n");
    Serve(tuk::GameOpcode::SUB_S_GAME_PLAY, tuk::GamePlayMsg{1});
    // Only this seat is refreshed, so the event carries its view number, cast to give the payload
    // the type int.
    EventEx::PostEvent(FrameEvent::SET_PLAYER, static_cast<int>(ctrl->ChairToView(1)));
    EXPECT_EQ(marks(1), "5c");

    // The round ends; the server names chair 4 the next banker. The users still show as playing
    // until the hall's status changes come in, one seat at a time.
    tuk::GameEndMsg end;
    end.endReason = host::GER_NORMAL;
    end.nextBanker = 4;
    end.black5 = 1;
    Serve(tuk::GameOpcode::SUB_S_GAME_END, end);
    // The client has already stored the next banker. The plain seats below therefore show that the
    // view holds the marks back between rounds, and not that there was no banker to show.
    ASSERT_EQ(ctrl->_GameClient->_BankerChairId, 4);
    EventEx::PostEvent(FrameEvent::SET_ALL_PLAYER);
    for (host::ChairId chair = 0; chair < 5; ++chair) EXPECT_EQ(marks(chair), "n") << chair;

    // The next round starts with that banker.
    Serve(tuk::GameOpcode::SUB_S_GAME_START, tuk::GameStartMsg{4});
    EventEx::PostEvent(FrameEvent::SET_ALL_PLAYER);
    EXPECT_EQ(marks(4), "Bc");
    EXPECT_EQ(marks(3), "n");

    // Once the user no longer plays, no seat wears a mark.
    me->info().status = UserStatus::US_SIT;
    EventEx::PostEvent(FrameEvent::SET_ALL_PLAYER);
    EXPECT_EQ(marks(4), "n");
}

TEST_F(SeatsTest, LeavingTheSceneStopsListeningAndCancelsChatTimers) {
    Make();
    FillTable();
    // The chat starts a bubble timer, so there is one to cancel when the view leaves.
    fake->frame()->RaiseUserChat({fake->table->chairs[3], "hi"});
    auto& scheduler = engine::Director::getInstance().getScheduler();
    ASSERT_GT(scheduler.timerCount(), 0u);
    std::weak_ptr<TukScenePlayer> weak = view;
    // The fixture's reference keeps the view alive while it takes itself out of the scene. It is
    // given up only afterwards, which leaves the view without an owner unless a timer or listener
    // still holds it.
    TukScenePlayer* raw = view.get();
    raw->removeFromParent();
    view.reset();
    Tick(FRAME);
    EXPECT_EQ(scheduler.timerCount(), 0u);
    EXPECT_TRUE(weak.expired());
    // Nobody hears the seat events any more.
    Recorder other(FrameEvent::SET_PLAYER);
    EventEx::PostEvent(FrameEvent::SET_PLAYER, 1);
    EventEx::PostEvent(FrameEvent::CLEAR_ALL_PLAYER);
    // The recorder proves that the event did go out, and so that the silence is the view's. The
    // second post has another name and is not counted.
    EXPECT_EQ(other.payloads.size(), 1u);
}

}  // namespace
