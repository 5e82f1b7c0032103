/*
 * Gathers closures from several threads under a mutex and runs them in posting order on the thread
 * that drains.
 */
#include "engine/MainQueue.h"

namespace engine {

MainQueue& MainQueue::instance() {
    static MainQueue queue;
    return queue;
}

void MainQueue::post(std::function<void()> task) {
    std::lock_guard lock(_mutex);
    _tasks.push_back(std::move(task));
    _count.store(_tasks.size(), std::memory_order_release);
}

size_t MainQueue::drain() {
    if (_count.load(std::memory_order_acquire) == 0) return 0;
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(_mutex);
        // Swapping the batch out lets tasks run with the mutex free, so a task can itself call
        // post().
        ready.swap(_tasks);
        _count.store(0, std::memory_order_relaxed);
    }
    for (auto& task : ready) task();
    return ready.size();
}

size_t MainQueue::pending() const {
    std::lock_guard lock(_mutex);
    return _tasks.size();
}

}  // namespace engine
