#include <gtest/gtest.h>

#include <thread>

#include "engine/MainQueue.h"

namespace {

TEST(MainQueue, TasksPostedFromAWorkerRunOnlyWhenDrainedOnTheCallingThread) {
    auto& q = engine::MainQueue::instance();
    q.drain();
    std::thread::id ranOn;
    int runs = 0;
    std::thread worker([&] {
        q.post([&] {
            ranOn = std::this_thread::get_id();
            ++runs;
        });
    });
    worker.join();
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(q.drain(), 1u);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(MainQueue, ATaskPostedWhileDrainingWaitsForTheNextDrain) {
    auto& q = engine::MainQueue::instance();
    q.drain();
    int second = 0;
    q.post([&] { q.post([&] { ++second; }); });
    EXPECT_EQ(q.drain(), 1u);
    EXPECT_EQ(second, 0);
    EXPECT_EQ(q.pending(), 1u);
    q.drain();
    EXPECT_EQ(second, 1);
}

}  // namespace
