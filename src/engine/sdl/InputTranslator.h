// From SDL events to what the engine's input routing understands: the left mouse button as one
// finger (down, drag, up) in design coordinates, the right button as a secondary click, Escape
// and the device's back key as the back key, typed text, Backspace and Return (for the focused
// text field, else keys of the engine), Space, Tab, R and M, F11 and Alt+Return as the wish to
// switch fullscreen, and closing the window as the wish to quit.
// routeInput hands one translated event to the director or to the focused text field.
#pragma once

#include <optional>
#include <string>

#include "engine/Event.h"
#include "engine/Types.h"

union SDL_Event;

namespace engine {
class Director;
}

namespace engine::sdl {

struct InputEvent {
    enum class Kind {
        TouchBegan,
        TouchMoved,
        TouchEnded,
        TouchCancelled,
        BackKey,
        Text,
        Backspace,
        Return,
        Key,         // a key of the engine (Space, Tab, R, M), when no text field takes it
        RightClick,  // the right mouse button pressed
        Fullscreen,  // F11 or Alt+Return: fullscreen or back to a window
        Quit
    };
    Kind kind = Kind::Quit;
    Vec2 at;                         // design coordinates, for touches and clicks
    std::string text;                // UTF-8, for Text
    KeyCode key = KeyCode::Unknown;  // for Key
    bool repeat = false;             // a held Backspace repeating
};

class InputTranslator {
public:
    // windowSize: the window in the units of mouse events; pixelSize: the drawable in pixels
    // (they differ on high-density screens); both are needed to land in design coordinates.
    void setGeometry(int windowWidth, int windowHeight, int pixelWidth, int pixelHeight);

    std::optional<InputEvent> translate(const SDL_Event& e);

    bool touching() const { return _down; }

private:
    Vec2 toDesign(int x, int y) const;

    float _ratioX = 1.f, _ratioY = 1.f;
    int _pixelWidth = 1364, _pixelHeight = 768;
    bool _down = false;
};

// Hands one translated event to the engine, the window loop and the scripted mode alike:
// touches, clicks and keys to the director; typed text, Backspace and Return to the focused text
// field, or, when no field has the focus, Return as Enter and Backspace as Backspace (a held
// Backspace does not repeat there); Space only when no field has the focus (the field gets it as
// text). Quit sets `quit`.
void routeInput(const InputEvent& e, Director& director, bool& quit);

// The SDL_KEYDOWN and SDL_KEYUP events of a key named as SDL names keys ("Escape", "Return",
// "Space", "Backspace", "A", "F11"), with "Alt+" before the name for the key pressed with Alt
// held, or false when SDL knows no such key.
bool keyEventsByName(const std::string& name, SDL_Event& down, SDL_Event& up);

}  // namespace engine::sdl
