#include "app/PreviewDemos.h"

#include <spdlog/spdlog.h>

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>

#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/EditBox.h"
#include "engine/LayoutLoader.h"
#include "engine/LogText.h"
#include "engine/Scene.h"
#include "engine/SkeletonCache.h"
#include "engine/SkeletonNode.h"
#include "engine/SpriteFrameCache.h"
#include "hall/uibehave_1/CreateGameBox.h"
#include "host/MessageBoxView.h"
#include "host/testing/FakeHost.h"
#include "rules/GameShare.h"
#include "table/RunningTable.h"
#include "tuk/common/DialogLayer.h"
#include "tuk/common/EventEx.h"
#include "tuk/common/FuncEx.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/controller/EventDefine.h"
#include "tuk/models/GameClient.h"
#include "tuk/views/CardViewEx.h"
#include "tuk/views/PlayerInfoNode.h"
#include "tuk/views/TukChatLayer.h"
#include "tuk/views/TukClockNode.h"
#include "tuk/views/TukResultLayer.h"
#include "tuk/views/TukScenePlayer.h"
#include "wire/HostEnums.h"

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
// row: the right-hand seat's ends at W - 260, the left-hand seat's starts at 260, the top seats'
// lie in from those above them, the user's is in the middle above the hand.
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
        case 2:
            row->setAnchorPoint({1, 0.5f});
            row->setPosition(w - 380, 560);
            break;
        case 3:
            row->setAnchorPoint({0, 0.5f});
            row->setPosition(380, 560);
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

// The user's clock in the play buttons' band, between "pass" and "prompt", set to 15 seconds
// and ticked to 12.
void addClock(engine::Scene& scene) {
    auto clock = tuk::TukClockNode::create();
    clock->setName(DEMO_CLOCK_NAME);
    clock->setPosition(director().getVisibleSize().width / 2 - 90, 305);
    tuk::TukClockNode* raw = clock.get();
    scene.addChild(std::move(clock));
    director().tick(0.f);
    raw->setClockTime(tuk::Value(15));
    for (int i = 0; i < 3; ++i) director().tick(1.f);
}

std::unique_ptr<PreviewDemo> clockDemo() {
    engine::Scene* scene = runTable();
    if (!scene) return nullptr;
    addHand(*scene, false);
    addCircle(*scene);
    addClock(*scene);
    return std::make_unique<NothingToKeep>();
}

// Everything at once, the load of a busy frame: the hand with the pair raised, a row before
// every seat (the user's last play among them), the clock.
std::unique_ptr<PreviewDemo> tableDemo() {
    engine::Scene* scene = runTable();
    if (!scene) return nullptr;
    addHand(*scene, true);
    addPlayedRow(*scene, 0, {0x16, 0x26, 0x36});
    addPlayedRow(*scene, 1, {0x1a, 0x3a})->ShowBigFlag(true);
    addPlayedRow(*scene, 2, {0x19, 0x49});
    addPlayedRow(*scene, 3, {0x18, 0x28, 0x38, 0x48});
    addPlayedRow(*scene, 4, {0x17, 0x27});
    addClock(*scene);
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

// The table's own dialogs need a seated user and a controller: a recording stand-in for the hall
// with five players, the user in chair 2 (so chair c stands at view (c + 3) mod 5).
struct SeatedTableDemo : PreviewDemo {
    SeatedTableDemo() {
        const char* names[] = {"东家", "西家", "我自己", "南家", "北家"};
        for (uint16_t c = 0; c < 5; ++c) {
            auto user = host.AddUser(100 + c, names[c], c, host::UserStatus::US_SIT);
            if (c == 2) host.session.myself = user;
        }
        controller = std::make_shared<tuk::GameBaseController>();
    }
    // The dialogs' classes hold the controller, and the dialogs their classes: the controller must
    // go while the stand-in hall it was made on is still there.
    ~SeatedTableDemo() override {
        if (resultClass) resultClass->_BaseController.reset();
        if (chatClass) chatClass->_BaseController.reset();
        controller.reset();
    }
    host::fake::FakeHost host;
    std::shared_ptr<tuk::GameBaseController> controller;
    std::shared_ptr<tuk::TukResultLayerModule> resultClass;
    std::shared_ptr<tuk::TukChatLayerModule> chatClass;
};

// The round is over: the user won 12, the banker (chair 0) and the black-five holder (chair 3)
// lost; the result table is opened.
std::unique_ptr<PreviewDemo> resultDemo() {
    engine::Scene* scene = runTable();
    if (!scene) return nullptr;
    auto demo = std::make_unique<SeatedTableDemo>();
    tuk::GameResult result;
    const int32_t scores[] = {-6, -2, 12, -3, -1};
    const int ranks[] = {5, 2, 1, 4, 3};
    const char* names[] = {"东家", "西家", "我自己", "南家", "北家"};
    for (uint16_t c = 0; c < 5; ++c) result.entries[c] = {c, scores[c], ranks[c], names[c]};
    result.bankerChairId = 0;
    result.black5ChairId = 3;
    result.mySelfChairId = 2;
    auto module = demo->resultClass =
        tuk::requireEx<tuk::TukResultLayerModule>(tuk::TukResultLayerModule::KEY);
    module->_BaseController = demo->controller;
    auto dialog = module->New();
    dialog->SetResultInfo(result);
    dialog->OnResultInfoClick(nullptr);
    scene->addChild(std::move(dialog));
    director().tick(0.f);
    return demo;
}

// The chat dialog with a line being typed.
std::unique_ptr<PreviewDemo> chatDemo() {
    engine::Scene* scene = runTable();
    if (!scene) return nullptr;
    addHand(*scene, false);
    auto demo = std::make_unique<SeatedTableDemo>();
    auto module = demo->chatClass = tuk::requireEx<tuk::TukChatLayerModule>(tuk::TukChatLayerModule::KEY);
    module->_BaseController = demo->controller;
    auto dialog = module->New();
    if (dialog->_ChatMsgEditBox) dialog->_ChatMsgEditBox->setText("今晚决战到天亮！");
    scene->addChild(std::move(dialog));
    director().tick(0.f);
    return demo;
}

// The record of the player on the right-hand seat, as a click on the face opens it.
std::unique_ptr<PreviewDemo> playerInfoDemo() {
    engine::Scene* scene = runTable();
    if (!scene) return nullptr;
    addHand(*scene, false);
    host::GameUserInfo info;
    info.nickName = "南家的长长昵称";
    info.wealth = 123456;
    info.winRound = 37;
    info.lostRound = 21;
    info.fleeRate = 12.5;
    tuk::requireEx<tuk::PlayerInfoNodeModule>(tuk::PlayerInfoNodeModule::KEY);
    auto dialog = tuk::PlayerInfoNode::create();
    dialog->SetPlayerInfo(std::make_shared<host::GameUserRecord>(info));
    const engine::Size visible = director().getVisibleSize();
    dialog->setPosition(visible.width / 2, visible.height / 2);
    scene->addChild(std::move(dialog));
    director().tick(0.f);
    return std::make_unique<NothingToKeep>();
}

std::unique_ptr<PreviewDemo> matchDemo() {
    if (!engine::SkeletonCache::instance().load(MATCH_SKELETON_FILE)) return nullptr;
    engine::Scene* scene = runTable();
    if (!scene) return nullptr;
    // Between rounds the user asked for another table: the other seats are cleared, nothing of a
    // round is on the table, and the waiting animation turns above its middle as the seats view
    // shows it.
    for (const char* name : {"paly_btns_node", "help_info_text", "score_x2_flag"}) hideAll(*scene, name);
    for (int seat = 1; seat <= 4; ++seat) {
        const std::string n = std::to_string(seat);
        for (const char* prefix : {"player_node_", "pass_flag_img_", "rank_flag_", "left_flag_img_"})
            hideAll(*scene, prefix + n);
    }
    auto match = engine::SkeletonNode::create(MATCH_SKELETON_FILE);
    match->setName(DEMO_MATCH_NAME);
    match->setPosition(director().getVisibleSize().width / 2, 400);
    engine::SkeletonNode* raw = match.get();
    scene->addChild(std::move(match));
    director().tick(0.f);
    raw->play(0, true);
    for (int i = 0; i < 180; ++i) director().tick(1.f / 60);  // 3 s: half-way through its third turn
    return std::make_unique<NothingToKeep>();
}

// A running table of the embedded hall with its bots, shown with the table client's own views;
// the table takes its scene down before its hall when it goes.
struct SeatsDemo : PreviewDemo {
    std::unique_ptr<tuk::table::RunningTable> table;
};

tuk::TukScenePlayer* findSeatsView(const engine::Node& node) {
    for (const auto& child : node.getChildren()) {
        if (auto* view = dynamic_cast<tuk::TukScenePlayer*>(child.get())) return view;
        if (auto* view = findSeatsView(*child)) return view;
    }
    return nullptr;
}

void tapCentre(const engine::Node& node) {
    const engine::Rect box = node.getWorldBoundingBox();
    director().tap(engine::Vec2(box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2));
}

// Steps the table until done() holds, at most `seconds` of virtual time.
template <class P>
bool stepUntil(tuk::table::RunningTable& table, P done, double seconds) {
    for (double t = 0; t < seconds && !done(); t += 1.0 / 60) table.Step(1.0 / 60);
    return done();
}

std::unique_ptr<PreviewDemo> seatsDemo() {
    auto demo = std::make_unique<SeatsDemo>();
    demo->table = std::make_unique<tuk::table::RunningTable>(tuk::table::TableOptions{.seed = 3});
    auto& table = *demo->table;
    table.Start();
    tuk::TukScenePlayer* view = nullptr;
    const auto seated = [&] {
        auto* scene = director().getRunningScene();
        view = scene ? findSeatsView(*scene) : nullptr;
        return view && view->GetSeat(0)._Node->isVisible() && view->_ReadyBtn->isVisible();
    };
    if (!stepUntil(table, seated, 30)) {
        spdlog::error("preview demo: the user was not seated among the bots");
        return nullptr;
    }
    table.Advance(1.0);
    // The user gets ready; the bots are, so the round starts. The user hands the seat to the
    // server's trustee and the round is played up to its first plays.
    tapCentre(*view->_ReadyBtn);
    const auto playing = [&] {
        auto* client = table.Client();
        return client && client->GetGameScene() == tuk::GameShare::GAME_SCENE_PLAY;
    };
    if (!stepUntil(table, playing, 60)) {
        spdlog::error("preview demo: no round started");
        return nullptr;
    }
    table.Client()->SendGameDelegate(true);
    table.Advance(2.0);
    // The seats as the table view shows them during play: redrawn for the round under way, the
    // trusteeship of every chair handed to the server.
    tuk::EventEx::PostEvent(tuk::FrameEvent::SET_ALL_PLAYER);
    for (int chair = 0; chair < tuk::TukScenePlayer::PLAYER_COUNT; ++chair)
        if (table.Client()->_Delegated[static_cast<size_t>(chair)])
            tuk::EventEx::PostEvent(tuk::GameEvent::DELEGATE, chair, true);
    // Two bots talk: a quick phrase, and a line too long for its bubble.
    auto* ctrl = table.Controller();
    const host::TableId tableId = ctrl->_Table->GetTableId();
    table.Hall().BotSay(table.Hall().BotAt(tableId, ctrl->ViewToChair(1)), "快点吧，我等到花儿也谢了！");
    table.Hall().BotSay(table.Hall().BotAt(tableId, ctrl->ViewToChair(3)),
                        "各位，真不好意思，我要离开一会儿，马上就回来，大家先打着，回头再聊！");
    table.Advance(0.5);
    return demo;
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
    static const std::vector<std::string> names = {"cards", "clock",  "msgbox", "dialog",
                                                   "match", "result", "chat",   "playerinfo",
                                                   "seats", "table",  "gamebox"};
    return names;
}

std::unique_ptr<PreviewDemo> runPreviewDemo(const std::string& name) {
    if (name == "cards") return cardsDemo();
    if (name == "clock") return clockDemo();
    if (name == "msgbox") return msgboxDemo();
    if (name == "dialog") return dialogDemo();
    if (name == "match") return matchDemo();
    if (name == "result") return resultDemo();
    if (name == "chat") return chatDemo();
    if (name == "playerinfo") return playerInfoDemo();
    if (name == "seats") return seatsDemo();
    if (name == "table") return tableDemo();
    if (name == "gamebox") return gameboxDemo();
    spdlog::error("preview: no demo '{}'", engine::Escaped(name));
    return nullptr;
}

}  // namespace app
