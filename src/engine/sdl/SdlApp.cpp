#include "engine/sdl/SdlApp.h"

#include <SDL.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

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
    // Remembers whether this object's own start worked, so that the destructor gives back only
    // what was taken; SDL counts subsystem starts and stops.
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
// Ticks a second when the display does not tell its refresh rate, and the rates believed.
constexpr int kDefaultRate = 60;
constexpr int kMinRate = 24, kMaxRate = 240;

// The window's display's refresh rate, or kDefaultRate when it is not known.
int refreshRate(SDL_Window* window) {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0)
        return kDefaultRate;
    return std::clamp(mode.refresh_rate, kMinRate, kMaxRate);
}

}  // namespace

int runWindow(const WindowOptions& options, const std::function<void()>& start, RunStats* stats) {
    SdlSystem::preferSoftwareWindows();
    SdlSystem sdl;
    if (!sdl.ok()) return 1;
    VideoSubsystem video;
    if (!video.ok) return 1;
    const int w = std::clamp(options.width, 64, 16384), h = std::clamp(options.height, 64, 16384);
    Uint32 flags = SDL_WINDOW_ALLOW_HIGHDPI | (options.resizable ? SDL_WINDOW_RESIZABLE : 0) |
                   (options.fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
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
    if (options.sound) SdlAudio::install();

    Director& director = Director::getInstance();
    InputTranslator input;
    // The size the running scene was laid out for, in drawable pixels.
    int sceneW = 0, sceneH = 0;
    Scene* lastScene = nullptr;
    auto outputSize = [&](int& pw, int& ph) {
        pw = ph = 0;
        SDL_GetRendererOutputSize(canvas->renderer(), &pw, &ph);
        return pw > 0 && ph > 0;
    };
    // Draws and feeds input at the drawable's own size.
    auto followWindow = [&] {
        int ww = 0, wh = 0, pw = 0, ph = 0;
        SDL_RenderSetLogicalSize(canvas->renderer(), 0, 0);
        canvas->setFixedSize(0, 0);
        SDL_GetWindowSize(win.window, &ww, &wh);
        if (!outputSize(pw, ph)) return;
        input.setGeometry(ww, wh, pw, ph);
        director.setWindowSize(pw, ph);
        sceneW = pw, sceneH = ph;
    };
    // The window changed under a running scene: the scene, and whatever is added to it, keeps
    // the size it was laid out for and is scaled into the window (SDL then reports the mouse in
    // the scene's pixels); the next scene is laid out for the new size.
    auto keepSceneWhole = [&] {
        int pw = 0, ph = 0;
        if (!outputSize(pw, ph)) return;
        director.resizeWindow(pw, ph);
        if (pw == sceneW && ph == sceneH) {
            followWindow();
            return;
        }
        canvas->setFixedSize(sceneW, sceneH);
        SDL_RenderSetLogicalSize(canvas->renderer(), sceneW, sceneH);
        input.setGeometry(sceneW, sceneH, sceneW, sceneH);
    };
    followWindow();
    installTextMeasurer();
    // The user's turn while the window is in the background: the task bar entry flashes until the
    // window has the focus again.
    director.setAttentionRequester([window = win.window] {
#if SDL_VERSION_ATLEAST(2, 0, 16)
        if ((SDL_GetWindowFlags(window) & SDL_WINDOW_INPUT_FOCUS) == 0)
            SDL_FlashWindow(window, SDL_FLASH_UNTIL_FOCUSED);
#else
        (void)window;
#endif
    });
    // F11 and Alt+Return: the desktop's size without borders, or the window as it was; the size
    // change that follows is handled as any resize.
    director.setFullscreenToggler([window = win.window] {
        const bool full = (SDL_GetWindowFlags(window) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    });
    if (start) start();

    SceneRenderer renderer(*canvas);
    const double freq = double(SDL_GetPerformanceFrequency());
    // Ticks follow the display's refresh with a real wait between them, whatever the renderer
    // says of vsync (the software one says it and does not wait).
    const Uint64 period = std::max<Uint64>(1, Uint64(freq / refreshRate(win.window)));
    const Uint64 begin = SDL_GetPerformanceCounter();
    Uint64 last = begin, due = begin;
    uint64_t frames = 0, drawn = 0, statsShown = 0;
    double fpsSince = 0, fps = 0;
    uint64_t fpsFrames = 0;
    bool quit = false;
    // A frame is drawn when an event came (input, a resize, an exposed window), the scene was
    // replaced, or the picture differs from the one shown (Canvas::beginTrace); otherwise the
    // window keeps what it shows and the tick costs a trace.
    bool mustDraw = true;
    uint64_t shown = 0;  // the trace of the picture the window shows
    auto handle = [&](const SDL_Event& e) {
        if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) keepSceneWhole();
        if (auto ev = input.translate(e)) routeInput(*ev, director, quit);
        mustDraw = true;
    };
    // The frame rate in the bottom-left corner, over a scene that asks for it.
    auto drawOverlay = [&](const Scene& scene) {
        if (!scene.isDisplayStats()) return false;
        char text[32];
        SDL_snprintf(text, sizeof text, "%.1f fps", fps);
        renderer.drawText(AffineTransform(), text, "", 16, Rect(6, 4, 120, 20), ui::TextHAlignment::LEFT,
                          ui::TextVAlignment::BOTTOM, {255, 255, 255, 200});
        return true;
    };
    while (!quit) {
        // Events as they come until the tick is due, asleep in between; the wait is rounded up to
        // whole milliseconds, so it never spins on the last fraction of one.
        for (;;) {
            SDL_Event e;
            const Uint64 now = SDL_GetPerformanceCounter();
            if (now >= due) {
                while (SDL_PollEvent(&e)) handle(e);
                break;
            }
            const int ms = int(std::ceil(double(due - now) * 1000.0 / freq));
            if (SDL_WaitEventTimeout(&e, ms)) handle(e);
        }
        const Uint64 now = SDL_GetPerformanceCounter();
        // Behind by more than a tick (a stall, a slow frame): the next is a period from now, not
        // a burst to catch up.
        due = due + period > now ? due + period : now + period;
        const double dt = std::min(double(now - last) / freq, kMaxStep);
        last = now;
        director.tick(float(dt));
        Scene* scene = director.getRunningScene();
        if (!scene) break;  // the director was told to end
        if (scene != lastScene) {
            // A new scene was laid out for the window as it was when the scene was made; the
            // window may have changed since.
            lastScene = scene;
            const Size laidOut = director.getWindowSize();
            sceneW = int(laidOut.width), sceneH = int(laidOut.height);
            keepSceneWhole();
            mustDraw = true;
        }
        if (scene->isDisplayStats()) {
            fpsSince += dt;
            if (fpsSince >= 0.5) {
                fps = double(fpsFrames) / fpsSince;
                fpsSince = 0;
                fpsFrames = 0;
            }
        }
        canvas->beginTrace();
        renderer.draw(*scene);
        drawOverlay(*scene);
        const uint64_t picture = canvas->endTrace();
        if (mustDraw || picture != shown) {
            canvas->beginFrame({0, 0, 0, 255});
            renderer.draw(*scene);
            if (drawOverlay(*scene)) ++statsShown;
            canvas->endFrame();
            canvas->present();
            shown = picture;
            mustDraw = false;
            ++drawn;
            ++fpsFrames;
        }
        ++frames;
        if (options.maxFrames && frames >= options.maxFrames) break;
        if (options.afterFrame && !options.afterFrame()) break;
    }
    director.setAttentionRequester(nullptr);
    director.setFullscreenToggler(nullptr);
    if (stats) {
        stats->frames = frames;
        stats->drawn = drawn;
        stats->seconds = double(SDL_GetPerformanceCounter() - begin) / freq;
        stats->software = software;
        stats->statsShown = statsShown;
    }
    // Sounds stop with the window; the engine goes back to the silent one.
    if (options.sound) AudioEngine::setInstance(nullptr);
    return 0;
}

// Members are destroyed from the last to the first, so this order alone takes down a half-built
// set correctly when open() gives up midway.
struct ScriptedWindow::Parts {
    SdlSystem sdl;
    VideoSubsystem video;
    WindowHandle win;
    std::unique_ptr<Canvas> canvas;
    std::unique_ptr<SceneRenderer> renderer;
};

ScriptedWindow::ScriptedWindow(std::unique_ptr<Parts> parts) : _parts(std::move(parts)) {}
// The renderer refers to the canvas, and the canvas draws into the window, so they go in that
// order before the rest of the parts.
ScriptedWindow::~ScriptedWindow() {
    if (_parts) {
        _parts->renderer.reset();
        _parts->canvas.reset();
    }
}

// Of the options only the title, width and height are used here. Each failure returns null and
// lets the parts built so far clean up after themselves.
std::unique_ptr<ScriptedWindow> ScriptedWindow::open(const WindowOptions& options) {
    SdlSystem::preferSoftwareWindows();
    auto parts = std::make_unique<Parts>();
    if (!parts->sdl.ok() || !parts->video.ok) return nullptr;
    const int w = std::clamp(options.width, 64, 16384), h = std::clamp(options.height, 64, 16384);
    parts->win.window =
        SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                         SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN);
    if (!parts->win.window) {
        spdlog::error("no window: {}", SDL_GetError());
        return nullptr;
    }
    parts->canvas = Canvas::forWindow(parts->win.window);
    if (!parts->canvas) return nullptr;
    parts->renderer = std::make_unique<SceneRenderer>(*parts->canvas);
    int pw = 0, ph = 0;
    SDL_GetRendererOutputSize(parts->canvas->renderer(), &pw, &ph);
    if (pw > 0 && ph > 0) Director::getInstance().setWindowSize(pw, ph);
    installTextMeasurer();
    // The constructor is private, which std::make_unique cannot reach.
    return std::unique_ptr<ScriptedWindow>(new ScriptedWindow(std::move(parts)));
}

int ScriptedWindow::pixelWidth() const {
    return _parts->canvas->pixelWidth();
}
int ScriptedWindow::pixelHeight() const {
    return _parts->canvas->pixelHeight();
}

// Leaves the frame open, so that shot() can read pixels before it is presented. Every caller must
// follow with endFrame and present, even when this returns false.
bool ScriptedWindow::draw() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    Scene* scene = Director::getInstance().getRunningScene();
    _parts->canvas->beginFrame({0, 0, 0, 255});
    if (scene) _parts->renderer->draw(*scene);
    return scene != nullptr;
}

void ScriptedWindow::frame() {
    draw();
    _parts->canvas->endFrame();
    _parts->canvas->present();
}

bool ScriptedWindow::shot(const std::string& path) {
    bool ok = draw();
    if (!ok) spdlog::error("nothing to draw: no running scene");
    // A window that shows nothing (a broken driver) reads back one colour everywhere.
    if (ok) {
        Canvas& c = *_parts->canvas;
        const Color4B first = c.readPixel(0, 0);
        bool varied = false;
        // Compares up to 25 grid points with the corner pixel and stops at the first that differs
        // in red, green or blue. At 1364 pixels wide the columns are 227, 454, 682, 909 and 1136.
        for (int j = 1; j < 6 && !varied; ++j)
            for (int i = 1; i < 6 && !varied; ++i) {
                const Color4B p = c.readPixel(c.pixelWidth() * i / 6, c.pixelHeight() * j / 6);
                varied = p.r != first.r || p.g != first.g || p.b != first.b;
            }
        if (!varied) spdlog::error("the window's picture is blank");
        ok = varied && c.savePng(path);
    }
    // Runs on failure as well, because draw() has already begun the frame.
    _parts->canvas->endFrame();
    _parts->canvas->present();
    return ok;
}

bool renderRunningSceneToPng(int widthPixels, int heightPixels, const std::string& path, size_t* nodesDrawn,
                             size_t* textsNotDrawn) {
    Director& director = Director::getInstance();
    Scene* scene = director.getRunningScene();
    if (!scene) {
        spdlog::error("nothing to draw: no running scene");
        return false;
    }
    auto canvas = Canvas::offscreen(widthPixels, heightPixels);
    if (!canvas) return false;
    canvas->setBars(true);  // the picture of a window of that size
    director.setWindowSize(widthPixels, heightPixels);
    canvas->beginFrame({0, 0, 0, 255});
    SceneRenderer renderer(*canvas);
    const size_t drawn = renderer.draw(*scene);
    if (nodesDrawn) *nodesDrawn = drawn;
    if (textsNotDrawn) *textsNotDrawn = renderer.textsNotDrawn();
    bool ok = canvas->savePng(path);
    canvas->endFrame();
    return ok;
}

}  // namespace engine::sdl
