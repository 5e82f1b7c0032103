/*
 * Each source has a table entry with the time of its last logged line and the count dropped since;
 * Admit updates it without a lock, and Repeats words its result.
 */
#include "engine/LogLimiter.h"

#include <fmt/format.h>

namespace engine {

LogLimiter::LogLimiter(double intervalSeconds)
    : _interval(intervalSeconds),
      _span(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(intervalSeconds))) {}

uint64_t LogLimiter::Admit(uint64_t source, Clock::time_point now) {
    // Sources quiet for a whole interval are forgotten, now and then, so the table stays small.
    if (now - _pruned > _span) {
        // An entry with dropped lines stays, or their count would be lost; one with none would
        // answer 1 anyway.
        std::erase_if(_sources,
                      [&](const auto& e) { return now - e.second.logged > _span && e.second.left == 0; });
        _pruned = now;
    }
    auto [it, fresh] = _sources.try_emplace(source, Entry{now, 0});
    if (fresh) return 1;
    Entry& e = it->second;
    if (now - e.logged < _span) {
        ++e.left;
        return 0;
    }
    // After one logged line and three dropped ones this is 4, which Repeats words as 3 more.
    const uint64_t lines = e.left + 1;
    e = Entry{now, 0};
    return lines;
}

std::string LogLimiter::Repeats(uint64_t lines) const {
    if (lines <= 1) return {};
    return fmt::format(" (and {} more like it in the last {:g} s)", lines - 1, _interval);
}

}  // namespace engine
