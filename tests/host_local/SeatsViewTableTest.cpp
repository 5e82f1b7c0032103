// The player seats view on a running table: the embedded hall, its bots and the user's real
// client with its views, headless on virtual time. The seats show the hall's users as they sit,
// a bot's chat line appears over its seat for six seconds, and the user's change-table button
// takes the user to another table with the waiting animation in between; in a game box only the
// ready button is offered.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/ImageView.h"
#include "engine/Scene.h"
#include "engine/SkeletonNode.h"
#include "engine/Text.h"
#include "table/RunningTable.h"
#include "tuk/common/FuncEx.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/views/TukScenePlayer.h"

namespace {

using host::local::RoomKind;
using tuk::TukScenePlayer;
using tuk::table::RunningTable;

constexpr double FRAME = 1.0 / 60;

TukScenePlayer* FindSeatsView(const engine::Node& node) {
    for (const auto& child : node.getChildren()) {
        if (auto* view = dynamic_cast<TukScenePlayer*>(child.get())) return view;
        if (auto* view = FindSeatsView(*child)) return view;
    }
    return nullptr;
}

TukScenePlayer* SeatsView() {
    auto* scene = engine::Director::getInstance().getRunningScene();
    return scene ? FindSeatsView(*scene) : nullptr;
}

// Steps until done() holds, at most `seconds` of virtual time.
bool StepUntil(RunningTable& table, const std::function<bool()>& done, double seconds) {
    for (double t = 0; t < seconds && !done(); t += FRAME) table.Step(FRAME);
    return done();
}

void TapAt(const engine::Node& node) {
    const engine::Rect box = node.getWorldBoundingBox();
    engine::Director::getInstance().tap(
        engine::Vec2(box.origin.x + box.size.width / 2, box.origin.y + box.size.height / 2));
}

bool AllSeatsShown(const TukScenePlayer& view) {
    for (int v = 0; v < TukScenePlayer::PLAYER_COUNT; ++v)
        if (!view.GetSeat(v)._Node->isVisible()) return false;
    return true;
}

// Each test starts on a fresh engine, with no scene of an earlier one still running.
// The scene is taken down before the table: its views hold the visit's controller, whose game
// client is built on the hall's session.
class SeatsOnARunningTable : public ::testing::Test {
protected:
    void SetUp() override { engine::Director::resetInstance(); }
    void TearDown() override {
        engine::Director::resetInstance();
        tuk::unRequireEx();
        table.reset();
    }
    RunningTable& Make(const tuk::table::TableOptions& options) {
        table = std::make_unique<RunningTable>(options);
        return *table;
    }
    std::unique_ptr<RunningTable> table;
};

// Waits for the table scene with the user seated among four bots.
TukScenePlayer* SeatedAmongBots(RunningTable& table) {
    table.Start();
    TukScenePlayer* view = nullptr;
    StepUntil(
        table, [&] { return (view = SeatsView()) != nullptr && AllSeatsShown(*view); }, 30);
    // The frame's initial data follows the seats; a person looks at the table a moment.
    table.Advance(1.0);
    return view;
}

TEST_F(SeatsOnARunningTable, ShowTheHallsUsersAndABotsChat) {
    RunningTable& table = Make({.room = RoomKind::ORDINARY, .seed = 5});
    TukScenePlayer* view = SeatedAmongBots(table);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(AllSeatsShown(*view));
    auto* ctrl = table.Controller();
    ASSERT_NE(ctrl, nullptr);
    for (int v = 0; v < TukScenePlayer::PLAYER_COUNT; ++v) {
        SCOPED_TRACE(v);
        auto user = ctrl->_Table->GetChair(ctrl->ViewToChair(v));
        ASSERT_NE(user, nullptr);
        const std::string name = v == 0 ? user->GetNickName() : *tuk::GetShortName(user->GetNickName(), 8, 6);
        EXPECT_EQ(view->GetSeat(v)._NameText->getString(), name);
        EXPECT_EQ(view->GetSeat(v)._ScoreText->getString(),
                  tuk::GetSimpleNumber(tuk::Value(user->GetScore())));
        EXPECT_TRUE(view->GetSeat(v)._ScoreImg->isVisible());
    }
    EXPECT_EQ(view->GetSeat(0)._NameText->getString(), "me");
    // Seated, not ready: both buttons.
    EXPECT_TRUE(view->_ReadyBtn->isVisible());
    EXPECT_TRUE(view->_MatchTableBtn->isVisible());

    // The bot on view 2 says something: its bubble, for six seconds.
    const host::ChairId chair = ctrl->ViewToChair(2);
    const host::UserId bot = table.Hall().BotAt(ctrl->_Table->GetTableId(), chair);
    ASSERT_NE(bot, 0u);
    ASSERT_TRUE(table.Hall().BotSay(bot, "大家好"));
    const auto& bubble = *view->GetSeat(2)._ChatBg;
    ASSERT_TRUE(StepUntil(
        table, [&] { return bubble.isVisible(); }, 1));
    EXPECT_EQ(view->GetSeat(2)._ChatText->getString(), "大家好");
    table.Advance(5.5);
    EXPECT_TRUE(bubble.isVisible());
    table.Advance(0.6);
    EXPECT_FALSE(bubble.isVisible());
}

TEST_F(SeatsOnARunningTable, ChangeTableWaitsWithTheAnimationAndSeatsTheNewTable) {
    RunningTable& table = Make({.room = RoomKind::ORDINARY, .seed = 9});
    TukScenePlayer* view = SeatedAmongBots(table);
    ASSERT_NE(view, nullptr);
    auto* ctrl = table.Controller();
    const host::TableId before = ctrl->_Table->GetTableId();
    ASSERT_TRUE(view->_MatchTableBtn->isVisible());

    TapAt(*view->_MatchTableBtn);
    EXPECT_TRUE(view->_MatchTableAni->isVisible());
    EXPECT_TRUE(view->_MatchTableAni->isPlaying());
    EXPECT_FALSE(view->_MatchTableBtn->isVisible());
    EXPECT_FALSE(view->_ReadyBtn->isVisible());
    for (int v = 0; v < TukScenePlayer::PLAYER_COUNT; ++v)
        EXPECT_FALSE(view->GetSeat(v)._Node->isVisible()) << v;

    // At the new table the frame's init completes: the animation goes, the seats come back.
    ASSERT_TRUE(StepUntil(
        table, [&] { return !view->_MatchTableAni->isVisible(); }, 30));
    ASSERT_TRUE(StepUntil(
        table, [&] { return AllSeatsShown(*view); }, 30));
    EXPECT_NE(ctrl->_Table->GetTableId(), before);
    EXPECT_TRUE(view->_ReadyBtn->isVisible());
    EXPECT_TRUE(view->_MatchTableBtn->isVisible());
}

TEST_F(SeatsOnARunningTable, AGameBoxOffersOnlyTheReadyButton) {
    RunningTable& table = Make({.room = RoomKind::BOX, .seed = 4});
    TukScenePlayer* view = SeatedAmongBots(table);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(table.Controller()->IsGameBoxRoom());
    EXPECT_TRUE(view->_ReadyBtn->isVisible());
    EXPECT_EQ(view->_ReadyBtn->getPositionX(), 0.f);
    EXPECT_FALSE(view->_MatchTableBtn->isVisible());
    TapAt(*view->_ReadyBtn);
    EXPECT_FALSE(view->_ReadyBtn->isVisible());
    // The hall makes the user ready: the ready mark over the user's hand.
    EXPECT_TRUE(StepUntil(
        table, [&] { return view->GetSeat(0)._ReadyFlag->isVisible(); }, 5));
    EXPECT_FALSE(view->_MatchTableBtn->isVisible());
}

}  // namespace
