/*
 * Turns one SDL event at a time into at most one engine input event, then hands that to the
 * director or to the text field code. The translator remembers between calls whether the left
 * button is down, so moves and lifts pass only within a touch that has begun. Mouse positions go
 * from window units to drawable pixels to design coordinates, so setGeometry has to be called
 * whenever the window or its drawable changes size. Routing keeps no state and looks up the text
 * focus afresh for each event. Key events can also be built from a written name and fed through
 * the same path.
 */
#include "engine/sdl/InputTranslator.h"

#include <SDL.h>

#include <cstring>
#include <string_view>

#include "engine/Director.h"
#include "engine/ScreenFit.h"
#include "engine/TextField.h"
#include "engine/sdl/Canvas.h"

namespace engine::sdl {

namespace {
InputEvent event(InputEvent::Kind kind, Vec2 at = {}, std::string text = {}) {
    InputEvent e;
    e.kind = kind;
    e.at = at;
    e.text = std::move(text);
    return e;
}

// The engine's own keys: Space and Tab by their place, letters and digits by what the layout makes
// of them, the arrows and Home.
// A letter pressed with Ctrl or Alt is a shortcut of someone else's (the desktop's), not ours.
KeyCode engineKey(const SDL_Keysym& k) {
    // Space and Tab come before the modifier test, so they count even with Ctrl or Alt held.
    if (k.scancode == SDL_SCANCODE_SPACE) return KeyCode::Space;
    if (k.scancode == SDL_SCANCODE_TAB) return KeyCode::Tab;
    // Shift and the lock keys are not in this mask: Shift+R is still R. The arrows and digits
    // below are held back by it as well as the letters.
    if (k.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) return KeyCode::Unknown;
    if (k.sym == SDLK_r) return KeyCode::R;
    if (k.sym == SDLK_m) return KeyCode::M;
    switch (k.sym) {
        case SDLK_LEFT:
            return KeyCode::Left;
        case SDLK_RIGHT:
            return KeyCode::Right;
        case SDLK_UP:
            return KeyCode::Up;
        case SDLK_DOWN:
            return KeyCode::Down;
        case SDLK_HOME:
            return KeyCode::Home;
        default:
            break;
    }
    if (k.sym >= SDLK_0 && k.sym <= SDLK_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::D0) + (k.sym - SDLK_0));
    // SDL numbers the keypad 1 to 9 and then 0, so 0 needs its own line below. Keypad 3 is two
    // past keypad 1 and gives the key two past D1, which needs the digits of KeyCode to stay
    // consecutive.
    if (k.sym >= SDLK_KP_1 && k.sym <= SDLK_KP_9)
        return static_cast<KeyCode>(static_cast<int>(KeyCode::D1) + (k.sym - SDLK_KP_1));
    if (k.sym == SDLK_KP_0) return KeyCode::D0;
    return KeyCode::Unknown;
}
}  // namespace

void InputTranslator::setGeometry(int windowWidth, int windowHeight, int pixelWidth, int pixelHeight) {
    // A size of zero or less leaves the last good geometry in place and keeps the ratios from
    // dividing by zero. A window of 1000 by 500 units with a drawable of 2000 by 1000 pixels gives
    // ratios of 2.
    if (windowWidth <= 0 || windowHeight <= 0 || pixelWidth <= 0 || pixelHeight <= 0) return;
    _ratioX = float(pixelWidth) / float(windowWidth);
    _ratioY = float(pixelHeight) / float(windowHeight);
    _pixelWidth = pixelWidth;
    _pixelHeight = pixelHeight;
}

// With ratios of 2, the mouse at (100, 50) is pixel (200, 100) before the screen fit is applied.
Vec2 InputTranslator::toDesign(int x, int y) const {
    return ScreenFit::of(float(_pixelWidth), float(_pixelHeight))
        .toDesign({x * _ratioX, y * _ratioY}, float(_pixelHeight));
}

// An empty result means the event is of no concern to the engine.
std::optional<InputEvent> InputTranslator::translate(const SDL_Event& e) {
    using K = InputEvent::Kind;
    switch (e.type) {
        case SDL_QUIT:
            return event(K::Quit);
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) return event(K::Quit);
            // A finger that leaves with the focus never lifts: end it as cancelled.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && _down) {
                // Cleared here so that a later button-up finds no touch and is dropped, and the
                // touch does not end twice.
                _down = false;
                return event(K::TouchCancelled);
            }
            return std::nullopt;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button == SDL_BUTTON_RIGHT)
                return event(K::RightClick, toDesign(e.button.x, e.button.y));
            // A second left press during a touch is dropped, so a touch never begins twice without
            // an end between.
            if (e.button.button != SDL_BUTTON_LEFT || _down) return std::nullopt;
            _down = true;
            return event(K::TouchBegan, toDesign(e.button.x, e.button.y));
        case SDL_MOUSEMOTION:
            // Mouse movement with no button down is hovering, which a finger cannot do.
            if (!_down) return std::nullopt;
            return event(K::TouchMoved, toDesign(e.motion.x, e.motion.y));
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT || !_down) return std::nullopt;
            _down = false;
            return event(K::TouchEnded, toDesign(e.button.x, e.button.y));
        case SDL_TEXTINPUT:
            // The length is capped at SDL's fixed array, so the copy stays inside it even without
            // a terminator.
            return event(K::Text, {}, std::string(e.text.text, strnlen(e.text.text, sizeof e.text.text)));
        case SDL_KEYDOWN:
            // Held keys repeat for editing, never for the back key.
            if (e.key.keysym.scancode == SDL_SCANCODE_BACKSPACE) {
                InputEvent b = event(K::Backspace);
                b.repeat = e.key.repeat != 0;
                return b;
            }
            if (e.key.keysym.scancode == SDL_SCANCODE_RETURN ||
                e.key.keysym.scancode == SDL_SCANCODE_KP_ENTER) {
                // Without this, holding Alt+Return would flip fullscreen back and forth.
                if (e.key.repeat) return std::nullopt;
                return event((e.key.keysym.mod & KMOD_ALT) ? K::Fullscreen : K::Return);
            }
            if (e.key.repeat) return std::nullopt;
            if (e.key.keysym.scancode == SDL_SCANCODE_ESCAPE ||
                e.key.keysym.scancode == SDL_SCANCODE_AC_BACK || e.key.keysym.sym == SDLK_AC_BACK)
                return event(K::BackKey);
            if (e.key.keysym.scancode == SDL_SCANCODE_F11) return event(K::Fullscreen);
            if (const KeyCode code = engineKey(e.key.keysym); code != KeyCode::Unknown) {
                InputEvent k = event(K::Key);
                k.key = code;
                return k;
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

namespace {
// Press and release go out together because translate passes on no key-up events; the director
// therefore never sees a key held over time.
void pressKey(Director& d, KeyCode key) {
    d.keyPressed(key);
    d.keyReleased(key);
}
}  // namespace

void routeInput(const InputEvent& e, Director& d, bool& quit) {
    using K = InputEvent::Kind;
    using P = EventTouch::Phase;
    // Read once before the switch, so an action that moves the focus cannot change how this same
    // event is routed.
    const bool editing = ui::TextInput::focused() != nullptr;
    switch (e.kind) {
        case K::TouchBegan:
            d.touch(P::Began, 0, e.at);
            break;
        case K::TouchMoved:
            d.touch(P::Moved, 0, e.at);
            break;
        case K::TouchEnded:
            d.touch(P::Ended, 0, e.at);
            break;
        case K::TouchCancelled:
            d.touch(P::Cancelled, 0, e.at);
            break;
        case K::RightClick:
            d.rightClick(e.at);
            break;
        case K::BackKey:
            pressKey(d, KeyCode::Back);
            break;
        case K::Text:
            ui::TextInput::insertText(e.text);
            break;
        case K::Backspace:
            if (editing)
                ui::TextInput::deleteBackward();
            else if (!e.repeat)
                pressKey(d, KeyCode::Backspace);
            break;
        case K::Return:
            if (editing)
                ui::TextInput::returnKey();
            else
                pressKey(d, KeyCode::Enter);
            break;
        case K::Key:
            // Dropped while editing: the typed character arrives separately as Text, and an R in a
            // text field must not also act as a command.
            if (!editing) pressKey(d, e.key);
            break;
        case K::Fullscreen:
            d.toggleFullscreen();
            break;
        case K::Quit:
            // Only ever set to true, so the caller starts it at false.
            quit = true;
            break;
    }
}

bool keyEventsByName(const std::string& written, SDL_Event& down, SDL_Event& up) {
    constexpr std::string_view kAlt = "Alt+";
    // The name must be longer than the prefix: "Alt+" alone is looked up whole. When the lookup
    // fails, down and up are left untouched.
    const bool alt = written.size() > kAlt.size() && written.compare(0, kAlt.size(), kAlt) == 0;
    const std::string name = alt ? written.substr(kAlt.size()) : written;
    const SDL_Keycode key = SDL_GetKeyFromName(name.c_str());
    if (key == SDLK_UNKNOWN) return false;
    // The key's place from SDL's table of names: the keyboard's map, which turns a key into its
    // place, is only there once the video has started, and a headless run has none.
    SDL_Scancode scancode = SDL_GetScancodeFromName(name.c_str());
    if (scancode == SDL_SCANCODE_UNKNOWN) scancode = SDL_GetScancodeFromKey(key);
    // Zeroing also clears the repeat count, so translate takes the event for a fresh press.
    SDL_zero(down);
    down.type = SDL_KEYDOWN;
    down.key.state = SDL_PRESSED;
    down.key.keysym.sym = key;
    down.key.keysym.scancode = scancode;
    // Left Alt is part of KMOD_ALT, so "Alt+Return" comes out of translate as Fullscreen.
    down.key.keysym.mod = alt ? KMOD_LALT : KMOD_NONE;
    up = down;
    up.type = SDL_KEYUP;
    up.key.state = SDL_RELEASED;
    return true;
}

}  // namespace engine::sdl
