// Process-wide start-up of SDL and its helper libraries. Every backend object that needs SDL
// holds a SdlSystem; the libraries are started by the first holder and shut down when the last
// one goes, so tests can make and drop renderers freely.
#pragma once

namespace engine::sdl {

class SdlSystem {
public:
    // Starts SDL itself, SDL_image (PNG) and SDL_ttf: enough for offscreen rendering, which needs
    // no video driver. The window and the audio start their own subsystems on top. ok() tells
    // whether that worked; a failure is logged.
    SdlSystem();
    ~SdlSystem();
    SdlSystem(const SdlSystem&) = delete;
    SdlSystem& operator=(const SdlSystem&) = delete;

    bool ok() const { return _ok; }

    // For headless runs: picks the offscreen video driver and the dummy audio driver unless the
    // environment already names one. Call before the first SdlSystem.
    static void preferHeadlessDrivers();

    // For windows: the program's own software drawing (the same pixels as its offscreen
    // pictures, a frame of the table in under 2 ms) and a window surface without OpenGL behind
    // it, unless the environment asks otherwise (SDL_RENDER_DRIVER, SDL_FRAMEBUFFER_ACCELERATION).
    // Loading a GL stack only to copy finished frames would cost more memory than the whole
    // table. Call before the window is made.
    static void preferSoftwareWindows();

private:
    bool _ok = false;
};

}  // namespace engine::sdl
