// Log lines of one kind from one source (a user, a chair) at most once an interval: the first is
// logged, the ones after it in the interval are only counted, and the next line logged tells how
// many it stands for. A peer that repeats a refused request thousands of times a second costs a
// line an interval, not a line a request.
//
//   engine::LogLimiter limiter;                     // one line a source each 10 s
//   if (auto n = limiter.Admit(user))
//       spdlog::warn("ready from user {} dropped{}", user, engine::LogLimiter::Repeats(n));
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <unordered_map>

namespace engine {

class LogLimiter {
public:
    using Clock = std::chrono::steady_clock;

    explicit LogLimiter(double intervalSeconds = 10);

    // 0: leave the line out (counted). Otherwise the lines this one stands for: itself and those
    // left out since the source's last line.
    uint64_t Admit(uint64_t source) { return Admit(source, Clock::now()); }
    uint64_t Admit(uint64_t source, Clock::time_point now);
    // "" for a line that stands for itself alone; " (and N more like it in the last S s)" otherwise.
    std::string Repeats(uint64_t lines) const;
    double IntervalSeconds() const { return _interval; }

private:
    struct Entry {
        Clock::time_point logged;
        uint64_t left = 0;
    };
    double _interval;
    Clock::duration _span;
    std::unordered_map<uint64_t, Entry> _sources;
    Clock::time_point _pruned{};
};

}  // namespace engine
