// One frame of the table in the software renderer, at 1364 x 768 (one pixel a design point): the
// three table layouts, the user's hand of eleven cards with two raised, a played row before each
// of the five seats, the controls and the user's clock, built as `tuk preview --demo table`
// builds them.
//
//   ./build/bench/bench_frame                       # all
//   ./build/bench/bench_frame --benchmark_filter=Steady
//
//   SteadyFrame     a frame once every image is decoded and every text drawn: the cost of every
//                   frame after the first
//   CopyFrame       one memcpy of a frame's pixels (1364 x 768 x 4 bytes) between two buffers:
//                   the floor a frame is measured against on the same machine in the same run
//   FirstFrame      the first frame on a new canvas with nothing decoded yet (the table is built
//                   again, untimed, before each)
//   DecodeHandCards decoding the hand's card sheet (the largest image) into a texture, on one
//                   thread; run it alone (--benchmark_filter=Decode): after FirstFrame the heap
//                   is left warm or cold by what ran before and the figure moves by milliseconds
#include <benchmark/benchmark.h>

#include <SDL.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/PreviewDemos.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/ResourceHooks.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "engine/sdl/Canvas.h"
#include "engine/sdl/SceneRenderer.h"
#include "engine/sdl/SdlSystem.h"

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
std::unique_ptr<app::PreviewDemo> buildTable() {
    engine::Director::resetInstance();
    engine::SpriteFrameCache::instance().removeAll();
    engine::TextureCache::instance().removeAllTextures();
    engine::Director::getInstance().setWindowSize(kWidth, kHeight);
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
    engine::sdl::SceneRenderer renderer(*canvas);
    drawFrame(*canvas, renderer);
    for (auto _ : state) drawFrame(*canvas, renderer);
    demo.reset();
    engine::Director::resetInstance();
}
BENCHMARK(SteadyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void CopyFrame(benchmark::State& state) {
    const size_t bytes = size_t(kWidth) * kHeight * 4;
    std::vector<unsigned char> from(bytes, 1), to(bytes, 0);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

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
