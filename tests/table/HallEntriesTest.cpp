// The hall's own ways in, with its views, as a person taps them: a game box by its number, the
// onlooker switch of the settings (stored, and told to the room at the table), and the line that
// says how strong the bots play.
#include <gtest/gtest.h>

#include "TableFixture.h"
#include "engine/Button.h"
#include "engine/CheckBox.h"
#include "engine/EditBox.h"
#include "engine/UserDefault.h"
#include "hall/BoxNumberLayer.h"
#include "hall/HallScene.h"
#include "local/BoxRules.h"
#include "tuk/models/TablePrefs.h"

namespace {

// Drives a running table that starts in the hall, finding its controls by node name and tapping
// them. Each test opens the hall through OpenHall, which puts a new table in the fixture, and then
// works it with TapNamed, which steps one frame after the tap so that its effect can be checked on
// the next line. Tests that loop over cases drop the table at the end of each pass and open
// another.
class HallEntries : public tabletest::TableFixture {
protected:
    void OpenHall(host::local::BotLevel level = host::local::BotLevel::kEasy) {
        tuk::table::TableOptions o;
        o.hall = true;
        o.bots = {.thinkMs = 300, .thinkJitterMs = 0, .readyMs = 500, .seed = 0};
        o.bots.level = level;
        table = std::make_unique<tuk::table::RunningTable>(o);
        table->Start();
        table->Step(1.0 / 60);
        ASSERT_NE(table->HallView(), nullptr);
    }
    // Stricter than finding the node: one that exists but is hidden fails here. A failed ASSERT
    // returns only from this helper, so the calling test runs on.
    void TapNamed(const char* name) {
        auto* n = Named(name);
        ASSERT_NE(n, nullptr) << name;
        ASSERT_TRUE(n->isVisibleInTree()) << name;
        Tap(*n);
        table->Step(1.0 / 60);
    }
};

TEST_F(HallEntries, TheBoxNumberTakesSixDigitsAndTheEmbeddedHallRefusesAnyBox) {
    OpenHall();
    TapNamed("box_number_btn");
    auto* dialog = table->HallView()->BoxDialog();
    ASSERT_NE(dialog, nullptr);
    auto* field = dynamic_cast<engine::ui::EditBox*>(Named("box_number_edit"));
    ASSERT_NE(field, nullptr);
    struct Case {
        const char* typed;
        const char* kept;
        const char* button;
        std::string notice;
    };
    const std::string wrong = hall::BoxNumberLayer::STRING_WRONG_NUMBER;
    const std::string none(host::local::STRING_NO_SUCH_BOX);
    // Letters and dashes are dropped and the rest is cut at six digits: "12a3-456" and "1234567"
    // both leave "123456". Six digits are not enough by themselves, as "000000" gets the same
    // notice as "12345".
    for (const Case& c : {
             Case{"", "", "box_join_btn", wrong},
             Case{"12345", "12345", "box_watch_btn", wrong},
             Case{"000000", "000000", "box_join_btn", wrong},
             Case{"12a3-456", "123456", "box_join_btn", none},
             Case{"1234567", "123456", "box_watch_btn", none},
         }) {
        SCOPED_TRACE(c.typed);
        // Neighbouring cases expect the same notice, so the old one is cleared first; otherwise it
        // could pass for the new one.
        dialog->Refuse("");
        field->setText(c.typed);
        EXPECT_EQ(field->getText(), c.kept);
        TapNamed(c.button);
        // Fatal, because the next case uses the dialog and field pointers again.
        ASSERT_EQ(table->HallView()->BoxDialog(), dialog) << "the dialog stays for another try";
        EXPECT_EQ(dialog->Notice(), c.notice);
        EXPECT_TRUE(table->InHall());
    }
    TapNamed("box_number_close_btn");
    EXPECT_EQ(table->HallView()->BoxDialog(), nullptr);
}

TEST_F(HallEntries, TheOnlookerSwitchIsStoredAndToldToTheRoomAtTheTable) {
    for (bool on : {false, true}) {
        SCOPED_TRACE(on);
        // Stored before the hall opens, so the box starts clear whatever value was there.
        engine::UserDefault::instance().setIntegerForKey(tuk::TablePrefs::LOOKON_SHOW_HAND_KEY, 0);
        OpenHall();
        TapNamed("settings_btn");
        auto* box = dynamic_cast<engine::ui::CheckBox*>(Named("show_hand_checkBox"));
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isSelected()) << "off by default";
        // The pass without this tap shows that OK alone leaves 0 stored.
        if (on) TapNamed("show_hand_checkBox");
        TapNamed("settings_ok_btn");
        EXPECT_EQ(engine::UserDefault::instance().getIntegerForKey(tuk::TablePrefs::LOOKON_SHOW_HAND_KEY, 0),
                  on ? 1 : 0);
        TapNamed("ordinary_room_btn");
        // At most 600 frames, ten seconds of table time.
        for (int i = 0; i < 600 && !SceneUp(); ++i) table->Step(1.0 / 60);
        ASSERT_TRUE(SceneUp());
        table->Advance(0.5);
        const auto* me = table->Hall().FindUser(tuk::table::RunningTable::kUserId);
        ASSERT_NE(me, nullptr);
        // A seated user has a chair from 0 to 4.
        ASSERT_LT(me->chairId, 5);
        EXPECT_EQ(table->Hall().ShowsHand(table->Hall().GetUserTable(tuk::table::RunningTable::kUserId),
                                          me->chairId),
                  on);
        // Without this, OpenHall would build the next table while the old one still exists, since
        // make_unique runs before the assignment frees it.
        table.reset();
    }
}

TEST_F(HallEntries, TheHallSaysHowStrongItsBotsPlay) {
    struct Case {
        host::local::BotLevel level;
        const char* line;
    };
    for (const Case& c : {Case{host::local::BotLevel::kEasy, "机器人: 简单"},
                          Case{host::local::BotLevel::kStrong, "机器人: 高手"}}) {
        OpenHall(c.level);
        EXPECT_EQ(table->HallView()->BotLine(), c.line);
        auto* text = Named("hall_bots_text");
        ASSERT_NE(text, nullptr);
        EXPECT_TRUE(text->isVisibleInTree());
        table.reset();
    }
}

}  // namespace
