#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/sdl/Canvas.h"
#include "engine/sdl/FontLibrary.h"
#include "engine/sdl/SceneRenderer.h"

namespace {

using engine::sdl::decodeUtf8;
using engine::sdl::FontLibrary;

TEST(Utf8, DecodesAndReplacesMalformedSequences) {
    EXPECT_EQ(decodeUtf8("a\xE6\xA1\x8C"), U"a桌");
    EXPECT_EQ(decodeUtf8("\xF0\x9F\x82\xA1"), U"\U0001F0A1");
    // A sequence cut by the end of the text, a stray continuation byte, an overlong '/'.
    EXPECT_EQ(decodeUtf8("\xE6\xA1"), U"\uFFFD\uFFFD");
    EXPECT_EQ(decodeUtf8("\x80x"), U"\uFFFDx");
    EXPECT_EQ(decodeUtf8("\xC0\xAF"), U"\uFFFD\uFFFD");
}

TEST(FontLibrary, FindsAChineseFontAndAFallback) {
    auto& fonts = FontLibrary::shared();
    ASSERT_TRUE(fonts.ok());
    EXPECT_NE(fonts.mainFont().path.find(".tt"), std::string::npos) << fonts.mainFont().path;
    EXPECT_FALSE(fonts.fallbackFont().path.empty());
}

TEST(FontLibrary, MeasuresLinesAndGrowsWithSize) {
    auto& fonts = FontLibrary::shared();
    ASSERT_TRUE(fonts.ok());
    auto one = fonts.measure("该桌游戏已经开始！", 24);
    auto big = fonts.measure("该桌游戏已经开始！", 48);
    auto two = fonts.measure("该桌游戏\n已经开始！", 24);
    // Nine full-width characters at 24 px are about 9 x 24 wide.
    EXPECT_NEAR(one.width, 9 * 24, 24);
    EXPECT_GT(big.width, 1.8f * one.width);
    EXPECT_LT(two.width, one.width);
    EXPECT_GT(two.height, 1.8f * one.height);
    EXPECT_EQ(fonts.measure("", 24).width, 0.f);
}

TEST(FontLibrary, RefusesToDrawRunawayText) {
    auto& fonts = FontLibrary::shared();
    ASSERT_TRUE(fonts.ok());
    EXPECT_EQ(fonts.render(std::string(5000, 'W'), 40), nullptr);
    SDL_Surface* ok = fonts.render("WW", 40);
    ASSERT_NE(ok, nullptr);
    SDL_FreeSurface(ok);
}

TEST(FontLibrary, WrapsBetweenChineseCharactersAndAtSpaces) {
    auto& fonts = FontLibrary::shared();
    ASSERT_TRUE(fonts.ok());
    int w = int(fonts.measure("该桌游戏", 20).width);
    EXPECT_EQ(fonts.wrap("该桌游戏已经开始", 20, w + 2), "该桌游戏\n已经开始");
    int word = int(fonts.measure("seat three", 20).width);
    EXPECT_EQ(fonts.wrap("seat three seat", 20, word + 2), "seat three\nseat");
    EXPECT_EQ(fonts.wrap("a\nb", 20, 0), "a\nb");
}

// Text is drawn white; the share of lit pixels shows glyphs were really drawn, suits included.
TEST(FontLibrary, RendersChineseAndSuitGlyphs) {
    auto canvas = engine::sdl::Canvas::offscreen(400, 100);
    ASSERT_TRUE(canvas);
    for (const char* text : {"该桌游戏已经开始！", "♠♥♣♦"}) {
        canvas->beginFrame({0, 0, 0, 255});
        int w = 0, h = 0;
        auto* tex = canvas->text(text, 40, engine::sdl::TextAlign::Left, &w, &h);
        ASSERT_NE(tex, nullptr) << text;
        int lit = 0;
        canvas->drawQuad(tex,
                         {{canvas->toDesign({0, 0}), 0, 0},
                          {canvas->toDesign({float(w), 0}), 1, 0},
                          {canvas->toDesign({float(w), float(h)}), 1, 1},
                          {canvas->toDesign({0, float(h)}), 0, 1}},
                         {255, 255, 255, 255});
        for (int y = 0; y < h; y += 2)
            for (int x = 0; x < w; x += 2) lit += canvas->readPixel(x, y).r > 128;
        EXPECT_GT(lit, (w / 2) * (h / 2) / 20) << text;
        canvas->endFrame();
    }
}

const std::string kMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// A font file of the caller's goes first; what it lacks (Chinese) still comes from the system
// fonts; a file that is no font is left out and the system fonts draw alone.
TEST(FontLibrary, NamedFontFilesGoFirstAndFallBack) {
    auto& fonts = FontLibrary::shared();
    ASSERT_TRUE(fonts.ok());
    ASSERT_TRUE(std::filesystem::exists(kMono));
    // Narrow 'i' is as wide as 'W' in a monospaced font.
    EXPECT_GT(fonts.measure("iiii", 20, kMono).width, 1.5f * fonts.measure("iiii", 20).width);
    EXPECT_EQ(fonts.measure("中", 20, kMono).width, fonts.measure("中", 20).width);
    EXPECT_EQ(fonts.primaryFont(kMono), kMono);

    auto junk = std::filesystem::temp_directory_path() / ("tuk_junk_" + std::to_string(::getpid()) + ".ttf");
    std::ofstream(junk) << "not a font";
    EXPECT_EQ(fonts.measure("iiii", 20, junk.string()), fonts.measure("iiii", 20));
    EXPECT_EQ(fonts.primaryFont(junk.string()), fonts.mainFont().path);
    std::filesystem::remove(junk);
}

TEST(FontLibrary, LayoutFontNamesResolveOnlyToFontFilesThatExist) {
    EXPECT_EQ(engine::sdl::resolveFontFile(kMono), kMono);
    EXPECT_EQ(engine::sdl::resolveFontFile("fonts/none_such.ttf"), "");
    EXPECT_EQ(engine::sdl::resolveFontFile("Arial"), "");
    EXPECT_EQ(engine::sdl::resolveFontFile(""), "");
}

}  // namespace
