// A fresh engine with a hand-made card sheet in the frame cache: every card byte of the pack, the
// face-down card and a big flag under the stem "test/cards", each card CARD_W x CARD_H.
#pragma once

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <vector>

#include "engine/Director.h"
#include "engine/ResourceHooks.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"

namespace cardtest {

// Layout expectations are computed from these sizes, and the frames below are registered with
// them, so the two cannot drift apart.
inline constexpr float CARD_W = 100.f;
inline constexpr float CARD_H = 140.f;
inline constexpr const char* IMAGE = "test/cards.png";
inline constexpr const char* FLAG_FRAME = "test/cards/big_flag.png";

// Builds a frame from a texture that has only a path and dimensions. No image file is read.
inline std::shared_ptr<engine::SpriteFrame> frame(const std::string& name, float w, float h) {
    auto tex = std::make_shared<engine::Texture2D>();
    tex->path = "/test/" + name;
    tex->pixelsWide = int(w);
    tex->pixelsHigh = int(h);
    return engine::SpriteFrame::fromTexture(tex, name);
}

// The engine objects are process-wide, so they are reset both before and after each test to keep
// state from leaking between tests.
class CardViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::resetInstance();
        engine::ResourceHooks::reset();
        engine::SpriteFrameCache::instance().removeAll();
        // Must come after the reset, which replaces the director. The squeeze test relies on the
        // 1364-point width.
        director().setWindowSize(1364, 768);
        auto& cache = engine::SpriteFrameCache::instance();
        cache.addSpriteFrame(frame("test/cards/card_00.png", CARD_W, CARD_H), "test/cards/card_00.png");
        for (int suit = 1; suit <= 4; ++suit) {
            for (int value = 1; value <= 13; ++value) {
                const std::string name = fmt::format("test/cards/card_{:02x}.png", suit * 16 + value);
                cache.addSpriteFrame(frame(name, CARD_W, CARD_H), name);
            }
        }
        cache.addSpriteFrame(frame(FLAG_FRAME, 32, 40), FLAG_FRAME);
        auto scene = engine::Scene::create();
        // Taken before ownership passes to the director; it is valid only until that scene is
        // destroyed.
        scene_ = scene.get();
        director().runWithScene(std::move(scene));
    }
    void TearDown() override {
        engine::Director::resetInstance();
        engine::SpriteFrameCache::instance().removeAll();
        engine::ResourceHooks::reset();
    }
    static engine::Director& director() { return engine::Director::getInstance(); }
    static void tickFor(float seconds, float dt = 0.01f) {
        // Adding 0.5 rounds to the nearest count. A quotient just below 10 would otherwise
        // truncate to 9 and lose a tick.
        const int n = int(seconds / dt + 0.5f);
        for (int i = 0; i < n; ++i) director().tick(dt);
    }

    engine::Scene* scene_ = nullptr;
};

}  // namespace cardtest
