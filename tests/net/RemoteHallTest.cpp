// The client of `tuk server` as a person sees it, with its views on a hand-ticked director: the
// hall scene with the server's figures, its ordinary-room button entering a table over the link,
// the menu's exit bringing the user back to the hall, the room-creation dialog asking the server
// for a game box that is paid and entered (its owner told the box's number at its table), the back
// key in the hall quitting.
#include <gtest/gtest.h>

#include <unistd.h>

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
#include "host/local/BoxRules.h"
#include "host/local/LocalPlaza.h"
#include "net/RemoteTable.h"
#include "tuk/common/FuncEx.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/controller/TukSceneMgr.h"
#include "tuk/main.h"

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
    EXPECT_EQ(table->HallView()->GetUser().roomCards, cards);

    // The back key in the hall asks, and a yes quits.
    engine::Director::getInstance().keyPressed(engine::KeyCode::Back);
    engine::Director::getInstance().keyReleased(engine::KeyCode::Back);
    ASSERT_TRUE(Run([&] { return !table->MessageBoxes().openBoxes().empty(); }, 5));
    table->MessageBoxes().openBoxes()[0]->answer(host::MSGBOX_RESULT_OK);
    ASSERT_TRUE(Run([&] { return table->Finished(); }, 5));
    EXPECT_EQ(server->Stats().closedForFaults, 0u);
}

}  // namespace
