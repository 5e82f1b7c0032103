// A hall scene for the room-creation add-in's tests, ticked by hand: the package's files on the
// search roots, a running scene whose hall layer counts the touches and back keys that reach it,
// a recording hall controller, and the log captured.
#pragma once

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/ResourceHooks.h"
#include "engine/Scene.h"
#include "engine/TextureCache.h"
#include "host/HostServices.h"
#include "host/Traceback.h"
#include "host/testing/FakeHost.h"

namespace halltest {

// base_sink holds its mutex while it calls sink_it_, so the override takes no lock. The fixture
// reads `lines` directly, which suits logging done on the test's own thread.
class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    struct Line {
        spdlog::level::level_enum level;
        std::string text;
    };
    std::vector<Line> lines;

protected:
    // Keeps the bare message without the logger's pattern, so tests can compare exact texts. It is
    // copied because the payload is a view that need not outlast the call.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        lines.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}
};

class HallFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Zeroed here and not just at their declarations, because a test may run TearDown and
        // SetUp again on the same object.
        _hallTouches = 0;
        _hallBackKeys = 0;
        _plaza.requests.clear();
        engine::Director::resetInstance();
        director().setWindowSize(1364, 768);
        engine::FileUtils::instance().setSearchPaths({TUK_RES_DIR});
        engine::ResourceHooks::useEngineCaches();
        _oldLogger = spdlog::default_logger();
        _sink = std::make_shared<CaptureSink>();
        auto logger = std::make_shared<spdlog::logger>("capture", _sink);
        // At trace level no line is dropped before it reaches the sink, so info lines can be
        // checked too.
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);

        auto scene = engine::Scene::create();
        auto hall = engine::Layer::create();
        // Taken before the move; the scene owns the layer from then on.
        _hall = hall.get();
        scene->addChild(std::move(hall));
        director().runWithScene(scene);
        auto touches = engine::EventListenerTouchOneByOne::create();
        // Together with the `return true` below, the hall claims each touch that reaches it. A
        // count of zero thus means that something above it took the touch first.
        touches->setSwallowTouches(true);
        touches->onTouchBegan = [this](engine::Touch*, engine::Event*) {
            ++_hallTouches;
            return true;
        };
        director().getEventDispatcher().addEventListenerWithSceneGraphPriority(touches, _hall);
        auto keys = engine::EventListenerKeyboard::create();
        keys->onKeyReleased = [this](engine::KeyCode k, engine::Event*) {
            if (k == engine::KeyCode::Back) ++_hallBackKeys;
        };
        director().getEventDispatcher().addEventListenerWithSceneGraphPriority(keys, _hall);
    }
    void TearDown() override {
        // The scene goes first, while the textures and search paths its nodes used are still
        // there.
        engine::Director::resetInstance();
        engine::ResourceHooks::reset();
        engine::TextureCache::instance().removeAllTextures();
        engine::FileUtils::instance().reset();
        // CreateGameBox installs a reporter for the whole process; emptying it keeps it from later
        // tests.
        host::SetErrorReporter({});
        spdlog::set_default_logger(_oldLogger);
    }

    static engine::Director& director() { return engine::Director::getInstance(); }
    // Needs a running scene, so it must not be used between a reset of the director and the next
    // runWithScene.
    static engine::Scene& scene() { return *director().getRunningScene(); }

    // A person's tap at the middle of the node as it is on screen, then a frame.
    void tap(const engine::Node* node) {
        // Inside a helper this ends tap() alone; the calling test goes on with the failure
        // recorded.
        ASSERT_NE(node, nullptr);
        const engine::Rect box = node->getWorldBoundingBox();
        tapAt({box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2});
    }
    void tapAt(engine::Vec2 p) {
        director().tap(p);
        // The frame lets removals asked for during the tap take effect before the test looks.
        director().tick(1.f / 60);
    }
    void backKey() {
        director().keyPressed(engine::KeyCode::Back);
        director().keyReleased(engine::KeyCode::Back);
        director().tick(1.f / 60);
    }

    // The text must equal the whole line; part of it is not enough.
    bool logged(spdlog::level::level_enum level, const std::string& text) const {
        return std::any_of(_sink->lines.begin(), _sink->lines.end(),
                           [&](const CaptureSink::Line& l) { return l.level == level && l.text == text; });
    }
    std::vector<std::string> logLines(spdlog::level::level_enum level) const {
        std::vector<std::string> out;
        for (const auto& l : _sink->lines)
            if (l.level == level) out.push_back(l.text);
        return out;
    }

    engine::Layer* _hall = nullptr;
    int _hallTouches = 0;
    int _hallBackKeys = 0;
    host::fake::FakePlazaController _plaza;
    // Declared after _plaza, so it is built later and destroyed earlier: the fake controller
    // outlives its own installation.
    host::ScopedHostService<host::PlazaController> _installPlaza{_plaza};
    std::shared_ptr<CaptureSink> _sink;

private:
    std::shared_ptr<spdlog::logger> _oldLogger;
};

}  // namespace halltest
