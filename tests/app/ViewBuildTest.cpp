// Every view and dialog of the table and the hall binds its layout with the one policy: with one
// element renamed away in the package's layout, its build fails with an error naming the layout
// and the element, and nothing half-built is left to use.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/LayoutBinder.h"
#include "engine/ResourceHooks.h"
#include "engine/TextureCache.h"
#include "hall/HallScene.h"
#include "hall/HallSettingsLayer.h"
#include "hall/uibehave_1/GameBoxLayer.h"
#include "hall/uibehave_1/rules/GameBoxRuleLayer340.h"
#include "tuk/views/PlayerInfoNode.h"
#include "tuk/views/TukChatLayer.h"
#include "tuk/views/TukClockNode.h"
#include "tuk/views/TukResultLayer.h"
#include "tuk/views/TukSceneBase.h"
#include "tuk/views/TukScenePlayer.h"

namespace {

// One row of the table. The result of build is discarded in each row, so a row is judged only by
// the exception that leaves build.
struct Case {
    const char* layout;
    const char* element;  // its first occurrence is renamed away
    const char* says;     // what the error says of it
    std::function<void()> build;
};

// The director, the file search paths, the resource hooks and the texture cache are shared by the
// whole process, so the fixture sets up and puts back this state around its test.
class ViewBuild : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Director::resetInstance();
        // Set after the reset, so that the size lands on the director instance the views are then
        // built under.
        engine::Director::getInstance().setWindowSize(1364, 768);
        engine::FileUtils::instance().setSearchPaths({TUK_RES_DIR});
    }
    void TearDown() override {
        engine::Director::resetInstance();
        // The hook Serve installs outlives the test body; left in place, it would hand the last
        // row's altered layout to later tests in the same process.
        engine::ResourceHooks::reset();
        engine::TextureCache::instance().removeAllTextures();
        engine::FileUtils::instance().reset();
    }
    // The package's files, with `file` read as `text`.
    static void Serve(const std::string& file, const std::string& text) {
        // The captures are copies because the hook is called after Serve has returned. Each call
        // replaces the hook before it, so one layout at a time is altered.
        engine::ResourceHooks::readText = [file, text](const std::string& f) -> std::optional<std::string> {
            if (f == file) return text;
            auto& files = engine::FileUtils::instance();
            // A file that is not found is answered as absent, which a reader can tell from a file
            // with empty text.
            if (files.lookup(f).empty()) return std::nullopt;
            return files.getStringFromFile(f);
        };
    }
};

TEST_F(ViewBuild, EachViewAndDialogFailsItsBuildWithoutAnElementNamingLayoutAndElement) {
    const Case cases[] = {
        {"ui/game_chat.csb", "send_chat_btn", "\"send_chat_btn\" (button) is missing from \"chat_layer_bg\"",
         [] { tuk::TukChatLayer::create(nullptr); }},
        {"ui/game_result.csb", "result_title", "\"result_title\" (image) is not a child of \"panel_bg\"",
         [] { tuk::TukResultLayer::create(nullptr); }},
        {"ui/game_result.csb", "player_name_3", "\"player_name_3\" (text) is missing from \"result_bg\"",
         [] { tuk::TukResultLayer::create(nullptr); }},
        {"ui/player_info.csb", "flee_rate", "\"flee_rate\" (text) is missing",
         [] { tuk::PlayerInfoNode::create(); }},
        {"ui/clock.csb", "timer_num_ta", "\"timer_num_ta\" (digit label) is missing from \"clock_bg\"",
         [] { tuk::TukClockNode::create(); }},
        {"ui/game_base.csb", "battery", "\"battery\" (progress bar) is missing from \"battery_bg\"",
         [] { tuk::ViewLayer::New<tuk::TukSceneBase>(std::make_shared<tuk::TukSceneBaseModule>()); }},
        {"ui/game_player.csb", "face_img", "\"face_img\" (image) is missing from \"player_node_0\"",
         [] { tuk::ViewLayer::New<tuk::TukScenePlayer>(std::make_shared<tuk::TukScenePlayerModule>()); }},
        {"ui/game_player.csb", "player_node_4", "\"player_node_4\" (node) is missing",
         [] { tuk::ViewLayer::New<tuk::TukScenePlayer>(std::make_shared<tuk::TukScenePlayerModule>()); }},
        {"ui/hall.csb", "settings_btn", "\"settings_btn\" (button) is missing",
         [] { hall::HallScene::create({}); }},
        {"ui/hall_settings.csb", "effects_plus_btn",
         "\"effects_plus_btn\" (button) is missing from \"settings_panel\"",
         [] { hall::HallSettingsLayer::create(); }},
        {"ui/game_box_create_layer.csb", "game_item",
         "\"game_item\" (button) is missing from \"gamebox_create_panel\"",
         [] { hall::GameBoxLayer::create(); }},
        {"ui/game_box_rule_340.csb", "roomcard_label",
         "\"roomcard_label\" (text) is missing from \"setting_bg\"",
         [] { hall::GameBoxRuleLayer340::create(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.layout) + ": " + c.element);
        std::string text = engine::FileUtils::instance().getStringFromFile(c.layout);
        // The closing quote makes the match exact: the pattern for battery does not stop at
        // battery_bg. The single space after the colon must match how the layout is written.
        const std::string written = std::string("\"name\": \"") + c.element + "\"";
        const size_t at = text.find(written);
        // A fatal check, since replace at npos would throw std::out_of_range. It ends the whole
        // test, so later rows are not tried.
        ASSERT_NE(at, std::string::npos);
        // Only the name changes: the node and its children stay, and the text is still well
        // formed, so the failure comes from looking the element up.
        text.replace(at, written.size(), "\"name\": \"renamed\"");
        Serve(c.layout, text);
        try {
            c.build();
            // Reached only when build returns normally. This failure is not fatal and the next row
            // still runs, while an exception of another type is not caught here and ends the test.
            ADD_FAILURE() << "built without " << c.element;
        } catch (const engine::ElementError& e) {
            const std::string what = e.what();
            // rfind from position 0 can match only at the start, so the message must begin with
            // the layout, as in "ui/clock.csb: element ".
            EXPECT_EQ(what.rfind(std::string(c.layout) + ": element ", 0), 0u) << what;
            EXPECT_NE(what.find(c.says), std::string::npos) << what;
        }
    }
}

}  // namespace
