// `tuk sim` end to end: slow bots within the range the option allows, and output that cannot be
// written.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

Outcome Sim(const std::string& args) {
    const std::string errFile = testing::TempDir() + "sim_command_err_" +
                                testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
    // The tests run in the build directory, where the tuk executable is.
    FILE* pipe = popen(("./tuk sim " + args + " 2>" + errFile).c_str(), "r");
    Outcome run;
    if (!pipe) return run;
    for (int c; (c = std::fgetc(pipe)) != EOF;) run.out += static_cast<char>(c);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ifstream err(errFile);
    run.err.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
    return run;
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
