// Captures the client's log lines for a test and restores the default logger afterwards.
#pragma once

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tuk/common/Log.h"

namespace tuktest {

// The text is the bare message, without the time or level prefix a formatter would add.
struct LogLine {
    spdlog::level::level_enum level;
    std::string text;
};

// The base class holds its mutex while calling sink_it_, but readers of lines take no lock, so
// read them when no other thread is logging.
class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<LogLine> lines;

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        // The payload is only a view that is valid during this call, so the text has to be copied.
        lines.push_back({msg.level, std::string(msg.payload.data(), msg.payload.size())});
    }
    void flush_() override {}
};

class LogCapture {
public:
    // The old level and logger are saved in the initializers, before the body replaces both.
    explicit LogCapture(int debugLevel = 2) : _oldLevel(tuk::DebugLevel()), _old(spdlog::default_logger()) {
        _sink = std::make_shared<CaptureSink>();
        auto logger = std::make_shared<spdlog::logger>("capture", _sink);
        // Lets every level through, so only the client's own debug level decides what is captured.
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
        tuk::SetDebugLevel(debugLevel);
    }
    ~LogCapture() {
        spdlog::set_default_logger(_old);
        tuk::SetDebugLevel(_oldLevel);
    }
    const std::vector<LogLine>& lines() const { return _sink->lines; }
    std::vector<std::string> texts(spdlog::level::level_enum level) const {
        std::vector<std::string> out;
        for (auto& l : _sink->lines)
            if (l.level == level) out.push_back(l.text);
        return out;
    }
    bool has(const std::string& text) const {
        // Matches a whole message at any level, not a part of one.
        return std::any_of(_sink->lines.begin(), _sink->lines.end(), [&](auto& l) { return l.text == text; });
    }
    void clear() { _sink->lines.clear(); }

private:
    int _oldLevel;
    std::shared_ptr<spdlog::logger> _old;
    std::shared_ptr<CaptureSink> _sink;
};

}  // namespace tuktest
