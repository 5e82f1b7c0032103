// `tuk play --headless --script` end to end: one answer a line, in order, errors answered and
// passed over, virtual time, the same answers for the same seed and script.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

struct Answers {
    int exitCode = -1;
    std::vector<std::string> lines;  // standard output
};

Answers Play(const std::vector<std::string>& script, const std::string& extra = "") {
    static int n = 0;
    const std::string file = testing::TempDir() + "script_mode_" +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                             std::to_string(++n) + ".jsonl";
    {
        std::ofstream out(file);
        for (const auto& l : script) out << l << '\n';
    }
    // The tests run in the build directory, where the tuk executable is.
    const std::string command = "./tuk play --headless --script '" + file + "' " + extra + " 2>/dev/null";
    Answers run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::string all;
    for (int c; (c = std::fgetc(pipe)) != EOF;) all += static_cast<char>(c);
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);) run.lines.push_back(line);
    return run;
}

Json At(const Answers& run, size_t i) {
    return i < run.lines.size() ? Json::parse(run.lines[i]) : Json();
}

TEST(ScriptMode, EveryLineIsAnsweredInOrderAndBadLinesDoNotStopTheRun) {
    const Answers run = Play({
        R"({"tick":0.5})",
        "not json",
        R"({"frobnicate":1})",
        R"({"tick":-1})",
        R"({"tap":"no_such_node"})",
        "",
        R"({"tick":0.25})",
    });
    EXPECT_EQ(run.exitCode, 0);
    ASSERT_EQ(run.lines.size(), 7u);
    for (size_t i = 0; i < run.lines.size(); ++i) {
        EXPECT_EQ(run.lines[i].rfind("{\"line\":" + std::to_string(i + 1), 0), 0u) << run.lines[i];
    }
    EXPECT_EQ(At(run, 0)["time"], 0.5);
    EXPECT_EQ(At(run, 1)["error"], "not JSON");
    EXPECT_TRUE(At(run, 2).contains("error"));
    EXPECT_TRUE(At(run, 3).contains("error"));
    EXPECT_EQ(At(run, 4)["ok"], false);
    EXPECT_TRUE(At(run, 4).contains("error"));
    EXPECT_TRUE(At(run, 5).contains("error"));
    EXPECT_EQ(At(run, 6)["time"], 0.75);
}

TEST(ScriptMode, UntilWaitsForAPropertyOrGivesUpAfterItsTime) {
    const Answers run = Play({
        R"({"until":"time_text","prop":"visible","is":true,"max":5})",
        R"({"until":"time_text","prop":"text","is":"99:99","max":2})",
        R"({"until":"no_such_node","prop":"exists","is":false,"max":1})",
    });
    ASSERT_EQ(run.lines.size(), 3u);
    const Json first = At(run, 0), second = At(run, 1), third = At(run, 2);
    EXPECT_EQ(first["ok"], true);
    EXPECT_LT(first["time"].get<double>(), 5.0);
    EXPECT_EQ(second["ok"], false);
    EXPECT_NEAR(second["time"].get<double>(), first["time"].get<double>() + 2, 1e-6);
    EXPECT_EQ(third["ok"], true);
    EXPECT_EQ(third["time"], second["time"]);
}

TEST(ScriptMode, TheClockAndBatteryAreTheScriptsToSet) {
    const Answers run = Play({
        R"({"until":"time_text","prop":"text","is":"12:00","max":5})",
        R"({"dump":"battery"})",
        R"({"set":{"clock":"09:05","battery":57}})",
        R"({"tick":1})",
        R"({"dump":"time_text"})",
        R"({"dump":"battery"})",
        R"({"set":{"clock":"25:00"}})",
    });
    ASSERT_EQ(run.lines.size(), 7u);
    EXPECT_EQ(At(run, 0)["ok"], true);
    EXPECT_EQ(At(run, 1)["scene"]["percent"], 100);
    EXPECT_EQ(At(run, 4)["scene"]["text"], "09:05");
    EXPECT_EQ(At(run, 5)["scene"]["percent"], 57);
    EXPECT_TRUE(At(run, 6).contains("error"));
}

TEST(ScriptMode, TheSameSeedAndScriptGiveTheSameAnswers) {
    const std::vector<std::string> script = {
        R"({"tick":20})", R"({"state":true})", R"({"sent":true})", R"({"sounds":true})", R"({"dump":true})",
    };
    const Answers a = Play(script, "--seed 5"), b = Play(script, "--seed 5");
    ASSERT_EQ(a.lines.size(), script.size());
    EXPECT_EQ(a.lines, b.lines);
    EXPECT_EQ(At(a, 3)["sounds"][0]["file"], "sound/game_background.mp3");
}

TEST(ScriptMode, ALostLinkIsToldAndARejoinBringsTheTableBack) {
    const Answers run = Play({
        R"({"tick":3})",
        R"({"user":{"drop":true}})",
        R"({"until":"MessageBoxLayer","prop":"exists","is":true,"max":2})",
        R"({"user":{"rejoin":true}})",
        R"({"until":"game_base","prop":"exists","is":true,"max":5})",
        R"({"state":true})",
    });
    ASSERT_EQ(run.lines.size(), 6u);
    EXPECT_EQ(At(run, 2)["ok"], true);
    EXPECT_EQ(At(run, 4)["ok"], true);
    EXPECT_TRUE(At(run, 5)["state"].is_object());
}

}  // namespace
