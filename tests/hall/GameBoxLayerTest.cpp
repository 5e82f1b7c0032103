// The room-creation dialog as a person uses it: opened by the add-in's entry over the hall's
// scene, its game list, its rule panel's check boxes and its create and back buttons tapped where
// they are on screen, and what it sent to the hall controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HallFixture.h"
#include "engine/Button.h"
#include "engine/CheckBox.h"
#include "engine/ListView.h"
#include "engine/Text.h"
#include "hall/uibehave_1/CreateGameBox.h"
#include "hall/uibehave_1/GameBoxLayer.h"
#include "hall/uibehave_1/rules/GameBoxRuleLayer340.h"

namespace {

using engine::ui::Button;
using engine::ui::CheckBox;
using hall::GameBoxLayer;
using Request = host::fake::FakePlazaController::Request;

// Drives the dialog through its on-screen widgets, found by name, and checks the result in the
// requests recorded by _plaza. The usual order is open(), taps on boxes, a tap on create_btn, then
// expectRequest(). The window size, where a test changes it, is set before open().
class GameBoxLayerTest : public halltest::HallFixture {
protected:
    // May return null, since the result of CreateGameBox is passed on unchecked. One frame of a
    // sixtieth of a second is ticked first, so a test sees the dialog as it stands after a
    // director update.
    GameBoxLayer* open() {
        GameBoxLayer* dialog = hall::CreateGameBox();
        director().tick(1.f / 60);
        return dialog;
    }
    static CheckBox* box(GameBoxLayer* dialog, const std::string& name) {
        return dialog->findByName<CheckBox>(name);
    }
    static Button* button(GameBoxLayer* dialog, const char* name) { return dialog->findByName<Button>(name); }
    static std::string label(GameBoxLayer* dialog) {
        return dialog->findByName<engine::ui::Text>("roomcard_label")->getString();
    }
    // Which box of the row ("score" or "round") is selected, as a string of 0s and 1s.
    static std::string row(GameBoxLayer* dialog, const std::string& group) {
        // The character position is the box index: "010" means that box 1 is selected and boxes 0
        // and 2 are not. Building the whole string also exposes a row with two boxes selected or
        // none, which looking at a single box would miss. The three boxes must exist, as each is
        // dereferenced.
        std::string out;
        for (int i = 0; i < 3; ++i)
            out += box(dialog, group + "_checkBox_" + std::to_string(i))->isSelected() ? '1' : '0';
        return out;
    }
    // Compares addresses among the scene's direct children and does not dereference the dialog, so
    // it can still be asked after the dialog has been removed.
    bool isOpen(const GameBoxLayer* dialog) const {
        for (const auto& child : scene().getChildren())
            if (child.get() == dialog) return true;
        return false;
    }
    // Uses EXPECT rather than ASSERT, so one wrong field does not hide the others. Callers that
    // index into the request list assert its size first.
    static void expectRequest(const Request& r, int game, int rounds, int base, const std::string& options,
                              int duration, int payRule) {
        EXPECT_EQ(r.gameId, game);
        EXPECT_EQ(r.boxRound, rounds);
        EXPECT_EQ(r.baseScore, base);
        EXPECT_EQ(r.options, options);
        EXPECT_EQ(r.duration, duration);
        EXPECT_EQ(r.payRule, payRule);
    }
};

TEST_F(GameBoxLayerTest, OpensOverTheHallWithGame340AndTheStartRules) {
    GameBoxLayer* dialog = open();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(isOpen(dialog));
    EXPECT_EQ(dialog->getName(), host::GAMEBOX_DIALOG_NAME);
    // 191 of 255 is about three quarters opaque.
    EXPECT_EQ(dialog->getOpacity(), 191);
    EXPECT_FLOAT_EQ(dialog->getContentSize().width, director().getVisibleSize().width);
    // The scene's address is part of the expected text, so a log line about some other scene does
    // not match.
    EXPECT_TRUE(logged(spdlog::level::info,
                       "runningScene=Scene<" + fmt::format("{}", static_cast<const void*>(&scene())) + ">"));

    EXPECT_EQ(dialog->GetCurrentGameId(), 340);
    auto* list = dialog->findByName<engine::ui::ListView>("game_list");
    ASSERT_EQ(list->getItemCount(), 2u);
    EXPECT_EQ(list->getItem(0)->getTag(), 340);
    EXPECT_EQ(list->getItem(1)->getTag(), 348);
    // The selected game's button shows its disabled image as the selected look.
    Button* game340 = dialog->GetGameButton(340);
    EXPECT_FALSE(game340->isEnabled());
    EXPECT_EQ(game340->getNormalImage().name, "images/addin/uibehave_1/game/btn_340_1.png");
    // Compares pointers, not file names: the image on show must be the button's own disabled image
    // object.
    EXPECT_EQ(game340->currentImage().image, &game340->getDisabledImage());
    EXPECT_EQ(game340->getDisabledImage().name, "images/addin/uibehave_1/game/btn_340_2.png");
    // 348 is shown disabled, without a disabled image of its own: its normal image greyed.
    Button* game348 = dialog->GetGameButton(348);
    EXPECT_FALSE(game348->isEnabled());
    EXPECT_EQ(game348->getNormalImage().name, "images/addin/uibehave_1/game/btn_348_1.png");
    EXPECT_EQ(game348->getDisabledImage().name, "");
    EXPECT_EQ(game348->currentImage().image, &game348->getNormalImage());
    // Both game buttons are disabled, so the grey flag and the image in use are what tell the
    // unavailable game from the selected one.
    EXPECT_TRUE(game348->currentImage().gray);

    // The cast gives null if the panel is of another rule class, and the assertion below then ends
    // the test before the pointer is used.
    auto* rule = dynamic_cast<hall::GameBoxRuleLayer340*>(dialog->GetRuleLayer());
    ASSERT_NE(rule, nullptr);
    EXPECT_TRUE(rule->isVisibleInTree());
    EXPECT_EQ(rule->getParent(), dialog->findByName("create_panel"));
    EXPECT_FLOAT_EQ(rule->getScale(), 1.f);
    EXPECT_EQ(row(dialog, "score"), "100");
    EXPECT_EQ(row(dialog, "round"), "100");
    EXPECT_EQ(label(dialog), "1");
    const auto imgs = rule->getBtnImgs();
    EXPECT_EQ(imgs.normal, "images/addin/uibehave_1/CreateBox/rvka_1.btn");
    EXPECT_EQ(imgs.selected, "images/addin/uibehave_1/CreateBox/rvka_2.btn");
    EXPECT_EQ(imgs.disabled, "images/addin/uibehave_1/CreateBox/rvka_3.btn");
    EXPECT_TRUE(_plaza.requests.empty()) << "opening asks nothing";

    // No box has been touched, so this request carries the starting rules: first round box, 4
    // rounds; first score box, QingLongTimes=20.
    tap(button(dialog, "create_btn"));
    ASSERT_EQ(_plaza.requests.size(), 1u);
    expectRequest(_plaza.requests[0], 340, 4, 1, "QingLongTimes=20", 0, 0);
}

// Boxes tapped in order, then create: what the rows, the label and the request say.
TEST_F(GameBoxLayerTest, CheckBoxesActAsRadioButtonsAndSetTheRequest) {
    // Taps are made in order, and the other fields describe the state after the last one. Round
    // boxes 0, 1 and 2 give label 1, 2, 3 and 4, 8, 12 rounds; score boxes 0, 1 and 2 give
    // QingLongTimes 20, 60, 100. A tap in one row must leave the other row as it was.
    struct Case {
        std::vector<const char*> taps;
        const char* scoreRow;
        const char* roundRow;
        const char* label;
        int rounds;
        const char* options;
    } cases[] = {
        {{"round_checkBox_2"}, "100", "001", "3", 12, "QingLongTimes=20"},
        {{"round_checkBox_1"}, "100", "010", "2", 8, "QingLongTimes=20"},
        {{"score_checkBox_1"}, "010", "100", "1", 4, "QingLongTimes=60"},
        {{"score_checkBox_2", "round_checkBox_1"}, "001", "010", "2", 8, "QingLongTimes=100"},
        // The selected box tapped again stays selected and changes nothing.
        {{"score_checkBox_0"}, "100", "100", "1", 4, "QingLongTimes=20"},
        {{"round_checkBox_0"}, "100", "100", "1", 4, "QingLongTimes=20"},
        {{"round_checkBox_2", "round_checkBox_2"}, "100", "001", "3", 12, "QingLongTimes=20"},
        {{"score_checkBox_1", "score_checkBox_1", "score_checkBox_1"},
         "010",
         "100",
         "1",
         4,
         "QingLongTimes=60"},
        // Back to the start.
        {{"round_checkBox_2", "round_checkBox_0", "score_checkBox_2", "score_checkBox_0"},
         "100",
         "100",
         "1",
         4,
         "QingLongTimes=20"},
    };
    for (const Case& c : cases) {
        std::string trace;
        for (const char* t : c.taps) trace += std::string(t) + " ";
        SCOPED_TRACE(trace);
        // Gives each case a fresh hall and an empty request list. The calls stay balanced with the
        // framework's own: the first TearDown undoes the SetUp made before the test body, and the
        // last SetUp is undone after it.
        TearDown();
        SetUp();
        GameBoxLayer* dialog = open();
        ASSERT_NE(dialog, nullptr);
        for (const char* t : c.taps) tap(box(dialog, t));
        EXPECT_EQ(row(dialog, "score"), c.scoreRow);
        EXPECT_EQ(row(dialog, "round"), c.roundRow);
        EXPECT_EQ(label(dialog), c.label);
        // Choosing rules sends nothing by itself; the request goes out on the create tap.
        EXPECT_TRUE(_plaza.requests.empty());
        tap(button(dialog, "create_btn"));
        // A failure here leaves the whole test body, so the remaining cases are not run.
        ASSERT_EQ(_plaza.requests.size(), 1u);
        expectRequest(_plaza.requests[0], 340, c.rounds, 1, c.options, 0, 0);
        EXPECT_EQ(_hallTouches, 0);
    }
}

TEST_F(GameBoxLayerTest, Game348CannotBeSelectedNorCanTheSelectedGameBeSelectedAgain) {
    GameBoxLayer* dialog = open();
    hall::GameBoxRuleLayer* rule = dialog->GetRuleLayer();
    // Moves the round row off its starting "100", so that a panel rebuilt or reset by the taps
    // below would show up as a changed row.
    tap(box(dialog, "round_checkBox_1"));
    // Tries the unavailable game, the selected one, then the unavailable one again, so a tap on
    // 340 must not open the way to 348 either.
    for (int game : {348, 340, 348}) {
        tap(dialog->GetGameButton(game));
        EXPECT_EQ(dialog->GetCurrentGameId(), 340);
        EXPECT_FALSE(dialog->GetGameButton(340)->isEnabled());
        EXPECT_FALSE(dialog->GetGameButton(348)->isEnabled());
        EXPECT_EQ(dialog->GetRuleLayer(), rule);
        EXPECT_TRUE(rule->isVisibleInTree());
        // The refused taps must not create a rule panel for 348.
        EXPECT_EQ(dialog->GetRule(348), nullptr);
    }
    EXPECT_EQ(row(dialog, "round"), "010") << "the rules chosen are kept";
    EXPECT_EQ(_hallTouches, 0) << "taps on the list stay in the dialog";
    tap(button(dialog, "create_btn"));
    ASSERT_EQ(_plaza.requests.size(), 1u);
    expectRequest(_plaza.requests[0], 340, 8, 1, "QingLongTimes=20", 0, 0);
}

TEST_F(GameBoxLayerTest, CreateTwiceAsksTwiceAndTheDialogStaysOpen) {
    GameBoxLayer* dialog = open();
    tap(box(dialog, "round_checkBox_2"));
    tap(button(dialog, "create_btn"));
    tap(button(dialog, "create_btn"));
    EXPECT_TRUE(isOpen(dialog));
    ASSERT_EQ(_plaza.requests.size(), 2u);
    for (const Request& r : _plaza.requests) expectRequest(r, 340, 12, 1, "QingLongTimes=20", 0, 0);
    // 120 ticks of a sixtieth are two seconds of director time, enough to catch a close put off by
    // a short timer or action.
    for (int i = 0; i < 120; ++i) director().tick(1.f / 60);
    EXPECT_TRUE(isOpen(dialog)) << "the dialog never closes itself after asking";
}

TEST_F(GameBoxLayerTest, SwallowsEveryTouchAndTheBackKeyClosesIt) {
    GameBoxLayer* dialog = open();
    for (engine::Vec2 p : {engine::Vec2{5, 5}, engine::Vec2{1360, 760}, engine::Vec2{682, 384}}) tapAt(p);
    EXPECT_TRUE(isOpen(dialog)) << "taps do not close a hall dialog";
    EXPECT_EQ(_hallTouches, 0);
    // The back key closes it as its back button does, and goes no further.
    EXPECT_TRUE(dialog->hasKeyBackListener());
    backKey();
    EXPECT_FALSE(isOpen(dialog));
    EXPECT_EQ(_hallBackKeys, 0) << "stopped at the dialog";
    EXPECT_TRUE(_plaza.requests.empty());
}

TEST_F(GameBoxLayerTest, BackRemovesTheDialogAndTheHallGetsItsTouchesAgain) {
    GameBoxLayer* dialog = open();
    tap(button(dialog, "back_btn"));
    EXPECT_FALSE(isOpen(dialog));
    EXPECT_EQ(scene().findByName(host::GAMEBOX_DIALOG_NAME), nullptr);
    // Nothing may still be waiting for release in the director once the dialog is gone.
    EXPECT_EQ(director().pendingReleaseCount(), 0u);
    EXPECT_EQ(_hallTouches, 0);
    // The same point is swallowed while the dialog is open; now the hall's count must go from 0 to
    // 1.
    tapAt({5, 5});
    EXPECT_EQ(_hallTouches, 1);
    EXPECT_TRUE(_plaza.requests.empty());
}

TEST_F(GameBoxLayerTest, OnAWideScreenThePanelStaysCentred) {
    // Set before opening, so the dialog is built for this width. With the height kept at 768
    // points, 2340 x 1080 shows 2340 * 768 / 1080 = 1664 points across, which puts the panel's
    // centre at 832.
    director().setWindowSize(2340, 1080);
    GameBoxLayer* dialog = open();
    const float w = director().getVisibleSize().width;
    EXPECT_FLOAT_EQ(dialog->getContentSize().width, w);
    const engine::Rect panel = dialog->findByName("gamebox_create_panel")->getWorldBoundingBox();
    EXPECT_NEAR(panel.origin.x + panel.size.width / 2, w / 2, 0.5f);
    EXPECT_FLOAT_EQ(dialog->findByName("gamebox_create_panel")->getScale(), 1.f)
        << "room enough: as authored";
    tap(button(dialog, "create_btn"));
    EXPECT_EQ(_plaza.requests.size(), 1u);
}

// A 4:3 tablet shows less width than the panel is authored for: the whole panel is shrunk to fit,
// and its controls still work where they are drawn.
TEST_F(GameBoxLayerTest, OnA4To3ScreenTheWholePanelIsShown) {
    // At 768 pixels high one pixel is one point, so the view is 1024 points wide and its centre
    // lies at 512.
    director().setWindowSize(1024, 768);
    GameBoxLayer* dialog = open();
    const engine::Rect panel = dialog->findByName("gamebox_create_panel")->getWorldBoundingBox();
    // Both edges are checked, with half a point of tolerance, because a centred panel could still
    // stick out on both sides.
    EXPECT_GE(panel.origin.x, -0.5f);
    EXPECT_LE(panel.origin.x + panel.size.width, 1024.5f);
    EXPECT_NEAR(panel.origin.x + panel.size.width / 2, 512, 0.5f);
    // Box 2 is away from the start choice, so the 12 rounds below prove that the tap landed on the
    // shrunken box.
    tap(box(dialog, "round_checkBox_2"));
    tap(button(dialog, "create_btn"));
    ASSERT_EQ(_plaza.requests.size(), 1u);
    expectRequest(_plaza.requests[0], 340, 12, 1, "QingLongTimes=20", 0, 0);
    EXPECT_EQ(_hallTouches, 0);
}

// Without a controller installed a press asks nobody and says so.
TEST_F(GameBoxLayerTest, CreateWithoutAHallControllerLogsAndAsksNothing) {
    GameBoxLayer* dialog = open();
    // Installing returns the controller that was there before. It is put back right after the tap,
    // ahead of the checks, so the fixture gets its own controller back whatever they find.
    host::PlazaController* previous = host::InstallPlazaController(nullptr);
    tap(button(dialog, "create_btn"));
    host::InstallPlazaController(previous);
    EXPECT_TRUE(_plaza.requests.empty());
    EXPECT_TRUE(
        logged(spdlog::level::err, "GameBoxLayer: thePlazaController is not installed; nothing asked"));
    EXPECT_TRUE(isOpen(dialog));
}

}  // namespace
