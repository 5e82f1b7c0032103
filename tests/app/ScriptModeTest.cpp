// `tuk play --headless --script` end to end: one answer a line, in order, errors answered and
// passed over, virtual time, the same answers for the same seed and script.
#include <gtest/gtest.h>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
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

// Runs a script from the hall, as `tuk play` starts.
Answers PlayInHall(const std::vector<std::string>& script, const std::string& extra = "") {
    static int n = 0;
    const std::string file = testing::TempDir() + "script_mode_" + std::to_string(::getpid()) + "_" +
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

// Runs a script at a table: straight into an ordinary room (`--room ordinary`) unless the extra
// arguments name a room.
Answers Play(const std::vector<std::string>& script, const std::string& extra = "") {
    return PlayInHall(script, extra.find("--room") == std::string::npos ? "--room ordinary " + extra : extra);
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

// --- the hall, as `tuk play` opens it

// "me：+12" as the box's summary writes a player's total.
std::string fmt_total(const std::string& nick, int64_t total) {
    return nick + "：" + (total >= 0 ? "+" : "") + std::to_string(total);
}

std::string TextAt(const Answers& run, size_t i) {
    const Json a = At(run, i);
    return a.contains("scene") && a["scene"].contains("text") ? a["scene"]["text"].get<std::string>() : "";
}

// One round at an ordinary table (the user's turns played by the server's trustee), then back
// to the hall through the menu's exit and its confirmation.
const std::vector<std::string> kRoundAndBack = {
    R"({"tap":"ordinary_room_btn"})",
    R"({"until":"ready_btn","prop":"visible","is":true,"max":10})",
    R"({"tap":"ready_btn"})",
    R"({"until":"ready_btn","prop":"visible","is":false,"max":10})",
    R"({"until":"ready_btn","prop":"visible","is":true,"max":400})",
    R"({"dump":"player_node_0/score_value_text"})",
    R"({"tap":"option_btn"})",
    R"({"tap":"exit_btn"})",
    R"({"until":"msgbox_ok_btn","prop":"visible","is":true,"max":3})",
    R"({"tap":"msgbox_ok_btn"})",
    R"({"until":"HallScene","prop":"exists","is":true,"max":10})",
    R"({"dump":"user_score_text"})",
};

TEST(HallScript, ARoomIsEnteredFromTheHallAndLeftBackToItWithTheScoreUpdated) {
    std::vector<std::string> script = {R"({"dump":"user_score_text"})", R"({"dump":"game_base"})"};
    script.insert(script.end(), kRoundAndBack.begin(), kRoundAndBack.end());
    // A second visit: a fresh client, its seat showing the hall's figure.
    script.push_back(R"({"tap":"ordinary_room_btn"})");
    script.push_back(R"({"until":"ready_btn","prop":"visible","is":true,"max":10})");
    script.push_back(R"({"state":true})");
    script.push_back(R"({"dump":"player_node_0/score_value_text"})");
    script.push_back(R"({"dump":"HallScene"})");
    const Answers run = PlayInHall(script);
    ASSERT_EQ(run.lines.size(), script.size());
    EXPECT_EQ(TextAt(run, 0), "1000");
    EXPECT_TRUE(At(run, 1).contains("error")) << "the hall shows no table";
    for (size_t i : {3u, 6u, 10u, 12u}) EXPECT_EQ(At(run, i)["ok"], true) << run.lines[i];
    const std::string afterRound = TextAt(run, 7);
    EXPECT_NE(afterRound, "1000") << "seed 1's first round moves the user's score";
    EXPECT_EQ(TextAt(run, 13), afterRound) << "the hall shows the score the table left";
    const Json state = At(run, 16)["state"];
    ASSERT_TRUE(state.is_object());
    EXPECT_EQ(state["scene"], 0) << "nothing of the first visit's round";
    EXPECT_EQ(state["banker"], 65535);
    EXPECT_EQ(TextAt(run, 17), afterRound);
    EXPECT_TRUE(At(run, 18).contains("error")) << "the hall is gone while at the table";
}

TEST(HallScript, TheRecordSurvivesARestartWithTheSameProfileAndOnlyThen) {
    const std::string profile = testing::TempDir() + "hall_script_profile_" + std::to_string(::getpid());
    std::filesystem::remove_all(profile);
    const Answers first = PlayInHall(kRoundAndBack, "--profile " + profile);
    ASSERT_EQ(first.lines.size(), kRoundAndBack.size());
    const std::string score = TextAt(first, 11);
    ASSERT_NE(score, "1000");
    const Answers again = PlayInHall({R"({"dump":"user_score_text"})", R"({"dump":"user_wealth_text"})"},
                                     "--profile " + profile);
    EXPECT_EQ(TextAt(again, 0), score);
    EXPECT_NE(TextAt(again, 1), "");
    const Answers elsewhere = PlayInHall({R"({"dump":"user_score_text"})"});
    EXPECT_EQ(TextAt(elsewhere, 0), "1000") << "a script without its profile keeps no record";
    std::filesystem::remove_all(profile);
}

TEST(HallScript, TheRoomCardsAPrivateRoomCostAreKeptAcrossARestart) {
    const std::string profile = testing::TempDir() + "hall_script_cards_" + std::to_string(::getpid());
    std::filesystem::remove_all(profile);
    const Answers first =
        PlayInHall({R"({"dump":"room_card_text"})", R"({"tap":"create_box_btn"})",
                    R"({"until":"GameBoxLayer","prop":"exists","is":true,"max":2})",
                    R"({"tap":"create_btn"})", R"({"until":"game_base","prop":"exists","is":true,"max":5})"},
                   "--profile " + profile);
    ASSERT_EQ(first.lines.size(), 5u);
    EXPECT_EQ(TextAt(first, 0), "10");
    EXPECT_EQ(At(first, 4)["ok"], true);
    const Answers again = PlayInHall({R"({"dump":"room_card_text"})"}, "--profile " + profile);
    EXPECT_EQ(TextAt(again, 0), "9") << "four rounds cost one room card, kept with the record";
    std::filesystem::remove_all(profile);
}

// The owner's dismissal tells the truth about the room card: before the first round has ended it
// comes back (on the hall's screen and in the record a restart reads); after it, it is spent.
TEST(HallScript, ABoxDismissedBeforeItsFirstRoundGivesItsRoomCardBack) {
    struct Case {
        const char* name;
        int rounds;  // played before the owner dismisses the box
        const char* confirmation;
        const char* cardsAfter;
    };
    const Case cases[] = {
        {"before a round", 0, "游戏未开始前解散包间不扣房卡,是否\n解散包厢?", "10"},
        {"after a round", 1, "本包厢已开局,房卡已扣除不退还,是否\n解散包厢?", "9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string profile = testing::TempDir() + "hall_script_dismiss_" + std::to_string(::getpid()) +
                                    "_" + std::to_string(c.rounds);
        std::filesystem::remove_all(profile);
        std::vector<std::string> script = {
            R"({"tap":"create_box_btn"})",
            R"({"until":"GameBoxLayer","prop":"exists","is":true,"max":2})",
            R"({"tap":"create_btn"})",
            R"({"until":"ready_btn","prop":"shown","is":true,"max":400})",
        };
        for (int round = 0; round < c.rounds; ++round) {
            script.push_back(R"({"tap":"ready_btn"})");
            script.push_back(R"({"until":"continue_btn","prop":"shown","is":true,"max":400})");
            script.push_back(R"({"tap":"continue_btn"})");
            script.push_back(R"({"until":"ready_btn","prop":"shown","is":true,"max":400})");
        }
        const size_t roundShown = script.size();
        script.push_back(R"({"dump":"room_round_text"})");
        const size_t asked = script.size() + 3;
        for (const char* line :
             {R"({"tap":"option_btn"})", R"({"tap":"exit_btn"})",
              R"({"until":"msgbox_ok_btn","prop":"visible","is":true,"max":3})", R"({"dump":"msgbox_text"})",
              R"({"tap":"msgbox_ok_btn"})", R"({"until":"HallScene","prop":"exists","is":true,"max":10})",
              R"({"tick":0.1})"})
            script.push_back(line);
        // After a round the hall sums the box up in a message box first.
        if (c.rounds > 0) script.push_back(R"({"tap":"msgbox_ok_btn"})");
        script.push_back(R"({"dump":"room_card_text"})");
        const Answers run = PlayInHall(script, "--profile " + profile);
        ASSERT_EQ(run.lines.size(), script.size());
        EXPECT_EQ(TextAt(run, roundShown), "第" + std::to_string(c.rounds + 1) + "/4局") << "the box's round";
        EXPECT_EQ(TextAt(run, asked), c.confirmation);
        EXPECT_EQ(At(run, asked + 2)["ok"], true) << "the dismissal brings the owner back to the hall";
        EXPECT_EQ(TextAt(run, script.size() - 1), c.cardsAfter);
        const Answers again = PlayInHall({R"({"dump":"room_card_text"})"}, "--profile " + profile);
        EXPECT_EQ(TextAt(again, 0), c.cardsAfter) << "the record holds the cards the hall showed";
        std::filesystem::remove_all(profile);
    }
}

TEST(HallScript, APrivateRoomIsCreatedEnteredPlayedOutAndSummed) {
    std::vector<std::string> script = {
        R"({"dump":"room_card_text"})",
        R"({"tap":"create_box_btn"})",
        R"({"until":"GameBoxLayer","prop":"exists","is":true,"max":2})",
        R"({"tap":"create_btn"})",
    };
    // The dialog's start rules: four rounds. After each, the result dialog is closed with its
    // continue button, and the seat's ready button starts the next round.
    for (int round = 0; round < 4; ++round) {
        script.push_back(R"({"until":"ready_btn","prop":"shown","is":true,"max":400})");
        script.push_back(R"({"tap":"ready_btn"})");
        script.push_back(R"({"until":"continue_btn","prop":"shown","is":true,"max":400})");
        if (round < 3)
            script.push_back(R"({"tap":"continue_btn"})");
        else
            script.push_back(R"({"tick":0.1})");
    }
    const size_t end = script.size();
    script.push_back(R"({"until":"msgbox_ok_btn","prop":"visible","is":true,"max":400})");
    script.push_back(R"({"tap":"msgbox_ok_btn"})");
    script.push_back(R"({"until":"HallScene","prop":"exists","is":true,"max":10})");
    script.push_back(R"({"tick":0.1})");
    script.push_back(R"({"dump":"msgbox_text"})");
    script.push_back(R"({"tap":"msgbox_ok_btn"})");
    script.push_back(R"({"dump":"room_card_text"})");
    script.push_back(R"({"dump":"user_score_text"})");
    const Answers run = PlayInHall(script);
    ASSERT_EQ(run.lines.size(), script.size());
    EXPECT_EQ(TextAt(run, 0), "10");
    for (size_t i = 4; i < end; ++i) {
        const Json answer = At(run, i);
        EXPECT_NE(answer.value("ok", true), false) << run.lines[i];
    }
    EXPECT_EQ(At(run, end + 2)["ok"], true) << "the box's end brings the user back to the hall";
    const std::string summary = TextAt(run, end + 4);
    EXPECT_EQ(summary.rfind("包厢结束，共打了4局。", 0), 0u) << summary;
    // One line a player, the user's total matching the score the hall shows.
    const int64_t score = std::stoll(TextAt(run, end + 7));
    EXPECT_NE(summary.find(fmt_total("me", score - 1000)), std::string::npos) << summary;
    EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 5);
    EXPECT_EQ(TextAt(run, end + 6), "9") << "four rounds cost one room card";
}

TEST(HallScript, ARoomOnTheCommandLineGoesStraightToItsTable) {
    const Answers run =
        PlayInHall({R"({"until":"game_base","prop":"exists","is":true,"max":5})", R"({"dump":"HallScene"})"},
                   "--room match");
    ASSERT_EQ(run.lines.size(), 2u);
    EXPECT_EQ(At(run, 0)["ok"], true);
    EXPECT_EQ(At(run, 0)["time"], 0.016667);
    EXPECT_TRUE(At(run, 1).contains("error"));
}

}  // namespace
