/*
 * Starts SDL, SDL_image and SDL_ttf for the first holder and stops them in reverse order after the
 * last, using a count under a mutex. The static methods only set preferences, which must be in
 * place before SDL reads them.
 */
#include "engine/sdl/SdlSystem.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <mutex>

namespace engine::sdl {

namespace {
std::mutex gMutex;
int gUsers = 0;
bool gStarted = false;
}  // namespace

SdlSystem::SdlSystem() {
    std::lock_guard lock(gMutex);
    if (gUsers == 0) {
        gStarted = false;
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        if (SDL_Init(0) != 0) {
            spdlog::error("SDL could not start: {}", SDL_GetError());
        } else if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
            spdlog::error("SDL_image could not start: {}", IMG_GetError());
            // Each failing branch shuts down what the earlier ones started, so a failure leaves
            // nothing running.
            SDL_Quit();
        } else if (TTF_Init() != 0) {
            spdlog::error("SDL_ttf could not start: {}", TTF_GetError());
            IMG_Quit();
            SDL_Quit();
        } else {
            gStarted = true;
        }
    }
    // Counted even after a failure, since the destructor always subtracts. Later holders share the
    // failed result until the count returns to zero.
    ++gUsers;
    _ok = gStarted;
}

SdlSystem::~SdlSystem() {
    std::lock_guard lock(gMutex);
    if (--gUsers == 0 && gStarted) {
        TTF_Quit();
        IMG_Quit();
        SDL_Quit();
        gStarted = false;
    }
}

void SdlSystem::preferSoftwareWindows() {
    // Default priority: an environment variable of the same name wins.
    SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
    SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
}

void SdlSystem::preferHeadlessDrivers() {
    // setenv with overwrite = 0 keeps whatever the user chose.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

}  // namespace engine::sdl
