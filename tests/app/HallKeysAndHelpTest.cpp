// What a person meets in the hall before any table: `tuk play --help` says that without --room
// the hall opens, and the back key closes the dialog on top (the room-creation dialog too) before
// it asks whether to quit.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RunTuk.h"

namespace {

using Json = nlohmann::json;

TEST(PlayHelp, TheRoomOptionSaysTheHallOpensWithoutIt) {
    const apptest::Outcome run = apptest::RunShell("./tuk play --help");
    ASSERT_EQ(run.exitCode, 0);
    const size_t at = run.out.find("--room");
    ASSERT_NE(at, std::string::npos) << run.out;
    // The option and its text, up to the next option.
    const std::string room = run.out.substr(at, run.out.find("--seed", at) - at);
    EXPECT_EQ(room.find("=ordinary"), std::string::npos) << "no room is the default: " << room;
    EXPECT_NE(room.find("without it the hall opens"), std::string::npos) << room;
}

std::vector<Json> RunInHall(const std::vector<std::string>& script) {
    const std::string file = apptest::TempPath("hall_keys") + ".jsonl";
    {
        std::ofstream out(file);
        for (const auto& l : script) out << l << '\n';
    }
    const apptest::Outcome run = apptest::RunShell("./tuk play --headless --script '" + file + "' --seed 1");
    std::vector<Json> answers;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) answers.push_back(Json::parse(line, nullptr, false));
    return answers;
}

TEST(HallKeys, TheBackKeyClosesTheDialogOnTopBeforeAskingToQuit) {
    struct Case {
        const char* dialog;
        const char* opener;
    } cases[] = {{"GameBoxLayer", "create_box_btn"}, {"HallSettingsLayer", "settings_btn"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        const std::string shown = std::string(R"({"until":")") + c.dialog + R"(","prop":"shown","is":)";
        const std::vector<Json> a = RunInHall({
            R"({"tick":1})",
            std::string(R"({"tap":")") + c.opener + R"("})",
            shown + R"(true,"max":2})",
            R"({"key":"Escape"})",
            shown + R"(false,"max":1})",
            R"({"tick":0.2})",
            R"({"until":"MessageBoxLayer","prop":"exists","is":true,"max":0.5})",
            // With no dialog left the back key asks whether to quit.
            R"({"key":"Escape"})",
            R"({"until":"msgbox_text","prop":"text","is":"是否退出游戏？","max":1})",
        });
        ASSERT_EQ(a.size(), 9u);
        EXPECT_EQ(a[2]["ok"], true) << "the dialog opens";
        EXPECT_EQ(a[4]["ok"], true) << "the back key closes it";
        EXPECT_EQ(a[6]["ok"], false) << "and asks nothing while closing it";
        EXPECT_EQ(a[8]["ok"], true) << "the next back key asks whether to quit";
    }
}

}  // namespace
