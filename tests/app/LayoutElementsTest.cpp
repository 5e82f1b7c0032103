// The package's layouts hold every element the views look up, under its name, of the kind the
// view expects and in the parent it is looked up in; full-screen layouts follow the visible
// width; the one-shot animations end with nothing left on screen.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/CheckBox.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/ImageView.h"
#include "engine/LayoutLoader.h"
#include "engine/ListView.h"
#include "engine/LoadingBar.h"
#include "engine/ResourceHooks.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/SpriteFrameCache.h"
#include "engine/Text.h"
#include "engine/TextField.h"
#include "engine/TextureCache.h"

using namespace engine;

namespace {

// What a view needs an element to be. Some kinds name only a class, others a class plus a setting:
// a clickable image is an image view with touch enabled, a resizable one an image view with
// scale-9 enabled.
enum class Kind {
    Container,
    Button,
    Image,
    ClickableImage,
    ResizableImage,
    Text,
    Digits,
    Bar,
    List,
    Field,
    Check
};

// Words for the failure message in check(), set beside the node's own type name. A new kind needs
// a case here and in isKind.
const char* kindName(Kind k) {
    switch (k) {
        case Kind::Container:
            return "container";
        case Kind::Button:
            return "button";
        case Kind::Image:
            return "image";
        case Kind::ClickableImage:
            return "clickable image";
        case Kind::ResizableImage:
            return "resizable image";
        case Kind::Text:
            return "text";
        case Kind::Digits:
            return "digit label";
        case Kind::Bar:
            return "progress bar";
        case Kind::List:
            return "list view";
        case Kind::Field:
            return "text field";
        case Kind::Check:
            return "check box";
    }
    return "?";
}

// Tests the node's dynamic type, so a class derived from the expected one passes too. A null node
// gives false for every kind, because dynamic_cast of null is null.
bool isKind(Node* n, Kind k) {
    switch (k) {
        case Kind::Container:
            // A container may be of any node class; only its presence counts.
            return n != nullptr;
        case Kind::Button:
            return dynamic_cast<ui::Button*>(n);
        case Kind::Image:
            return dynamic_cast<ui::ImageView*>(n);
        case Kind::ClickableImage: {
            auto* i = dynamic_cast<ui::ImageView*>(n);
            // The cast result is tested first, so a node of another class gives false instead of
            // being dereferenced.
            return i && i->isTouchEnabled();
        }
        case Kind::ResizableImage: {
            auto* i = dynamic_cast<ui::ImageView*>(n);
            return i && i->isScale9Enabled();
        }
        case Kind::Text:
            return dynamic_cast<ui::Text*>(n);
        case Kind::Digits:
            return dynamic_cast<ui::TextAtlas*>(n);
        case Kind::Bar:
            return dynamic_cast<ui::LoadingBar*>(n);
        case Kind::List:
            return dynamic_cast<ui::ListView*>(n);
        case Kind::Field:
            return dynamic_cast<ui::TextField*>(n);
        case Kind::Check:
            return dynamic_cast<ui::CheckBox*>(n);
    }
    return false;
}

// One element: its name, the element it is looked up in ("" for the layout root; a path such as
// "player_node_2/chat_msg_bg" when the parent's name repeats in the layout) and whether it must
// be a direct child there or may be anywhere below it.
struct Element {
    std::string name;
    std::string parent;
    Kind kind;
    // Left out of most entries, which then demand a direct child. False accepts any depth, for
    // elements that stand inside a node the views do not name.
    bool direct = true;
};

class Layouts : public ::testing::Test {
protected:
    // The director is reset before the window size is set, so each test starts from the same 1364
    // by 768. The hooks are installed last but look up the caches and search paths only when a
    // layout is loaded.
    void SetUp() override {
        Director::resetInstance();
        Director::getInstance().setWindowSize(1364, 768);
        FileUtils::instance().setSearchPaths({TUK_RES_DIR});
        ResourceHooks::readText = [](const std::string& file) -> std::optional<std::string> {
            // A file that the search path does not hold is reported as absent, without trying to
            // read it.
            if (FileUtils::instance().lookup(file).empty()) return std::nullopt;
            return FileUtils::instance().getStringFromFile(file);
        };
        // Margins are measured to an element's box, which its image sizes.
        ResourceHooks::texture = [](const std::string& file) {
            return TextureCache::instance().addImage(file);
        };
        ResourceHooks::spriteFrame = [](const std::string& name) {
            return SpriteFrameCache::instance().getSpriteFrameByName(name);
        };
    }
    void TearDown() override {
        Director::resetInstance();
        // The hooks are static and would otherwise stay installed for whatever test runs next in
        // the process.
        ResourceHooks::reset();
        TextureCache::instance().removeAllTextures();
        FileUtils::instance().reset();
    }
    // Builds a new node tree at each call, so a test can look at a layout as authored, untouched
    // by earlier checks. The height is always 768; only the width varies.
    static std::shared_ptr<Node> load(const std::string& file, float width = 1364) {
        return LayoutLoader::createNode(file, {width, 768});
    }
    // Loads the layout once and looks up each element in turn. Both ASSERTs return from this
    // function only: the remaining elements are skipped, but the calling test goes on. A wrong
    // kind is an EXPECT, so the loop continues after it.
    static void check(const std::string& file, const std::vector<Element>& elements) {
        auto root = load(file);
        for (const Element& e : elements) {
            SCOPED_TRACE(file + ": " + e.name);
            Node* parent = root.get();
            // Walks the parent path one name at a time. For "player_node_2/chat_msg_bg" the slash
            // is at 13, so the first name is characters 0 to 12 and from becomes 14; the next
            // search finds no slash, min() turns npos into the length 25, and from becomes 26,
            // which ends the loop. An empty path never enters it and leaves the root as parent; a
            // name not found ends it with null.
            for (size_t from = 0; parent && from < e.parent.size();) {
                const size_t slash = std::min(e.parent.find('/', from), e.parent.size());
                parent = parent->findByName(e.parent.substr(from, slash - from));
                from = slash + 1;
            }
            ASSERT_NE(parent, nullptr) << "no parent " << e.parent;
            // The two lookups differ in depth: getChildByName sees only the parent's own children,
            // findByName searches everything below it.
            Node* n = e.direct ? parent->getChildByName(e.name) : parent->findByName(e.name);
            ASSERT_NE(n, nullptr) << "not found under " << (e.parent.empty() ? "the root" : e.parent);
            EXPECT_TRUE(isKind(n, e.kind)) << "a " << n->typeName() << ", expected a " << kindName(e.kind);
        }
    }
};

TEST_F(Layouts, SceneBase) {
    // The parents are part of what is checked: delegate_btn and exit_btn must be children of
    // option_btn, and battery must sit in battery_bg, not merely somewhere in the layout.
    check("ui/game_base.csb", {
                                  {"option_btn", "", Kind::Button},
                                  {"delegate_btn", "option_btn", Kind::Button},
                                  {"exit_btn", "option_btn", Kind::Button},
                                  {"chat_btn", "", Kind::Button},
                                  {"system_info_bg", "", Kind::Container},
                                  {"time_text", "system_info_bg", Kind::Text},
                                  {"battery_bg", "system_info_bg", Kind::Image},
                                  {"battery", "battery_bg", Kind::Bar},
                              });
}

TEST_F(Layouts, GameTable) {
    std::vector<Element> e = {
        {"help_info_text", "", Kind::Text},         {"cancel_delagate_img", "", Kind::ClickableImage},
        {"base_score_ta", "", Kind::Digits, false}, {"score_x2_flag", "", Kind::Image},
        {"no_big_cards_flag", "", Kind::Image},     {"paly_btns_node", "", Kind::Container},
    };
    // These six share the same parent and kind, so only the name varies. The parent is itself a
    // required element, listed above as paly_btns_node.
    for (const char* b : {"out_card_btn", "pass_btn", "prompt_card_btn", "no_big_cards_btn",
                          "show_black5_btn", "hide_black5_btn"})
        e.push_back({b, "paly_btns_node", Kind::Button});
    // The top seats' marks and badges stand in an unnamed node at their seat's share of the width.
    auto direct = [](int v) { return v != 2 && v != 3; };
    // One pass mark and one rank mark for each view id from 0 to 4. For 2 and 3 direct() gives
    // false, since a direct lookup at the root would miss marks that stand one node deeper.
    for (int v = 0; v < 5; ++v) {
        e.push_back({fmt::format("pass_flag_img_{}", v), "", Kind::Image, direct(v)});
        e.push_back({fmt::format("rank_flag_{}", v), "", Kind::Image, direct(v)});
    }
    // Starts at 1 because view 0 has no badge, which the last check of this test confirms.
    for (int v = 1; v < 5; ++v) {
        e.push_back({fmt::format("left_flag_img_{}", v), "", Kind::Image, direct(v)});
        // Every badge has a child with this same name, so it is looked up in its own badge; a
        // search from the root could not tell which seat is lacking one.
        e.push_back({"left_num_text", fmt::format("left_flag_img_{}", v), Kind::Text});
    }
    check("ui/game_main.csb", e);
    // The user's own seat has no card-count badge.
    EXPECT_EQ(load("ui/game_main.csb")->findByName("left_flag_img_0"), nullptr);
}

TEST_F(Layouts, PlayerSeats) {
    std::vector<Element> e = {
        {"ready_flag_img_0", "", Kind::Image},      {"banker_flag", "", Kind::Image},
        {"black5_flag", "", Kind::Image},           {"middle_node", "", Kind::Container},
        {"ready_btn", "middle_node", Kind::Button}, {"match_table_btn", "middle_node", Kind::Button},
    };
    // The parts each seat must have, listed once and required of all five. Their names repeat from
    // seat to seat, so they are always looked up in a seat's own node.
    const std::pair<const char*, Kind> seat[] = {
        {"face_img", Kind::ClickableImage},
        {"face_normal_bg", Kind::Image},
        {"face_banker_bg", Kind::Image},
        {"player_name_text", Kind::Text},
        {"score_value_text", Kind::Text},
        {"score_img", Kind::Image},
        {"gold_img", Kind::Image},
        {"banker_flag_img", Kind::Image},
        {"show_black5_flag_img", Kind::Image},
        {"ready_flag_img", Kind::Image},
        {"offline_flag_img", Kind::Image},
        {"chat_msg_bg", Kind::ResizableImage},
    };
    // Each pass adds 14 entries: the seat node, its 12 parts and the text in the bubble. With the
    // six above, 76 elements are checked.
    for (int v = 0; v < 5; ++v) {
        const std::string node = fmt::format("player_node_{}", v);
        e.push_back({node, "", Kind::Container});
        for (auto& [name, kind] : seat) e.push_back({name, node, kind});
        // The bubble holds its text, in each seat.
        e.push_back({"msg_text", node + "/chat_msg_bg", Kind::Text, false});
    }
    check("ui/game_player.csb", e);
    // A face's tag is its view id plus 1.
    auto root = load("ui/game_player.csb");
    // The exact tags matter, not just that they differ: player_node_0 must hold a face tagged 1
    // and player_node_4 one tagged 5.
    for (int v = 0; v < 5; ++v)
        EXPECT_EQ(root->findByName(fmt::format("player_node_{}", v))->getChildByName("face_img")->getTag(),
                  v + 1);
}

TEST_F(Layouts, RoundResult) {
    std::vector<Element> e = {
        {"panel_bg", "", Kind::Image},
        {"result_title", "panel_bg", Kind::Image},
        {"continue_btn", "panel_bg", Kind::Button},
        {"result_info_img", "panel_bg", Kind::ClickableImage},
        {"result_bg", "panel_bg", Kind::Image},
        {"ready_btn", "result_bg", Kind::Button},
        {"match_table_btn", "result_bg", Kind::Button},
    };
    // The name player_score_ plus index occurs twice, once in panel_bg and once in result_bg,
    // which is itself a child of panel_bg. Both entries keep the direct lookup; a deep search from
    // panel_bg could be satisfied by the inner label while the outer one is missing.
    for (int i = 0; i < 5; ++i) {
        e.push_back({fmt::format("player_score_{}", i), "panel_bg", Kind::Digits});
        e.push_back({fmt::format("player_name_{}", i), "result_bg", Kind::Text});
        e.push_back({fmt::format("player_ranking_{}", i), "result_bg", Kind::Text});
        e.push_back({fmt::format("player_score_{}", i), "result_bg", Kind::Digits});
        e.push_back({fmt::format("flag_banker_{}", i), "result_bg", Kind::Image});
        e.push_back({fmt::format("flag_black5_{}", i), "result_bg", Kind::Image});
    }
    check("ui/game_result.csb", e);
    // The table opens only on request.
    EXPECT_FALSE(load("ui/game_result.csb")->findByName("result_bg")->isVisible());
}

TEST_F(Layouts, Dialogs) {
    check("ui/game_chat.csb", {
                                  {"chat_layer_bg", "", Kind::Container},
                                  {"send_chat_btn", "chat_layer_bg", Kind::Button, false},
                                  {"chat_list_view", "chat_layer_bg", Kind::List, false},
                                  {"chat_text_bg", "chat_layer_bg", Kind::Image, false},
                                  {"chat_msg_textField", "chat_layer_bg", Kind::Field, false},
                                  // The entry field takes the template's place in its frame.
                                  {"chat_msg_textField", "chat_layer_bg/chat_text_bg", Kind::Field, false},
                              });
    // The list's first item is the template: a text label.
    auto chat = load("ui/game_chat.csb");
    // Looked up by name and type together, because the item calls below belong to the list view.
    auto* list = chat->findByName<ui::ListView>("chat_list_view");
    // An ASSERT, so that item 0 is never asked of an empty list.
    ASSERT_GT(list->getItemCount(), 0u);
    EXPECT_TRUE(dynamic_cast<ui::Text*>(list->getItem(0)));

    // These labels are accepted at any depth, so the layout can be regrouped freely as long as the
    // five names stay.
    std::vector<Element> info;
    for (const char* t : {"nick", "wealth", "win_round", "lose_round", "flee_rate"})
        info.push_back({t, "", Kind::Text, false});
    check("ui/player_info.csb", info);
    auto infoRoot = load("ui/player_info.csb");
    // The labels must be authored empty; any sample text left in the layout would show until a
    // view writes over it.
    for (const char* t : {"nick", "wealth", "win_round", "lose_round", "flee_rate"})
        EXPECT_EQ(infoRoot->findByName<ui::Text>(t)->getString(), "") << t;

    check("ui/clock.csb", {{"clock_bg", "", Kind::Image}, {"timer_num_ta", "clock_bg", Kind::Digits}});
}

TEST_F(Layouts, RoomCreation) {
    check("ui/game_box_create_layer.csb",
          {
              {"gamebox_create_panel", "", Kind::Container},
              {"back_btn", "gamebox_create_panel", Kind::Button, false},
              {"create_btn", "gamebox_create_panel", Kind::Button, false},
              {"create_panel", "gamebox_create_panel", Kind::Container, false},
              {"game_list", "gamebox_create_panel", Kind::List, false},
              {"game_item", "gamebox_create_panel", Kind::Button, false},
          });
    std::vector<Element> rule = {{"setting_bg", "", Kind::Container},
                                 {"roomcard_label", "setting_bg", Kind::Text, false}};
    // Three score boxes and three round boxes, numbered 0 to 2. The numbers are part of the names
    // by which the boxes are looked up, so renumbering them in the layout breaks the lookup.
    for (int i = 0; i < 3; ++i) {
        rule.push_back({fmt::format("score_checkBox_{}", i), "setting_bg", Kind::Check, false});
        rule.push_back({fmt::format("round_checkBox_{}", i), "setting_bg", Kind::Check, false});
    }
    check("ui/game_box_rule_340.csb", rule);
    auto root = load("ui/game_box_rule_340.csb");
    // The text the layout itself carries, read from a fresh load before any dialog code could
    // change it.
    EXPECT_EQ(root->findByName<ui::Text>("roomcard_label")->getString(), "1");
}

// Laid out at two widths, the elements tied to the right edge move with it, those in the
// middle by half as much, those tied to the left not at all, and the top seats' by their share.
TEST_F(Layouts, FullScreenLayoutsFollowTheVisibleWidth) {
    struct Case {
        const char* file;
        const char* element;
        // An element's movement divided by the growth in width. From 1024 to 1792 the width grows
        // by 768, so a share of 0.5 means 384 to the right, 0.685 means 526.08 and 0.315 means
        // 241.92. The last two add up to 1, which keeps the top seats mirrored about the middle.
        float share;  // of the width difference
    } cases[] = {
        {"ui/game_main.csb", "pass_flag_img_0", 0.5f},
        {"ui/game_main.csb", "pass_flag_img_1", 1.f},
        {"ui/game_main.csb", "pass_flag_img_2", 0.685f},
        {"ui/game_main.csb", "pass_flag_img_3", 0.315f},
        {"ui/game_main.csb", "left_flag_img_2", 0.685f},
        {"ui/game_main.csb", "left_flag_img_3", 0.315f},
        {"ui/game_main.csb", "paly_btns_node", 0.5f},
        {"ui/game_main.csb", "left_flag_img_1", 1.f},
        {"ui/game_base.csb", "option_btn", 1.f},
        {"ui/game_base.csb", "system_info_bg", 0.f},
        {"ui/game_base.csb", "table_bg", 0.5f},
        {"ui/game_player.csb", "player_node_1", 1.f},
        {"ui/game_player.csb", "player_node_2", 0.685f},
        {"ui/game_player.csb", "player_node_3", 0.315f},
        {"ui/game_player.csb", "player_node_4", 0.f},
        {"ui/game_player.csb", "middle_node", 0.5f},
        {"ui/game_result.csb", "panel_bg", 0.5f},
        {"ui/game_chat.csb", "chat_layer_bg", 1.f},
        {"ui/game_box_create_layer.csb", "gamebox_create_panel", 0.5f},
    };
    // Where an element stands on the screen (some stand in an unnamed node of their seat).
    auto at = [](Node& root, const char* name) {
        Node* n = root.findByName(name);
        // A position is relative to the parent, so the parent converts it. Comparing raw positions
        // would miss the movement of an element whose enclosing node is what moves.
        return n->getParent()->convertToWorldSpace(n->getPosition());
    };
    for (const Case& c : cases) {
        // The loaded tree is a temporary that lives until the end of this statement, long enough
        // to read the coordinate; only the float is kept.
        const float narrow = at(*load(c.file, 1024), c.element).x;
        const float wide = at(*load(c.file, 1792), c.element).x;
        EXPECT_NEAR(wide - narrow, c.share * (1792 - 1024), 0.01f) << c.file << " " << c.element;
    }
    // The played-card marks stand where the rows are: the top rows below the top seats' faces.
    auto main = load("ui/game_main.csb", 1600);
    // Checks the place itself, not just the movement: at width 1600 the mark stands at 0.685 of
    // the width, x = 1096, and the user's own mark below at half, x = 800.
    EXPECT_NEAR(at(*main, "pass_flag_img_2").x, 0.685f * 1600, 0.01f);
    EXPECT_FLOAT_EQ(at(*main, "pass_flag_img_0").x, 800);
    EXPECT_FLOAT_EQ(at(*main, "pass_flag_img_3").y, 555);
}

// The table's and the hall's backgrounds are authored wider than the design: up to that width they
// show as they are, cut at the sides; a wider window scales them up until they reach both edges.
TEST_F(Layouts, BackgroundsReachBothEdgesOfTheWidestWindow) {
    for (const auto& [file, name] :
         {std::pair{"ui/game_base.csb", "table_bg"}, std::pair{"ui/hall.csb", "hall_bg"}}) {
        // One width below the design, the design width itself and two above it, so both the
        // unscaled and the enlarged case can occur.
        for (float w : {1024.f, 1364.f, 1792.f, 1820.f}) {
            SCOPED_TRACE(std::string(name) + " at " + std::to_string(int(w)));
            auto root = load(file, w);
            Node* bg = root->findByName(name);
            ASSERT_NE(bg, nullptr);
            // The content size leaves the node's own scale out, so this is the authored width even
            // after the layout has enlarged the image.
            const float authored = bg->getContentSize().width;
            // The premise of the scale formula: with an image wider than 1364, both 1024 and 1364
            // must give a scale of exactly 1.
            ASSERT_GT(authored, 1364.f);
            // Never shrinks, and grows only as far as needed. An image authored 1600 wide would
            // keep scale 1 at 1364 and get 1820 / 1600 = 1.1375 at 1820.
            EXPECT_FLOAT_EQ(bg->getScale(), std::max(1.f, w / authored));
            // Opposite corners of the image in screen coordinates, with scale and position
            // applied. The left and bottom must lie at or beyond 0, the right and top at or beyond
            // the window, with 0.01 allowed for rounding.
            const Vec2 low = bg->convertToWorldSpace({0, 0});
            const Vec2 high =
                bg->convertToWorldSpace({bg->getContentSize().width, bg->getContentSize().height});
            EXPECT_LE(low.x, 0.01f);
            EXPECT_GE(high.x, w - 0.01f);
            EXPECT_LE(low.y, 0.01f);
            EXPECT_GE(high.y, 768 - 0.01f);
        }
    }
}

// The views show a one-shot animation and never hide it afterwards, so its last frame must
// leave nothing visible.
TEST_F(Layouts, OneShotAnimationsEndWithNothingShowing) {
    for (const char* file :
         {"animation/doubleScore/doubleScore.csb", "animation/bomb/bomb.csb",
          "animation/double_straight/double_straight.csb", "animation/single_straight/single_straight.csb",
          "animation/rocket/rocket.csb"}) {
        SCOPED_TRACE(file);
        // Each animation gets a fresh director and scene, so nothing of the previous one is still
        // running or showing.
        Director::resetInstance();
        auto scene = Scene::create();
        // Taken before the scene is moved into the director, since the local pointer must not be
        // used after that.
        Scene* raw = scene.get();
        Director::getInstance().runWithScene(std::move(scene));
        auto node = LayoutLoader::createNode(file);
        auto timeline = LayoutLoader::createTimeline(file);
        // Without a positive length the tick loops below would not run and the halfway check would
        // have no meaning.
        ASSERT_GT(timeline->getDuration(), 0);
        raw->addChild(node);
        node->runAction(timeline);
        // Starts at frame 0 with looping off; a looping timeline would begin again and never
        // settle on its last frame.
        timeline->gotoFrameAndPlay(0, false);
        int sprites = 0;
        int shownMidway = 0;
        // Visits a node and everything below it. With countShown true it adds up the sprites that
        // show; with false it expects each sprite to be hidden. It is a std::function because a
        // lambda held in auto could not call itself by name.
        std::function<void(Node&, bool)> walk = [&](Node& n, bool countShown) {
            if (dynamic_cast<Sprite*>(&n)) {
                ++sprites;
                // A sprite counts as hidden if it or an ancestor is invisible, or if its displayed
                // opacity is 0, so an animation may end by fading out as well as by switching
                // nodes off.
                const bool shown = n.isVisibleInTree() && n.getDisplayedOpacity() > 0;
                if (countShown)
                    shownMidway += shown;
                else
                    EXPECT_FALSE(shown) << n.getName() << " still shows at the end";
            }
            for (auto& c : n.getChildren()) walk(*c, countShown);
        };
        // Frames divided by frames per second. The cast keeps the fraction: 45 frames at 60 per
        // second give 0.75, where integer division would give 0.
        const float seconds = float(timeline->getDuration()) / timeline->getFps();
        for (float t = 0; t < seconds / 2; t += 1.f / 60) Director::getInstance().tick(1.f / 60);
        // The counterpart of the final check: an animation that never showed anything would also
        // end with nothing visible.
        walk(*node, true);
        EXPECT_GT(shownMidway, 0) << "nothing shows halfway";
        // Adds a full length to the half already played, about one and a half in all, so the
        // timeline is well past its last frame when the nodes are examined.
        for (float t = 0; t < seconds; t += 1.f / 60) Director::getInstance().tick(1.f / 60);
        // Cleared so that the count covers the final walk alone. If that walk met no sprite, none
        // of its expectations would have run and the test would prove nothing, hence the check
        // after it.
        sprites = 0;
        walk(*node, false);
        EXPECT_GT(sprites, 0);
    }
    // The black-five wait loops; its timeline runs as long as it is shown.
    auto wait = LayoutLoader::createTimeline("animation/show_black5/show_black5.csb");
    // Only the length is checked for this one, as it has no final state to examine.
    EXPECT_GT(wait->getDuration(), 0);
}

}  // namespace
