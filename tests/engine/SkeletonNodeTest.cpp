#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "EngineFixture.h"
#include "ResourceTestSupport.h"
#include "engine/FileUtils.h"
#include "engine/SceneDump.h"
#include "engine/SkeletonCache.h"
#include "engine/SkeletonNode.h"

namespace {

using engine::SkeletonData;
using engine::SkeletonNode;

// One arm on a root: "swing" (index 0, loops) turns it 100 degrees a second for 1 s, "lift"
// (index 1, does not loop) raises it 50 points over 0.5 s.
constexpr const char* kTiny = R"({
  "name": "tiny",
  "bones": [ { "name": "root" }, { "name": "arm", "parent": "root", "x": 10 } ],
  "slots": [ { "name": "hand", "bone": "arm", "attachment": "hand.png" } ],
  "animations": [
    { "name": "swing", "duration": 1, "loop": true,
      "bones": { "arm": { "rotate": [ { "time": 0, "angle": 0 }, { "time": 1, "angle": 100 } ] } } },
    { "name": "lift", "loop": false,
      "bones": { "arm": { "translate": [ { "time": 0, "y": 0 }, { "time": 0.5, "y": 50 } ] } } }
  ]
})";

std::shared_ptr<const SkeletonData> tiny() {
    return std::make_shared<const SkeletonData>(engine::parseSkeletonData(kTiny));
}

class SkeletonNodeTest : public enginetest::EngineTest {
protected:
    float armRotation() const { return node->getPose().bones.at(1).rotation; }
    float armY() const { return node->getPose().bones.at(1).y; }

    std::shared_ptr<SkeletonNode> node = SkeletonNode::createWithData(tiny());
};

// Time moves only through the director's ticks, and only while the node is in the running
// scene: not before it joins, not after it leaves, not while paused.
TEST_F(SkeletonNodeTest, AdvancesOnlyWhenTickedInTheRunningScene) {
    ASSERT_TRUE(node->play(0, true));
    EXPECT_TRUE(node->isPlaying());
    EXPECT_EQ(armRotation(), 0.f);
    tickTimes(3, 0.1f);  // not in any scene yet
    EXPECT_EQ(node->getMovementTime(), 0.f);

    engine::Scene* scene = runScene();
    scene->addChild(node);
    director().tick(0.f);  // the scene starts; the node's timer counts from the next tick
    tickTimes(2, 0.1f);
    EXPECT_NEAR(node->getMovementTime(), 0.2f, 1e-5);
    EXPECT_NEAR(armRotation(), 20.f, 1e-3);
    // The pose's world transform follows: the arm turned 20 degrees about its own origin.
    EXPECT_NEAR(node->getPose().bones[1].world.b, std::sin(20.f * std::numbers::pi_v<float> / 180.f), 1e-4);

    node->pause();
    EXPECT_FALSE(node->isPlaying());
    tickTimes(2, 0.1f);
    EXPECT_NEAR(node->getMovementTime(), 0.2f, 1e-5);
    node->resume();
    director().tick(0.1f);
    EXPECT_NEAR(node->getMovementTime(), 0.3f, 1e-5);

    // Off the scene (removed with cleanup, as views remove nodes) it stands still; back on, it
    // goes on from where it was.
    scene->removeChild(node.get());
    tickTimes(2, 0.1f);
    EXPECT_NEAR(node->getMovementTime(), 0.3f, 1e-5);
    scene->addChild(node);
    tickTimes(2, 0.1f);
    EXPECT_NEAR(node->getMovementTime(), 0.5f, 1e-5);
    EXPECT_NEAR(armRotation(), 50.f, 1e-3);

    // A scene that is not the running one does not move its skeletons.
    auto offstage = engine::Scene::create();
    auto other = SkeletonNode::createWithData(tiny());
    offstage->addChild(other);
    ASSERT_TRUE(other->play(0, true));
    tickTimes(2, 0.1f);
    EXPECT_EQ(other->getMovementTime(), 0.f);
}

// A looping movement wraps; one that does not loop holds its last pose and stops playing.
// play(index) without a loop flag loops as the file says the movement is meant to.
TEST_F(SkeletonNodeTest, LoopsOrHoldsAtTheEnd) {
    struct Case {
        const char* what;
        int movement;
        int loop;  // -1: play(index) alone
        float wantTime;
        float wantRotation, wantY;
        bool wantPlaying;
    };
    const Case cases[] = {
        {"swing looping", 0, 1, 0.4f, 40.f, 0.f, true},            // 1.4 s into a 1 s turn
        {"swing once", 0, 0, 1.f, 100.f, 0.f, false},              // held at the end
        {"swing as the file says", 0, -1, 0.4f, 40.f, 0.f, true},  // "loop": true
        {"lift as the file says", 1, -1, 0.5f, 0.f, 50.f, false},  // "loop": false
        {"lift looping", 1, 1, 0.4f, 0.f, 40.f, true},             // 1.4 s: two turns and 0.4 s
    };
    engine::Scene* scene = runScene();
    scene->addChild(node);
    director().tick(0.f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.loop < 0 ? node->play(c.movement) : node->play(c.movement, c.loop == 1));
        tickTimes(7, 0.2f);
        EXPECT_NEAR(node->getMovementTime(), c.wantTime, 1e-4);
        EXPECT_NEAR(armRotation(), c.wantRotation, 1e-2);
        EXPECT_NEAR(armY(), c.wantY, 1e-2);
        EXPECT_EQ(node->isPlaying(), c.wantPlaying);
        EXPECT_EQ(node->getMovementIndex(), c.movement);  // the movement stays chosen
    }
    // Playing again starts from the beginning; stopping goes back to the setup pose.
    ASSERT_TRUE(node->play(1, false));
    EXPECT_EQ(armY(), 0.f);
    director().tick(0.25f);
    EXPECT_NEAR(armY(), 25.f, 1e-3);
    node->stop();
    EXPECT_FALSE(node->isPlaying());
    EXPECT_EQ(node->getMovementIndex(), -1);
    EXPECT_EQ(armY(), 0.f);
    director().tick(0.25f);
    EXPECT_EQ(armY(), 0.f);
}

// A movement index out of range is logged and changes nothing: what played goes on.
TEST_F(SkeletonNodeTest, PlayOutOfRangeIsLoggedAndChangesNothing) {
    engine::Scene* scene = runScene();
    scene->addChild(node);
    director().tick(0.f);
    ASSERT_TRUE(node->play(0, true));
    director().tick(0.3f);
    for (int bad : {-1, 2, 1000}) {
        SCOPED_TRACE(bad);
        test::LogCapture log;
        EXPECT_FALSE(node->play(bad, true));
        EXPECT_FALSE(node->play(bad));
        EXPECT_EQ(log.errorsMentioning("movement " + std::to_string(bad)), 2u);
        EXPECT_EQ(node->getMovementIndex(), 0);
        EXPECT_TRUE(node->isPlaying());
        EXPECT_NEAR(node->getMovementTime(), 0.3f, 1e-5);
    }
    director().tick(0.1f);
    EXPECT_NEAR(node->getMovementTime(), 0.4f, 1e-5);
}

class SkeletonNodeCacheTest : public SkeletonNodeTest {
protected:
    void SetUp() override {
        SkeletonNodeTest::SetUp();
        engine::FileUtils::instance().reset();
        engine::FileUtils::instance().setSearchPaths({TUK_TEST_DATA});
        engine::SkeletonCache::instance().removeAll();
    }
    void TearDown() override {
        engine::SkeletonCache::instance().removeAll();
        engine::FileUtils::instance().reset();
        SkeletonNodeTest::TearDown();
    }
};

// A node finds its skeleton in the cache by file name or by skeleton name; one that is not
// loaded is logged, never plays, reports no pose and says so in the dump.
TEST_F(SkeletonNodeCacheTest, TakesItsSkeletonFromTheCache) {
    {
        test::LogCapture log;
        auto missing = SkeletonNode::create("animation/lodingMatchTable.json");
        EXPECT_EQ(log.errorsMentioning("lodingMatchTable"), 1u);
        EXPECT_EQ(missing->getSkeletonData(), nullptr);
        EXPECT_FALSE(missing->play(0, true));
        EXPECT_FALSE(missing->isPlaying());
        EXPECT_TRUE(missing->getPose().bones.empty());
        auto d = engine::SceneDump::dumpNode(*missing);
        EXPECT_EQ(d["skeleton"], "animation/lodingMatchTable.json");
        EXPECT_EQ(d["skeletonMissing"], true);
        EXPECT_EQ(d["movement"], -1);
        EXPECT_EQ(d["playing"], false);
    }
    auto data = engine::SkeletonCache::instance().load("animation/lodingMatchTable.json");
    ASSERT_TRUE(data);
    for (const char* name : {"animation/lodingMatchTable.json", "lodingMatchTable"}) {
        SCOPED_TRACE(name);
        auto n = SkeletonNode::create(name);
        EXPECT_EQ(n->getSkeletonData(), data);
        EXPECT_EQ(n->getSkeletonName(), "lodingMatchTable");
        EXPECT_EQ(n->getPose().bones.size(), data->bones.size());
        EXPECT_TRUE(n->play(0, true));
        EXPECT_EQ(n->getMovementName(), data->animations[0].name);
    }
}

// The dump says which skeleton, which movement and whether it plays.
TEST_F(SkeletonNodeTest, DumpSaysSkeletonMovementAndWhetherItPlays) {
    engine::Scene* scene = runScene();
    node->setName("tiny_node");
    scene->addChild(node);
    director().tick(0.f);
    auto d = engine::SceneDump::dumpNode(*node);
    EXPECT_EQ(d["type"], "SkeletonNode");
    EXPECT_EQ(d["skeleton"], "tiny");
    EXPECT_FALSE(d.contains("skeletonMissing"));
    EXPECT_EQ(d["movement"], -1);
    EXPECT_FALSE(d.contains("movementName"));
    EXPECT_EQ(d["playing"], false);

    node->play(1, false);
    director().tick(0.25f);
    d = engine::SceneDump::dumpNode(*node);
    EXPECT_EQ(d["movement"], 1);
    EXPECT_EQ(d["movementName"], "lift");
    EXPECT_EQ(d["loop"], false);
    EXPECT_EQ(d["movementTime"], 0.25);
    EXPECT_EQ(d["playing"], true);
    director().tick(0.5f);
    d = engine::SceneDump::dumpNode(*node);
    EXPECT_EQ(d["movementTime"], 0.5);
    EXPECT_EQ(d["playing"], false);

    node->play(0, true);
    node->pause();
    d = engine::SceneDump::dumpNode(*node);
    EXPECT_EQ(d["movementName"], "swing");
    EXPECT_EQ(d["loop"], true);
    EXPECT_EQ(d["playing"], false);
}

}  // namespace
