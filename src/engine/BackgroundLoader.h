// The one worker thread that background loads run on. A job reads and parses a file and posts
// its completion to the MainQueue; it never touches a cache, the log or any other main-thread
// state itself, so the caches need no locks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace engine {

class BackgroundLoader {
public:
    static BackgroundLoader& instance();

    BackgroundLoader();
    ~BackgroundLoader();  // drops jobs not yet started, waits for the running one
    BackgroundLoader(const BackgroundLoader&) = delete;
    BackgroundLoader& operator=(const BackgroundLoader&) = delete;

    // Thread-safe. The job runs later on the worker thread, in posting order.
    void post(std::function<void()> job);

    // Blocks until every job posted so far has finished. Their completions are then waiting in
    // the MainQueue for the next drain.
    void waitIdle();

private:
    void run();

    std::mutex _mutex;
    std::condition_variable _wake;
    std::condition_variable _idle;
    std::deque<std::function<void()>> _jobs;
    bool _busy = false;
    bool _stop = false;
    // Jobs posted and not yet finished, readable without the lock: waiting for an idle loader
    // (every tick of a headless run) takes no lock when there is nothing to wait for.
    std::atomic<size_t> _outstanding{0};
    std::thread _thread;
};

}  // namespace engine
