// One frame of the table in the software renderer, at 1364 x 768 (one pixel a design point): the
// three table layouts, the user's hand of eleven cards with two raised, a played row before each
// of the five seats, the controls and the user's clock, built as `tuk preview --demo table`
// builds them.
//
//   ./build/bench/bench_frame                       # all
//   ./build/bench/bench_frame --benchmark_filter=Steady
//
//   SteadyFrame     a frame once every image is decoded and every text drawn, drawn whole (the
//                   canvas's partial redraw off): the cost of a frame where everything changed
//   TickingFrame    the frame a person sees every second of a turn: the same table with only the
//                   clock's digits changed since the last frame (12 and 11 in turn), drawn again
//                   only where they changed
//   RaisedCardFrame the same with one card of the hand raised or lowered in turn
//   SameFrame       the same with nothing changed: noting the quads and comparing them
//   TickingFrame1080 TickingFrame at 1920 x 1080, every image stretched
//   WindowFrame/0   the table in a 1364 x 768 window drawn in software (SDL's offscreen video
//                   driver unless SDL_VIDEODRIVER names another), the clock's digits changing,
//                   drawn whole and shown
//   WindowFrame/1   the same drawn again only where it changed, into the window's kept frame,
//                   and shown (a copy of the kept frame into the window)
//   CopyFrame/W/H   one memcpy of a frame's pixels (W x H x 4 bytes) between two buffers: the floor
//                   a frame is measured against on the same machine in the same run
//   FirstFrame      the first frame on a new canvas with nothing decoded yet (the table is built
//                   again, untimed, before each)
//   DecodeHandCards decoding the hand's card sheet (the largest image) into a texture, on one
//                   thread; run it alone (--benchmark_filter=Decode): after FirstFrame the heap
//                   is left warm or cold by what ran before and the figure moves by milliseconds
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "app/PreviewDemos.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/ResourceHooks.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Text.h"
#include "engine/TextureCache.h"
#include "engine/sdl/Canvas.h"
#include "engine/sdl/SceneRenderer.h"
#include "engine/sdl/SdlSystem.h"
#include "host/CardView.h"

namespace {

constexpr int kWidth = 1364, kHeight = 768;

// SDL and the engine's resource lookup, as `tuk preview` sets them up.
struct Engine {
    engine::sdl::SdlSystem sdl;
    Engine() {
        engine::FileUtils::instance().setSearchPaths({TUK_RES_DIR});
        engine::ResourceHooks::useEngineCaches();
        engine::sdl::installTextMeasurer();
    }
};

Engine& engineUp() {
    static const bool headless = (engine::sdl::SdlSystem::preferHeadlessDrivers(), true);
    (void)headless;
    static Engine e;
    return e;
}

// A fresh table with nothing decoded: the caches that hold decoded images are emptied first.
std::unique_ptr<app::PreviewDemo> buildTable(int width = kWidth, int height = kHeight) {
    engine::Director::resetInstance();
    engine::SpriteFrameCache::instance().removeAll();
    engine::TextureCache::instance().removeAllTextures();
    engine::Director::getInstance().setWindowSize(float(width), float(height));
    return app::runPreviewDemo("table");
}

void drawFrame(engine::sdl::Canvas& canvas, engine::sdl::SceneRenderer& renderer) {
    canvas.beginFrame({0, 0, 0, 255});
    renderer.draw(*engine::Director::getInstance().getRunningScene());
    canvas.endFrame();
    SDL_RenderFlush(canvas.renderer());  // the software renderer draws its queue here
}

void SteadyFrame(benchmark::State& state) {
    if (!engineUp().sdl.ok()) return state.SkipWithError("no SDL");
    auto demo = buildTable();
    auto canvas = engine::sdl::Canvas::offscreen(kWidth, kHeight);
    if (!demo || !canvas) return state.SkipWithError("no table");
    canvas->setPartialRedraw(false);
    engine::sdl::SceneRenderer renderer(*canvas);
    drawFrame(*canvas, renderer);
    for (auto _ : state) drawFrame(*canvas, renderer);
    demo.reset();
    engine::Director::resetInstance();
}
BENCHMARK(SteadyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first node of the subtree that is a T.
template <class T>
T* findIn(engine::Node& n) {
    if (auto* t = dynamic_cast<T*>(&n)) return t;
    for (const auto& c : n.getChildren())
        if (T* t = findIn<T>(*c)) return t;
    return nullptr;
}

bool samePixels(const SDL_Surface* a, const SDL_Surface* b) {
    if (a->w != b->w || a->h != b->h) return false;
    for (int y = 0; y < a->h; ++y)
        if (std::memcmp(static_cast<const char*>(a->pixels) + size_t(y) * size_t(a->pitch),
                        static_cast<const char*>(b->pixels) + size_t(y) * size_t(b->pitch),
                        size_t(a->w) * 4) != 0)
            return false;
    return true;
}

// Frames of the table where `change` alters the scene before each: drawn only where they changed.
// After the timing the last frame is drawn whole on a canvas of its own and compared pixel for
// pixel; the share of the canvas drawn again is reported.
void PartialFrames(benchmark::State& state, const std::function<void(engine::Scene&, bool)>& change,
                   int width = kWidth, int height = kHeight) {
    if (!engineUp().sdl.ok()) return state.SkipWithError("no SDL");
    auto demo = buildTable(width, height);
    auto canvas = engine::sdl::Canvas::offscreen(width, height);
    engine::Scene* scene = engine::Director::getInstance().getRunningScene();
    if (!demo || !canvas || !scene) return state.SkipWithError("no table");
    engine::sdl::SceneRenderer renderer(*canvas);
    drawFrame(*canvas, renderer);
    bool odd = false;
    int64_t redrawn = 0;
    for (auto _ : state) {
        odd = !odd;
        change(*scene, odd);
        drawFrame(*canvas, renderer);
        redrawn += canvas->lastDamage().whole ? int64_t(width) * height : canvas->lastDamage().area();
    }
    state.counters["redrawn%"] =
        100.0 * double(redrawn) / (double(width) * height * double(std::max<int64_t>(1, state.iterations())));
    auto whole = engine::sdl::Canvas::offscreen(width, height);
    whole->setPartialRedraw(false);
    engine::sdl::SceneRenderer wholeRenderer(*whole);
    drawFrame(*whole, wholeRenderer);
    SDL_Surface* a = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Surface* b = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_RenderReadPixels(canvas->renderer(), nullptr, SDL_PIXELFORMAT_RGBA32, a->pixels, a->pitch);
    SDL_RenderReadPixels(whole->renderer(), nullptr, SDL_PIXELFORMAT_RGBA32, b->pixels, b->pitch);
    const bool same = samePixels(a, b);
    SDL_FreeSurface(a);
    SDL_FreeSurface(b);
    demo.reset();
    engine::Director::resetInstance();
    if (!same) state.SkipWithError("the frame drawn in parts differs from the frame drawn whole");
}

void tickClock(engine::Scene& scene, bool odd) {
    auto* clock = scene.getChildByName(app::DEMO_CLOCK_NAME);
    if (auto* digits = clock ? findIn<engine::ui::TextAtlas>(*clock) : nullptr)
        digits->setString(odd ? "11" : "12");
}

void TickingFrame(benchmark::State& state) {
    PartialFrames(state, tickClock);
}
BENCHMARK(TickingFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same at 1920 x 1080, where every image is stretched (the background past the edges).
void TickingFrame1080(benchmark::State& state) {
    PartialFrames(state, tickClock, 1920, 1080);
}
BENCHMARK(TickingFrame1080)->Unit(benchmark::kMillisecond)->UseRealTime();

void RaisedCardFrame(benchmark::State& state) {
    PartialFrames(state, [](engine::Scene& scene, bool odd) {
        if (auto* hand = dynamic_cast<host::CardView*>(scene.getChildByName(app::DEMO_HAND_NAME)))
            hand->setCardShoot(0x29, odd);  // the eighth card of the hand, not raised before
    });
}
BENCHMARK(RaisedCardFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void SameFrame(benchmark::State& state) {
    PartialFrames(state, [](engine::Scene&, bool) {});
}
BENCHMARK(SameFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void WindowFrame(benchmark::State& state) {
    if (!engineUp().sdl.ok()) return state.SkipWithError("no SDL");
    engine::sdl::SdlSystem::preferSoftwareWindows();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return state.SkipWithError("no video");
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, kWidth, kHeight, SDL_WINDOW_HIDDEN);
    {
        auto canvas = window ? engine::sdl::Canvas::forWindow(window) : nullptr;
        auto demo = buildTable();
        engine::Scene* scene = engine::Director::getInstance().getRunningScene();
        auto* clock = scene ? scene->getChildByName(app::DEMO_CLOCK_NAME) : nullptr;
        auto* digits = clock ? findIn<engine::ui::TextAtlas>(*clock) : nullptr;
        SDL_RendererInfo info{};
        if (canvas) SDL_GetRendererInfo(canvas->renderer(), &info);
        if (!canvas || !demo || !digits || !(info.flags & SDL_RENDERER_SOFTWARE) ||
            canvas->pixelWidth() != kWidth || canvas->pixelHeight() != kHeight) {
            state.SkipWithError("no software window of the table's size");
        } else {
            canvas->setPartialRedraw(state.range(0) != 0);
            engine::sdl::SceneRenderer renderer(*canvas);
            drawFrame(*canvas, renderer);
            canvas->present();
            bool odd = false;
            for (auto _ : state) {
                digits->setString((odd = !odd) ? "11" : "12");
                drawFrame(*canvas, renderer);
                canvas->present();
            }
        }
        demo.reset();
        engine::Director::resetInstance();
    }
    if (window) SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}
BENCHMARK(WindowFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void CopyFrame(benchmark::State& state) {
    const size_t bytes = size_t(state.range(0)) * size_t(state.range(1)) * 4;
    std::vector<unsigned char> from(bytes, 1), to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyFrame)
    ->Args({kWidth, kHeight})
    ->Args({1920, 1080})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void FirstFrame(benchmark::State& state) {
    if (!engineUp().sdl.ok()) return state.SkipWithError("no SDL");
    for (auto _ : state) {
        state.PauseTiming();
        auto demo = buildTable();
        if (!demo) return state.SkipWithError("no table");
        state.ResumeTiming();
        auto canvas = engine::sdl::Canvas::offscreen(kWidth, kHeight);
        engine::sdl::SceneRenderer renderer(*canvas);
        drawFrame(*canvas, renderer);
        state.PauseTiming();
        canvas.reset();
        demo.reset();
        state.ResumeTiming();
    }
    engine::Director::resetInstance();
}
BENCHMARK(FirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void DecodeHandCards(benchmark::State& state) {
    if (!engineUp().sdl.ok()) return state.SkipWithError("no SDL");
    auto canvas = engine::sdl::Canvas::offscreen(kWidth, kHeight);
    const std::string path = engine::FileUtils::instance().lookup("images/card/card-29602.png");
    for (auto _ : state) {
        {
            engine::Texture2D tex;
            tex.path = path;
            benchmark::DoNotOptimize(canvas->texture(tex));
        }
        canvas->endFrame();  // gives the texture back, its image being gone
    }
}
BENCHMARK(DecodeHandCards)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
