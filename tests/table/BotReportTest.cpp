// The figures of tuk sim --report: means with their 95 % intervals, quantiles by nearest rank,
// and the comparison of two runs of one chair, round by round.
#include <gtest/gtest.h>

#include <cmath>

#include "sim/BotReport.h"

namespace {

using tuk::sim::ChairRounds;

// The half-width is 1.959964 * sd / sqrt(n), with the sample variance divided by n - 1. For {-2,
// 2} the squared deviations sum to 8 and n - 1 is 1, so sd is sqrt(8). Zero or one sample has no
// spread to estimate, and the half-width must then be 0, not NaN.
TEST(BotReport, MeansCarryTheirNinetyFivePercentInterval) {
    struct Case {
        std::vector<double> samples;
        double mean, half;
    };
    const Case cases[] = {
        {{}, 0, 0},
        {{3}, 3, 0},
        {{1, 2, 3, 4}, 2.5, 1.959964 * std::sqrt(5.0 / 3.0) / 2},  // sample sd sqrt(5/3)
        {{2, 2, 2}, 2, 0},
        {{-2, 2}, 0, 1.959964 * std::sqrt(8.0) / std::sqrt(2.0)},
    };
    for (const Case& c : cases) {
        const auto r = tuk::sim::MeanInterval(c.samples);
        EXPECT_EQ(r.count, c.samples.size());
        EXPECT_NEAR(r.mean, c.mean, 1e-9);
        EXPECT_NEAR(r.half, c.half, 1e-9);
    }
}

// The samples are unsorted on purpose. The rank is q * n rounded up, so 0.91 of ten gives 9.1 and
// takes the tenth smallest, while q = 0 still takes the smallest.
TEST(BotReport, QuantilesAreTakenByNearestRank) {
    const std::vector<double> tenths = {10, 1, 9, 2, 8, 3, 7, 4, 6, 5};
    const std::pair<double, double> cases[] = {{0.0, 1},   {0.1, 1},   {0.5, 5}, {0.9, 9},
                                               {0.91, 10}, {0.99, 10}, {1.0, 10}};
    // Exact equality works because the result is one of the samples: 0.5 gives 5, not the 5.5
    // between the middle two.
    for (const auto& [q, want] : cases) EXPECT_EQ(tuk::sim::Quantile(tenths, q), want) << q;
    EXPECT_EQ(tuk::sim::Quantile({}, 0.5), 0);
}

TEST(BotReport, ComparesTheChairRoundByRound) {
    // Index i is the same round in both runs, so the score lists must line up.
    ChairRounds strong{.scores = {2, 1, 4, 0}, .places = {1, 2, 1, 3}, .black5Shown = 1};
    ChairRounds hint{.scores = {0, 1, -2, -1}, .places = {3, 2, 5, 4}, .black5Shown = 0};
    host::local::BotDecisionLog log{.cpuMicros = {1000, 3000, 2000}, .playouts = {10, 30, 20}};
    const auto c = tuk::sim::Compare(strong, hint, log);
    EXPECT_DOUBLE_EQ(c.strongScore.mean, 7.0 / 4);
    EXPECT_DOUBLE_EQ(c.baseScore.mean, -2.0 / 4);
    EXPECT_DOUBLE_EQ(c.scoreGain.mean, 9.0 / 4);
    // Differences 2, 0, 6, 1: their own spread, not the two runs' spreads added.
    EXPECT_NEAR(c.scoreGain.half, tuk::sim::MeanInterval({2, 0, 6, 1}).half, 1e-12);
    // A win is a first place: two of the four strong rounds, none of the hint's.
    EXPECT_DOUBLE_EQ(c.strongWins.mean, 0.5);
    EXPECT_DOUBLE_EQ(c.baseWins.mean, 0.0);
    EXPECT_EQ(c.strongShown, 1u);
    EXPECT_EQ(c.decisions, 3u);
    // Microseconds become milliseconds: the middle of 1000, 2000 and 3000 is 2.0.
    EXPECT_DOUBLE_EQ(c.medianMs, 2.0);
    EXPECT_DOUBLE_EQ(c.maxMs, 3.0);
    EXPECT_DOUBLE_EQ(c.maxPlayouts, 30);
    const std::string text = tuk::sim::FormatComparison(c, 2, 7);
    // The match includes the label's padding and the sign, but stops before the half-width.
    EXPECT_NE(text.find("gain per round (paired):     +2.250 +- "), std::string::npos) << text;
    EXPECT_NE(text.find("bots: chair 2, seed 7, 4 rounds"), std::string::npos) << text;
}

}  // namespace
