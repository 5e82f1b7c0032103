// The module registry: one build per visit, a fresh module after the visit is forgotten.
#include <gtest/gtest.h>

#include "LogCapture.h"
#include "tuk/common/FuncEx.h"
#include "tuk/controller/EventDefine.h"

namespace {

// The sample module of these tests: it has a factory and is listed for the registry loader.
constexpr const char* kNames = tuk::EventDefine::KEY;

// The record of loaded modules is shared by the whole process. It is emptied before each test, so
// that exact sizes can be checked, and after it, so that nothing is left for other tests.
class ModuleRegistry : public ::testing::Test {
protected:
    void SetUp() override { tuk::unRequireEx(); }
    void TearDown() override { tuk::unRequireEx(); }
};

}  // namespace

// The key may come as a C string or a std::string; both must lead to the same record entry, or the
// second call would build another module.
TEST_F(ModuleRegistry, RecordedTwiceBuiltOnce) {
    auto first = tuk::requireEx(kNames);
    auto second = tuk::requireEx(std::string(kNames));
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(tuk::requireRecord().size(), 1u);
    EXPECT_EQ(tuk::requireRecord().count(kNames), 1u);
    // The plain loader answers with the same module.
    EXPECT_EQ(tuk::require(kNames), first);
}

// Forgetting drops the registry's hold on a module, not the module itself, which lives as long as
// someone holds it.
TEST_F(ModuleRegistry, ForgottenModuleIsBuiltAfreshWhileHoldersKeepTheirs) {
    auto first = tuk::requireEx<tuk::EventDefine>(kNames);
    tuk::unRequireEx();
    EXPECT_TRUE(tuk::requireRecord().empty());
    // The module has to leave the loaded modules as well as the record, otherwise the next
    // requireEx could be answered with the old one.
    EXPECT_FALSE(tuk::IsModuleLoaded(kNames));
    auto fresh = tuk::requireEx<tuk::EventDefine>(kNames);
    // The old module is still held by first, so its address cannot be reused and differing
    // pointers do prove a new build.
    EXPECT_NE(fresh, first);
    EXPECT_EQ(first->FrameEvent.SHOW_GAME_SCENE, "game_show_game_scene");  // still usable
}

TEST_F(ModuleRegistry, PlainLoadedModulesOutliveTheVisit) {
    // Loaded with require, this module does not enter the record, and unRequireEx forgets what the
    // record names.
    auto funcEx = tuk::require(tuk::FuncEx::KEY);
    // Gives the first unRequireEx below something to forget, so it is tested on a record that is
    // not empty.
    tuk::requireEx(kNames);
    tuk::unRequireEx();
    EXPECT_TRUE(tuk::IsModuleLoaded(tuk::FuncEx::KEY));
    EXPECT_EQ(tuk::require(tuk::FuncEx::KEY), funcEx);
    tuk::unRequireEx();  // on an empty record: nothing changes
    EXPECT_EQ(tuk::require(tuk::FuncEx::KEY), funcEx);
}

TEST_F(ModuleRegistry, EmptyKeyReturnsNothingLogsAndRecordsNothing) {
    // One good entry beforehand shows that a bad key neither adds to the record nor clears it.
    tuk::requireEx(kNames);
    tuktest::LogCapture log(0);  // error lines are written at any debug level
    EXPECT_FALSE(tuk::requireEx(""));
    // A nil key is refused like an empty one, but the log tells them apart: nil is written out as
    // "nil", the empty text as nothing.
    EXPECT_FALSE(tuk::requireEx(tuk::Value()));
    EXPECT_EQ(tuk::requireRecord(), (std::set<std::string, std::less<>>{kNames}));
    EXPECT_EQ(log.texts(spdlog::level::err),
              (std::vector<std::string>{"requireEx:modname:", "requireEx:modname:nil"}));
}

TEST_F(ModuleRegistry, UnknownOrUnbuiltModuleRaisesToTheCaller) {
    EXPECT_THROW(tuk::requireEx("tuk/models/NoSuchModule"), std::runtime_error);
    // A failed load must not leave the key marked as loaded, or a later call could take it for a
    // finished module.
    EXPECT_FALSE(tuk::IsModuleLoaded("tuk/models/NoSuchModule"));
    for (auto& entry : tuk::ModuleTable()) {
        // Entries with a factory can be built and are passed over. When every entry has one, this
        // loop checks nothing.
        if (entry.factory) continue;
        EXPECT_THROW(tuk::requireEx(entry.key), std::runtime_error) << entry.key;
        EXPECT_FALSE(tuk::IsModuleLoaded(entry.key));
    }
    // A module of another kind than asked for is an error too, not a null.
    EXPECT_THROW(tuk::requireEx<tuk::FuncEx>(kNames), std::runtime_error);
}

// This test reads the table and loads nothing, so it needs no registry clean-up.
TEST(ModuleTable, EveryGameModuleKeyOnceWithItsLoader) {
    using tuk::Loader;
    // The full list of keys and loaders. A module added to the table, removed from it or moved to
    // the other loader needs the same change here.
    const std::pair<const char*, Loader> expected[] = {
        {"config", Loader::Plain},
        {"tuk/common/GameString", Loader::Plain},
        {"tuk/common/GameDefine", Loader::Plain},
        {"tuk/common/FuncEx", Loader::Plain},
        {"tuk/common/EventEx", Loader::Plain},
        {"tuk/controller/TukSceneMgr", Loader::Registry},
        {"tuk/controller/EventDefine", Loader::Registry},
        {"tuk/models/GameClient", Loader::Registry},
        {"tuk/views/TukSceneBase", Loader::Registry},
        {"tuk/views/TukSceneGame", Loader::Registry},
        {"tuk/views/TukScenePlayer", Loader::Registry},
        {"tuk/common/GameBaseController", Loader::Registry},
        {"tuk/views/TukResultLayer", Loader::Registry},
        {"tuk/views/TukChatLayer", Loader::Registry},
        {"tuk/views/PlayerInfoNode", Loader::Registry},
        {"tuk/views/TukCircleLayer", Loader::Registry},
        {"tuk/views/TukScoreLayer", Loader::Registry},
        {"tuk/views/TukRulesLayer", Loader::Registry},
        {"tuk/common/GameLoading", Loader::Plain},
        {"tuk/models/GameOpcode", Loader::Registry},
        {"tuk/models/GameShare", Loader::Registry},
        {"tuk/models/GameLogic", Loader::Registry},
        {"tuk/models/GameSound", Loader::Registry},
        {"tuk/views/CardViewEx", Loader::Registry},
        {"tuk/views/TukClockNode", Loader::Registry},
        {"tuk/common/Card", Loader::Plain},
        {"tuk/common/DialogLayer", Loader::Plain},
    };
    // The keys above are all different, so equal sizes together with finding each key below leave
    // no room for an extra or repeated entry.
    EXPECT_EQ(tuk::ModuleTable().size(), std::size(expected));
    for (auto& [key, loader] : expected) {
        auto* entry = tuk::FindModule(key);
        // Stops before the next line would read through a null entry.
        ASSERT_TRUE(entry) << key;
        EXPECT_EQ(entry->loadedBy, loader) << key;
    }
}
