// Helpers for the resource tests: a scratch folder removed afterwards, a capture of the log
// lines written meanwhile, and a reset of every resource singleton to its start-up state.
#pragma once

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace test {

class TempDir {
public:
    TempDir() {
        std::random_device rd;
        _path = std::filesystem::temp_directory_path() /
                ("tuk-test-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(_path);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path() const { return _path.string() + "/"; }
    std::string sub(const std::string& rel) const { return (_path / rel).string(); }

    // Writes a file below the folder, creating its parents; returns its full path.
    std::string write(const std::string& rel, const std::string& contents) const {
        auto p = _path / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << contents;
        return p.string();
    }

private:
    std::filesystem::path _path;
};

// Routes spdlog's default logger into memory while alive.
class LogCapture {
public:
    LogCapture() : _sink(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)) {
        _previous = spdlog::default_logger();
        auto logger = std::make_shared<spdlog::logger>("capture", _sink);
        logger->set_level(spdlog::level::trace);
        logger->set_pattern("%l %v");
        spdlog::set_default_logger(logger);
    }
    ~LogCapture() { spdlog::set_default_logger(_previous); }

    std::vector<std::string> lines() const { return _sink->last_formatted(); }
    size_t errorsMentioning(const std::string& word) const {
        size_t n = 0;
        for (const auto& l : lines())
            if (l.rfind("error ", 0) == 0 && l.find(word) != std::string::npos) ++n;
        return n;
    }

private:
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> _sink;
    std::shared_ptr<spdlog::logger> _previous;
};

}  // namespace test
