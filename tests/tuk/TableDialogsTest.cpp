// The table's three dialogs as a person meets them: the scene built by the scene manager on the
// recording fake host, a dialog opened through the bus event the manager routes, its controls
// tapped at their centres, time ticked by hand, and what it shows (visibility, texts, images,
// the scene dump) and what it sent (the fake host's record) checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "LogCapture.h"
#include "ShellFixture.h"
#include "engine/AudioEngine.h"
#include "engine/Button.h"
#include "engine/EditBox.h"
#include "engine/FileUtils.h"
#include "engine/ImageView.h"
#include "engine/ListView.h"
#include "engine/ResourceHooks.h"
#include "engine/SceneDump.h"
#include "engine/Text.h"
#include "engine/TextField.h"
#include "host/testing/FakeHost.h"
#include "rules/GameShare.h"
#include "tuk/common/EventEx.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/controller/EventDefine.h"
#include "tuk/controller/TukSceneMgr.h"
#include "tuk/views/PlayerInfoNode.h"
#include "tuk/views/TukChatLayer.h"
#include "tuk/views/TukResultLayer.h"
#include "tuk/views/TukSceneBase.h"
#include "tuk/views/TukScoreLayer.h"

namespace {

using engine::Director;
using engine::Vec2;
using tuk::EventEx;
using tuk::GameResult;
using tuk::PlayerInfoNode;
using tuk::TukChatLayer;
using tuk::TukResultLayer;

// Stands for "nobody" wherever a record names a chair. It lies outside 0..4, so the checks below
// that ask for a chair under 5 take it as none.
constexpr uint16_t NO_CHAIR = 0xFFFF;
// The length of one hand-made tick, in seconds. Waits below are whole numbers of these frames, so
// a wait of 0.5 is 30 ticks.
constexpr float FRAME = 1.f / 60;

// Counts the posts of one bus event and keeps the last payload.
struct Watcher {
    int posts = 0;
    // Starts out empty and is overwritten by a later post, so a check on it speaks of the newest
    // post and goes with a check on the count.
    engine::EventPayload last;
    void Handle(const engine::EventPayload& p) {
        ++posts;
        last = p;
    }
};

// The user "me" in chair 2, four players around; the scene built as the preloader's end builds it.
// Chair c stands at view (c - 2 + 5) mod 5: chair 2 at view 0, 3 at 1, 4 at 2, 0 at 3, 1 at 4.
class TableDialogsTest : public tuktest::ShellFixture {
protected:
    // The order matters: the base fixture resets the engine first, the users sit down and one
    // becomes the session's own, and then the manager is made, so that it is there to answer the
    // event that asks for the scene.
    void SetUp() override {
        ShellFixture::SetUp();
        engine::ResourceHooks::useEngineCaches();
        // Passing null starts over with the silent engine that records what was asked of it, so no
        // sound from an earlier test is counted.
        engine::AudioEngine::setInstance(nullptr);
        const char* names[] = {"东家", "西家", "me", "南家", "北家"};
        // Ids run from 10 to 14 with the chairs, one player in each of the five. The names are the
        // ones Record() and RowChairs() use, which lets a label be traced back to its chair.
        for (uint16_t c = 0; c < 5; ++c) {
            auto u = fake.AddUser(10 + c, names[c], c, host::UserStatus::US_SIT);
            if (c == 2) me = u;
        }
        fake.session.myself = me;
        mgr = tuk::requireEx<tuk::TukSceneMgrModule>(tuk::TukSceneMgrModule::KEY)->New();
        // The scene is built while the event is being posted, which is why the base layer can be
        // asserted on the next line before any tick.
        EventEx::PostEvent(tuk::FrameEvent::SHOW_GAME_SCENE);
        ASSERT_NE(mgr->_SceneBase, nullptr);
        Tick(FRAME);
        // Guards the seat arithmetic the tests below rest on: the user's chair 2 must stand at
        // view 0, or every index into the seat labels would mean another player.
        ASSERT_EQ(mgr->_BaseController->ChairToView(2), 0);
    }
    // The manager is let go before the base fixture resets the director, the caches and the
    // required modules. The hooks and the sound engine go last, so the next test starts without
    // them.
    void TearDown() override {
        mgr.reset();
        ShellFixture::TearDown();
        engine::ResourceHooks::reset();
        engine::AudioEngine::setInstance(nullptr);
    }

    static void Tick(float dt) { Director::getInstance().tick(dt); }
    // Ticks whole frames until the time is covered. The small allowance absorbs the rounding of
    // the summed float: 0.9 s gives 54 frames, and without it a sum that fell just short of 0.9
    // would add a 55th.
    static void TickFor(float seconds) {
        for (float t = 0; t < seconds - 1e-4f; t += FRAME) Tick(FRAME);
    }
    // A tap at the world centre of a node, then a frame.
    static void TapOn(const engine::Node* node) {
        // A failed assertion here leaves this helper, not the test that called it. The test is
        // marked as failed and runs on without the tap having been made.
        ASSERT_NE(node, nullptr);
        const engine::Rect box = node->getWorldBoundingBox();
        TapAt({box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2});
    }
    // The tap goes to whatever lies at that point, as a finger's would, so a control that is
    // covered or off its place fails its test. The frame after it counts towards the time that has
    // passed.
    static void TapAt(Vec2 p) {
        Director::getInstance().tap(p);
        Tick(FRAME);
    }
    // Sends the press and the release, as a real key does, since a listener may wait for either of
    // them. One frame passes afterwards.
    static void BackKey() {
        Director::getInstance().keyPressed(engine::KeyCode::Back);
        Director::getInstance().keyReleased(engine::KeyCode::Back);
        Tick(FRAME);
    }

    // The dialogs of a class on the base layer, bottom to top.
    template <class D>
    std::vector<D*> Dialogs() const {
        // Keeps the order of the layer's children, so the last one found is the topmost. The
        // pointers own nothing: after a step that may close a dialog they must be fetched again.
        std::vector<D*> found;
        for (const auto& child : mgr->_SceneBase->getChildren())
            if (auto* d = dynamic_cast<D*>(child.get())) found.push_back(d);
        return found;
    }
    template <class D>
    D* Only() const {
        // Gives null for none and also for two or more, so a test that asserts the result is not
        // null has shown that exactly one such dialog is open.
        auto all = Dialogs<D>();
        return all.size() == 1 ? all[0] : nullptr;
    }
    // The cast to a reference throws if another engine is installed, so a test can't read an empty
    // record from the wrong one by mistake.
    static const engine::NullAudioEngine& Audio() {
        return dynamic_cast<const engine::NullAudioEngine&>(engine::AudioEngine::instance());
    }
    // The list grows from the last time the engine was replaced. A test that checks more than one
    // round replaces the engine in between, so that one sound is compared with one round.
    static std::vector<std::string> Effects() { return Audio().effectsRequested(); }

    // Names of every node in the scene dump, in dump order.
    static std::vector<std::string> DumpedNames() {
        // Walks the dump from the scene downwards, a parent before its children. Nodes without a
        // name are passed over, but their children are still visited. The walker is a
        // std::function because a lambda has to be named with a type before it can call itself.
        std::vector<std::string> names;
        std::function<void(const engine::SceneDump::Json&)> walk = [&](const engine::SceneDump::Json& n) {
            if (n.contains("name")) names.push_back(n["name"].get<std::string>());
            if (n.contains("children"))
                for (const auto& c : n["children"]) walk(c);
        };
        walk(engine::SceneDump::dumpRunningScene()["scene"]);
        return names;
    }

    // Declared before the manager, so it is destroyed after it: members go in reverse order, and
    // the host the manager talks to must outlive it.
    host::fake::FakeHost fake;
    // The same record the session holds as its own user, kept so that a test can change the user's
    // status while the table is up.
    std::shared_ptr<host::GameUserRecord> me;
    // Holds the manager for the length of a test. TearDown releases it by hand, ahead of the
    // engine.
    std::shared_ptr<tuk::TukSceneMgr> mgr;
};

// ------------------------------------------------------------------------------------- result

// A record of chairs 0..4 with these scores and places; the user in chair 2.
GameResult Record(std::array<int32_t, 5> scores, uint16_t banker = 0, uint16_t black5 = 1,
                  std::array<int, 5> ranks = {3, 4, 1, 2, 5}) {
    // The scores and the places are both indexed by chair, not by row. Places are taken as given
    // and never worked out from the scores, so a test that reads them must pass a set that fits.
    GameResult r;
    const char* names[] = {"东家", "西家", "me", "南家", "北家"};
    for (uint16_t c = 0; c < 5; ++c) r.entries[c] = {c, scores[c], ranks[c], names[c]};
    r.bankerChairId = banker;
    r.black5ChairId = black5;
    // Must agree with the chair the fixture seats the user in, since the title, the sound and the
    // orange row are all judged by this chair's score.
    r.mySelfChairId = 2;
    // A round played to its end. Tests of other endings overwrite this field after the record is
    // made.
    r.endReason = host::GER_NORMAL;
    return r;
}

// The chairs on rows 0..4, read back from the dialog's names.
std::vector<int> RowChairs(const TukResultLayer& d) {
    // Must list the names in the order Record() gives them, because the position found is taken as
    // the chair number. A label that matches none of them becomes -1, which no chair equals.
    const std::vector<std::string> names = {"东家", "西家", "me", "南家", "北家"};
    std::vector<int> chairs;
    for (const auto& row : d._Rows) {
        auto it = std::find(names.begin(), names.end(), row.name->getString());
        chairs.push_back(it == names.end() ? -1 : int(it - names.begin()));
    }
    return chairs;
}

// The dialog is made and filled while the event is handled, but stays hidden. The two waits close
// in on the second from both sides: hidden after 0.9 s, shown after 1.1 s.
TEST_F(TableDialogsTest, ResultShowsOneSecondAfterTheRoundEndWithTitleSoundAndSeatScores) {
    EventEx::PostEvent(tuk::GameEvent::GAME_END, Record({-3, -3, 12, -3, -3}));
    auto* d = Only<TukResultLayer>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getName(), "TukResultLayer");
    // The manager keeps a weak pointer to the dialog it opened last. Several tests below reach the
    // dialog through it.
    EXPECT_EQ(mgr->_ResultLayer.lock().get(), d);
    // Above everything on the base layer, hidden for a second.
    EXPECT_EQ(mgr->_SceneBase->getChildren().back().get(), d);
    EXPECT_FALSE(d->isVisible());
    TickFor(0.9f);
    EXPECT_FALSE(d->isVisible());
    TickFor(0.2f);
    EXPECT_TRUE(d->isVisible());
    // Zero means that no reveal is pending: the timer has run and the manager has forgotten it.
    EXPECT_EQ(mgr->_SchedulerShowResultLayer, 0u);
    EXPECT_EQ(d->getOpacity(), 200);  // the dimmed backdrop

    EXPECT_EQ(d->_ResultTitle->getImage().name, TukResultLayer::TITLE_WIN);
    EXPECT_EQ(d->_ResultBg->getImage().name, TukResultLayer::TABLE_WIN);
    // One sound and no second one at the reveal: the record is read after the dialog has been
    // shown and still holds a single entry.
    EXPECT_EQ(Effects(), std::vector<std::string>{"sound/game_win.mp3"});
    // The user's .12 by the user's own seat, the others' /3 by theirs.
    EXPECT_EQ(d->_SeatScores[0]->getString(), ".12");
    // The seat labels are indexed by view, and view 0 is chair 2 with its 12. The sign picks the
    // digit image as well as the leading character, so both are checked.
    EXPECT_EQ(d->_SeatScores[0]->getCharMap().name, TukResultLayer::NUM_POSITIVE);
    for (int v = 1; v < 5; ++v) {
        EXPECT_EQ(d->_SeatScores[v]->getString(), "/3") << v;
        EXPECT_EQ(d->_SeatScores[v]->getCharMap().name, TukResultLayer::NUM_NEGATIVE) << v;
    }
    // Scripts find it by its class name.
    auto names = DumpedNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "TukResultLayer"), names.end());
}

// The first view names each seat's score: the nickname of the chair whose score it is, under it.
TEST_F(TableDialogsTest, EachSeatsScoreHasItsPlayersNameUnderIt) {
    // The five scores all differ, so a name set beside another player's score can't pass by
    // chance, as it could with four equal losses.
    const std::array<int32_t, 5> scores = {-1, -2, 12, -4, -5};
    const char* names[] = {"东家", "西家", "me", "南家", "北家"};
    EventEx::PostEvent(tuk::GameEvent::GAME_END, Record(scores));
    auto* d = Only<TukResultLayer>();
    ASSERT_NE(d, nullptr);
    TickFor(1.1f);
    ASSERT_TRUE(d->isVisible());
    for (int v = 0; v < 5; ++v) {
        SCOPED_TRACE(v);
        const engine::ui::Text* name = d->_SeatNames[v];
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->getName(), "seat_name_" + std::to_string(v));
        // Whichever chair the seat shows, its name and its score are that chair's.
        const auto chair =
            std::find(std::begin(names), std::end(names), name->getString()) - std::begin(names);
        // A name that isn't found gives the index 5, one past the end. The assertion stops here
        // before the scores are read with it.
        ASSERT_LT(chair, 5) << name->getString();
        EXPECT_EQ(d->_SeatScores[v]->getString(), TukResultLayer::ScoreText(scores[chair]));
        const engine::ui::TextAtlas& score = *d->_SeatScores[v];
        EXPECT_EQ(name->getPosition().x, score.getPosition().x);
        // The number's lower edge is its position less its height times the anchor. With an anchor
        // of 0.5 that is half the height below the position, and the name must start lower still.
        EXPECT_LT(name->getPosition().y,
                  score.getPosition().y - TukResultLayer::NUM_HEIGHT * score.getAnchorPoint().y)
            << "under the number";
    }
    EXPECT_EQ(d->_SeatNames[0]->getString(), "me") << "the user's own seat";
}

// The title, the table image and the sound follow the sign of the user's score alone: a single
// point is a full win or loss, and exactly 0 is a tie. The seat text of a tie takes the positive
// form, ".0".
TEST_F(TableDialogsTest, TitleTableAndSoundFollowTheUsersScore) {
    struct Case {
        int32_t own;
        const char* title;
        const char* table;
        const char* sound;
        const char* seatText;
    };
    const Case cases[] = {
        {12, TukResultLayer::TITLE_WIN, TukResultLayer::TABLE_WIN, "sound/game_win.mp3", ".12"},
        {-12, TukResultLayer::TITLE_FAIL, TukResultLayer::TABLE_FAIL, "sound/game_lost.mp3", "/12"},
        {0, TukResultLayer::TITLE_TIE, TukResultLayer::TABLE_TIE, "sound/game_end.mp3", ".0"},
        {1, TukResultLayer::TITLE_WIN, TukResultLayer::TABLE_WIN, "sound/game_win.mp3", ".1"},
        {-1, TukResultLayer::TITLE_FAIL, TukResultLayer::TABLE_FAIL, "sound/game_lost.mp3", "/1"},
    };
    for (const Case& c : cases) {
        // Each case needs an empty sound record, as the check below expects exactly one entry.
        engine::AudioEngine::setInstance(nullptr);
        // Chair 4 takes the opposite score, so the round adds up to 0: for 12 the others get 0 and
        // chair 4 gets -12.
        EventEx::PostEvent(tuk::GameEvent::GAME_END, Record({0, 0, c.own, 0, -c.own}));
        // Fetched through the manager, and checked before any time has passed: the title, the
        // sound and the texts are settled when the event is handled, not at the reveal.
        auto* d = mgr->_ResultLayer.lock().get();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->_ResultTitle->getImage().name, c.title) << c.own;
        EXPECT_EQ(d->_ResultBg->getImage().name, c.table) << c.own;
        EXPECT_EQ(Effects(), std::vector<std::string>{c.sound}) << c.own;
        EXPECT_EQ(d->_SeatScores[0]->getString(), c.seatText) << c.own;
        TickFor(1.1f);
        // The dialog has to be shown and closed before the next case, or the following round end
        // would meet one still open and add a second.
        BackKey();
        EXPECT_TRUE(Dialogs<TukResultLayer>().empty()) << c.own;
    }
}

TEST_F(TableDialogsTest, ScoreGlyphTexts) {
    struct Case {
        int32_t score;
        const char* text;
        const char* image;
    };
    // The first character stands for the sign, "." from 0 upwards and "/" below it, and the digits
    // follow without a minus. The last case is the lowest 32-bit value, whose positive counterpart
    // doesn't fit in 32 bits, so its digits can't be had by negating it as an int32_t. It is
    // written as a subtraction because the literal 2147483648 is no int.
    const Case cases[] = {
        {12, ".12", TukResultLayer::NUM_POSITIVE},
        {-12, "/12", TukResultLayer::NUM_NEGATIVE},
        {0, ".0", TukResultLayer::NUM_POSITIVE},
        {2147483647, ".2147483647", TukResultLayer::NUM_POSITIVE},
        {-2147483647 - 1, "/2147483648", TukResultLayer::NUM_NEGATIVE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TukResultLayer::ScoreText(c.score), c.text);
        // Compared as text, since two char pointers could differ in address and still name the
        // same image.
        EXPECT_STREQ(TukResultLayer::ScoreImage(c.score), c.image);
    }
}

// Rows go by falling score. When the user's own score is 0, the banker trades places with the
// chair on the first row and the black-five holder with the one on the next, or on the first if
// there is no banker. It is a swap, not a shift: with scores 10, 5, 0, -5, -10 and banker 3, the
// order 0, 1, 2, 3, 4 becomes 3, 1, 2, 0, 4.
TEST_F(TableDialogsTest, RowOrderAndMarks) {
    struct Case {
        const char* what;
        std::array<int32_t, 5> scores;
        uint16_t banker, black5;
        std::vector<int> rows;     // chairs on rows 0..4; -1 where any of the equal scores may stand
        // Besides a row and -1, a case may say -2, where equal scores leave open which row the
        // mark lands on. It is then checked only against the chair standing on that row.
        int bankerRow, black5Row;  // -1: no such mark anywhere
    };
    // A case is a tie when the third score, the user's, is 0, whatever the others hold. In the
    // fourth case chair 0 leads with 30, yet banker 1 with -20 goes above it, because the user has
    // 0.
    const Case cases[] = {
        {"highest first", {-5, 20, -5, -5, -5}, 0, 3, {1, -1, -1, -1, -1}, -2, -2},
        {"plain score order", {7, -1, 3, 9, -18}, 4, 0, {3, 0, 2, 1, 4}, 4, 1},
        {"tie: banker who holds the black five goes first",
         {10, 5, 0, -5, -10},
         4,
         4,
         {4, -1, -1, -1, -1},
         0,
         0},
        {"tie: banker first, black-five holder second, though it led the scores",
         {30, -20, 0, -5, -5},
         1,
         0,
         {1, 0, -1, -1, -1},
         0,
         1},
        {"tie: the black five never known, the banker still first",
         {10, 5, 0, -5, -10},
         3,
         NO_CHAIR,
         {3, 1, 2, 0, 4},
         0,
         -1},
        {"tie: no banker, the black-five holder takes the first row",
         {10, 5, 0, -5, -10},
         NO_CHAIR,
         4,
         {4, 1, 2, 3, 0},
         -1,
         0},
        {"tie: neither there, plain score order",
         {10, 5, 0, -5, -10},
         NO_CHAIR,
         NO_CHAIR,
         {0, 1, 2, 3, 4},
         -1,
         -1},
        {"a chair outside the table counts as none", {10, 5, 0, -5, -10}, 7, 9, {0, 1, 2, 3, 4}, -1, -1},
        {"not a tie: the black five unknown changes no order",
         {-10, 5, 10, -5, 0},
         1,
         NO_CHAIR,
         {2, 1, 4, 3, 0},
         1,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameResult r = Record(c.scores, c.banker, c.black5);
        // The order is asked for directly as well as read from the dialog, so a fault in the
        // sorting can be told from one in the filling of the rows.
        const auto order = TukResultLayer::OrderRows(r);
        EventEx::PostEvent(tuk::GameEvent::GAME_END, r);
        auto* d = mgr->_ResultLayer.lock().get();
        ASSERT_NE(d, nullptr);
        const auto chairs = RowChairs(*d);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(chairs[i], order[i]) << "row " << i;
            // Rows marked -1 hold equal scores or chairs moved by the swaps, and are compared with
            // the computed order alone.
            if (c.rows[i] >= 0) {
                EXPECT_EQ(chairs[i], c.rows[i]) << "row " << i;
            }
        }
        // Marks: each at most once, on the row the case says (-2: on the banker's/holder's row).
        int bankers = 0, black5s = 0;
        for (int i = 0; i < 5; ++i) {
            const auto& row = d->_Rows[i];
            // The bound comes first so that a chair outside the table, such as 7 or the "nobody"
            // value, never counts as being on a row.
            const bool isBanker = c.banker < 5 && chairs[i] == c.banker;
            const bool isBlack5 = c.black5 < 5 && chairs[i] == c.black5;
            EXPECT_EQ(row.flagBanker->isVisible(), isBanker) << "row " << i;
            EXPECT_EQ(row.flagBlack5->isVisible(), isBlack5) << "row " << i;
            bankers += row.flagBanker->isVisible();
            black5s += row.flagBlack5->isVisible();
            if (isBanker && c.bankerRow != -2) {
                EXPECT_EQ(i, c.bankerRow);
            }
            if (isBlack5 && c.black5Row != -2) {
                EXPECT_EQ(i, c.black5Row);
            }
            // A banker mark alone on its row stands in the first mark's place; beside the
            // black-five mark it keeps its own.
            if (isBanker) {
                // With both marks on one row the banker's stays at its own place. Alone, it moves
                // over to where the hidden black-five mark stands, so no gap is left before it.
                const Vec2 expected = isBlack5 ? row.bankerPlace : row.flagBlack5->getPosition();
                EXPECT_FLOAT_EQ(row.flagBanker->getPosition().x, expected.x) << "row " << i;
            }
        }
        // The row checks above would pass if the banker's chair stood on no row at all, since no
        // mark would be expected anywhere. The totals catch that: a chair at the table must have
        // been marked once.
        EXPECT_EQ(bankers, c.banker < 5 ? 1 : 0);
        EXPECT_EQ(black5s, c.black5 < 5 ? 1 : 0);
        BackKey();
    }
}

// The places are given by chair and must follow the players to their rows: chair 4 has -4 and
// place 4, chair 3 has -6 and place 5, so they change over between the record and the table.
TEST_F(TableDialogsTest, RowsShowNamesPlacesAndScoresWithTheUsersRowInOrange) {
    EventEx::PostEvent(tuk::GameEvent::GAME_END, Record({-2, 4, 8, -6, -4}, 0, 1, {3, 2, 1, 5, 4}));
    auto* d = Only<TukResultLayer>();
    ASSERT_NE(d, nullptr);
    const struct {
        const char* name;
        const char* place;
        const char* score;
    } rows[] = {{"me", "1", ".8"},
                {"西家", "2", ".4"},
                {"东家", "3", "/2"},
                {"北家", "4", "/4"},
                {"南家", "5", "/6"}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(d->_Rows[i].name->getString(), rows[i].name) << i;
        EXPECT_EQ(d->_Rows[i].ranking->getString(), rows[i].place) << i;
        EXPECT_EQ(d->_Rows[i].score->getString(), rows[i].score) << i;
        const auto orange = TukResultLayer::ORANGE;
        const bool mine = i == 0;
        for (const engine::ui::Text* t : {d->_Rows[i].name, d->_Rows[i].ranking}) {
            const auto col = t->getTextColor();
            // The colour test is itself compared with whether the row is the user's, so orange is
            // required on the first row and forbidden on the other four.
            EXPECT_EQ(col.r == orange.r && col.g == orange.g && col.b == orange.b, mine) << i;
        }
    }
}

// A place of 0 in the record means none was given, and the row then shows an empty text while the
// names stay. The title still follows the user's score, here 2, so a round someone left can read
// as a win.
TEST_F(TableDialogsTest, ARoundAPlayerLeftShowsNoPlacesAndADismissalReadsAsATie) {
    GameResult left = Record({-9, 3, 2, 2, 2}, 0, 1, {0, 0, 0, 0, 0});
    left.endReason = host::GER_USER_LEFT;
    left.leftChairId = 0;
    EventEx::PostEvent(tuk::GameEvent::GAME_END, left);
    auto* d = mgr->_ResultLayer.lock().get();
    ASSERT_NE(d, nullptr);
    for (const auto& row : d->_Rows) {
        EXPECT_EQ(row.ranking->getString(), "");
        EXPECT_FALSE(row.name->getString().empty());
    }
    EXPECT_EQ(d->_ResultTitle->getImage().name, TukResultLayer::TITLE_WIN);
    BackKey();

    // A dismissal carries no scores: every score stays 0.
    engine::AudioEngine::setInstance(nullptr);
    GameResult dismissed = Record({0, 0, 0, 0, 0});
    dismissed.endReason = host::GER_DISMISS;
    EventEx::PostEvent(tuk::GameEvent::GAME_END, dismissed);
    // Fetched again, because the second round end may have put another dialog in the place of the
    // first.
    d = mgr->_ResultLayer.lock().get();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->_ResultTitle->getImage().name, TukResultLayer::TITLE_TIE);
    EXPECT_EQ(Effects(), std::vector<std::string>{"sound/game_end.mp3"});
    for (int v = 0; v < 5; ++v) EXPECT_EQ(d->_SeatScores[v]->getString(), ".0");
}

TEST_F(TableDialogsTest, ASecondRoundEndDuringTheRevealReplacesTheHiddenDialog) {
    EventEx::PostEvent(tuk::GameEvent::GAME_END, Record({-3, -3, 12, -3, -3}));
    // A weak pointer, so the test itself doesn't keep the replaced dialog alive and can see at the
    // end that it was freed.
    std::weak_ptr<TukResultLayer> first = mgr->_ResultLayer;
    TickFor(0.5f);
    EventEx::PostEvent(tuk::GameEvent::GAME_END, Record({3, 3, -12, 3, 3}));
    auto dialogs = Dialogs<TukResultLayer>();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_NE(dialogs[0], first.lock().get());
    EXPECT_EQ(dialogs[0]->_SeatScores[0]->getString(), "/12");
    // The earlier reveal is gone: nothing shows at the first round end's second.
    TickFor(0.6f);
    // 1.1 s after the first round end but 0.6 s after the second. A reveal left over from the
    // first would have shown something by now. The next half second brings the second to 1.1 s.
    EXPECT_FALSE(dialogs[0]->isVisible());
    EXPECT_TRUE(first.expired());
    TickFor(0.5f);
    EXPECT_TRUE(dialogs[0]->isVisible());
}

TEST_F(TableDialogsTest, LeavingBeforeTheRevealMeansTheResultNeverShows) {
    EventEx::PostEvent(tuk::GameEvent::GAME_END, Record({-3, -3, 12, -3, -3}));
    // A strong pointer this time: the dialog must outlive its scene, so that its visibility can
    // still be asked after the time for the reveal has passed.
    auto dialog = mgr->_ResultLayer.lock();
    ASSERT_TRUE(dialog);
    TickFor(0.5f);
    // The host takes the table scene down: the base layer leaves and the visit ends.
    Director::getInstance().replaceScene(engine::Scene::create());
    Tick(FRAME);
    // The pending reveal is dropped when the scene leaves, not merely ignored when it comes due.
    // The two seconds after it show that nothing fires late.
    EXPECT_EQ(mgr->_SchedulerShowResultLayer, 0u);
    TickFor(2.f);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(TableDialogsTest, ResultControls) {
    auto watchMatch = std::make_shared<Watcher>();
    auto watchReset = std::make_shared<Watcher>();
    EventEx::AddEvent(tuk::ClickEvent::MATCH_TABLE, watchMatch, &Watcher::Handle);
    EventEx::AddEvent(tuk::ClickEvent::RESET_GAME_VIEW, watchReset, &Watcher::Handle);
    // Opens a result and waits until it can be tapped. It gives null unless exactly one is open,
    // so each part below also proves that the part before it closed its dialog.
    auto open = [&] {
        EventEx::PostEvent(tuk::GameEvent::GAME_END, Record({-3, -3, 12, -3, -3}));
        TickFor(1.1f);
        return Only<TukResultLayer>();
    };

    // Taps off the controls keep it open and the table hidden behind it.
    auto* d = open();
    ASSERT_NE(d, nullptr);
    TapAt({20, 20});
    TapOn(d->_PanelBg);
    ASSERT_EQ(Only<TukResultLayer>(), d);
    // The seat table starts hidden, and the taps beside the controls must not have opened it.
    // Tapping the image opens it, and a second tap doesn't close it again.
    EXPECT_FALSE(d->_ResultBg->isVisible());
    TapOn(d->_ResultInfoImg);
    EXPECT_TRUE(d->_ResultBg->isVisible());
    TapOn(d->_ResultInfoImg);
    EXPECT_TRUE(d->_ResultBg->isVisible());  // it stays shown
    me->info().status = host::UserStatus::US_SIT;
    TapOn(d->_ReadyBtn);
    EXPECT_TRUE(Dialogs<TukResultLayer>().empty());
    EXPECT_EQ(fake.session.readyRequests, 1);

    // Another table: asked for a second later, the click posted with the button.
    d = open();
    ASSERT_NE(d, nullptr);
    TapOn(d->_ResultInfoImg);
    auto* matchBtn = d->_MatchTableBtn;
    // Counted from here, so the checks below speak of what this button adds and not of requests
    // made earlier.
    const size_t sitDowns = fake.session.sitDowns.size();
    TapOn(matchBtn);
    EXPECT_TRUE(Dialogs<TukResultLayer>().empty());
    EXPECT_EQ(watchMatch->posts, 1);
    // The pointer is compared by address and not followed, which is why it could be kept from
    // before the dialog closed.
    EXPECT_EQ(watchMatch->last.get<engine::ui::Widget*>(), matchBtn);
    // Nothing has been sent yet, although the dialog is already gone. The request goes out once in
    // the 1.1 s that follow.
    EXPECT_EQ(fake.session.sitDowns.size(), sitDowns);
    TickFor(1.1f);
    EXPECT_EQ(fake.session.sitDowns.size(), sitDowns + 1);

    // Continue: the table is cleared, nothing is sent.
    d = open();
    ASSERT_NE(d, nullptr);
    const int ready = fake.session.readyRequests;
    TapOn(d->_ContinueBtn);
    EXPECT_TRUE(Dialogs<TukResultLayer>().empty());
    EXPECT_EQ(watchReset->posts, 1);
    EXPECT_TRUE(watchReset->last.isNone());
    EXPECT_EQ(fake.session.readyRequests, ready);
    // Waits as long as the request for another table took, so that one sent late by this button
    // would be seen as well.
    TickFor(1.1f);
    EXPECT_EQ(fake.session.sitDowns.size(), sitDowns + 1);
    EXPECT_TRUE(fake.session.chats.empty());
    EXPECT_EQ(fake.messageBoxes.shown().size(), 0u);

    // The back key closes it and does not start leaving the table.
    d = open();
    ASSERT_NE(d, nullptr);
    BackKey();
    EXPECT_TRUE(Dialogs<TukResultLayer>().empty());
    EXPECT_EQ(fake.messageBoxes.shown().size(), 0u);
}

// A closed result isn't thrown away: the next round end fills the same dialog. Whatever round one
// left behind must therefore be set again or cleared, and a newly made dialog filled with the same
// record is the measure for it.
TEST_F(TableDialogsTest, AClosedResultIsFilledAgainForTheNextRoundAsANewOneWouldBe) {
    // Round one: the user wins as banker with the black five; every seat gets a score, the
    // table is opened, the back key closes it.
    EventEx::PostEvent(tuk::GameEvent::GAME_END, Record({-3, -3, 12, 3, 3}, 2, 2));
    TickFor(1.1f);
    TukResultLayer* first = Only<TukResultLayer>();
    ASSERT_NE(first, nullptr);
    TapOn(first->_ResultInfoImg);
    BackKey();
    ASSERT_TRUE(Dialogs<TukResultLayer>().empty());

    // A back key listener registered since: a dialog made now would answer the key before it.
    int laterListenerKeys = 0;
    auto later = engine::EventListenerKeyboard::create();
    later->onKeyReleased = [&](engine::KeyCode, engine::Event*) { ++laterListenerKeys; };
    Director::getInstance().getEventDispatcher().addEventListenerWithSceneGraphPriority(later,
                                                                                        mgr->_SceneBase);

    // Round two: a loss, another banker and black-five holder, and a record without chair 4
    // (its seat's label stays empty).
    GameResult two = Record({5, -4, -2, 1, 0}, 0, 1, {1, 5, 4, 2, 3});
    // Chair 4 stands at view (4 - 2 + 5) mod 5 = 2, so the third seat label is the one left empty.
    // In round one it held a score, which must not remain.
    two.entries[4].chairId = NO_CHAIR;
    EventEx::PostEvent(tuk::GameEvent::GAME_END, two);
    TickFor(1.1f);
    TukResultLayer* again = Only<TukResultLayer>();
    ASSERT_EQ(again, first);  // the same dialog, filled again

    // Nothing of round one shows: the dialog reads as one made for round two.
    auto resultClass = tuk::requireEx<tuk::TukResultLayerModule>(tuk::TukResultLayerModule::KEY);
    // Made and filled directly, without the manager, and never added to the scene, so it holds
    // round two's state and nothing else.
    auto fresh = resultClass->New();
    fresh->SetResultInfo(two);
    EXPECT_EQ(engine::SceneDump::toText(engine::SceneDump::dumpNode(*again)),
              engine::SceneDump::toText(engine::SceneDump::dumpNode(*fresh)));
    // The colours are also compared directly. The user led round one and stood on the first row in
    // orange, but has -2 in round two, below chair 0's 5, so the first row must have lost the
    // colour.
    for (int r = 0; r < TukResultLayer::PLAYER_COUNT; ++r) {
        EXPECT_EQ(again->_Rows[r].name->getTextColor(), fresh->_Rows[r].name->getTextColor()) << r;
        EXPECT_EQ(again->_Rows[r].ranking->getTextColor(), fresh->_Rows[r].ranking->getTextColor()) << r;
    }
    EXPECT_EQ(again->_SeatScores[2]->getString(), "");
    EXPECT_EQ(again->_SeatScores[2]->getCharMap().name, fresh->_SeatScores[2]->getCharMap().name);
    // The table was opened in round one. Filling the dialog again has to hide it, as it is hidden
    // in a new one.
    EXPECT_FALSE(again->_ResultBg->isVisible());

    BackKey();
    EXPECT_TRUE(Dialogs<TukResultLayer>().empty());
    // The refilled dialog must take the back key ahead of a listener registered after it was first
    // made, and keep the key from going further.
    EXPECT_EQ(laterListenerKeys, 0);
    EXPECT_EQ(fake.messageBoxes.shown().size(), 0u);
}

// A hidden result is replaced by the next round end, but one the user is looking at is left alone
// with its own numbers. The new one is added above it.
TEST_F(TableDialogsTest, AResultStillOpenAtTheNextRoundEndStaysAndANewOneComes) {
    EventEx::PostEvent(tuk::GameEvent::GAME_END, Record({-3, -3, 12, -3, -3}));
    TickFor(1.1f);
    TukResultLayer* open = Only<TukResultLayer>();
    ASSERT_NE(open, nullptr);
    EventEx::PostEvent(tuk::GameEvent::GAME_END, Record({3, 3, -12, 3, 3}));
    TickFor(1.1f);
    auto dialogs = Dialogs<TukResultLayer>();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0], open);
    EXPECT_EQ(open->_SeatScores[0]->getString(), ".12");
    EXPECT_EQ(dialogs[1]->_SeatScores[0]->getString(), "/12");
}

TEST_F(TableDialogsTest, AfterTheWindowChangedShapeTheNextResultIsMadeForIt) {
    EventEx::PostEvent(tuk::GameEvent::GAME_END, Record({-3, -3, 12, -3, -3}));
    TickFor(1.1f);
    std::weak_ptr<TukResultLayer> first = mgr->_ResultLayer;
    BackKey();
    ASSERT_TRUE(Dialogs<TukResultLayer>().empty());
    const engine::Size before = Director::getInstance().getVisibleSize();
    Director::getInstance().setWindowSize(1024, 768);
    const engine::Size after = Director::getInstance().getVisibleSize();
    // Makes sure that the new window really changes the visible size. Without that the dialog kept
    // from before would fit, and the checks below would prove nothing.
    ASSERT_NE(after, before);
    EventEx::PostEvent(tuk::GameEvent::GAME_END, Record({3, 3, -12, 3, 3}));
    TukResultLayer* d = Only<TukResultLayer>();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->getContentSize(), after);
    // The dialog made for the old size has been released, not merely passed over: nothing holds it
    // once the new one is made.
    EXPECT_TRUE(first.expired());
}

// A payload of the wrong type and a missing payload are both refused with one error each, and the
// manager goes on to accept a proper record afterwards.
TEST_F(TableDialogsTest, AResultEventWithoutARecordOpensNothing) {
    tuktest::LogCapture log(0);
    EventEx::PostEvent(tuk::GameEvent::GAME_END, 7);
    EventEx::PostEvent(tuk::GameEvent::GAME_END);
    EXPECT_TRUE(Dialogs<TukResultLayer>().empty());
    EXPECT_EQ(log.texts(spdlog::level::err).size(), 2u);
    // A pointer to a record serves as well as a copy.
    const GameResult r = Record({-3, -3, 12, -3, -3});
    EventEx::PostEvent(tuk::GameEvent::GAME_END, &r);
    EXPECT_EQ(Dialogs<TukResultLayer>().size(), 1u);
}

// --------------------------------------------------------------------------------------- chat

// A table sat at for ever: the score table keeps the newest rows, numbered as the rounds were,
// and totals over every round, dropped rows included.
TEST_F(TableDialogsTest, TheScoreTableShowsTheNewestRoundsAndTotalsOverAllOfThem) {
    // Rounds are added straight to the client's score record, which spares playing them. Only the
    // table that shows the record is under test.
    auto& scores = mgr->_BaseController->_GameClient->_Scores;
    // Three more rounds than there are rows, so rounds 1 to 3 drop out and round 4 is the oldest
    // one still shown.
    const size_t played = tuk::ScoreRecord::kRows + 3;
    for (size_t r = 1; r <= played; ++r) {
        GameResult result;
        for (uint16_t c = 0; c < 5; ++c) {
            // In round r the user gets r points and the other chairs -1 each, so a row's score
            // tells which round it belongs to.
            result.entries[c].score = c == 2 ? static_cast<int32_t>(r) : -1;
            // The nickname carries the round number, which shows whose name the heading takes: the
            // one from the latest round.
            result.entries[c].nickName = "seat" + std::to_string(c) + "-" + std::to_string(r);
        }
        scores.Add(result);
    }
    ASSERT_EQ(scores.rows.size(), tuk::ScoreRecord::kRows);
    mgr->ShowScoreTableLayer();
    Tick(FRAME);
    const auto dialogs = Dialogs<tuk::TukScoreLayer>();
    ASSERT_EQ(dialogs.size(), 1u);
    const auto& items = dialogs[0]->_List->getItems();
    ASSERT_EQ(items.size(), tuk::ScoreRecord::kRows);
    const auto text = [](const engine::Node& row, const std::string& name) {
        // A missing label gives a text that matches no expected value, so the comparison fails and
        // says so where following a null pointer would end the run.
        const auto* t = row.getChildByName<engine::ui::Text>(name);
        return t ? t->getString() : std::string("(none)");
    };
    EXPECT_EQ(text(*items.front(), "score_row_round"), "4");
    EXPECT_EQ(text(*items.front(), "score_row_cell_2"), "+4");
    EXPECT_EQ(text(*items.back(), "score_row_round"), std::to_string(played));
    // The user's points add up as 1 + 2 + ... + n = n(n + 1) / 2, as 5 rounds make 15. A total
    // over the visible rows alone would be 6 lower, the points of the three dropped rounds.
    EXPECT_EQ(dialogs[0]->_Totals[2]->getString(), "+" + std::to_string(played * (played + 1) / 2));
    EXPECT_EQ(dialogs[0]->_Totals[0]->getString(), "-" + std::to_string(played));
    EXPECT_EQ(dialogs[0]->_HeadNames[4]->getString(), "seat4-" + std::to_string(played));
}

// A second request doesn't reuse or replace the open dialog. Both stand on the layer, and the back
// key has to reach the upper one without closing the lower.
TEST_F(TableDialogsTest, ChatButtonOpensADialogEachTimeWithTheTenPhrases) {
    EventEx::PostEvent(tuk::ClickEvent::SHOW_CHAT_LAYER, 1);
    EventEx::PostEvent(tuk::ClickEvent::SHOW_CHAT_LAYER, 1);
    auto chats = Dialogs<TukChatLayer>();
    ASSERT_EQ(chats.size(), 2u);
    EXPECT_EQ(mgr->_SceneBase->getChildren().back().get(), chats[1]);  // the newer on top
    auto* d = chats[1];
    EXPECT_EQ(d->getName(), "TukChatLayer");
    EXPECT_EQ(d->getOpacity(), 0);
    ASSERT_NE(d->_ChatListView, nullptr);
    ASSERT_EQ(d->_ChatListView->getItemCount(), size_t(tuk::GameShare::GAME_CHAT_COUNT));
    for (int i = 0; i < tuk::GameShare::GAME_CHAT_COUNT; ++i) {
        // The cast gives null for an item that isn't a plain text, and the assertion stops before
        // it is read.
        auto* item = dynamic_cast<engine::ui::Text*>(d->_ChatListView->getItem(i));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->getString(), tuk::GameShare::STRING_GAME_CHAT[i]) << i;
        EXPECT_FLOAT_EQ(item->getContentSize().width, TukChatLayer::ITEM_WIDTH);
        EXPECT_FLOAT_EQ(item->getContentSize().height, 52);
    }
    EXPECT_EQ(tuk::GameShare::STRING_GAME_CHAT[2], "你的牌打得太好了！");
    // The back key closes the top one first.
    BackKey();
    ASSERT_EQ(Dialogs<TukChatLayer>().size(), 1u);
    EXPECT_EQ(Dialogs<TukChatLayer>()[0], chats[0]);
    auto names = DumpedNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "TukChatLayer"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), TukChatLayer::EDIT_BOX_NAME), names.end());
    // The layout's own text field must be gone from the scene, as the edit box was put in its
    // place. Two fields would otherwise lie on one spot.
    EXPECT_EQ(std::find(names.begin(), names.end(), "chat_msg_textField"), names.end());
}

TEST_F(TableDialogsTest, EntryFieldTakesTheTemplatesPlace) {
    EventEx::PostEvent(tuk::ClickEvent::SHOW_CHAT_LAYER, 1);
    auto* d = Only<TukChatLayer>();
    ASSERT_NE(d, nullptr);
    auto* box = d->_ChatMsgEditBox;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->getParent(), d->_ChatTextBg);
    // The template is looked for under the same background that now holds the edit box, so it was
    // removed and not just hidden.
    EXPECT_EQ(d->_ChatTextBg->findByName("chat_msg_textField"), nullptr);
    EXPECT_EQ(box->getMaxLength(), 35u);
    EXPECT_EQ(box->getReturnType(), engine::ui::EditBox::KeyboardReturnType::DONE);
    EXPECT_EQ(box->getBackgroundImage().name, "nil.png");
    EXPECT_EQ(box->getPlaceHolder(), "请输入聊天内容");
    EXPECT_FLOAT_EQ(box->getFontSize(), 24);
    EXPECT_FLOAT_EQ(box->getContentSize().width, 470);
    EXPECT_FLOAT_EQ(box->getPosition().x, 250);
}

// The dialog closes 0.1 s after the pick. Three taps at one frame each make 0.05 s, so it is still
// open when the extra taps are checked, and the wait after them carries it past the limit.
TEST_F(TableDialogsTest, PickingAPhraseSendsItAndClosesATenthOfASecondLater) {
    EventEx::PostEvent(tuk::ClickEvent::SHOW_CHAT_LAYER, 1);
    auto* d = Only<TukChatLayer>();
    ASSERT_NE(d, nullptr);
    TapOn(d->_ChatListView->getItem(2));
    ASSERT_EQ(fake.session.chats.size(), 1u);
    EXPECT_EQ(fake.session.chats[0].receiver, 0);
    EXPECT_EQ(fake.session.chats[0].text, "你的牌打得太好了！");
    EXPECT_EQ(fake.session.chats[0].style, 0);
    EXPECT_EQ(Only<TukChatLayer>(), d);  // the selection is seen
    // Another phrase in the tenth of a second, and the send button, send nothing more.
    TapOn(d->_ChatListView->getItem(0));
    // The field is filled on purpose: with an empty one the send button would send nothing anyway,
    // and the check would say nothing about the closing dialog.
    d->_ChatMsgEditBox->setText("还有");
    TapOn(d->_SendChatBtn);
    EXPECT_EQ(fake.session.chats.size(), 1u);
    EXPECT_EQ(Only<TukChatLayer>(), d);
    TickFor(0.1f);
    EXPECT_TRUE(Dialogs<TukChatLayer>().empty());
    EXPECT_EQ(fake.session.chats.size(), 1u);
}

TEST_F(TableDialogsTest, TypedTextGoesOutWithTheSendButton) {
    EventEx::PostEvent(tuk::ClickEvent::SHOW_CHAT_LAYER, 1);
    auto* d = Only<TukChatLayer>();
    ASSERT_NE(d, nullptr);
    // Empty: nothing sent, the dialog stays.
    TapOn(d->_SendChatBtn);
    EXPECT_TRUE(fake.session.chats.empty());
    ASSERT_EQ(Only<TukChatLayer>(), d);

    TapOn(d->_ChatMsgEditBox);
    ASSERT_TRUE(d->_ChatMsgEditBox->isEditing());
    // The text goes to the field being edited, so the tap above and the check that it is editing
    // have to come first.
    engine::ui::TextInput::insertText("加油 ok");
    // The return key only ends typing.
    engine::ui::TextInput::returnKey();
    EXPECT_FALSE(d->_ChatMsgEditBox->isEditing());
    EXPECT_TRUE(fake.session.chats.empty());
    ASSERT_EQ(Only<TukChatLayer>(), d);

    TapOn(d->_SendChatBtn);
    ASSERT_EQ(fake.session.chats.size(), 1u);
    EXPECT_EQ(fake.session.chats[0].text, "加油 ok");
    // Unlike a picked phrase, typed text closes the dialog within the frame of the tap itself.
    EXPECT_TRUE(Dialogs<TukChatLayer>().empty());  // at once
}

TEST_F(TableDialogsTest, TheEntryFieldTakesAtMost35Characters) {
    EventEx::PostEvent(tuk::ClickEvent::SHOW_CHAT_LAYER, 1);
    auto* d = Only<TukChatLayer>();
    ASSERT_NE(d, nullptr);
    TapOn(d->_ChatMsgEditBox);
    std::string forty;
    // Letters and Chinese characters alternate, beginning with a letter. A limit that counted
    // bytes would cut far earlier than one that counts characters.
    for (int i = 0; i < 40; ++i) forty += i % 2 ? "好" : "a";
    engine::ui::TextInput::insertText(forty);
    // The field is full by now, so a further character must be dropped and must not push out an
    // earlier one.
    engine::ui::TextInput::insertText("再");
    // 35 characters: 18 letters and 17 Chinese characters of three bytes.
    EXPECT_EQ(d->_ChatMsgEditBox->getText().size(), 18u + 17u * 3);
    TapOn(d->_SendChatBtn);
    ASSERT_EQ(fake.session.chats.size(), 1u);
    // The cut is made in bytes, 18 + 51 = 69, and falls between two characters because the 35th is
    // a letter.
    EXPECT_EQ(fake.session.chats[0].text, forty.substr(0, 18 + 17 * 3));
}

TEST_F(TableDialogsTest, ATapOffThePanelClosesTheChatWithoutSending) {
    EventEx::PostEvent(tuk::ClickEvent::SHOW_CHAT_LAYER, 1);
    ASSERT_NE(Only<TukChatLayer>(), nullptr);
    TapAt({20, 20});
    EXPECT_TRUE(Dialogs<TukChatLayer>().empty());
    EXPECT_TRUE(fake.session.chats.empty());
}

// -------------------------------------------------------------------------------- player info

TEST_F(TableDialogsTest, PlayerInfoShowsTheRecordAsItWasWhenOpened) {
    struct Case {
        int64_t wealth;
        uint32_t won, lost;
        double flee;
        const char* wealthText;
        const char* fleeText;
    };
    // The percentages round to whole numbers with halves upward, 12.5 to 13 and 12.4 to 12. The
    // wealth goes beyond 32 bits and below 0, and the largest unsigned 32-bit count of wins must
    // not come out as -1.
    const Case cases[] = {
        {123456, 7, 3, 12.5, "123456", "13%"},
        {0, 0, 0, 0, "0", "0%"},
        {99999999999, 1, 2, 12.4, "99999999999", "12%"},
        {-500, 0, 1, 100, "-500", "100%"},
        {1, 4294967295u, 0, 0.5, "1", "1%"},
    };
    for (const Case& c : cases) {
        auto user = fake.AddUser(40, "一个很长很长的昵称不会被截短", 3);
        user->info().wealth = c.wealth;
        user->info().winRound = c.won;
        user->info().lostRound = c.lost;
        user->info().fleeRate = c.flee;
        // A value unlike any wealth in the cases, so a dialog that showed the score in its place
        // would be caught.
        user->info().score = 5;
        EventEx::PostEvent(tuk::ClickEvent::SHOW_PLAYER_LAYER, host::GameUserPtr(user));
        auto* d = Only<PlayerInfoNode>();
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->getName(), "PlayerInfoNode");
        EXPECT_EQ(d->getOpacity(), 0);
        EXPECT_EQ(d->_Nick->getString(), "一个很长很长的昵称不会被截短");
        EXPECT_EQ(d->_Wealth->getString(), c.wealthText);
        EXPECT_EQ(d->_WinRound->getString(), std::to_string(c.won));
        EXPECT_EQ(d->_LoseRound->getString(), std::to_string(c.lost));
        EXPECT_EQ(d->_FleeRate->getString(), c.fleeText);
        // Not refreshed afterwards.
        user->info().wealth = 1;
        // A frame passes after the record was changed, giving a dialog that refreshed itself the
        // chance to show the new 1.
        Tick(FRAME);
        EXPECT_EQ(d->_Wealth->getString(), c.wealthText);
        // The panel stands in the middle of the screen.
        const auto box = d->findByName("info_bg")->getWorldBoundingBox();
        const auto screen = Director::getInstance().getVisibleSize();
        // Half a unit of rounding in the layout shouldn't fail the check, hence the tolerance of
        // 1.
        EXPECT_NEAR(box.origin.x + box.size.width / 2, screen.width / 2, 1);
        EXPECT_NEAR(box.origin.y + box.size.height / 2, screen.height / 2, 1);
        // A tap anywhere, even in the far corner, closes it.
        TapAt({5, 5});
        EXPECT_TRUE(Dialogs<PlayerInfoNode>().empty());
    }
}

// An event without a user and one with an empty pointer are both ordinary: no dialog opens and no
// error is logged, unlike a round end without its record.
TEST_F(TableDialogsTest, AnEmptySeatOpensNoPlayerInfo) {
    tuktest::LogCapture log(0);
    EventEx::PostEvent(tuk::ClickEvent::SHOW_PLAYER_LAYER, nullptr);
    EventEx::PostEvent(tuk::ClickEvent::SHOW_PLAYER_LAYER, host::GameUserPtr());
    EXPECT_TRUE(Dialogs<PlayerInfoNode>().empty());
    EXPECT_TRUE(log.texts(spdlog::level::err).empty());
}

// ------------------------------------------------------------------------------ broken package

TEST_F(TableDialogsTest, ADialogWhoseLayoutLacksAnElementIsNotShownAndTheErrorNamesIt) {
    const GameResult record = Record({-3, -3, 12, -3, -3});
    auto user = fake.AddUser(40, "看客", 3);
    struct Case {
        const char* layout;
        const char* element;
        // Each function counts its own class of dialog, so one left open by an earlier case
        // doesn't disturb the next. The result waits past its reveal before counting.
        std::function<size_t()> open;  // asks for the dialog; the count of them shown
    };
    const Case cases[] = {
        {"ui/game_chat.csb", "chat_list_view",
         [&] {
             EventEx::PostEvent(tuk::ClickEvent::SHOW_CHAT_LAYER, 1);
             return Dialogs<TukChatLayer>().size();
         }},
        {"ui/player_info.csb", "win_round",
         [&] {
             EventEx::PostEvent(tuk::ClickEvent::SHOW_PLAYER_LAYER, host::GameUserPtr(user));
             return Dialogs<PlayerInfoNode>().size();
         }},
        {"ui/game_result.csb", "flag_black5_4",
         [&] {
             EventEx::PostEvent(tuk::GameEvent::GAME_END, record);
             TickFor(1.5f);
             return Dialogs<TukResultLayer>().size();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        std::string text = engine::FileUtils::instance().getStringFromFile(c.layout);
        // Must match the layout's text to the letter, the space after the colon included.
        const std::string written = std::string("\"name\": \"") + c.element + "\"";
        const size_t at = text.find(written);
        // Stops if the layout no longer has the element, since replacing at that position would
        // throw.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, written.size(), "\"name\": \"renamed\"");
        // Serves the altered text for the one layout and the real file for anything else, so a
        // single element is missing in the whole package. It refers to locals of this loop and
        // must be replaced before the case ends.
        engine::ResourceHooks::readText = [&](const std::string& f) -> std::optional<std::string> {
            if (f == c.layout) return text;
            return engine::FileUtils::instance().getStringFromFile(f);
        };
        tuktest::LogCapture log(0);
        EXPECT_EQ(c.open(), 0u);
        const auto errors = log.texts(spdlog::level::err);
        // Exactly one error: a broken dialog is reported once and gives up, without further
        // complaints from steps that ran on a half-built one.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find("packaging error"), std::string::npos) << errors[0];
        EXPECT_NE(errors[0].find(std::string(c.layout) + ": element \"" + c.element + "\""),
                  std::string::npos)
            << errors[0];
        // The table goes on: with the package whole again, the same request opens the dialog.
        engine::ResourceHooks::useEngineCaches();
        EXPECT_EQ(c.open(), 1u);
    }
}

// Halves go towards the larger number, not away from 0: 12.5 gives 13 but -12.5 gives -12, while
// -12.6 is nearer to -13. A result of 0 from below must read "0" and not "-0".
TEST(PlayerInfoNumbers, WholeNumbersRoundHalvesUpward) {
    const std::pair<double, const char*> cases[] = {{12.5, "13"},   {12.49, "12"},  {0, "0"},     {-0.5, "0"},
                                                    {-12.5, "-12"}, {-12.6, "-13"}, {99.5, "100"}};
    for (auto [value, text] : cases) EXPECT_EQ(PlayerInfoNode::WholeNumberText(value), text) << value;
}

}  // namespace
