// `tuk sim` end to end: slow bots within the range the option allows, and output that cannot be
// written.
#include <gtest/gtest.h>

#include "RunTuk.h"

#include <cstdio>
#include <fstream>
#include <iterator>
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

}  // namespace
