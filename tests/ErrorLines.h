// The error lines logged while a test runs, whoever logs them: a sink on the default logger.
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
    std::vector<std::string> lines;

protected:
    void sink_it_(const spdlog::details::log_msg& m) override {
        if (m.level >= spdlog::level::err) lines.emplace_back(m.payload.data(), m.payload.size());
    }
    void flush_() override {}
};

// Collects the error lines for its lifetime.
struct ErrorWatch {
    ErrorWatch() : sink(std::make_shared<ErrorLines>()) { spdlog::default_logger()->sinks().push_back(sink); }
    ~ErrorWatch() { spdlog::default_logger()->sinks().pop_back(); }
    ErrorWatch(const ErrorWatch&) = delete;
    ErrorWatch& operator=(const ErrorWatch&) = delete;
    size_t count() const { return sink->lines.size(); }
    std::shared_ptr<ErrorLines> sink;
};

}  // namespace testsupport
