#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/sdl/Canvas.h"

namespace {

namespace fs = std::filesystem;
using engine::AffineTransform;
using engine::Color4B;
using engine::Rect;
using engine::Texture2D;
using engine::sdl::Canvas;

fs::path tempDir() {
    auto d = fs::temp_directory_path() / ("tuk_canvas_" + std::to_string(::getpid()));
    fs::create_directories(d);
    return d;
}

std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Design (0,0) is the bottom-left pixel row; a 2x-high canvas doubles every design point.
TEST(Canvas, MapsDesignPointsWithFixedHeight) {
    auto c = Canvas::offscreen(2048, 1536);
    ASSERT_TRUE(c);
    EXPECT_FLOAT_EQ(c->scale(), 2.f);
    EXPECT_FLOAT_EQ(c->visibleSize().width, 1024.f);
    EXPECT_FLOAT_EQ(c->toPixels({10, 0}).x, 20.f);
    EXPECT_FLOAT_EQ(c->toPixels({10, 0}).y, 1536.f);
    EXPECT_FLOAT_EQ(c->toDesign({20, 0}).y, 768.f);
}

// With bars, as a window's canvas has, one narrower than 4:3 shows 1024 x 768 across its width
// between black bars: 512 x 768 pixels at half a pixel a point, 192 pixels of bar above and below,
// and nothing drawn past the design's height reaches them.
TEST(Canvas, ANarrowCanvasWithBarsShowsTheFourThreeDesignBetweenThem) {
    auto c = Canvas::offscreen(512, 768);
    ASSERT_TRUE(c);
    EXPECT_FLOAT_EQ(c->visibleSize().width, 512.f) << "without bars the height spans the canvas";
    c->setBars(true);
    EXPECT_FLOAT_EQ(c->scale(), 0.5f);
    EXPECT_FLOAT_EQ(c->visibleSize().width, 1024.f);
    EXPECT_FLOAT_EQ(c->toPixels({0, 768}).y, 192.f);
    EXPECT_FLOAT_EQ(c->toPixels({0, 0}).y, 576.f);
    EXPECT_FLOAT_EQ(c->toDesign({256, 384}).x, 512.f);
    EXPECT_FLOAT_EQ(c->toDesign({256, 384}).y, 384.f);
    c->beginFrame({0, 0, 0, 255});
    // Reaching 100 points past the top and the bottom, as a background taller than the design.
    c->fillRect(AffineTransform{}, Rect(0, -100, 1024, 968), {255, 0, 0, 255});
    EXPECT_EQ(c->readPixel(256, 384), (Color4B{255, 0, 0, 255}));
    EXPECT_EQ(c->readPixel(256, 200), (Color4B{255, 0, 0, 255}));
    EXPECT_EQ(c->readPixel(256, 150), (Color4B{0, 0, 0, 255})) << "the top bar";
    EXPECT_EQ(c->readPixel(256, 600), (Color4B{0, 0, 0, 255})) << "the bottom bar";
    c->endFrame();
}

TEST(Canvas, RefusesSizesOutOfRange) {
    EXPECT_FALSE(Canvas::offscreen(0, 768));
    EXPECT_FALSE(Canvas::offscreen(1364, -1));
    EXPECT_FALSE(Canvas::offscreen(100000, 768));
    EXPECT_FALSE(Canvas::offscreen(16384, 16384));  // a gigabyte
}

// A red rectangle at design (10,10)-(30,20) on a 100 x 768 canvas covers pixel rows 748..757.
TEST(Canvas, FillsRectanglesAndBlendsTranslucentOnes) {
    auto c = Canvas::offscreen(100, 768);
    ASSERT_TRUE(c);
    c->beginFrame({0, 0, 255, 255});
    c->fillRect(AffineTransform{1, 0, 0, 1, 10, 10}, Rect(0, 0, 20, 10), {255, 0, 0, 255});
    c->fillRect(AffineTransform{}, Rect(50, 0, 10, 10), {255, 255, 255, 128});
    EXPECT_EQ(c->readPixel(15, 752), (Color4B{255, 0, 0, 255}));
    EXPECT_EQ(c->readPixel(9, 752), (Color4B{0, 0, 255, 255}));
    EXPECT_EQ(c->readPixel(15, 760), (Color4B{0, 0, 255, 255}));
    Color4B half = c->readPixel(55, 765);
    EXPECT_NEAR(half.r, 128, 2);
    EXPECT_NEAR(half.b, 255, 3);
}

// An image written by one canvas is read back as a texture by another, drawn tinted, and an
// unreadable image is reported as such (the drawer then shows a placeholder).
TEST(Canvas, DrawsDecodedTexturesTintedAndWritesStablePngs) {
    auto dir = tempDir();
    {
        auto src = Canvas::offscreen(4, 4);
        ASSERT_TRUE(src);
        src->beginFrame({255, 255, 255, 255});
        // A 4 x 4 canvas still shows 768 design points high: its left half is 384 wide.
        src->fillRect(AffineTransform{}, Rect(0, 0, 384, 768), {0, 255, 0, 255});
        ASSERT_TRUE(src->savePng((dir / "img.png").string()));
    }
    auto c = Canvas::offscreen(64, 768);
    ASSERT_TRUE(c);
    Texture2D tex;
    tex.path = (dir / "img.png").string();
    engine::Size px;
    auto* t = c->texture(tex, &px);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(px, (engine::Size{4, 4}));
    c->beginFrame({0, 0, 0, 255});
    // Scaled 8x to 32 x 32 at the bottom-left, tinted with half red.
    engine::sdl::Corner q[4] = {{{0, 0}, 0, 1}, {{32, 0}, 1, 1}, {{32, 32}, 1, 0}, {{0, 32}, 0, 0}};
    c->drawQuad(t, q, {255, 128, 255, 255});
    Color4B left = c->readPixel(4, 760);  // green times the tint
    EXPECT_EQ(left.r, 0);
    EXPECT_NEAR(left.g, 128, 1);
    Color4B right = c->readPixel(28, 760);
    EXPECT_EQ(right.r, 255);
    EXPECT_NEAR(right.g, 128, 1);
    EXPECT_EQ(c->readPixel(40, 760), (Color4B{0, 0, 0, 255}));
    ASSERT_TRUE(c->savePng((dir / "a.png").string()));
    ASSERT_TRUE(c->savePng((dir / "b.png").string()));
    EXPECT_EQ(readFile(dir / "a.png"), readFile(dir / "b.png"));

    Texture2D missing;
    missing.path = (dir / "none.png").string();
    EXPECT_EQ(c->texture(missing), nullptr);
    EXPECT_EQ(c->texture(missing), nullptr);  // remembered, not retried
    EXPECT_FALSE(c->savePng((dir / "no" / "such" / "dir.png").string()));
    fs::remove_all(dir);
}

// Nested clips intersect; popping restores the outer clip.
TEST(Canvas, ClipsNestAndIntersect) {
    auto c = Canvas::offscreen(100, 768);
    ASSERT_TRUE(c);
    c->beginFrame({0, 0, 0, 255});
    c->pushClip(Rect(0, 0, 50, 50));
    c->pushClip(Rect(25, 0, 50, 50));
    c->fillRect(AffineTransform{}, Rect(0, 0, 100, 100), {255, 0, 0, 255});
    c->popClip();
    c->fillRect(AffineTransform{}, Rect(0, 60, 100, 10), {0, 255, 0, 255});  // outside the outer clip
    c->popClip();
    EXPECT_EQ(c->readPixel(30, 760).r, 255);
    EXPECT_EQ(c->readPixel(20, 760).r, 0);
    EXPECT_EQ(c->readPixel(60, 760).r, 0);
    EXPECT_EQ(c->readPixel(10, 768 - 65).g, 0);
}

// A trace holds the clip each quad is drawn under and the canvas's size; it draws nothing.
TEST(Canvas, ATraceHoldsTheClipAndTheSize) {
    auto c = Canvas::offscreen(100, 768);
    ASSERT_TRUE(c);
    c->beginFrame({0, 0, 0, 255});
    auto fill = [](Canvas& canvas, Rect clip) {
        canvas.beginTrace();
        canvas.pushClip(clip);
        canvas.fillRect(AffineTransform{}, Rect(0, 0, 100, 100), {255, 0, 0, 255});
        canvas.popClip();
        return canvas.endTrace();
    };
    const uint64_t half = fill(*c, Rect(0, 0, 50, 50));
    EXPECT_EQ(fill(*c, Rect(0, 0, 50, 50)), half);
    EXPECT_NE(fill(*c, Rect(0, 0, 60, 50)), half);
    EXPECT_EQ(c->readPixel(10, 760).r, 0);  // traced, not drawn
    auto wider = Canvas::offscreen(120, 768);
    ASSERT_TRUE(wider);
    EXPECT_NE(fill(*wider, Rect(0, 0, 50, 50)), half);
}

// A w x h image whose red rises evenly from 0 at the left column to 255 at the right one, with
// green 255 and blue 0 everywhere: any pixel drawn from it says which column it came from.
fs::path writeRamp(const fs::path& dir, int w, int h) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    EXPECT_NE(s, nullptr);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* p = static_cast<uint8_t*>(s->pixels) + y * s->pitch + 4 * x;
            p[0] = uint8_t(std::lround(255.0 * x / (w - 1)));
            p[1] = 255, p[2] = 0, p[3] = 255;
        }
    const fs::path path = dir / ("ramp_" + std::to_string(w) + ".png");
    EXPECT_EQ(IMG_SavePNG(s, path.string().c_str()), 0);
    SDL_FreeSurface(s);
    return path;
}

// Checks every pixel of the given pixel rows from x0 to x1 (exclusive) against the ramp from
// red r0 at x0 to r1 at x1. Returns the pixels that are off.
int offRamp(Canvas& c, std::initializer_list<int> rows, int x0, int x1, double r0, double r1) {
    int off = 0;
    for (int y : rows)
        for (int x = x0; x < x1; ++x) {
            const Color4B p = c.readPixel(x, y);
            const double want = r0 + (r1 - r0) * (x + 0.5 - x0) / (x1 - x0);
            if (p.g < 250 || p.b > 5 || std::abs(p.r - want) > 4) ++off;
        }
    return off;
}

// Wide images drawn by the software renderer come out whole: every column across the image, in
// both triangles of its quad (rows near the top and the bottom), shows the column of the image
// it should, at its own size, scaled up, and for a part far to the right of a wide image.
TEST(Canvas, DrawsWideImagesWholeInSoftware) {
    auto dir = tempDir();
    auto c = Canvas::offscreen(1364, 768);
    ASSERT_TRUE(c);
    Texture2D ramp;
    ramp.path = writeRamp(dir, 1200, 600).string();
    SDL_Texture* t = c->texture(ramp);
    ASSERT_NE(t, nullptr);
    c->beginFrame({0, 0, 255, 255});
    // At its own size, 80 points from the left and 100 from the bottom: pixels 80..1279, 68..667.
    engine::sdl::Corner q[4] = {
        {{80, 100}, 0, 1}, {{1280, 100}, 1, 1}, {{1280, 700}, 1, 0}, {{80, 700}, 0, 0}};
    c->drawQuad(t, q, {255, 255, 255, 255});
    EXPECT_EQ(offRamp(*c, {70, 200, 368, 540, 665}, 82, 1278, 0, 255), 0);
    EXPECT_EQ(c->readPixel(1290, 368), (Color4B{0, 0, 255, 255}));

    // The right tenth of the image (columns 1080..1199) stretched over the whole canvas.
    c->beginFrame({0, 0, 255, 255});
    engine::sdl::Corner part[4] = {
        {{0, 0}, 0.9f, 1}, {{1364, 0}, 1, 1}, {{1364, 768}, 1, 0}, {{0, 768}, 0.9f, 0}};
    c->drawQuad(t, part, {255, 255, 255, 255});
    EXPECT_EQ(offRamp(*c, {2, 100, 384, 700, 765}, 8, 1356, 255.0 * 1080 / 1199, 255), 0);

    // Twice the size on a canvas twice as high.
    auto big = Canvas::offscreen(2728, 1536);
    ASSERT_TRUE(big);
    SDL_Texture* bt = big->texture(ramp);
    ASSERT_NE(bt, nullptr);
    big->beginFrame({0, 0, 255, 255});
    big->drawQuad(bt, q, {255, 255, 255, 255});
    EXPECT_EQ(offRamp(*big, {140, 736, 1330}, 164, 2556, 0, 255), 0);
    fs::remove_all(dir);
}

// The budget splits only what needs it, and more the larger the load.
TEST(Canvas, CutsOnlyQuadsOverTheBudgetIntoCells) {
    EXPECT_EQ(Canvas::gridCellsFor(88, 88 * 120), 1);  // a played card
    EXPECT_EQ(Canvas::gridCellsFor(0, 1e9f), 1);
    EXPECT_GT(Canvas::gridCellsFor(1200, 2400 * 1200), Canvas::gridCellsFor(1200, 1200 * 600));
}

}  // namespace
