// `tuk sim` end to end: slow bots within the range the option allows, output that cannot be
// written, the bots' levels and the measured comparison of a strong bot with the hint bot.
#include <gtest/gtest.h>

#include "RunTuk.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace {

using apptest::Outcome;

Outcome Sim(const std::string& args) {
    return apptest::RunShell("./tuk sim " + args);
}

// The bots may think up to the option's bound, 5,000 simulated milliseconds a turn (and as much
// again of jitter): rounds still end, and none counts as stuck.
TEST(SimCommand, BotsThinkingAsLongAsAllowedStillEndTheirRounds) {
    for (const char* think : {"4600", "5000"}) {
        SCOPED_TRACE(think);
        const Outcome run = Sim(std::string("--rounds 3 --seed 1 --think ") + think);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("summary: room ordinary, seed 1, rounds 3, "), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("not all ended"), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("stopped:"), std::string::npos) << run.out;
    }
    EXPECT_NE(Sim("--rounds 1 --think 5001").exitCode, 0);
}

TEST(SimCommand, FailsWhenItsRoundsCannotBeWritten) {
    const Outcome run = Sim("--rounds 2 > /dev/full");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "tuk sim: cannot write the rounds to standard output\n");
}

// Strong bots in every bot's chair, three hundred rounds in all: every round ends, with nothing
// refused (a refusal is an error line) and, through the views, nothing shown that disagrees with
// the client.
TEST(SimCommand, StrongBotsPlayWholeRoundsInEveryRoom) {
    const std::pair<const char*, const char*> cases[] = {
        {"--rounds 100 --room ordinary", "round 100: "},
        {"--rounds 60 --room box", "round 60: "},
        {"--rounds 140 --room match --no-views", "round 140: "},
    };
    for (const auto& [args, last] : cases) {
        SCOPED_TRACE(args);
        const Outcome run = Sim(std::string("--seed 4 --bots strong ") + args);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
        EXPECT_NE(run.out.find(", error lines 0, disagreements 0,"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(last), std::string::npos) << run.out;
        EXPECT_EQ(run.out.find("not all ended"), std::string::npos) << run.out;
    }
}

double Figure(const std::string& out, const std::string& label) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex(label + R"( *([-+][0-9.]+) \+- ([0-9.]+))"))) {
        ADD_FAILURE() << "no figure for " << label << " in\n" << out;
        return 0;
    }
    return std::stod(m[1]);
}

TEST(SimCommand, ReportComparesTheStrongBotWithTheHintBotOverTheSameDeals) {
    const Outcome run = Sim("--rounds 40 --seed 2 --no-views --strong-seat 3 --report");
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("bots: chair 3, seed 2, 40 rounds"), std::string::npos) << run.out;
    const double strong = Figure(run.out, "score per round, strong bot:");
    const double hint = Figure(run.out, "score per round, hint bot:");
    const double gain = Figure(run.out, R"(gain per round \(paired\):)");
    EXPECT_NEAR(gain, strong - hint, 1e-3) << "the paired gain is the difference of the two averages";
    EXPECT_GT(gain, 0.5) << run.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.out, m, std::regex(R"(planned decisions: ([0-9]+),)"))) << run.out;
    EXPECT_GT(std::stoi(m[1]), 40 * 5) << "the strong bot planned its turns";
    EXPECT_EQ(run.out.find("round 1:"), std::string::npos) << "a report prints no round lines";
}

TEST(SimCommand, RefusesOtherLevelsAndAReportWithoutAStrongBotsChair) {
    struct Case {
        const char* args;
        const char* says;
    };
    const Case cases[] = {
        {"--bots hard", "--bots: hard not in {easy,strong}"},
        {"--bots Easy", "--bots: Easy not in {easy,strong}"},
        {"--strong-seat 5", "--strong-seat: Value 5 not in range 0 to 4"},
        {"--report", "tuk sim: --report needs --strong-seat"},
        // Chair 0 is the user's own seat, played by the table client.
        {"--rounds 2 --no-views --strong-seat 0 --report", "chair 0 is the user's, not a bot's"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        const Outcome run = Sim(c.args);
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    for (const char* command :
         {"server --seconds 1 --bots strongest", "play --headless --script - --bots hint"}) {
        SCOPED_TRACE(command);
        const Outcome run = apptest::RunShell(std::string("./tuk ") + command + " < /dev/null");
        EXPECT_NE(run.exitCode, 0);
        EXPECT_NE(run.err.find("--bots: "), std::string::npos) << run.err;
    }
}

}  // namespace
