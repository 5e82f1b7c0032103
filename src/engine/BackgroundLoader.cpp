#include "engine/BackgroundLoader.h"

#include <spdlog/spdlog.h>

#include <exception>
#include <string>

#include "engine/MainQueue.h"

namespace engine {

BackgroundLoader& BackgroundLoader::instance() {
    static BackgroundLoader loader;
    return loader;
}

BackgroundLoader::BackgroundLoader() {
    // Jobs post to the main queue; making sure it exists first means it is destroyed after this
    // loader has joined its thread.
    MainQueue::instance();
    _thread = std::thread([this] { run(); });
}

BackgroundLoader::~BackgroundLoader() {
    {
        std::lock_guard lock(_mutex);
        _stop = true;
        _outstanding.fetch_sub(_jobs.size(), std::memory_order_release);
        _jobs.clear();
    }
    _wake.notify_all();
    _thread.join();
}

void BackgroundLoader::post(std::function<void()> job) {
    {
        std::lock_guard lock(_mutex);
        _jobs.push_back(std::move(job));
        _outstanding.fetch_add(1, std::memory_order_relaxed);
    }
    _wake.notify_one();
}

void BackgroundLoader::waitIdle() {
    // A job's effects (and the completion it posted) come before its count is taken off.
    if (_outstanding.load(std::memory_order_acquire) == 0) return;
    std::unique_lock lock(_mutex);
    _idle.wait(lock, [this] { return _jobs.empty() && !_busy; });
}

void BackgroundLoader::run() {
    std::unique_lock lock(_mutex);
    for (;;) {
        _wake.wait(lock, [this] { return _stop || !_jobs.empty(); });
        if (_stop) break;
        auto job = std::move(_jobs.front());
        _jobs.pop_front();
        _busy = true;
        lock.unlock();
        try {
            job();
        } catch (const std::exception& e) {
            // Jobs report their own failures; this is a last guard, logged on the main thread.
            MainQueue::instance().post([what = std::string(e.what())] {
                spdlog::error("BackgroundLoader: a job failed: {}", what);
            });
        }
        job = nullptr;  // release what the job captured before reporting idle
        lock.lock();
        _busy = false;
        _outstanding.fetch_sub(1, std::memory_order_release);
        if (_jobs.empty()) _idle.notify_all();
    }
    _busy = false;
    _idle.notify_all();
}

}  // namespace engine
