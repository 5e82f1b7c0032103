#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/Button.h"
#include "engine/CheckBox.h"
#include "engine/Director.h"
#include "engine/ImageView.h"
#include "engine/ListView.h"
#include "engine/LoadingBar.h"
#include "engine/ResourceHooks.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "engine/TextureCache.h"
#include "engine/sdl/Canvas.h"
#include "engine/sdl/SceneRenderer.h"

namespace {

namespace fs = std::filesystem;
using engine::Color4B;
using engine::Rect;
using engine::Size;
using engine::sdl::Canvas;
namespace ui = engine::ui;

const Color4B kBlack{0, 0, 0, 255}, kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255};

// Widgets drawn onto a 400 x 768 offscreen canvas (one design point per pixel). Images are made
// for each test by an offscreen canvas and reach the widgets through the texture hook.
class WidgetDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::resetInstance();
        engine::sdl::installTextMeasurer();
        dir = fs::temp_directory_path() / ("tuk_widgets_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        engine::ResourceHooks::texture = [this](const std::string& name) {
            return engine::TextureCache::instance().addImage((dir / name).string());
        };
        canvas = Canvas::offscreen(400, 768);
        ASSERT_TRUE(canvas);
        scene = engine::Scene::create();
    }
    void TearDown() override {
        scene.reset();
        engine::Director::resetInstance();
        engine::ResourceHooks::reset();
        engine::TextureCache::instance().removeAllTextures();
        ui::Text::setMeasurer(nullptr);
        fs::remove_all(dir);
    }
    // An image of w x h pixels filled with `fill`, with rectangles (pixels, top-left origin)
    // painted over it.
    std::string image(const std::string& name, int w, int h, Color4B fill,
                      std::vector<std::pair<Rect, Color4B>> rects = {}) {
        auto c = Canvas::offscreen(w, h);
        c->beginFrame(fill);
        const float k = 768.f / h;  // design points per pixel of that canvas
        for (auto& [r, col] : rects)
            c->fillRect({},
                        Rect(r.origin.x * k, (h - r.origin.y - r.size.height) * k, r.size.width * k,
                             r.size.height * k),
                        col);
        EXPECT_TRUE(c->savePng((dir / name).string()));
        return name;
    }
    template <class T>
    T* add(std::shared_ptr<T> node, float x, float y) {
        node->setAnchorPoint({0, 0});
        node->setPosition(x, y);
        scene->addChild(node);
        return node.get();
    }
    void render() {
        canvas->beginFrame(kBlack);
        engine::sdl::SceneRenderer(*canvas).draw(*scene);
    }
    Color4B at(float x, float y) { return canvas->readPixel(int(x), int(767 - y)); }
    // Pixels with some channel brighter than half, in a design rectangle.
    int lit(Rect r) {
        int n = 0;
        for (int y = int(r.origin.y); y < int(r.origin.y + r.size.height); ++y)
            for (int x = int(r.origin.x); x < int(r.origin.x + r.size.width); ++x) {
                const Color4B c = at(x, y);
                n += std::max({c.r, c.g, c.b}) > 128;
            }
        return n;
    }

    fs::path dir;
    std::unique_ptr<Canvas> canvas;
    std::shared_ptr<engine::Scene> scene;
};

// The normal image is stretched to the button's size and the title drawn over its middle; a
// disabled button without a disabled image shows the normal one in grey.
TEST_F(WidgetDrawTest, ButtonShowsItsImageTitleAndGreyWhenDisabled) {
    auto b = ui::Button::create(image("btn.png", 10, 10, kRed));
    b->ignoreContentAdaptWithSize(false);
    b->setContentSize(Size(200, 60));
    b->setTitleText("开始");
    b->setTitleFontSize(30);
    b->setTitleColor({255, 255, 255});
    auto* button = add(b, 0, 0);
    render();
    EXPECT_EQ(at(5, 5), kRed);
    EXPECT_EQ(at(195, 55), kRed);
    EXPECT_EQ(at(205, 30), kBlack);
    // White title ink (green channel up) in the middle, none at the sides.
    int ink = 0, sideInk = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            if (at(x, y).g > 200) ++((x >= 70 && x < 130) ? ink : sideInk);
    EXPECT_GT(ink, 50);
    EXPECT_EQ(sideInk, 0);
    button->setEnabled(false);
    render();
    Color4B grey = at(5, 5);
    EXPECT_EQ(grey.r, grey.g);
    EXPECT_EQ(grey.g, grey.b);
    EXPECT_NEAR(grey.r, 76, 2);  // the luminance of pure red
}

// Nine-slicing keeps the corners at their own size however far the image stretches.
TEST_F(WidgetDrawTest, NineSliceKeepsCorners) {
    // 30 x 30: a green 10-pixel frame around a blue middle.
    image("frame.png", 30, 30, kGreen, {{Rect(10, 10, 10, 10), kBlue}});
    auto v = ui::ImageView::create("frame.png");
    v->setScale9Enabled(true);
    v->setCapInsets(Rect(10, 10, 10, 10));
    v->ignoreContentAdaptWithSize(false);
    v->setContentSize(Size(300, 100));
    add(v, 0, 0);
    render();
    EXPECT_EQ(at(5, 5), kGreen);
    EXPECT_EQ(at(295, 95), kGreen);
    EXPECT_EQ(at(150, 5), kGreen);  // bottom edge, 10 high
    EXPECT_EQ(at(150, 15), kBlue);  // middle starts at 10
    EXPECT_EQ(at(15, 50), kBlue);
    EXPECT_EQ(at(285, 50), kBlue);
    EXPECT_EQ(at(295, 50), kGreen);

    v->setScale9Enabled(false);  // plainly stretched, the frame grows ten times
    render();
    EXPECT_EQ(at(50, 50), kGreen);
    EXPECT_EQ(at(150, 50), kBlue);
}

// Scaled, the nine pieces meet on whole pixels: no line of the ground shows between them, at
// any scale, wherever the box lies, and the box covers what it covered before.
TEST_F(WidgetDrawTest, NineSlicePiecesMeetWithoutSeamsAtAnyScale) {
    image("frame.png", 30, 30, kGreen, {{Rect(10, 10, 10, 10), kBlue}});
    auto v = ui::ImageView::create("frame.png");
    v->setScale9Enabled(true);
    v->setCapInsets(Rect(10, 10, 10, 10));
    v->ignoreContentAdaptWithSize(false);
    auto* view = add(v, 0, 0);
    struct Case {
        int height;  // of the canvas, in pixels
        float x, y, w, h;
    };
    std::vector<Case> cases;
    for (int height : {600, 720, 900, 921, 1000, 1080, 1152, 1440})
        for (int i = 0; i < 40; ++i)
            cases.push_back({height, 3.f + float(i) * 0.37f, 5.f + float(i) * 0.29f, 40.f + float(i) * 1.13f,
                             30.f + float(i) * 0.71f});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.height << " pixels high, box " << c.x << "," << c.y << " " << c.w << " x " << c.h);
        auto scaled = Canvas::offscreen(400 * c.height / 768, c.height);
        ASSERT_TRUE(scaled);
        view->setPosition(c.x, c.y);
        view->setContentSize(Size(c.w, c.h));
        scaled->beginFrame(kBlack);
        engine::sdl::SceneRenderer(*scaled).draw(*scene);
        // The box in pixels, its edges as the blitter cuts them.
        const engine::Vec2 a = scaled->toPixels({c.x, c.y + c.h}), b = scaled->toPixels({c.x + c.w, c.y});
        int ground = 0;
        for (int y = int(a.y); y < int(b.y); ++y)
            for (int x = int(a.x); x < int(b.x); ++x) ground += scaled->readPixel(x, y) == kBlack;
        EXPECT_EQ(ground, 0) << "pixels of the ground between the pieces";
        EXPECT_EQ(scaled->readPixel(int(a.x) - 1, int(a.y) + 5), kBlack);
        EXPECT_EQ(scaled->readPixel(int(b.x), int(a.y) + 5), kBlack);
        EXPECT_EQ(scaled->readPixel(int(a.x) + 5, int(b.y)), kBlack);
    }
}

// A bar at 50 per cent shows the left half of its image (LEFT) or the right half (RIGHT).
TEST_F(WidgetDrawTest, LoadingBarShowsItsPercentFromTheChosenSide) {
    image("bar.png", 100, 10, kRed, {{Rect(50, 0, 50, 10), kGreen}});
    auto bar = ui::LoadingBar::create("bar.png", 30);
    auto* b = add(bar, 0, 0);
    render();
    EXPECT_EQ(at(10, 5), kRed);
    EXPECT_EQ(at(35, 5), kBlack);
    b->setPercent(80);
    b->setDirection(ui::LoadingBar::Direction::RIGHT);
    render();
    EXPECT_EQ(at(10, 5), kBlack);
    EXPECT_EQ(at(30, 5), kRed);
    EXPECT_EQ(at(90, 5), kGreen);
}

// Cells of the glyph image are picked by character: "21" shows the third cell, then the second.
TEST_F(WidgetDrawTest, TextAtlasDrawsTheCellOfEachCharacter) {
    image("digits.png", 40, 10, kRed, {{Rect(10, 0, 10, 10), kGreen}, {Rect(20, 0, 10, 10), kBlue}});
    auto a = ui::TextAtlas::create("21", "digits.png", 10, 10, '0');
    a->setScale(4);
    add(a, 0, 0);
    render();
    EXPECT_EQ(at(20, 20), kBlue);
    EXPECT_EQ(at(60, 20), kGreen);
    EXPECT_EQ(at(100, 20), kBlack);
}

// A check box shows its cross only while selected.
TEST_F(WidgetDrawTest, CheckBoxShowsTheCrossWhenSelected) {
    auto c = ui::CheckBox::create(image("box.png", 20, 20, kWhite),
                                  image("cross.png", 20, 20, {0, 0, 0, 0}, {{Rect(5, 5, 10, 10), kRed}}));
    auto* box = add(c, 0, 0);
    render();
    EXPECT_EQ(at(10, 10), kWhite);
    box->setSelected(true);
    render();
    EXPECT_EQ(at(10, 10), kRed);
    EXPECT_EQ(at(2, 2), kWhite);
}

// Items of a list view are cut to its box.
TEST_F(WidgetDrawTest, ListViewClipsItsItems) {
    auto list = ui::ListView::create();
    list->setContentSize(Size(100, 50));
    auto* l = add(list, 50, 50);
    auto item = ui::ImageView::create(image("row.png", 10, 10, kGreen));
    item->ignoreContentAdaptWithSize(false);
    item->setContentSize(Size(300, 200));
    l->pushBackCustomItem(item);
    render();
    EXPECT_EQ(at(100, 75), kGreen);
    EXPECT_EQ(at(40, 75), kBlack);
    EXPECT_EQ(at(100, 110), kBlack);
    EXPECT_EQ(at(160, 75), kBlack);
}

// Text takes the size the font measures, and its ink lies inside that box, placed by the
// alignment when the box is wider.
TEST_F(WidgetDrawTest, TextIsMeasuredByTheFontAndDrawnInsideItsBox) {
    auto t = ui::Text::create("该桌游戏已经开始！", "", 30);
    t->setTextColor({0, 255, 0, 255});
    auto* text = add(t, 10, 100);
    const Size s = text->getContentSize();
    EXPECT_EQ(s, engine::sdl::FontLibrary::shared().measure("该桌游戏已经开始！", 30));
    render();
    int inside = 0, outside = 0;
    for (int y = 90; y < 150; ++y)
        for (int x = 0; x < 400; ++x) {
            const bool in = x >= 10 && x < 10 + s.width && y >= 100 && y < 100 + s.height;
            if (at(x, y).g > 128) ++(in ? inside : outside);
        }
    EXPECT_GT(inside, 200);
    EXPECT_EQ(outside, 0);

    text->setString("ab");
    text->ignoreContentAdaptWithSize(false);
    text->setContentSize(Size(300, 40));
    text->setTextHorizontalAlignment(ui::TextHAlignment::RIGHT);
    render();
    EXPECT_EQ(lit(Rect(10, 100, 200, 40)), 0);
    EXPECT_GT(lit(Rect(250, 100, 60, 40)), 20);
}

}  // namespace
