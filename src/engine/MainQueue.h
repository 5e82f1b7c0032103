// The one door from worker threads back to the main thread. Background work posts its
// completion here; the director drains the queue at the start of every tick, so completion
// callbacks always run on the main thread, inside tick, never inside the posting call.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class MainQueue {
public:
    static MainQueue& instance();

    // Thread-safe. The task runs during a later drain() on the main thread.
    void post(std::function<void()> task);

    // Main thread only. Runs the tasks posted before the call; tasks posted while draining
    // wait for the next drain. Returns how many ran.
    size_t drain();

    // Number of tasks waiting (thread-safe).
    size_t pending() const;

private:
    mutable std::mutex _mutex;
    std::vector<std::function<void()>> _tasks;
    // The size of _tasks, readable without the lock: a drain with nothing posted (nearly every
    // tick) takes no lock.
    std::atomic<size_t> _count{0};
};

}  // namespace engine
