// The game table view drawn: the user's turn mid-round (hand with a hint raised, the plays of the
// others, the play buttons and the clock), then the same table after the round end, when the
// buttons are gone and the hand and plays stay. Set TUK_KEEP_SHOTS=1 to keep the pictures (their
// paths are printed).
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "engine/sdl/SceneRenderer.h"
#include "engine/sdl/SdlApp.h"
#include "rules/GameShare.h"
#include "tuk/GameTableFixture.h"

namespace {

using namespace tabletest;
namespace GS = tuk::GameShare;

struct Png {
    SDL_Surface* s = nullptr;
    explicit Png(const std::string& p) {
        if (SDL_Surface* raw = IMG_Load(p.c_str())) {
            s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(raw);
        }
    }
    ~Png() {
        if (s) SDL_FreeSurface(s);
    }
    // Pixels that differ between two pictures inside a box given in design points (768 high,
    // origin bottom-left).
    int Differ(const Png& o, engine::Rect box) const {
        int n = 0;
        const int y0 = 768 - int(box.origin.y + box.size.height), y1 = 768 - int(box.origin.y);
        for (int y = std::max(0, y0); y < std::min(s->h, y1); ++y)
            for (int x = std::max(0, int(box.origin.x));
                 x < std::min(s->w, int(box.origin.x + box.size.width)); ++x) {
                const auto* a = static_cast<const Uint8*>(s->pixels) + y * s->pitch + 4 * x;
                const auto* b = static_cast<const Uint8*>(o.s->pixels) + y * o.s->pitch + 4 * x;
                n += a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
            }
        return n;
    }
};

TEST_F(GameTableTest, TheTableIsDrawnWithTheButtonsOnTheUsersTurnAndWithoutThemAfterTheRound) {
    Build();
    engine::sdl::installTextMeasurer();
    const CardVector hand = {0x14, 0x26, 0x17, 0x28, 0x39, 0x1A, 0x2B, 0x3C, 0x1D, 0x21, 0x12};
    StartRound(2, hand);
    Play(2, GS::CARD_TYPE_SINGLE_STRAIGHT, {0x48, 0x37, 0x26}, 3);
    Pass(3, 4);
    Play(4, GS::CARD_TYPE_SINGLE_STRAIGHT, {0x49, 0x38, 0x27}, 0);
    Tap("prompt_card_btn");
    Tick(1.0f);
    ASSERT_TRUE(Shown("out_card_btn"));
    ASSERT_TRUE(Enabled("out_card_btn"));

    const std::string base = testing::TempDir() + "tuk_table_view_" + std::to_string(::getpid());
    const std::string turn = base + "_turn.png", after = base + "_after.png";
    const engine::Rect buttons = WorldBox("out_card_btn");
    const engine::Rect handBox = WorldBox("hand_cards");
    ASSERT_TRUE(engine::sdl::renderRunningSceneToPng(1364, 768, turn));
    EndRound();
    Tick(0.5f);
    ASSERT_TRUE(engine::sdl::renderRunningSceneToPng(1364, 768, after));

    Png a(turn), b(after);
    ASSERT_TRUE(a.s && b.s);
    EXPECT_EQ(a.s->w, 1364);
    EXPECT_GT(a.Differ(b, buttons), int(buttons.size.width * buttons.size.height / 2))
        << "the button is gone";
    // The hand stays as it was, the hint raised.
    EXPECT_EQ(a.Differ(b, {handBox.origin.x, handBox.origin.y, handBox.size.width, 60}), 0);
    if (std::getenv("TUK_KEEP_SHOTS")) {
        std::printf("pictures: %s %s\n", turn.c_str(), after.c_str());
    } else {
        std::filesystem::remove(turn);
        std::filesystem::remove(after);
    }
}

}  // namespace
