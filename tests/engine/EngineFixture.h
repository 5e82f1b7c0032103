// A fresh engine for every test: no scene, no timers, no listeners, default window, no resource
// hooks. Scenes are ticked by hand with fixed steps.
#pragma once

#include <gtest/gtest.h>

#include "engine/Director.h"
#include "engine/ResourceHooks.h"
#include "engine/Scene.h"

namespace enginetest {

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::resetInstance();
        engine::ResourceHooks::reset();
        director().setWindowSize(1364, 768);
    }
    void TearDown() override {
        engine::Director::resetInstance();
        engine::ResourceHooks::reset();
    }
    static engine::Director& director() { return engine::Director::getInstance(); }

    // A running scene to hang nodes on.
    engine::Scene* runScene() {
        auto scene = engine::Scene::create();
        engine::Scene* raw = scene.get();
        director().runWithScene(std::move(scene));
        return raw;
    }
    static void tickTimes(int n, float dt) {
        for (int i = 0; i < n; ++i) director().tick(dt);
    }
};

}  // namespace enginetest
