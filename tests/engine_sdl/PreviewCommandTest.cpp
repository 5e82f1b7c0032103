#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Png {
    SDL_Surface* s = nullptr;
    explicit Png(const fs::path& p) {
        if (SDL_Surface* raw = IMG_Load(p.string().c_str())) {
            s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
            SDL_FreeSurface(raw);
        }
    }
    ~Png() {
        if (s) SDL_FreeSurface(s);
    }
    SDL_Color at(int x, int y) const {
        const auto* p = static_cast<const Uint8*>(s->pixels) + y * s->pitch + 4 * x;
        return {p[0], p[1], p[2], p[3]};
    }
    // Pixels in a rectangle close to a colour.
    int count(int x0, int y0, int x1, int y1, SDL_Color c, int tol = 24) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                SDL_Color p = at(x, y);
                n += std::abs(p.r - c.r) <= tol && std::abs(p.g - c.g) <= tol && std::abs(p.b - c.b) <= tol;
            }
        return n;
    }
};

class PreviewCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tuk_preview_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    int run(const std::string& args) {
        std::string cmd = std::string("\"") + TUK_EXE + "\" preview " + args + " >/dev/null 2>&1";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // Runs preview and parses what it printed on standard output as JSON (null when it is not,
    // or when the command failed).
    nlohmann::json dump(const std::string& args) {
        std::string cmd = std::string("\"") + TUK_EXE + "\" preview " + args + " 2>/dev/null";
        std::string text;
        FILE* p = ::popen(cmd.c_str(), "r");
        if (!p) return nullptr;
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
        const int status = ::pclose(p);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return nullptr;
        return nlohmann::json::parse(text, nullptr, false).is_discarded() ? nlohmann::json(nullptr)
                                                                          : nlohmann::json::parse(text);
    }
    fs::path dir;
};

using Json = nlohmann::json;

// A node's children, by reference (value() would copy them).
const Json& childrenOf(const Json& node) {
    static const Json none = Json::array();
    auto it = node.find("children");
    return it != node.end() ? *it : none;
}

// The first node of that name (or of that value of another key) depth first in a dump, or null.
const Json* findNode(const Json& node, const std::string& name, const char* key = "name") {
    if (!node.is_object()) return nullptr;
    if (node.value(key, "") == name) return &node;
    for (const Json& c : childrenOf(node))
        if (const Json* n = findNode(c, name, key)) return n;
    return nullptr;
}

int countNodes(const Json& node, const std::function<bool(const Json&)>& pred) {
    int n = pred(node) ? 1 : 0;
    for (const Json& c : childrenOf(node)) n += countNodes(c, pred);
    return n;
}

// The centre of the box around every visible node with a size below `node` (not itself).
// Called with the layout's root: the box of a root sized to the screen does not count.
std::optional<std::pair<double, double>> drawnCentre(const Json& node) {
    double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
    std::function<void(const Json&)> walk = [&](const Json& n) {
        if (!n["visible"].get<bool>()) return;
        const Json& w = n["world"];
        if (w[2].get<double>() > 0 && w[3].get<double>() > 0) {
            x0 = std::min(x0, w[0].get<double>()), y0 = std::min(y0, w[1].get<double>());
            x1 = std::max(x1, w[0].get<double>() + w[2].get<double>());
            y1 = std::max(y1, w[1].get<double>() + w[3].get<double>());
        }
        for (const Json& c : childrenOf(n)) walk(c);
    };
    for (const Json& c : childrenOf(node)) walk(c);
    if (x1 < x0) return std::nullopt;
    return std::make_pair((x0 + x1) / 2, (y0 + y1) / 2);
}

// The sample layout at the design size: the notice text, the sprite (a card) and the orange
// ready button are where the layout puts them.
TEST_F(PreviewCommand, DrawsTheSampleLayoutAtTheDesignSize) {
    const fs::path out = dir / "sample.png";
    ASSERT_EQ(run(std::string(TUK_RES_DIR) + "/ui/sample.csb --out " + out.string()), 0);
    Png png(out);
    ASSERT_NE(png.s, nullptr);
    EXPECT_EQ(png.s->w, 1364);
    EXPECT_EQ(png.s->h, 768);
    // Text ink (255, 244, 200) in the band 70 points below the top, centred.
    EXPECT_GT(png.count(482, 70, 882, 130, {255, 244, 200, 255}), 300);
    // The card centred 260 points left of the middle: near-white.
    EXPECT_GT(png.count(402, 364, 442, 404, {250, 250, 245, 255}, 12), 100);
    // The ready button 180 right of the middle, 130 below: orange.
    EXPECT_GT(png.count(790, 490, 830, 540, {240, 150, 60, 255}, 50), 300);
}

// Another window size: the picture has that size, and the same 768 points fill its height.
TEST_F(PreviewCommand, WritesThePngAtTheRequestedSize) {
    const fs::path out = dir / "wide.png";
    ASSERT_EQ(
        run(std::string(TUK_RES_DIR) + "/ui/sample.csb --out " + out.string() + " --width 1000 --height 375"),
        0);
    Png png(out);
    ASSERT_NE(png.s, nullptr);
    EXPECT_EQ(png.s->w, 1000);
    EXPECT_EQ(png.s->h, 375);
}

TEST_F(PreviewCommand, RefusesMissingAndMalformedLayoutsAndBadSizes) {
    const std::string out = " --out " + (dir / "x.png").string();
    EXPECT_NE(run((dir / "none.csb").string() + out), 0);
    std::ofstream(dir / "bad.csb") << R"({"format": "tuk-layout", "version": 1, "root": {"type": "Nope"}})";
    EXPECT_NE(run((dir / "bad.csb").string() + out), 0);
    std::ofstream(dir / "junk.csb") << "{ not json";
    EXPECT_NE(run((dir / "junk.csb").string() + out), 0);
    EXPECT_NE(run(std::string(TUK_RES_DIR) + "/ui/sample.csb" + out + " --width 0"), 0);
    EXPECT_NE(run(std::string(TUK_RES_DIR) + "/ui/sample.csb --out " + (dir / "no" / "dir.png").string()), 0);
    EXPECT_FALSE(fs::exists(dir / "x.png"));
}

// --dump alone prints the scene and writes no picture; with --out it does both, and standard
// output holds the JSON only.
// A text too large to draw leaves the picture without it: the preview has failed, and says so
// in one line of its own after the log's.
TEST_F(PreviewCommand, FailsWhenATextIsTooLargeToDraw) {
    std::string text;
    for (int i = 0; i < 400; ++i) text += "国";  // 400 em of 40 pixels: past the 8192 of a text
    std::ofstream(dir / "long_text.csb") << R"({"format": "tuk-layout", "version": 1, "root": {"type": "Node",
        "size": [1364, 768], "children": [{"type": "Text", "name": "t", "fontSize": 40, "text": ")"
                                         << text << R"("}]}})";
    const fs::path out = dir / "long_text.png";
    const std::string cmd = std::string("\"") + TUK_EXE + "\" preview " + (dir / "long_text.csb").string() +
                            " --out " + out.string() + " 2>&1 >/dev/null";
    std::string err;
    FILE* p = ::popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    for (int c; (c = std::fgetc(p)) != EOF;) err += char(c);
    const int status = ::pclose(p);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(err.find("too large to draw ("), std::string::npos) << err;  // the log's line
    EXPECT_NE(err.find("tuk preview: " + out.string() + " was written without 1 text too large to draw\n"),
              std::string::npos)
        << err;
    // The same text wrapped in a box fits, and the preview succeeds.
    std::ofstream(dir / "wrapped_text.csb")
        << R"({"format": "tuk-layout", "version": 1, "root": {"type": "Node",
        "size": [1364, 768], "children": [{"type": "Text", "name": "t", "fontSize": 40, "areaSize": [1000, 700],
        "text": ")"
        << text << R"("}]}})";
    EXPECT_EQ(run((dir / "wrapped_text.csb").string() + " --out " + out.string()), 0);
}

TEST_F(PreviewCommand, DumpsTheSceneAsJsonWithOrWithoutThePng) {
    const std::string sample = std::string(TUK_RES_DIR) + "/ui/sample.csb";
    Json alone = dump(sample + " --dump");
    ASSERT_TRUE(alone.is_object());
    EXPECT_EQ(alone["format"], "tuk-scene-dump");
    EXPECT_EQ(alone["visibleSize"], Json::array({1364, 768}));
    EXPECT_EQ(alone["scene"]["type"], "Scene");
    EXPECT_GT(countNodes(alone["scene"], [](const Json& n) { return n["type"] == "Button"; }), 0);
    EXPECT_TRUE(fs::is_empty(dir));

    const fs::path out = dir / "both.png";
    Json both = dump(sample + " --dump --out " + out.string());
    ASSERT_TRUE(both.is_object());
    EXPECT_EQ(both["scene"], alone["scene"]);
    EXPECT_TRUE(fs::exists(out));
    EXPECT_NE(run(sample), 0);  // neither --out nor --dump
}

// A layout built around its origin is shown in the middle of whatever screen it is drawn on;
// --center does the same to a full-screen layout; without it such a layout stays as authored.
TEST_F(PreviewCommand, CentresLayoutsBuiltAroundTheirOrigin) {
    const std::string ui = std::string(TUK_RES_DIR) + "/ui/";
    for (const char* layout : {"clock.csb", "player_info.csb", "game_box_rule_340.csb"}) {
        for (const std::string size : {"", " --width 1792 --height 768"}) {
            SCOPED_TRACE(layout + size);
            Json d = dump(ui + layout + " --dump" + size);
            ASSERT_TRUE(d.is_object());
            auto c = drawnCentre(d["scene"]["children"][0]);
            ASSERT_TRUE(c);
            EXPECT_NEAR(c->first, d["visibleSize"][0].get<double>() / 2, 0.5);
            EXPECT_NEAR(c->second, 384, 0.5);
        }
    }
    // game_main's elements sit in the upper part of the screen.
    auto asAuthored = drawnCentre(dump(ui + "game_main.csb --dump")["scene"]["children"][0]);
    auto centred = drawnCentre(dump(ui + "game_main.csb --dump --center")["scene"]["children"][0]);
    ASSERT_TRUE(asAuthored && centred);
    EXPECT_GT(std::abs(asAuthored->second - 384), 20);
    EXPECT_NEAR(centred->first, 682, 0.5);
    EXPECT_NEAR(centred->second, 384, 0.5);
}

// Every demo draws a picture of the requested size, and its scene holds the real pieces.
TEST_F(PreviewCommand, DemosRenderTheTablePieces) {
    for (const char* demo :
         {"cards", "clock", "msgbox", "dialog", "match", "result", "chat", "playerinfo", "seats"}) {
        SCOPED_TRACE(demo);
        const fs::path out = dir / (std::string(demo) + ".png");
        Json d =
            dump(std::string("--demo ") + demo + " --width 1200 --height 600 --dump --out " + out.string());
        ASSERT_TRUE(d.is_object());
        Png png(out);
        ASSERT_NE(png.s, nullptr);
        EXPECT_EQ(png.s->w, 1200);
        EXPECT_EQ(png.s->h, 600);
        const Json& scene = d["scene"];
        // Always on the table.
        for (const char* name : {"table_bg", "out_card_btn", "player_node_0"})
            EXPECT_NE(findNode(scene, name), nullptr) << name;
        const std::string which = demo;
        if (which == "cards") {
            const Json* hand = findNode(scene, "demo_hand_cards");
            ASSERT_NE(hand, nullptr);
            EXPECT_EQ((*hand)["type"], "CardViewEx");
            ASSERT_EQ((*hand)["children"].size(), 11u);
            // Two cards stand higher than the rest.
            const double low = (*hand)["children"][0]["position"][1].get<double>();
            EXPECT_EQ(countNodes(*hand,
                                 [&](const Json& n) {
                                     return n.contains("position") && n["type"] != "CardViewEx" &&
                                            n["position"][1].get<double>() > low + 20;
                                 }),
                      2);
            const Json* row = findNode(scene, "demo_out_cards_1");
            ASSERT_NE(row, nullptr);
            const Json& cards = (*row)["children"];
            ASSERT_EQ(cards.size(), 2u);
            auto flags = [](const Json& card) {
                return countNodes(card,
                                  [](const Json& n) { return n["tag"] == 100002 && n["visible"] == true; });
            };
            EXPECT_EQ(flags(cards[0]), 0);
            EXPECT_EQ(flags(cards[1]), 1);
        } else if (which == "clock") {
            const Json* clock = findNode(scene, "demo_clock");
            ASSERT_NE(clock, nullptr);
            EXPECT_EQ((*clock)["type"], "TukClockNode");
            const Json* digits = findNode(*clock, "timer_num_ta");
            ASSERT_NE(digits, nullptr);
            EXPECT_EQ((*digits)["text"], "12");
        } else if (which == "msgbox") {
            for (const char* name : {"msgbox_bg", "msgbox_text", "msgbox_ok_btn", "msgbox_cancel_btn"})
                EXPECT_NE(findNode(scene, name), nullptr) << name;
            EXPECT_EQ(countNodes(scene, [](const Json& n) { return n["type"] == "MessageBoxNode"; }), 1);
        } else if (which == "match") {
            const Json* match = findNode(scene, "demo_match");
            ASSERT_NE(match, nullptr);
            EXPECT_EQ((*match)["type"], "SkeletonNode");
            EXPECT_EQ((*match)["skeleton"], "lodingMatchTable");
            EXPECT_EQ((*match)["movement"], 0);
            EXPECT_EQ((*match)["movementName"], "matching");
            EXPECT_EQ((*match)["playing"], true);
            EXPECT_NEAR((*match)["movementTime"].get<double>(), 0.6, 0.02);
            EXPECT_EQ((*match)["position"], Json::array({768, 400}));  // 1200 x 600: 1536 wide
        } else if (which == "seats") {
            // The seats view of a running table, a few seconds into a round.
            const Json* view = findNode(scene, "TukScenePlayer", "type");
            ASSERT_NE(view, nullptr);
            const auto shown = [&](const Json& n, const char* name) {
                return n["name"] == name && n["visible"] == true;
            };
            for (int v = 0; v < 5; ++v) {
                const Json* seat = findNode(*view, "player_node_" + std::to_string(v));
                ASSERT_NE(seat, nullptr);
                EXPECT_EQ((*seat)["visible"], true) << v;
            }
            EXPECT_EQ(countNodes(*view, [&](const Json& n) { return shown(n, "banker_flag_img"); }), 1);
            EXPECT_EQ(countNodes(*view, [&](const Json& n) { return shown(n, "chat_msg_bg"); }), 2);
            EXPECT_EQ(countNodes(*view,
                                 [](const Json& n) {
                                     return n["name"] == "msg_text" && n.contains("text") &&
                                            n["text"].get<std::string>().ends_with("..");
                                 }),
                      1);
            const Json* myFace = findNode(*findNode(*view, "player_node_0"), "face_img");
            ASSERT_NE(myFace, nullptr);
            EXPECT_EQ((*myFace)["image"], "images/Face/trusteeship_img.png");
        } else if (which == "result") {
            const Json* dialog = findNode(scene, "TukResultLayer");
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ((*dialog)["type"], "TukResultLayer");
            const Json* table = findNode(*dialog, "result_bg");
            ASSERT_NE(table, nullptr);
            EXPECT_EQ((*table)["visible"], true);
            // The user's win on the first row, its seat score by the user's seat.
            EXPECT_EQ((*findNode(*table, "player_name_0"))["text"], "我自己");
            EXPECT_EQ((*findNode(*table, "player_score_0"))["text"], ".12");
            EXPECT_EQ((*findNode(*dialog, "player_score_0"))["text"], ".12");
        } else if (which == "chat") {
            const Json* dialog = findNode(scene, "TukChatLayer");
            ASSERT_NE(dialog, nullptr);
            const Json* list = findNode(*dialog, "chat_list_view");
            ASSERT_NE(list, nullptr);
            EXPECT_EQ(countNodes(*list, [](const Json& n) { return n["type"] == "Text"; }), 10);
            const Json* entry = findNode(*dialog, "chat_msg_editBox");
            ASSERT_NE(entry, nullptr);
            EXPECT_EQ((*entry)["type"], "EditBox");
        } else if (which == "playerinfo") {
            const Json* dialog = findNode(scene, "PlayerInfoNode");
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ((*findNode(*dialog, "wealth"))["text"], "123456");
            EXPECT_EQ((*findNode(*dialog, "flee_rate"))["text"], "13%");
        } else {
            const Json* dialog = findNode(scene, "demo_dialog");
            ASSERT_NE(dialog, nullptr);
            EXPECT_EQ((*dialog)["type"], "DiaLogLayer");
            EXPECT_NE(findNode(*dialog, "panel_bg"), nullptr);
        }
    }
    EXPECT_NE(run("--demo nope --out " + (dir / "x.png").string()), 0);
}

// The busy table the frame benchmark draws: the hand, a played row before every seat and the
// clock, all at once, drawn whole.
TEST_F(PreviewCommand, TableDemoHoldsEveryPiece) {
    const fs::path out = dir / "table.png";
    Json d = dump("--demo table --dump --out " + out.string());
    ASSERT_TRUE(d.is_object());
    Png png(out);
    ASSERT_NE(png.s, nullptr);
    EXPECT_EQ(png.s->w, 1364);
    EXPECT_EQ(png.s->h, 768);
    const Json& scene = d["scene"];
    for (const char* name : {"table_bg", "out_card_btn", "player_node_0"})
        EXPECT_NE(findNode(scene, name), nullptr) << name;
    const Json* hand = findNode(scene, "demo_hand_cards");
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ((*hand)["children"].size(), 11u);
    for (int view = 0; view < 5; ++view) {
        const Json* row = findNode(scene, "demo_out_cards_" + std::to_string(view));
        ASSERT_NE(row, nullptr) << view;
        EXPECT_GE((*row)["children"].size(), 2u) << view;
    }
    const Json* clock = findNode(scene, "demo_clock");
    ASSERT_NE(clock, nullptr);
    EXPECT_EQ((*clock)["type"], "TukClockNode");
}

// The room-creation dialog over the hall's backdrop, as its entry opens it: game 340 selected,
// the start rules, and the dialog taking the whole screen.
TEST_F(PreviewCommand, GameBoxDemoShowsTheDialogWithTheStartRules) {
    const fs::path out = dir / "gamebox.png";
    Json d = dump("--demo gamebox --width 1024 --height 768 --dump --out " + out.string());
    ASSERT_TRUE(d.is_object());
    Png png(out);
    ASSERT_NE(png.s, nullptr);
    EXPECT_EQ(png.s->w, 1024);
    const Json& scene = d["scene"];
    EXPECT_NE(findNode(scene, "demo_hall_backdrop"), nullptr);
    const Json* dialog = findNode(scene, "GameBoxLayer");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ((*dialog)["type"], "GameBoxLayer");
    const Json* game = findNode(*dialog, "game_item_340");
    ASSERT_NE(game, nullptr);
    EXPECT_EQ((*game)["enabled"], false) << "the selected game's look";
    for (const char* name : {"score_checkBox_0", "round_checkBox_0"}) {
        const Json* box = findNode(*dialog, name);
        ASSERT_NE(box, nullptr) << name;
        EXPECT_EQ((*box)["selected"], true) << name;
    }
    for (const char* name : {"score_checkBox_1", "score_checkBox_2", "round_checkBox_1", "round_checkBox_2"})
        EXPECT_EQ((*findNode(*dialog, name))["selected"], false) << name;
    EXPECT_EQ((*findNode(*dialog, "roomcard_label"))["text"], "1");
}

}  // namespace
