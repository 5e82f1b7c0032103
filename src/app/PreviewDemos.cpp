#include "app/PreviewDemos.h"

#include <spdlog/spdlog.h>

#include <array>
#include <cstdint>
#include <exception>
#include <string_view>

#include "engine/Director.h"
#include "engine/LayoutLoader.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "hall/uibehave_1/CreateGameBox.h"
#include "host/HostEnums.h"
#include "host/MessageBoxView.h"
#include "tuk/common/DialogLayer.h"
#include "tuk/views/CardViewEx.h"
#include "tuk/views/TukClockNode.h"

namespace app {

namespace {

constexpr const char* HAND_IMAGE = "images/card/card-29602.png";
constexpr const char* OUT_IMAGE = "images/card/card-29601.png";

// Card bytes: the suit in the high nibble (1 diamonds, 2 clubs, 3 hearts, 4 spades), the value
// in the low one (1 ace ... d king).
// In the order the client keeps a dealt hand: strongest first (5, 3, 2, A, K ... 6, 4).
constexpr std::array<uint8_t, 11> HAND = {0x35, 0x13, 0x41, 0x2d, 0x1c, 0x4b, 0x3b, 0x29, 0x18, 0x46, 0x24};
constexpr std::array<uint8_t, 2> RAISED = {0x3b, 0x4b};  // the pair of jacks

engine::Director& director() {
    return engine::Director::getInstance();
}

// Hides every node of that name below `node` (each seat has its own "ready_flag_img").
void hideAll(engine::Node& node, std::string_view name) {
    for (const auto& child : node.getChildren()) {
        if (child->getName() == name) child->setVisible(false);
        hideAll(*child, name);
    }
}

// The three table layouts, stacked as the table scene stacks them, on a new running scene, with
// the card sheets in the frame cache as the preloader leaves them before the table is built.
engine::Scene* runTable() {
    for (const char* sheet :
         {"images/card/card-29601.plist", "images/card/card-29602.plist", "images/card/card-29603.plist"})
        engine::SpriteFrameCache::instance().addSpriteFramesWithFile(sheet);
    const engine::Size visible = director().getVisibleSize();
    auto scene = engine::Scene::create();
    for (const char* layout : {"ui/game_base.csb", "ui/game_main.csb", "ui/game_player.csb"}) {
        try {
            scene->addChild(engine::LayoutLoader::createNode(layout, visible));
        } catch (const std::exception& e) {
            spdlog::error("preview demo: {}", e.what());
            return nullptr;
        }
    }
    // The layouts' authored look is a snapshot for their own preview; mid-round, with the user to
    // play, the seats' ready marks and the ready and change-table buttons are gone.
    for (const char* name : {"middle_node", "ready_flag_img", "ready_flag_img_0"}) hideAll(*scene, name);
    engine::Scene* raw = scene.get();
    director().runWithScene(std::move(scene));
    return raw;
}

// The user's hand along the bottom of the table, as the table lays it out.
tuk::CardViewEx* addHand(engine::Scene& scene, bool raisePair) {
    const engine::Size visible = director().getVisibleSize();
    auto hand = tuk::CardViewEx::create()->CreateHandCards(HAND_IMAGE);
    hand->setName(DEMO_HAND_NAME);
    hand->setMinHoriSpace(50);
    hand->setTouchEnabled(true);
    hand->setPosition(visible.width / 2, 110);
    hand->setCards(HAND);
    if (raisePair)
        for (uint8_t card : RAISED) hand->setCardShoot(card, true);
    tuk::CardViewEx* raw = hand.get();
    scene.addChild(std::move(hand));
    return raw;
}

// A row of played cards of the seat shown at `view`, placed where the table puts that seat's
// row: the right-hand seat's ends at W - 260, the left-hand seat's starts at 260.
tuk::CardViewEx* addPlayedRow(engine::Scene& scene, int view, std::initializer_list<uint8_t> cards) {
    const float w = director().getVisibleSize().width;
    auto row = tuk::CardViewEx::create()->CreateOutCards(OUT_IMAGE);
    row->setName(DEMO_OUT_ROW_PREFIX + std::to_string(view));
    row->setMinHoriSpace(30);
    switch (view) {
        case 1:
            row->setAnchorPoint({1, 0.5f});
            row->setPosition(w - 260, 418);
            break;
        case 4:
            row->setAnchorPoint({0, 0.5f});
            row->setPosition(260, 418);
            break;
        default:
            row->setPosition(w / 2, 310);
            break;
    }
    row->setCards(std::vector<uint8_t>(cards));
    tuk::CardViewEx* raw = row.get();
    scene.addChild(std::move(row));
    return raw;
}

// The circle so far: the left-hand seat led a pair of sevens, the top seats finished first and
// passed (the layout's own marks), the right-hand seat beat it with a pair of tens, which wins
// the circle for now. The user is to play.
void addCircle(engine::Scene& scene) {
    addPlayedRow(scene, 4, {0x17, 0x27});
    addPlayedRow(scene, 1, {0x1a, 0x3a})->ShowBigFlag(true);
}

struct NothingToKeep : PreviewDemo {};

std::unique_ptr<PreviewDemo> cardsDemo() {
    engine::Scene* scene = runTable();
    if (!scene) return nullptr;
    addHand(*scene, true);
    addCircle(*scene);
    director().tick(0.f);
    return std::make_unique<NothingToKeep>();
}

std::unique_ptr<PreviewDemo> clockDemo() {
    engine::Scene* scene = runTable();
    if (!scene) return nullptr;
    addHand(*scene, false);
    addCircle(*scene);
    // The user's clock stands in the play buttons' band, between "pass" and "prompt".
    auto clock = tuk::TukClockNode::create();
    clock->setName(DEMO_CLOCK_NAME);
    clock->setPosition(director().getVisibleSize().width / 2 - 90, 305);
    tuk::TukClockNode* raw = clock.get();
    scene->addChild(std::move(clock));
    director().tick(0.f);
    raw->setClockTime(tuk::Value(15));
    for (int i = 0; i < 3; ++i) director().tick(1.f);  // 12 seconds left
    return std::make_unique<NothingToKeep>();
}

struct MessageBoxDemo : PreviewDemo {
    host::MessageBoxView view;
};

std::unique_ptr<PreviewDemo> msgboxDemo() {
    engine::Scene* scene = runTable();
    if (!scene) return nullptr;
    addHand(*scene, false);
    auto demo = std::make_unique<MessageBoxDemo>();
    director().tick(0.f);
    demo->view.present(std::make_shared<host::MessageBox>(
        "牌局正在进行中，现在离开将由系统代为出牌，输赢照常计算。确定要离开吗？", host::MSGBOX_TYPE_OK_CANCEL,
        nullptr));
    director().tick(0.f);
    return demo;
}

std::unique_ptr<PreviewDemo> dialogDemo() {
    engine::Scene* scene = runTable();
    if (!scene) return nullptr;
    // The round is over: the hands are empty, the result is shown.
    auto dialog = tuk::DiaLogLayer::create();
    dialog->setName(DEMO_DIALOG_NAME);
    try {
        dialog->addChild(engine::LayoutLoader::createNode("ui/game_result.csb", director().getVisibleSize()));
    } catch (const std::exception& e) {
        spdlog::error("preview demo: {}", e.what());
        return nullptr;
    }
    scene->addChild(std::move(dialog));
    director().tick(0.f);
    return std::make_unique<NothingToKeep>();
}

// The room-creation dialog as the add-in's entry opens it over the hall, here a plain backdrop.
std::unique_ptr<PreviewDemo> gameboxDemo() {
    auto scene = engine::Scene::create();
    auto backdrop = engine::LayerColor::create(engine::Color4B{46, 84, 120, 255});
    backdrop->setName(DEMO_HALL_BACKDROP_NAME);
    scene->addChild(std::move(backdrop));
    director().runWithScene(std::move(scene));
    if (!hall::CreateGameBox()) return nullptr;
    director().tick(0.f);
    return std::make_unique<NothingToKeep>();
}

}  // namespace

const std::vector<std::string>& previewDemoNames() {
    static const std::vector<std::string> names = {"cards", "clock", "msgbox", "dialog", "gamebox"};
    return names;
}

std::unique_ptr<PreviewDemo> runPreviewDemo(const std::string& name) {
    if (name == "cards") return cardsDemo();
    if (name == "clock") return clockDemo();
    if (name == "msgbox") return msgboxDemo();
    if (name == "dialog") return dialogDemo();
    if (name == "gamebox") return gameboxDemo();
    spdlog::error("preview: no demo '{}'", name);
    return nullptr;
}

}  // namespace app
