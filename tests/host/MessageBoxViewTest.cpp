// The drawn message box over a small scene ticked by hand, and its text wrapping.
#include <gtest/gtest.h>

#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/ImageView.h"
#include "engine/ResourceHooks.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "engine/TextureCache.h"
#include "engine/Utf8.h"
#include "host/MessageBoxView.h"

namespace {

using engine::Director;
using engine::KeyCode;
using engine::Vec2;
using host::MessageBoxLayer;
using host::MessageBoxNode;
using host::MessageBoxView;

// Every character 10 points wide, lines 12 high: wrapping becomes a matter of counting.
engine::Size countingMeasure(const std::string& s, const std::string&, float) {
    size_t widest = 0, lines = 1, cur = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // Only the first byte of a UTF-8 sequence counts, so "你好", six bytes long, is two
        // characters and measures 20 points.
        if (engine::utf8::isContinuation(c)) continue;
        if (c == '\n') {
            widest = std::max(widest, cur);
            cur = 0;
            ++lines;
        } else {
            ++cur;
        }
    }
    // The last line has no break after it to trigger the comparison above.
    widest = std::max(widest, cur);
    return {10.f * float(widest), s.empty() ? 0.f : 12.f * float(lines)};
}

// The measurer is shared by all text, so each test that replaces it puts the default back with
// nullptr before returning.
TEST(MessageBoxWrap, LinesByWordsCharactersAndBreaks) {
    engine::ui::Text::setMeasurer(countingMeasure);
    struct Case {
        std::string text;
        size_t maxLines;
        std::vector<std::string> lines;
        const char* why;
    };
    // The wrapping width is 50 points, which is five characters a line with the counting measurer.
    // "hello world" has eleven, so it breaks at the space. "abcdefghijkl" has no space and is cut
    // into 5, 5 and 2.
    const Case cases[] = {
        {"hello world", 9, {"hello", "world"}, "between words"},
        {"abc de fg", 9, {"abc", "de fg"}, "a word that does not fit goes to the next line"},
        {"ab   cd", 9, {"ab cd"}, "runs of spaces count as one"},
        {"  ab", 9, {"ab"}, "no space starts a line"},
        {"abcdefghijkl", 9, {"abcde", "fghij", "kl"}, "a word wider than a line is cut"},
        {"你好世界朋友们", 9, {"你好世界朋", "友们"}, "Chinese breaks between any two characters"},
        {"你好，世界。", 9, {"你好，世", "界。"}, "a closing mark never starts a line"},
        {"请稍候 please", 9, {"请稍候", "pleas", "e"}, "mixed scripts"},
        {"OK好", 9, {"OK好"}, "fits as it is"},
        {"a\nb", 9, {"a", "b"}, "a line break"},
        {"a\r\n\r\nb", 9, {"a", "", "b"}, "an empty line is kept; CR LF is one break"},
        {"a\n", 9, {"a"}, "no empty line after a final break"},
        {"", 9, {""}, "no text: one empty line"},
        {"\xff", 9, {"\xEF\xBF\xBD"}, "a malformed byte shows as U+FFFD"},
        {"a\xe4\xbd", 9, {"a\xEF\xBF\xBD\xEF\xBF\xBD"}, "a sequence cut short"},
        {"\xc0\xaf", 9, {"\xEF\xBF\xBD\xEF\xBF\xBD"}, "an overlong form"},
        {"a\tb\x01"
         "c",
         9,
         {"a bc"},
         "a tab is a space, control characters draw nothing"},
        {"aaaaa bbbbb ccccc", 2, {"aaaaa", "bbbb…"}, "cut to the last line kept, ending in an ellipsis"},
        {"一二三四五六七八九十", 1, {"一二三四…"}, "one line only"},
        {"abc", 0, {}, "no line allowed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Two cases worth following. In "你好，世界。" five characters would fit, but the full stop
        // would then start the second line, so 界 moves down with it. In "aaaaa bbbbb ccccc" with
        // two lines allowed, the ellipsis is itself a character wide, so the second line gives up
        // its last b to stay within 50 points.
        EXPECT_EQ(MessageBoxView::WrapText(c.text, 50, "", 20, c.maxLines), c.lines) << c.text;
    }
    engine::ui::Text::setMeasurer(nullptr);
}

TEST(MessageBoxWrap, EveryLineFitsWhateverTheInput) {
    engine::ui::Text::setMeasurer(countingMeasure);
    // Bytes of every kind, to check the wrapper never reads past its input or loses a line's fit.
    std::string noise;
    uint32_t x = 12345;
    for (int i = 0; i < 4000; ++i) {
        // A linear generator with a fixed start: unsigned arithmetic wraps at 32 bits by
        // definition, so every run tests the same bytes. The middle bits are taken because the low
        // bits of such a generator repeat after a short cycle.
        x = x * 1103515245u + 12345u;
        noise += char((x >> 16) & 0xFF);
    }
    for (size_t len : {size_t(1), size_t(7), size_t(100), noise.size()}) {
        // The prefixes end wherever the length falls, so the last byte may be the start of a
        // longer sequence that never finishes.
        auto lines = MessageBoxView::WrapText(std::string_view(noise).substr(0, len), 50, "", 20, 1000);
        for (auto& line : lines) EXPECT_LE(countingMeasure(line, "", 20).width, 50.f);
    }
    engine::ui::Text::setMeasurer(nullptr);
}

// A long unbroken text in a wide box: the wrapper measures each character once, instead of the
// line so far at every character (some 12 million bytes measured for these 50,000).
TEST(MessageBoxWrap, MeasuresInProportionToTheText) {
    // Static, so the lambda below can use it without a capture. It is zeroed separately because a
    // static keeps its value if the test is repeated in one process.
    static size_t measuredBytes = 0;
    measuredBytes = 0;
    engine::ui::Text::setMeasurer([](const std::string& s, const std::string& font, float size) {
        measuredBytes += s.size();
        return countingMeasure(s, font, size);
    });
    const std::string text(50000, 'a');
    // The limit of 1000 lines is well above the 100 needed, so nothing is cut and no ellipsis gets
    // into the counts.
    const auto lines = MessageBoxView::WrapText(text, 5000, "", 20, 1000);
    engine::ui::Text::setMeasurer(nullptr);
    ASSERT_EQ(lines.size(), 100u);  // 500 characters of 10 points a line
    EXPECT_EQ(lines.front(), std::string(500, 'a'));
    // The text repeats a single character, so a width that is remembered needs measuring only
    // once. The bound leaves room for a few short measurements, while measuring the whole text
    // even once would cost 50,000 bytes.
    EXPECT_LE(measuredBytes, 16u);
}

// Runs a real view against a director whose frames advance only when a test calls tick. The view
// is installed as the presenter, so MessageBoxLayer::show puts its boxes on the running scene,
// above a table layer that counts whatever input gets past them.
class MessageBoxViewTest : public ::testing::Test {
public:
    void SetUp() override {
        // The director, the file utilities, the hooks and the texture cache are shared by the
        // process, so each test starts from a new director and TearDown clears them all again.
        Director::resetInstance();
        engine::FileUtils::instance().reset();
        engine::FileUtils::instance().setSearchPaths({TUK_RES_DIR});
        engine::ResourceHooks::texture = [](const std::string& f) {
            return engine::TextureCache::instance().addImage(f);
        };
        director().setWindowSize(1600, 768);  // a wide screen: W = 1600
        director().runWithScene(makeTable());
        _view = std::make_unique<MessageBoxView>();
        // The installer refers to the view and does not own it, so the view has to be built first.
        _installed = std::make_unique<host::ScopedHostService<host::MessageBoxPresenter>>(*_view);
    }
    void TearDown() override {
        // Taken down in the reverse order: the service goes before the view it refers to, and both
        // go before the director.
        _installed.reset();
        _view.reset();
        Director::resetInstance();
        engine::ResourceHooks::reset();
        engine::TextureCache::instance().removeAllTextures();
        engine::FileUtils::instance().reset();
    }
    static Director& director() { return Director::getInstance(); }

    // A scene whose table layer counts the touches and back keys that reach it.
    std::shared_ptr<engine::Scene> makeTable() {
        auto scene = engine::Scene::create();
        auto table = engine::Layer::create();
        auto keys = engine::EventListenerKeyboard::create();
        keys->onKeyReleased = [this](KeyCode k, engine::Event*) {
            if (k == KeyCode::Back) ++_tableBackKeys;
        };
        // The priority follows the place in the scene graph, so a box drawn above the table hears
        // input before it does. Because the listener is tied to the table node, it needs no
        // removal here.
        director().getEventDispatcher().addEventListenerWithSceneGraphPriority(keys, table.get());
        auto touches = engine::EventListenerTouchOneByOne::create();
        touches->onTouchBegan = [this](engine::Touch*, engine::Event*) {
            // Counted when the touch begins, so one tap adds one. The counters belong to the
            // fixture, so when a test makes a second table, both add to the same totals.
            ++_tableTouches;
            return true;
        };
        director().getEventDispatcher().addEventListenerWithSceneGraphPriority(touches, table.get());
        scene->addChild(table);
        return scene;
    }

    static Vec2 centreOf(const engine::Node& n) {
        const engine::Size s = n.getContentSize();
        // The middle is worked out in the node's own coordinates and then converted, so it holds
        // wherever the parents are placed.
        return n.convertToWorldSpace({s.width / 2, s.height / 2});
    }
    // A failed ASSERT leaves only this helper and not the test that called it, so the expectations
    // after a failed tap still run.
    void tapButton(MessageBoxNode* node, const char* name) {
        ASSERT_NE(node, nullptr);
        auto* b = node->findByName<engine::ui::Button>(name);
        ASSERT_NE(b, nullptr) << name;
        director().tap(centreOf(*b));
        // One frame passes, so that what the tap set off is finished before the caller looks at
        // the scene.
        director().tick(1.f / 60);
    }
    void key(KeyCode k) {
        // Both halves of the stroke are sent, since the table's listener reacts to the release and
        // not to the press.
        director().keyPressed(k);
        director().keyReleased(k);
        director().tick(1.f / 60);
    }
    size_t boxesOnScene() const {
        size_t n = 0;
        // Looks only at the direct children of the scene, which is where the view puts its boxes.
        // Each match adds true, that is 1.
        for (auto& c : director().getRunningScene()->getChildren())
            n += dynamic_cast<MessageBoxNode*>(c.get()) != nullptr;
        return n;
    }

    std::unique_ptr<MessageBoxView> _view;
    std::unique_ptr<host::ScopedHostService<host::MessageBoxPresenter>> _installed;
    int _tableTouches = 0;
    int _tableBackKeys = 0;
};

TEST_F(MessageBoxViewTest, ABoxIsDrawnCentredOverTheSceneWithItsButtons) {
    auto notice = MessageBoxLayer::show("桌子已满");
    auto confirm =
        MessageBoxLayer::show("确定要离开吗？", host::MSGBOX_TYPE_OK_CANCEL, [](host::MessageBox&) {});
    ASSERT_EQ(boxesOnScene(), 2u);
    auto* top = _view->topNode();
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->box(), confirm);
    EXPECT_EQ(_view->nodeOf(*notice)->getParent(), director().getRunningScene());
    EXPECT_EQ(top->getLocalZOrder(), MessageBoxView::Z_ORDER);
    EXPECT_EQ(director().getRunningScene()->getChildren().back().get(), top) << "the newest is on top";
    EXPECT_EQ(top->getOpacity(), MessageBoxNode::DIM_OPACITY);
    // The node spans the whole window and not just the panel, which lets it dim everything behind
    // it and catch touches anywhere.
    EXPECT_FLOAT_EQ(top->getContentSize().width, 1600);

    auto* panel = top->getChildByName<engine::ui::ImageView>(MessageBoxNode::PANEL_NAME);
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->getImage().loaded());
    const Vec2 c = centreOf(*panel);
    // The window is 1600 by 768, so its middle is 800, 384.
    EXPECT_FLOAT_EQ(c.x, 800);
    EXPECT_FLOAT_EQ(c.y, 384);
    EXPECT_GE(panel->getContentSize().height, MessageBoxNode::PANEL_MIN_HEIGHT);
    auto* text = panel->getChildByName<engine::ui::Text>(MessageBoxNode::TEXT_NAME);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->getString(), "确定要离开吗？");
    EXPECT_NE(top->findByName(MessageBoxNode::OK_NAME), nullptr);
    EXPECT_NE(top->findByName(MessageBoxNode::CANCEL_NAME), nullptr);
    // The notice lies under the confirmation, so it is reached through nodeOf; topNode gives only
    // the newest box.
    EXPECT_EQ(_view->nodeOf(*notice)->findByName(MessageBoxNode::CANCEL_NAME), nullptr)
        << "a notice has OK only";
    // OK stands left of Cancel, both inside the panel.
    const auto ok = top->findByName(MessageBoxNode::OK_NAME)->getWorldBoundingBox();
    const auto cancel = top->findByName(MessageBoxNode::CANCEL_NAME)->getWorldBoundingBox();
    // Strictly less, so there is a gap between the right edge of OK and the left edge of Cancel.
    EXPECT_LT(ok.origin.x + ok.size.width, cancel.origin.x);
    const auto box = panel->getWorldBoundingBox();
    EXPECT_GE(ok.origin.x, box.origin.x);
    EXPECT_LE(cancel.origin.x + cancel.size.width, box.origin.x + box.size.width);
    EXPECT_GE(ok.origin.y, box.origin.y);
}

TEST_F(MessageBoxViewTest, ButtonsAndKeysAnswerOnceAndCloseTheBox) {
    struct Case {
        uint32_t type;
        // The fixture is passed in because the actions are plain lambdas that capture nothing, yet
        // need its tap and key helpers.
        std::function<void(MessageBoxViewTest&, MessageBoxNode*)> act;
        int result;
        const char* why;
    };
    const auto tapOk = [](MessageBoxViewTest& t, MessageBoxNode* n) {
        t.tapButton(n, MessageBoxNode::OK_NAME);
    };
    const auto tapCancel = [](MessageBoxViewTest& t, MessageBoxNode* n) {
        t.tapButton(n, MessageBoxNode::CANCEL_NAME);
    };
    const auto back = [](MessageBoxViewTest& t, MessageBoxNode*) { t.key(KeyCode::Back); };
    const auto enter = [](MessageBoxViewTest& t, MessageBoxNode*) { t.key(KeyCode::Enter); };
    const Case cases[] = {
        {host::MSGBOX_TYPE_OK, tapOk, host::MSGBOX_RESULT_OK, "OK of a notice"},
        {host::MSGBOX_TYPE_OK_CANCEL, tapOk, host::MSGBOX_RESULT_OK, "OK of a confirmation"},
        {host::MSGBOX_TYPE_OK_CANCEL, tapCancel, host::MSGBOX_RESULT_CANCEL, "Cancel"},
        {host::MSGBOX_TYPE_OK_CANCEL, back, host::MSGBOX_RESULT_CANCEL, "the back key is Cancel"},
        {host::MSGBOX_TYPE_OK, back, host::MSGBOX_RESULT_CANCEL, "the back key also answers a notice"},
        {host::MSGBOX_TYPE_OK_CANCEL, enter, host::MSGBOX_RESULT_OK, "Enter: the first button by default"},
        {host::MSGBOX_TYPE_OK_CANCEL | host::MSGBOX_DEFBUTTON2, enter, host::MSGBOX_RESULT_CANCEL,
         "Enter: the second button when it is the default"},
        {host::MSGBOX_TYPE_OK | host::MSGBOX_DEFBUTTON2, enter, host::MSGBOX_RESULT_OK,
         "a notice has no second button"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // The results expected here are OK, 1, or Cancel, 2, so -1 shows that the callback never
        // ran.
        int calls = 0, seen = -1;
        auto box = MessageBoxLayer::show("text", c.type, [&](host::MessageBox& b) {
            ++calls;
            seen = b.getResult();
            // A callback may show another box, so the answered one has to be gone from the view by
            // the time it runs.
            EXPECT_EQ(_view->nodeOf(b), nullptr) << "off the screen before the callback";
        });
        c.act(*this, _view->nodeOf(*box));
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(seen, c.result);
        EXPECT_EQ(box->getResult(), c.result);
        EXPECT_EQ(boxesOnScene(), 0u);
        EXPECT_TRUE(_view->openBoxes().empty());
        key(KeyCode::Back);  // the box is gone: the table gets the key again
        EXPECT_EQ(calls, 1);
    }
    // One Back for each of the eight cases, sent after its box had closed. The two strokes that
    // answered a box must not have reached the table, or this would be 10.
    EXPECT_EQ(_tableBackKeys, int(std::size(cases)));
    // The three cases that tap a button must not let the touch through to the table underneath.
    EXPECT_EQ(_tableTouches, 0);
}

TEST_F(MessageBoxViewTest, TheBoxIsModal) {
    auto box = MessageBoxLayer::show("先准备", host::MSGBOX_TYPE_OK_CANCEL | host::MSGBOX_NO_LAYER_COLOR,
                                     [](host::MessageBox&) {});
    auto* node = _view->nodeOf(*box);
    ASSERT_NE(node, nullptr);
    // Without dimming the node is fully transparent, yet the taps below show that it still stops
    // touches.
    EXPECT_EQ(node->getOpacity(), 0) << "no dimming asked for";
    // Near one corner, in the middle of the panel and near the opposite corner: none of them is on
    // a button, so the box swallows the tap and stays open.
    for (Vec2 p : {Vec2{10, 10}, Vec2{800, 384}, Vec2{1590, 760}}) {
        director().tap(p);
        director().tick(1.f / 60);
    }
    EXPECT_EQ(_tableTouches, 0);
    EXPECT_FALSE(box->isAnswered());
    // Press and release are checked apart. The release that answers the box is the same event the
    // table listens for, so closing the box must not let it fall through.
    director().keyPressed(KeyCode::Back);
    EXPECT_EQ(_tableBackKeys, 0);
    director().keyReleased(KeyCode::Back);
    EXPECT_EQ(_tableBackKeys, 0);
    EXPECT_EQ(box->getResult(), host::MSGBOX_RESULT_CANCEL);
}

TEST_F(MessageBoxViewTest, BoxesStackAndACallbackMayShowTheNext) {
    std::vector<std::string> order;
    // Filled in from inside the first callback, so it has to outlive that call for the checks
    // below.
    host::MessageBoxPtr second;
    MessageBoxLayer::show("first", host::MSGBOX_TYPE_OK_CANCEL, [&](host::MessageBox& b) {
        order.push_back("first:" + std::to_string(b.getResult()));
        second = MessageBoxLayer::show("second", host::MSGBOX_TYPE_OK, [&](host::MessageBox& s) {
            order.push_back("second:" + std::to_string(s.getResult()));
        });
    });
    MessageBoxLayer::show("third", host::MSGBOX_TYPE_OK, [&](host::MessageBox& b) {
        order.push_back("third:" + std::to_string(b.getResult()));
    });
    key(KeyCode::Back);                                    // the newest, "third"
    // With "third" gone, "first" is the top box again. Its callback shows "second" while "first"
    // is being closed, and the new box must survive that.
    tapButton(_view->topNode(), MessageBoxNode::OK_NAME);  // "first", which shows "second"
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(_view->topNode()->box(), second);
    EXPECT_EQ(boxesOnScene(), 1u);
    tapButton(_view->topNode(), MessageBoxNode::OK_NAME);
    // Back gives 2 for "third"; the two taps on OK give 1 each, with "first" before the "second"
    // it led to.
    EXPECT_EQ(order, (std::vector<std::string>{"third:2", "first:1", "second:1"}));
    EXPECT_EQ(boxesOnScene(), 0u);
}

TEST_F(MessageBoxViewTest, ABoxAnsweredByCodeLeavesTheScreen) {
    int calls = 0;
    auto box = MessageBoxLayer::show("x", host::MSGBOX_TYPE_OK_CANCEL, [&](host::MessageBox&) { ++calls; });
    // This goes past the buttons and keys altogether, so the view has to learn of the answer from
    // the box and take its node down.
    ASSERT_TRUE(box->answer(host::MSGBOX_RESULT_OK));
    director().tick(1.f / 60);
    EXPECT_EQ(boxesOnScene(), 0u);
    EXPECT_TRUE(_view->openBoxes().empty());
    EXPECT_EQ(calls, 1);
}

TEST_F(MessageBoxViewTest, OpenBoxesFollowANewScene) {
    auto box = MessageBoxLayer::show("游戏结束", host::MSGBOX_TYPE_OK, [](host::MessageBox&) {});
    auto hall = makeTable();
    // The plain pointer is taken first, because the shared one is empty after the move into
    // replaceScene.
    engine::Scene* hallScene = hall.get();
    director().replaceScene(std::move(hall));
    // The scene change is checked only after a frame, by which time the open box must have moved
    // to the new scene.
    director().tick(1.f / 60);
    ASSERT_EQ(director().getRunningScene(), hallScene);
    auto* node = _view->nodeOf(*box);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getParent(), hallScene);
    // Being attached is not enough: the node must also be running in the new scene, and the tap
    // below proves that its button still works.
    EXPECT_TRUE(node->isRunning());
    tapButton(node, MessageBoxNode::OK_NAME);
    EXPECT_EQ(box->getResult(), host::MSGBOX_RESULT_OK);
    EXPECT_EQ(_tableTouches, 0);
}

TEST_F(MessageBoxViewTest, LongTextGrowsTheBoxUpToTheScreen) {
    auto shortBox = MessageBoxLayer::show("好");
    std::string paragraph;
    // The sentence has 18 characters, so twelve copies make 216, and the three paragraphs used for
    // the largest box make 648.
    for (int i = 0; i < 12; ++i) paragraph += "房间已解散，请返回大厅重新选择房间。";
    auto mid = MessageBoxLayer::show(engine::utf8::truncate(paragraph, 100));
    auto huge = MessageBoxLayer::show(paragraph + paragraph + paragraph);
    auto heightOf = [&](const host::MessageBoxPtr& b) {
        return _view->nodeOf(*b)->getChildByName(MessageBoxNode::PANEL_NAME)->getContentSize().height;
    };
    EXPECT_FLOAT_EQ(heightOf(shortBox), MessageBoxNode::PANEL_MIN_HEIGHT);
    EXPECT_GT(heightOf(mid), MessageBoxNode::PANEL_MIN_HEIGHT);
    EXPECT_GT(heightOf(huge), heightOf(mid));
    // The panel stops growing once only the margin is left above and below it in the window's 768
    // points.
    EXPECT_LE(heightOf(huge), 768 - 2 * MessageBoxNode::SCREEN_MARGIN);
    const auto& lines = _view->nodeOf(*huge)->lines();
    ASSERT_GT(lines.size(), 1u);
    // The ellipsis takes three bytes in UTF-8, so the last three bytes of the last line show that
    // the text was cut.
    EXPECT_EQ(lines.back().substr(lines.back().size() - 3), "…");
    // No test measurer is set here, so the limit is checked with the widths used for drawing.
    for (auto& line : lines)
        EXPECT_LE(engine::ui::Text::measure(line, "", MessageBoxNode::FONT_SIZE).width,
                  MessageBoxNode::TEXT_WIDTH);
}

TEST_F(MessageBoxViewTest, BoxesShownBeforeAnySceneRunsAppearWithTheFirstScene) {
    // SetUp has already started a scene, so the director is made anew to get one with nothing
    // running.
    Director::resetInstance();
    _view = std::make_unique<MessageBoxView>();
    _installed.reset();
    _installed = std::make_unique<host::ScopedHostService<host::MessageBoxPresenter>>(*_view);
    auto box = MessageBoxLayer::show("连接中");
    // The box has its node at once, but there is no scene yet to hang it on. The first frame of
    // the new scene attaches it.
    EXPECT_EQ(_view->nodeOf(*box)->getParent(), nullptr);
    director().runWithScene(makeTable());
    director().tick(1.f / 60);
    EXPECT_EQ(_view->nodeOf(*box)->getParent(), director().getRunningScene());
}

}  // namespace
