/*
 * Turns one chair's scores and places from two runs into means with error bars, and those into
 * text. Compare flattens each record into doubles for MeanInterval and reduces the decision log's
 * times and playout counts with Quantile; FormatComparison then prints what Compare stored. No
 * state is kept between calls, but both records must list the same rounds in the same order,
 * because pairing goes by index.
 */
#include "sim/BotReport.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace tuk::sim {

namespace {

constexpr double kZ95 = 1.959964;

// A first place becomes 1 and anything else 0, so the mean of these samples is the fraction of
// rounds won. Place 0, a chair not yet finished when its round was cut short, counts as no win.
std::vector<double> Wins(const ChairRounds& r) {
    std::vector<double> w;
    w.reserve(r.places.size());
    for (uint8_t p : r.places) w.push_back(p == 1 ? 1.0 : 0.0);
    return w;
}

std::vector<double> Scores(const ChairRounds& r) {
    return std::vector<double>(r.scores.begin(), r.scores.end());
}

// If one run is longer, its extra rounds have no partner and drop out of the gain, though they
// still count in that run's own average.
std::vector<double> Differences(const std::vector<double>& a, const std::vector<double>& b) {
    std::vector<double> d(std::min(a.size(), b.size()));
    for (size_t i = 0; i < d.size(); ++i) d[i] = a[i] - b[i];
    return d;
}

}  // namespace

Interval MeanInterval(const std::vector<double>& samples) {
    Interval r;
    r.count = samples.size();
    if (samples.empty()) return r;
    double sum = 0;
    for (double x : samples) sum += x;
    r.mean = sum / double(samples.size());
    // One sample has no spread to estimate: half stays 0, and the division by n - 1 below cannot
    // be by zero.
    if (samples.size() < 2) return r;
    double squares = 0;
    for (double x : samples) squares += (x - r.mean) * (x - r.mean);
    const double sd = std::sqrt(squares / double(samples.size() - 1));
    r.half = kZ95 * sd / std::sqrt(double(samples.size()));
    return r;
}

// Sorts its own copy, so a caller can ask for several quantiles of the same vector.
double Quantile(std::vector<double> samples, double q) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    // Ranks count from 1: with 4 samples, q 0.5 gives rank 2 and index 1, the second smallest; q
    // 0.9 gives ceil(3.6) = 4, the largest. A q of 0 gives rank 0, which is taken as the smallest.
    const double rank = std::ceil(std::clamp(q, 0.0, 1.0) * double(samples.size()));
    const size_t at = rank < 1 ? 0 : static_cast<size_t>(rank) - 1;
    return samples[std::min(at, samples.size() - 1)];
}

BotComparison Compare(const ChairRounds& strong, const ChairRounds& base,
                      const host::local::BotDecisionLog& log) {
    BotComparison c;
    const auto s = Scores(strong), b = Scores(base);
    c.strongScore = MeanInterval(s);
    c.baseScore = MeanInterval(b);
    c.scoreGain = MeanInterval(Differences(s, b));
    const auto sw = Wins(strong), bw = Wins(base);
    c.strongWins = MeanInterval(sw);
    c.baseWins = MeanInterval(bw);
    c.winGain = MeanInterval(Differences(sw, bw));
    c.strongShown = strong.black5Shown;
    c.baseShown = base.black5Shown;
    std::vector<double> ms;
    ms.reserve(log.cpuMicros.size());
    for (double us : log.cpuMicros) ms.push_back(us / 1000.0);
    c.decisions = ms.size();
    c.medianMs = Quantile(ms, 0.5);
    c.p90Ms = Quantile(ms, 0.9);
    c.p99Ms = Quantile(ms, 0.99);
    c.maxMs = Quantile(ms, 1.0);
    const std::vector<double> playouts(log.playouts.begin(), log.playouts.end());
    c.medianPlayouts = Quantile(playouts, 0.5);
    c.maxPlayouts = Quantile(playouts, 1.0);
    return c;
}

std::string FormatComparison(const BotComparison& c, unsigned chair, uint64_t seed) {
    std::string out;
    out += fmt::format("bots: chair {}, seed {}, {} rounds, the same deals played twice\n", chair, seed,
                       c.scoreGain.count);
    out += fmt::format("  score per round, strong bot: {:+.3f} +- {:.3f}\n", c.strongScore.mean,
                       c.strongScore.half);
    out +=
        fmt::format("  score per round, hint bot:   {:+.3f} +- {:.3f}\n", c.baseScore.mean, c.baseScore.half);
    out +=
        fmt::format("  gain per round (paired):     {:+.3f} +- {:.3f}\n", c.scoreGain.mean, c.scoreGain.half);
    // Wins are stored as fractions, so means and half-widths are both scaled by 100; the gain is a
    // difference in percentage points.
    out += fmt::format(
        "  first places, strong bot: {:.1f} % +- {:.1f}, hint bot: {:.1f} % +- {:.1f}, gain {:+.1f} % +- "
        "{:.1f}\n",
        100 * c.strongWins.mean, 100 * c.strongWins.half, 100 * c.baseWins.mean, 100 * c.baseWins.half,
        100 * c.winGain.mean, 100 * c.winGain.half);
    out += fmt::format("  black five shown by the chair: strong bot {} rounds, hint bot {}\n", c.strongShown,
                       c.baseShown);
    out += fmt::format(
        "  planned decisions: {}, CPU time per decision median {:.2f} ms, p90 {:.2f} ms, p99 {:.2f} ms, "
        "max {:.2f} ms; playouts per decision median {:.0f}, max {:.0f}\n",
        c.decisions, c.medianMs, c.p90Ms, c.p99Ms, c.maxMs, c.medianPlayouts, c.maxPlayouts);
    out += "  (intervals: 95 %; a first place is the chair finishing first)\n";
    return out;
}

}  // namespace tuk::sim
