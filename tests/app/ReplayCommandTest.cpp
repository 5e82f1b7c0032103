// `tuk replay FILE` end to end: what it does with a file it cannot read.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

struct Outcome {
    int exitCode = -1;
    std::string output;  // standard output and error together
};

Outcome Replay(const std::string& file) {
    // The tests run in the build directory, where the tuk executable is.
    const std::string command = "./tuk replay '" + file + "' 2>&1";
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

}  // namespace
