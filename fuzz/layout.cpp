// Layout files are package data that a downloaded update may replace: whatever their bytes, the
// loader either builds a tree or throws LayoutError, and a built timeline plays without faults.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/Director.h"
#include "engine/LayoutLoader.h"
#include "engine/Scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto& director = engine::Director::getInstance();
    try {
        auto root = engine::LayoutLoader::createNodeFromString(text, "fuzz.csb");
        auto timeline = engine::LayoutLoader::createTimelineFromString(text, "fuzz.csb");
        auto scene = engine::Scene::create();
        scene->addChild(root);
        root->setContentSize({1706, 768});
        engine::applyLayout(*root);
        director.runWithScene(scene);
        root->runAction(timeline);
        timeline->gotoFrameAndPlay(0, true);
        for (int i = 0; i < 5; ++i) director.tick(0.05f);
    } catch (const engine::LayoutError&) {
    }
    engine::Director::resetInstance();
    return 0;
}
