// Images on the software canvas: upright quads show their image's own texels (at its size,
// mirrored, stretched, tinted, clipped), and a scene's images are decoded before its first frame.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/sdl/Canvas.h"
#include "engine/sdl/SceneRenderer.h"

namespace {

namespace fs = std::filesystem;
using engine::AffineTransform;
using engine::Color4B;
using engine::Rect;
using engine::Texture2D;
using engine::sdl::Canvas;
using engine::sdl::Corner;

constexpr int kW = 37, kH = 23;  // odd sizes: no half falls on a texel edge

// How an image's texels are transparent: not at all; in every third column; in a frame (clear
// two texels in from the edge, half clear on the next ring, opaque inside, like a card's corners).
enum class Alpha { Opaque, Holed, Framed };

// Every texel its own colour: red from the column, green from the row.
Color4B texel(int x, int y, Alpha alpha = Alpha::Opaque) {
    const int ring = std::min({x, y, kW - 1 - x, kH - 1 - y});
    const uint8_t a = alpha == Alpha::Holed    ? (x % 3 == 0 ? 0 : 255)
                      : alpha == Alpha::Framed ? (ring < 2   ? 0
                                                  : ring < 3 ? 128
                                                             : 255)
                                               : 255;
    return {uint8_t(x * 6 + 3), uint8_t(y * 10 + 5), uint8_t((x * 7 + y * 3) & 255), a};
}

fs::path writeImage(const fs::path& dir, const std::string& name, Alpha alpha) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, kW, kH, 32, SDL_PIXELFORMAT_RGBA32);
    EXPECT_NE(s, nullptr);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const Color4B c = texel(x, y, alpha);
            auto* p = static_cast<uint8_t*>(s->pixels) + y * s->pitch + 4 * x;
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    const fs::path path = dir / name;
    EXPECT_EQ(IMG_SavePNG(s, path.string().c_str()), 0);
    SDL_FreeSurface(s);
    return path;
}

class CanvasImages : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tuk_canvas_images_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        opaque.path = writeImage(dir, "opaque.png", Alpha::Opaque).string();
        holed.path = writeImage(dir, "holed.png", Alpha::Holed).string();
        framed.path = writeImage(dir, "framed.png", Alpha::Framed).string();
        canvas = Canvas::offscreen(200, 768);  // one pixel a design point
        ASSERT_TRUE(canvas);
    }
    void TearDown() override { fs::remove_all(dir); }

    // The whole image over design x in [x0, x0 + w), pixel rows from `top` down h of them,
    // mirrored as asked (texture corners swapped, as the scene renderer does).
    void draw(Texture2D& tex, float x0, int top, float w, float h, bool flipX, bool flipY, Color4B tint) {
        const float yTop = 768.f - float(top), yBottom = yTop - h;
        float u0 = 0, u1 = 1, v0 = 0, v1 = 1;
        if (flipX) std::swap(u0, u1);
        if (flipY) std::swap(v0, v1);
        Corner q[4] = {{{x0, yBottom}, u0, v1},
                       {{x0 + w, yBottom}, u1, v1},
                       {{x0 + w, yTop}, u1, v0},
                       {{x0, yTop}, u0, v0}};
        SDL_Texture* t = canvas->texture(tex);
        ASSERT_NE(t, nullptr);
        canvas->drawQuad(t, q, tint);
    }

    fs::path dir;
    Texture2D opaque, holed, framed;
    std::unique_ptr<Canvas> canvas;
};

int channelOff(Color4B a, Color4B b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

// At its own size an image shows each of its texels once, in place, whether it starts on a
// pixel edge or between two, mirrored or not, copied or blended; the pixels around it stay as
// they were.
TEST_F(CanvasImages, ImagesAtTheirSizeShowEveryTexelInPlace) {
    const Color4B ground{0, 0, 255, 255};
    struct Case {
        float x0;
        bool flipX, flipY;
        Alpha alpha;
    } cases[] = {{20, false, false, Alpha::Opaque},    {20.5f, false, false, Alpha::Opaque},
                 {41.75f, true, false, Alpha::Opaque}, {10, false, true, Alpha::Opaque},
                 {63.2f, true, true, Alpha::Opaque},   {20.5f, false, false, Alpha::Holed},
                 {41.75f, true, false, Alpha::Holed},  {63.2f, true, true, Alpha::Holed}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "x0 " << c.x0 << " flips " << c.flipX << c.flipY << " alpha " << int(c.alpha));
        canvas->beginFrame(ground);
        draw(c.alpha == Alpha::Holed ? holed : opaque, c.x0, 100, kW, kH, c.flipX, c.flipY,
             {255, 255, 255, 255});
        const int left = int(c.x0);  // the pixel column the filler would also start at
        int off = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const int tx = c.flipX ? kW - 1 - x : x, ty = c.flipY ? kH - 1 - y : y;
                const Color4B t = texel(tx, ty, c.alpha);  // a clear texel shows the ground
                off += canvas->readPixel(left + x, 100 + y) != (t.a == 0 ? ground : t);
            }
        EXPECT_EQ(off, 0);
        for (int y : {99, 100 + kH}) EXPECT_EQ(canvas->readPixel(left + 5, y), ground);
        for (int x : {left - 1, left + kW}) EXPECT_EQ(canvas->readPixel(x, 110), ground);
    }
}

// Stretched to twice its size, every texel covers its own 2 x 2 pixels (nearest texel, as the
// software renderer samples any quad).
TEST_F(CanvasImages, StretchedImagesRepeatEveryTexel) {
    canvas->beginFrame({0, 0, 0, 255});
    draw(opaque, 30, 200, 2 * kW, 2 * kH, false, false, {255, 255, 255, 255});
    int off = 0;
    for (int y = 0; y < 2 * kH; ++y)
        for (int x = 0; x < 2 * kW; ++x) off += canvas->readPixel(30 + x, 200 + y) != texel(x / 2, y / 2);
    EXPECT_EQ(off, 0);
}

// Tint and opacity apply to images with and without transparent texels alike: an opaque image
// drawn half transparent is blended, not copied; a transparent texel leaves the ground as it was;
// a framed image shows its opaque middle and its blended frame as one.
TEST_F(CanvasImages, TintAndOpacityApplyToEveryImage) {
    const Color4B ground{0, 0, 200, 255};
    struct Case {
        Texture2D* tex;
        Alpha alpha;
        Color4B tint;
    } cases[] = {{&opaque, Alpha::Opaque, {255, 255, 255, 128}}, {&opaque, Alpha::Opaque, {128, 255, 0, 255}},
                 {&holed, Alpha::Holed, {255, 255, 255, 255}},   {&holed, Alpha::Holed, {255, 128, 255, 200}},
                 {&framed, Alpha::Framed, {255, 255, 255, 255}}, {&framed, Alpha::Framed, {128, 255, 0, 255}},
                 {&framed, Alpha::Framed, {255, 255, 255, 100}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tex->path << " tint " << int(c.tint.r) << "," << int(c.tint.g)
                                        << "," << int(c.tint.b) << "," << int(c.tint.a));
        canvas->beginFrame(ground);
        draw(*c.tex, 50, 300, kW, kH, false, false, c.tint);
        int worst = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                const Color4B t = texel(x, y, c.alpha);
                const double a = t.a / 255.0 * c.tint.a / 255.0;
                auto mix = [&](int src, int tint, int dst) {
                    return int(std::lround(src * tint / 255.0 * a + dst * (1 - a)));
                };
                const Color4B want{uint8_t(mix(t.r, c.tint.r, ground.r)),
                                   uint8_t(mix(t.g, c.tint.g, ground.g)),
                                   uint8_t(mix(t.b, c.tint.b, ground.b)), 255};
                worst = std::max(worst, channelOff(canvas->readPixel(50 + x, 300 + y), want));
            }
        EXPECT_LE(worst, 2);  // the blender rounds
    }
}

// The clear of a frame is left out only where an opaque image drawn opaque covers the whole
// canvas; whatever else a frame draws, or none, shows over the clear and never over the last
// frame (white here). Translucent fills still blend over the covering image.
TEST_F(CanvasImages, AFrameShowsItsClearUnlessAnOpaqueImageCoversIt) {
    const Color4B ground{0, 0, 200, 255}, white{255, 255, 255, 255};
    enum class Draw { CoverThenVeil, Small, CoverTranslucent, CoverClipped, Nothing };
    struct Case {
        const char* what;
        Draw draw;
        int x, y;     // a pixel to look at
        bool ground;  // it shows the clear (else the image, perhaps veiled)
    } cases[] = {
        {"a translucent fill over the covering image", Draw::CoverThenVeil, 100, 400, false},
        {"a small image", Draw::Small, 150, 100, true},
        {"a covering image at half opacity", Draw::CoverTranslucent, 100, 400, false},
        {"a covering image under a clip, outside it", Draw::CoverClipped, 150, 100, true},
        {"nothing", Draw::Nothing, 100, 400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.draw != Draw::CoverThenVeil) {  // the first frame of a new canvas has none before
            canvas->beginFrame(white);
            canvas->fillRect(AffineTransform{}, Rect(0, 0, 200, 768), white);
            canvas->endFrame();
        }
        canvas->beginFrame(ground);
        switch (c.draw) {
            case Draw::CoverThenVeil:
                draw(opaque, 0, 0, 200, 768, false, false, white);
                canvas->fillRect(AffineTransform{}, Rect(0, 0, 200, 768), {0, 0, 0, 128});
                break;
            case Draw::Small:
                draw(opaque, 10, 10, kW, kH, false, false, white);
                break;
            case Draw::CoverTranslucent:
                draw(opaque, 0, 0, 200, 768, false, false, {255, 255, 255, 128});
                break;
            case Draw::CoverClipped:
                canvas->pushClip(Rect(0, 0, 100, 768));
                draw(opaque, 0, 0, 200, 768, false, false, white);
                canvas->popClip();
                break;
            case Draw::Nothing:
                break;
        }
        const Color4B px = canvas->readPixel(c.x, c.y);
        if (c.ground) {
            EXPECT_EQ(px, ground);
        } else {
            // The image's texel there, halved by the veil or by its opacity, over the clear.
            const Color4B t = texel(c.x * kW / 200, c.y * kH / 768);
            const int b = c.draw == Draw::CoverThenVeil ? t.b / 2 : (t.b + ground.b) / 2;
            EXPECT_LE(channelOff(px, {uint8_t(t.r / 2), uint8_t(t.g / 2), uint8_t(b), 255}), 2);
        }
        canvas->endFrame();
    }
}

// Images and fills drawn through the blitter keep to the clip.
TEST_F(CanvasImages, BlitsKeepToTheClip) {
    canvas->beginFrame({0, 0, 0, 255});
    canvas->pushClip(Rect(60, 768 - 420, 20, 20));  // pixels 60..79, rows 400..419
    draw(opaque, 50, 405, kW, kH, false, false, {255, 255, 255, 255});
    canvas->fillRect(AffineTransform{}, Rect(0, 0, 200, 768), {255, 255, 255, 100});
    canvas->popClip();
    EXPECT_EQ(canvas->readPixel(59, 410), (Color4B{0, 0, 0, 255}));
    EXPECT_EQ(canvas->readPixel(80, 410), (Color4B{0, 0, 0, 255}));
    EXPECT_LE(channelOff(canvas->readPixel(70, 404), {100, 100, 100, 255}), 1);  // the fill only
    EXPECT_NE(canvas->readPixel(70, 410), (Color4B{0, 0, 0, 255}));
    EXPECT_EQ(canvas->readPixel(70, 430), (Color4B{0, 0, 0, 255}));
}

// While gathering, images are only noted; decoding them together gives what texture() would
// have, each image once, and a missing file stays missing.
TEST_F(CanvasImages, GatheredImagesAreDecodedTogether) {
    Texture2D missing;
    missing.path = (dir / "none.png").string();
    canvas->gatherImages();
    for (Texture2D* t : {&opaque, &holed, &opaque, &missing}) EXPECT_EQ(canvas->texture(*t), nullptr);
    EXPECT_EQ(opaque.backendData, nullptr);
    EXPECT_EQ(canvas->decodeGathered(), 3u);
    const uint64_t late = canvas->lateDecodes();
    engine::Size px;
    EXPECT_NE(canvas->texture(opaque, &px), nullptr);
    EXPECT_EQ(px, (engine::Size{kW, kH}));
    EXPECT_NE(canvas->texture(holed), nullptr);
    EXPECT_EQ(canvas->texture(missing), nullptr);
    EXPECT_EQ(canvas->lateDecodes(), late);
    EXPECT_EQ(canvas->decodeGathered(), 0u);
}

// The first frame of a scene already shows its images, decoded before it was drawn; a sprite
// added later is decoded as it is drawn and its frame is right too.
TEST_F(CanvasImages, FirstFrameOfASceneShowsImagesDecodedBeforehand) {
    auto tex = [](const Texture2D& t) {
        auto p = std::make_shared<Texture2D>(t);
        p->pixelsWide = kW, p->pixelsHigh = kH;
        return p;
    };
    auto scene = engine::Scene::create();
    auto a = engine::Sprite::createWithTexture(tex(opaque));
    a->setAnchorPoint({0, 0});
    a->setPosition(10, 768 - 100 - kH);  // pixels 10.., rows 100..
    scene->addChild(a);
    engine::sdl::SceneRenderer renderer(*canvas);
    canvas->beginFrame({0, 0, 0, 255});
    EXPECT_EQ(renderer.draw(*scene), 1u);
    EXPECT_EQ(canvas->lateDecodes(), 0u);
    EXPECT_EQ(canvas->readPixel(12, 101), texel(2, 1));

    auto b = engine::Sprite::createWithTexture(tex(holed));
    b->setAnchorPoint({0, 0});
    b->setPosition(100, 768 - 100 - kH);
    scene->addChild(b);
    canvas->beginFrame({0, 0, 0, 255});
    EXPECT_EQ(renderer.draw(*scene), 2u);
    EXPECT_EQ(canvas->lateDecodes(), 1u);
    EXPECT_EQ(canvas->readPixel(101, 101), texel(1, 1, Alpha::Holed));
    EXPECT_EQ(canvas->readPixel(12, 101), texel(2, 1));
}

}  // namespace
