// A measured comparison of one strong bot with the hint bot in the same chair over the same deals
// (tuk sim --report): the table's rounds are played twice from one seed, first with an easy bot in
// the chair, then with a strong one; round k deals the same cards both times, so the difference of
// the chair's scores round by round is a paired sample, whose interval is much tighter than the
// two averages' own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "local/Bot.h"

namespace tuk::sim {

// A mean with the half-width of its 95 % confidence interval (normal approximation).
struct Interval {
    double mean = 0;
    double half = 0;
    size_t count = 0;
};
Interval MeanInterval(const std::vector<double>& samples);
// The q-quantile (0..1) by nearest rank; 0 for no samples.
double Quantile(std::vector<double> samples, double q);

// One chair's rounds: its score and place in each.
struct ChairRounds {
    std::vector<int32_t> scores;
    std::vector<uint8_t> places;
    uint32_t black5Shown = 0;  // rounds in which the chair showed the black five
};

struct BotComparison {
    Interval strongScore, baseScore, scoreGain;  // per round
    Interval strongWins, baseWins, winGain;      // first places, as a fraction of the rounds
    uint32_t strongShown = 0, baseShown = 0;
    // What the strong bot's planned decisions cost (thread CPU time, milliseconds) and how many
    // playouts each made.
    size_t decisions = 0;
    double medianMs = 0, p90Ms = 0, p99Ms = 0, maxMs = 0;
    double medianPlayouts = 0, maxPlayouts = 0;
};

// The two runs compared round by round; both hold the same rounds.
BotComparison Compare(const ChairRounds& strong, const ChairRounds& base,
                      const host::local::BotDecisionLog& log);

// The report's lines, each ending in a newline.
std::string FormatComparison(const BotComparison& c, unsigned chair, uint64_t seed);

}  // namespace tuk::sim
