/*
 * Reads the charge through SDL and maps it to 0..100; percent starts at -1, which counts as
 * unknown and gives 100.
 */
#include "engine/sdl/Power.h"

#include <SDL.h>

#include <algorithm>

namespace engine::sdl {

int batteryLevelFrom(int state, int percent) {
    if (state == SDL_POWERSTATE_NO_BATTERY || percent < 0) return 100;
    if (state == SDL_POWERSTATE_CHARGED) return 100;
    return std::clamp(percent, 0, 100);
}

int batteryLevel() {
    int seconds = 0, percent = -1;
    SDL_PowerState state = SDL_GetPowerInfo(&seconds, &percent);
    return batteryLevelFrom(state, percent);
}

}  // namespace engine::sdl
