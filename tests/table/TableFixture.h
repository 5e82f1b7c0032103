// A running table for the view tests: a fresh engine and module registry, the package data of
// the source tree, a writable folder of the test's own, and a RunningTable with its views,
// stepped on virtual time. Tests act as a person would (taps, keys, bus and hall events) and
// read what the scene shows.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "engine/AudioEngine.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/SkeletonCache.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "engine/UserDefault.h"
#include "table/RunningTable.h"
#include "tuk/common/FuncEx.h"
#include "tuk/controller/TukSceneMgr.h"
#include "tuk/main.h"

namespace tabletest {

class TableFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ResetEngine();
        _saved = tuk::StartupSettings();
        // Only the package's data: no development folder, no package beside the executable.
        tuk::StartupSettings() = {"", TUK_RES_DIR, ""};
        _tmp = std::filesystem::temp_directory_path() /
               ("tuk-table-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(_tmp);
        engine::FileUtils::instance().setWritablePath((_tmp / "writable").string());
        engine::AudioEngine::setInstance(nullptr);
    }
    void TearDown() override {
        table.reset();
        ResetEngine();
        tuk::StartupSettings() = _saved;
        std::filesystem::remove_all(_tmp);
    }

    // Builds the table and runs until the table scene is up.
    void StartTable(tuk::table::TableOptions options = {}) {
        table = std::make_unique<tuk::table::RunningTable>(options);
        table->Start();
        for (int i = 0; i < 600 && !SceneUp(); ++i) table->Step(1.0 / 60);
        ASSERT_TRUE(SceneUp()) << "the table scene was not built";
    }
    bool SceneUp() const {
        auto mgr = table ? table->SceneMgr() : nullptr;
        return mgr && mgr->_SceneBase && table->Controller();
    }
    std::shared_ptr<tuk::TukSceneMgr> Mgr() const { return table->SceneMgr(); }
    void Advance(double seconds) { table->Advance(seconds); }

    // The first node of that name in the running scene.
    static engine::Node* Named(const char* name) {
        auto* scene = engine::Director::getInstance().getRunningScene();
        return scene ? scene->findByName(name) : nullptr;
    }
    static engine::Vec2 Centre(const engine::Node& n) {
        const engine::Rect r = n.getWorldBoundingBox();
        return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
    }
    // A tap in the middle of the node, through the normal input routing.
    static void Tap(const engine::Node& n) { engine::Director::getInstance().tap(Centre(n)); }
    static void BackKey() {
        engine::Director::getInstance().keyPressed(engine::KeyCode::Back);
        engine::Director::getInstance().keyReleased(engine::KeyCode::Back);
    }
    static engine::NullAudioEngine& Audio() {
        return dynamic_cast<engine::NullAudioEngine&>(engine::AudioEngine::instance());
    }

    std::unique_ptr<tuk::table::RunningTable> table;
    std::filesystem::path _tmp;

private:
    static void ResetEngine() {
        tuk::unRequireEx();
        engine::Director::resetInstance();
        engine::UserDefault::resetInstance();
        engine::SpriteFrameCache::instance().removeAll();
        engine::SkeletonCache::instance().removeAll();
        engine::TextureCache::instance().removeAllTextures();
        engine::FileUtils::instance().reset();
    }
    tuk::StartupFolders _saved;
};

}  // namespace tabletest
