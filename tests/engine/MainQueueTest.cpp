#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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

// Workers post while the main thread drains: every task runs once, on the draining thread. Run
// under ThreadSanitizer (build-tsan/), this is where a race in the queue would show.
TEST(MainQueue, TasksPostedWhileTheMainThreadDrainsAllRunThereOnce) {
    auto& q = engine::MainQueue::instance();
    q.drain();
    constexpr int kWorkers = 4, kTasks = 2000;
    const auto main = std::this_thread::get_id();
    int ran = 0, elsewhere = 0;  // touched by the tasks only, so on the main thread only
    std::atomic<int> posted{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back([&] {
            for (int i = 0; i < kTasks; ++i) {
                q.post([&] {
                    ++ran;
                    if (std::this_thread::get_id() != main) ++elsewhere;
                });
                ++posted;
            }
        });
    while (posted.load() < kWorkers * kTasks) q.drain();
    for (auto& t : workers) t.join();
    q.drain();
    EXPECT_EQ(ran, kWorkers * kTasks);
    EXPECT_EQ(elsewhere, 0);
    EXPECT_EQ(q.pending(), 0u);
}

}  // namespace
