/*
 * Builds node trees and timelines from layout JSON, and checks their geometry, the refusal of
 * malformed documents and keyframe playback. The tests replace the static resource hooks, so text
 * comes from a chosen folder, while textures get fixed sizes or the size in a PNG's header.
 * Loading takes the visible size, against which screen-relative nodes are placed. To play a
 * timeline, a test adds the root to a running scene, runs the timeline as an action on that root,
 * and ticks the director by hand, which makes each frame position exact.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "EngineFixture.h"
#include "engine/Button.h"
#include "engine/ImageView.h"
#include "engine/LayoutLoader.h"
#include "engine/ListView.h"
#include "engine/LoadingBar.h"
#include "engine/Sprite.h"
#include "engine/Text.h"

using namespace engine;
using enginetest::EngineTest;

namespace {

class Layouts : public EngineTest {
protected:
    void SetUp() override {
        // The base set-up runs first, so nothing it does can overwrite the hooks installed below.
        EngineTest::SetUp();
        // Files under the test data folder; every image 100 x 50 except the "missing" ones.
        ResourceHooks::readText = [](const std::string& f) {
            return ResourceHooks::readTextFileDefault(std::string(TUK_TEST_DATA) + "/" + f);
        };
        ResourceHooks::texture = [](const std::string& f) -> std::shared_ptr<Texture2D> {
            // Null stands for an image that could not be loaded; the loader must then put a
            // placeholder in its place.
            if (f.find("missing") != std::string::npos) return nullptr;
            auto t = std::make_shared<Texture2D>();
            t->path = f;
            // The digit strip is 26 * 12 = 312 wide and 35 high, which is twelve cells of 26.
            t->pixelsWide = f == "images/num.png" ? 26 * 12 : 100;
            t->pixelsHigh = f == "images/num.png" ? 35 : 50;
            return t;
        };
        ResourceHooks::spriteFrame = [](const std::string& name) -> std::shared_ptr<SpriteFrame> {
            auto t = std::make_shared<Texture2D>();
            t->path = "sheet.png";
            t->pixelsWide = t->pixelsHigh = 256;
            auto f = SpriteFrame::fromTexture(t, name);
            // The frame covers only part of its 256 x 256 sheet, and its 90 x 40 differs from the
            // 100 x 50 of plain images, so the two sources cannot be confused by size.
            f->rect = Rect(0, 0, 90, 40);
            f->originalSize = Size(90, 40);
            return f;
        };
    }
    std::shared_ptr<Node> load(Size size) { return LayoutLoader::createNode("layouts/table_bar.csb", size); }
};

TEST_F(Layouts, BuildsTheTreeWithTypesNamesAndGeometry) {
    auto root = load({1364, 768});
    auto* option = root->getChildByName<ui::Button>("option_btn");
    ASSERT_NE(option, nullptr);
    EXPECT_EQ(option->getTag(), 3);
    EXPECT_EQ(option->getLocalZOrder(), 2);
    EXPECT_EQ(option->getPosition(), (Vec2{60, 700}));
    // The size is that of the normal image as the texture hook gives it.
    EXPECT_EQ(option->getContentSize(), (Size{100, 50}));
    EXPECT_EQ(option->getPressedImage().type, ui::TextureResType::PLIST);
    auto* exit = option->getChildByName<ui::Button>("exit_btn");
    ASSERT_NE(exit, nullptr);
    EXPECT_FALSE(exit->isVisible());
    // The missing image is a placeholder, not an error.
    EXPECT_TRUE(ResourceHooks::isPlaceholder(exit->getNormalImage().frame->texture.get()));

    // findByName searches the whole tree, where getChildByName above asked one parent for its
    // child. The battery needs this, since its parent is battery_bg.
    auto* battery = root->findByName<ui::LoadingBar>("battery");
    ASSERT_NE(battery, nullptr);
    EXPECT_EQ(battery->getPercent(), 40.f);
    EXPECT_EQ(battery->getParent()->getName(), "battery_bg");
    auto* time = root->findByName<ui::Text>("time_text");
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->getString(), "00:00");
    auto* logo = root->findByName<Sprite>("bg_middle");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->getOpacity(), 128);
    auto* list = root->findByName<ui::ListView>("chat_list_view");
    ASSERT_NE(list, nullptr);
    // The list's child in the file becomes an item of the list, reachable by index.
    ASSERT_EQ(list->getItemCount(), 1u);
    EXPECT_EQ(list->getItem(0)->getName(), "item_template");
    EXPECT_TRUE(list->getItem(0)->isTouchEnabled());
    auto* score = root->findByName<ui::TextAtlas>("base_score_ta");
    ASSERT_NE(score, nullptr);
    // The width is 3 * 26 = 78, three cells of the digit strip, and the height is the strip's 35.
    EXPECT_EQ(score->getContentSize(), (Size{78, 35}));
}

TEST_F(Layouts, ScreenRelativeGeometryFollowsTheVisibleWidth) {
    // One width narrower and one wider than the first show that positions are worked out from the
    // size passed in and are not fixed for one screen.
    for (float w : {1364.f, 1024.f, 1706.f}) {
        auto root = load({w, 768});
        // Right edge 10 points in, top edge at the top, anchored at its top-right corner.
        EXPECT_EQ(root->getChildByName("system_info_bg")->getPosition(), (Vec2{w - 10, 768})) << w;
        // Centred horizontally, 20 above the bottom (anchor at the middle: +17.5).
        EXPECT_EQ(root->getChildByName("base_score_ta")->getPosition(), (Vec2{w / 2, 20 + 17.5f})) << w;
        // Half of the height is 768 / 2 = 384, and the node sits 50 above that.
        EXPECT_EQ(root->getChildByName("bg_middle")->getPosition(), (Vec2{w / 2, 384 + 50})) << w;
        // Stretched across the width.
        EXPECT_EQ(root->getChildByName("top_bar")->getContentSize(), (Size{w, 60})) << w;
        // A bar 60 high placed at 708 reaches exactly to the top edge at 768.
        EXPECT_EQ(root->getChildByName("top_bar")->getPosition(), (Vec2{0, 768 - 60})) << w;
        // Plain geometry stays where the file put it.
        EXPECT_EQ(root->getChildByName("option_btn")->getPosition(), (Vec2{60, 700})) << w;
    }
}

TEST_F(Layouts, MalformedDocumentsAreRejectedWithTheFileAndNodeNamed) {
    struct Case {
        const char* json;
        const char* mentions;
    };
    // Most of these texts leave out format and version. Both are optional, as kAnimation below
    // loads without them, but a version that is given must be a supported one. Unknown keys are
    // refused rather than skipped, so a misspelt key cannot silently leave a default in place. For
    // a nested node the message also carries its path and name, as in root.children[0] ('card').
    const Case cases[] = {
        {"{", "not valid JSON"},
        {"[]", "expected an object"},
        {R"({"format": "tuk-layout"})", "missing 'root'"},
        {R"({"root": {"type": "Blob"}})", "unknown node type 'Blob'"},
        {R"({"root": {"name": "x"}})", "missing 'type'"},
        {R"({"root": {"type": "Node", "children": [{"type": "Sprite", "name": "card", "positon": [1, 2]}]}})",
         "root.children[0] ('card'): unknown key 'positon'"},
        // A key read twice (whether there is an opacity, then its value) counts once.
        {R"({"root": {"type": "Node", "opacity": 5, "opacty": 3}})", "unknown key 'opacty'"},
        {R"({"root": {"type": "Node", "position": [1]}})", "'position' must be an array of 2 numbers"},
        {R"({"root": {"type": "Node", "position": ["a", 2]}})", "'position' must be a number"},
        {R"({"root": {"type": "Node", "opacity": 300}})", "'opacity' must be between 0 and 255"},
        {R"({"root": {"type": "Node", "size": [-5, 10]}})", "'size' is out of range"},
        {R"({"root": {"type": "Node", "tag": 1.5}})", "'tag' must be a whole number"},
        {R"({"root": {"type": "Node", "visible": "yes"}})", "'visible' must be true or false"},
        {R"({"root": {"type": "Node", "children": {}}})", "'children' must be an array"},
        {R"({"root": {"type": "Node", "layout": {"left": 1, "right": 2}}})", "place horizontally"},
        {R"({"root": {"type": "TextAtlas", "text": "1"}})", "needs 'charMap'"},
        {R"({"root": {"type": "ListView", "children": [{"type": "Node"}]}})", "list items must be widgets"},
        {R"({"root": {"type": "Text", "hAlign": "middle"}})", "'hAlign' has no meaning 'middle'"},
        {R"({"root": {"type": "Node"}, "timeline": {"tracks": [{"node": "a", "property": "size", "keys": []}]}})",
         "'property' has no meaning 'size'"},
        {R"({"root": {"type": "Node"}, "timeline": {"duration": 10, "tracks": [{"property": "opacity", "keys": [{"frame": 5, "value": 1}, {"frame": 2, "value": 3}]}]}})",
         "frames must ascend"},
        {R"({"root": {"type": "Node"}, "version": 2})", "unsupported 'version'"},
    };
    for (const Case& c : cases) {
        try {
            LayoutLoader::createNodeFromString(c.json, "ui/bad.csb");
            // Reached only if the text was accepted. The failure does not end the loop, so one run
            // shows every text that slips through.
            ADD_FAILURE() << "accepted: " << c.json;
        } catch (const LayoutError& e) {
            const std::string msg = e.what();
            EXPECT_NE(msg.find("ui/bad.csb: "), std::string::npos) << msg;
            EXPECT_NE(msg.find(c.mentions), std::string::npos)
                << "message: " << msg << "\nexpected to mention: " << c.mentions;
        }
    }
}

TEST_F(Layouts, HostileNestingIsRefusedWithoutExhaustingTheStack) {
    std::string deep;
    // Each level opens an object and an array, so 5000 levels nest 10000 deep. The closing loop
    // matches them, which leaves valid JSON whose only fault is its depth.
    for (int i = 0; i < 5000; ++i) deep += R"({"type": "Node", "children": [)";
    deep += R"({"type": "Node"})";
    for (int i = 0; i < 5000; ++i) deep += "]}";
    EXPECT_THROW(LayoutLoader::createNodeFromString(R"({"root": )" + deep + "}", "deep.csb"), LayoutError);
}

TEST_F(Layouts, AMissingFileIsAnError) {
    // A missing layout throws, whereas a missing image only becomes a placeholder.
    EXPECT_THROW(LayoutLoader::createNode("layouts/no_such_file.csb"), LayoutError);
}

// --- timelines

const char* kAnimation = R"({
  "root": {"type": "Node", "name": "bomb", "children": [
    {"type": "Sprite", "name": "flash", "image": "images/f1.png", "visible": false}]},
  "timeline": {
    "fps": 10, "duration": 20,
    "animations": [{"name": "boom", "start": 0, "end": 10}, {"name": "fade", "start": 10, "end": 20}],
    "tracks": [
      {"node": "flash", "property": "visible", "keys": [{"frame": 0, "value": true}, {"frame": 10, "value": false}]},
      {"node": "flash", "property": "position", "keys": [{"frame": 0, "value": [0, 0]}, {"frame": 10, "value": [100, 50]}]},
      {"node": "flash", "property": "opacity", "keys": [{"frame": 10, "value": 255}, {"frame": 20, "value": 0}]},
      {"node": "flash", "property": "image", "keys": [{"frame": 0, "value": "images/f1.png"}, {"frame": 5, "value": {"frame": "f2"}}]},
      {"node": "nobody", "property": "scale", "keys": [{"frame": 0, "value": 2}]}
    ]}
})";

// The tree and the timeline are parsed separately from the same text and meet when the timeline
// runs on the root, where its tracks find their nodes by name. One track names "nobody", which is
// not in the tree, and must not disturb the others.
TEST_F(Layouts, TimelinePlaysKeyframesAtItsFrameRateAndReportsTheLastFrame) {
    Scene* scene = runScene();
    auto root = LayoutLoader::createNodeFromString(kAnimation, "bomb.csb");
    auto timeline = LayoutLoader::createTimelineFromString(kAnimation, "bomb.csb");
    auto* flash = root->getChildByName<Sprite>("flash");
    scene->addChild(root);
    root->runAction(timeline);
    int ends = 0;
    timeline->setLastFrameCallFunc([&] { ++ends; });
    timeline->play("boom", false);
    EXPECT_TRUE(timeline->isPlaying());
    // The file starts flash as invisible; play applies the key at frame 0 at once, before any
    // tick.
    EXPECT_TRUE(flash->isVisible());
    // At 10 frames a second, 0.25 s is 2.5 frames. The position runs from 0 to 100 over 10 frames,
    // which gives x = 25.
    director().tick(0.25f);  // frame 2.5
    EXPECT_NEAR(flash->getPositionX(), 25.f, 1e-3);
    // Images do not blend: the first one holds until the key at frame 5.
    EXPECT_EQ(flash->getImageName(), "images/f1.png");
    director().tick(0.5f);  // frame 7.5: the second image
    EXPECT_EQ(flash->getImageName(), "f2");
    director().tick(0.25f);  // frame 10: the end of "boom"
    EXPECT_EQ(flash->getPosition(), (Vec2{100, 50}));
    // The visible key at frame 10 falls on the end of "boom" and must still be applied before the
    // timeline stops.
    EXPECT_FALSE(flash->isVisible());
    EXPECT_FALSE(timeline->isPlaying());
    EXPECT_EQ(ends, 1);
    // Time that passes after the end neither reports it again nor moves the frame.
    director().tick(1.f);
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(timeline->getCurrentFrame(), 10);
}

TEST_F(Layouts, LoopingTimelineWrapsAndKeepsPlaying) {
    Scene* scene = runScene();
    auto root = LayoutLoader::createNodeFromString(kAnimation, "bomb.csb");
    auto timeline = LayoutLoader::createTimelineFromString(kAnimation, "bomb.csb");
    auto* flash = root->getChildByName<Sprite>("flash");
    scene->addChild(root);
    timeline->gotoFrameAndPlay(10, 20, true);  // before it runs: applied when bound
    root->runAction(timeline);
    int ends = 0;
    timeline->setLastFrameCallFunc([&] { ++ends; });
    // Five frames after 10, opacity is halfway from 255 to 0: 127.5, rounded to 128.
    director().tick(0.5f);  // frame 15
    EXPECT_EQ(flash->getOpacity(), 128);
    // 15 + 7.5 = 22.5 is 2.5 past the end, so play goes on from 10 + 2.5. Carrying the excess over
    // keeps a loop in time when ticks are long. The frame is reported as a whole number, 12, but
    // opacity uses the fraction: 255 * 0.75 = 191.25, which gives 191.
    director().tick(0.75f);  // past 20: wraps to 12.5
    // A looping timeline reports its last frame when it wraps, though it goes on playing.
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(timeline->isPlaying());
    EXPECT_EQ(timeline->getCurrentFrame(), 12);
    EXPECT_EQ(flash->getOpacity(), 191);
    // Pausing still applies the values of that frame, here opacity 0, and the tick after it does
    // not move on.
    timeline->gotoFrameAndPause(20);
    director().tick(1.f);
    EXPECT_EQ(flash->getOpacity(), 0);
    EXPECT_FALSE(timeline->isPlaying());
}

// Callers get a usable timeline instead of null: its duration is 0, it knows no animation, and
// playing an unknown name leaves it stopped.
TEST_F(Layouts, FileWithoutATimelineGivesAnEmptyOne) {
    auto t = LayoutLoader::createTimeline("layouts/table_bar.csb");
    EXPECT_EQ(t->getDuration(), 0);
    EXPECT_FALSE(t->hasAnimation("boom"));
    t->play("boom", true);  // logged, harmless
    EXPECT_FALSE(t->isPlaying());
}

}  // namespace

namespace {

// Reads a PNG's size from its header (bytes 16..23), as the texture cache would.
std::shared_ptr<Texture2D> pngTexture(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char h[24] = {};
    // A file that cannot be opened, or that holds fewer than 24 bytes, gives null, which the test
    // below counts as missing.
    if (!in.read(reinterpret_cast<char*>(h), 24)) return nullptr;
    // Joins four bytes with the highest first: 0, 0, 1, 44 become 256 + 44 = 300. The buffer is
    // unsigned so that bytes above 127 do not turn negative when widened.
    auto be = [&](int o) {
        return int(h[o]) << 24 | int(h[o + 1]) << 16 | int(h[o + 2]) << 8 | int(h[o + 3]);
    };
    auto t = std::make_shared<Texture2D>();
    t->path = path;
    t->pixelsWide = be(16);
    t->pixelsHigh = be(20);
    return t;
}

// Runs on the base fixture, so the invented images of Layouts are not in play and sizes come from
// the real PNG files.
TEST_F(EngineTest, SampleLayoutLoadsWithAllItsImagesAndFollowsTheVisibleWidth) {
    const std::string res = TUK_RES_DIR;
    int missing = 0;
    ResourceHooks::readText = [&](const std::string& f) {
        return ResourceHooks::readTextFileDefault(res + "/" + f);
    };
    ResourceHooks::texture = [&](const std::string& f) {
        auto t = pngTexture(res + "/" + f);
        // A missing image does not make the load fail, so it is counted here; otherwise a
        // placeholder could pass unnoticed.
        missing += t ? 0 : 1;
        return t;
    };
    for (float w : {1364.f, 1024.f}) {
        auto root = LayoutLoader::createNode("ui/sample.csb", {w, 768});
        EXPECT_EQ(missing, 0);
        auto* text = root->findByName<ui::Text>("notice_text");
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->getString(), "该桌游戏已经开始！");
        EXPECT_EQ(text->getPositionX(), w / 2);
        auto* card = root->findByName<Sprite>("sample_card");
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->getContentSize(), (Size{120, 170}));
        auto* digits = root->findByName<ui::TextAtlas>("base_score_ta");
        ASSERT_NE(digits, nullptr);
        // The x of 3 * 26 = 78 is where the fourth cell of the digit strip begins.
        EXPECT_EQ(digits->glyphRect(1), (Rect{3 * 26, 0, 26, 35}));
        auto* button = root->findByName<ui::Button>("ready_btn");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->getTitleText(), "准备");
        EXPECT_EQ(root->findByName("table_bg")->getContentSize(), (Size{w, 768}));
        // The text keeps 20 points from the right edge: x is 1344 at a width of 1364, and 1004 at
        // 1024.
        EXPECT_EQ(root->findByName("corner_text")->getPositionX(), w - 20);
    }
}

}  // namespace
