// The player seats view on a running table: the embedded hall, its bots and the user's real
// client with its views, on virtual time. The seats show the hall's users as they sit, a bot's
// chat line appears over its seat for six seconds, the user's change-table button takes the user
// to another table with the waiting animation in between, and a game box offers only the ready
// button.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TableFixture.h"
#include "engine/Button.h"
#include "engine/ImageView.h"
#include "engine/SkeletonNode.h"
#include "engine/Text.h"
#include "tuk/common/FuncEx.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/views/TukScenePlayer.h"

namespace {

using host::local::RoomKind;
using tuk::TukScenePlayer;

class SeatsView : public tabletest::TableFixture {
protected:
    // Steps until done() holds, at most `seconds` of virtual time.
    bool StepUntil(const std::function<bool()>& done, double seconds) {
        for (double t = 0; t < seconds && !done(); t += 1.0 / 60) table->Step(1.0 / 60);
        return done();
    }
    static bool AllSeatsShown(const TukScenePlayer& view) {
        for (int v = 0; v < TukScenePlayer::PLAYER_COUNT; ++v)
            if (!view.GetSeat(v)._Node->isVisible()) return false;
        return true;
    }
    // The table scene with the user seated among four bots, a moment after the frame's initial
    // data (which follows the seats) has come in.
    TukScenePlayer* SeatedAmongBots(tuk::table::TableOptions options) {
        StartTable(options);
        auto* view = Mgr() ? Mgr()->_ScenePlayer : nullptr;
        if (!view || !StepUntil([&] { return AllSeatsShown(*view); }, 30)) return nullptr;
        Advance(1.0);
        return view;
    }
};

TEST_F(SeatsView, ShowTheHallsUsersAndABotsChat) {
    TukScenePlayer* view = SeatedAmongBots({.room = RoomKind::ORDINARY, .seed = 5});
    ASSERT_NE(view, nullptr);
    auto* ctrl = table->Controller();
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
    const host::UserId bot = table->Hall().BotAt(ctrl->_Table->GetTableId(), ctrl->ViewToChair(2));
    ASSERT_NE(bot, 0u);
    ASSERT_TRUE(table->Hall().BotSay(bot, "大家好"));
    const auto& bubble = *view->GetSeat(2)._ChatBg;
    ASSERT_TRUE(StepUntil([&] { return bubble.isVisible(); }, 1));
    EXPECT_EQ(view->GetSeat(2)._ChatText->getString(), "大家好");
    Advance(5.5);
    EXPECT_TRUE(bubble.isVisible());
    Advance(0.6);
    EXPECT_FALSE(bubble.isVisible());
}

TEST_F(SeatsView, ChangeTableWaitsWithTheAnimationAndSeatsTheNewTable) {
    TukScenePlayer* view = SeatedAmongBots({.room = RoomKind::ORDINARY, .seed = 9});
    ASSERT_NE(view, nullptr);
    auto* ctrl = table->Controller();
    const host::TableId before = ctrl->_Table->GetTableId();
    ASSERT_TRUE(view->_MatchTableBtn->isVisible());

    Tap(*view->_MatchTableBtn);
    EXPECT_TRUE(view->_MatchTableAni->isVisible());
    EXPECT_TRUE(view->_MatchTableAni->isPlaying());
    EXPECT_FALSE(view->_MatchTableBtn->isVisible());
    EXPECT_FALSE(view->_ReadyBtn->isVisible());
    for (int v = 0; v < TukScenePlayer::PLAYER_COUNT; ++v)
        EXPECT_FALSE(view->GetSeat(v)._Node->isVisible()) << v;

    // At the new table the frame's init completes: the animation goes, the seats come back.
    ASSERT_TRUE(StepUntil([&] { return !view->_MatchTableAni->isVisible(); }, 30));
    ASSERT_TRUE(StepUntil([&] { return AllSeatsShown(*view); }, 30));
    EXPECT_NE(ctrl->_Table->GetTableId(), before);
    EXPECT_TRUE(view->_ReadyBtn->isVisible());
    EXPECT_TRUE(view->_MatchTableBtn->isVisible());
}

TEST_F(SeatsView, AGameBoxOffersOnlyTheReadyButton) {
    TukScenePlayer* view = SeatedAmongBots({.room = RoomKind::BOX, .seed = 4});
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(table->Controller()->IsGameBoxRoom());
    EXPECT_TRUE(view->_ReadyBtn->isVisible());
    // Beside the ready clock at the middle, not over its digits.
    EXPECT_EQ(view->_ReadyBtn->getPositionX(), view->_ReadyBtnPos.x);
    EXPECT_GT(view->_ReadyBtn->getBoundingBox().origin.x, 43.f);
    EXPECT_FALSE(view->_MatchTableBtn->isVisible());
    Tap(*view->_ReadyBtn);
    EXPECT_FALSE(view->_ReadyBtn->isVisible());
    // The hall makes the user ready: the ready mark over the user's hand, still no other table.
    EXPECT_TRUE(StepUntil([&] { return view->GetSeat(0)._ReadyFlag->isVisible(); }, 5));
    EXPECT_FALSE(view->_MatchTableBtn->isVisible());
}

}  // namespace
