// The add-in's entry and its failures: no running scene, a game without a rule module, a package
// without the rule layout or the dialog's layout, the error report, the search roots and the
// settings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "HallFixture.h"
#include "engine/Button.h"
#include "engine/FileUtils.h"
#include "hall/Log.h"
#include "hall/config.h"
#include "hall/uibehave_1/CreateGameBox.h"
#include "hall/uibehave_1/GameBoxLayer.h"
#include "hall/uibehave_1/rules/GameBoxRuleLayer340.h"

namespace {

namespace fs = std::filesystem;
using hall::GameBoxLayer;

// A folder of its own, removed afterwards.
struct TempDir {
    // The folder's name joins the running test's name and this object's address, so two TempDirs
    // alive in one test get separate folders. It must be built while a test runs, since
    // current_test_info() is null otherwise.
    TempDir() {
        path = fs::temp_directory_path() /
               fmt::format("tuk-hall-{}-{}", ::testing::UnitTest::GetInstance()->current_test_info()->name(),
                           static_cast<const void*>(this));
        // Clears what an interrupted earlier run may have left under the same name.
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~TempDir() { fs::remove_all(path); }
    // `rel` may hold subfolders; they are made first because an ofstream does not create them.
    void write(const std::string& rel, const std::string& content) const {
        fs::create_directories((path / rel).parent_path());
        std::ofstream(path / rel) << content;
    }
    // The package's file `rel`, copied to `to` (by default the same name) in this folder.
    void copyFromPackage(const std::string& rel, std::string to = {}) const {
        if (to.empty()) to = rel;
        fs::create_directories((path / to).parent_path());
        // copy_file without options throws when the target exists, so a name can be copied into
        // this folder once.
        fs::copy_file(fs::path(TUK_RES_DIR) / rel, path / to);
    }
    fs::path path;
};

class CreateGameBoxTest : public halltest::HallFixture {};

TEST_F(CreateGameBoxTest, WithoutARunningSceneNothingIsShown) {
    // Drops the scene that SetUp started; the log capture stays in place for the checks below.
    engine::Director::resetInstance();
    EXPECT_EQ(hall::CreateGameBox(), nullptr);
    EXPECT_TRUE(logged(spdlog::level::info, "runningScene=nil"));
    EXPECT_TRUE(logLines(spdlog::level::err).empty());
}

TEST_F(CreateGameBoxTest, AGameWithoutARuleModuleShowsNoPanelAndCreateAsksNothing) {
    // SetRuleModule hands back the module it replaces. The kept one is put back as soon as the
    // dialog is built and before the first ASSERT, which could leave the test early and the game
    // without its rules for later tests.
    const hall::RuleModule kept = hall::SetRuleModule(hall::RuleModuleKey(340), {});
    GameBoxLayer* dialog = hall::CreateGameBox();
    hall::SetRuleModule(hall::RuleModuleKey(340), kept);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(logged(spdlog::level::err, "no this rule"));
    EXPECT_EQ(dialog->GetCurrentGameId(), 340) << "the game is selected all the same";
    EXPECT_EQ(dialog->GetRuleLayer(), nullptr);
    EXPECT_EQ(dialog->findByName("create_panel")->getChildrenCount(), 0u);
    tap(dialog->findByName("create_btn"));
    EXPECT_TRUE(_plaza.requests.empty());
    EXPECT_TRUE(logged(spdlog::level::err,
                       "GameBoxLayer: game 340 has no rules to create a box with; nothing asked"));
}

TEST_F(CreateGameBoxTest, RuleModulesAreFoundByTheGameId) {
    EXPECT_EQ(hall::RuleModuleKey(340), "hall/uibehave_1/rules/GameBoxRuleLayer340");
    EXPECT_TRUE(hall::FindRuleModule("hall/uibehave_1/rules/GameBoxRuleLayer340"));
    // 348 is in the dialog's game list, yet no module is registered for it.
    EXPECT_FALSE(hall::FindRuleModule(hall::RuleModuleKey(348)));
    EXPECT_FALSE(hall::FindRuleModule("hall/uibehave_1/rules/GameBoxRuleLayer"));
}

TEST_F(CreateGameBoxTest, WithoutItsLayoutTheRulePanelStaysEmptyAndCreateAsksNothing) {
    TempDir package;
    package.copyFromPackage("ui/game_box_create_layer.csb");
    // This root holds the dialog's layout but not ui/game_box_rule_340.csb, so the dialog opens
    // and its rule panel finds nothing to load.
    engine::FileUtils::instance().setSearchPaths({package.path.string()});
    GameBoxLayer* dialog = hall::CreateGameBox();
    ASSERT_NE(dialog, nullptr);
    // The rule layer is still created and attached to the dialog; it is merely empty and has no
    // box info to give.
    auto* rule = dynamic_cast<hall::GameBoxRuleLayer340*>(dialog->GetRuleLayer());
    ASSERT_NE(rule, nullptr);
    EXPECT_FALSE(rule->HasLayout());
    EXPECT_EQ(rule->getChildrenCount(), 0u);
    EXPECT_FALSE(rule->getCreateBoxInfo().has_value());
    tap(dialog->findByName("create_btn"));
    EXPECT_TRUE(_plaza.requests.empty());
}

// The report: 40 dashes, the error, the stack, 40 dashes; the hall's scene is untouched.
TEST_F(CreateGameBoxTest, AMissingLayoutIsReportedAndTheHallGoesOn) {
    TempDir empty;
    engine::FileUtils::instance().setSearchPaths({empty.path.string()});
    const size_t before = scene().getChildrenCount();
    EXPECT_EQ(hall::CreateGameBox(), nullptr);
    EXPECT_EQ(scene().getChildrenCount(), before);
    const auto errors = logLines(spdlog::level::err);
    // Other error lines may come before the report, hence "at least four" and the search for the
    // first row of dashes.
    ASSERT_GE(errors.size(), 4u);
    const std::string rule(40, '-');
    auto it = std::find(errors.begin(), errors.end(), rule);
    // Guards it[1] to it[3]: when no dashes are found the distance is 0 and the test stops here.
    ASSERT_GE(std::distance(it, errors.end()), 4);
    // rfind from position 0 can match nowhere but at the start, so this is a prefix test.
    EXPECT_EQ(it[1].rfind("ERROR: ", 0), 0u) << it[1];
    EXPECT_NE(it[1].find("ui/game_box_create_layer.csb"), std::string::npos) << it[1];
    EXPECT_EQ(it[2].rfind("stack traceback:\n", 0), 0u) << it[2];
    EXPECT_EQ(it[3], rule);
    // A dialog left behind over the hall would keep this touch from it.
    tapAt({5, 5});
    EXPECT_EQ(_hallTouches, 1);
}

TEST_F(CreateGameBoxTest, TheReportBecomesTheProcessErrorReporter) {
    hall::CreateGameBox();
    // The run above installs the reporter and logs lines of its own; clearing them leaves just the
    // report on "boom" to count.
    _sink->lines.clear();
    host::TracebackHandler("boom");
    const auto errors = logLines(spdlog::level::err);
    ASSERT_EQ(errors.size(), 4u);
    EXPECT_EQ(errors[0], std::string(40, '-'));
    EXPECT_EQ(errors[1], "ERROR: boom");
    EXPECT_EQ(errors[3], std::string(40, '-'));
}

TEST_F(CreateGameBoxTest, SearchRootsPutDownloadsBeforeThePackage) {
    // One folder is given without a closing slash and one with it; both come out with single
    // slashes.
    EXPECT_EQ(hall::HallSearchRoots("/w", "/p/"),
              (std::vector<std::string>{"/w/RemoteAssets/", "/w/hall/", "/w/hall/engine/", "/p/hall/",
                                        "/p/hall/engine/"}));

    // A rule layout downloaded into the writable folder is the one the dialog shows.
    TempDir writable, package;
    // Takes away the package root set by SetUp, which could otherwise supply both layouts by
    // itself.
    engine::FileUtils::instance().setSearchPaths({});
    ASSERT_TRUE(engine::FileUtils::instance().setWritablePath(writable.path.string()));
    // HallPackageFolder() gives a reference to a setting shared by the process, so each change is
    // undone right after the CreateGameBox call that needs it, ahead of any ASSERT.
    const std::string savedPackage = hall::HallPackageFolder();
    hall::HallPackageFolder() = package.path.string();
    for (const std::string f : {"ui/game_box_create_layer.csb", "ui/game_box_rule_340.csb"})
        package.copyFromPackage(f, "hall/" + f);
    std::ifstream in(fs::path(TUK_RES_DIR) / "ui/game_box_rule_340.csb");
    std::string rule((std::istreambuf_iterator<char>(in)), {});
    const std::string from = "\"text\": \"1\"";
    // Without this check a missing text would pass npos to replace, which throws.
    ASSERT_NE(rule.find(from), std::string::npos);
    rule.replace(rule.find(from), from.size(), "\"text\": \"downloaded\"");
    // Same relative name as the package's copy, but under RemoteAssets/, the first root searched.
    writable.write("RemoteAssets/ui/game_box_rule_340.csb", rule);

    GameBoxLayer* dialog = hall::CreateGameBox();
    hall::HallPackageFolder() = savedPackage;
    ASSERT_NE(dialog, nullptr);
    const auto roots = engine::FileUtils::instance().searchPaths();
    ASSERT_EQ(roots.size(), 5u);
    EXPECT_EQ(roots[0], writable.path.string() + "/RemoteAssets/");
    // The panel sets its label at start; the downloaded layout is the one loaded all the same.
    EXPECT_EQ(engine::FileUtils::instance().fullPathForFilename("ui/game_box_rule_340.csb"),
              roots[0] + "ui/game_box_rule_340.csb");
    // No copy of this layout was downloaded, so the search falls through the three writable roots
    // to the package's hall/ folder.
    EXPECT_EQ(engine::FileUtils::instance().fullPathForFilename("ui/game_box_create_layer.csb"),
              package.path.string() + "/hall/ui/game_box_create_layer.csb");
    // Running the entry again adds no root twice.
    hall::HallPackageFolder() = package.path.string();
    // The package folder is set to the same value as in the first run; with another one the roots
    // would differ and the count could grow.
    hall::CreateGameBox();
    hall::HallPackageFolder() = savedPackage;
    EXPECT_EQ(engine::FileUtils::instance().searchPaths().size(), 5u);
}

TEST(HallConfig, SettingsAndTheirLoad) {
    EXPECT_EQ(hall::config::DEBUG, 2);
    EXPECT_FALSE(hall::config::SHOW_FPS);
    EXPECT_FLOAT_EQ(hall::config::DESIGN_RESOLUTION.width, 1364);
    EXPECT_FLOAT_EQ(hall::config::DESIGN_RESOLUTION.height, 768);
    using hall::config::FitPolicy;
    EXPECT_EQ(hall::config::FitPolicyFor({1024, 768}), FitPolicy::FIXED_HEIGHT);  // 4:3, by the rule
    // 2340 / 1080 is about 2.17, far wider than the 4:3 case, and ends in the same policy.
    EXPECT_EQ(hall::config::FitPolicyFor({2340, 1080}), FitPolicy::FIXED_HEIGHT);
    EXPECT_TRUE(hall::config::FIT_RULES[0].fits({1024, 768}));
    // The rule's bound lies between these two shapes: 1340 / 1000 = 1.34 still fits, 1350 / 1000 =
    // 1.35 does not.
    EXPECT_TRUE(hall::config::FIT_RULES[0].fits({1340, 1000}));
    EXPECT_FALSE(hall::config::FIT_RULES[0].fits({1350, 1000}));
}

TEST_F(CreateGameBoxTest, TheEntryLoadsTheSettingsVerboseDebugOutput) {
    // Set to 0 first, so the 2 read below can come from nowhere but the entry.
    hall::SetDebugLevel(0);
    hall::CreateGameBox();
    EXPECT_EQ(hall::DebugLevel(), 2);
}

}  // namespace
