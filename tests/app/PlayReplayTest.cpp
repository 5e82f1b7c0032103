// `tuk play --replay FILE` end to end: a script works the replay's controls and reads where it
// stands; a file that cannot be read, a transcript cut short, and --replay with --connect.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "RunTuk.h"

namespace {

using Json = nlohmann::json;

// One round recorded by the sim, its transcript in a file of the test's own.
std::string RecordedRound() {
    // The path carries the process id and the running test's name, so tests running side by side
    // never share a transcript; a second call within one test would write the same path again.
    const std::string file = apptest::TempPath("play_replay_round") + ".jsonl";
    // The seed is fixed because the tests count on what the round holds: more than 50 messages,
    // and at least 21 lines for the one that cuts it short.
    const apptest::Outcome run =
        apptest::RunShell("./tuk sim --rounds 1 --seed 3 --record '" + file + "' >/dev/null");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    return file;
}

// Plays one script in a fresh process and parses each line of standard output, so answer i belongs
// to line i only while every command prints one line; callers check the count before indexing. No
// replay position carries over between calls. Exit code 0 is expected here, so a run meant to be
// refused has to go through RunShell instead.
std::vector<Json> Script(const std::string& args, const std::vector<std::string>& lines,
                         apptest::Outcome* outcome = nullptr) {
    const std::string script = apptest::TempPath("play_replay_script") + ".jsonl";
    {
        // The inner block closes the stream, so the whole script is on disk before the program
        // opens it.
        std::ofstream out(script);
        for (const auto& l : lines) out << l << "\n";
    }
    // SDL's dummy drivers let the program run on a machine with no display or sound device.
    const apptest::Outcome run =
        apptest::RunShell("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy ./tuk play --headless --script '" +
                          script + "' " + args);
    if (outcome) *outcome = run;
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<Json> answers;
    std::istringstream in(run.out);
    // Json::parse throws on a line that is not JSON, which fails the test at once.
    for (std::string l; std::getline(in, l);) answers.push_back(Json::parse(l));
    return answers;
}

TEST(PlayReplay, AScriptWorksTheControlsAndReadsWhereTheReplayStands) {
    const std::string file = RecordedRound();
    struct Step {
        const char* command;
        int message;  // -1: an error is answered
        double speed;
        bool ok;
    };
    // The rows run in one session, so each expectation builds on the rows before it. A refused
    // move keeps the position: after the jump to 100000 the replay still stands at 30. "faster" at
    // speed 8 is accepted and stays at 8, speed 3 is an error that changes nothing, and "slower"
    // then halves 8 to 4.
    const Step steps[] = {
        {R"({"replay":"status"})", 0, 1, true},
        {R"({"replay":"back"})", 0, 1, false},  // nothing before the start
        {R"({"replay":"forward"})", 1, 1, true},
        {R"({"replay":"forward"})", 2, 1, true},
        {R"({"replay":"back"})", 1, 1, true},
        {R"({"replay":{"message":30}})", 30, 1, true},
        {R"({"replay":{"message":100000}})", 30, 1, false},
        {R"({"replay":"faster"})", 30, 2, true},
        {R"({"replay":{"speed":8}})", 30, 8, true},
        {R"({"replay":"faster"})", 30, 8, true},
        {R"({"replay":{"speed":3}})", -1, 0, false},
        {R"({"replay":"slower"})", 30, 4, true},
        {R"({"key":"Right"})", -1, 0, true},
        {R"({"tick":0.05})", -1, 0, true},
        {R"({"replay":"status"})", 31, 4, true},
        {R"({"key":"Left"})", -1, 0, true},
        {R"({"tick":0.05})", -1, 0, true},
        {R"({"replay":"status"})", 30, 4, true},
        {R"({"replay":"start"})", 0, 4, true},
        {R"({"replay":"rewind"})", -1, 0, false},
    };
    // Waiting for the bar comes first, before any control is used. Its answer takes index 0, so
    // step i is answered at i + 1.
    std::vector<std::string> lines{R"({"until":"replay_bar","prop":"exists","is":true,"max":20})"};
    for (const Step& s : steps) lines.push_back(s.command);
    const std::vector<Json> answers = Script("--replay '" + file + "'", lines);
    ASSERT_EQ(answers.size(), lines.size());
    EXPECT_EQ(answers[0]["ok"], true);
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step& s = steps[i];
        const Json& a = answers[i + 1];
        SCOPED_TRACE(s.command);
        if (!a.contains("message")) {
            // Key and tick rows carry -1 as well, but with ok true, so no error is demanded of
            // them.
            if (s.message == -1 && !s.ok) {
                EXPECT_TRUE(a.contains("error")) << a.dump();
            }
            continue;
        }
        EXPECT_EQ(a["message"], s.message) << a.dump();
        EXPECT_EQ(a["speed"], s.speed) << a.dump();
        EXPECT_EQ(a["ok"], s.ok) << a.dump();
        EXPECT_GT(a["messages"].get<int>(), 50);
        EXPECT_TRUE(a["stopped"].is_null());
    }

    // The jumps to a round and to a play of it.
    const std::vector<Json> jumps =
        Script("--replay '" + file + "'",
               {R"({"until":"replay_bar","prop":"exists","is":true,"max":20})", R"({"replay":{"round":1}})",
                R"({"replay":{"play":3}})", R"({"replay":{"round":2}})", R"({"replay":"play"})",
                R"({"tick":2})", R"({"replay":"status"})"});
    ASSERT_EQ(jumps.size(), 7u);
    EXPECT_EQ(jumps[1]["round"], 1);
    EXPECT_EQ(jumps[1]["play"], 0);
    EXPECT_EQ(jumps[2]["play"], 3);
    EXPECT_EQ(jumps[3]["ok"], false) << "one round only";
    EXPECT_EQ(jumps[4]["playing"], true);
    // Compared with answer 2, the last jump that succeeded: the refused round 2 did not move the
    // replay, so any gain comes from the two seconds played.
    EXPECT_GT(jumps[6]["message"].get<int>(), jumps[2]["message"].get<int>()) << "playing moves on";
}

TEST(PlayReplay, ATranscriptCutShortIsShownAsFarAsItGoes) {
    const std::string whole = RecordedRound();
    std::ifstream in(whole);
    std::string text, line;
    for (int i = 0; i < 20 && std::getline(in, line); ++i) text += line + "\n";
    std::getline(in, line);
    text += line.substr(0, line.size() / 2);
    const std::string cut = apptest::TempPath("play_replay_cut") + ".jsonl";
    // The temporary stream is closed at the end of this statement, before the replay reads the
    // file.
    std::ofstream(cut) << text;
    apptest::Outcome run;
    const std::vector<Json> answers = Script(
        "--replay '" + cut + "'",
        {R"({"until":"replay_bar","prop":"exists","is":true,"max":20})", R"({"replay":{"message":19}})"},
        &run);
    ASSERT_EQ(answers.size(), 2u);
    // Twenty good lines count as 19 messages, and position 19, equal to the count, is the last
    // that can be reached.
    EXPECT_EQ(answers[1]["messages"], 19);
    EXPECT_EQ(answers[1]["message"], 19);
    ASSERT_TRUE(answers[1]["stopped"].is_string());
    // rfind from position 0 is a prefix test, leaving the parser's own detail after it free to
    // vary.
    EXPECT_EQ(answers[1]["stopped"].get<std::string>().rfind("line 21: not JSON", 0), 0u)
        << answers[1].dump();
    EXPECT_NE(run.err.find("stopped at line 21"), std::string::npos) << run.err;
}

TEST(PlayReplay, RefusedArguments) {
    struct Case {
        std::string args;
        int exitCode;
        const char* said;
    };
    const std::string missing = apptest::TempPath("no_such_round") + ".jsonl";
    // The first case takes its script from /dev/null, so it cannot wait for input. The second also
    // names a missing file yet expects exit code 2, so the clash of options must be reported ahead
    // of the unreadable file.
    const Case cases[] = {
        {"play --headless --script - --replay '" + missing + "' </dev/null", 1, "cannot be read"},
        {"play --replay '" + missing + "' --connect 127.0.0.1:9", 2, "not at --connect"},
    };
    for (const Case& c : cases) {
        const apptest::Outcome run = apptest::RunShell("SDL_VIDEODRIVER=dummy ./tuk " + c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args;
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
    // The replay's command at a table that is not a replay.
    const std::vector<Json> answers = Script("--room ordinary", {R"({"replay":"status"})"});
    ASSERT_EQ(answers.size(), 1u);
    // The command is answered with an error while the session still ends with exit code 0, which
    // Script checks.
    EXPECT_EQ(answers[0]["error"], "not a replay (tuk play --replay FILE)");
}

// `tuk play --record-dir DIR`: the round played (here by the server's trustee, the user idle)
// is in DIR under its name, and replays to its end.
TEST(PlayReplay, RecordDirWritesTheRoundPlayed) {
    const std::string dir = apptest::TempPath("play_record_dir");
    // A leftover transcript would break the count of exactly one file below. It also means the
    // program has to create the folder itself.
    std::filesystem::remove_all(dir);
    const std::vector<Json> answers =
        Script("--room ordinary --seed 2 --record-dir '" + dir + "'",
               {R"({"until":"ready_btn","prop":"shown","is":true,"max":10})", R"({"tap":"ready_btn"})",
                R"({"until":"result_info_img","prop":"shown","is":true,"max":600})"});
    ASSERT_EQ(answers.size(), 3u);
    ASSERT_EQ(answers[2]["ok"], true) << "the round did not end";
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path().string());
    ASSERT_EQ(files.size(), 1u);
    // Only the end of the name is compared, so what precedes the room and the players may differ
    // between runs.
    EXPECT_NE(files[0].find("_ordinary-t0_me-Bot1-Bot2-Bot3-Bot4.jsonl"), std::string::npos) << files[0];
    const std::vector<Json> replayed =
        Script("--replay '" + files[0] + "'",
               {R"({"until":"replay_bar","prop":"exists","is":true,"max":20})", R"({"replay":"status"})"});
    ASSERT_EQ(replayed.size(), 2u);
    const int n = replayed[1]["messages"].get<int>();
    EXPECT_GT(n, 50);
    // A new process jumps straight to the count read above. Doubled braces are literal in fmt, so
    // n = 120 gives {"replay":{"message":120}}.
    const std::vector<Json> atEnd =
        Script("--replay '" + files[0] + "'",
               {R"({"until":"replay_bar","prop":"exists","is":true,"max":20})",
                fmt::format(R"({{"replay":{{"message":{}}}}})", n), R"({"state":true})"});
    ASSERT_EQ(atEnd.size(), 3u);
    EXPECT_EQ(atEnd[1]["round"], 1);
    EXPECT_TRUE(atEnd[1]["stopped"].is_null());
    std::filesystem::remove_all(dir);
}

}  // namespace
