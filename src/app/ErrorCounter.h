// The error lines of a whole run, whoever writes them: `tuk sim` and `tuk swarm` report them in
// their summary and fail on any. Counting starts when the counter is made and stops at Stop() or
// when it goes, whichever comes first.
//
//     app::ErrorCounter errors;
//     ... the run ...
//     const uint64_t n = errors.Stop();
#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace app {

class ErrorCounter {
public:
    ErrorCounter() : _sink(std::make_shared<Sink>()) { spdlog::default_logger()->sinks().push_back(_sink); }
    ~ErrorCounter() { Stop(); }
    ErrorCounter(const ErrorCounter&) = delete;
    ErrorCounter& operator=(const ErrorCounter&) = delete;

    // Stops counting (the default logger no longer tells it); the error lines counted.
    uint64_t Stop() {
        if (_sink) {
            auto& sinks = spdlog::default_logger()->sinks();
            sinks.erase(std::remove(sinks.begin(), sinks.end(), _sink), sinks.end());
            _counted = _sink->errors.load();
            _sink.reset();
        }
        return _counted;
    }

private:
    struct Sink : spdlog::sinks::base_sink<std::mutex> {
        std::atomic<uint64_t> errors{0};

    protected:
        void sink_it_(const spdlog::details::log_msg& msg) override {
            if (msg.level >= spdlog::level::err) ++errors;
        }
        void flush_() override {}
    };

    std::shared_ptr<Sink> _sink;
    uint64_t _counted = 0;
};

}  // namespace app
