/*
 * Drives the scheduler with hand-picked tick lengths and checks when callbacks fire, how often,
 * and when they are released. Time passes only through tick calls, so no test waits on a real
 * clock. Most callbacks count or record into locals captured by reference. The later tests add
 * nodes, whose timers also depend on being in the running scene and on the node's lifetime.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "EngineFixture.h"
#include "engine/Node.h"

using namespace engine;
using enginetest::EngineTest;

namespace {

using SchedulerTiming = EngineTest;

// Ticks in steps of dt and records the ticked time at each firing.
std::vector<double> firingTimes(TimerHandle& handle, float dt, int ticks,
                                const std::function<TimerHandle(std::function<void(float)>)>& make) {
    std::vector<double> times;
    double now = 0;
    // The callback refers to times and now, which end with this function. The caller must
    // therefore cancel the handle before it ticks the director again.
    handle = make([&](float) { times.push_back(now); });
    for (int i = 0; i < ticks; ++i) {
        // The clock moves before the tick, so a firing records the time at the end of the tick it
        // happens in.
        now += dt;
        Director::getInstance().tick(dt);
    }
    return times;
}

TEST_F(SchedulerTiming, OneSecondRepeatingTimerFiresAtWholeSecondsOfTickedTime) {
    auto& s = director().getScheduler();
    for (float dt : {1.f / 60.f, 0.01f, 0.1f, 0.25f}) {
        TimerHandle h = 0;
        // Stopping at about 3.5 s leaves half a second on either side, so rounding in the summed
        // steps can't change the count of three.
        const int ticks = int(3.5f / dt);
        auto times = firingTimes(h, dt, ticks, [&](auto cb) { return s.scheduleRepeating(cb, 1.f); });
        ASSERT_EQ(times.size(), 3u) << "dt " << dt;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(times[k], k + 1.0, 1e-4) << "dt " << dt << " firing " << k;
        s.cancel(h);
    }
}

TEST_F(SchedulerTiming, ALongTickCatchesUpOnMissedFirings) {
    auto& s = director().getScheduler();
    int fired = 0;
    s.scheduleRepeating([&](float) { ++fired; }, 1.f);
    // The tick spans the due times 1, 2 and 3 s, and the remaining half second is too short for a
    // fourth firing.
    director().tick(3.5f);
    EXPECT_EQ(fired, 3);
}

TEST_F(SchedulerTiming, ZeroSecondOneShotFiresOnTheNextTickOnly) {
    auto& s = director().getScheduler();
    int fired = 0;
    TimerHandle h = s.scheduleOnce([&](float) { ++fired; }, 0.f);
    EXPECT_EQ(fired, 0);  // never inside the scheduling call
    EXPECT_TRUE(s.isScheduled(h));
    director().tick(0.016f);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(s.isScheduled(h));
    tickTimes(5, 0.016f);
    EXPECT_EQ(fired, 1);
}

TEST_F(SchedulerTiming, TimerScheduledInsideATickCountsFromTheNextTick) {
    auto& s = director().getScheduler();
    std::vector<double> times;
    double now = 0;
    // The outer timer fires at 0.5 s and starts two more. The zero-delay one records a negative
    // time so the two can be told apart in the same list.
    s.scheduleOnce(
        [&](float) {
            s.scheduleOnce([&](float) { times.push_back(now); }, 0.5f);
            s.scheduleOnce([&](float) { times.push_back(-now); }, 0.f);
        },
        0.5f);
    for (int i = 0; i < 20; ++i) {
        now += 0.1;
        director().tick(0.1f);
    }
    ASSERT_EQ(times.size(), 2u);
    EXPECT_NEAR(times[0], -0.6, 1e-6);  // 0 s: the tick after the one that scheduled it
    EXPECT_NEAR(times[1], 1.0, 1e-6);   // 0.5 s of ticked time after 0.5 s
}

TEST_F(SchedulerTiming, TimerCancelledInsideItsOwnCallbackNeverFiresAgain) {
    auto& s = director().getScheduler();
    int fired = 0;
    TimerHandle h = 0;
    // The lambda captures h by reference because the handle is known only once scheduling returns.
    // That works as the callback doesn't run inside the scheduling call.
    h = s.scheduleRepeating(
        [&](float) {
            ++fired;
            s.cancel(h);
        },
        1.f);
    director().tick(5.f);  // would fire five times in this tick without the cancel
    tickTimes(10, 1.f);
    EXPECT_EQ(fired, 1);
    EXPECT_FALSE(s.isScheduled(h));
}

TEST_F(SchedulerTiming, ACallbackThatCancelsEveryTimerKeepsItsStateToItsEndAndAllIsReleasedAfterTheTick) {
    auto& s = director().getScheduler();
    auto mine = std::make_shared<std::vector<int>>();
    auto other = std::make_shared<int>(0);
    // Weak pointers watch the shared state without keeping it alive.
    std::weak_ptr<std::vector<int>> mineSeen = mine;
    std::weak_ptr<int> otherSeen = other;
    s.scheduleRepeating(
        [mine, &s](float) {
            s.cancelAll();
            // Still this callback's own state after the cancel.
            mine->push_back(1);
            mine->push_back(2);
        },
        1.f);
    int secondRan = 0;
    s.scheduleRepeating([other, &secondRan](float) { ++secondRan; }, 1.f);
    // Dropping the local references leaves the callbacks as sole owners, so expiry later proves
    // that the callbacks themselves were destroyed.
    mine.reset();
    other.reset();
    // Both timers are due in this tick. The first cancels the second before its turn, so secondRan
    // must stay 0.
    director().tick(1.f);
    tickTimes(3, 1.f);
    EXPECT_EQ(s.timerCount(), 0u);
    EXPECT_EQ(secondRan, 0);
    // Both callbacks (and what they held) are gone once the tick is over.
    EXPECT_TRUE(mineSeen.expired());
    EXPECT_TRUE(otherSeen.expired());
}

TEST_F(SchedulerTiming, CancellingAnotherTimerDuringATickStopsItThatTick) {
    auto& s = director().getScheduler();
    int second = 0;
    TimerHandle victim = 0;
    // The cancelling timer is scheduled first and relies on running before its victim, which is
    // due in the same tick. The victim's handle is filled in afterwards and read through the
    // reference.
    s.scheduleRepeating([&](float) { s.cancel(victim); }, 1.f);
    victim = s.scheduleRepeating([&](float) { ++second; }, 1.f);
    director().tick(1.f);
    EXPECT_EQ(second, 0);
}

TEST_F(SchedulerTiming, RepeatCountGivesOneFiringPlusTheRepeats) {
    auto& s = director().getScheduler();
    int fired = 0;
    // With an interval of 1 s, 2 repeats and a delay of 0.5 s, the firings fall at 0.5, 1.5 and
    // 2.5 s. The 2 s tick below covers the last two, after which the timer is gone.
    TimerHandle h = s.schedule([&](float) { ++fired; }, 1.f, 2, 0.5f);
    director().tick(0.5f);
    EXPECT_EQ(fired, 1);
    director().tick(2.f);
    EXPECT_EQ(fired, 3);
    EXPECT_FALSE(s.isScheduled(h));
    director().tick(5.f);
    EXPECT_EQ(fired, 3);
}

TEST_F(SchedulerTiming, NodeTimersPauseOutsideTheRunningSceneAndDieWithTheNode) {
    Scene* scene = runScene();
    auto node = Node::create();
    Node* raw = node.get();
    int fired = 0;
    raw->schedule([&](float) { ++fired; }, 1.f);
    director().tick(2.f);  // not in the scene yet: paused, no time counted
    EXPECT_EQ(fired, 0);
    scene->addChild(node);
    director().tick(1.f);
    EXPECT_EQ(fired, 1);
    // Taken out without cleanup: kept, but paused.
    raw->removeFromParent(false);
    // These 3 s must not count towards the timer; otherwise it would catch up with extra firings
    // once the node is back.
    director().tick(3.f);
    EXPECT_EQ(fired, 1);
    scene->addChild(node);
    director().tick(1.f);
    EXPECT_EQ(fired, 2);
    // Removal without cleanup leaves the timer scheduled, so it has to be the node's release that
    // brings the timer count to zero.
    scene->removeChild(raw, false);
    node.reset();
    director().tick(0.f);  // the node is released here
    EXPECT_EQ(director().getScheduler().timerCount(), 0u);
}

TEST_F(SchedulerTiming, CancelAllForTargetSparesOtherTargets) {
    Scene* scene = runScene();
    auto a = Node::create();
    auto b = Node::create();
    int fa = 0, fb = 0;
    // A zero interval fires once per tick, so a single tick is enough to tell the two nodes apart.
    a->schedule([&](float) { ++fa; }, 0.f);
    b->schedule([&](float) { ++fb; }, 0.f);
    scene->addChild(a);
    scene->addChild(b);
    a->unscheduleAllCallbacks();
    director().tick(0.1f);
    EXPECT_EQ(fa, 0);
    EXPECT_EQ(fb, 1);
}

}  // namespace
