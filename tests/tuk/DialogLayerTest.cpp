// The dialog base in a small table scene ticked by hand: a table layer that, like the scene's
// base layer, reads the back key as "leave" and records the taps it gets, and dialogs over it.
#include <gtest/gtest.h>

#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "tuk/common/DialogLayer.h"
#include "tuk/common/FuncEx.h"

namespace {

using engine::Director;
using engine::KeyCode;
using engine::Vec2;
using tuk::DiaLogLayer;

// Each test starts with a fresh director running one scene that holds a single table layer. The
// layer's two listeners only count, so a test learns what a dialog let through by reading
// _leaveRequests and _tableTouches.
class DialogLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Director::resetInstance();
        director().setWindowSize(1364, 768);
        auto scene = engine::Scene::create();
        auto table = engine::Layer::create();
        // A plain pointer is enough here: the running scene keeps the layer alive after SetUp
        // returns, until TearDown resets the director.
        _table = table.get();
        scene->addChild(table);
        director().runWithScene(scene);

        auto keys = engine::EventListenerKeyboard::create();
        keys->onKeyReleased = [this](KeyCode k, engine::Event* e) {
            if (k != KeyCode::Back) return;
            e->stopPropagation();
            ++_leaveRequests;
        };
        director().getEventDispatcher().addEventListenerWithSceneGraphPriority(keys, _table);
        auto touches = engine::EventListenerTouchOneByOne::create();
        touches->setSwallowTouches(true);
        touches->onTouchBegan = [this](engine::Touch*, engine::Event*) {
            ++_tableTouches;
            // Returning true claims the touch, which together with swallowing ends its journey
            // here. A dialog above must therefore claim it first for the count to stay at 0.
            return true;
        };
        director().getEventDispatcher().addEventListenerWithSceneGraphPriority(touches, _table);
    }
    void TearDown() override { Director::resetInstance(); }
    static Director& director() { return Director::getInstance(); }

    // A dialog on the table with one 100 x 60 button at (600, 400) whose clicks are counted.
    DiaLogLayer* openDialog(std::shared_ptr<DiaLogLayer> dialog, int* clicks = nullptr) {
        auto button = engine::ui::Button::create();
        // Without this the button would take its size from its texture and ignore setContentSize.
        // With the centred anchor it covers x 550 to 650 and y 370 to 430, which is why taps at
        // (100, 100) miss it.
        button->ignoreContentAdaptWithSize(false);
        button->setContentSize({100, 60});
        button->setAnchorPoint({0.5f, 0.5f});
        button->setPosition(600, 400);
        button->setTouchEnabled(true);
        button->setName("ok_btn");
        if (clicks) button->addClickEventListener([clicks](engine::ui::Widget*) { ++*clicks; });
        dialog->addChild(button);
        // Taken before the move below empties the shared pointer. The caller gets a pointer that
        // owns nothing and that dangles once the dialog has closed.
        DiaLogLayer* raw = dialog.get();
        _table->addChild(std::move(dialog));
        return raw;
    }
    // Compares addresses and never follows d, so it may be asked about a dialog that has already
    // been destroyed.
    bool isOpen(const DiaLogLayer* d) const {
        for (auto& c : _table->getChildren())
            if (c.get() == d) return true;
        return false;
    }
    void backKey() {
        director().keyPressed(KeyCode::Back);
        director().keyReleased(KeyCode::Back);
        // The frame after the input lets the director finish work left over from it, so checks run
        // on a settled scene.
        director().tick(1.f / 60);
    }
    void tap(Vec2 p) {
        director().tap(p);
        director().tick(1.f / 60);
    }

    engine::Layer* _table = nullptr;
    int _leaveRequests = 0;
    int _tableTouches = 0;
};

TEST_F(DialogLayerTest, ColourAndSizeAtCreation) {
    DiaLogLayer dimmed;
    EXPECT_EQ(dimmed.getColor().r, 0);
    EXPECT_EQ(dimmed.getColor().g, 0);
    EXPECT_EQ(dimmed.getColor().b, 0);
    EXPECT_EQ(dimmed.getOpacity(), 200);
    // Compared with the director's visible size and not with a number, since the width depends on
    // the window set in SetUp while the height is fixed at 768.
    EXPECT_FLOAT_EQ(dimmed.getContentSize().width, director().getVisibleSize().width);
    EXPECT_FLOAT_EQ(dimmed.getContentSize().height, 768);
    EXPECT_TRUE(dimmed.isTouchEnabled());
    EXPECT_TRUE(dimmed.isKeyboardEnabled());

    DiaLogLayer clear(engine::Color4B{0, 0, 0, 0});
    EXPECT_EQ(clear.getOpacity(), 0);
    DiaLogLayer sized(engine::Color4B{10, 20, 30, 40}, engine::Size{300, 200});
    EXPECT_EQ(sized.getColor().g, 20);
    EXPECT_EQ(sized.getOpacity(), 40);
    EXPECT_FLOAT_EQ(sized.getContentSize().width, 300);
}

TEST_F(DialogLayerTest, BackKeyClosesTheDialogBeforeTheTableSeesIt) {
    auto* dialog = openDialog(DiaLogLayer::create());
    backKey();
    EXPECT_FALSE(isOpen(dialog));
    EXPECT_EQ(_leaveRequests, 0);
    // With the dialog gone the back key means leaving again.
    backKey();
    EXPECT_EQ(_leaveRequests, 1);
}

TEST_F(DialogLayerTest, OnlyTheReleaseOfTheBackKeyCloses) {
    auto* dialog = openDialog(DiaLogLayer::create());
    director().keyPressed(KeyCode::Back);
    // The back key is still down when another key is released. The dialog must look at which key
    // came up, not merely at a release following a press.
    director().keyReleased(KeyCode::Enter);
    director().tick(1.f / 60);
    EXPECT_TRUE(isOpen(dialog));
    director().keyReleased(KeyCode::Back);
    // No tick comes before this check: the dialog leaves the table within the release itself.
    EXPECT_FALSE(isOpen(dialog));
    EXPECT_EQ(_leaveRequests, 0);
}

TEST_F(DialogLayerTest, TapOutsideTheControlsClosesAndTheTableDoesNotReact) {
    int clicks = 0;
    // The chat and player info dialogs are fully transparent, yet modal.
    auto* dialog = openDialog(DiaLogLayer::create(engine::Color4B{0, 0, 0, 0}), &clicks);
    tap({600, 400});  // the button
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(isOpen(dialog));
    tap({100, 100});  // the layer
    EXPECT_FALSE(isOpen(dialog));
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(_tableTouches, 0);
    // The same point as before, now with no dialog in the way. It shows that the zero above came
    // from the dialog and not from a tap that could never have reached the table.
    tap({100, 100});
    EXPECT_EQ(_tableTouches, 1);
}

TEST_F(DialogLayerTest, ClaimedTouchClosesWhenItEndsWhereverItEndsUnlessCancelled) {
    auto* dialog = openDialog(DiaLogLayer::create());
    // Began lands on the dialog's own area, so the dialog claims finger 1 and receives the rest of
    // that finger's phases.
    director().touch(engine::EventTouch::Phase::Began, 1, {100, 100});
    director().touch(engine::EventTouch::Phase::Moved, 1, {300, 300});
    director().touch(engine::EventTouch::Phase::Cancelled, 1, {300, 300});
    director().tick(1.f / 60);
    EXPECT_TRUE(isOpen(dialog)) << "a cancelled touch is ignored";

    // A second finger while the first is held is kept from the table, and closes nothing.
    director().touch(engine::EventTouch::Phase::Began, 1, {100, 100});
    director().touch(engine::EventTouch::Phase::Began, 2, {900, 100});
    director().touch(engine::EventTouch::Phase::Ended, 2, {900, 100});
    EXPECT_TRUE(isOpen(dialog));
    // Finger 1 is lifted over the button, but the touch belongs to whoever claimed it at Began.
    // The dialog closes although the end point lies on a control.
    director().touch(engine::EventTouch::Phase::Moved, 1, {600, 400});
    director().touch(engine::EventTouch::Phase::Ended, 1, {600, 400});
    director().tick(1.f / 60);
    EXPECT_FALSE(isOpen(dialog));
    EXPECT_EQ(_tableTouches, 0);
}

TEST_F(DialogLayerTest, WithTouchHandlingOffTapsNeitherCloseNorReachTheTable) {
    int clicks = 0;
    auto dialog = DiaLogLayer::create();
    dialog->setTouchEnabled(false);  // as the result dialog does
    auto* d = openDialog(dialog, &clicks);
    tap({100, 100});
    // Two taps at far corners of the 1364 x 768 area: switching touch off stops the closing, while
    // the layer goes on shielding the whole table.
    tap({1300, 700});
    EXPECT_TRUE(isOpen(d));
    EXPECT_EQ(_tableTouches, 0);
    tap({600, 400});
    EXPECT_EQ(clicks, 1);
    // The back key does not depend on the touch switch, so it remains a way out of such a dialog.
    backKey();
    EXPECT_FALSE(isOpen(d));
    EXPECT_EQ(_leaveRequests, 0);
}

TEST_F(DialogLayerTest, AButtonMayCloseItsOwnDialog) {
    auto dialog = DiaLogLayer::create();
    DiaLogLayer* raw = dialog.get();
    openDialog(dialog);
    dialog.reset();  // the table holds it alone now
    auto* button = raw->getChildByName<engine::ui::Button>("ok_btn");
    ASSERT_NE(button, nullptr);
    // The click runs while the button is still handling the touch, and Close() takes away the
    // table's hold on the dialog, and so on the button. The objects have to outlast the callback
    // that is running in them.
    button->addClickEventListener([raw](engine::ui::Widget*) { raw->Close(); });
    tap({600, 400});
    EXPECT_EQ(_table->getChildrenCount(), 0u);
    // The tick inside tap() has emptied the list of objects waiting to be released, so nothing of
    // the closed dialog lingers there.
    EXPECT_EQ(director().pendingReleaseCount(), 0u);
    EXPECT_EQ(_tableTouches, 0);
}

TEST_F(DialogLayerTest, DialogsStackTheNewestGetsTheBackKeyFirst) {
    auto* chat = openDialog(DiaLogLayer::create());
    auto* info = openDialog(DiaLogLayer::create(engine::Color4B{0, 0, 0, 0}));
    // One key release closes one dialog. Had it travelled on, chat would have closed as well or
    // the leave count would have risen.
    backKey();
    EXPECT_TRUE(isOpen(chat));
    EXPECT_FALSE(isOpen(info));
    tap({50, 700});
    EXPECT_FALSE(isOpen(chat));
    EXPECT_EQ(_leaveRequests, 0);
    EXPECT_EQ(_tableTouches, 0);
}

TEST_F(DialogLayerTest, AHiddenDialogTakesNeitherTouchesNorTheBackKey) {
    // The result dialog is added hidden and shown a second later.
    auto* result = openDialog(DiaLogLayer::create());
    // Hiding leaves the dialog a child of the table with its listeners in place, so they have to
    // be skipped by visibility alone. Showing it again needs no new registration.
    result->setVisible(false);
    tap({100, 100});
    EXPECT_EQ(_tableTouches, 1);
    backKey();
    EXPECT_EQ(_leaveRequests, 1);
    EXPECT_TRUE(isOpen(result));
    result->setVisible(true);
    backKey();
    EXPECT_FALSE(isOpen(result));
    EXPECT_EQ(_leaveRequests, 1);
}

TEST_F(DialogLayerTest, KeyboardHandlingCanBeSwitchedOff) {
    auto* dialog = openDialog(DiaLogLayer::create());
    dialog->setKeyboardEnabled(false);
    backKey();
    EXPECT_TRUE(isOpen(dialog));
    // With its keyboard handling off the dialog passes the key down, and the table reads it as a
    // wish to leave.
    EXPECT_EQ(_leaveRequests, 1);
}

TEST_F(DialogLayerTest, ASizedDialogTakesOnlyTouchesOnItself) {
    auto dialog = std::make_shared<DiaLogLayer>(engine::Color4B{0, 0, 0, 200}, engine::Size{400, 300});
    // The layer starts at (200, 200) and is 400 x 300, so (300, 300) is on it and (1000, 700) is
    // outside. The outside tap goes to the table and leaves the dialog open.
    dialog->setPosition(200, 200);
    auto* d = openDialog(dialog);
    tap({1000, 700});
    EXPECT_TRUE(isOpen(d));
    EXPECT_EQ(_tableTouches, 1);
    tap({300, 300});
    EXPECT_FALSE(isOpen(d));
    EXPECT_EQ(_tableTouches, 1);
}

TEST(DialogLayerModule, LoadsWithThePlainLoader) {
    auto m = tuk::require<tuk::DialogLayerModule>(tuk::DialogLayerModule::KEY);
    ASSERT_NE(m, nullptr);
    // A second load under the same key returns the very same object, not a new one.
    EXPECT_EQ(tuk::require<tuk::DialogLayerModule>(tuk::DialogLayerModule::KEY), m);
}

}  // namespace
