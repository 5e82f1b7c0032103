// Helpers for the resource tests: a scratch folder removed afterwards, a capture of the log
// lines written meanwhile, and a reset of every resource singleton to its start-up state.
#pragma once

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/BackgroundLoader.h"
#include "engine/MainQueue.h"

namespace test {

// The PNG chunk CRC (CRC-32) of bytes [from, to) of s, bit by bit: the tests' own, not the engine's.
inline uint32_t pngCrc(const std::string& s, size_t from, size_t to) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = from; i < to; ++i) {
        c ^= uint8_t(s[i]);
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    return c ^ 0xFFFFFFFFu;
}

// A complete, decodable PNG of w x h grey pixels (8-bit greyscale, deflate "stored" blocks).
inline std::string makePng(uint32_t w, uint32_t h) {
    auto be32 = [](std::string& s, uint32_t v) {
        for (int i = 3; i >= 0; --i) s.push_back(char((v >> (8 * i)) & 0xFF));
    };
    auto crc = [](const std::string& s, size_t from) { return pngCrc(s, from, s.size()); };
    std::string png("\x89PNG\r\n\x1a\n", 8);
    auto chunk = [&](const char* type, const std::string& body) {
        be32(png, uint32_t(body.size()));
        size_t start = png.size();
        png += type;
        png += body;
        be32(png, crc(png, start));
    };
    std::string ihdr;
    be32(ihdr, w);
    be32(ihdr, h);
    ihdr += std::string("\x08\x00\x00\x00\x00", 5);
    chunk("IHDR", ihdr);
    std::string raw;
    for (uint32_t y = 0; y < h; ++y) {
        raw.push_back(0);  // filter: none
        raw.append(w, char(0x80));
    }
    std::string z("\x78\x01", 2);
    size_t pos = 0;
    do {
        size_t n = std::min<size_t>(65535, raw.size() - pos);
        bool last = pos + n == raw.size();
        z.push_back(char(last ? 1 : 0));
        z.push_back(char(n & 0xFF));
        z.push_back(char(n >> 8));
        z.push_back(char(~n & 0xFF));
        z.push_back(char((~n >> 8) & 0xFF));
        z.append(raw, pos, n);
        pos += n;
    } while (pos < raw.size());
    uint32_t a = 1, b = 0;
    for (char ch : raw) {
        a = (a + uint8_t(ch)) % 65521;
        b = (b + a) % 65521;
    }
    be32(z, b << 16 | a);
    chunk("IDAT", z);
    chunk("IEND", "");
    return png;
}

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

// Stands for ticks of the director while background loads run: each tick waits for the worker
// to go idle, then drains the main queue. Returns the number of ticks that found work.
inline int pumpLoads(int maxTicks = 10) {
    int busy = 0;
    for (int i = 0; i < maxTicks; ++i) {
        engine::BackgroundLoader::instance().waitIdle();
        if (engine::MainQueue::instance().drain() == 0) break;
        ++busy;
    }
    return busy;
}

}  // namespace test
