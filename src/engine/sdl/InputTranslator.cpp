#include "engine/sdl/InputTranslator.h"

#include <SDL.h>

#include "engine/sdl/Canvas.h"

namespace engine::sdl {

void InputTranslator::setGeometry(int windowWidth, int windowHeight, int pixelWidth, int pixelHeight) {
    if (windowWidth <= 0 || windowHeight <= 0 || pixelWidth <= 0 || pixelHeight <= 0) return;
    _ratioX = float(pixelWidth) / float(windowWidth);
    _ratioY = float(pixelHeight) / float(windowHeight);
    _pixelHeight = pixelHeight;
}

Vec2 InputTranslator::toDesign(int x, int y) const {
    const float scale = _pixelHeight / kDesignHeight;
    return {x * _ratioX / scale, (_pixelHeight - y * _ratioY) / scale};
}

std::optional<InputEvent> InputTranslator::translate(const SDL_Event& e) {
    using K = InputEvent::Kind;
    switch (e.type) {
        case SDL_QUIT:
            return InputEvent{K::Quit, {}};
        case SDL_WINDOWEVENT:
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) return InputEvent{K::Quit, {}};
            // A finger that leaves with the focus never lifts: end it as cancelled.
            if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST && _down) {
                _down = false;
                return InputEvent{K::TouchCancelled, {}};
            }
            return std::nullopt;
        case SDL_MOUSEBUTTONDOWN:
            if (e.button.button != SDL_BUTTON_LEFT || _down) return std::nullopt;
            _down = true;
            return InputEvent{K::TouchBegan, toDesign(e.button.x, e.button.y)};
        case SDL_MOUSEMOTION:
            if (!_down) return std::nullopt;
            return InputEvent{K::TouchMoved, toDesign(e.motion.x, e.motion.y)};
        case SDL_MOUSEBUTTONUP:
            if (e.button.button != SDL_BUTTON_LEFT || !_down) return std::nullopt;
            _down = false;
            return InputEvent{K::TouchEnded, toDesign(e.button.x, e.button.y)};
        case SDL_KEYDOWN:
            if (e.key.repeat) return std::nullopt;
            if (e.key.keysym.scancode == SDL_SCANCODE_ESCAPE || e.key.keysym.scancode == SDL_SCANCODE_AC_BACK ||
                e.key.keysym.sym == SDLK_AC_BACK)
                return InputEvent{K::BackKey, {}};
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

}  // namespace engine::sdl
