// The client of `tuk server` as a person sees it, with its views on a hand-ticked director: the
// hall scene with the server's figures, its ordinary-room button entering a table over the link,
// the menu's exit bringing the user back to the hall, the room-creation dialog asking the server
// for a game box that is paid and entered (its owner told the box's number at its table), the back
// key in the hall quitting.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "NetFixture.h"
#include "engine/AudioEngine.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "engine/SkeletonCache.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "engine/UserDefault.h"
#include "hall/HallScene.h"
#include "host/MessageBoxView.h"
#include "local/BoxRules.h"
#include "local/LocalPlaza.h"
#include "net/RemoteTable.h"
#include "tuk/common/FuncEx.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/controller/TukSceneMgr.h"
#include "tuk/main.h"
#include "tuk/models/GameClient.h"

namespace {

class RemoteHall : public nettest::NetFixture {
protected:
    void SetUp() override {
        ResetEngine();
        _saved = tuk::StartupSettings();
        tuk::StartupSettings() = {"", TUK_RES_DIR, ""};
        _tmp = std::filesystem::temp_directory_path() / ("tuk-remote-hall-" + std::to_string(::getpid()));
        std::filesystem::remove_all(_tmp);
        engine::FileUtils::instance().setWritablePath((_tmp / "writable").string());
        engine::AudioEngine::setInstance(nullptr);
    }
    void TearDown() override {
        table.reset();
        ResetEngine();
        tuk::StartupSettings() = _saved;
        std::filesystem::remove_all(_tmp);
    }
    static void ResetEngine() {
        tuk::unRequireEx();
        engine::Director::resetInstance();
        engine::UserDefault::resetInstance();
        engine::SpriteFrameCache::instance().removeAll();
        engine::SkeletonCache::instance().removeAll();
        engine::TextureCache::instance().removeAllTextures();
        engine::FileUtils::instance().reset();
    }

    // Steps the table (and polls the server) until `done`, at most `seconds` of real time.
    bool Run(const std::function<bool()>& done, double seconds = 30) {
        return Until(
            [&] {
                table->Step(1.0 / 60);
                return done();
            },
            seconds);
    }
    bool SceneUp() const {
        auto mgr = tuk::TukSceneMgr::Running();
        return mgr && mgr->_SceneBase && table->Controller();
    }
    static engine::Node* Named(const char* name) {
        auto* scene = engine::Director::getInstance().getRunningScene();
        return scene ? scene->findByName(name) : nullptr;
    }
    // The node is there and it and every ancestor are visible: a person can see and tap it.
    static bool Shown(const char* name) {
        for (engine::Node* n = Named(name); n; n = n->getParent())
            if (!n->isVisible()) return false;
        return Named(name) != nullptr;
    }
    static void Tap(const char* name) {
        engine::Node* n = Named(name);
        ASSERT_NE(n, nullptr) << name;
        const engine::Rect r = n->getWorldBoundingBox();
        engine::Director::getInstance().tap({r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2});
    }
    // Leaves the table through the menu and its confirmation, then waits for the hall.
    void LeaveTable() {
        Tap("option_btn");
        Tap("exit_btn");
        ASSERT_TRUE(Run([&] { return !table->MessageBoxes().openBoxes().empty(); }, 5));
        table->MessageBoxes().openBoxes()[0]->answer(host::MSGBOX_RESULT_OK);
        ASSERT_TRUE(Run([&] { return table->HallView() != nullptr; })) << "not back in the hall";
    }

    std::unique_ptr<net::RemoteTable> table;
    std::filesystem::path _tmp;
    tuk::StartupFolders _saved;
};

TEST_F(RemoteHall, TheHallSceneEntersRoomsAndBoxesOverTheLink) {
    Start();
    net::RemoteTableOptions o;
    o.connect = {"127.0.0.1", port, "tess"};
    o.hall = true;
    table = std::make_unique<net::RemoteTable>(o);
    table->Start();
    ASSERT_TRUE(Run([&] { return table->HallView() != nullptr; })) << "the hall is not shown";
    EXPECT_TRUE(table->InHall());
    EXPECT_EQ(table->HallView()->GetUser().nickName, "tess");
    EXPECT_EQ(table->HallView()->GetUser().score, 1000);
    EXPECT_EQ(table->HallView()->GetUser().roomCards, host::local::kStartingRoomCards);
    const host::UserId id = table->Session().GetUserId();

    // A second tap before the room answers asks for nothing more (the server would take it for a
    // request made in the room, and close the link).
    Tap("ordinary_room_btn");
    table->Step(1.0 / 60);
    Tap("ordinary_room_btn");
    ASSERT_TRUE(Run([&] { return SceneUp(); })) << "the table scene was not built";
    EXPECT_FALSE(table->InHall());
    EXPECT_EQ(table->Session().GetRoomKind(), net::RoomKindWire::ORDINARY);
    ASSERT_NE(server->Hall().FindUser(id), nullptr);
    LeaveTable();
    EXPECT_EQ(table->Visits(), 1);
    EXPECT_FALSE(table->Finished());

    // A box through the room-creation dialog: the server takes its cost and seats the user in it.
    Tap("create_box_btn");
    ASSERT_NE(Named(host::GAMEBOX_DIALOG_NAME.data()), nullptr);
    Tap("create_btn");
    ASSERT_TRUE(Run([&] { return SceneUp() && table->Session().GetRoomKind() == net::RoomKindWire::BOX; }))
        << "the box was not entered";
    EXPECT_EQ(Named(host::GAMEBOX_DIALOG_NAME.data()), nullptr);
    const uint32_t box = table->Plaza().LastBox();
    EXPECT_NE(box, 0u);
    // At its table the owner is told the box's number, for friends to come in by.
    ASSERT_TRUE(Run([&] { return !table->MessageBoxes().openBoxes().empty(); }, 10)) << "no box number shown";
    EXPECT_NE(table->MessageBoxes().openBoxes()[0]->getText().find("包厢号" + std::to_string(box)),
              std::string::npos)
        << table->MessageBoxes().openBoxes()[0]->getText();
    table->MessageBoxes().openBoxes()[0]->answer(host::MSGBOX_RESULT_OK);
    table->Step(1.0 / 60);  // the answered box leaves the screen
    const uint32_t cards = server->RoomCards(id);
    EXPECT_LT(cards, host::local::kStartingRoomCards);
    LeaveTable();
    EXPECT_EQ(table->HallView()->GetUser().roomCards, host::local::kStartingRoomCards)
        << "left before its first round, the box gave its card back";

    // The back key in the hall asks, and a yes quits.
    engine::Director::getInstance().keyPressed(engine::KeyCode::Back);
    engine::Director::getInstance().keyReleased(engine::KeyCode::Back);
    ASSERT_TRUE(Run([&] { return !table->MessageBoxes().openBoxes().empty(); }, 5));
    table->MessageBoxes().openBoxes()[0]->answer(host::MSGBOX_RESULT_OK);
    ASSERT_TRUE(Run([&] { return table->Finished(); }, 5));
    EXPECT_EQ(server->Stats().closedForFaults, 0u);
}

// A box played to its end as a person plays it: trusteeship asked for from the menu once the play
// begins (the client then plays its turns by itself; a turn let pass is played by the server when
// its time, one second here, is out), ready and continue tapped between rounds, the table's notice
// at the end answered; back in the hall, the box's summary stands over it.
TEST_F(RemoteHall, ABoxPlayedToItsEndIsSummedUpOverTheHall) {
    auto options = nettest::FastServer();
    options.room.server.trusteeDelayMs = 0;  // the boxes' tables deal as the ordinary room's
    options.room.server.outCardSeconds = 1;
    Start(options);
    net::RemoteTableOptions o;
    o.connect = {"127.0.0.1", port, "uma"};
    o.hall = true;
    table = std::make_unique<net::RemoteTable>(o);
    table->Start();
    ASSERT_TRUE(Run([&] { return table->HallView() != nullptr; })) << "the hall is not shown";
    Tap("create_box_btn");
    Tap("create_btn");
    ASSERT_TRUE(Run([&] { return SceneUp() && table->Session().GetRoomKind() == net::RoomKindWire::BOX; }));
    bool delegated = false;
    int readies = 0;
    ASSERT_TRUE(Run(
        [&] {
            if (table->HallView()) return true;
            auto boxes = table->MessageBoxes().openBoxes();
            if (!boxes.empty()) {
                boxes[0]->answer(host::MSGBOX_RESULT_OK);  // the box's number, then the table's notice
            } else if (Shown("ready_btn")) {
                Tap("ready_btn");
                ++readies;
            } else if (Shown("continue_btn")) {
                Tap("continue_btn");
            } else if (!delegated && Shown("option_btn") && table->Client() &&
                       table->Client()->GetGameScene() == 3) {
                Tap("option_btn");
                if (Shown("delegate_btn")) {
                    Tap("delegate_btn");
                    delegated = true;
                }
            }
            return false;
        },
        120))
        << "the box did not end (" << readies << " readies)";
    // The summary over the hall, in the embedded hall's words.
    ASSERT_TRUE(Run([&] { return !table->MessageBoxes().openBoxes().empty(); }, 5));
    const std::string text = table->MessageBoxes().openBoxes()[0]->getText();
    EXPECT_EQ(text.rfind("包厢结束，共打了4局。", 0), 0u) << text;
    EXPECT_EQ(text, table->LastBoxSummary());
    EXPECT_NE(text.find("uma："), std::string::npos) << text;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text;
    EXPECT_EQ(table->HallView()->GetUser().roomCards, host::local::kStartingRoomCards - 1);
    EXPECT_EQ(server->Stats().closedForFaults, 0u);
}

}  // namespace

namespace {

// The hall's figure of people online is the server's, and changes in the hall shown (its scene is
// not built again for it) as people come; the embedded hall, never told, shows no such line.
TEST_F(RemoteHall, TheHallShowsItsPeopleOnlineAndFollowsThem) {
    auto options = nettest::FastServer();
    options.leaseRenewSeconds = 0.2;
    Start(options);
    net::RemoteTableOptions o;
    o.connect = {"127.0.0.1", port, "vera"};
    o.hall = true;
    table = std::make_unique<net::RemoteTable>(o);
    table->Start();
    ASSERT_TRUE(Run([&] { return table->HallView() && !table->HallView()->OnlineLine().empty(); }))
        << "no figure of people online";
    hall::HallScene* shown = table->HallView();
    EXPECT_EQ(shown->OnlineLine(), hall::HallScene::FormatOnline(1));
    ASSERT_NE(Named("hall_online_text"), nullptr);

    JoinHall("walt");
    JoinHall("xena");
    ASSERT_TRUE(Run([&] { return table->HallView()->OnlineLine() == hall::HallScene::FormatOnline(3); }))
        << table->HallView()->OnlineLine();
    EXPECT_EQ(table->HallView(), shown) << "the hall was built again for its figure";

    hall::HallScene* embedded = hall::HallScene::show({}, {.nickName = "me"});
    EXPECT_EQ(embedded->OnlineLine(), "");
}

}  // namespace
