// The room-creation dialog against the embedded hall's controller, as a person uses them: the
// dialog opened over the hall, its boxes and its create button tapped, the hall's answer a
// moment later.
#include <gtest/gtest.h>

#include "engine/Button.h"
#include "engine/CheckBox.h"
#include "hall/HallFixture.h"
#include "hall/uibehave_1/CreateGameBox.h"
#include "hall/uibehave_1/GameBoxLayer.h"
#include "local/LocalPlaza.h"

namespace {

using host::local::LocalPlaza;

constexpr host::UserId ME = 7;

class GameBoxPlazaTest : public halltest::HallFixture {
protected:
    // The base fixture is set up first, then the callback that copies each announced room into
    // created, where the tests count and inspect them.
    void SetUp() override {
        HallFixture::SetUp();
        plaza.SetRoomCreated([this](const LocalPlaza::CreatedBox& box) { created.push_back(box); });
    }
    // Runs the director for 30 frames of 1/60 second by default, half a second in all, which gives
    // the hall's delayed answer time to arrive.
    void wait(int frames = 30) {
        for (int i = 0; i < frames; ++i) director().tick(1.f / 60);
    }
    bool dialogOpen() const { return scene().findByName(host::GAMEBOX_DIALOG_NAME) != nullptr; }

    host::MessageBoxRecorder boxes;
    // Constructed from boxes and declared after it, so it is destroyed first; installPlaza stands
    // in the same relation to plaza.
    host::ScopedHostService<host::MessageBoxPresenter> installBoxes{boxes};
    LocalPlaza plaza{ME};
    host::ScopedHostService<host::PlazaController> installPlaza{plaza};
    std::vector<LocalPlaza::CreatedBox> created;
};

TEST_F(GameBoxPlazaTest, TwelveRoundsCreatedFromTheDialog) {
    hall::GameBoxLayer* dialog = hall::CreateGameBox();
    ASSERT_NE(dialog, nullptr);
    tap(dialog->findByName("round_checkBox_2"));
    tap(dialog->findByName("score_checkBox_2"));
    tap(dialog->findByName("create_btn"));
    // Checked before any wait(), so it shows that the tap alone does not close the dialog.
    EXPECT_TRUE(dialogOpen()) << "open until the hall answers";
    wait();
    EXPECT_FALSE(dialogOpen());
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].room->GetConfig().boxRounds, 12u);
    EXPECT_EQ(created[0].room->GetConfig().boxOptions, "QingLongTimes=100");
    EXPECT_EQ(created[0].room->GetConfig().boxOwner, ME);
    // Two cards fewer than the 9 left after the untouched dialog's room in the next test.
    EXPECT_EQ(plaza.GetRoomCards(ME), 7u);
    EXPECT_TRUE(boxes.shown().empty());
    // None of the taps on the dialog reached the hall behind it; the corner tap below does, once
    // the dialog is gone.
    EXPECT_EQ(_hallTouches, 0);
    tapAt({5, 5});
    EXPECT_EQ(_hallTouches, 1) << "the hall is reachable again";
}

TEST_F(GameBoxPlazaTest, CreatePressedTwiceMakesOneRoom) {
    hall::GameBoxLayer* dialog = hall::CreateGameBox();
    engine::Node* create = dialog->findByName("create_btn");
    tap(create);
    // No wait() separates the taps, so the second finds the first request still unanswered and
    // gets a message box instead of a second room.
    tap(create);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.last()->getText(), host::local::STRING_PLAZA_REQUEST_PENDING);
    wait();
    EXPECT_EQ(created.size(), 1u);
    EXPECT_EQ(plaza.GetRooms().size(), 1u);
    EXPECT_EQ(plaza.GetRoomCards(ME), 9u);
    EXPECT_FALSE(dialogOpen());
}

TEST_F(GameBoxPlazaTest, NotEnoughRoomCardsKeepsTheDialogToChooseFewerRounds) {
    // One card is too few for the 8 rounds of round_checkBox_1, which need 2, but just enough for
    // the 4 rounds of round_checkBox_0, which bring the balance to 0.
    plaza.SetRoomCards(ME, 1);
    hall::GameBoxLayer* dialog = hall::CreateGameBox();
    tap(dialog->findByName("round_checkBox_1"));
    tap(dialog->findByName("create_btn"));
    wait();
    EXPECT_TRUE(created.empty());
    EXPECT_TRUE(dialogOpen());
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.last()->getText(), "房卡不足：开设8局需要2张房卡，您现有1张。");
    EXPECT_EQ(plaza.GetRoomCards(ME), 1u);
    // The message box is answered before the same dialog is used again; the second attempt starts
    // from the choices still open in it.
    boxes.answerLast(host::MSGBOX_RESULT_OK);
    tap(dialog->findByName("round_checkBox_0"));
    tap(dialog->findByName("create_btn"));
    wait();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].rounds, 4u);
    EXPECT_EQ(plaza.GetRoomCards(ME), 0u);
    EXPECT_FALSE(dialogOpen());
}

}  // namespace
