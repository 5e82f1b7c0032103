// The hall's dialog base over a hall scene: its colour, the touches it keeps from the hall
// (without closing), the controls inside it, and the optional back key.
#include <gtest/gtest.h>

#include "HallFixture.h"
#include "engine/Button.h"
#include "hall/DialogBase.h"

namespace {

using hall::DialogBase;

// A dialog that builds one 100 x 60 button at (600, 400) and counts its clicks.
class ButtonDialog : public DialogBase {
public:
    using DialogBase::DialogBase;
    int clicks = 0;

protected:
    // DialogBase::New has this run before it returns, so the button is there before the dialog
    // joins a scene.
    void Build() override {
        auto button = engine::ui::Button::create();
        // Turned off before the size is set, so that the button keeps the 100 x 60 given here and
        // does not size itself by its content.
        button->ignoreContentAdaptWithSize(false);
        button->setContentSize({100, 60});
        // Anchored at its middle, the button covers x 550 to 650 and y 370 to 430; the taps meant
        // to miss it rely on that.
        button->setAnchorPoint({0.5f, 0.5f});
        button->setPosition(600, 400);
        button->setName("ok_btn");
        button->addClickEventListener([this](engine::ui::Widget*) { ++clicks; });
        addChild(std::move(button));
    }
};

class DialogBaseTest : public halltest::HallFixture {
protected:
    // The raw pointer is taken before the move, after which the scene holds the dialog. It stays
    // valid as long as the dialog is in the scene.
    ButtonDialog* open(std::shared_ptr<ButtonDialog> dialog) {
        ButtonDialog* raw = dialog.get();
        scene().addChild(std::move(dialog));
        return raw;
    }
    // Compares addresses and never reads through `d`, so it may be asked about a dialog that is
    // already destroyed.
    bool isOpen(const DialogBase* d) const {
        for (const auto& c : scene().getChildren())
            if (c.get() == d) return true;
        return false;
    }
};

TEST_F(DialogBaseTest, ColourAtCreation) {
    auto dimmed = DialogBase::New<ButtonDialog>();
    EXPECT_EQ(dimmed->getColor().r, 0);
    EXPECT_EQ(dimmed->getColor().g, 0);
    EXPECT_EQ(dimmed->getColor().b, 0);
    // 191 of 255 is about three quarters opaque.
    EXPECT_EQ(dimmed->getOpacity(), 191);
    EXPECT_FLOAT_EQ(dimmed->getContentSize().width, director().getVisibleSize().width);
    EXPECT_FLOAT_EQ(dimmed->getContentSize().height, 768);
    EXPECT_NE(dimmed->getChildByName("ok_btn"), nullptr) << "Build ran";

    auto tinted = DialogBase::New<ButtonDialog>(engine::Color4B{10, 20, 30, 40});
    EXPECT_EQ(tinted->getColor().g, 20);
    EXPECT_EQ(tinted->getOpacity(), 40);
}

TEST_F(DialogBaseTest, KeepsEveryTouchFromTheHallAndStaysOpen) {
    // Fully transparent, to show that keeping touches does not depend on the colour.
    auto* dialog = open(DialogBase::New<ButtonDialog>(engine::Color4B{0, 0, 0, 0}));
    tapAt({100, 100});
    tapAt({1300, 700});
    // One touch with id 1 that starts on bare dialog and slides onto the button's middle before it
    // ends.
    director().touch(engine::EventTouch::Phase::Began, 1, {50, 50});
    director().touch(engine::EventTouch::Phase::Moved, 1, {600, 400});
    director().touch(engine::EventTouch::Phase::Ended, 1, {600, 400});
    director().tick(1.f / 60);
    EXPECT_TRUE(isOpen(dialog));
    EXPECT_EQ(_hallTouches, 0);
    EXPECT_EQ(dialog->clicks, 0) << "a touch that began outside the button is no click";
    tapAt({600, 400});
    EXPECT_EQ(dialog->clicks, 1);
    EXPECT_TRUE(isOpen(dialog));
}

TEST_F(DialogBaseTest, AHiddenDialogLetsTheHallHaveItsTouches) {
    auto* dialog = open(DialogBase::New<ButtonDialog>());
    // Still a child of the scene, but hidden, so it no longer takes part in touches.
    dialog->setVisible(false);
    tapAt({100, 100});
    EXPECT_EQ(_hallTouches, 1);
}

TEST_F(DialogBaseTest, TheBackKeyIsTheHallsUnlessTheDialogListens) {
    auto* dialog = open(DialogBase::New<ButtonDialog>());
    EXPECT_FALSE(dialog->hasKeyBackListener());
    backKey();
    EXPECT_TRUE(isOpen(dialog));
    EXPECT_EQ(_hallBackKeys, 1);

    dialog->addKeyBackListner();
    // A press of Back without its release, then a release of another key: neither may close the
    // dialog.
    director().keyPressed(engine::KeyCode::Back);
    director().keyReleased(engine::KeyCode::Enter);
    EXPECT_TRUE(isOpen(dialog)) << "only the back key's release";
    director().keyReleased(engine::KeyCode::Back);
    director().tick(1.f / 60);
    EXPECT_FALSE(isOpen(dialog));
    EXPECT_EQ(_hallBackKeys, 1) << "stopped at the dialog";
    EXPECT_EQ(director().pendingReleaseCount(), 0u);
    // With the dialog gone the same key reaches the hall again, and its count goes from 1 to 2.
    backKey();
    EXPECT_EQ(_hallBackKeys, 2);
}

TEST_F(DialogBaseTest, TheBackKeyListenerMayDoSomethingElse) {
    auto* dialog = open(DialogBase::New<ButtonDialog>());
    int backs = 0;
    dialog->addKeyBackListner([&] { ++backs; });
    dialog->addKeyBackListner([&] { backs += 10; });  // replaces the first
    backKey();
    // Had both listeners run, this would be 11.
    EXPECT_EQ(backs, 10);
    EXPECT_TRUE(isOpen(dialog));
    EXPECT_EQ(_hallBackKeys, 0);
}

TEST_F(DialogBaseTest, AButtonMayCloseItsOwnDialog) {
    auto dialog = DialogBase::New<ButtonDialog>();
    ButtonDialog* raw = open(dialog);
    // Drops the test's own reference, so that the scene's is the one keeping the dialog alive when
    // Close is called from the dialog's own button.
    dialog.reset();
    // Replaces the click counter set in Build. The lambda holds a raw pointer, since a shared one
    // stored in the dialog's own child would keep the dialog alive for good.
    raw->getChildByName<engine::ui::Button>("ok_btn")->addClickEventListener(
        [raw](engine::ui::Widget*) { raw->Close(); });
    tapAt({600, 400});
    EXPECT_FALSE(isOpen(raw));
    EXPECT_EQ(director().pendingReleaseCount(), 0u);
    EXPECT_EQ(_hallTouches, 0);
    tapAt({600, 400});
    EXPECT_EQ(_hallTouches, 1);
}

}  // namespace
