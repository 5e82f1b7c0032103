// `tuk replay FILE` end to end: what it does with a file it cannot read.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

struct Outcome {
    int exitCode = -1;
    std::string output;  // standard output and error together
};

Outcome Replay(const std::string& file, const std::string& redirections = "2>&1") {
    // The tests run in the build directory, where the tuk executable is.
    const std::string command = "./tuk replay '" + file + "' " + redirections;
    Outcome run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    for (int c; (c = std::fgetc(pipe)) != EOF;) run.output += static_cast<char>(c);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(ReplayCommand, AFolderIsAFileThatCannotBeRead) {
    const Outcome run = Replay(testing::TempDir());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("cannot read"), std::string::npos) << run.output;
}

TEST(ReplayCommand, AMissingFileCannotBeRead) {
    const Outcome run = Replay(testing::TempDir() + "no_such_transcript.jsonl");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.output.find("cannot read"), std::string::npos) << run.output;
}

TEST(ReplayCommand, ATranscriptWithBadLinesIsReplayedToItsEnd) {
    const std::string file = testing::TempDir() + "replay_command_bad_lines.jsonl";
    std::ofstream(file) << R"({"kind":"setup","myChair":0})"
                           "\n"
                           "oops\n";
    const Outcome run = Replay(file);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output.rfind(R"({"line":2,"error":)", 0), 0u) << run.output;
}

// A device that never ends: its first line is refused as too long, and reading stops at the
// bound of a whole transcript (256 MiB), in constant memory.
TEST(ReplayCommand, AnEndlessInputIsRefusedAtItsBounds) {
    const Outcome run = Replay("/dev/zero");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output,
              "{\"line\":1,\"error\":\"bad setup: line longer than 4 MiB\"}\n"
              "tuk replay: /dev/zero is longer than 256 MiB\n");
}

// A file known to be longer than a transcript may be is refused before a line is replayed.
TEST(ReplayCommand, AFileLongerThanTheBoundIsRefusedUnread) {
    const std::string file = testing::TempDir() + "replay_command_sparse.jsonl";
    {
        std::ofstream out(file);
        out << R"({"kind":"setup","myChair":0})" "\n";
    }
    std::filesystem::resize_file(file, (uint64_t(256) << 20) + 1);  // sparse: takes no room
    const Outcome run = Replay(file);
    std::filesystem::remove(file);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "tuk replay: " + file + " is longer than 256 MiB\n");
}

// Answers that cannot be written: the replay has failed.
TEST(ReplayCommand, FailsWhenItsAnswersCannotBeWritten) {
    const std::string file = testing::TempDir() + "replay_command_to_full.jsonl";
    std::ofstream(file) << R"({"kind":"setup","myChair":0})" "\n" R"({"kind":"game","code":100,"hex":"0200"})" "\n";
    const Outcome run = Replay(file, "2>&1 >/dev/full");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.output, "tuk replay: cannot write the answers to standard output\n");
}

}  // namespace
