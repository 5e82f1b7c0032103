// The scene manager: its routes, its exit, and a visit from start-up to the scene request.
#include <gtest/gtest.h>

#include <fstream>

#include "LogCapture.h"
#include "ShellFixture.h"
#include "host/Traceback.h"
#include "tuk/common/ErrorTrap.h"
#include "tuk/common/EventEx.h"
#include "tuk/common/GameLoading.h"
#include "tuk/controller/EventDefine.h"
#include "tuk/controller/TukSceneMgr.h"
#include "tuk/views/TukSceneBase.h"
#include "tuk/views/TukSceneGame.h"
#include "tuk/views/TukScenePlayer.h"

using tuk::EventEx;
using tuk::TukSceneMgr;
using tuk::TukSceneMgrModule;

namespace {

// Bound by shared_ptr and member pointer as a bus listener; `calls` then tells how often the event
// was posted.
struct Counter {
    int calls = 0;
    void Handle() { ++calls; }
};

// The controller class arrives with the table frame; an opaque handle is enough here, since
// nothing dereferences it.
std::shared_ptr<tuk::GameBaseController> opaqueController(const std::shared_ptr<int>& anchor) {
    // The aliasing constructor shares ownership of the int and only stores the cast address. The
    // last release therefore frees an int and never runs a controller destructor, and the handle
    // tests as non-null.
    return std::shared_ptr<tuk::GameBaseController>(anchor,
                                                    reinterpret_cast<tuk::GameBaseController*>(anchor.get()));
}

std::shared_ptr<TukSceneMgr> newManager() {
    // requireEx loads the module if it is not loaded yet, so calling this after the module was
    // forgotten builds a manager from a new module object.
    return tuk::requireEx<TukSceneMgrModule>(TukSceneMgrModule::KEY)->New();
}

// Every route the manager answers, with the payload a poster would send.
void postEveryRoute() {
    EventEx::PostEvent(tuk::ClickEvent::SHOW_CHAT_LAYER, 1);
    EventEx::PostEvent(tuk::ClickEvent::SHOW_SETTING_LAYER);
    EventEx::PostEvent(tuk::ClickEvent::SHOW_PLAYER_LAYER, nullptr);
    EventEx::PostEvent(tuk::GameEvent::GAME_END, 7);
    // Has to stay last: handling it removes the manager's registrations, and routes posted after
    // it would reach nobody.
    EventEx::PostEvent(tuk::FrameEvent::EXIT_GAME_SCENE);
}

using TukSceneMgrTest = tuktest::ShellFixture;

}  // namespace

TEST_F(TukSceneMgrTest, CreationLoadsTheLayerClassesAndRecordsTheVisit) {
    auto mgr = newManager();
    // Pointer equality: the manager must hold the same module object that requireEx hands to
    // everyone else, not a second copy.
    EXPECT_EQ(mgr->_TukSceneBase, tuk::requireEx<tuk::TukSceneBaseModule>(tuk::TukSceneBaseModule::KEY));
    EXPECT_TRUE(mgr->_TukSceneGame);
    EXPECT_TRUE(mgr->_TukScenePlayer);
    for (const char* key :
         {"tuk/controller/TukSceneMgr", "tuk/controller/EventDefine", "tuk/models/GameClient",
          "tuk/models/GameOpcode", "tuk/models/GameShare", "tuk/models/GameLogic", "tuk/views/TukSceneBase",
          "tuk/views/TukSceneGame", "tuk/views/TukScenePlayer"})
        EXPECT_EQ(tuk::requireRecord().count(key), 1u) << key;
    EXPECT_FALSE(mgr->_GameLoading);
    mgr->ShowGameLoadingLayer();
    ASSERT_TRUE(mgr->_GameLoading);
    // The preloader's module is plain: loaded, never recorded.
    EXPECT_TRUE(tuk::IsModuleLoaded(tuk::GameLoadingModule::KEY));
    EXPECT_EQ(tuk::requireRecord().count(tuk::GameLoadingModule::KEY), 0u);
}

TEST_F(TukSceneMgrTest, HandlersNotBuiltYetSayItOnceEachAndSettingsDoNothing) {
    auto mgr = newManager();
    // Capturing starts after the manager is built, so anything logged during creation is not
    // counted.
    tuktest::LogCapture log(0);
    EventEx::PostEvent(tuk::ClickEvent::SHOW_SETTING_LAYER);
    // Checked before the other posts, so that silence can be pinned on the settings route alone.
    EXPECT_TRUE(log.lines().empty());
    EventEx::PostEvent(tuk::ClickEvent::SHOW_CHAT_LAYER, 1);
    EventEx::PostEvent(tuk::ClickEvent::SHOW_PLAYER_LAYER, nullptr);
    EventEx::PostEvent(tuk::GameEvent::GAME_END, 7);
    auto errors = log.texts(spdlog::level::err);
    // One error for each of the three posts above; a route that logged twice or not at all would
    // change the count.
    ASSERT_EQ(errors.size(), 3u);
    for (auto& e : errors) EXPECT_NE(e.find("not built yet"), std::string::npos) << e;
}

TEST_F(TukSceneMgrTest, AfterExitSceneNoRouteAnswersAndTheVisitIsForgotten) {
    std::weak_ptr<TukSceneMgr> weak;
    {
        // The inner scope drops the local strong reference, leaving `weak` to show who else owns
        // the manager.
        auto mgr = newManager();
        mgr->ShowGameLoadingLayer();
        // The loads have to finish first, or the frame cache would still be empty and the zero
        // expected after the exit would prove nothing.
        FinishBackgroundLoads();
        weak = mgr;
    }
    ASSERT_FALSE(weak.expired());  // its registrations keep it
    EXPECT_GT(engine::SpriteFrameCache::instance().frameCount(), 0u);
    EventEx::PostEvent(tuk::FrameEvent::EXIT_GAME_SCENE);
    // No frame is ticked between the post and this check, so the exit must release the last owner
    // while the event is being handled.
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(tuk::requireRecord().empty());
    EXPECT_FALSE(tuk::IsModuleLoaded(TukSceneMgrModule::KEY));
    EXPECT_EQ(engine::SpriteFrameCache::instance().frameCount(), 0u);
    EXPECT_FALSE(engine::SkeletonCache::instance().get("animation/lodingMatchTable.json"));

    // Opened after the exit. An empty log means that not even the "not built yet" errors appear,
    // so the handlers were not reached at all.
    tuktest::LogCapture log(0);
    postEveryRoute();
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(TukSceneMgrTest, RunningIsTheManagerOfTheVisitUnderWayAndNoneWhenItsModuleIsForgotten) {
    EXPECT_EQ(TukSceneMgr::Running(), nullptr);
    auto first = newManager();
    EXPECT_EQ(TukSceneMgr::Running(), first);
    EXPECT_EQ(TukSceneMgr::Running(), first);  // asked again, with no module loaded meanwhile
    // Forgotten while the manager (and through it the module) is still held: no visit runs.
    tuk::ForgetModule(TukSceneMgrModule::KEY);
    EXPECT_EQ(TukSceneMgr::Running(), nullptr);
    // `first` is still held here, so the new manager cannot land on the old address and the
    // inequality below is meaningful.
    auto second = newManager();
    EXPECT_NE(second, first);
    EXPECT_EQ(TukSceneMgr::Running(), second);
}

TEST_F(TukSceneMgrTest, ExitCancelsAPendingResultReveal) {
    auto mgr = newManager();
    int reveals = 0;
    // Stands in for a pending reveal: a one-shot timer due after 1 s, whose id is stored where
    // ExitScene looks for it.
    mgr->_SchedulerShowResultLayer =
        engine::Director::getInstance().getScheduler().scheduleOnce([&](float) { ++reveals; }, 1.f);
    mgr->ExitScene();
    EXPECT_EQ(mgr->_SchedulerShowResultLayer, 0u);
    // 120 frames of 1/30 s make 4 s, well past the 1 s delay, so a timer that survived would have
    // fired.
    TickFrames(120, 1.f / 30);
    EXPECT_EQ(reveals, 0);
}

TEST_F(TukSceneMgrTest, StartUpPreloadsAndAsksForTheSceneOnce) {
    auto counter = std::make_shared<Counter>();
    // Registered before start-up, so a request posted too early would be counted too and fail the
    // zero check below.
    EventEx::AddEvent(tuk::FrameEvent::SHOW_GAME_SCENE, counter, &Counter::Handle);
    tuk::main();
    EXPECT_EQ(tuk::requireRecord().count(TukSceneMgrModule::KEY), 1u);
    EXPECT_EQ(counter->calls, 0);
    FinishBackgroundLoads();
    EXPECT_EQ(counter->calls, 1);
    TickFrames(10);
    EXPECT_EQ(counter->calls, 1);
}

TEST_F(TukSceneMgrTest, SecondVisitSeesFreshModules) {
    auto anchor = std::make_shared<int>(1);
    tuk::main();
    FinishBackgroundLoads();
    // Holding the first visit's modules past the exit keeps their addresses in use, so the later
    // pointer comparisons cannot match by reuse.
    auto firstBase = tuk::requireEx<tuk::TukSceneBaseModule>(tuk::TukSceneBaseModule::KEY);
    auto firstMgrModule = tuk::requireEx<TukSceneMgrModule>(TukSceneMgrModule::KEY);
    // Puts a recognisable non-null value in the first module; if the second visit shared that
    // module, it would show up there.
    firstBase->_BaseController = opaqueController(anchor);
    EventEx::PostEvent(tuk::FrameEvent::EXIT_GAME_SCENE);

    tuk::main();
    auto secondBase = tuk::requireEx<tuk::TukSceneBaseModule>(tuk::TukSceneBaseModule::KEY);
    EXPECT_NE(secondBase, firstBase);
    EXPECT_FALSE(secondBase->_BaseController);  // nothing of the first visit before the scene
    FinishBackgroundLoads();
    ASSERT_TRUE(secondBase->_BaseController);  // the second visit's scene sets its own
    EXPECT_NE(secondBase->_BaseController, firstBase->_BaseController);
    EXPECT_NE(tuk::requireEx<TukSceneMgrModule>(TukSceneMgrModule::KEY), firstMgrModule);
    EXPECT_TRUE(firstBase->_BaseController);  // the first visit's objects keep their module
}

TEST_F(TukSceneMgrTest, StartUpDropsWhatAVisitWithoutExitLeftRecorded) {
    tuk::main();
    auto first = tuk::requireEx(tuk::TukScenePlayerModule::KEY);
    // The visit never reached its exit; its manager still listens.
    engine::Director::resetInstance();
    tuk::main();
    EXPECT_NE(tuk::requireEx(tuk::TukScenePlayerModule::KEY), first);
}

TEST(ErrorTrap, ReportsAndAnswersTheMessage) {
    std::vector<std::string> reported;
    // The lambda captures the local `reported` by reference, so the previous reporter must be put
    // back before this test returns.
    auto previous = host::SetErrorReporter([&](std::string_view m) { reported.emplace_back(m); });
    std::string message;
    EXPECT_FALSE(tuk::TrapError([] { throw std::runtime_error("module 'x' not found"); }, &message));
    EXPECT_EQ(message, "module 'x' not found");
    // The message pointer may be omitted. A call that throws nothing answers true and reports
    // nothing, which is why a single entry is expected at the end.
    EXPECT_TRUE(tuk::TrapError([] {}));
    host::SetErrorReporter(previous);
    EXPECT_EQ(reported, std::vector<std::string>{"module 'x' not found"});
}

TEST_F(TukSceneMgrTest, SearchRootsPutTheWritableCopyFirst) {
    auto write = [](const std::filesystem::path& p, const std::string& text) {
        // An ofstream does not create missing directories, so the parents are made first.
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
    };
    const auto writable = _tmp / "writable";
    const auto package = _tmp / "package";
    const auto dev = _tmp / "dev-res";
    // probe.txt exists under both roots to show which one wins; only-packaged.txt exists in the
    // package alone to show that lookup falls through to later roots.
    write(writable / tuk::GAME_FOLDER / "res/probe.txt", "writable");
    write(package / tuk::GAME_FOLDER / "res/probe.txt", "package");
    write(package / tuk::GAME_FOLDER / "src/only-packaged.txt", "package src");
    std::filesystem::create_directories(dev);

    auto& files = engine::FileUtils::instance();
    files.setSearchPaths({});
    // The first folder does not exist and the second does, so only the second may appear among the
    // search paths.
    tuk::StartupSettings() = {(_tmp / "no-such-dev-src").string(), dev.string(), package.string()};
    tuk::AddSearchRoots();
    tuk::AddSearchRoots();  // a second visit adds nothing twice
    const std::string w = files.writablePath() + tuk::GAME_FOLDER;
    const std::string p = package.string() + "/" + tuk::GAME_FOLDER;
    // Order is priority: the development folder, then the writable copy, then the package, with
    // src before res in each of the last two. Two calls still give five entries.
    EXPECT_EQ(files.searchPaths(),
              (std::vector<std::string>{dev.string() + "/", w + "src/", w + "res/", p + "src/", p + "res/"}));
    EXPECT_EQ(files.getStringFromFile("probe.txt"), "writable");
    EXPECT_EQ(files.getStringFromFile("only-packaged.txt"), "package src");
}
