#include "engine/sdl/SdlApp.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/sdl/Canvas.h"
#include "engine/sdl/InputTranslator.h"
#include "engine/sdl/SceneRenderer.h"
#include "engine/sdl/SdlAudio.h"
#include "engine/sdl/SdlSystem.h"

namespace engine::sdl {

namespace {

// Keeps the video subsystem up for the window's lifetime.
struct VideoSubsystem {
    bool ok = false;
    VideoSubsystem() {
        ok = SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0;
        if (!ok) spdlog::error("no video: {}", SDL_GetError());
    }
    ~VideoSubsystem() {
        if (ok) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    }
};

struct WindowHandle {
    SDL_Window* window = nullptr;
    ~WindowHandle() {
        if (window) SDL_DestroyWindow(window);
    }
};

// Longest step handed to the director: after a stall (a dragged window, a debugger) the game
// moves on by one ordinary step rather than jumping.
constexpr double kMaxStep = 0.1;
constexpr double kFrameTime = 1.0 / 60.0;

}  // namespace

int runWindow(const WindowOptions& options, const std::function<void()>& start, RunStats* stats) {
    SdlSystem sdl;
    if (!sdl.ok()) return 1;
    VideoSubsystem video;
    if (!video.ok) return 1;
    const int w = std::clamp(options.width, 64, 16384), h = std::clamp(options.height, 64, 16384);
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | (options.resizable ? SDL_WINDOW_RESIZABLE : 0);
    WindowHandle win;
    win.window =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h, flags);
    if (!win.window) {
        spdlog::error("no window: {}", SDL_GetError());
        return 1;
    }
    auto canvas = Canvas::forWindow(win.window);
    if (!canvas) return 1;
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(canvas->renderer(), &info);
    const bool software = (info.flags & SDL_RENDERER_SOFTWARE) != 0;
    const bool vsync = (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    if (options.sound) SdlAudio::install();

    Director& director = Director::getInstance();
    InputTranslator input;
    auto updateGeometry = [&] {
        int ww = 0, wh = 0, pw = 0, ph = 0;
        SDL_GetWindowSize(win.window, &ww, &wh);
        SDL_GetRendererOutputSize(canvas->renderer(), &pw, &ph);
        input.setGeometry(ww, wh, pw, ph);
        if (pw > 0 && ph > 0) director.setWindowSize(pw, ph);
    };
    updateGeometry();
    installTextMeasurer();
    // The user's turn while the window is in the background: the task bar entry flashes until the
    // window has the focus again.
    director.setAttentionRequester([window = win.window] {
#if SDL_VERSION_ATLEAST(2, 0, 16)
        if ((SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) == 0) SDL_FlashWindow(window, SDL_FLASH_UNTIL_FOCUSED);
#else
        (void)window;
#endif
    });
    if (start) start();

    SceneRenderer renderer(*canvas);
    const double freq = double(SDL_GetPerformanceFrequency());
    const Uint64 begin = SDL_GetPerformanceCounter();
    Uint64 last = begin;
    uint64_t frames = 0;
    bool quit = false;
    while (!quit) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) updateGeometry();
            if (auto ev = input.translate(e)) deliverInput(*ev, director, quit);
        }
        const Uint64 now = SDL_GetPerformanceCounter();
        const double dt = std::min(double(now - last) / freq, kMaxStep);
        last = now;
        director.tick(float(dt));
        Scene* scene = director.getRunningScene();
        if (!scene) break;  // the director was told to end
        canvas->beginFrame({0, 0, 0, 255});
        renderer.draw(*scene);
        canvas->endFrame();
        canvas->present();
        ++frames;
        if (options.maxFrames && frames >= options.maxFrames) break;
        if (!vsync) {
            const double spent = double(SDL_GetPerformanceCounter() - now) / freq;
            if (spent < kFrameTime) SDL_Delay(Uint32((kFrameTime - spent) * 1000));
        }
    }
    director.setAttentionRequester(nullptr);
    if (stats) {
        stats->frames = frames;
        stats->seconds = double(SDL_GetPerformanceCounter() - begin) / freq;
        stats->software = software;
    }
    // Sounds stop with the window; the engine goes back to the silent one.
    if (options.sound) AudioEngine::setInstance(nullptr);
    return 0;
}

bool renderRunningSceneToPng(int widthPixels, int heightPixels, const std::string& path, size_t* nodesDrawn) {
    Director& director = Director::getInstance();
    Scene* scene = director.getRunningScene();
    if (!scene) {
        spdlog::error("nothing to draw: no running scene");
        return false;
    }
    auto canvas = Canvas::offscreen(widthPixels, heightPixels);
    if (!canvas) return false;
    director.setWindowSize(widthPixels, heightPixels);
    canvas->beginFrame({0, 0, 0, 255});
    SceneRenderer renderer(*canvas);
    const size_t drawn = renderer.draw(*scene);
    if (nodesDrawn) *nodesDrawn = drawn;
    bool ok = canvas->savePng(path);
    canvas->endFrame();
    return ok;
}

}  // namespace engine::sdl
