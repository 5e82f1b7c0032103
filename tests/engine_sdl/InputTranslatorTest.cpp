/*
 * Feeds hand-built SDL events to a translator and checks the engine-side input it returns, then
 * routes such input to see who receives it. Translation is stateful: a left press starts a touch,
 * motion counts while it lasts, and a release or lost focus ends it, so the order of calls within
 * a test matters. Positions go from window units with y down to design units with y up. Routing
 * ends at the focused text field, the director's listeners and toggler, or the quit flag. The
 * director and the text focus are shared by the whole process, so tests that change them put them
 * back.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/Scene.h"
#include "engine/TextField.h"
#include "engine/sdl/InputTranslator.h"

namespace {

using engine::sdl::InputEvent;
using engine::sdl::InputTranslator;
using K = InputEvent::Kind;

// SDL_Event is a union, so the position must go into the member that matches the type: motion for
// a move, button for a press or release. The button argument is ignored for motion.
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
    // Window size first, then pixel size. Mouse positions arrive in window units, so here one unit
    // is two pixels, and two design points as well.
    in.setGeometry(682, 384, 1364, 768);
    EXPECT_FALSE(in.translate(mouse(SDL_MOUSEMOTION, 10, 10)));  // hovering is no touch
    auto began = in.translate(mouse(SDL_MOUSEBUTTONDOWN, 341, 0));
    ASSERT_TRUE(began);
    EXPECT_EQ(began->kind, K::TouchBegan);
    EXPECT_FLOAT_EQ(began->at.x, 682.f);
    // Window y grows downward and design y upward, so the top edge, y = 0, becomes the full height
    // of 768.
    EXPECT_FLOAT_EQ(began->at.y, 768.f);
    // The right button is a click of its own, at its point; the finger goes on.
    auto right = in.translate(mouse(SDL_MOUSEBUTTONDOWN, 0, 0, SDL_BUTTON_RIGHT));
    ASSERT_TRUE(right);
    EXPECT_EQ(right->kind, K::RightClick);
    EXPECT_FLOAT_EQ(right->at.y, 768.f);
    // A right click is complete on its press, so the release yields nothing, and above all it must
    // not end the left button's touch.
    EXPECT_FALSE(in.translate(mouse(SDL_MOUSEBUTTONUP, 0, 0, SDL_BUTTON_RIGHT)));
    EXPECT_FALSE(in.translate(mouse(SDL_MOUSEBUTTONDOWN, 0, 0, SDL_BUTTON_MIDDLE)));
    EXPECT_TRUE(in.touching());
    // The bottom left corner of the window is the design origin: y = 768 - 384 * 2 = 0.
    auto moved = in.translate(mouse(SDL_MOUSEMOTION, 0, 384));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->kind, K::TouchMoved);
    EXPECT_FLOAT_EQ(moved->at.x, 0.f);
    EXPECT_FLOAT_EQ(moved->at.y, 0.f);
    auto ended = in.translate(mouse(SDL_MOUSEBUTTONUP, 100, 192));
    ASSERT_TRUE(ended);
    EXPECT_EQ(ended->kind, K::TouchEnded);
    // 768 - 192 * 2 = 384: the end of the touch carries the release point, not that of the last
    // move.
    EXPECT_FLOAT_EQ(ended->at.y, 384.f);
    // The touch is already over, so a second release has nothing to end and yields no event.
    EXPECT_FALSE(in.translate(mouse(SDL_MOUSEBUTTONUP, 100, 192)));
}

// A wider window sees more design width at the same fixed height of 768 points.
TEST(InputTranslator, WideWindowKeepsTheHeightFixed) {
    InputTranslator in;
    // Window, pixels and design all share one scale here, so x passes through unchanged and only y
    // is flipped.
    in.setGeometry(1920, 768, 1920, 768);
    auto began = in.translate(mouse(SDL_MOUSEBUTTONDOWN, 1900, 768));
    ASSERT_TRUE(began);
    EXPECT_FLOAT_EQ(began->at.x, 1900.f);
    EXPECT_FLOAT_EQ(began->at.y, 0.f);
}

// A window narrower than 4:3 shows 1024 x 768 across its width, between bars above and below: a
// click lands where the table is drawn, and one on a bar falls outside the design's height.
TEST(InputTranslator, TallWindowMapsPastItsBars) {
    InputTranslator in;
    in.setGeometry(500, 880, 500, 880);  // 1024 x 768 at 500 / 1024 a point: 375 high, bars of 252.5
    // One window unit is 1024 / 500 = 2.048 design points. The table spans y 252.5 to 627.5, so a
    // click at 252 is half a unit above its top, 769.024 in design, and one at 627 is half a unit
    // above its bottom, 1.024. At y = 0 the whole bar is added: 768 + 517.12 = 1285.12.
    const struct Case {
        int x, y;
        float designX, designY;
    } cases[] = {{0, 252, 0, 768 + 0.5f * 1024 / 500},
                 {250, 440, 512, 384},
                 {500, 627, 1024, 0.5f * 1024 / 500},
                 {250, 0, 512, 768 + 252.5f * 1024 / 500}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        auto began = in.translate(mouse(SDL_MOUSEBUTTONDOWN, c.x, c.y));
        ASSERT_TRUE(began);
        EXPECT_NEAR(began->at.x, c.designX, 0.01f);
        EXPECT_NEAR(began->at.y, c.designY, 0.01f);
        // Lifts the button so that the next case begins a new touch on the same translator.
        in.translate(mouse(SDL_MOUSEBUTTONUP, c.x, c.y));
    }
    // The director maps the same way.
    engine::Director::resetInstance();
    engine::Director& d = engine::Director::getInstance();
    d.setWindowSize(500, 880);
    EXPECT_NEAR(d.getVisibleSize().width, 1024.f, 0.01f);
    const engine::Vec2 middle = d.windowToDesign({250, 440});
    EXPECT_NEAR(middle.x, 512.f, 0.01f);
    EXPECT_NEAR(middle.y, 384.f, 0.01f);
    const engine::Vec2 back = d.designToWindow({0, 0});
    // The design origin is the table's lower left corner, which sits one bar above the window's
    // bottom edge: 880 - 252.5 = 627.5.
    EXPECT_NEAR(back.y, 880 - 252.5f, 0.01f);
    // Drops the 500 x 880 window size, which would otherwise stay in the shared director for later
    // tests.
    engine::Director::resetInstance();
}

TEST(InputTranslator, EscapeAndTheDeviceBackKeyAreTheBackKeyAndCloseQuits) {
    InputTranslator in;
    EXPECT_EQ(in.translate(key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE))->kind, K::BackKey);
    EXPECT_EQ(in.translate(key(SDL_SCANCODE_AC_BACK, SDLK_AC_BACK))->kind, K::BackKey);
    EXPECT_FALSE(in.translate(key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, 1)));  // auto-repeat
    EXPECT_FALSE(in.translate(key(SDL_SCANCODE_A, SDLK_a)));
    // Quitting can arrive in two forms, a close request for the window or SDL's own quit event,
    // and both must give the same kind.
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    EXPECT_EQ(in.translate(close)->kind, K::Quit);
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_EQ(in.translate(quit)->kind, K::Quit);
}

// The scripted mode names its keys; SDL's video is never started headless, and the keys must
// translate as the window's do all the same.
TEST(InputTranslator, NamedKeysTranslateWithoutAWindow) {
    // Guards the premise: with video already started in this process, the cases below would prove
    // nothing about headless use.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    const struct {
        const char* name;
        SDL_Scancode place;
        K kind;
    } cases[] = {
        {"Escape", SDL_SCANCODE_ESCAPE, K::BackKey},
        {"Return", SDL_SCANCODE_RETURN, K::Return},
        {"Space", SDL_SCANCODE_SPACE, K::Key},
        {"Backspace", SDL_SCANCODE_BACKSPACE, K::Backspace},
    };
    for (const auto& c : cases) {
        SDL_Event down, up;
        ASSERT_TRUE(engine::sdl::keyEventsByName(c.name, down, up)) << c.name;
        EXPECT_EQ(down.key.keysym.scancode, c.place) << c.name;
        EXPECT_EQ(down.type, Uint32(SDL_KEYDOWN));
        EXPECT_EQ(up.type, Uint32(SDL_KEYUP));
        // A new translator for each name, so no state carries over from the key before.
        InputTranslator in;
        const auto e = in.translate(down);
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->kind, c.kind) << c.name;
    }
    SDL_Event down, up;
    // An unknown name is reported by the return value; the two events are not looked at then.
    EXPECT_FALSE(engine::sdl::keyEventsByName("NoSuchKey", down, up));
}

// Return appears twice on purpose: with Alt it switches fullscreen, alone it stays Return, so the
// modifier has to survive the trip from name to event.
TEST(InputTranslator, TableKeysAndTheFullscreenSwitch) {
    const struct {
        const char* name;
        K kind;
        engine::KeyCode key;
    } cases[] = {
        {"Tab", K::Key, engine::KeyCode::Tab},
        {"R", K::Key, engine::KeyCode::R},
        {"M", K::Key, engine::KeyCode::M},
        {"F11", K::Fullscreen, engine::KeyCode::Unknown},
        {"Alt+Return", K::Fullscreen, engine::KeyCode::Unknown},
        {"Return", K::Return, engine::KeyCode::Unknown},
    };
    for (const auto& c : cases) {
        SDL_Event down, up;
        ASSERT_TRUE(engine::sdl::keyEventsByName(c.name, down, up)) << c.name;
        InputTranslator in;
        const auto e = in.translate(down);
        ASSERT_TRUE(e) << c.name;
        EXPECT_EQ(e->kind, c.kind) << c.name;
        // The key code is compared only for K::Key; in the other rows Unknown just fills the
        // column.
        if (c.kind == K::Key) {
            EXPECT_EQ(e->key, c.key) << c.name;
        }
    }
    // A letter with Ctrl held belongs to the desktop, not to the table.
    SDL_Event ctrlR = key(SDL_SCANCODE_R, SDLK_r);
    ctrlR.key.keysym.mod = KMOD_LCTRL;
    EXPECT_FALSE(InputTranslator().translate(ctrlR));
    // Routed, the switch reaches the director's toggler, and only it.
    auto& director = engine::Director::getInstance();
    int toggled = 0;
    director.setFullscreenToggler([&] { ++toggled; });
    // The director is not reset in this test, so its count may already be above zero and is
    // compared with a baseline.
    const uint64_t before = director.getFullscreenToggles();
    bool quit = false;
    InputEvent f;
    f.kind = K::Fullscreen;
    engine::sdl::routeInput(f, director, quit);
    // The toggler holds a reference to the local counter, and the director outlives this test, so
    // it must be removed before the counter goes out of scope.
    director.setFullscreenToggler(nullptr);
    EXPECT_EQ(toggled, 1);
    EXPECT_EQ(director.getFullscreenToggles(), before + 1);
    EXPECT_FALSE(quit);
}

TEST(InputTranslator, TypedTextBackspaceAndReturnGoToTheTextField) {
    InputTranslator in;
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // One character of three UTF-8 bytes, which must come through as a whole string and not byte
    // by byte.
    std::strcpy(text.text.text, "桌");
    auto typed = in.translate(text);
    ASSERT_TRUE(typed);
    EXPECT_EQ(typed->kind, K::Text);
    EXPECT_EQ(typed->text, "桌");
    // Backspace is passed on while held so that a text field can go on deleting; held Return,
    // Space and Escape are dropped in translation.
    auto held = in.translate(key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, 1));  // repeats, marked so
    ASSERT_TRUE(held);
    EXPECT_EQ(held->kind, K::Backspace);
    EXPECT_TRUE(held->repeat);
    EXPECT_FALSE(in.translate(key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE))->repeat);
    EXPECT_EQ(in.translate(key(SDL_SCANCODE_RETURN, SDLK_RETURN))->kind, K::Return);
    EXPECT_EQ(in.translate(key(SDL_SCANCODE_KP_ENTER, SDLK_KP_ENTER))->kind, K::Return);
    EXPECT_FALSE(in.translate(key(SDL_SCANCODE_RETURN, SDLK_RETURN, 1)));
    auto space = in.translate(key(SDL_SCANCODE_SPACE, SDLK_SPACE));
    ASSERT_TRUE(space);
    EXPECT_EQ(space->kind, K::Key);
    EXPECT_EQ(space->key, engine::KeyCode::Space);
    EXPECT_FALSE(in.translate(key(SDL_SCANCODE_SPACE, SDLK_SPACE, 1)));
}

// Where each translated event goes: the focused text field edits, otherwise Return, Backspace
// and Space are the engine's keys (a held Backspace does not repeat there), a right click is the
// director's secondary click.
TEST(InputDelivery, KeysGoToTheFocusedFieldElseToTheEngine) {
    // Stands in for a text field and logs the calls it gets, in order, so one string comparison
    // checks both what arrived and when.
    struct Field : engine::ui::TextInputTarget {
        std::string log;
        void insertText(const std::string& s) override { log += "text:" + s + ";"; }
        void deleteBackward() override { log += "back;"; }
        void returnKey() override { log += "return;"; }
    };
    engine::Director::resetInstance();
    auto& d = engine::Director::getInstance();
    std::string keys;
    auto scene = engine::Scene::create();
    d.runWithScene(scene);
    auto kl = engine::EventListenerKeyboard::create();
    kl->onKeyPressed = [&](engine::KeyCode k, engine::Event*) { keys += std::to_string(int(k)) + ";"; };
    d.getEventDispatcher().addEventListenerWithSceneGraphPriority(kl, scene.get());
    std::vector<engine::Vec2> clicks;
    auto ml = engine::EventListenerMouse::create();
    ml->onMouseDown = [&](engine::EventMouse* e) {
        if (e->getButton() == engine::MouseButton::Right) clicks.push_back(e->getLocation());
    };
    d.getEventDispatcher().addEventListenerWithSceneGraphPriority(ml, scene.get());

    // Every event gets the point (12, 34), which lets the right click be checked for carrying its
    // position through to the listener.
    auto ev = [](K kind, bool repeat = false, engine::KeyCode key = engine::KeyCode::Unknown) {
        InputEvent e;
        e.kind = kind;
        e.repeat = repeat;
        e.key = key;
        e.at = {12, 34};
        return e;
    };
    // The same five events are routed twice, first with no field focused and then with one. The
    // first pass gives three key presses, since the repeated Backspace is dropped, and one click.
    const InputEvent sequence[] = {ev(K::Return), ev(K::Backspace), ev(K::Backspace, true),
                                   ev(K::Key, false, engine::KeyCode::Space), ev(K::RightClick)};
    bool quit = false;
    for (const auto& e : sequence) engine::sdl::routeInput(e, d, quit);
    EXPECT_EQ(keys, std::to_string(int(engine::KeyCode::Enter)) + ";" +
                        std::to_string(int(engine::KeyCode::Backspace)) + ";" +
                        std::to_string(int(engine::KeyCode::Space)) + ";");
    ASSERT_EQ(clicks.size(), 1u);
    EXPECT_EQ(clicks[0], (engine::Vec2{12, 34}));

    Field field;
    // Focus is global, not a property of the scene, and holds a pointer to this local field; it is
    // cleared below before the field is destroyed.
    engine::ui::TextInput::setFocus(&field);
    keys.clear();
    for (const auto& e : sequence) engine::sdl::routeInput(e, d, quit);
    // Both Backspaces delete here, the repeated one included, unlike in the pass without focus.
    EXPECT_EQ(field.log, "return;back;back;");
    EXPECT_EQ(keys, "") << "the field takes them; Space reaches it as typed text";
    engine::ui::TextInput::setFocus(nullptr);
    EXPECT_FALSE(quit);
    // The flag stayed false through both passes; a Quit event is what raises it.
    engine::sdl::routeInput(ev(K::Quit), d, quit);
    EXPECT_TRUE(quit);
    engine::Director::resetInstance();
}

TEST(InputTranslator, LosingFocusMidTouchCancelsIt) {
    InputTranslator in;
    in.translate(mouse(SDL_MOUSEBUTTONDOWN, 1, 1));
    SDL_Event lost{};
    lost.type = SDL_WINDOWEVENT;
    lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    // Cancelled, not ended: the button was never released, so the touch must not pass for a
    // finished tap.
    EXPECT_EQ(in.translate(lost)->kind, K::TouchCancelled);
    EXPECT_FALSE(in.touching());
    // With the touch gone, motion counts as hovering again even though no button release was seen.
    EXPECT_FALSE(in.translate(mouse(SDL_MOUSEMOTION, 5, 5)));
}

}  // namespace
