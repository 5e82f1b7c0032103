// `tuk play --headless --script` end to end: one answer a line, in order, errors answered and
// passed over, virtual time, the same answers for the same seed and script.
#include <gtest/gtest.h>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Json = nlohmann::json;

// What one run of the executable left behind. A run that could not be started keeps both defaults,
// so a test sees exit code -1 and no lines, and fails on its count of answers instead of crashing.
struct Answers {
    // Stays -1 unless the process exits by itself. A real exit code lies between 0 and 255, so the
    // two cannot be confused.
    int exitCode = -1;
    std::vector<std::string> lines;  // standard output
};

// Runs a script from the hall, as `tuk play` starts.
Answers PlayInHall(const std::vector<std::string>& script, const std::string& extra = "") {
    // Counts the runs within this process, so a test that plays two scripts writes two files. In
    // another process the count starts at 1 again; there the process id and the test's name keep
    // the files apart.
    static int n = 0;
    // The name comes from the test now running, and gtest has none outside a test body, so this
    // helper must not be called while globals are being initialised.
    const std::string file = testing::TempDir() + "script_mode_" + std::to_string(::getpid()) + "_" +
                             testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                             std::to_string(++n) + ".jsonl";
    {
        // The stream lives in a block of its own so that it is flushed and closed before the
        // command starts. Without that the child could read an empty or half-written script.
        std::ofstream out(file);
        for (const auto& l : script) out << l << '\n';
    }
    // The tests run in the build directory, where the tuk executable is.
    const std::string command = "./tuk play --headless --script '" + file + "' " + extra + " 2>/dev/null";
    Answers run;
    // The command goes through the shell, which splits the extra arguments into words. A caller
    // passing a path that may hold spaces has to put quotes round it.
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    std::string all;
    // The character is held as an int because fgetc returns EOF outside the range of a byte. Held
    // in a char, EOF could be mistaken for the byte 0xFF, or never be recognised where char is
    // unsigned.
    for (int c; (c = std::fgetc(pipe)) != EOF;) all += static_cast<char>(c);
    // Comes after the output has been read to its end. Waiting first could block forever, with the
    // child stuck writing to a full pipe that nobody empties.
    const int status = pclose(pipe);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream in(all);
    // getline drops the line break, and the break after the last answer adds no empty entry, so
    // the size of lines is the number of lines printed and can be compared with the script's.
    for (std::string line; std::getline(in, line);) run.lines.push_back(line);
    return run;
}

// Runs a script at a table: straight into an ordinary room (`--room ordinary`) unless the extra
// arguments name a room.
Answers Play(const std::vector<std::string>& script, const std::string& extra = "") {
    // With "--seed 5" the command gets "--room ordinary --seed 5"; with "--room match" the extra
    // arguments go through unchanged.
    return PlayInHall(script, extra.find("--room") == std::string::npos ? "--room ordinary " + extra : extra);
}

// The answer to the script's line i, counting from 0, while the "line" field inside the answer
// counts from 1. Past the end it is a null value, so a comparison on it fails where an index into
// the vector would be undefined. A line that is not JSON throws from parse, which gtest reports as
// a failure of the test.
Json At(const Answers& run, size_t i) {
    return i < run.lines.size() ? Json::parse(run.lines[i]) : Json();
}

// Mixes two good ticks with five lines that cannot be carried out: broken JSON, an unknown
// command, a negative tick, a missing node and an empty line. The empty line has to be answered
// too, or the answers after it would no longer match their script lines by index.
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
        // Searching backwards from position 0 can match only at the very start, so this is a
        // "starts with" test. The third answer, for example, must begin with {"line":3.
        EXPECT_EQ(run.lines[i].rfind("{\"line\":" + std::to_string(i + 1), 0), 0u) << run.lines[i];
    }
    EXPECT_EQ(At(run, 0)["time"], 0.5);
    EXPECT_EQ(At(run, 1)["error"], "not JSON");
    EXPECT_TRUE(At(run, 2).contains("error"));
    EXPECT_TRUE(At(run, 3).contains("error"));
    EXPECT_EQ(At(run, 4)["ok"], false);
    EXPECT_TRUE(At(run, 4).contains("error"));
    EXPECT_TRUE(At(run, 5).contains("error"));
    // 0.5 from the first tick and 0.25 from this one. The five lines between them, the negative
    // tick included, must not have moved the clock.
    EXPECT_EQ(At(run, 6)["time"], 0.75);
}

// The three waits share one running clock, so each end time is checked against the one before. The
// first ends early because its property holds, the second uses up its whole limit, and the third
// holds at once.
TEST(ScriptMode, UntilWaitsForAPropertyOrGivesUpAfterItsTime) {
    const Answers run = Play({
        R"({"until":"time_text","prop":"visible","is":true,"max":5})",
        R"({"until":"time_text","prop":"text","is":"99:99","max":2})",
        R"({"until":"no_such_node","prop":"exists","is":false,"max":1})",
    });
    ASSERT_EQ(run.lines.size(), 3u);
    // These are const, and nlohmann's const operator[] requires the key to be there. The check of
    // the count above has to stop a short run before it gets here.
    const Json first = At(run, 0), second = At(run, 1), third = At(run, 2);
    EXPECT_EQ(first["ok"], true);
    EXPECT_LT(first["time"].get<double>(), 5.0);
    EXPECT_EQ(second["ok"], false);
    // The limit counts from the moment the wait begins, not from the start of the script: if the
    // first wait ended at 0.5, this one must give up at 2.5.
    EXPECT_NEAR(second["time"].get<double>(), first["time"].get<double>() + 2, 1e-6);
    EXPECT_EQ(third["ok"], true);
    // A condition that already holds costs no virtual time. A node that is not there satisfies
    // "exists is false" and is no error here.
    EXPECT_EQ(third["time"], second["time"]);
}

// Reads the starting values, 12:00 and 100 percent, before setting others, so the later values can
// only come from the set line. A second passes in between to show that the values stay as set, and
// the last line offers an hour that does not exist.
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

// Compares the raw text of two separate processes, so a difference in key order or in the way a
// number is printed counts as well. The script asks for state, messages sent, sounds and the whole
// scene, to catch chance or real time leaking into one of them.
TEST(ScriptMode, TheSameSeedAndScriptGiveTheSameAnswers) {
    const std::vector<std::string> script = {
        R"({"tick":20})", R"({"state":true})", R"({"sent":true})", R"({"sounds":true})", R"({"dump":true})",
    };
    const Answers a = Play(script, "--seed 5"), b = Play(script, "--seed 5");
    ASSERT_EQ(a.lines.size(), script.size());
    // Only the first run's count is asserted above; the equality of the whole vectors carries it
    // over to the second.
    EXPECT_EQ(a.lines, b.lines);
    EXPECT_EQ(At(a, 3)["sounds"][0]["file"], "sound/game_background.mp3");
}

// The link is dropped after three seconds at the table. The message box must be up within two
// seconds of that, and after the rejoin the table must exist again within five and the state be an
// object.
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
    // Zero takes the plus as well, and a negative number brings its own minus: 12 gives "+12", 0
    // gives "+0" and -5 gives "-5". The colon is the full-width one the summary uses, and an ASCII
    // colon would never match.
    return nick + "：" + (total >= 0 ? "+" : "") + std::to_string(total);
}

// The text of a dumped node, or an empty string when the answer is missing, is an error or has no
// text. The contains checks must come first, because the const operator[] may not be given an
// absent key.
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
    // These two lines go ahead of the shared block, so an answer at index k of kRoundAndBack is
    // found at k + 2 here: the score at the table, 5 in the block, is 7, and the hall's score
    // moves from 11 to 13.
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
    // The waits for the ready button, for its return after the round, for the exit's confirmation
    // and for the hall. When one of them runs out, the taps and dumps after it act on the wrong
    // screen, so look here first when a later check fails.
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
    // Process ids are used again, and a folder left by an earlier run would start the user with
    // another score. Clearing it first makes the record start fresh.
    std::filesystem::remove_all(profile);
    const Answers first = PlayInHall(kRoundAndBack, "--profile " + profile);
    ASSERT_EQ(first.lines.size(), kRoundAndBack.size());
    // Index 11 is the last line of kRoundAndBack, the score as the hall shows it after the return.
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

// The first script stops at the new table without playing a round or dismissing the box. The card
// must therefore be off the record as soon as the room has been created, not when a round ends.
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
    // One way of dismissing the box, with the words the owner must be shown and the room cards
    // left out of the ten at the start.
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
        // The number of rounds is part of the name, so the two cases never share a record;
        // otherwise the second would start from the cards the first one left.
        const std::string profile = testing::TempDir() + "hall_script_dismiss_" + std::to_string(::getpid()) +
                                    "_" + std::to_string(c.rounds);
        std::filesystem::remove_all(profile);
        std::vector<std::string> script = {
            R"({"tap":"create_box_btn"})",
            R"({"until":"GameBoxLayer","prop":"exists","is":true,"max":2})",
            R"({"tap":"create_btn"})",
            R"({"until":"ready_btn","prop":"shown","is":true,"max":400})",
        };
        // Each pass plays one round and waits for the ready button again, so the box is dismissed
        // between rounds and not during one.
        for (int round = 0; round < c.rounds; ++round) {
            script.push_back(R"({"tap":"ready_btn"})");
            script.push_back(R"({"until":"continue_btn","prop":"shown","is":true,"max":400})");
            script.push_back(R"({"tap":"continue_btn"})");
            script.push_back(R"({"until":"ready_btn","prop":"shown","is":true,"max":400})");
        }
        // The index is taken just before its line is pushed, because the loop above makes the
        // script longer: it is 4 with no rounds played and 4 + 4 = 8 with one.
        const size_t roundShown = script.size();
        script.push_back(R"({"dump":"room_round_text"})");
        // Three lines come before the dump of the question: the menu, the exit and the wait for
        // the box. With no rounds played the size here is 5, so the question is answer 8, the tap
        // that confirms it is 9 and the wait for the hall is 10.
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
        // The screen shows the round about to be played, not the number finished: "第1/4局" before
        // any round and "第2/4局" after one.
        EXPECT_EQ(TextAt(run, roundShown), "第" + std::to_string(c.rounds + 1) + "/4局") << "the box's round";
        EXPECT_EQ(TextAt(run, asked), c.confirmation);
        EXPECT_EQ(At(run, asked + 2)["ok"], true) << "the dismissal brings the owner back to the hall";
        EXPECT_EQ(TextAt(run, script.size() - 1), c.cardsAfter);
        // A second process on the same profile reads the record afresh, so a card given back on
        // the screen alone would be found out here.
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
        // The last result is not closed with the continue button. A short tick takes its place,
        // which keeps every round at four script lines.
        if (round < 3)
            script.push_back(R"({"tap":"continue_btn"})");
        else
            script.push_back(R"({"tick":0.1})");
    }
    // Four opening lines and four rounds of four lines make this 4 + 16 = 20. The checks below
    // count from it: the wait for the hall is at end + 2, the summary at end + 4, the cards at end
    // + 6 and the score at end + 7.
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
        // Only waits and other lines that report "ok" can fail here; an answer without the field
        // counts as good. The four opening lines are left out.
        EXPECT_NE(answer.value("ok", true), false) << run.lines[i];
    }
    EXPECT_EQ(At(run, end + 2)["ok"], true) << "the box's end brings the user back to the hall";
    const std::string summary = TextAt(run, end + 4);
    EXPECT_EQ(summary.rfind("包厢结束，共打了4局。", 0), 0u) << summary;
    // One line a player, the user's total matching the score the hall shows.
    const int64_t score = std::stoll(TextAt(run, end + 7));
    // The user starts with 1000 and plays nothing but this box, so the whole difference is the
    // box's total: a score of 1012 must appear as "me：+12".
    EXPECT_NE(summary.find(fmt_total("me", score - 1000)), std::string::npos) << summary;
    // The heading and a line for each of the five players make six lines, with five line breaks
    // between them.
    EXPECT_EQ(std::count(summary.begin(), summary.end(), '\n'), 5);
    EXPECT_EQ(TextAt(run, end + 6), "9") << "four rounds cost one room card";
}

TEST(HallScript, ARoomOnTheCommandLineGoesStraightToItsTable) {
    const Answers run =
        PlayInHall({R"({"until":"game_base","prop":"exists","is":true,"max":5})", R"({"dump":"HallScene"})"},
                   "--room match");
    ASSERT_EQ(run.lines.size(), 2u);
    EXPECT_EQ(At(run, 0)["ok"], true);
    // One frame of a sixtieth of a second, rounded to six decimals. The table must be there after
    // the first frame, without passing through the hall.
    EXPECT_EQ(At(run, 0)["time"], 0.016667);
    EXPECT_TRUE(At(run, 1).contains("error"));
}

}  // namespace

// --- the table's keys, its last circle and score table, the hand's order

// How many nodes of the name the dump holds, at any depth.
size_t CountNamed(const Json& node, const std::string& name) {
    // The node handed in counts too, not just those below it. A null value, as a failed dump
    // leaves, contains nothing and gives 0.
    size_t n = node.contains("name") && node["name"] == name ? 1 : 0;
    if (node.contains("children"))
        for (const auto& c : node["children"]) n += CountNamed(c, name);
    return n;
}

// Every text of a dumped tree, by its node's name (of two nodes of one name, either).
std::map<std::string, std::string> TextsByName(const Json& node) {
    std::map<std::string, std::string> texts;
    std::vector<const Json*> stack{&node};
    while (!stack.empty()) {
        // The reference is to the node in the caller's tree and not to the stack's slot, so it
        // stays valid after the pop and while children are pushed. The tree has to live until the
        // function returns; the map holds copies.
        const Json& n = *stack.back();
        stack.pop_back();
        if (n.contains("name") && n.contains("text")) texts[n["name"]] = n["text"];
        if (n.contains("children"))
            for (const auto& c : n["children"]) stack.push_back(&c);
    }
    return texts;
}

// The raised cards of a dumped hand as JSON text, in the dump's order, so two hints can be
// compared as plain vectors. An answer without raised cards gives an empty list.
std::vector<std::string> Raised(const Answers& run, size_t i) {
    std::vector<std::string> out;
    const Json a = At(run, i);
    if (a.contains("scene") && a["scene"].contains("raised"))
        for (const auto& c : a["scene"]["raised"]) out.push_back(c.dump());
    return out;
}

TEST(TableKeysScript, RGetsReadyTabShowsTheLastCircleAndSpaceAgainMovesTheHintOn) {
    const Answers run = Play(
        {
            R"({"until":"ready_btn","prop":"shown","is":true,"max":10})",
            R"({"key":"R"})",
            R"({"until":"ready_btn","prop":"shown","is":false,"max":1})",
            // The user's own turn with the play buttons.
            R"({"until":"out_card_btn","prop":"shown","is":true,"max":120})",
            R"({"key":"Space"})",
            R"({"dump":"hand_cards"})",
            R"({"key":"Space"})",
            R"({"dump":"hand_cards"})",
            R"({"key":"Return"})",
            R"({"tick":1})",
            R"({"key":"Tab"})",
            R"({"until":"TukCircleLayer","prop":"shown","is":true,"max":1})",
            R"({"dump":"circle_list_view"})",
            R"({"dump":"circle_empty_text"})",
            R"({"key":"Tab"})",
            R"({"until":"TukCircleLayer","prop":"exists","is":false,"max":1})",
        },
        "--seed 2");
    ASSERT_EQ(run.lines.size(), 16u);
    EXPECT_EQ(At(run, 0)["ok"], true);
    EXPECT_EQ(At(run, 2)["ok"], true) << "R did not get the user ready";
    ASSERT_EQ(At(run, 3)["ok"], true);
    // The dumps after the first and the second Space. The comparison needs a deal that offers at
    // least two different hints, which is why the seed is fixed; a change to the dealing or the
    // hints may call for another seed.
    const auto first = Raised(run, 5), second = Raised(run, 7);
    EXPECT_FALSE(first.empty());
    EXPECT_FALSE(second.empty());
    EXPECT_NE(first, second) << "the hint asked again raised the same cards";
    EXPECT_EQ(At(run, 11)["ok"], true) << "Tab did not show the last circle";
    // At least the user's own play, as a row of the list under the band of its circle.
    EXPECT_GE(CountNamed(At(run, 12)["scene"], "circle_item"), 1u);
    EXPECT_GE(CountNamed(At(run, 12)["scene"], "circle_head"), 1u);
    // The text for an empty list must be hidden once the list has rows.
    EXPECT_EQ(At(run, 13)["scene"]["visible"], false);
    EXPECT_EQ(At(run, 15)["ok"], true) << "Tab again did not close it";
}

TEST(TableKeysScript, TheScoreTableHoldsEachRoundAndTheTotals) {
    const Answers run = Play({
        R"({"until":"ready_btn","prop":"shown","is":true,"max":10})",
        R"({"tap":"ready_btn"})",
        R"({"until":"TukResultLayer","prop":"shown","is":true,"max":400})",
        R"({"key":"R"})",
        R"({"until":"TukResultLayer","prop":"exists","is":false,"max":1})",
        R"({"tap":"option_btn"})",
        R"({"tap":"score_table_btn"})",
        R"({"until":"TukScoreLayer","prop":"shown","is":true,"max":1})",
        R"({"dump":"score_list_view"})",
        R"({"dump":"TukScoreLayer"})",
    });
    ASSERT_EQ(run.lines.size(), 10u);
    ASSERT_EQ(At(run, 2)["ok"], true);
    EXPECT_EQ(At(run, 4)["ok"], true) << "R did not continue after the result";
    ASSERT_EQ(At(run, 7)["ok"], true);
    // The later checks depend on there being a single row: the cells of each row would share the
    // same names, and TextsByName keeps one text for a name.
    ASSERT_EQ(CountNamed(At(run, 8)["scene"], "score_row"), 1u);
    // Every text of the dialog by name: one round, so each total is that round's cell, and the
    // scores of a round add up to nothing.
    std::map<std::string, std::string> texts = TextsByName(At(run, 9)["scene"]);
    long sum = 0;
    for (int c = 0; c < 5; ++c) {
        const std::string cell = texts["score_row_cell_" + std::to_string(c)];
        EXPECT_EQ(texts["score_total_cell_" + std::to_string(c)], cell) << c;
        // A cell that was not found is an empty string in the map, and stol throws on it, so a
        // missing column fails the test instead of counting as zero.
        sum += std::stol(cell);
    }
    EXPECT_EQ(sum, 0);
    bool named = false;
    // The user's column is not assumed, so each of the five heads is tried.
    for (int c = 0; c < 5; ++c) named = named || texts["score_head_name_" + std::to_string(c)] == "me";
    EXPECT_TRUE(named);
}

// The box is ticked in the hall's settings before the room is entered, and the hand is read three
// seconds after the buttons of the deal appear. The choice thus has to travel from the hall to the
// table within one run.
TEST(TableKeysScript, TheHandBySuitChosenInTheHallIsHowItIsDealt) {
    const Answers run = PlayInHall(
        {
            R"({"until":"ordinary_room_btn","prop":"shown","is":true,"max":10})",
            R"({"tap":"settings_btn"})",
            R"({"tap":"hand_by_suit_checkBox"})",
            R"({"tap":"settings_ok_btn"})",
            R"({"tap":"ordinary_room_btn"})",
            R"({"until":"ready_btn","prop":"shown","is":true,"max":10})",
            R"({"tap":"ready_btn"})",
            R"({"until":"show_black5_btn","prop":"exists","is":true,"max":10})",
            R"({"tick":3})",
            R"({"dump":"hand_cards"})",
        },
        "--profile '" + testing::TempDir() + "hand_by_suit_" + std::to_string(::getpid()) + "'");
    ASSERT_EQ(run.lines.size(), 10u);
    const Json hand = At(run, 9)["scene"]["cards"];
    ASSERT_GE(hand.size(), 10u);
    // Suits never come back once left, spades first; strength falls within a suit.
    int lastSuit = 0x50;
    for (const auto& c : hand) {
        // The upper four bits of a card's number are its suit. 0x3A followed by 0x21 passes, as
        // 0x30 falls to 0x20, but a later 0x35 would fail because its suit has been left already.
        const int suit = c.get<int>() & 0xF0;
        EXPECT_LE(suit, lastSuit) << hand.dump();
        lastSuit = suit;
    }
}

TEST(TableKeysScript, HowToPlayOpensFromTheHallAndTheTablesMenu) {
    const Answers run = PlayInHall({
        R"({"until":"rules_btn","prop":"shown","is":true,"max":10})",
        R"({"tap":"rules_btn"})",
        R"({"until":"TukRulesLayer","prop":"shown","is":true,"max":1})",
        R"({"dump":"rules_list_view"})",
        // The back key closes the page and asks nothing of the hall.
        R"({"key":"Escape"})",
        R"({"tick":0.2})",
        R"({"dump":"TukRulesLayer"})",
        R"({"dump":"MessageBoxLayer"})",
        R"({"tap":"ordinary_room_btn"})",
        R"({"until":"ready_btn","prop":"shown","is":true,"max":10})",
        R"({"tap":"option_btn"})",
        R"({"tap":"rules_btn"})",
        R"({"until":"TukRulesLayer","prop":"shown","is":true,"max":1})",
        R"({"dump":"option_btn/exit_btn"})",
    });
    ASSERT_EQ(run.lines.size(), 14u);
    EXPECT_EQ(At(run, 2)["ok"], true) << "the hall's button opened no page";
    // Titles, lines and rows of cards drawn as the table draws them.
    EXPECT_GE(CountNamed(At(run, 3)["scene"], "rules_head"), 5u);
    EXPECT_GE(CountNamed(At(run, 3)["scene"], "rules_cards_row"), 8u);
    // A dump of a node that does not exist answers with ok false, which is how this line and the
    // next prove that something is gone.
    EXPECT_EQ(At(run, 6)["ok"], false) << "the back key left the page open";
    EXPECT_EQ(At(run, 7)["ok"], false) << "the back key asked to quit";
    EXPECT_EQ(At(run, 12)["ok"], true) << "the table's menu opened no page";
    // The path picks the exit button below the menu's button, since the name alone could belong to
    // another node. It must still exist but be hidden.
    EXPECT_EQ(At(run, 13)["scene"]["visible"], false) << "the menu stays open behind the page";
}

TEST(TableKeysScript, TheTrackerIsShownOnlyWhenSwitchedOnAndCountsTheCardsOut) {
    const std::string profile = testing::TempDir() + "tracker_" + std::to_string(::getpid());
    std::filesystem::remove_all(profile);
    const std::vector<std::string> toTable = {
        R"({"until":"ordinary_room_btn","prop":"shown","is":true,"max":10})",
        R"({"tap":"ordinary_room_btn"})",
        R"({"until":"ready_btn","prop":"shown","is":true,"max":10})",
        R"({"tap":"ready_btn"})",
        R"({"until":"show_black5_btn","prop":"exists","is":true,"max":10})",
        R"({"tick":2})",
        R"({"dump":"card_tracker"})",
        R"({"dump":"hand_cards"})",
    };
    // The first run leaves the settings alone on a fresh profile, so it shows the default. The
    // second uses the same profile and switches the tracker on before it goes to the table.
    const Answers off = PlayInHall(toTable, "--profile '" + profile + "'");
    ASSERT_EQ(off.lines.size(), toTable.size());
    EXPECT_EQ(At(off, 6)["ok"], false) << "the tracker is off by default";

    std::vector<std::string> on = {
        R"({"until":"settings_btn","prop":"shown","is":true,"max":10})",
        R"({"tap":"settings_btn"})",
        R"({"tap":"card_tracker_checkBox"})",
        R"({"tap":"settings_ok_btn"})",
    };
    on.insert(on.end(), toTable.begin(), toTable.end());
    const Answers run = PlayInHall(on, "--profile '" + profile + "'");
    ASSERT_EQ(run.lines.size(), on.size());
    // Four settings lines stand ahead of the shared ones, so the tracker's dump moves from index 6
    // to 10 and the hand's from 7 to 11.
    const Json tracker = At(run, 10)["scene"];
    ASSERT_TRUE(tracker.is_object()) << run.lines[10];
    std::map<std::string, std::string> texts = TextsByName(tracker);
    // Nothing played yet: all but the user's own hand is out.
    int out = 0;
    for (int i = 0; i < 13; ++i) out += std::stoi(texts["tracker_count_" + std::to_string(i)]);
    const size_t hand = At(run, 11)["scene"]["cards"].size();
    ASSERT_GE(hand, 10u);
    // The thirteen counts together cover one pack of 52 cards less the user's own: a hand of 10
    // leaves 42 and a hand of 11 leaves 41. The hand is dumped right after the tracker with no
    // tick between, so both describe the same moment.
    EXPECT_EQ(out, 52 - int(hand));
    std::filesystem::remove_all(profile);
}
