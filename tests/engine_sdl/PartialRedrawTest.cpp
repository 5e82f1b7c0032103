// Redrawing only what changed: which rectangles two frames' quads make dirty, and a scene played
// through a run of changes whose every frame, drawn only where it changed, is byte for byte the
// frame drawn whole.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>

#include "engine/Director.h"
#include "engine/LoadingBar.h"
#include "engine/ResourceHooks.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/Text.h"
#include "engine/TextureCache.h"
#include "engine/Widget.h"
#include "engine/sdl/Canvas.h"
#include "engine/sdl/Damage.h"
#include "engine/sdl/SceneRenderer.h"

namespace {

namespace fs = std::filesystem;
using engine::Color4B;
using engine::Rect;
using engine::Size;
using engine::sdl::Canvas;
using engine::sdl::Damage;
using engine::sdl::PixelRect;
using engine::sdl::QuadRecord;
namespace ui = engine::ui;

constexpr int kCanvasW = 400, kCanvasH = 300;

// An upright quad over the pixel rectangle r showing texture t.
QuadRecord quad(uint64_t t, PixelRect r, bool exact = true, uint32_t tint = 0xffffffff) {
    QuadRecord q;
    q.texture = t;
    q.tint = tint;
    const float x0 = float(r.x), y0 = float(r.y), x1 = float(r.x + r.w), y1 = float(r.y + r.h);
    const float p[8] = {x0, y1, x1, y1, x1, y0, x0, y0};
    std::memcpy(q.position, p, sizeof p);
    q.bounds = engine::sdl::quadBounds(q.position, kCanvasW, kCanvasH, nullptr);
    q.exact = exact;
    q.seal();
    return q;
}

bool covered(const Damage& d, const PixelRect& r) {
    // Every pixel of r lies in one of the rectangles.
    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            bool in = false;
            for (const PixelRect& q : d.rects) in |= x >= q.x && x < q.x + q.w && y >= q.y && y < q.y + q.h;
            if (!in) return false;
        }
    return true;
}

bool disjoint(const Damage& d) {
    for (size_t i = 0; i < d.rects.size(); ++i)
        for (size_t j = i + 1; j < d.rects.size(); ++j)
            if (engine::sdl::overlaps(d.rects[i], d.rects[j])) return false;
    return true;
}

TEST(Damage, BoundsHoldTheCornersWithAPixelToSpareInsideClipAndCanvas) {
    const PixelRect clip{50, 50, 20, 20};
    struct Case {
        const char* what;
        float p[8];
        const PixelRect* clip;
        PixelRect bounds;
    } cases[] = {
        {"upright", {10.5f, 20.f, 30.f, 20.f, 30.f, 5.f, 10.5f, 5.f}, nullptr, {9, 4, 22, 17}},
        {"turned", {100, 50, 120, 60, 110, 80, 90, 70}, nullptr, {89, 49, 32, 32}},
        {"past the canvas", {-50, 280, 450, 280, 450, 310, -50, 310}, nullptr, {0, 279, kCanvasW, 21}},
        {"clipped", {40, 40, 90, 40, 90, 90, 40, 90}, &clip, clip},
        {"outside", {500, 500, 600, 500, 600, 600, 500, 600}, nullptr, {}},
        {"not a number", {NAN, 0, 1, 0, 1, 1, 0, 1}, nullptr, {0, 0, kCanvasW, kCanvasH}},
        {"far away", {-3e38f, 0, 3e38f, 0, 3e38f, 10, -3e38f, 10}, nullptr, {0, 0, kCanvasW, 11}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(engine::sdl::quadBounds(c.p, kCanvasW, kCanvasH, c.clip), c.bounds) << c.what;
}

TEST(Damage, OnlyQuadsThatDifferAppearedOrWentAreDrawnAgain) {
    std::vector<QuadRecord> base;
    base.push_back(quad(1, {0, 0, kCanvasW, kCanvasH}));                               // a background
    for (int i = 0; i < 10; ++i) base.push_back(quad(2, {10 + 35 * i, 100, 40, 40}));  // a row of cards
    base.push_back(quad(3, {300, 20, 16, 20}));                                        // a digit
    const PixelRect card4 = base[5].bounds, digit = base[11].bounds;
    struct Case {
        const char* what;
        std::function<void(std::vector<QuadRecord>&)> change;
        std::vector<PixelRect> mustCover;  // the old and new places of what changed
        std::vector<PixelRect> mustMiss;   // pixels nothing changed on
    } cases[] = {
        {"nothing", [](auto&) {}, {}, {{0, 0, kCanvasW, kCanvasH}}},
        {"a card raised",
         [](auto& q) {
             q[5] = quad(2, {10 + 35 * 4, 80, 40, 40});
         },
         {card4, {149, 79, 42, 42}},
         {{0, 200, kCanvasW, 100}, {300, 20, 16, 20}}},
        {"a digit",
         [](auto& q) {
             q[11] = quad(4, {300, 20, 16, 20});
         },
         {digit},
         {{0, 100, kCanvasW, 40}}},
        {"a tint",
         [](auto& q) {
             q[11] = quad(3, {300, 20, 16, 20}, true, 0x80ffffff);
         },
         {digit},
         {{0, 100, kCanvasW, 40}}},
        {"a card gone",
         [](auto& q) { q.erase(q.begin() + 3); },
         {base[3].bounds},
         {{0, 0, 70, kCanvasH}, {130, 0, 270, kCanvasH}}},
        {"a dialog over the middle",
         [](auto& q) {
             q.insert(q.begin() + 6, quad(9, {120, 150, 100, 60}));
             q.insert(q.begin() + 7, quad(10, {130, 160, 40, 20}));
         },
         {{120, 150, 100, 60}},
         {{0, 0, kCanvasW, 140}, {0, 220, kCanvasW, 80}}},
        // Only where they overlap does the order show.
        {"two cards in the other order",
         [](auto& q) { std::swap(q[3], q[4]); },
         {engine::sdl::intersect(base[3].bounds, base[4].bounds)},
         {{0, 0, 70, kCanvasH}, {160, 0, 240, kCanvasH}}},
        {"a digit and a card far apart",
         [](auto& q) {
             q[1] = quad(2, {10, 90, 40, 40});
             q[11] = quad(4, {300, 20, 16, 20});
         },
         {base[1].bounds, {9, 89, 42, 42}, digit},
         {{100, 0, 180, kCanvasH}}},
    };
    for (const Case& c : cases) {
        std::vector<QuadRecord> now = base;
        c.change(now);
        const Damage d = engine::sdl::findDamage(base, now, kCanvasW, kCanvasH);
        ASSERT_FALSE(d.whole) << c.what;
        EXPECT_TRUE(disjoint(d)) << c.what;
        EXPECT_LE(d.rects.size(), engine::sdl::kMaxDamageRects) << c.what;
        for (const PixelRect& r : c.mustCover) EXPECT_TRUE(covered(d, r)) << c.what;
        for (const PixelRect& r : c.mustMiss)
            for (const PixelRect& q : d.rects) EXPECT_FALSE(engine::sdl::overlaps(q, r)) << c.what;
        EXPECT_EQ(d.rects.empty(), c.mustCover.empty()) << c.what;
    }
}

TEST(Damage, AStretchedQuadIsHeldWholeByEveryRectangleThatMeetsIt) {
    std::vector<QuadRecord> last = {quad(1, {0, 0, kCanvasW, kCanvasH}), quad(2, {100, 100, 80, 60}, false),
                                    quad(3, {170, 150, 20, 20}), quad(5, {20, 20, 10, 10})};
    std::vector<QuadRecord> now = last;
    now[2] = quad(3, {172, 150, 20, 20});               // moved over the stretched image's corner
    now.push_back(quad(6, {20, 250, 100, 10}, false));  // far from every change
    const Damage d = engine::sdl::findDamage(last, now, kCanvasW, kCanvasH);
    ASSERT_FALSE(d.whole);
    EXPECT_TRUE(covered(d, last[1].bounds));
    EXPECT_TRUE(covered(d, now[4].bounds));  // new, so drawn, and whole as it is its own rectangle
    for (const PixelRect& r : d.rects) EXPECT_FALSE(engine::sdl::overlaps(r, last[3].bounds));
}

TEST(Damage, ScatteredChangesMergeIntoAFewDisjointRectanglesAndHalfTheCanvasIsWhole) {
    std::vector<QuadRecord> last, now;
    // Forty changes about five places (the corners and the middle).
    const int spots[5][2] = {{10, 10}, {340, 10}, {10, 240}, {340, 240}, {180, 130}};
    for (int i = 0; i < 40; ++i) {
        const PixelRect r{spots[i % 5][0] + (i * 7) % 30, spots[i % 5][1] + (i * 11) % 30, 12, 12};
        last.push_back(quad(uint64_t(i + 1), r));
        now.push_back(quad(uint64_t(i + 100), r));
    }
    const Damage d = engine::sdl::findDamage(last, now, kCanvasW, kCanvasH);
    ASSERT_FALSE(d.whole);
    EXPECT_LE(d.rects.size(), engine::sdl::kMaxDamageRects);
    EXPECT_TRUE(disjoint(d));
    for (const QuadRecord& q : now) EXPECT_TRUE(covered(d, q.bounds));

    const std::vector<QuadRecord> small = {quad(1, {0, 0, 200, 140})}, big = {quad(2, {0, 0, 300, 250})};
    EXPECT_FALSE(engine::sdl::findDamage(small, {quad(2, {0, 0, 200, 140})}, kCanvasW, kCanvasH).whole);
    EXPECT_TRUE(engine::sdl::findDamage(small, big, kCanvasW, kCanvasH).whole);
}

// A scene of the kinds of quads a table has, on a 400 x 768 canvas (a pixel a design point):
// an opaque background, images with transparent edges at their own size, a stretched one, one
// the triangle filler draws, texts, a half-transparent fill, a clipping panel.
class PartialRedrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::resetInstance();
        engine::sdl::installTextMeasurer();
        dir = fs::temp_directory_path() / ("tuk_partial_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        engine::ResourceHooks::texture = [this](const std::string& name) {
            return engine::TextureCache::instance().addImage((dir / name).string());
        };
        image("bg.png", kCanvasW, 768, {20, 90, 40, 255}, {{Rect(40, 40, 300, 600), {30, 110, 50, 255}}});
        image("tile.png", 16, 16, {90, 40, 20, 255}, {{Rect(4, 4, 8, 8), {110, 50, 30, 255}}});
        // A card: opaque face, half-transparent rim, transparent corners.
        image("card.png", 40, 56, {0, 0, 0, 0},
              {{Rect(2, 0, 36, 56), {250, 250, 240, 128}},
               {Rect(0, 2, 40, 52), {250, 250, 240, 128}},
               {Rect(3, 3, 34, 50), {250, 250, 240, 255}},
               {Rect(8, 8, 10, 12), {200, 20, 20, 255}}});
        image("dot.png", 6, 6, {0, 0, 0, 0}, {{Rect(1, 1, 4, 4), {40, 40, 220, 200}}});
        whole = Canvas::offscreen(kCanvasW, 768);
        parts = Canvas::offscreen(kCanvasW, 768);
        ASSERT_TRUE(whole && parts);
        whole->setPartialRedraw(false);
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
    void image(const std::string& name, int w, int h, Color4B fill,
               std::vector<std::pair<Rect, Color4B>> rects) {
        auto c = Canvas::offscreen(w, h);
        c->beginFrame(fill);
        const float k = 768.f / float(h);
        for (auto& [r, col] : rects)
            c->fillRect({},
                        Rect(r.origin.x * k, (h - r.origin.y - r.size.height) * k, r.size.width * k,
                             r.size.height * k),
                        col);
        ASSERT_TRUE(c->savePng((dir / name).string()));
    }
    template <class T>
    T* add(engine::Node& parent, std::shared_ptr<T> node, float x, float y) {
        node->setPosition(x, y);
        parent.addChild(node);
        return node.get();
    }
    // Both canvases draw the scene; the pixels must be the same.
    void drawBoth(engine::sdl::SceneRenderer& a, engine::sdl::SceneRenderer& b,
                  Color4B clear = {0, 0, 0, 255}) {
        for (Canvas* c : {&a.canvas(), &b.canvas()}) c->beginFrame(clear);
        a.draw(*scene);
        b.draw(*scene);
        for (Canvas* c : {&a.canvas(), &b.canvas()}) {
            c->endFrame();
            SDL_RenderFlush(c->renderer());
        }
    }
    // The pixels that differ between two canvases of the same size (what each draws into now).
    static int64_t differing(Canvas& x, Canvas& y) {
        const int w = x.pixelWidth(), h = x.pixelHeight();
        std::vector<uint32_t> pa(size_t(w) * size_t(h)), pb(pa.size());
        SDL_RenderReadPixels(x.renderer(), nullptr, SDL_PIXELFORMAT_RGBA32, pa.data(), w * 4);
        SDL_RenderReadPixels(y.renderer(), nullptr, SDL_PIXELFORMAT_RGBA32, pb.data(), w * 4);
        int64_t n = 0;
        for (size_t i = 0; i < pa.size(); ++i) n += pa[i] != pb[i];
        return n;
    }
    int64_t differing() { return differing(*whole, *parts); }
    // The scene through its changes, drawn whole by one canvas and only where it changed by the
    // other.
    void play(Canvas& wholeCanvas, Canvas& partsCanvas);

    fs::path dir;
    std::unique_ptr<Canvas> whole, parts;
    std::shared_ptr<engine::Scene> scene;
};

void PartialRedrawTest::play(Canvas& wholeCanvas, Canvas& partsCanvas) {
    const int64_t pixels = int64_t(partsCanvas.pixelWidth()) * partsCanvas.pixelHeight();
    auto bg = engine::Sprite::create("bg.png");  // opaque over the whole canvas
    bg->setAnchorPoint({0, 0});
    scene->addChild(bg);
    // Opaque and stretched: one wholly on the canvas (drawn from a kept stretched copy), one cut
    // by the canvas's edge (stretched by SDL, which samples it differently where it is cut).
    add(*scene, engine::Sprite::create("tile.png"), 300, 150)->setScale(3.3f);
    add(*scene, engine::Sprite::create("tile.png"), 390, 60)->setScale(3.3f);
    std::vector<engine::Sprite*> cards;
    for (int i = 0; i < 6; ++i)
        cards.push_back(add(*scene, engine::Sprite::create("card.png"), 60.f + 30 * i, 120));
    auto* big = add(*scene, engine::Sprite::create("card.png"), 300, 400);
    big->setScale(2.5f);  // stretched and blended
    // A bar at a share of its image that falls between texels: drawn by the triangle filler.
    auto* bar = add(*scene, ui::LoadingBar::create("card.png", 37.3f), 100, 600);
    bar->setScale(1.7f);
    auto* veil = add(*scene, engine::LayerColor::create({0, 0, 0, 100}, Size(150, 80)), 200, 250);
    auto* clock = add(*scene, ui::Text::create("12", "", 24), 40, 300);
    clock->setTextColor({255, 220, 0, 255});
    auto* label = add(*scene, ui::Text::create("waiting", "", 18), 200, 700);
    auto panel = ui::Layout::create();
    panel->setContentSize(Size(120, 90));
    panel->setClippingEnabled(true);
    panel->setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
    panel->setBackGroundColor({60, 60, 90});
    auto* box = add(*scene, panel, 20, 420);
    auto* inside = add(*box, engine::Sprite::create("card.png"), 115, 40);  // half out of the panel
    auto* dot = add(*scene, engine::Sprite::create("dot.png"), 345, 445);   // on the stretched card's edge

    engine::sdl::SceneRenderer a(wholeCanvas), b(partsCanvas);
    drawBoth(a, b);
    ASSERT_EQ(differing(wholeCanvas, partsCanvas), 0);
    ASSERT_TRUE(partsCanvas.lastDamage().whole);  // the first frame

    std::shared_ptr<ui::Layout> dialog;
    struct Step {
        const char* what;
        std::function<void()> change;
        bool partial;       // drawn in parts, not whole
        bool small = true;  // and in a small part
    } steps[] = {
        {"a card raised", [&] { cards[2]->setPositionY(140); }, true},
        {"a clock digit", [&] { clock->setString("11"); }, true},
        {"a dialog opened",
         [&] {
             dialog = ui::Layout::create();
             dialog->setContentSize(Size(160, 100));
             dialog->setBackGroundColorType(ui::Layout::BackGroundColorType::SOLID);
             dialog->setBackGroundColor({200, 200, 210});
             dialog->setBackGroundColorOpacity(220);
             add(*dialog, ui::Text::create("sure?", "", 20), 30, 50);
             add(*dialog, engine::Sprite::create("dot.png"), 140, 20);
             add(*scene, dialog, 150, 330);
         },
         true},
        {"the dialog closed", [&] { dialog->removeFromParent(); }, true},
        {"the bar filled further", [&] { bar->setPercent(58.1f); }, true},
        {"the bar moved", [&] { bar->setPosition(130, 580); }, true},
        {"a card faded", [&] { cards[4]->setOpacity(128); }, true},
        {"a card removed", [&] { cards[5]->removeFromParent(); }, true},
        {"a text changed", [&] { label->setString("your turn"); }, true},
        {"a dot moved on the stretched card's edge", [&] { dot->setPosition(348, 447); }, true},
        {"clipped content moved", [&] { inside->setPosition(105, 70); }, true},
        {"a dot moved over the clip's edge", [&] { dot->setPosition(141, 505); }, true},
        {"two cards swapped in order", [&] { cards[0]->setLocalZOrder(5); }, true},
        {"the veil tinted",
         [&] {
             veil->setColor({60, 0, 0});
         },
         true},
        {"a dot moved onto the stretched tile", [&] { dot->setPosition(310, 160); }, true},
        {"a dot moved onto the tile the edge cuts", [&] { dot->setPosition(380, 70); }, true},
        {"nothing", [] {}, true},
        // Whole where the background is more than half of the canvas.
        {"the background moved", [&] { bg->setPositionX(1); }, 2 * int64_t(kCanvasW + 2) * 768 < pixels,
         false},
    };
    for (const Step& s : steps) {
        s.change();
        drawBoth(a, b);
        EXPECT_EQ(differing(wholeCanvas, partsCanvas), 0) << s.what;
        EXPECT_EQ(!partsCanvas.lastDamage().whole, s.partial) << s.what;
        if (s.partial && s.small) {
            EXPECT_LT(partsCanvas.lastDamage().area(), pixels / 4) << s.what;
        }
    }
}

TEST_F(PartialRedrawTest, EveryFrameDrawnInPartsIsTheFrameDrawnWhole) {
    play(*whole, *parts);
}

TEST_F(PartialRedrawTest, AFrameDrawnWithPartialRedrawOffIsNotComparedWith) {
    add(*scene, engine::Sprite::create("card.png"), 100, 100);
    engine::sdl::SceneRenderer a(*whole), b(*parts);
    drawBoth(a, b);
    parts->setPartialRedraw(false);
    for (Canvas* c : {whole.get(), parts.get()}) {  // a frame of nothing but the clear
        c->beginFrame({0, 0, 0, 255});
        c->endFrame();
    }
    parts->setPartialRedraw(true);
    drawBoth(a, b);
    EXPECT_TRUE(parts->lastDamage().whole);
    EXPECT_EQ(differing(), 0);
}

// An opaque image stretched is drawn from a kept stretched copy only where SDL would draw the
// same: wholly inside the canvas and the clip. Cut by either, SDL samples it from the cut.
TEST_F(PartialRedrawTest, AnOpaqueStretchShowsThePixelsSdlWouldDraw) {
    std::vector<std::pair<Rect, Color4B>> columns;  // a colour of its own in every column and row
    for (int i = 0; i < 16; ++i) {
        columns.push_back({Rect(float(i), 0, 1, 16), {uint8_t(16 * i), uint8_t(200 - 9 * i), 90, 255}});
        columns.push_back({Rect(0, float(i), 16, 0.5f), {uint8_t(250 - 12 * i), 30, uint8_t(15 * i), 255}});
    }
    image("ramp.png", 16, 16, {0, 0, 0, 255}, columns);
    SDL_Surface* raw = IMG_Load((dir / "ramp.png").string().c_str());
    ASSERT_TRUE(raw);
    SDL_Surface* img = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    struct Case {
        const char* what;
        SDL_Rect dst;
        bool clipped;
    } cases[] = {
        {"inside", {50, 60, 53, 47}, false},
        {"past the right edge", {370, 100, 53, 47}, false},
        {"past the top and left edges", {-21, -20, 61, 45}, false},
        {"cut by a clip", {197, 293, 70, 51}, true},
    };
    const SDL_Rect clip{210, 300, 40, 30};
    for (const Case& c : cases) {
        // SDL's renderer alone.
        SDL_Surface* ref = SDL_CreateRGBSurfaceWithFormat(0, kCanvasW, 768, 32, SDL_PIXELFORMAT_RGBA32);
        SDL_Renderer* r = SDL_CreateSoftwareRenderer(ref);
        SDL_Texture* t = SDL_CreateTextureFromSurface(r, img);
        SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
        SDL_SetTextureScaleMode(t, SDL_ScaleModeNearest);  // as the canvas samples in software
        if (c.clipped) SDL_RenderSetClipRect(r, &clip);
        SDL_RenderCopy(r, t, nullptr, &c.dst);
        SDL_RenderFlush(r);
        // The canvas (a pixel a design point, y up).
        auto canvas = Canvas::offscreen(kCanvasW, 768);
        canvas->beginFrame({0, 0, 0, 0});
        engine::Texture2D tex;
        tex.path = (dir / "ramp.png").string();
        SDL_Texture* ct = canvas->texture(tex);
        ASSERT_TRUE(ct);
        if (c.clipped)
            canvas->pushClip(Rect(float(clip.x), float(768 - clip.y - clip.h), float(clip.w), float(clip.h)));
        const float x0 = float(c.dst.x), x1 = float(c.dst.x + c.dst.w);
        const float y0 = float(768 - c.dst.y - c.dst.h), y1 = float(768 - c.dst.y);
        const engine::sdl::Corner corners[4] = {
            {{x0, y0}, 0, 1}, {{x1, y0}, 1, 1}, {{x1, y1}, 1, 0}, {{x0, y1}, 0, 0}};
        canvas->drawQuad(ct, corners, {255, 255, 255, 255});
        canvas->endFrame();
        SDL_RenderFlush(canvas->renderer());
        std::vector<uint32_t> got(size_t(kCanvasW) * 768);
        SDL_RenderReadPixels(canvas->renderer(), nullptr, SDL_PIXELFORMAT_RGBA32, got.data(), kCanvasW * 4);
        int64_t differ = 0;
        for (int y = 0; y < 768; ++y)
            differ += std::memcmp(got.data() + size_t(y) * kCanvasW,
                                  static_cast<const char*>(ref->pixels) + y * ref->pitch,
                                  size_t(kCanvasW) * 4) != 0;
        EXPECT_EQ(differ, 0) << c.what << ": rows that differ";
        for (int y = 0, shown = 0; y < 768 && shown < 3; ++y)
            for (int x = 0; x < kCanvasW && shown < 3; ++x) {
                const uint32_t want =
                    static_cast<const uint32_t*>(ref->pixels)[size_t(y) * (ref->pitch / 4) + x];
                if (got[size_t(y) * kCanvasW + x] != want) {
                    ++shown;
                    ADD_FAILURE() << x << "," << y << " got " << std::hex << got[size_t(y) * kCanvasW + x]
                                  << " want " << want;
                }
            }
        SDL_DestroyRenderer(r);
        SDL_FreeSurface(ref);
    }
    SDL_FreeSurface(img);
}

// Texts come and go for as long as the program runs; the numbers of their textures go with them.
TEST_F(PartialRedrawTest, TheNumbersOfTexturesGoWithTheTextures) {
    auto* text = add(*scene, ui::Text::create("0", "", 16), 50, 50);
    engine::sdl::SceneRenderer b(*parts);
    size_t most = 0;
    for (int i = 0; i < 400; ++i) {
        text->setString(std::to_string(i));
        parts->beginFrame({0, 0, 0, 255});
        b.draw(*scene);
        parts->endFrame();
        most = std::max(most, parts->texturesNumbered());
    }
    EXPECT_GT(most, 100u);  // every text of the last 120 frames is kept
    EXPECT_LT(most, 140u);
}

// A window drawn in software keeps its frame too, in the window's own format.
TEST_F(PartialRedrawTest, AWindowInSoftwareDrawsInPartsTheFrameItWouldDrawWhole) {
    struct Windows {
        SDL_Window* w[2] = {};
        Windows() {
            if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
            for (SDL_Window*& one : w) one = SDL_CreateWindow("partial", 0, 0, 1024, 768, SDL_WINDOW_HIDDEN);
        }
        ~Windows() {
            for (SDL_Window* one : w)
                if (one) SDL_DestroyWindow(one);
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    } windows;
    ASSERT_TRUE(windows.w[0] && windows.w[1]) << SDL_GetError();
    {
        auto wholeWindow = Canvas::forWindow(windows.w[0]), partsWindow = Canvas::forWindow(windows.w[1]);
        ASSERT_TRUE(wholeWindow && partsWindow);
        SDL_RendererInfo info{};
        SDL_GetRendererInfo(partsWindow->renderer(), &info);
        if (!(info.flags & SDL_RENDERER_SOFTWARE)) GTEST_SKIP() << "the window is not drawn in software";
        wholeWindow->setPartialRedraw(false);
        play(*wholeWindow, *partsWindow);
        // Shown, the window holds the frame.
        partsWindow->present();
        wholeWindow->present();
        EXPECT_EQ(differing(*wholeWindow, *partsWindow), 0);
    }
}

TEST_F(PartialRedrawTest, AFrameReadBeforeItsEndIsWholeAndWhatIsDrawnAfterLandsOnIt) {
    auto* card = add(*scene, engine::Sprite::create("card.png"), 100, 100);
    engine::sdl::SceneRenderer a(*whole), b(*parts);
    drawBoth(a, b);
    card->setPosition(120, 100);
    for (Canvas* c : {whole.get(), parts.get()}) c->beginFrame({0, 0, 40, 255});  // a new clear colour
    a.draw(*scene);
    b.draw(*scene);
    EXPECT_EQ(parts->readPixel(5, 5), (Color4B{0, 0, 40, 255}));
    EXPECT_TRUE(parts->lastDamage().whole);
    for (Canvas* c : {whole.get(), parts.get()}) c->fillRect({}, Rect(0, 0, 50, 50), {255, 0, 0, 128});
    EXPECT_EQ(differing(), 0);
    for (Canvas* c : {whole.get(), parts.get()}) c->endFrame();
    // Drawn past its records, the frame is compared with nothing: the next is drawn whole.
    drawBoth(a, b, {0, 0, 40, 255});
    EXPECT_TRUE(parts->lastDamage().whole);
    EXPECT_EQ(differing(), 0);
    card->setPosition(140, 100);
    drawBoth(a, b, {0, 0, 40, 255});
    EXPECT_FALSE(parts->lastDamage().whole);
    EXPECT_EQ(differing(), 0);
}

}  // namespace
