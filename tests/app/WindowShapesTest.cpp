// Every window shape from 4:3 to 21:9, and a tall one: at each, the scene dumps of the hall, its
// settings, a game box waiting for ready and a round at several moments (plays on the table,
// finishing places, the user's turn with the user's own chat bubble) show no two controls, seats,
// badges, rows or marks on each other. A window narrower than 4:3 shows the 4:3 table.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RunTuk.h"

namespace {

using Json = nlohmann::json;

struct Shape {
    int width, height;
};
const Shape kShapes[] = {{800, 600}, {1024, 768}, {1364, 768}, {1920, 1080}, {2560, 1080}, {500, 880}};

// One thing a person sees: what it is (for the message), the group it belongs to (a seat's face
// and name belong together) and its box in design points.
struct Item {
    std::string what, group;
    float x, y, w, h;
};

bool StartsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// The controls (shown buttons), the seats' faces and names, the card-count badges, the rows of
// cards that hold cards, chat bubbles and the marks that must stay readable.
void Collect(const Json& n, bool shown, const std::string& seat, std::vector<Item>& out) {
    shown = shown && n.value("visible", false);
    if (!shown) return;
    const std::string name = n.value("name", "");
    const std::string type = n.value("type", "");
    const std::string inSeat = StartsWith(name, "player_node_") ? name : seat;
    const Json& box = n["world"];
    if (box.is_array() && box.size() == 4 && box[2].get<float>() > 0 && box[3].get<float>() > 0) {
        const bool seatPart =
            !inSeat.empty() && (name == "face_normal_bg" || name == "face_banker_bg" || name == "name_bg");
        const bool kept =
            type == "Button" || seatPart || StartsWith(name, "left_flag_img_") ||
            StartsWith(name, "out_cards_") || name == "hand_cards" || name == "chat_msg_bg" ||
            StartsWith(name, "rank_flag_") || name == "base_score_bg" || name == "system_info_bg" ||
            name == "clock_bg" || name == "user_info_bg" || name == "hall_title" || name == "music_bar" ||
            name == "effects_bar" || name == "music_value_text" || name == "effects_value_text" ||
            name == "box_number_title" || name == "box_number_edit" || name == "box_number_notice_text" ||
            name == "watch_title" || name == "watch_empty_text" || name == "hall_bots_text" ||
            StartsWith(name, "show_hand_") || StartsWith(name, "hand_by_suit_") ||
            StartsWith(name, "card_tracker_");
        if (kept) {
            const std::string what = inSeat.empty() || inSeat == name ? name : inSeat + "/" + name;
            out.push_back({what, seatPart ? inSeat : what, box[0].get<float>(), box[1].get<float>(),
                           box[2].get<float>(), box[3].get<float>()});
        }
    }
    if (n.contains("children"))
        for (const Json& c : n["children"]) Collect(c, shown, inSeat, out);
}

// Pairs of different groups whose boxes share more than half a point each way.
std::vector<std::string> Overlaps(const std::vector<Item>& items) {
    std::vector<std::string> found;
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t j = i + 1; j < items.size(); ++j) {
            const Item &a = items[i], &b = items[j];
            if (a.group == b.group) continue;
            const float dx = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
            const float dy = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
            if (dx > 0.5f && dy > 0.5f) found.push_back(a.what + " and " + b.what);
        }
    return found;
}

// Runs a script at a shape; returns every answer.
std::vector<Json> RunAt(const std::vector<std::string>& script, const std::string& args, Shape s) {
    static int n = 0;
    const std::string file = apptest::TempPath("shapes") + "_" + std::to_string(++n) + ".jsonl";
    {
        std::ofstream out(file);
        for (const auto& l : script) out << l << '\n';
    }
    const apptest::Outcome run =
        apptest::RunShell("./tuk play --headless --script '" + file + "' " + args + " --width " +
                          std::to_string(s.width) + " --height " + std::to_string(s.height));
    std::vector<Json> answers;
    std::istringstream in(run.out);
    for (std::string line; std::getline(in, line);) answers.push_back(Json::parse(line, nullptr, false));
    return answers;
}

const char* kReady[] = {R"({"until":"ready_btn","prop":"visible","is":true,"max":10})",
                        R"({"tap":"ready_btn"})"};

std::string UntilShown(const std::string& path, int seconds) {
    return R"({"until":")" + path + R"(","prop":"shown","is":true,"max":)" + std::to_string(seconds) + "}";
}

// One moment to look at: its script (each dump answered is checked) and its arguments.
struct Moment {
    const char* what;
    std::vector<std::string> script;
    std::string args;
    size_t dumps;  // how many dumps the script takes
};

std::vector<Moment> Moments() {
    const std::string dump = R"({"dump":true})";
    return {
        {"the hall", {R"({"tick":1})", dump}, "--seed 1", 1},
        // A dialog is looked at alone: what lies under it is out of reach while it is shown.
        {"the hall's settings",
         {R"({"tick":1})", R"({"tap":"settings_btn"})", R"({"tick":0.5})", R"({"dump":"HallSettingsLayer"})"},
         "--seed 1",
         1},
        {"the box-number dialog, with a refusal",
         {R"({"tick":1})", R"({"tap":"box_number_btn"})", R"({"tap":"box_join_btn"})", R"({"tick":0.5})",
          R"({"dump":"BoxNumberLayer"})"},
         "--seed 1",
         1},
        {"the list of tables to watch",
         {R"({"tick":1})", R"({"tap":"lookon_btn"})", R"({"tick":0.5})", R"({"dump":"WatchListLayer"})"},
         "--seed 1",
         1},
        {"a game box waiting for ready", {kReady[0], R"({"tick":1})", dump}, "--seed 1 --room box", 1},
        {"a round under way",
         {kReady[0], kReady[1], R"({"tick":12})", dump, R"({"tick":8})", dump},
         "--seed 2 --room ordinary",
         2},
        // The first finishing places of two deals: beside the side seats' rows, then the top seats'.
        {"places beside the side and the top left rows",
         {kReady[0], kReady[1], UntilShown("rank_flag_1", 600), dump, UntilShown("rank_flag_3", 600), dump},
         "--seed 2 --room ordinary",
         2},
        {"places beside the user's and the top right rows",
         {kReady[0], kReady[1], UntilShown("rank_flag_0", 600), dump, UntilShown("rank_flag_2", 600), dump},
         "--seed 1 --room ordinary",
         2},
        // The user says something on the user's turn: the bubble stays clear of the play buttons.
        {"the user's chat on the user's turn",
         {kReady[0], kReady[1], UntilShown("out_card_btn", 60), R"({"tap":"chat_btn"})", R"({"tick":0.3})",
          R"({"tap":"chat_msg_editBox"})",
          R"({"text":"大家好，很高兴见到各位！今天手气怎么样？我们慢慢打，别着急"})",
          R"({"tap":"send_chat_btn"})", UntilShown("player_node_0/chat_msg_bg", 3), dump},
         "--seed 2 --room ordinary",
         1},
    };
}

TEST(WindowShapes, NothingAPersonSeesStandsOnAnythingElseAtAnyShape) {
    for (const Shape& shape : kShapes) {
        for (const Moment& m : Moments()) {
            SCOPED_TRACE(std::to_string(shape.width) + " x " + std::to_string(shape.height) + ", " + m.what);
            const std::vector<Json> answers = RunAt(m.script, m.args, shape);
            ASSERT_EQ(answers.size(), m.script.size());
            size_t dumps = 0;
            for (size_t i = 0; i < answers.size(); ++i) {
                const Json& a = answers[i];
                ASSERT_TRUE(a.is_object()) << "line " << i + 1;
                ASSERT_FALSE(a.contains("error")) << a.dump();
                if (a.contains("ok")) {
                    ASSERT_TRUE(a["ok"].get<bool>()) << "line " << i + 1 << ": " << m.script[i];
                }
                if (!a.contains("scene")) continue;
                ++dumps;
                const Json& scene = a["scene"];
                const bool whole = scene.contains("visibleSize");
                if (whole) {
                    // Narrower than 4:3 the table keeps 4:3; from there on it follows the shape.
                    const float expected = std::max(1024.f, 768.f * float(shape.width) / float(shape.height));
                    EXPECT_NEAR(scene["visibleSize"][0].get<float>(), expected, 0.01f);
                }
                std::vector<Item> items;
                Collect(whole ? scene["scene"] : scene, true, "", items);
                EXPECT_GE(items.size(), 6u) << "the dump shows what is looked at";
                EXPECT_EQ(Overlaps(items), std::vector<std::string>{}) << "dump at line " << i + 1;
            }
            EXPECT_EQ(dumps, m.dumps);
        }
    }
}

// The check itself: two seats' faces on each other are found, a face and its own name are not.
TEST(WindowShapes, TheCheckFindsBoxesOnEachOtherAcrossGroupsOnly) {
    const std::vector<Item> items = {
        {"player_node_2/face_normal_bg", "player_node_2", 100, 100, 116, 116},
        {"player_node_2/name_bg", "player_node_2", 150, 120, 160, 60},
        {"player_node_3/face_normal_bg", "player_node_3", 200, 100, 116, 116},
        {"ready_btn", "ready_btn", 400, 100, 200, 78},
        {"clock_bg", "clock_bg", 600, 100, 86, 94},  // touching only
    };
    EXPECT_EQ(Overlaps(items),
              (std::vector<std::string>{"player_node_2/face_normal_bg and player_node_3/face_normal_bg",
                                        "player_node_2/name_bg and player_node_3/face_normal_bg"}));
}

}  // namespace
