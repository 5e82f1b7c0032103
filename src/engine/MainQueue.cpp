#include "engine/MainQueue.h"

namespace engine {

MainQueue& MainQueue::instance() {
    static MainQueue queue;
    return queue;
}

void MainQueue::post(std::function<void()> task) {
    std::lock_guard lock(_mutex);
    _tasks.push_back(std::move(task));
}

size_t MainQueue::drain() {
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(_mutex);
        ready.swap(_tasks);
    }
    for (auto& task : ready) task();
    return ready.size();
}

size_t MainQueue::pending() const {
    std::lock_guard lock(_mutex);
    return _tasks.size();
}

}  // namespace engine
