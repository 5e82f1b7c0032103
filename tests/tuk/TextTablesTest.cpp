// The message texts, the box constants and the event names: names unique, the texts that are
// easy to get wrong exactly as the table frame shows them.
#include <gtest/gtest.h>

#include <set>

#include "tuk/common/GameDefine.h"
#include "tuk/common/GameString.h"
#include "tuk/controller/EventDefine.h"

// Holds the tables of texts, box flags and event names to literal values, so an edit to one of the
// checked entries has to be made here as well. The text test walks the whole table for its general
// rules and then spells out a few entries, while the other two tests list their members by hand,
// so a new flag or event goes unchecked until it is added. The tests share no state and can run in
// any order.
TEST(GameString, EveryTextOnceUnderItsName) {
    std::set<std::string_view> names;
    for (auto& e : tuk::GameString::ALL) {
        EXPECT_TRUE(names.insert(e.name).second) << e.name;
        // The prefix is 13 characters long. A shorter name gives a shorter substring and fails the
        // comparison instead of throwing.
        EXPECT_EQ(e.name.substr(0, 13), "STRING_FRAME_");
        EXPECT_FALSE(e.text.empty()) << e.name;
    }
    // The loop can't notice an entry that was removed or a new one that keeps the rules; the fixed
    // count does.
    EXPECT_EQ(names.size(), 66u);
    using namespace tuk::GameString;
    // Punctuation, placeholders and the odd character kept as the texts stand.
    EXPECT_EQ(STRING_FRAME_BOX_TIP_DISMISS, "游戏未开始前解散包间不扣房卡,是否解散包厢?");
    EXPECT_EQ(STRING_FRAME_BOX_TIP_DISMISS_SPENT, "本包厢已开局,房卡已扣除不退还,是否解散包厢?");
    // Full-width punctuation here, half-width in the two texts above, and the leading ">" belongs
    // to the text. The $...$ marks are compared literally.
    EXPECT_EQ(STRING_FRAME_SIT_DOWN_ERR_USER_SCORE_TOO_HIGH, ">玩家的$ScoreType$太高，与您的设置不符！");
    EXPECT_EQ(STRING_FRAME_SIT_DOWN_ERR_YOUR_SCORE_TOO_LOW, "您的$ScoreType$太低，与玩家的设置不符");
    // Two names may share one text, which is why the loop above demands unique names but not
    // unique texts.
    EXPECT_EQ(STRING_FRAME_SIT_DOWN_ERR_NO_TABLE, STRING_FRAME_SIT_DOWN_ERR_NOTFIT_TABLE_SCORE);
    EXPECT_EQ(STRING_FRAME_TABLE_LESSTHANROOMMINSCORE, "少于房间最小限制,自动离开房间");
    EXPECT_EQ(STRING_FRAME_MATCH_NOT_QUIT, "比赛正在进行,无法退出");
    EXPECT_EQ(STRING_FRAME_PLAYING_FORCE_STANDUP, "游戏正在进行中，强退可能会被加倍扣分！");
    EXPECT_EQ(STRING_FRAME_TABLE_STANDUP, "是否退出本桌？");
    EXPECT_EQ(STRING_FRAME_SIT_DOWN_ERR_NO_PLAY_RIGHT,
              "您的账号没有权限游戏，如有疑问请与我们客服$CustomerService$联系！");
}

TEST(GameDefine, BoxTypesAndButtonsSitInTheirMasks) {
    using namespace tuk::GameDefine;
    // Masking leaves a value unchanged only if it has no bits outside the mask.
    EXPECT_EQ(MSGBOX_TYPE_OK & MSGBOX_TYPE_MASK, MSGBOX_TYPE_OK);
    EXPECT_EQ(MSGBOX_TYPE_OK_CANCEL & MSGBOX_TYPE_MASK, MSGBOX_TYPE_OK_CANCEL);
    EXPECT_EQ(MSGBOX_DEFBUTTON1 & MSGBOX_DEF_MASK, MSGBOX_DEFBUTTON1);
    EXPECT_EQ(MSGBOX_DEFBUTTON2 & MSGBOX_DEF_MASK, MSGBOX_DEFBUTTON2);
    // Sharing no bit with either mask, this flag can be combined with a type and a default button
    // without altering them.
    EXPECT_EQ(MSGBOX_NO_LAYER_COLOR & (MSGBOX_TYPE_MASK | MSGBOX_DEF_MASK), 0u);
    EXPECT_EQ(MSGBOX_NO_LAYER_COLOR, 0x00010000u);
    EXPECT_EQ(MSGBOX_RESULT_OK, 1);
    EXPECT_EQ(MSGBOX_RESULT_CANCEL, 2);
}

TEST(EventDefine, NamesOfTheThreeGroupsAreDistinct) {
    tuk::EventDefine names;
    const std::string_view all[] = {
        names.FrameEvent.CLEAR_ALL_PLAYER,
        names.FrameEvent.CLEAR_PLAYER,
        names.FrameEvent.SET_PLAYER,
        names.FrameEvent.SET_ALL_PLAYER,
        names.FrameEvent.EXIT_GAME_SCENE,
        names.FrameEvent.HANDLE_INIT_COMPLETE,
        names.FrameEvent.HANDLE_USER_READY,
        names.FrameEvent.HANDLE_MATCH_TABLE,
        names.FrameEvent.HANDLE_SIT_DOWN_SUCCESS,
        names.FrameEvent.HANDLE_USER_CHAT,
        names.FrameEvent.SHOW_GAME_SCENE,
        names.FrameEvent.LOOKERS_CHANGED,
        names.GameEvent.GAME_START,
        names.GameEvent.GAME_END,
        names.GameEvent.DELEGATE,
        names.GameEvent.SET_BANKER,
        names.GameEvent.SET_BLACK5,
        names.ClickEvent.MATCH_TABLE,
        names.ClickEvent.EXIT_GAME,
        names.ClickEvent.SHOW_CHAT_LAYER,
        names.ClickEvent.SHOW_SETTING_LAYER,
        names.ClickEvent.SHOW_PLAYER_LAYER,
        names.ClickEvent.RESET_GAME_VIEW,
    };
    // Equal names collapse in the set, so one clash among the 23 entries gives 22. All groups go
    // into one set because a clash between groups counts too.
    EXPECT_EQ(std::set<std::string_view>(std::begin(all), std::end(all)).size(), std::size(all));
    // The names that do not follow their group's prefix.
    EXPECT_EQ(tuk::FrameEvent::SHOW_GAME_SCENE, "game_show_game_scene");
    EXPECT_EQ(tuk::GameEvent::SET_BANKER, "game_show_banker_ani");
    EXPECT_EQ(tuk::GameEvent::SET_BLACK5, "game_show_black5_ani");
}
