// `tuk replay FILE` end to end: what it does with a file it cannot read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "RunTuk.h"

namespace {

// What the command printed, standard output then standard error.
struct Replayed {
    int exitCode;
    std::string output;
};

Replayed Replay(const std::string& file, const std::string& redirections = "") {
    const apptest::Outcome run = apptest::RunShell("./tuk replay '" + file + "' " + redirections);
    return {run.exitCode, run.out + run.err};
}

TEST(ReplayCommand, AFolderIsAFileThatCannotBeRead) {
    const Replayed run = Replay(testing::TempDir());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("cannot read"), std::string::npos) << run.output;
}

TEST(ReplayCommand, AMissingFileCannotBeRead) {
    const Replayed run = Replay(apptest::TempPath("no_such_transcript") + ".jsonl");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("cannot read"), std::string::npos) << run.output;
}

TEST(ReplayCommand, ATranscriptWithBadLinesIsReplayedToItsEnd) {
    const std::string file = apptest::TempPath("replay_command_bad_lines") + ".jsonl";
    std::ofstream(file) << R"({"kind":"setup","myChair":0})"
                           "\n"
                           "oops\n";
    const Replayed run = Replay(file);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.rfind(R"({"line":2,"error":)", 0), 0u) << run.output;
}

// A device that never ends: its first line is refused as too long, and reading stops at the
// bound of a whole transcript (256 MiB), in constant memory.
TEST(ReplayCommand, AnEndlessInputIsRefusedAtItsBounds) {
    const Replayed run = Replay("/dev/zero");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output,
              "{\"line\":1,\"error\":\"bad setup: line longer than 4 MiB\"}\n"
              "tuk replay: /dev/zero is longer than 256 MiB\n");
}

// A file known to be longer than a transcript may be is refused before a line is replayed.
TEST(ReplayCommand, AFileLongerThanTheBoundIsRefusedUnread) {
    const std::string file = apptest::TempPath("replay_command_sparse") + ".jsonl";
    {
        std::ofstream out(file);
        out << R"({"kind":"setup","myChair":0})"
               "\n";
    }
    std::filesystem::resize_file(file, (uint64_t(256) << 20) + 1);  // sparse: takes no room
    const Replayed run = Replay(file);
    std::filesystem::remove(file);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "tuk replay: " + file + " is longer than 256 MiB\n");
}

// Answers that cannot be written: the replay has failed.
TEST(ReplayCommand, FailsWhenItsAnswersCannotBeWritten) {
    const std::string file = apptest::TempPath("replay_command_to_full") + ".jsonl";
    std::ofstream(file) << R"({"kind":"setup","myChair":0})"
                           "\n"
                           R"({"kind":"game","code":100,"hex":"0200"})"
                           "\n";
    const Replayed run = Replay(file, ">/dev/full");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "tuk replay: cannot write the answers to standard output\n");
}

}  // namespace
