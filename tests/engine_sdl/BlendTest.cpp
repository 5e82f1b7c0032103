// Our blending gives SDL's own pixels: the sums of its general blitter, pixel for pixel, for
// every tint, at the edges of the clip and of the surfaces, and for stretched images on a
// software canvas.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "engine/sdl/Blend.h"
#include "engine/sdl/Canvas.h"

namespace {

namespace fs = std::filesystem;
using engine::Color4B;
using engine::sdl::blendTinted;

struct Surface {
    SDL_Surface* s;
    Surface(int w, int h) : s(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32)) {}
    ~Surface() { SDL_FreeSurface(s); }
    uint8_t* at(int x, int y) const { return static_cast<uint8_t*>(s->pixels) + y * s->pitch + 4 * x; }
};

// Random pixels, with every alpha from clear to opaque well represented.
void fill(Surface& surface, std::mt19937& rng) {
    for (int y = 0; y < surface.s->h; ++y)
        for (int x = 0; x < surface.s->w; ++x) {
            uint8_t* p = surface.at(x, y);
            for (int c = 0; c < 4; ++c) p[c] = uint8_t(rng());
            const int pick = int(rng() % 4);
            if (pick == 0) p[3] = 0;
            if (pick == 1) p[3] = 255;
        }
}

// Pixels of the two targets that differ.
int differing(const Surface& a, const Surface& b) {
    int n = 0;
    for (int y = 0; y < a.s->h; ++y)
        for (int x = 0; x < a.s->w; ++x) n += std::memcmp(a.at(x, y), b.at(x, y), 4) != 0;
    return n;
}

TEST(Blend, TintedBlendsGiveSdlsPixels) {
    struct Case {
        Color4B tint;
        SDL_Rect from;  // in the 23 x 9 source
        int x, y;       // where it lands on the 31 x 17 target
        SDL_Rect clip;
    } cases[] = {
        {{255, 255, 255, 128}, {0, 0, 23, 9}, 3, 4, {0, 0, 31, 17}},    // opacity only
        {{255, 244, 214, 255}, {0, 0, 23, 9}, 3, 4, {0, 0, 31, 17}},    // a text colour
        {{10, 200, 90, 77}, {2, 1, 17, 7}, 0, 0, {0, 0, 31, 17}},       // both, a part
        {{128, 128, 128, 255}, {0, 0, 23, 9}, 20, 12, {0, 0, 31, 17}},  // cut by the target's edges
        {{255, 0, 255, 200}, {0, 0, 23, 9}, -5, -3, {0, 0, 31, 17}},    // and by its top-left
        {{90, 255, 255, 255}, {0, 0, 23, 9}, 3, 4, {6, 5, 9, 3}},       // inside a clip
    };
    std::mt19937 rng(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "tint " << int(c.tint.r) << "," << int(c.tint.g) << "," << int(c.tint.b) << ","
                     << int(c.tint.a) << " at " << c.x << "," << c.y);
        Surface src(23, 9), ours(31, 17), sdls(31, 17);
        fill(src, rng);
        fill(ours, rng);
        SDL_SetSurfaceBlendMode(ours.s, SDL_BLENDMODE_NONE);
        SDL_BlitSurface(ours.s, nullptr, sdls.s, nullptr);
        ASSERT_EQ(differing(ours, sdls), 0);
        ASSERT_TRUE(blendTinted(src.s, c.from, ours.s, c.x, c.y, c.clip, c.tint));
        SDL_SetSurfaceBlendMode(src.s, SDL_BLENDMODE_BLEND);
        SDL_SetSurfaceColorMod(src.s, c.tint.r, c.tint.g, c.tint.b);
        SDL_SetSurfaceAlphaMod(src.s, c.tint.a);
        SDL_SetClipRect(sdls.s, &c.clip);
        SDL_Rect from = c.from, to{c.x, c.y, c.from.w, c.from.h};
        SDL_BlitSurface(src.s, &from, sdls.s, &to);
        EXPECT_EQ(differing(ours, sdls), 0);
    }
}

TEST(Blend, RefusesOtherPixelFormats) {
    SDL_Surface* argb = SDL_CreateRGBSurfaceWithFormat(0, 4, 4, 32, SDL_PIXELFORMAT_ARGB8888);
    Surface rgba(4, 4);
    const SDL_Rect all{0, 0, 4, 4};
    EXPECT_FALSE(blendTinted(argb, all, rgba.s, 0, 0, all, {255, 255, 255, 128}));
    EXPECT_FALSE(blendTinted(rgba.s, all, argb, 0, 0, all, {255, 255, 255, 128}));
    SDL_FreeSurface(argb);
}

// A stretched image blended on the software canvas, tinted or not, drawn twice (the second time
// from the stretched copy it keeps): SDL's own stretched blend of the same image.
TEST(Blend, StretchedImagesOnTheCanvasGiveSdlsPixels) {
    const fs::path dir = fs::temp_directory_path() / ("tuk_blend_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::mt19937 rng(11);
    Surface image(13, 7);
    fill(image, rng);
    const std::string path = (dir / "image.png").string();
    ASSERT_EQ(IMG_SavePNG(image.s, path.c_str()), 0);
    struct Case {
        Color4B tint;
        int w, h;  // the stretch, in pixels
    } cases[] = {{{255, 255, 255, 255}, 11, 6}, {{255, 255, 255, 255}, 30, 19}, {{200, 90, 255, 160}, 17, 5}};
    const Color4B ground{20, 120, 60, 255};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
        auto canvas = engine::sdl::Canvas::offscreen(64, 768);
        ASSERT_TRUE(canvas);
        engine::Texture2D tex;
        tex.path = path;
        SDL_Texture* t = canvas->texture(tex);
        ASSERT_NE(t, nullptr);
        // Pixels (5, 700) to (5 + w, 700 + h).
        const float x0 = 5, top = 768 - 700.f;
        const engine::sdl::Corner q[4] = {{{x0, top - c.h}, 0, 1},
                                          {{x0 + c.w, top - c.h}, 1, 1},
                                          {{x0 + c.w, top}, 1, 0},
                                          {{x0, top}, 0, 0}};
        Surface sdls(64, 768);
        SDL_FillRect(sdls.s, nullptr, SDL_MapRGBA(sdls.s->format, ground.r, ground.g, ground.b, ground.a));
        SDL_Surface* decoded = IMG_Load(path.c_str());
        ASSERT_NE(decoded, nullptr);
        SDL_SetSurfaceBlendMode(decoded, SDL_BLENDMODE_BLEND);
        SDL_SetSurfaceColorMod(decoded, c.tint.r, c.tint.g, c.tint.b);
        SDL_SetSurfaceAlphaMod(decoded, c.tint.a);
        SDL_Rect to{5, 700, c.w, c.h};
        SDL_BlitScaled(decoded, nullptr, sdls.s, &to);
        SDL_FreeSurface(decoded);
        for (int pass = 0; pass < 2; ++pass) {
            // The ground as a fill SDL queues: the blend must land on it, not under it.
            canvas->beginFrame({0, 0, 0, 255});
            canvas->fillRect(engine::AffineTransform{}, engine::Rect(0, 0, 64, 768), ground);
            canvas->drawQuad(t, q, c.tint);
            int off = 0;
            for (int y = 690; y < 730; ++y)
                for (int x = 0; x < 64; ++x) {
                    const Color4B p = canvas->readPixel(x, y);
                    const uint8_t* w = sdls.at(x, y);
                    off += p.r != w[0] || p.g != w[1] || p.b != w[2];
                }
            EXPECT_EQ(off, 0) << "pass " << pass;
            canvas->endFrame();
        }
    }
    fs::remove_all(dir);
}

}  // namespace
