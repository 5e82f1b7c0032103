// tuk start: runs the table client's start-up headless at a table of the embedded hall, and
// reports what it did: the preload, the scene request, the table scene, and, on a second visit
// in the same process, that the visit's modules are built afresh.
#include <spdlog/spdlog.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <thread>

#include "app/Commands.h"
#include "engine/Director.h"
#include "engine/SkeletonCache.h"
#include "engine/SpriteFrameCache.h"
#include "table/RunningTable.h"
#include "tuk/common/EventEx.h"
#include "tuk/common/FuncEx.h"
#include "tuk/common/Log.h"
#include "tuk/controller/EventDefine.h"
#include "tuk/controller/TukSceneMgr.h"
#include "tuk/main.h"
#include "tuk/views/TukSceneBase.h"

namespace {

// These defaults hold for options left off the command line. A negative debug means the callback
// never calls SetDebugLevel.
struct StartOptions {
    int visits = 2;
    double timeout = 10;  // seconds of ticked time per visit
    int debug = -1;       // -1: the configuration's level
};

// Counts the scene requests of a visit.
struct SceneProbe {
    int requests = 0;
    void HandleShowGameScene() { ++requests; }
};

// Weak pointers, so remembering a visit does not itself keep its modules alive; expired() then
// tells whether every owner has let go.
struct VisitModules {
    std::weak_ptr<tuk::Module> sceneMgr;
    std::weak_ptr<tuk::Module> sceneBase;
};

// Plays one visit and returns whether it passed. previous is read first and then overwritten with
// this visit's modules for the next call; table is shared by all visits.
bool runVisit(int visit, const StartOptions& opt, VisitModules& previous, tuk::table::RunningTable& table) {
    auto probe = std::make_shared<SceneProbe>();
    // Registered before Start, so a request posted during start-up is counted too.
    tuk::EventEx::AddEvent(tuk::FrameEvent::SHOW_GAME_SCENE, probe, &SceneProbe::HandleShowGameScene);

    table.Start();
    // Whether start-up worked is read from the module being loaded, and the require calls below
    // rely on that.
    if (!tuk::IsModuleLoaded(tuk::TukSceneMgrModule::KEY)) {
        std::cout << "visit " << visit << ": start-up failed (see the error above)\n";
        tuk::EventEx::RemoveEvent(tuk::FrameEvent::SHOW_GAME_SCENE);
        return false;
    }
    const auto sceneMgr = tuk::require(tuk::TukSceneMgrModule::KEY);
    const auto sceneBase = tuk::require(tuk::TukSceneBaseModule::KEY);
    std::cout << "visit " << visit << ": start-up done, " << tuk::requireRecord().size()
              << " modules recorded:";
    for (const auto& key : tuk::requireRecord()) std::cout << ' ' << key;
    std::cout << '\n';
    // The first visit has nothing to compare with: its empty weak pointers count as expired and
    // would pass trivially. The check has to come before previous is overwritten.
    if (visit > 1) {
        const bool fresh = previous.sceneMgr.expired() && previous.sceneBase.expired();
        std::cout << "visit " << visit << ": modules of the earlier visit "
                  << (fresh ? "are gone; this visit's were built afresh" : "ARE STILL ALIVE") << '\n';
        if (!fresh) return false;
    }
    previous = {sceneMgr, sceneBase};

    // Tick as the window loop would, until the preloader asks for the scene.
    constexpr float dt = 1.f / 60;
    int frames = 0;
    // The limit is frames times dt, not wall-clock time: the default 10 s allows about 600 ticks
    // of 1/60 s, run without sleeping. If the request already came during Start, no tick runs and
    // frames stays 0.
    while (probe->requests == 0 && frames * dt < opt.timeout) {
        table.Step(dt);
        ++frames;
    }
    if (probe->requests == 0) {
        std::cout << "visit " << visit << ": error: no SHOW_GAME_SCENE within " << opt.timeout
                  << " s of ticked time; the preload did not complete\n";
        return false;
    }
    table.Advance(0.5);  // half a second more: no second request
    std::cout << "visit " << visit << ": preloaded " << engine::SpriteFrameCache::instance().frameCount()
              << " sprite frames, animation data "
              << (engine::SkeletonCache::instance().get("animation/lodingMatchTable.json") ? "loaded"
                                                                                           : "missing")
              << "; SHOW_GAME_SCENE posted " << probe->requests << " time(s), after " << frames
              << " frame(s)\n";
    // Read after the extra half second, so a late second request makes the count 2 and fails the
    // visit.
    const bool once = probe->requests == 1;
    const auto mgr = table.SceneMgr();
    // mgr is tested first, so a null manager gives false before its members are read.
    const bool scene = mgr && mgr->_SceneBase && mgr->_SceneGame && mgr->_ScenePlayer && table.Controller();
    std::cout << "visit " << visit << ": the table scene "
              << (scene ? "runs, with its controller seated at the hall's table" : "WAS NOT BUILT") << '\n';

    // The host takes the scene down: resources, routes and recorded modules go.
    tuk::EventEx::RemoveEvent(tuk::FrameEvent::SHOW_GAME_SCENE);
    table.Runtime().Exit();
    table.Step(dt);
    std::cout << "visit " << visit << ": left; " << tuk::requireRecord().size() << " modules recorded\n";
    // Failures of once or scene are only reported above and decided here, so the visit is still
    // taken down first. Missing animation data is printed but does not change the result.
    return once && scene && table.VisitEnded() && tuk::requireRecord().empty();
}

const app::Command kStart("start", [](CLI::App& cli) {
    // Shared, because the options are bound by reference and the callback runs after this lambda
    // has returned; its copy of the pointer keeps them alive.
    auto opt = std::make_shared<StartOptions>();
    auto* sub = cli.add_subcommand(
        "start", "Run the table client's start-up headless: preload, scene request, second visit");
    sub->add_option("--visits", opt->visits, "visits to the table in one process")->check(CLI::Range(1, 100));
    sub->add_option("--timeout", opt->timeout, "seconds of ticked time a visit may take to preload")
        ->check(CLI::PositiveNumber);
    sub->add_option("--debug", opt->debug, "debug level (2 shows the informational lines)")
        ->check(CLI::Range(0, 2));
    sub->callback([opt] {
        if (opt->debug >= 0) tuk::SetDebugLevel(opt->debug);
        bool ok = true;
        VisitModules previous;
        {
            // One table serves all visits, and the inner scope destroys it before the director is
            // reset.
            tuk::table::RunningTable table({});
            // The first failed visit ends the loop, so ok holds the result of the last visit run.
            for (int visit = 1; visit <= opt->visits && ok; ++visit)
                ok = runVisit(visit, *opt, previous, table);
        }
        engine::Director::resetInstance();
        std::cout << (ok ? "start: ok\n" : "start: FAILED\n");
        app::exitCode() = ok ? 0 : 1;
    });
});

}  // namespace
