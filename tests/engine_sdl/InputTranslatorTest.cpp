#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "engine/sdl/InputTranslator.h"

namespace {

using engine::sdl::InputEvent;
using engine::sdl::InputTranslator;
using K = InputEvent::Kind;

SDL_Event mouse(Uint32 type, int x, int y, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.x = x;
        e.button.y = y;
        e.button.button = button;
    }
    return e;
}

SDL_Event key(SDL_Scancode code, SDL_Keycode sym, Uint8 repeat = 0) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = code;
    e.key.keysym.sym = sym;
    e.key.repeat = repeat;
    return e;
}

// A 682 x 384 window (half the design) drawn at 1364 x 768 pixels, as on a double-density screen:
// window (341, 0) is the top middle, design (682, 768).
TEST(InputTranslator, MouseDragIsOneTouchInDesignCoordinates) {
    InputTranslator in;
    in.setGeometry(682, 384, 1364, 768);
    EXPECT_FALSE(in.translate(mouse(SDL_MOUSEMOTION, 10, 10)));  // hovering is no touch
    auto began = in.translate(mouse(SDL_MOUSEBUTTONDOWN, 341, 0));
    ASSERT_TRUE(began);
    EXPECT_EQ(began->kind, K::TouchBegan);
    EXPECT_FLOAT_EQ(began->at.x, 682.f);
    EXPECT_FLOAT_EQ(began->at.y, 768.f);
    EXPECT_FALSE(in.translate(mouse(SDL_MOUSEBUTTONDOWN, 0, 0, SDL_BUTTON_RIGHT)));
    auto moved = in.translate(mouse(SDL_MOUSEMOTION, 0, 384));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->kind, K::TouchMoved);
    EXPECT_FLOAT_EQ(moved->at.x, 0.f);
    EXPECT_FLOAT_EQ(moved->at.y, 0.f);
    auto ended = in.translate(mouse(SDL_MOUSEBUTTONUP, 100, 192));
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->kind, K::TouchEnded);
    EXPECT_FLOAT_EQ(ended->at.y, 384.f);
    EXPECT_FALSE(in.translate(mouse(SDL_MOUSEBUTTONUP, 100, 192)));
}

// A wider window sees more design width at the same fixed height of 768 points.
TEST(InputTranslator, WideWindowKeepsTheHeightFixed) {
    InputTranslator in;
    in.setGeometry(1920, 768, 1920, 768);
    auto began = in.translate(mouse(SDL_MOUSEBUTTONDOWN, 1900, 768));
    ASSERT_TRUE(began);
    EXPECT_FLOAT_EQ(began->at.x, 1900.f);
    EXPECT_FLOAT_EQ(began->at.y, 0.f);
}

TEST(InputTranslator, EscapeAndTheDeviceBackKeyAreTheBackKeyAndCloseQuits) {
    InputTranslator in;
    EXPECT_EQ(in.translate(key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE))->kind, K::BackKey);
    EXPECT_EQ(in.translate(key(SDL_SCANCODE_AC_BACK, SDLK_AC_BACK))->kind, K::BackKey);
    EXPECT_FALSE(in.translate(key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 1)));  // auto-repeat
    EXPECT_FALSE(in.translate(key(SDL_SCANCODE_A, SDLK_a)));
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    EXPECT_EQ(in.translate(close)->kind, K::Quit);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EQ(in.translate(quit)->kind, K::Quit);
}

TEST(InputTranslator, TypedTextBackspaceAndReturnGoToTheTextField) {
    InputTranslator in;
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::strcpy(text.text.text, "桌");
    auto typed = in.translate(text);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->kind, K::Text);
    EXPECT_EQ(typed->text, "桌");
    EXPECT_EQ(in.translate(key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 1))->kind, K::Backspace);  // repeats
    EXPECT_EQ(in.translate(key(SDL_SCANCODE_RETURN, SDLK_RETURN))->kind, K::Return);
    EXPECT_FALSE(in.translate(key(SDL_SCANCODE_RETURN, SDLK_RETURN, 1)));
}

TEST(InputTranslator, LosingFocusMidTouchCancelsIt) {
    InputTranslator in;
    in.translate(mouse(SDL_MOUSEBUTTONDOWN, 1, 1));
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    EXPECT_EQ(in.translate(lost)->kind, K::TouchCancelled);
    EXPECT_FALSE(in.touching());
    EXPECT_FALSE(in.translate(mouse(SDL_MOUSEMOTION, 5, 5)));
}

}  // namespace
