// The scripted mode against a `tuk server` on this machine, as a person plays it: the hall with
// the server's figures, the ordinary room's button, ready, the deal, leaving mid-round through the
// menu (a flight), and back in the hall with the figures the room left. The server is a process
// of the test's own, on a port the system picks, stopped by its id when the script is done.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RunTuk.h"

namespace {

using Json = nlohmann::json;

// With `player`, a headless client plays at a table of the ordinary room meanwhile. With
// `boxOwner`, a headless client makes a game box first and sits in it; "BOXNUM" in the script
// stands for that box's number.
std::vector<Json> PlayAgainstServer(const std::vector<std::string>& script, const std::string& nick,
                                    bool player = false, bool boxOwner = false,
                                    const std::string& serverArgs = "") {
    const std::string dir = apptest::TempPath("net_script_" + nick);
    const std::string file = dir + ".jsonl";
    {
        std::ofstream out(file);
        for (const auto& l : script) out << l << '\n';
    }
    // Every wait is bounded: the server stops by itself after a minute, the port is looked for
    // five seconds, and the script's own waits have their maximum.
    const std::string shell =
        "mkdir -p '" + dir + "'; ./tuk server --port 0 --bot-wait 0.3 --think 50 --seconds 60 " + serverArgs +
        " > '" + dir + "/server.out' 2>'" + dir +
        "/server.err' & S=$!; for i in $(seq 100); do grep -q listening '" + dir +
        "/server.out' && break; sleep 0.05; done; P=$(sed -n 's/^listening on .*:\\([0-9]*\\)$/\\1/p' '" +
        dir + "/server.out'); " +
        (player ? "./tuk connect 127.0.0.1:$P --nick seated --headless --seconds 40 --profile '" + dir +
                      "/seated' > /dev/null 2>&1 & C=$!; sleep 1; "
                : std::string()) +
        (boxOwner
             ? "./tuk connect 127.0.0.1:$P --nick owner --new-box 8 --headless --seconds 40 --profile '" +
                   dir + "/owner' > /dev/null 2>&1 & B=$!; for i in $(seq 100); do cat '" + dir +
                   "/server.out' '" + dir +
                   "/server.err' | grep -q 'game box [0-9]* of user' && break; sleep 0.05; done; N=$(cat '" +
                   dir + "/server.out' '" + dir +
                   "/server.err' | sed -n 's/.*game box \\([0-9]*\\) of user.*/\\1/p' | head -n 1); sed -i "
                   "\"s/BOXNUM/$N/g\" '" +
                   file + "'; "
             : std::string()) +
        "./tuk play --connect 127.0.0.1:$P --nick " + nick + " --headless --script '" + file + "'; R=$?; " +
        (player ? "kill $C; wait $C; " : "") + (boxOwner ? "kill $B; wait $B; " : "") +
        "kill $S; wait $S; exit $R";
    const apptest::Outcome run = apptest::RunShell("sh -c \"" + [&] {
        std::string quoted;
        for (char c : shell) {
            if (c == '"' || c == '$' || c == '\\' || c == '`') quoted += '\\';
            quoted += c;
        }
        return quoted;
    }() + "\"");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<Json> answers;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) answers.push_back(Json::parse(line, nullptr, false));
    return answers;
}

TEST(NetScript, TheHallAndATableOfAServerAreDrivenAsAPersonWould) {
    const auto a = PlayAgainstServer(
        {
            R"({"until":"HallScene","prop":"exists","is":true,"max":10})",
            R"({"dump":"user_name_text"})",
            R"({"dump":"room_card_text"})",
            R"({"tap":"ordinary_room_btn"})",
            R"({"until":"ready_btn","prop":"shown","is":true,"max":20})",
            R"({"tap":"ready_btn"})",
            R"({"until":"hand_cards","prop":"shown","is":true,"max":20})",
            // The bots get ready and the cards are dealt.
            R"({"tick":6})",
            R"({"dump":"hand_cards"})",
            R"({"tap":"option_btn"})",
            R"({"tap":"exit_btn"})",
            R"({"until":"msgbox_ok_btn","prop":"shown","is":true,"max":3})",
            R"({"tap":"msgbox_ok_btn"})",
            R"({"until":"HallScene","prop":"exists","is":true,"max":10})",
            R"({"dump":"user_score_text"})",
            R"({"bot":{"chair":1,"chat":"hi"}})",
            R"({"user":{"rejoin":true}})",
        },
        "nina");
    ASSERT_EQ(a.size(), 17u);
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_TRUE(a[i].is_object()) << "line " << i + 1;
        EXPECT_EQ(a[i]["line"], i + 1);
    }
    EXPECT_EQ(a[0]["ok"], true);
    EXPECT_EQ(a[1]["scene"]["text"], "nina");
    EXPECT_EQ(a[2]["scene"]["text"], "10");
    EXPECT_EQ(a[4]["ok"], true) << "no table";
    EXPECT_EQ(a[6]["ok"], true) << "no deal";
    const size_t held = a[8]["scene"]["cards"].size();
    EXPECT_TRUE(held == 10 || held == 11) << a[8].dump();
    EXPECT_EQ(a[11]["ok"], true) << "no confirmation to leave";
    EXPECT_EQ(a[13]["ok"], true) << "not back in the hall";
    // Leaving in a round is a flight: the hall shows what it cost.
    const std::string score = a[14]["scene"]["text"];
    EXPECT_LT(std::stoi(score), 1000) << score;
    EXPECT_EQ(a[15]["ok"], false);
    EXPECT_EQ(a[15]["error"], "the bots are the server's");
    // The link comes back by itself: a rejoin by command is refused.
    EXPECT_EQ(a[16]["ok"], false);
    EXPECT_EQ(a[16]["error"], "the client comes back to the server by itself");
}

// The hall's look-on button at a server where someone plays: the list names the table's players,
// a tap on its row watches it from behind a chair (no seat, no play controls, counted), and its
// leave button is back in the hall.
TEST(NetScript, TheHallsLookOnButtonWatchesATableOfTheServer) {
    const auto a = PlayAgainstServer(
        {
            R"({"until":"HallScene","prop":"exists","is":true,"max":10})",
            R"({"tick":2})",
            R"({"tap":"lookon_btn"})",
            R"({"until":"watch_row_0","prop":"shown","is":true,"max":10})",
            R"({"dump":"watch_row_0"})",
            R"({"tap":"watch_row_0"})",
            R"({"until":"hand_cards","prop":"shown","is":true,"max":30})",
            R"({"tick":3})",
            R"({"lookers":true})",
            R"({"until":"lookon_leave_btn","prop":"shown","is":true,"max":5})",
            R"({"until":"ready_btn","prop":"shown","is":true,"max":1})",
            R"({"sent":true})",
            R"({"tap":"lookon_leave_btn"})",
            R"({"until":"HallScene","prop":"exists","is":true,"max":10})",
        },
        "lena", true);
    ASSERT_EQ(a.size(), 14u);
    EXPECT_EQ(a[3]["ok"], true);
    const std::string row = a[4]["scene"].value("text", "");
    EXPECT_NE(row.find("号桌"), std::string::npos) << row;
    EXPECT_NE(row.find("seated"), std::string::npos) << row;  // the one who plays there
    EXPECT_NE(row.find("旁观 0"), std::string::npos) << row;
    EXPECT_EQ(a[6]["ok"], true);
    EXPECT_EQ(a[8]["looking_on"], true);
    EXPECT_EQ(a[8]["lookers"], 1);
    EXPECT_EQ(a[8]["shown"], false);
    EXPECT_EQ(a[9]["ok"], true);
    EXPECT_EQ(a[10]["ok"], false);  // no ready button for a looker
    EXPECT_EQ(a[11]["sent"], Json::array());
    EXPECT_EQ(a[13]["ok"], true);
}

// Where nobody plays, the look-on list says so, and its close button is back in the hall.
TEST(NetScript, TheHallsLookOnButtonSaysWhenNoTableIsPlayed) {
    const auto a = PlayAgainstServer(
        {
            R"({"until":"HallScene","prop":"exists","is":true,"max":10})",
            R"({"tap":"lookon_btn"})",
            R"({"until":"watch_empty_text","prop":"shown","is":true,"max":10})",
            R"({"dump":"watch_empty_text"})",
            R"({"until":"watch_row_0","prop":"exists","is":true,"max":0.5})",
            R"({"tap":"watch_close_btn"})",
            R"({"until":"WatchListLayer","prop":"exists","is":false,"max":2})",
            R"({"until":"ordinary_room_btn","prop":"shown","is":true,"max":10})",
        },
        "ivan");
    ASSERT_EQ(a.size(), 8u);
    EXPECT_EQ(a[2]["ok"], true);
    EXPECT_EQ(a[3]["scene"]["text"], "现在没有正在进行的牌桌可以观战。");
    EXPECT_EQ(a[4]["ok"], false);
    EXPECT_EQ(a[5]["ok"], true);
    EXPECT_EQ(a[6]["ok"], true);
    EXPECT_EQ(a[7]["ok"], true);
}

// The hall's box-number dialog at a server: a number that is not six digits and one no box has
// are refused in the dialog; the number of a box someone made looks on at its table (观战), or
// sits in it (加入).
TEST(NetScript, ABoxIsReachedByItsNumberFromTheHall) {
    struct Case {
        const char* button;
        bool lookOn;
    };
    for (const Case& c : {Case{"box_watch_btn", true}, Case{"box_join_btn", false}}) {
        SCOPED_TRACE(c.button);
        const auto a = PlayAgainstServer(
            {
                R"({"until":"box_number_btn","prop":"shown","is":true,"max":10})",
                R"({"tap":"box_number_btn"})",
                R"({"tap":"box_number_edit"})",
                R"({"text":"12345"})",
                R"({"tap":"box_join_btn"})",
                R"({"dump":"box_number_notice_text"})",
                R"({"tap":"box_number_close_btn"})",
                R"({"tap":"box_number_btn"})",
                R"({"tap":"box_number_edit"})",
                R"({"text":"100000"})",
                R"({"tap":"box_join_btn"})",
                R"({"until":"box_number_notice_text","prop":"text","is":"没有这个包厢，或它已结束。","max":5})",
                R"({"tap":"box_number_close_btn"})",
                R"({"tap":"box_number_btn"})",
                R"({"tap":"box_number_edit"})",
                R"({"text":"BOXNUM"})",
                std::string(R"({"tap":")") + c.button + R"("})",
                R"({"until":"hand_cards","prop":"exists","is":true,"max":15})",
                R"({"tick":1})",
                R"({"lookers":true})",
                R"({"state":true})",
            },
            std::string("box_") + (c.lookOn ? "watch" : "join"), false, true);
        ASSERT_EQ(a.size(), 21u);
        EXPECT_EQ(a[5]["scene"]["text"], "请输入六位数字的包厢号");
        EXPECT_EQ(a[11]["ok"], true) << "an unknown box is refused in the dialog";
        EXPECT_EQ(a[17]["ok"], true) << "the box's table was not reached";
        EXPECT_EQ(a[19]["looking_on"], c.lookOn);
        // Sitting, the user has a chair of the box's table (a looker's is the one it looks behind).
        const Json& state = a[20]["state"];
        ASSERT_TRUE(state.is_object());
        EXPECT_LT(state["myChair"].get<int>(), 5);
    }
}

// The hall says how strong the server's bots play, as the server tells it.
TEST(NetScript, TheHallSaysHowStrongTheServersBotsPlay) {
    for (const auto& [args, line] : std::vector<std::pair<std::string, std::string>>{
             {"", "机器人: 简单"}, {"--bots strong", "机器人: 高手"}}) {
        SCOPED_TRACE(args);
        const auto a = PlayAgainstServer(
            {
                R"({"until":"hall_bots_text","prop":"shown","is":true,"max":10})",
                R"({"dump":"hall_bots_text"})",
            },
            "bots_level", false, false, args);
        ASSERT_EQ(a.size(), 2u);
        EXPECT_EQ(a[0]["ok"], true);
        EXPECT_EQ(a[1]["scene"]["text"], line);
    }
}

}  // namespace
