#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Png {
    SDL_Surface* s = nullptr;
    explicit Png(const fs::path& p) {
        if (SDL_Surface* raw = IMG_Load(p.string().c_str())) {
            s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(raw);
        }
    }
    ~Png() {
        if (s) SDL_FreeSurface(s);
    }
    SDL_Color at(int x, int y) const {
        const auto* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + 4 * x;
        return {p[0], p[1], p[2], p[3]};
    }
    // Pixels in a rectangle close to a colour.
    int count(int x0, int y0, int x1, int y1, SDL_Color c, int tol = 24) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                SDL_Color p = at(x, y);
                n += std::abs(p.r - c.r) <= tol && std::abs(p.g - c.g) <= tol && std::abs(p.b - c.b) <= tol;
            }
        return n;
    }
};

class PreviewCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tuk_preview_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    int run(const std::string& args) {
        std::string cmd = std::string("\"") + TUK_EXE + "\" preview " + args + " >/dev/null 2>&1";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    fs::path dir;
};

// The sample layout at the design size: the notice text, the sprite (a card) and the orange
// ready button are where the layout puts them.
TEST_F(PreviewCommand, DrawsTheSampleLayoutAtTheDesignSize) {
    const fs::path out = dir / "sample.png";
    ASSERT_EQ(run(std::string(TUK_RES_DIR) + "/ui/sample.csb --out " + out.string()), 0);
    Png png(out);
    ASSERT_NE(png.s, nullptr);
    EXPECT_EQ(png.s->w, 1364);
    EXPECT_EQ(png.s->h, 768);
    // Text ink (255, 244, 200) in the band 70 points below the top, centred.
    EXPECT_GT(png.count(482, 70, 882, 130, {255, 244, 200, 255}), 300);
    // The card centred 260 points left of the middle: near-white.
    EXPECT_GT(png.count(402, 364, 442, 404, {250, 250, 245, 255}, 12), 100);
    // The ready button 180 right of the middle, 130 below: orange.
    EXPECT_GT(png.count(790, 490, 830, 540, {240, 150, 60, 255}, 50), 300);
}

// Another window size: the picture has that size, and the same 768 points fill its height.
TEST_F(PreviewCommand, WritesThePngAtTheRequestedSize) {
    const fs::path out = dir / "wide.png";
    ASSERT_EQ(
        run(std::string(TUK_RES_DIR) + "/ui/sample.csb --out " + out.string() + " --width 1000 --height 375"),
        0);
    Png png(out);
    ASSERT_NE(png.s, nullptr);
    EXPECT_EQ(png.s->w, 1000);
    EXPECT_EQ(png.s->h, 375);
}

TEST_F(PreviewCommand, RefusesMissingAndMalformedLayoutsAndBadSizes) {
    const std::string out = " --out " + (dir / "x.png").string();
    EXPECT_NE(run((dir / "none.csb").string() + out), 0);
    std::ofstream(dir / "bad.csb") << R"({"format": "tuk-layout", "version": 1, "root": {"type": "Nope"}})";
    EXPECT_NE(run((dir / "bad.csb").string() + out), 0);
    std::ofstream(dir / "junk.csb") << "{ not json";
    EXPECT_NE(run((dir / "junk.csb").string() + out), 0);
    EXPECT_NE(run(std::string(TUK_RES_DIR) + "/ui/sample.csb" + out + " --width 0"), 0);
    EXPECT_NE(run(std::string(TUK_RES_DIR) + "/ui/sample.csb --out " + (dir / "no" / "dir.png").string()), 0);
    EXPECT_FALSE(fs::exists(dir / "x.png"));
}

}  // namespace
