// A fresh engine and registry for each test of the shell, with the package data found in the
// source tree (and test data behind it), a room session of the embedded hall for the table scene
// the shell builds, and a helper that ticks until background loads land.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>

#include "engine/BackgroundLoader.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/ResourceHooks.h"
#include "engine/SkeletonCache.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "host/LocalRuntime.h"
#include "local/LocalHall.h"
#include "tuk/common/FuncEx.h"
#include "tuk/main.h"

namespace tuktest {

class ShellFixture : public ::testing::Test {
protected:
    void SetUp() override {
        resetAll();
        _saved = tuk::StartupSettings();
        tuk::StartupSettings() = {"", "", ""};
        auto& files = engine::FileUtils::instance();
        files.setSearchPaths({TUK_RES_DIR, TUK_TEST_DATA});
        _tmp = std::filesystem::temp_directory_path() /
               ("tuk-shell-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(_tmp);
        files.setWritablePath((_tmp / "writable").string());
        engine::ResourceHooks::useEngineCaches();
        host::GameUserInfo me;
        me.id = 1;
        me.nickName = "me";
        _hall.AddUser(me);
        _services.runtime.SetRoomSession(_hall.Login(1));
    }
    void TearDown() override {
        resetAll();
        tuk::StartupSettings() = _saved;
        std::filesystem::remove_all(_tmp);
    }

    // Lets the background loads posted so far finish, then ticks one frame, which runs their
    // completions on the main thread.
    static void FinishBackgroundLoads() {
        engine::BackgroundLoader::instance().waitIdle();
        engine::Director::getInstance().tick(1.f / 60);
    }
    // Ticks frames, letting background loads finish before each, until done() holds.
    template <class P>
    static bool TickUntil(P done, int maxFrames = 100) {
        for (int i = 0; i < maxFrames && !done(); ++i) FinishBackgroundLoads();
        return done();
    }
    static void TickFrames(int n, float dt = 1.f / 60) {
        for (int i = 0; i < n; ++i) engine::Director::getInstance().tick(dt);
    }

    std::filesystem::path _tmp;
    host::LocalServices _services;
    host::local::LocalHall _hall{host::local::RoomConfig::Ordinary()};

private:
    static void resetAll() {
        tuk::unRequireEx();
        engine::Director::resetInstance();
        engine::SpriteFrameCache::instance().removeAll();
        engine::SkeletonCache::instance().removeAll();
        engine::TextureCache::instance().removeAllTextures();
        engine::FileUtils::instance().reset();
    }
    tuk::StartupFolders _saved;
};

}  // namespace tuktest
