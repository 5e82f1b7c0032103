// Looking on at a running table with its views: the user, behind a bot's chair, follows a whole
// round as the server plays it (every chair's count, the watched hand's backs, or the hand itself
// when its player shows it), is offered no control a player has (play, pass, hint, the black
// five, ready, trusteeship), sends nothing, sees how many look on, and leaves with one tap.
#include <gtest/gtest.h>

#include <algorithm>

#include "TableFixture.h"
#include "engine/Button.h"
#include "engine/Text.h"
#include "rules/GameShare.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/models/GameClient.h"

namespace {

using tuk::GameClient;
constexpr host::ChairId kWatched = 1;

class LookOnTable : public tabletest::TableFixture {
protected:
    void Watch(bool shown) {
        tuk::table::TableOptions o;
        o.seed = 5;
        o.bots = {.thinkMs = 300, .thinkJitterMs = 0, .readyMs = 1500, .seed = 0};
        o.lookOnTable = 0;
        o.lookOnChair = kWatched;
        table = std::make_unique<tuk::table::RunningTable>(o);
        const host::UserId bot = tuk::table::RunningTable::kLookOnBotIds + kWatched;
        ASSERT_EQ(table->Hall().GetChairs(0)[kWatched], bot);
        if (shown) table->Hall().SessionOf(bot)->SendLookonAllowed(true);
        table->OnSent([this](const host::ClientPacket&) { ++sent; });
        table->Start();
        for (int i = 0; i < 600 && !SceneUp(); ++i) table->Step(1.0 / 60);
        ASSERT_TRUE(SceneUp());
        ASSERT_TRUE(table->Controller()->IsLookingOn());
        EXPECT_EQ(table->Client()->IsAllowedLookon(), shown);
        table->Client()->AddSignalObserver([this](int id, const tuk::SignalArgs&) {
            if (id == GameClient::SIG_EVENT_GAME_END) ++ends;
        });
        const auto& hall = table->Hall();
        for (int i = 0; i < 60 * 300 && ends == 0; ++i) {
            table->Step(1.0 / 60);
            for (const char* name : {"out_card_btn", "pass_btn", "prompt_card_btn", "no_big_cards_btn",
                                     "show_black5_btn", "hide_black5_btn", "ready_btn", "match_table_btn"}) {
                auto* n = Named(name);
                ASSERT_NE(n, nullptr) << name;
                if (n->isVisibleInTree()) faults.push_back(name);
            }
            const GameClient& c = *table->Client();
            const auto& round = hall.GetServer(0)->Round();
            // Once everything the server sent has been delivered, the client has the table as it is.
            if (hall.PendingDeliveries() > 0 || c.GetGameScene() != tuk::GameShare::GAME_SCENE_PLAY ||
                round.scene != tuk::GameShare::GAME_SCENE_PLAY)
                continue;
            ++checked;
            for (int ch = 0; ch < 5; ++ch)
                if (c._LeftCardNum[ch] != static_cast<int>(round.hands[ch].size()))
                    faults.push_back("count of chair " + std::to_string(ch));
            auto hand = c._HandCards[kWatched];
            if (shown) {
                auto real = round.hands[kWatched];
                std::sort(hand.begin(), hand.end());
                std::sort(real.begin(), real.end());
                if (!std::equal(hand.begin(), hand.end(), real.begin(), real.end()))
                    faults.push_back("shown hand");
            } else if (hand.size() != round.hands[kWatched].size() ||
                       std::any_of(hand.begin(), hand.end(), [](auto card) { return card != 0; })) {
                faults.push_back("hidden hand");
            }
        }
        EXPECT_EQ(ends, 1);
        EXPECT_GT(checked, 10);
        EXPECT_TRUE(faults.empty()) << faults.front() << " (" << faults.size() << " faults)";
        EXPECT_EQ(sent, 0);
        EXPECT_FALSE(dynamic_cast<engine::ui::Button*>(Named("delegate_btn"))->isEnabled());

        auto* count = dynamic_cast<engine::ui::Text*>(Named("lookon_count_text"));
        ASSERT_NE(count, nullptr);
        EXPECT_TRUE(count->isVisibleInTree());
        EXPECT_EQ(count->getString(), "1人观战");
        auto* leave = Named("lookon_leave_btn");
        ASSERT_NE(leave, nullptr);
        ASSERT_TRUE(leave->isVisibleInTree());
        Tap(*leave);
        for (int i = 0; i < 60 && !table->VisitEnded(); ++i) table->Step(1.0 / 60);
        EXPECT_TRUE(table->VisitEnded());
        EXPECT_EQ(table->Hall().GetUserTable(tuk::table::RunningTable::kUserId), host::kInvalidTableId);
        EXPECT_TRUE(table->Hall().GetLookers(0).empty());
    }
    int sent = 0, ends = 0, checked = 0;
    std::vector<std::string> faults;
};

TEST_F(LookOnTable, BehindAPlayerWhoHidesItsHand) {
    Watch(false);
}

TEST_F(LookOnTable, BehindAPlayerWhoShowsItsHand) {
    Watch(true);
}

// A player's table is as it always was while nobody looks on: neither the count nor the way out
// is there; the first looker brings the count, its leaving hides it.
TEST_F(LookOnTable, APlayersTableShowsTheLookersOnlyWhileAnyLookOn) {
    StartTable();
    table->Advance(3);
    EXPECT_EQ(Named("lookon_count_text"), nullptr);
    EXPECT_EQ(Named("lookon_leave_btn"), nullptr);
    const host::TableId t = table->Hall().GetUserTable(tuk::table::RunningTable::kUserId);
    host::GameUserInfo info;
    info.id = 77;
    info.nickName = "watcher";
    ASSERT_TRUE(table->Hall().AddUser(info));
    host::local::LocalSession* watcher = table->Hall().Login(77);
    watcher->SendLookOn(t, host::kInvalidChairId);
    table->Advance(1);
    auto* count = dynamic_cast<engine::ui::Text*>(Named("lookon_count_text"));
    ASSERT_NE(count, nullptr);
    EXPECT_TRUE(count->isVisibleInTree());
    EXPECT_EQ(count->getString(), "1人观战");
    EXPECT_EQ(Named("lookon_leave_btn"), nullptr);
    watcher->SendLookOn(host::kInvalidTableId, host::kInvalidChairId);
    table->Advance(1);
    EXPECT_FALSE(count->isVisibleInTree());
}

// The hall's look-on button: a list of the ordinary room's tables that bots play; the row tapped
// is the table watched; leaving it is back in the hall, and the ordinary room's button then
// seats the user again.
TEST_F(LookOnTable, TheHallsLookOnListWatchesTheTableTappedAndLeavingIsBackInTheHall) {
    tuk::table::TableOptions o;
    o.hall = true;
    o.bots = {.thinkMs = 300, .thinkJitterMs = 0, .readyMs = 500, .seed = 0};
    table = std::make_unique<tuk::table::RunningTable>(o);
    table->Start();
    table->Step(1.0 / 60);
    ASSERT_NE(table->HallView(), nullptr);
    auto* look = Named("lookon_btn");
    ASSERT_NE(look, nullptr);
    ASSERT_TRUE(look->isVisibleInTree());
    Tap(*look);
    table->Step(1.0 / 60);
    auto* row = Named("watch_row_1");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(dynamic_cast<engine::ui::Button&>(*row).getTitleText(),
              "2号桌  Bot1、Bot2、Bot3、Bot4、Bot5  旁观 0");
    Tap(*row);
    for (int i = 0; i < 600 && !SceneUp(); ++i) table->Step(1.0 / 60);
    ASSERT_TRUE(SceneUp());
    EXPECT_TRUE(table->Controller()->IsLookingOn());
    EXPECT_EQ(table->Hall().GetLookers(1), std::vector<host::UserId>{tuk::table::RunningTable::kUserId});
    EXPECT_TRUE(table->Hall().GetLookers(0).empty());
    table->Advance(5);
    EXPECT_TRUE(table->Hall().IsTablePlaying(1));
    Tap(*Named("lookon_leave_btn"));
    for (int i = 0; i < 120 && !table->HallView(); ++i) table->Step(1.0 / 60);
    ASSERT_NE(table->HallView(), nullptr);
    Tap(*Named("ordinary_room_btn"));
    for (int i = 0; i < 600 && !SceneUp(); ++i) table->Step(1.0 / 60);
    ASSERT_TRUE(SceneUp());
    table->Advance(1);
    const auto* me = table->Hall().FindUser(tuk::table::RunningTable::kUserId);
    ASSERT_NE(me, nullptr);
    EXPECT_LT(me->chairId, 5);
    EXPECT_NE(me->status, host::UserStatus::US_LOOKON);
}

}  // namespace
