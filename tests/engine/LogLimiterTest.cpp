#include <gtest/gtest.h>

#include <chrono>

#include "engine/LogLimiter.h"

namespace {

using engine::LogLimiter;
using namespace std::chrono_literals;

TEST(LogLimiter, OneLineASourceAnIntervalAndTheRestCounted) {
    LogLimiter limiter(10);
    const auto t0 = LogLimiter::Clock::time_point{} + 1h;
    struct Step {
        uint64_t source;
        LogLimiter::Clock::duration at;
        uint64_t admitted;  // 0: left out
    };
    const Step steps[] = {
        {1, 0s, 1},                // the first line of a source is logged
        {1, 1s, 0},  {1, 9s, 0},   // the next ones in its interval are counted
        {2, 9s, 1},                // another source has an interval of its own
        {1, 10s, 3},               // the interval over: this line stands for itself and two left out
        {1, 11s, 0},               // a new interval from there
        {1, 25s, 2}, {1, 40s, 1},  // nothing left out since: a line for itself alone
    };
    for (const auto& s : steps)
        EXPECT_EQ(limiter.Admit(s.source, t0 + s.at), s.admitted)
            << "source " << s.source << " at "
            << std::chrono::duration_cast<std::chrono::seconds>(s.at).count();
}

TEST(LogLimiter, TheCountIsToldWithTheNextLine) {
    LogLimiter limiter(10);
    EXPECT_EQ(limiter.Repeats(1), "");
    EXPECT_EQ(limiter.Repeats(3), " (and 2 more like it in the last 10 s)");
}

TEST(LogLimiter, ASourceQuietForAnIntervalStartsAfresh) {
    LogLimiter limiter(1);
    const auto t0 = LogLimiter::Clock::time_point{} + 1h;
    for (uint64_t s = 0; s < 1000; ++s) EXPECT_EQ(limiter.Admit(s, t0), 1u);
    // Long after, each is a first line again (forgotten, or found with nothing left out).
    for (uint64_t s = 0; s < 1000; ++s) EXPECT_EQ(limiter.Admit(s, t0 + 5s), 1u);
    EXPECT_EQ(limiter.Admit(7, t0 + 5s + 100ms), 0u);
}

}  // namespace
