/*
 * Drives the engine's timed and instant actions through hand-fed ticks and checks where nodes end
 * up, how opaque they are and at which tick callbacks fire. The tests put nodes into a running
 * scene, start actions on them and advance the director by chosen amounts, so results depend on
 * the step sizes given and not on the clock. Ownership of a node moves into the scene, so a raw
 * pointer is taken first and is good only while the node lives there.
 */
#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "engine/Action.h"
#include "engine/Sprite.h"

using namespace engine;
using enginetest::EngineTest;

namespace {

using ActionTiming = EngineTest;

// The card-removal step: 30 points up and a fade-out, both over 0.12 s, then the sprite goes.
TEST_F(ActionTiming, SpawnOfMoveAndFadeEndsInTheSameTickForEverySpriteAtExactTargets) {
    struct Case {
        float dt;
        int endTick;  // first tick at which 0.12 s have been ticked
    };
    // The end tick is 0.12 divided by the step, rounded up: 0.12 / (1/60) = 7.2 gives 8, 0.12 /
    // (1/30) = 3.6 gives 4, and 0.04 divides evenly into 3.
    for (auto [dt, expected] :
         {Case{1.f / 60.f, 8}, Case{0.01f, 12}, Case{0.02f, 6}, Case{0.04f, 3}, Case{1.f / 30.f, 4}}) {
        // Each step size starts from a new director; the scene has to be set running after the
        // reset.
        Director::resetInstance();
        Scene* scene = runScene();
        std::vector<Sprite*> cards;
        std::vector<int> doneAtTick;
        int tick = 0;
        for (int i = 0; i < 10; ++i) {
            auto s = Sprite::create();
            s->setPosition(100.f + 50.f * i, 150.f);
            cards.push_back(s.get());
            scene->addChild(std::move(s));
        }
        for (Sprite* s : cards) {
            // The callback captures the counter by reference, so it records the tick under way
            // when it fires, not the value at creation.
            s->runAction(
                Sequence::create({Spawn::create({MoveBy::create(0.12f, {0, 30}), FadeOut::create(0.12f)}),
                                  CallFunc::create([&] { doneAtTick.push_back(tick); })}));
        }
        // The cap of 100 ticks ends the loop even if some callback never fires; the size check
        // below then reports it.
        while (doneAtTick.size() < cards.size() && tick < 100) {
            ++tick;
            director().tick(dt);
        }
        // This must abort the test on failure, because the loop below indexes doneAtTick by card.
        ASSERT_EQ(doneAtTick.size(), cards.size()) << "dt " << dt;
        for (size_t i = 0; i < cards.size(); ++i) {
            EXPECT_EQ(doneAtTick[i], expected) << "dt " << dt << " card " << i;
            // The overshoot must not show: eight steps of 1/60 s add up to about 0.133 s, yet the
            // card stops at exactly 150 + 30.
            EXPECT_EQ(cards[i]->getPosition(), (Vec2{100.f + 50.f * i, 180.f})) << "dt " << dt;
            EXPECT_EQ(cards[i]->getOpacity(), 0) << "dt " << dt;
            EXPECT_EQ(cards[i]->getNumberOfRunningActions(), 0u);
        }
    }
}

// The played cards rising in: wait 0.10 s, then 30 points up with a fade-in over 0.12 s.
TEST_F(ActionTiming, SequenceOfDelayAndSpawnEndsAtTheSumOfItsParts) {
    Scene* scene = runScene();
    auto s = Sprite::create();
    Sprite* card = s.get();
    scene->addChild(std::move(s));
    card->setPosition(200, 280);
    card->setOpacity(0);
    // endedAt stays at -1 if the callback never runs, which fails the check on the end time.
    double endedAt = -1, now = 0;
    card->runAction(Sequence::create({DelayTime::create(0.10f),
                                      Spawn::create({MoveBy::create(0.12f, {0, 30}), FadeIn::create(0.12f)}),
                                      CallFunc::create([&] { endedAt = now; })}));
    // Nothing moves during the wait.
    for (int i = 0; i < 10; ++i) {
        // The time moves on before the tick, so the callback reads the time at the end of its
        // step.
        now += 0.01;
        director().tick(0.01f);
    }
    EXPECT_EQ(card->getPosition(), (Vec2{200, 280}));
    EXPECT_EQ(card->getOpacity(), 0);
    for (int i = 0; i < 12; ++i) {
        now += 0.01;
        director().tick(0.01f);
    }
    // Ten waiting steps and twelve moving ones make 0.22; ending one tick late would miss the
    // tolerance.
    EXPECT_NEAR(endedAt, 0.22, 1e-9);
    EXPECT_EQ(card->getPosition(), (Vec2{200, 310}));
    EXPECT_EQ(card->getOpacity(), 255);
}

TEST_F(ActionTiming, FloatRoundingOfTheStepsDoesNotCostAnExtraTick) {
    // Three float steps of 0.1 add up to a hair less than the float 0.3.
    Scene* scene = runScene();
    auto n = Node::create();
    Node* raw = n.get();
    scene->addChild(std::move(n));
    raw->runAction(MoveBy::create(0.3f, {0, 30}));
    tickTimes(3, 0.1f);
    EXPECT_EQ(raw->getPosition(), (Vec2{0, 30}));
    // The position alone could be right with the action still pending, so its removal on the third
    // tick is checked too.
    EXPECT_EQ(raw->getNumberOfRunningActions(), 0u);
}

TEST_F(ActionTiming, InterpolatesLinearlyOnTheWay) {
    Scene* scene = runScene();
    auto n = Node::create();
    Node* raw = n.get();
    scene->addChild(std::move(n));
    raw->setPosition(0, 0);
    // The parts have different lengths: scaling is over at 0.5 s while the move and the fade go on
    // to 1 s.
    raw->runAction(Spawn::create(
        {MoveTo::create(1.f, {100, -50}), FadeTo::create(1.f, 55), ScaleTo::create(0.5f, 3.f)}));
    director().tick(0.25f);
    EXPECT_NEAR(raw->getPositionX(), 25.f, 1e-4);
    EXPECT_NEAR(raw->getPositionY(), -12.5f, 1e-4);
    EXPECT_EQ(raw->getOpacity(), 205);  // 255 - 200 * 0.25
    // Halfway through its 0.5 s, the scale has gone from 1 to 1 + (3 - 1) * 0.5 = 2.
    EXPECT_NEAR(raw->getScale(), 2.f, 1e-5);
    director().tick(0.25f);
    EXPECT_EQ(raw->getScale(), 3.f);
    director().tick(0.5f);
    EXPECT_EQ(raw->getPosition(), (Vec2{100, -50}));
    EXPECT_EQ(raw->getOpacity(), 55);
}

TEST_F(ActionTiming, InstantStepsRunWhenReachedAndRemoveSelfEndsTheSequence) {
    Scene* scene = runScene();
    auto n = Node::create();
    Node* raw = n.get();
    // Taken before the move into the scene, this tells whether the node is destroyed without
    // touching raw, which dangles after the removal.
    std::weak_ptr<Node> watch = n;
    scene->addChild(std::move(n));
    raw->setVisible(false);
    std::vector<std::string> log;
    raw->runAction(Sequence::create(
        {Show::create(), CallFunc::create([&] { log.push_back(raw->isVisible() ? "shown" : "hidden"); }),
         DelayTime::create(0.5f), Hide::create(), CallFunc::create([&] { log.push_back("hid"); }),
         RemoveSelf::create(), CallFunc::create([&] { log.push_back("after removal"); })}));
    director().tick(0.1f);
    EXPECT_EQ(log, (std::vector<std::string>{"shown"}));
    // The wait reaches 0.1 + 0.4 = 0.5 s here, so hiding, the second callback and the removal all
    // happen in this one tick.
    director().tick(0.4f);
    EXPECT_EQ(log, (std::vector<std::string>{"shown", "hid"}));
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(scene->getChildrenCount(), 0u);
}

TEST_F(ActionTiming, ActionsWaitWhileTheirNodeIsOutsideTheRunningScene) {
    Scene* scene = runScene();
    auto n = Node::create();
    Node* raw = n.get();
    raw->runAction(MoveBy::create(1.f, {10, 0}));
    director().tick(0.5f);
    EXPECT_EQ(raw->getPositionX(), 0.f);
    scene->addChild(std::move(n));
    director().tick(0.5f);
    // Only the half second after joining the scene counts: 5 of the 10 points, where counting the
    // earlier tick would give 10.
    EXPECT_NEAR(raw->getPositionX(), 5.f, 1e-5);
}

TEST_F(ActionTiming, ActionStartedInsideATickStartsWithTheNextTick) {
    Scene* scene = runScene();
    auto n = Node::create();
    Node* raw = n.get();
    scene->addChild(std::move(n));
    director().getScheduler().scheduleOnce(
        [raw](float) {
            // This runs inside the one-second tick, which is longer than the whole move; charging
            // that tick to the action would finish it at once.
            raw->runAction(MoveBy::create(0.4f, {40, 0}));
        },
        1.f);
    director().tick(1.f);
    EXPECT_EQ(raw->getPositionX(), 0.f);
    director().tick(0.1f);
    // 0.1 s of 0.4 s is a quarter of the 40 points.
    EXPECT_NEAR(raw->getPositionX(), 10.f, 1e-4);
}

TEST_F(ActionTiming, StopByTagAndStopAll) {
    Scene* scene = runScene();
    auto n = Node::create();
    Node* raw = n.get();
    scene->addChild(std::move(n));
    // The local handle keeps the action alive, so its address can still be compared after it is
    // started.
    auto move = MoveBy::create(1.f, {10, 0});
    move->setTag(5);
    raw->runAction(move);
    raw->runAction(FadeOut::create(1.f));
    EXPECT_EQ(raw->getActionByTag(5), move.get());
    raw->stopActionByTag(5);
    EXPECT_EQ(raw->getActionByTag(5), nullptr);
    director().tick(0.5f);
    EXPECT_EQ(raw->getPositionX(), 0.f);
    // Half of 255 is 127.5, which is expected rounded up; the fade goes on although the move was
    // stopped.
    EXPECT_EQ(raw->getOpacity(), 128);
    raw->stopAllActions();
    director().tick(0.5f);
    // Stopping leaves the opacity where it was, neither restored nor taken on to 0.
    EXPECT_EQ(raw->getOpacity(), 128);
}

TEST_F(ActionTiming, RepeatForeverCarriesTheOvershootIntoTheNextRound) {
    Scene* scene = runScene();
    auto n = Node::create();
    Node* raw = n.get();
    scene->addChild(std::move(n));
    raw->runAction(RepeatForever::create(MoveBy::create(1.f, {10, 0})));
    director().tick(1.25f);  // one round (+10 from 0), then a quarter of the next from 10
    EXPECT_NEAR(raw->getPositionX(), 12.5f, 1e-4);
    director().tick(0.75f);
    // 1.25 + 0.75 s completes exactly two rounds, each adding 10 to where the last one ended, and
    // the action is still running afterwards.
    EXPECT_NEAR(raw->getPositionX(), 20.f, 1e-4);
    EXPECT_EQ(raw->getNumberOfRunningActions(), 1u);
}

}  // namespace
