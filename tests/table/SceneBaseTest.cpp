// The table scene as it is assembled, and its base layer: the clock and battery, the menu, the
// delegate button through a round, the back key with and without a dialog, the music.
#include <gtest/gtest.h>

#include "TableFixture.h"
#include "engine/Button.h"
#include "engine/LoadingBar.h"
#include "engine/SceneDump.h"
#include "engine/Text.h"
#include "engine/UserDefault.h"
#include "host/MessageBoxView.h"
#include "tuk/common/DialogLayer.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/models/GameClient.h"
#include "tuk/views/TukSceneBase.h"
#include "tuk/views/TukSceneGame.h"
#include "tuk/views/TukScenePlayer.h"
#include "wire/GameOpcode.h"

namespace {

using tabletest::TableFixture;

// Adds nothing to the fixture: it gives these tests their own suite name, while the table, the
// taps and the stepping of frames come from TableFixture.
class SceneBase : public TableFixture {};

TEST_F(SceneBase, TheLayersStackBaseThenTableThenSeatsAndDialogsGoOnTop) {
    StartTable();
    auto mgr = Mgr();
    auto* scene = engine::Director::getInstance().getRunningScene();
    ASSERT_EQ(scene->getChildrenCount(), 1u);
    EXPECT_EQ(scene->getChildren()[0].get(), mgr->_SceneBase);
    // Exactly three children are expected before any dialog exists, which is why the dialog is
    // added only at the end, where it has to come out last.
    const auto& layers = mgr->_SceneBase->getChildren();
    ASSERT_EQ(layers.size(), 3u);
    EXPECT_EQ(layers[0].get(), mgr->_SceneBase->GetLayoutRoot());
    EXPECT_EQ(layers[1].get(), mgr->_SceneGame);
    EXPECT_EQ(layers[2].get(), mgr->_ScenePlayer);
    // Every layer class was handed this visit's controller before its layer was made.
    EXPECT_EQ(mgr->_TukSceneBase->_BaseController.get(), table->Controller());
    EXPECT_EQ(mgr->_TukSceneGame->_BaseController.get(), table->Controller());
    EXPECT_EQ(mgr->_TukScenePlayer->_BaseController.get(), table->Controller());
    auto dialog = tuk::DiaLogLayer::create();
    // Taken before the move: afterwards the local pointer no longer owns the layer, and the
    // address is needed to recognise it among the children.
    auto* raw = dialog.get();
    mgr->_SceneBase->addChild(std::move(dialog));
    EXPECT_EQ(mgr->_SceneBase->getChildren().back().get(), raw);
}

TEST_F(SceneBase, TheTimeAndBatteryFollowTheHostWithinASecond) {
    struct Case {
        int hour, minute, battery;
        const char* shown;
    };
    StartTable();
    auto* time = dynamic_cast<engine::ui::Text*>(Named("time_text"));
    auto* battery = dynamic_cast<engine::ui::LoadingBar*>(Named("battery"));
    ASSERT_TRUE(time && battery);
    // The first case shows that single digits are padded (9 and 5 give "09:05"), the last that
    // midnight and an empty battery are shown as values, not as missing ones.
    for (const Case& c : {Case{9, 5, 57, "09:05"}, Case{21, 30, 100, "21:30"}, Case{0, 0, 0, "00:00"}}) {
        // The case is captured by copy because the source stays installed after this pass of the
        // loop, when the loop's own variable is gone.
        table->AppDelegate().SetClockSource([c] { return host::TimeOfDay{c.hour, c.minute}; });
        table->AppDelegate().SetBatterySource([c] { return c.battery; });
        Advance(1.0);
        EXPECT_EQ(time->getString(), c.shown);
        EXPECT_FLOAT_EQ(battery->getPercent(), float(c.battery)) << c.shown;
    }
}

TEST_F(SceneBase, TheMenuOpensAndClosesOnlyByItsButton) {
    StartTable();
    auto* option = Named("option_btn");
    auto* delegate = Named("delegate_btn");
    auto* exit = Named("exit_btn");
    // The delegate and exit buttons stand for the whole menu here: both are hidden at first, shown
    // by one tap and hidden by the next.
    ASSERT_TRUE(option && delegate && exit);
    EXPECT_FALSE(delegate->isVisible());
    EXPECT_FALSE(exit->isVisible());
    Tap(*option);
    EXPECT_TRUE(delegate->isVisible());
    EXPECT_TRUE(exit->isVisible());
    Tap(*option);
    EXPECT_FALSE(delegate->isVisible());
    EXPECT_FALSE(exit->isVisible());
}

TEST_F(SceneBase, TheDelegateButtonFollowsTheUsersPlayAndItsOwnClick) {
    std::vector<uint16_t> sent;
    StartTable();
    table->OnSent([&](const host::ClientPacket& p) { sent.push_back(p.GetSubOpcode()); });
    auto* delegate = dynamic_cast<engine::ui::Button*>(Named("delegate_btn"));
    ASSERT_TRUE(delegate);
    EXPECT_FALSE(delegate->isEnabled());  // not playing yet
    table->Controller()->SendReady();
    tuk::GameClient* client = table->Client();
    // At most 30 seconds of table time in frames of 1/60; scene 0 means that no round has begun,
    // so the assert below tells a timeout from a start.
    for (int i = 0; i < 60 * 30 && client->GetGameScene() == 0; ++i) Advance(1.0 / 60);
    ASSERT_NE(client->GetGameScene(), 0) << "no round started";
    EXPECT_TRUE(delegate->isEnabled());
    // The delegate button sits in the closed menu, so the menu has to be opened before it can be
    // tapped.
    Tap(*Named("option_btn"));
    Tap(*delegate);
    // The click itself disables the button; the server's confirmation is waited for only further
    // down.
    EXPECT_FALSE(delegate->isEnabled());
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back(), tuk::GameOpcode::SUB_C_TRUSTEE);
    // The server confirms and later ends the trusteeship: only the end gives the button back.
    const uint16_t me = client->MySelfChairId();
    for (int i = 0; i < 60 * 5 && !client->_Delegated[me]; ++i) Advance(1.0 / 60);
    ASSERT_TRUE(client->_Delegated[me]);
    EXPECT_FALSE(delegate->isEnabled());
    // Sent through the client, since the disabled button cannot be used to end the trusteeship.
    client->SendGameDelegate(false);
    for (int i = 0; i < 60 * 5 && client->_Delegated[me]; ++i) Advance(1.0 / 60);
    ASSERT_FALSE(client->_Delegated[me]);
    EXPECT_TRUE(delegate->isEnabled());
}

TEST_F(SceneBase, ARejoinInTrusteeshipLeavesTheDelegateButtonDisabled) {
    StartTable();
    table->Controller()->SendReady();
    for (int i = 0; i < 60 * 30 && table->Client()->GetGameScene() == 0; ++i) Advance(1.0 / 60);
    ASSERT_NE(table->Client()->GetGameScene(), 0) << "no round started";
    table->DropLink();
    Advance(1.0);
    table->Rejoin();
    for (int i = 0; i < 600 && !SceneUp(); ++i) Advance(1.0 / 60);
    ASSERT_TRUE(SceneUp());
    Advance(0.5);  // the table as it stands has arrived
    // Client and chair are read after the rejoin, not carried over from before the link dropped.
    tuk::GameClient* client = table->Client();
    const uint16_t me = client->MySelfChairId();
    // Keeps the index into the five seats' flags in range, and stops the test if the user has no
    // valid chair.
    ASSERT_LT(me, 5);
    ASSERT_TRUE(client->_Delegated[me]) << "the server's trustee holds the seat";
    auto* delegate = dynamic_cast<engine::ui::Button*>(Named("delegate_btn"));
    ASSERT_TRUE(delegate);
    EXPECT_FALSE(delegate->isEnabled());
}

// Follows the whole way out: back key, confirmation, OK, then up to two seconds of frames for the
// visit to end, after which neither the scene manager's module nor the table's root node may
// remain.
TEST_F(SceneBase, TheBackKeyAsksToLeaveAndLeavingEndsTheVisit) {
    StartTable();
    BackKey();
    auto* box = Named("MessageBoxLayer");
    ASSERT_TRUE(box) << "no confirmation shown";
    auto* ok = Named(host::MessageBoxNode::OK_NAME);
    ASSERT_TRUE(ok);
    Tap(*ok);
    for (int i = 0; i < 120 && !table->VisitEnded(); ++i) Advance(1.0 / 60);
    EXPECT_TRUE(table->VisitEnded());
    EXPECT_FALSE(tuk::IsModuleLoaded(tuk::TukSceneMgrModule::KEY));
    EXPECT_FALSE(Named("game_base"));
}

// The box of the first node of that name in a dump of the running scene, as [x, y, w, h] in the
// scene's design coordinates; empty when there is none.
std::vector<float> DumpedBox(const engine::SceneDump::Json& node, const std::string& name) {
    // The node is tried before its children, so the outermost match wins; a node without a name
    // compares as the empty string.
    if (node.value("name", "") == name) return node.at("world").get<std::vector<float>>();
    if (node.contains("children"))
        for (const auto& child : node.at("children"))
            if (auto box = DumpedBox(child, name); !box.empty()) return box;
    // Empty means not found, and makes the caller's loop go on to the next sibling. A box of zero
    // size still holds four numbers and so counts as found.
    return {};
}

TEST_F(SceneBase, AfterAResizeDialogsFitTheRunningSceneAndTheNextSceneTakesTheWindow) {
    StartTable();
    auto& director = engine::Director::getInstance();
    const engine::Size laidOut = director.getRunningScene()->getContentSize();
    ASSERT_FLOAT_EQ(laidOut.width, 1364);
    // The window is made 4:3 under the table, as the window loop reports it.
    director.resizeWindow(1024, 768);
    BackKey();
    const auto dump = engine::SceneDump::dumpRunningScene();
    // The running scene keeps the size it was laid out with; the new window must not reach it.
    EXPECT_EQ(dump.at("visibleSize").get<std::vector<float>>(), (std::vector<float>{1364, 768}));
    const auto layer = DumpedBox(dump.at("scene"), "MessageBoxLayer");
    EXPECT_EQ(layer, (std::vector<float>{0, 0, 1364, 768})) << "the backdrop covers the table";
    const auto panel = DumpedBox(dump.at("scene"), host::MessageBoxNode::PANEL_NAME);
    ASSERT_EQ(panel.size(), 4u) << "no confirmation shown";
    // Left edge plus half the width has to be 682, the middle of 1364: a panel 600 wide would
    // start at 382. Centred for the new window it would lie around 512 and fail.
    EXPECT_NEAR(panel[0] + panel[2] / 2, 1364 / 2.f, 0.5f) << "centred across the table";
    EXPECT_NEAR(panel[1] + panel[3] / 2, 768 / 2.f, 0.5f);
    EXPECT_GE(panel[0], 0);
    EXPECT_LE(panel[0] + panel[2], 1364) << "whole";
    // Leaving: the hall's screen that follows is laid out for the window as it is now.
    Tap(*Named(host::MessageBoxNode::OK_NAME));
    for (int i = 0; i < 120 && !table->VisitEnded(); ++i) Advance(1.0 / 60);
    ASSERT_TRUE(table->VisitEnded());
    // Only the scene that follows takes the new width, 1024 instead of 1364.
    EXPECT_FLOAT_EQ(director.getRunningScene()->getContentSize().width, 1024);
    EXPECT_FLOAT_EQ(director.getVisibleSize().width, 1024);
}

TEST_F(SceneBase, ATableBuiltAfterAResizeUnderTheLoadingScreenIsLaidOutForTheNewWindow) {
    auto& director = engine::Director::getInstance();
    // The table is built and started by hand because the resize has to fall between Start and the
    // moment the table's scene is up.
    table = std::make_unique<tuk::table::RunningTable>(tuk::table::TableOptions{});
    table->Start();
    ASSERT_TRUE(director.getRunningScene());
    director.resizeWindow(1024, 768);
    for (int i = 0; i < 600 && !SceneUp(); ++i) table->Step(1.0 / 60);
    ASSERT_TRUE(SceneUp());
    const auto dump = engine::SceneDump::dumpRunningScene();
    EXPECT_EQ(DumpedBox(dump.at("scene"), "game_base"), (std::vector<float>{0, 0, 1024, 768}));
}

TEST_F(SceneBase, WithADialogOpenTheBackKeyClosesTheDialogInstead) {
    StartTable();
    auto dialog = tuk::DiaLogLayer::create();
    dialog->setName("a_dialog");
    Mgr()->_SceneBase->addChild(std::move(dialog));
    BackKey();
    Advance(0.1);
    // The key is used up by the dialog: it goes, no confirmation appears and the visit continues.
    EXPECT_FALSE(Named("a_dialog"));
    EXPECT_FALSE(Named("MessageBoxLayer"));
    EXPECT_FALSE(table->VisitEnded());
}

TEST_F(SceneBase, TheMusicLoopsAtTheChosenVolume) {
    struct Case {
        int music;  // -1: not set
        float volume;
    };
    // An unset key gives half volume, while a stored 0 is a real choice and means silence; 80 is a
    // percentage and becomes 0.8.
    for (const Case& c : {Case{-1, 0.5f}, Case{0, 0.f}, Case{80, 0.8f}}) {
        SCOPED_TRACE(c.music);
        if (c.music >= 0)
            engine::UserDefault::instance().setIntegerForKey("sound-bg", c.music);
        else
            engine::UserDefault::instance().deleteValueForKey("sound-bg");
        // The setting is stored before the table starts, so the music is checked as it first
        // plays. Effects stay at full volume whatever the music's setting.
        StartTable();
        EXPECT_FLOAT_EQ(Audio().getMusicVolume(), c.volume);
        EXPECT_FLOAT_EQ(Audio().getEffectsVolume(), 1.f);
        EXPECT_EQ(Audio().musicPath().find("sound/game_background.mp3") != std::string::npos, true);
        EXPECT_TRUE(Audio().isMusicLooping());
        // Each pass needs a fresh start within one test. The table is destroyed first, while the
        // director, the loaded modules and the audio instance it ran with are still in place.
        table.reset();
        engine::Director::resetInstance();
        tuk::unRequireEx();
        engine::AudioEngine::setInstance(nullptr);
    }
}

}  // namespace
