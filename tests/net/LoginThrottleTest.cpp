// Failed logins slowed by key: free tries, then waits that double up to a bound; a quiet key
// starts afresh; a success forgets; a flood of keys stays within the bound.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "net/LoginThrottle.h"

namespace {

using net::LoginThrottle;

TEST(NetLoginThrottle, FreeFailuresThenWaitsThatGrowToTheirBound) {
    LoginThrottle t({.freeFailures = 3, .firstWait = 2, .maxWait = 10, .forgetSeconds = 100, .maxKeys = 16});
    double now = 0;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(t.Wait("a", now), 0) << i;
        t.Fail("a", now);
    }
    EXPECT_EQ(t.Wait("a", now), 0) << "three failures are free";
    t.Fail("a", now);
    EXPECT_DOUBLE_EQ(t.Wait("a", now), 2);
    EXPECT_DOUBLE_EQ(t.Wait("a", now + 1.5), 0.5);
    EXPECT_EQ(t.Wait("b", now), 0) << "another key is not slowed";
    now += 2;
    EXPECT_EQ(t.Wait("a", now), 0);
    const double want[] = {4, 8, 10, 10};
    for (double w : want) {
        t.Fail("a", now);
        EXPECT_DOUBLE_EQ(t.Wait("a", now), w);
        now += w;
    }
    // Quiet for long enough, the key starts afresh: its next failure is free again.
    now += 100;
    EXPECT_EQ(t.Wait("a", now), 0);
    t.Fail("a", now);
    EXPECT_EQ(t.Wait("a", now), 0);
    // A success forgets the count.
    for (int i = 0; i < 5; ++i) t.Fail("c", now);
    EXPECT_GT(t.Wait("c", now), 0);
    t.Forget("c");
    EXPECT_EQ(t.Wait("c", now), 0);
}

TEST(NetLoginThrottle, AFloodOfKeysStaysWithinTheBoundAndTheNewestAreKept) {
    LoginThrottle t({.freeFailures = 0, .firstWait = 5, .maxWait = 5, .forgetSeconds = 1000, .maxKeys = 8});
    for (int i = 0; i < 100; ++i) {
        t.Fail(fmt::format("10.0.0.{}", i), i * 0.01);
        EXPECT_LE(t.Size(), 8u);
    }
    EXPECT_GT(t.Wait("10.0.0.99", 1), 0) << "the latest key is kept";
    EXPECT_EQ(t.Wait("10.0.0.0", 1), 0) << "the oldest went first";
}

}  // namespace
