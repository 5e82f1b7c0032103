/*
 * Builds small scenes in code or from a layout string, dumps them to JSON and compares the result
 * with values worked out by hand. Textures come from a stub hook, so image sizes and missing
 * images are decided here and not by files on disk. The hook is set before each test, and
 * describers, which are registered globally, are cleared after it. Each test needs a running scene
 * before it expects nodes in the dump; without one the scene entry is null. The last test sends
 * the same dump through a stream and a file to show that the text forms agree.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "EngineFixture.h"
#include "engine/Button.h"
#include "engine/ImageView.h"
#include "engine/LayoutLoader.h"
#include "engine/ResourceHooks.h"
#include "engine/SceneDump.h"
#include "engine/Sprite.h"
#include "engine/Text.h"
#include "engine/TextField.h"

using namespace engine;
using Json = SceneDump::Json;

namespace {

class SceneDumpTest : public enginetest::EngineTest {
protected:
    void SetUp() override {
        // The fixture's own setup comes first and the hook after it, so the stub is the loader in
        // force when the test body runs.
        EngineTest::SetUp();
        // 40 x 20 textures; names with "missing" are not found.
        ResourceHooks::texture = [](const std::string& file) -> std::shared_ptr<Texture2D> {
            // A null texture is what makes a node report imageMissing, as the button in the first
            // test does.
            if (file.find("missing") != std::string::npos) return nullptr;
            auto t = std::make_shared<Texture2D>();
            t->path = "/res/" + file;
            t->pixelsWide = 40;
            t->pixelsHigh = 20;
            return t;
        };
    }
    void TearDown() override {
        // Describers outlive the test that adds them. Without this call, the one that writes
        // "cards" would still run in the dumps of later tests.
        SceneDump::clearDescribers();
        EngineTest::TearDown();
    }
};

TEST_F(SceneDumpTest, ASmallSceneNodeByNode) {
    // The window size is set before the layer is created, because the layer's size and world box
    // are both expected to be 1600 x 768.
    director().setWindowSize(1600, 768);
    Scene* scene = runScene();
    auto dim = LayerColor::create({0, 0, 0, 128});
    dim->setName("dim");
    dim->setTag(7);
    // The layer is added before the table but with z 5, so finding it second in the dump proves
    // that children are sorted by z and not listed as added.
    scene->addChild(dim, 5);

    auto table = Node::create();
    table->setName("table");
    table->setPosition(100, 50);
    table->setScale(2);
    // Cascading passes the table's opacity on to its children: a flag at 255 is shown at 255 * 102
    // / 255 = 102, while its own opacity stays 255.
    table->setCascadeOpacityEnabled(true);
    table->setOpacity(102);
    scene->addChild(table);

    auto flag = Sprite::create("images/flag.png");
    flag->setName("flag");
    flag->setAnchorPoint({0.5f, 0.5f});
    flag->setPosition(10, 10);
    table->addChild(flag);

    auto title = ui::Text::create("你好", "", 20);
    title->setName("title_text");
    title->setVisible(false);
    title->setColor({255, 0, 0});
    // The two values differ beyond the second decimal, yet both must come out as 0.33.
    title->setPosition(0.333f, 1.f / 3);
    table->addChild(title);

    auto ok = ui::Button::create("images/missing_ok.png");
    ok->setName("ok_btn");
    ok->setTitleText("OK");
    ok->setEnabled(false);
    ok->setTouchEnabled(true);
    ok->setScale(1.5f, 0.5f);
    table->addChild(ok);

    auto secret = ui::TextField::create();
    secret->setName("password_field");
    secret->setPasswordEnabled(true);
    secret->setString("hunter2");
    table->addChild(secret);

    const Json d = SceneDump::dumpRunningScene();
    EXPECT_EQ(d["format"], "tuk-scene-dump");
    EXPECT_EQ(d["visibleSize"], Json::parse("[1600, 768]"));
    const Json& s = d["scene"];
    EXPECT_EQ(s["type"], "Scene");
    ASSERT_EQ(s["children"].size(), 2u);
    // Drawing order: the table (z 0) below the dimming layer (z 5).
    EXPECT_EQ(s["children"][0]["name"], "table");
    // Comparing the whole object makes an extra key fail as surely as a wrong value, so this layer
    // must carry no scale, image or displayedOpacity.
    EXPECT_EQ(s["children"][1], Json::parse(R"({
        "type": "LayerColor", "name": "dim", "tag": 7, "visible": true, "position": [0, 0],
        "anchor": [0, 0], "size": [1600, 768], "z": 5, "world": [0, 0, 1600, 768], "opacity": 128,
        "color": [0, 0, 0], "children": []})"));

    const Json& t = s["children"][0];
    EXPECT_EQ(t["scale"], 2);
    EXPECT_EQ(t["opacity"], 102);
    // The flag's world box follows from its anchor: its left edge is 10 - 0.5 * 40 = -10 in the
    // table, giving 100 + 2 * -10 = 80, and its bottom edge is 10 - 0.5 * 20 = 0, giving 50.
    ASSERT_EQ(t["children"].size(), 4u);
    // A 40 x 20 sprite centred at (10, 10) in a node at (100, 50) scaled twice.
    EXPECT_EQ(t["children"][0], Json::parse(R"({
        "type": "Sprite", "name": "flag", "tag": -1, "visible": true, "position": [10, 10],
        "anchor": [0.5, 0.5], "size": [40, 20], "world": [80, 50, 80, 40], "opacity": 255,
        "displayedOpacity": 102, "image": "images/flag.png", "children": []})"));
    const Json& text = t["children"][1];
    EXPECT_EQ(text["visible"], false);
    EXPECT_EQ(text["text"], "你好");
    EXPECT_EQ(text["color"], Json::parse("[255, 0, 0]"));
    EXPECT_EQ(text["position"], Json::parse("[0.33, 0.33]")) << "hundredths";
    EXPECT_EQ(text["enabled"], true);
    EXPECT_EQ(text["touchEnabled"], false);
    const Json& button = t["children"][2];
    EXPECT_EQ(button["enabled"], false);
    EXPECT_EQ(button["touchEnabled"], true);
    EXPECT_EQ(button["text"], "OK");
    EXPECT_EQ(button["image"], "images/missing_ok.png");
    EXPECT_EQ(button["imageMissing"], true);
    // Unequal factors are written as a pair, whereas the table's equal ones above gave the single
    // number 2.
    EXPECT_EQ(button["scale"], Json::parse("[1.5, 0.5]"));
    const Json& field = t["children"][3];
    EXPECT_NE(field["text"], "hunter2") << "a password never shows in a dump";
    EXPECT_FALSE(field.contains("image"));
}

TEST_F(SceneDumpTest, ALoadedLayoutKeepsItsNamesAndPlaces) {
    Scene* scene = runScene();
    auto root = LayoutLoader::createNodeFromString(R"({"format": "tuk-layout", "version": 1, "root":
        {"type": "Node", "name": "clock_root", "children": [
          {"type": "ImageView", "name": "clock_bg", "image": "images/clock_bg.png", "anchor": [0.5, 0.5],
           "children": [
             {"type": "Text", "name": "timer_num", "text": "15", "position": [20, 10]}]}]}})",
                                                   "clock.csb");
    root->setPosition(682, 400);
    scene->addChild(root);
    const Json d = SceneDump::dumpRunningScene();
    const Json& r = d["scene"]["children"][0];
    EXPECT_EQ(r["name"], "clock_root");
    const Json& bg = r["children"][0];
    EXPECT_EQ(bg["type"], "ImageView");
    EXPECT_EQ(bg["image"], "images/clock_bg.png");
    EXPECT_FALSE(bg.contains("imageMissing"));
    // The image is centred on the root's origin, so its corner lies at 682 - 20 = 662 and 400 - 10
    // = 390.
    EXPECT_EQ(bg["world"], Json::parse("[662, 390, 40, 20]"));
    const Json& num = bg["children"][0];
    EXPECT_EQ(num["type"], "Text");
    EXPECT_EQ(num["text"], "15");
    // Its box in the scene: the face's corner plus its place, less the anchor's share of its size.
    const Json& w = num["world"];
    // The text's size depends on the font, so anchor and size are read back from the dump instead
    // of being fixed numbers.
    EXPECT_FLOAT_EQ(w[0].get<float>(),
                    662 + 20 - num["anchor"][0].get<float>() * num["size"][0].get<float>());
    EXPECT_FLOAT_EQ(w[1].get<float>(),
                    390 + 10 - num["anchor"][1].get<float>() * num["size"][1].get<float>());
}

TEST_F(SceneDumpTest, DescribersAddTheirKeys) {
    Scene* scene = runScene();
    auto n = Node::create();
    n->setName("hand");
    scene->addChild(n);
    // The name check keeps the key off the scene node, which the first expectation below confirms.
    SceneDump::addDescriber([](const Node& node, Json& out) {
        if (node.getName() == "hand") out["cards"] = Json::array({0x3C, 0x45});
    });
    const Json d = SceneDump::dumpRunningScene();
    EXPECT_FALSE(d["scene"].contains("cards"));
    EXPECT_EQ(d["scene"]["children"][0]["cards"], Json::parse("[60, 69]"));
}

TEST_F(SceneDumpTest, NoRunningSceneAndWritingOut) {
    // This must come before runScene, while there is still nothing running.
    EXPECT_TRUE(SceneDump::dumpRunningScene()["scene"].is_null());
    Scene* scene = runScene();
    // The byte 0xFF can't occur in valid UTF-8, so this string can't go into JSON text unchanged.
    auto t = ui::Text::create(std::string("bad \xff byte"), "", 20);
    scene->addChild(t);
    std::ostringstream out;
    ASSERT_TRUE(SceneDump::writeRunningScene(out));
    const Json back = Json::parse(out.str());
    // Equality also shows that the bad byte is replaced in the dump itself and not just while
    // writing, or the two strings would differ.
    EXPECT_EQ(back, SceneDump::dumpRunningScene()) << "the text reads back as the same dump";
    EXPECT_EQ(back["scene"]["children"][0]["type"], "Text");
    EXPECT_EQ(back["scene"]["children"][0]["text"], "bad \xEF\xBF\xBD byte") << "malformed UTF-8 is replaced";
    EXPECT_EQ(out.str().back(), '\n');

    // The process id keeps test runs going on at the same time from sharing a file.
    const auto path =
        std::filesystem::temp_directory_path() / ("scene-dump-" + std::to_string(::getpid()) + ".json");
    ASSERT_TRUE(SceneDump::writeRunningScene(path.string()));
    std::ifstream in(path);
    std::stringstream file;
    file << in.rdbuf();
    EXPECT_EQ(file.str(), out.str());
    std::filesystem::remove(path);
    // The parent folder doesn't exist, so the file can't be opened and the call must report
    // failure.
    EXPECT_FALSE(SceneDump::writeRunningScene("/nonexistent-folder/x/dump.json"));
}

}  // namespace
