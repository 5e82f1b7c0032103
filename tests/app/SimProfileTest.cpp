// `tuk sim --profile DIR` end to end: the users' record is kept in DIR and carried on by the next
// run, and a damaged one is set aside.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <string>

#include "RunTuk.h"

namespace {

namespace fs = std::filesystem;

// What the run printed, standard output then standard error.
struct Simulated {
    int exitCode;
    std::string output;
};

Simulated SimWithProfile(const std::string& profile) {
    const apptest::Outcome run = apptest::RunShell("./tuk sim --rounds 2 --profile '" + profile + "'");
    return {run.exitCode, run.out + run.err};
}

struct Printed {
    long score = 0;
    long rounds = -1;
};

// The record line after the summary.
Printed RecordOf(const std::string& output) {
    static const std::regex line(
        R"(record: me, score (-?\d+), wealth -?\d+, won \d+, lost \d+, rounds (\d+),)");
    std::smatch m;
    Printed p;
    if (std::regex_search(output, m, line)) {
        p.score = std::stol(m[1]);
        p.rounds = std::stol(m[2]);
    }
    return p;
}

struct SimProfile : ::testing::Test {
    void SetUp() override {
        std::random_device rd;
        dir = fs::temp_directory_path() / ("tuk-sim-profile-" + std::to_string(rd()));
        fs::create_directories(dir);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    fs::path dir;
};

TEST_F(SimProfile, TheNextRunCarriesTheUsersRecordOn) {
    const Simulated first = SimWithProfile(dir.string());
    ASSERT_EQ(first.exitCode, 0) << first.output;
    const Printed a = RecordOf(first.output);
    ASSERT_EQ(a.rounds, 2) << first.output;
    EXPECT_TRUE(fs::is_regular_file(dir / "users.sqlite3"));
    const Simulated second = SimWithProfile(dir.string());
    ASSERT_EQ(second.exitCode, 0) << second.output;
    const Printed b = RecordOf(second.output);
    EXPECT_EQ(b.rounds, 4) << second.output;
    // The same seed plays the same rounds: the second run moves the score as much again.
    EXPECT_EQ(b.score - a.score, a.score - 1000) << first.output << second.output;
}

TEST_F(SimProfile, ADamagedRecordIsSetAsideAndTheRunStartsAFreshOne) {
    std::ofstream(dir / "users.sqlite3") << "these are not the users";
    const Simulated run = SimWithProfile(dir.string());
    EXPECT_EQ(run.exitCode, 1) << "the damage is an error line";
    EXPECT_NE(run.output.find("set aside"), std::string::npos) << run.output;
    EXPECT_EQ(RecordOf(run.output).rounds, 2) << run.output;
    std::ifstream kept(dir / "users.sqlite3.damaged-1");
    std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text, "these are not the users");
}

TEST_F(SimProfile, AProfileThatCannotHoldTheRecordIsRefused) {
    std::ofstream(dir / "file") << "x";
    const Simulated run = SimWithProfile((dir / "file").string());
    EXPECT_EQ(run.exitCode, 2) << run.output;
    EXPECT_NE(run.output.find("cannot be kept"), std::string::npos) << run.output;
}

}  // namespace
