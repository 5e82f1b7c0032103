// The turn clock in a running scene ticked by hand, one second at a time or in frames.
#include <gtest/gtest.h>

#include <limits>

#include "ShellFixture.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/LayoutLoader.h"
#include "engine/ResourceHooks.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "engine/TextureCache.h"
#include "tuk/common/FuncEx.h"
#include "tuk/views/TukClockNode.h"

namespace {

using engine::Director;
using tuk::TukClockNode;
using tuk::Value;

// Puts one clock into a running scene for each test. Time moves only when a test ticks the
// director, so the counts don't depend on the real clock. Tests start a count, tick, and compare
// what shown() reports, adding IsCounting() or a counter in the end function where the face alone
// can't tell the states apart.
class TukClockNodeTest : public tuktest::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        // The layout is read through this hook. An unresolved path gives nullopt, which keeps a
        // missing file distinct from an empty one.
        engine::ResourceHooks::readText = [](const std::string& file) -> std::optional<std::string> {
            auto& files = engine::FileUtils::instance();
            if (files.fullPathForFilename(file).empty()) return std::nullopt;
            return files.getStringFromFile(file);
        };
        engine::ResourceHooks::texture = [](const std::string& f) {
            return engine::TextureCache::instance().addImage(f);
        };
        // The smart pointers here are local, so after SetUp the fixture holds plain pointers and
        // relies on the scene tree to keep the clock alive. A test that takes the clock out of the
        // tree must hold its own reference first.
        auto scene = engine::Scene::create();
        _scene = scene.get();
        Director::getInstance().runWithScene(scene);
        auto clock = TukClockNode::create();
        _clock = clock.get();
        _clock->setPosition(682, 400);
        _scene->addChild(clock);
    }
    void TearDown() override {
        // The hooks are static and would carry over into later tests. One test also leaves a hook
        // that refers to its own local array, so it must be gone before anything reads through it
        // again.
        engine::ResourceHooks::reset();
        ShellFixture::TearDown();
    }

    // What a player sees: nothing, or the digits on the face.
    std::string shown() const {
        // Looks the nodes up by name each time and asks for visibility through the parents, so a
        // hidden ancestor counts as hidden too. A missing label gets its own answer and can't pass
        // for a hidden clock.
        auto* face = _clock->findByName("clock_bg");
        if (!face || !face->isVisibleInTree()) return "hidden";
        auto* digits = _clock->findByName<engine::ui::TextAtlas>("timer_num_ta");
        return digits ? digits->getString() : "no label";
    }
    static void seconds(int n) {
        // Ticks n separate seconds instead of one long step, so the clock goes through each value
        // in between.
        for (int i = 0; i < n; ++i) Director::getInstance().tick(1.f);
    }

    engine::Scene* _scene = nullptr;
    TukClockNode* _clock = nullptr;
};

TEST_F(TukClockNodeTest, LayoutElementsAreFoundAndTheClockStartsIdle) {
    ASSERT_NE(_clock->_ClockBg, nullptr);
    ASSERT_NE(dynamic_cast<engine::ui::TextAtlas*>(_clock->_TimerNumTa), nullptr);
    EXPECT_EQ(_clock->_ClockBg->getName(), "clock_bg");
    bool insideFace = false;
    // Walks up all the ancestors, since the digits may sit deeper than directly under the face.
    for (auto* p = _clock->_TimerNumTa->getParent(); p; p = p->getParent())
        insideFace |= p == _clock->_ClockBg;
    EXPECT_TRUE(insideFace) << "the digits sit inside the face, and hide with it";
    EXPECT_FLOAT_EQ(_clock->getChildren().front()->getScale(), 1.f) << "the layout is added unscaled";
    EXPECT_EQ(shown(), "hidden");
    EXPECT_FALSE(_clock->IsCounting());
}

TEST_F(TukClockNodeTest, ThreeShowsThreeTwoOneAndHidesAtThreeSeconds) {
    // endValue starts at -1 so that the 0 checked below must have come from the clock.
    int ends = 0, endValue = -1;
    _clock->setClockTime(3, [&](int left) {
        ++ends;
        endValue = left;
    });
    EXPECT_EQ(shown(), "3");
    // Frame by frame: nothing changes before the second is full.
    for (int i = 0; i < 59; ++i) Director::getInstance().tick(1.f / 60);
    EXPECT_EQ(shown(), "3");
    // Sixty float steps of 1/60 need not add up to exactly 1, yet the digit has to change on this
    // very frame.
    Director::getInstance().tick(1.f / 60);
    EXPECT_EQ(shown(), "2");
    seconds(1);
    EXPECT_EQ(shown(), "1");
    // Showing 1 is not the end: that digit stays for its full second, so a count of 3 ends after
    // three seconds, not two.
    EXPECT_EQ(ends, 0);
    seconds(1);
    EXPECT_EQ(shown(), "hidden");
    EXPECT_FALSE(_clock->_ClockBg->isVisible());
    // The label is set to 0 although the hidden face covers it, so no old digit is left behind.
    EXPECT_EQ(dynamic_cast<engine::ui::TextAtlas*>(_clock->_TimerNumTa)->getString(), "0");
    EXPECT_FALSE(_clock->IsCounting());
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(endValue, 0);
    seconds(5);
    EXPECT_EQ(ends, 1) << "the end function runs once per count";
}

TEST_F(TukClockNodeTest, TimesAreRoundedHalvesUpward) {
    struct Case {
        Value time;
        const char* first;  // what shows at once
        bool counting;
    };
    // The rows pin rounding to the nearest whole number with halves going up. 2.5 gives 3, where
    // rounding halves to even would give 2; -0.5 gives 0, where rounding away from zero would give
    // -1. The rounded value then picks one of three outcomes: above 0 counts, 0 hides, below 0
    // shows a 0 that stands still.
    const Case cases[] = {
        {14.5, "15", true},  // a reconnection in the middle of a turn
        {11.5, "12", true},
        {2.4, "2", true},
        {2.5, "3", true},
        {1, "1", true},
        {0.4, "hidden", false},
        {0, "hidden", false},
        {-0.5, "hidden", false},  // rounds to 0
        {-0.6, "0", false},       // rounds to -1: a still clock
        {-30, "0", false},
        {"5", "hidden", false},  // not a number: 0
        {Value{}, "hidden", false},
        {std::numeric_limits<double>::quiet_NaN(), "hidden", false},
        // Long times count in full; only what the clock cannot hold is cut to its longest count.
        {100000, "100000", true},
        {123456.4, "123456", true},
        {2147483647, "2147483647", true},
        {1e12, "2147483647", true},
        {std::numeric_limits<double>::infinity(), "2147483647", true},
        {-std::numeric_limits<double>::infinity(), "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(tuk::tostring(c.time));
        // The same clock is used for all rows without a reset, so each time must also clear what
        // the row before left: 0.4 has to stop the count begun by 1, and "5" has to hide the still
        // 0 left by -30.
        _clock->setClockTime(c.time);
        EXPECT_EQ(shown(), c.first);
        EXPECT_EQ(_clock->IsCounting(), c.counting);
    }
}

TEST_F(TukClockNodeTest, FourteenAndAHalfCountsFromFifteen) {
    _clock->setClockTime(14.5);
    // The first entry is taken before any tick, so 15 ticks give 16 entries: 15 down to 1, then
    // hidden.
    std::vector<std::string> seen{shown()};
    for (int i = 0; i < 15; ++i) {
        seconds(1);
        seen.push_back(shown());
    }
    std::vector<std::string> expected;
    for (int n = 15; n >= 1; --n) expected.push_back(std::to_string(n));
    expected.push_back("hidden");
    EXPECT_EQ(seen, expected);
}

TEST_F(TukClockNodeTest, ANewCountReplacesTheRunningOne) {
    int firstEnds = 0, secondEnds = 0;
    _clock->setClockTime(5, [&](int) { ++firstEnds; });
    seconds(1);
    EXPECT_EQ(shown(), "4");
    Director::getInstance().tick(0.5f);  // half way through a second
    _clock->setClockTime(2, [&](int) { ++secondEnds; });
    EXPECT_EQ(shown(), "2");
    // The old count was half a second into its second, so a surviving timer would fire now and
    // turn the 2 into 1 too early. The new count starts a fresh second and changes after the next
    // half.
    Director::getInstance().tick(0.5f);
    EXPECT_EQ(shown(), "2") << "the old timer fires no more";
    Director::getInstance().tick(0.5f);
    EXPECT_EQ(shown(), "1");
    seconds(1);
    EXPECT_EQ(shown(), "hidden");
    // Runs well past the time the first count had left, to show that a replaced count drops its
    // end function instead of calling it late.
    seconds(10);
    EXPECT_EQ(firstEnds, 0);
    EXPECT_EQ(secondEnds, 1);
}

TEST_F(TukClockNodeTest, ResetWhileCountingHidesAtOnceAndStops) {
    int ends = 0;
    _clock->setClockTime(10, [&](int) { ++ends; });
    seconds(2);
    EXPECT_EQ(shown(), "8");
    // Reset cancels the count instead of finishing it: the end function is dropped, and the 20
    // seconds below outlast the 8 that were left.
    _clock->Reset();
    EXPECT_EQ(shown(), "hidden");
    EXPECT_FALSE(_clock->IsCounting());
    EXPECT_EQ(dynamic_cast<engine::ui::TextAtlas*>(_clock->_TimerNumTa)->getString(), "0");
    seconds(20);
    EXPECT_EQ(shown(), "hidden");
    EXPECT_EQ(ends, 0);
}

TEST_F(TukClockNodeTest, ANegativeTimeShowsAStillClockAtZero) {
    int ends = 0;
    _clock->setClockTime(4);
    seconds(1);
    // Replaces a running count, at 3 by now, with a face that stays at 0. No count runs, so its
    // end function isn't called and the face remains until Reset or another time is set.
    _clock->setClockTime(-3, [&](int) { ++ends; });
    EXPECT_EQ(shown(), "0");
    seconds(10);
    EXPECT_EQ(shown(), "0");
    EXPECT_EQ(ends, 0);
    _clock->Reset();
    EXPECT_EQ(shown(), "hidden");
}

TEST_F(TukClockNodeTest, ZeroHidesAtOnceAndEndsTheCountAtOnce) {
    int ends = 0;
    _clock->setClockTime(3);
    // With 0 the end function runs inside setClockTime, before it returns, so a caller must be
    // ready for the callback at that point.
    _clock->setClockTime(0, [&](int left) {
        EXPECT_EQ(left, 0);
        ++ends;
    });
    EXPECT_EQ(shown(), "hidden");
    EXPECT_EQ(ends, 1);
    seconds(5);
    EXPECT_EQ(ends, 1);
}

TEST_F(TukClockNodeTest, TheEndFunctionMayStartTheNextCount) {
    int rounds = 0;
    // The function starts a new count from inside the clock's own end call. The clock must
    // therefore finish hiding and stopping before it calls out, or it would wipe the count just
    // begun. Rounds 1 and 2 each start a count of 2, and round 3 starts none, so the clock ends
    // hidden after 1 + 2 + 2 seconds.
    std::function<void(int)> again = [&](int) {
        if (++rounds < 3) _clock->setClockTime(2, again);
    };
    _clock->setClockTime(1, again);
    EXPECT_EQ(shown(), "1");
    seconds(1);
    EXPECT_EQ(rounds, 1);
    EXPECT_EQ(shown(), "2");
    seconds(2);
    EXPECT_EQ(rounds, 2);
    EXPECT_EQ(shown(), "2");
    seconds(2);
    EXPECT_EQ(rounds, 3);
    EXPECT_EQ(shown(), "hidden");
}

TEST_F(TukClockNodeTest, LeavingTheSceneResetsTheClock) {
    int ends = 0;
    // Keeps the clock alive while it is out of the tree; without this, _clock could dangle after
    // the removal.
    auto held = _scene->childPtr(_clock);
    _clock->setClockTime(5, [&](int) { ++ends; });
    _clock->removeFromParent();
    EXPECT_FALSE(_clock->IsCounting());
    EXPECT_EQ(shown(), "hidden");
    // Coming back must not resume the old count, and its end function stays uncalled.
    _scene->addChild(held);
    seconds(10);
    EXPECT_EQ(shown(), "hidden");
    EXPECT_EQ(ends, 0);
    // Moved and started again, as the table does every turn.
    _clock->setPosition(200, 300);
    _clock->setClockTime(2);
    seconds(1);
    EXPECT_EQ(shown(), "1");
}

TEST_F(TukClockNodeTest, WithoutItsLayoutOrAnElementOfItTheClockIsNotMade) {
    struct Case {
        const char* layout;  // the clock's file, or null for none
        const char* says;
    };
    // Three ways to fail: no file, no digit label under the face, and a label of the wrong type.
    // In the first row the expected text is the file name itself, so both checks below look for
    // the same thing.
    const Case cases[] = {
        {nullptr, TukClockNode::RESOURCE_FILENAME},
        {R"({"format": "tuk-layout", "version": 1, "root": {"type": "Node", "name": "clock", "children": [
           {"type": "ImageView", "name": "clock_bg"}]}})",
         "\"timer_num_ta\" (digit label) is missing from \"clock_bg\""},
        {R"({"format": "tuk-layout", "version": 1, "root": {"type": "Node", "name": "clock", "children": [
           {"type": "ImageView", "name": "clock_bg", "children": [{"type": "Text", "name": "timer_num_ta"}]}]}})",
         "\"timer_num_ta\" is a Text, not a digit label"},
    };
    for (const Case& c : cases) {
        engine::ResourceHooks::readText = [&c](const std::string& file) -> std::optional<std::string> {
            if (file == TukClockNode::RESOURCE_FILENAME && c.layout) return std::string(c.layout);
            return std::nullopt;
        };
        try {
            TukClockNode::create();
            // Reached only if create() doesn't throw. An exception of another type isn't caught
            // here and fails the test as well.
            ADD_FAILURE() << "a clock made for " << c.says;
        } catch (const engine::LayoutError& e) {
            EXPECT_NE(std::string(e.what()).find(TukClockNode::RESOURCE_FILENAME), std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST_F(TukClockNodeTest, ModuleLoadsThroughTheRegistry) {
    auto m = tuk::requireEx<tuk::TukClockNodeModule>(tuk::TukClockNodeModule::KEY);
    ASSERT_NE(m, nullptr);
    // The second request must return the same module object, not a newly built one.
    EXPECT_EQ(tuk::requireEx<tuk::TukClockNodeModule>(tuk::TukClockNodeModule::KEY), m);
}

}  // namespace
