/*
 * Builds widgets in code, puts them into a running scene, sends touches through the director or
 * typed text through TextInput, and then reads back the widget's state and what its listeners
 * recorded. Textures come from a stub whose sizes depend only on the file name, so expected sizes
 * can be worked out by hand. Many tests keep a raw pointer before moving the owning shared_ptr
 * into the scene, which then keeps the widget alive. Hooks such as the text measurer and the
 * platform editor are static, so a test that sets one resets it before it ends.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "EngineFixture.h"
#include "engine/Button.h"
#include "engine/CheckBox.h"
#include "engine/EditBox.h"
#include "engine/ImageView.h"
#include "engine/ListView.h"
#include "engine/LoadingBar.h"
#include "engine/Text.h"
#include "engine/TextField.h"
#include "engine/Utf8.h"

using namespace engine;
using namespace engine::ui;
using enginetest::EngineTest;

namespace {

// Textures of fixed sizes by name; names containing "missing" are not found.
class Widgets : public EngineTest {
protected:
    // The texture hook has to be in place before a test creates its first widget, because the
    // asserted sizes come from it.
    void SetUp() override {
        EngineTest::SetUp();
        ResourceHooks::texture = [](const std::string& file) -> std::shared_ptr<Texture2D> {
            if (file.find("missing") != std::string::npos) return nullptr;
            auto t = std::make_shared<Texture2D>();
            t->path = "/res/" + file;
            // A digits sheet is one row of twelve 26 x 35 cells, 312 x 35 in all, and the glyph
            // test relies on its right edge. Any other image is 160 x 60, which is where the
            // button's expected size comes from.
            t->pixelsWide = file.find("digits") != std::string::npos ? 26 * 12 : 160;
            t->pixelsHigh = file.find("digits") != std::string::npos ? 35 : 60;
            return t;
        };
        scene = runScene();
    }
    std::shared_ptr<Button> button(const char* name, Vec2 at) {
        auto b = Button::create("btn_normal.png", "btn_pressed.png", "btn_disabled.png");
        b->setName(name);
        b->setPosition(at);
        return b;
    }
    // Borrowed pointer, set afresh by SetUp for each test.
    Scene* scene = nullptr;
};

TEST_F(Widgets, ButtonClicksOnReleaseInsideAndShowsItsStates) {
    auto b = button("ok", {200, 100});
    Button* ok = b.get();
    scene->addChild(std::move(b));
    EXPECT_EQ(ok->getContentSize(), (Size{160, 60}));  // the normal image's size
    std::vector<Widget::TouchEventType> events;
    int clicks = 0;
    ok->addTouchEventListener([&](Widget*, Widget::TouchEventType t) { events.push_back(t); });
    ok->addClickEventListener([&](Widget* sender) {
        EXPECT_EQ(sender, ok);
        ++clicks;
    });
    director().touch(EventTouch::Phase::Began, 0, {200, 100});
    // Addresses are compared, so this tells which of the button's own images is shown, not merely
    // that an equal one is.
    EXPECT_EQ(ok->currentImage().image, &ok->getPressedImage());
    // The release is 10 points away from the press on both axes but still on the 160 x 60 button,
    // so it counts as a click.
    director().touch(EventTouch::Phase::Ended, 0, {210, 110});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(ok->currentImage().image, &ok->getNormalImage());
    // Dragged off before release: canceled, no click.
    director().touch(EventTouch::Phase::Began, 0, {200, 100});
    // x 600 is 400 points from a button only 160 wide, so the highlight must go while the finger
    // is still down.
    director().touch(EventTouch::Phase::Moved, 0, {600, 100});
    EXPECT_FALSE(ok->isHighlighted());
    director().touch(EventTouch::Phase::Ended, 0, {600, 100});
    EXPECT_EQ(clicks, 1);
    using T = Widget::TouchEventType;
    // The first touch gives BEGAN and ENDED. The second gives BEGAN, MOVED and CANCELED: a release
    // outside is reported as a cancel, never also as ENDED.
    EXPECT_EQ(events, (std::vector<T>{T::BEGAN, T::ENDED, T::BEGAN, T::MOVED, T::CANCELED}));
    // Disabled: the disabled image and no touches at all.
    ok->setEnabled(false);
    EXPECT_FALSE(ok->isBright());
    EXPECT_EQ(ok->currentImage().image, &ok->getDisabledImage());
    director().tap({200, 100});
    EXPECT_EQ(clicks, 1);
    // Without a disabled image the normal one is shown greyed.
    ok->loadTextureDisabled("");
    EXPECT_EQ(ok->currentImage().image, &ok->getNormalImage());
    EXPECT_TRUE(ok->currentImage().gray);
}

// The button is a child of the dialog, so it lies in front of it and scene graph priority offers
// it the touch first. Once the button claims the touch, the dialog's listener must not see it, or
// one tap would both continue and close.
TEST_F(Widgets, ButtonInsideAFullScreenDialogGetsItsTapBeforeTheDialog) {
    // The modal dialog: a full-screen colour layer that claims every touch and closes on release.
    auto dialog = LayerColor::create({0, 0, 0, 200});
    LayerColor* d = dialog.get();
    int dialogTouches = 0, clicks = 0;
    auto l = EventListenerTouchOneByOne::create();
    l->setSwallowTouches(true);
    // Returning true claims the touch, which is what makes onTouchEnded arrive later.
    l->onTouchBegan = [&](Touch*, Event*) { return true; };
    l->onTouchEnded = [&, d](Touch*, Event*) {
        ++dialogTouches;
        // The scene holds the dialog after the move below, so this takes it out of the tree while
        // its own listener is still running.
        d->removeFromParent();
    };
    director().getEventDispatcher().addEventListenerWithSceneGraphPriority(l, d);
    auto b = button("continue_btn", {682, 200});
    b->addClickEventListener([&](Widget*) { ++clicks; });
    d->addChild(std::move(b));
    scene->addChild(std::move(dialog));
    director().tap({682, 200});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(dialogTouches, 0);
    director().tap({20, 700});  // outside the button: the dialog closes
    EXPECT_EQ(dialogTouches, 1);
    // The button went with its dialog, so the scene is empty again.
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(Widgets, HiddenButtonAndButtonUnderAHiddenParentGetNothing) {
    auto panel = Layout::create();
    Layout* p = panel.get();
    auto b = button("exit_btn", {100, 100});
    Button* exit = b.get();
    int clicks = 0;
    exit->addClickEventListener([&](Widget*) { ++clicks; });
    p->addChild(std::move(b));
    scene->addChild(std::move(panel));
    // Only the parent is hidden here and the button's own flag stays on. The second tap reverses
    // that: visible parent, hidden button.
    p->setVisible(false);
    director().tap({100, 100});
    p->setVisible(true);
    exit->setVisible(false);
    director().tap({100, 100});
    EXPECT_EQ(clicks, 0);
    // The same tap now clicks, which shows the earlier zero came from visibility and not from a
    // wrong position.
    exit->setVisible(true);
    director().tap({100, 100});
    EXPECT_EQ(clicks, 1);
}

TEST_F(Widgets, ButtonRemovingItsParentInItsClickIsSafe) {
    auto panel = Layout::create();
    auto b = button("close", {100, 100});
    Button* raw = b.get();
    // Taken before the panel is moved into the scene. A weak pointer sees the panel's lifetime
    // without prolonging it.
    std::weak_ptr<Node> watch = panel;
    panel->addChild(std::move(b));
    scene->addChild(std::move(panel));
    int clicks = 0;
    raw->addClickEventListener([&](Widget* sender) {
        // The scene owned the panel and the panel owned the button, so this drops the tree's hold
        // on the widget whose click is running. The next call on sender works only if something
        // keeps the button alive until the handler returns.
        sender->getParent()->removeFromParent();
        sender->setEnabled(false);  // touches the widget after its removal
        ++clicks;
    });
    director().tap({100, 100});
    EXPECT_EQ(clicks, 1);
    // Whatever kept the widgets alive during the click has let go by now, so the removed panel is
    // really destroyed.
    EXPECT_TRUE(watch.expired());
}

TEST_F(Widgets, CloneKeepsImagesAndCallbacks) {
    auto b = button("game_item", {0, 0});
    int clicks = 0;
    b->addClickEventListener([&](Widget*) { ++clicks; });
    b->setTag(340);
    // clone() returns a base type, hence the cast back to Button.
    auto copy = std::static_pointer_cast<Button>(b->clone());
    EXPECT_EQ(copy->getTag(), 340);
    EXPECT_EQ(copy->getNormalImage().name, "btn_normal.png");
    copy->setPosition(300, 300);
    // Only the copy enters the scene, so the click counted below must come through the callback it
    // took over from the original.
    scene->addChild(copy);
    director().tap({300, 300});
    EXPECT_EQ(clicks, 1);
}

TEST_F(Widgets, CheckBoxFlipsOnTapAndReportsTheNewState) {
    auto c = CheckBox::create("box.png", "cross.png");
    CheckBox* box = c.get();
    box->setPosition(100, 100);
    scene->addChild(std::move(c));
    std::vector<CheckBox::EventType> events;
    box->addEventListener([&](CheckBox*, CheckBox::EventType t) { events.push_back(t); });
    director().tap({100, 100});
    EXPECT_TRUE(box->isSelected());
    director().tap({100, 100});
    EXPECT_FALSE(box->isSelected());
    box->setSelected(true);  // from code: no event
    // Three state changes but two events: each tap reports the state just entered, and
    // setSelected() adds nothing.
    EXPECT_EQ(events, (std::vector<CheckBox::EventType>{CheckBox::EventType::SELECTED,
                                                        CheckBox::EventType::UNSELECTED}));
}

TEST_F(Widgets, MissingImagesAreLoggedAndReplacedByThePlaceholder) {
    auto img = ImageView::create();
    // The call reports failure, yet the widget still ends up with a drawable image and takes its
    // 32 x 32 size.
    EXPECT_FALSE(img->loadTexture("images/missing.png"));
    // ASSERT rather than EXPECT, because the next line dereferences the frame.
    ASSERT_TRUE(img->getImage().loaded());
    EXPECT_TRUE(ResourceHooks::isPlaceholder(img->getImage().frame->texture.get()));
    EXPECT_EQ(img->getContentSize(), (Size{32, 32}));
    // A scale-9 image keeps the size it is given (the chat bubble).
    img->setScale9Enabled(true);
    img->setContentSize({300, 80});
    // The stub makes this image 160 x 60, so a widget that adapted to its image would lose the 300
    // x 80 set above.
    img->loadTexture("bubble.png");
    EXPECT_EQ(img->getContentSize(), (Size{300, 80}));
}

TEST_F(Widgets, LoadingBarClampsItsPercent) {
    auto bar = LoadingBar::create("battery.png", 57.f);
    EXPECT_FLOAT_EQ(bar->visibleFraction(), 0.57f);
    // NaN needs its own case: it compares false with every number, so a plain range check can let
    // it through. Here it must become 0.
    for (auto [in, out] : {std::pair{-5.f, 0.f}, {250.f, 100.f}, {std::nanf(""), 0.f}, {100.f, 100.f}}) {
        bar->setPercent(in);
        EXPECT_EQ(bar->getPercent(), out);
    }
}

TEST_F(Widgets, TextAtlasMapsCharactersToGlyphCells) {
    // Glyphs 26 x 35 from '.' on: ". / 0 1 ... 9" in one row of 12 cells.
    auto a = TextAtlas::create("/12", "images/digits.png", 26, 35, '.');
    // Three characters of 26 points each: 3 x 26 = 78.
    EXPECT_EQ(a->getContentSize(), (Size{78, 35}));
    // The cell is the character's code minus that of '.'. '/' is 1 and starts at x 26, '1' is 3
    // and starts at 78, '2' is 4 and starts at 104.
    EXPECT_EQ(a->glyphRect(0), (Rect{26, 0, 26, 35}));      // '/'
    EXPECT_EQ(a->glyphRect(1), (Rect{3 * 26, 0, 26, 35}));  // '1'
    EXPECT_EQ(a->glyphRect(2), (Rect{4 * 26, 0, 26, 35}));  // '2'
    // Index 3 is past the end of a three-character string, which gives no rectangle instead of an
    // error.
    EXPECT_EQ(a->glyphRect(3), std::nullopt);
    a->setString(".9-");
    // '9' is 11 places after '.', the last cell, from x 286 to the image's edge at 312.
    EXPECT_EQ(a->glyphRect(1), (Rect{11 * 26, 0, 26, 35}));
    EXPECT_EQ(a->glyphRect(2), std::nullopt);  // '-' is before '.'
    a->setString(":");                         // after '9': outside the image
    EXPECT_EQ(a->glyphRect(0), std::nullopt);
}

TEST_F(Widgets, TextMeasuresThroughTheInstalledMeasurer) {
    auto t = Text::create("该桌游戏", "wqy", 20);
    EXPECT_EQ(t->getContentSize(), (Size{80, 25}));  // the estimate: a full em per Chinese character
    // Characters are counted, not bytes: the four take 12 bytes in UTF-8.
    EXPECT_EQ(t->getStringLength(), 4u);
    // A measurer with an easily recognised result, bytes times font size: "ab" at 20 gives 40 x
    // 20.
    Text::setMeasurer([](const std::string& s, const std::string&, float size) {
        return Size{float(s.size()) * size, size};
    });
    t->setString("ab");
    EXPECT_EQ(t->getContentSize(), (Size{40, 20}));
    // The measurer is shared by all Text objects, so leaving this one in place would change sizes
    // in later tests.
    Text::setMeasurer(nullptr);
}

// makeList() puts a list into the scene, and its listener appends the selected index to picked.
// Tests then tap or drag at scene points and compare picked with the rows expected there.
class ListViews : public Widgets {
protected:
    // A 300 x 200 list at the origin with ten 300 x 50 rows.
    ListView* makeList(int rows) {
        auto l = ListView::create();
        l->setContentSize({300, 200});
        l->setPosition(0, 0);
        list = l.get();
        scene->addChild(std::move(l));
        for (int i = 0; i < rows; ++i) {
            auto row = Text::create("row " + std::to_string(i), "", 20);
            // Without this the row would take the size of its text instead of the fixed 300 x 50
            // that the tap positions count on.
            row->ignoreContentAdaptWithSize(false);
            row->setContentSize({300, 50});
            row->setTouchEnabled(true);
            list->pushBackCustomItem(std::move(row));
        }
        list->addEventListener([this](ListView* l, ListView::EventType t) {
            // Only the end of a selection is recorded, so one tap adds one index.
            if (t == ListView::EventType::ON_SELECTED_ITEM_END) picked.push_back(l->getCurSelectedIndex());
        });
        return list;
    }
    ListView* list = nullptr;
    std::vector<long> picked;
};

TEST_F(ListViews, StacksItemsFromTheTopWithTheMargin) {
    makeList(3);
    // Set after the rows were added, so the list has to lay out its existing items again.
    list->setItemsMargin(10);
    auto items = list->getItems();
    ASSERT_EQ(items.size(), 3u);
    // Anchors at the centre: the first row spans 150..200 in the list, the second 90..140.
    EXPECT_EQ(items[0]->getWorldBoundingBox(), (Rect{0, 150, 300, 50}));
    EXPECT_EQ(items[1]->getWorldBoundingBox(), (Rect{0, 90, 300, 50}));
    // Three rows and two margins take 3 x 50 + 2 x 10 = 170 of the 200 points. The spare 30 must
    // give a range of 0, not a negative one.
    EXPECT_EQ(list->getMaxScroll(), 0.f);
    list->removeItem(0);
    // The former second row has moved up into the top place.
    EXPECT_EQ(list->getItems()[0]->getWorldBoundingBox(), (Rect{0, 150, 300, 50}));
    list->removeAllItems();
    EXPECT_EQ(list->getItemCount(), 0u);
}

TEST_F(ListViews, TapSelectsTheRowAndADragScrollsWithoutSelecting) {
    makeList(10);  // 500 points of rows in a 200 point box
    // 10 x 50 - 200 = 300.
    EXPECT_EQ(list->getMaxScroll(), 300.f);
    director().tap({150, 120});  // rows span 150..200, 100..150, ...: the second row
    EXPECT_EQ(picked, (std::vector<long>{1}));
    // Drag up by 100 points starting on row 0: the list scrolls, nothing is picked.
    director().touch(EventTouch::Phase::Began, 0, {150, 180});
    director().touch(EventTouch::Phase::Moved, 0, {150, 230});
    director().touch(EventTouch::Phase::Moved, 0, {150, 280});
    director().touch(EventTouch::Phase::Ended, 0, {150, 280});
    EXPECT_EQ(picked.size(), 1u);
    EXPECT_NEAR(list->getScrollOffset(), 100.f, 1e-3);
    // Now row 2 is where row 0 was.
    director().tap({150, 180});
    // The point is 20 below the top of the box. With the scroll of 100 that is 120 into the
    // content, and 120 / 50 falls in row 2.
    EXPECT_EQ(picked, (std::vector<long>{1, 2}));
    // Rows scrolled out of the box take no touches; neither do points below it.
    list->jumpToBottom();
    // This point is 50 above the box's top edge at 200. With the list at its bottom, rows that
    // were scrolled out lie there, so only the box's limits keep them from being picked.
    director().tap({150, 250});
    EXPECT_EQ(picked.size(), 2u);
}

TEST_F(ListViews, RowsAreMadeFromATemplateClone) {
    makeList(1);
    // Cloned before the list is emptied, so the template does not depend on the row it came from.
    auto tmpl = std::static_pointer_cast<Widget>(list->getItem(0)->clone());
    list->removeAllItems();
    for (const char* phrase : {"大家好", "再见了"}) {
        // The clone keeps the fixed size and the touch flag of the template, so the new rows stack
        // and respond like those from makeList().
        auto row = std::static_pointer_cast<Text>(tmpl->clone());
        row->setString(phrase);
        list->pushBackCustomItem(row);
    }
    ASSERT_EQ(list->getItemCount(), 2u);
    EXPECT_EQ(static_cast<Text*>(list->getItem(1))->getString(), "再见了");
    // y 130 lies in the second row, 100..150, so index 1 is expected.
    director().tap({150, 130});
    EXPECT_EQ(picked, (std::vector<long>{1}));
}

TEST_F(Widgets, TextFieldTakesTypedTextUpToItsLimitInCharacters) {
    auto f = TextField::create("说点什么", "", 20);
    TextField* field = f.get();
    field->ignoreContentAdaptWithSize(false);
    field->setContentSize({400, 40});
    field->setPosition(300, 300);
    field->setMaxLengthEnabled(true);
    field->setMaxLength(5);
    scene->addChild(std::move(f));
    // The placeholder is what an empty field displays. It is not part of the text, as getString()
    // shows below.
    EXPECT_EQ(field->getDisplayString(), "说点什么");
    TextInput::insertText("nobody has the focus");
    EXPECT_EQ(field->getString(), "");
    // The tap gives the field the focus. Until then inserted text goes nowhere.
    director().tap({300, 300});
    EXPECT_TRUE(field->isAttached());
    TextInput::insertText("你好");
    TextInput::insertText("abcd");  // only three more fit
    // Two characters plus three make five. The first two already take 6 bytes, so a limit counted
    // in bytes would have cut here.
    EXPECT_EQ(field->getString(), "你好abc");
    TextInput::deleteBackward();
    TextInput::deleteBackward();
    TextInput::deleteBackward();
    TextInput::deleteBackward();
    // Four deletions remove c, b, a and then one whole Chinese character, not just the last of its
    // three bytes.
    EXPECT_EQ(field->getString(), "你");
    TextInput::returnKey();
    EXPECT_FALSE(field->isAttached());
}

TEST_F(Widgets, EditBoxCutsToItsMaximumAndWorksWithoutAPlatformEditor) {
    // The stub does not find this background, yet the box must still take taps and text at its
    // given size.
    auto e = EditBox::create({500, 50}, "missing-nil.png");
    EditBox* box = e.get();
    box->setPosition(400, 400);
    box->setMaxLength(35);
    scene->addChild(std::move(e));
    int ended = 0;
    EditBox::Delegate d;
    // Only this callback is filled in. Editing also has to work with the delegate's others left
    // unset.
    d.editingDidEnd = [&](EditBox*) { ++ended; };
    box->setDelegate(d);
    director().tap({400, 400});
    EXPECT_TRUE(box->isEditing());
    std::string forty;
    for (int i = 0; i < 40; ++i) forty += "好";
    // 40 characters, 120 bytes, are offered at once and the first 35 are kept. setText() below
    // obeys the same limit, so text set from code cannot exceed it either.
    TextInput::insertText(forty);
    EXPECT_EQ(utf8::length(box->getText()), 35u);
    box->setText(forty + "x");
    EXPECT_EQ(utf8::length(box->getText()), 35u);
    TextInput::returnKey();
    EXPECT_FALSE(box->isEditing());
    // The return key ends the editing and tells the delegate exactly once.
    EXPECT_EQ(ended, 1);
}

TEST_F(Widgets, EditBoxOpensAndClosesThePlatformEditor) {
    // Stands in for the platform's editor and logs its calls in order. close() also logs the box's
    // text at that moment, so "close:hi" shows that the typed text had arrived before the editor
    // was closed.
    struct Recorder : NativeTextEntry {
        std::vector<std::string> calls;
        void open(EditBox&) override { calls.push_back("open"); }
        void close(EditBox& b) override { calls.push_back("close:" + b.getText()); }
    };
    auto rec = std::make_shared<Recorder>();
    // Shared by all edit boxes, hence the reset to null below. The test keeps its own pointer, so
    // the log can still be read after that.
    EditBox::setNativeTextEntry(rec);
    auto box = EditBox::create({200, 40});
    box->beginEditing();
    box->setText("hi");  // the platform reports what was typed
    box->endEditing();
    EditBox::setNativeTextEntry(nullptr);
    EXPECT_EQ(rec->calls, (std::vector<std::string>{"open", "close:hi"}));
}

}  // namespace
