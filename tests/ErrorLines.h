// The error lines (or the lines of another least level) logged while a test runs, whoever logs
// them: a sink on the default logger.
#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace testsupport {

class ErrorLines : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit ErrorLines(spdlog::level::level_enum least = spdlog::level::err) : least(least) {}
    std::vector<std::string> lines;
    spdlog::level::level_enum least;

protected:
    void sink_it_(const spdlog::details::log_msg& m) override {
        if (m.level >= least) lines.emplace_back(m.payload.data(), m.payload.size());
    }
    void flush_() override {}
};

// Collects the error lines (or those of `least` and above) for its lifetime.
struct ErrorWatch {
    explicit ErrorWatch(spdlog::level::level_enum least = spdlog::level::err)
        : sink(std::make_shared<ErrorLines>(least)) {
        spdlog::default_logger()->sinks().push_back(sink);
    }
    ~ErrorWatch() { spdlog::default_logger()->sinks().pop_back(); }
    ErrorWatch(const ErrorWatch&) = delete;
    ErrorWatch& operator=(const ErrorWatch&) = delete;
    size_t count() const { return sink->lines.size(); }
    std::shared_ptr<ErrorLines> sink;
};

}  // namespace testsupport
