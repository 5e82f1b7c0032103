// The embedded hall's controller: game boxes made a moment after they are asked for, paid with
// room cards, the dialog closed and the room handed on; refusals answered with a message box and
// nothing made.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "engine/Director.h"
#include "engine/Scene.h"
#include "host/MessageBoxLayer.h"
#include "local/LocalPlaza.h"

namespace {

using host::local::LocalPlaza;
using host::local::RoomKind;

constexpr host::UserId ME = 7;

// Each test gets a new director with a running scene, a hall for user ME installed as the plaza
// controller, and a recorder in place of real message boxes. Time passes only when a test ticks
// the director, so a request stays unanswered until then; finished rooms arrive in created.
class LocalPlazaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The members, plaza among them, are built before SetUp runs, so the plaza has to work
        // with a director that was replaced after its own construction.
        engine::Director::resetInstance();
        auto scene = engine::Scene::create();
        // Stands for the room-creation dialog: the plaza knows it only by its name.
        auto dialog = engine::Layer::create();
        dialog->setName(std::string(host::GAMEBOX_DIALOG_NAME));
        // Taken before the move below, after which dialog no longer holds the node. The raw
        // pointer does not keep it alive.
        _dialog = dialog.get();
        scene->addChild(std::move(dialog));
        director().runWithScene(scene);
        plaza.SetRoomCreated([this](const LocalPlaza::CreatedBox& box) { created.push_back(box); });
    }
    // Runs before the members are destroyed, so an answer still pending at the end of a test
    // cannot reach created or plaza once they are gone.
    void TearDown() override { engine::Director::resetInstance(); }
    static engine::Director& director() { return engine::Director::getInstance(); }
    // A quarter of a second and a little more, a frame at a time.
    static void wait(int frames = 20) {
        // Twenty ticks of 1/60 s make about 0.33 s, enough for one answer to come.
        for (int i = 0; i < frames; ++i) director().tick(1.f / 60);
    }
    // Searches the running scene afresh each time; _dialog would stay non-null even after the node
    // was removed.
    bool dialogOpen() const { return director().getRunningScene()->findByName(host::GAMEBOX_DIALOG_NAME); }
    std::vector<std::string> boxTexts() const { return boxes.texts(); }

    // Declaration order matters from here to installPlaza: each installer refers to the object
    // declared before it, and destruction in reverse order ends the installation before that
    // object goes.
    host::MessageBoxRecorder boxes;
    host::ScopedHostService<host::MessageBoxPresenter> installBoxes{boxes};
    LocalPlaza plaza{ME};
    host::ScopedHostService<host::PlazaController> installPlaza{plaza};
    std::vector<LocalPlaza::CreatedBox> created;
    engine::Node* _dialog = nullptr;
};

TEST_F(LocalPlazaTest, ABoxIsMadeAMomentLaterPaidClosedAndHandedOn) {
    EXPECT_EQ(plaza.GetRoomCards(ME), 10u) << "a new user's cards";
    // Goes through the installed controller instead of the plaza member, so the installation is
    // tested too. The arguments are game, rounds, base score, options, duration and pay rule.
    host::thePlazaController().tryCreateGameBox(340, 12, 1, "QingLongTimes=20", 0, 0);
    EXPECT_TRUE(plaza.IsPending());
    EXPECT_TRUE(created.empty()) << "never answered inside the call";
    director().tick(1.f / 60);
    EXPECT_TRUE(created.empty()) << "the answer takes a moment";
    EXPECT_TRUE(dialogOpen());
    wait();
    EXPECT_FALSE(plaza.IsPending());
    ASSERT_EQ(created.size(), 1u);
    const LocalPlaza::CreatedBox& box = created[0];
    EXPECT_EQ(box.owner, ME);
    EXPECT_EQ(box.gameId, 340);
    EXPECT_EQ(box.rounds, 12u);
    // One card for every four rounds: 12 rounds cost 3, which leaves 7 of the 10 below.
    EXPECT_EQ(box.roomCardsPaid, 3u);
    ASSERT_NE(box.room, nullptr);
    const auto& config = box.room->GetConfig();
    EXPECT_EQ(config.kind, RoomKind::BOX);
    EXPECT_EQ(config.boxOwner, ME);
    EXPECT_EQ(config.boxRounds, 12u);
    EXPECT_EQ(config.baseScore, 1u);
    EXPECT_EQ(config.boxOptions, "QingLongTimes=20");
    EXPECT_EQ(box.room->GetTableCount(), 1);
    // What the table client reads of the room.
    EXPECT_TRUE(box.room->GetRoom()->HasRoomOption(host::ROOM_OPT_GAMEBOX_TABLE));
    EXPECT_EQ(box.room->GetRoom()->GetBoxOptions(), "QingLongTimes=20");
    EXPECT_EQ(plaza.GetRoomCards(ME), 7u);
    EXPECT_FALSE(dialogOpen());
    ASSERT_EQ(plaza.GetRooms().size(), 1u);
    // The room handed to the callback is the very one the hall keeps, not a second one.
    EXPECT_EQ(plaza.GetRooms()[0], box.room);
    EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(LocalPlazaTest, CreateTwiceMakesTwoRequestsAndOneRoom) {
    plaza.tryCreateGameBox(340, 4, 1, "QingLongTimes=20", 0, 0);
    director().tick(1.f / 60);
    plaza.tryCreateGameBox(340, 4, 1, "QingLongTimes=20", 0, 0);
    // The second request is refused inside the call, while the first is still waiting for its
    // answer.
    EXPECT_EQ(boxTexts(), std::vector<std::string>{std::string(host::local::STRING_PLAZA_REQUEST_PENDING)});
    // A full second, so that a wrongly queued second request would also have had time to make its
    // room.
    wait(60);
    EXPECT_EQ(created.size(), 1u);
    EXPECT_EQ(plaza.GetRooms().size(), 1u);
    EXPECT_EQ(plaza.GetRoomCards(ME), 9u) << "paid once";
    // Once answered, the next request is taken again.
    plaza.tryCreateGameBox(340, 8, 1, "QingLongTimes=60", 0, 0);
    wait();
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[1].room->GetConfig().boxOptions, "QingLongTimes=60");
    // 10 cards, less 1 for the four rounds and 2 for the eight.
    EXPECT_EQ(plaza.GetRoomCards(ME), 7u);
    EXPECT_EQ(boxes.shown().size(), 1u);
}

TEST_F(LocalPlazaTest, NotEnoughRoomCards) {
    plaza.SetRoomCards(ME, 2);
    plaza.tryCreateGameBox(340, 12, 1, "QingLongTimes=20", 0, 0);
    // The balance is checked within the call, so a request that cannot be paid never becomes
    // pending.
    EXPECT_FALSE(plaza.IsPending());
    wait();
    EXPECT_TRUE(created.empty());
    EXPECT_TRUE(plaza.GetRooms().empty());
    EXPECT_TRUE(dialogOpen()) << "the user may choose fewer rounds";
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"房卡不足：开设12局需要3张房卡，您现有2张。"});
    EXPECT_EQ(plaza.GetRoomCards(ME), 2u);
    // Eight rounds cost exactly what is left.
    plaza.tryCreateGameBox(340, 8, 1, "QingLongTimes=20", 0, 0);
    wait();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(plaza.GetRoomCards(ME), 0u);
    plaza.tryCreateGameBox(340, 4, 1, "QingLongTimes=20", 0, 0);
    // Only the newest box is read, because the first refusal is still in the recorder. No wait is
    // needed: the refusal comes at once.
    EXPECT_EQ(boxes.last()->getText(), "房卡不足：开设4局需要1张房卡，您现有0张。");
}

TEST_F(LocalPlazaTest, CardsTakenWhileTheRequestIsPendingRefuseItAtTheAnswer) {
    plaza.tryCreateGameBox(340, 4, 1, "QingLongTimes=20", 0, 0);
    // The request has already passed its first check with 10 cards. The balance must be checked
    // again when the answer comes, or a room would be made that nobody can pay for.
    plaza.SetRoomCards(ME, 0);
    wait();
    EXPECT_TRUE(created.empty());
    EXPECT_TRUE(dialogOpen());
    EXPECT_EQ(boxTexts(), std::vector<std::string>{"房卡不足：开设4局需要1张房卡，您现有0张。"});
}

TEST_F(LocalPlazaTest, RequestsThisHallDoesNotOfferAreRefused) {
    struct Case {
        const char* what;
        int gameId, rounds, baseScore;
        std::string options;
        int duration, payRule;
        std::string_view text;
    } cases[] = {
        {"another game", 348, 4, 1, "QingLongTimes=20", 0, 0, host::local::STRING_PLAZA_GAME_NOT_OFFERED},
        {"rounds not offered", 340, 5, 1, "QingLongTimes=20", 0, 0,
         host::local::STRING_PLAZA_RULES_NOT_OFFERED},
        {"no rounds", 340, 0, 1, "", 0, 0, host::local::STRING_PLAZA_RULES_NOT_OFFERED},
        {"negative rounds", 340, -4, 1, "", 0, 0, host::local::STRING_PLAZA_RULES_NOT_OFFERED},
        {"base score 0", 340, 4, 0, "QingLongTimes=20", 0, 0, host::local::STRING_PLAZA_RULES_NOT_OFFERED},
        {"base score too high", 340, 4, 1001, "", 0, 0, host::local::STRING_PLAZA_RULES_NOT_OFFERED},
        {"a time limit", 340, 4, 1, "QingLongTimes=20", 30, 0, host::local::STRING_PLAZA_RULES_NOT_OFFERED},
        {"another pay rule", 340, 4, 1, "QingLongTimes=20", 0, 1,
         host::local::STRING_PLAZA_RULES_NOT_OFFERED},
        {"options too long", 340, 4, 1, std::string(257, 'x'), 0, 0,
         host::local::STRING_PLAZA_RULES_NOT_OFFERED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one plaza and one recorder; without this the texts of earlier refusals
        // would pile up and the comparison would fail.
        boxes.clear();
        plaza.tryCreateGameBox(c.gameId, c.rounds, c.baseScore, c.options, c.duration, c.payRule);
        EXPECT_FALSE(plaza.IsPending());
        wait();
        EXPECT_TRUE(created.empty());
        EXPECT_EQ(boxTexts(), std::vector<std::string>{std::string(c.text)});
    }
    // None of the refusals above took a card.
    EXPECT_EQ(plaza.GetRoomCards(ME), 10u);
    // The limits themselves are allowed: any option string the server reads, kept as it is.
    plaza.tryCreateGameBox(340, 4, 1000, std::string(256, 'x'), 0, 0);
    wait();
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0].room->GetConfig().baseScore, 1000u);
    EXPECT_EQ(created[0].room->GetRoom()->GetBoxOptions(), std::string(256, 'x'));
}

TEST_F(LocalPlazaTest, RoomCardsAreEachUsersAndTheCostFollowsTheRounds) {
    EXPECT_EQ(LocalPlaza::RoomCardCost(4), 1u);
    EXPECT_EQ(LocalPlaza::RoomCardCost(8), 2u);
    EXPECT_EQ(LocalPlaza::RoomCardCost(12), 3u);
    // A cost of 0 marks a number of rounds that is not offered, not a free room. 16 is here
    // because dividing by four alone would give 4.
    for (int r : {0, 1, 3, 5, 16, -4}) EXPECT_EQ(LocalPlaza::RoomCardCost(r), 0u) << r;

    plaza.tryCreateGameBox(340, 12, 1, "QingLongTimes=20", 0, 0);
    wait();
    // Later requests are made and paid for by user 8, whose balance starts at 10 on its own.
    plaza.SetUser(8);
    EXPECT_EQ(plaza.GetRoomCards(8), 10u);
    plaza.tryCreateGameBox(340, 8, 1, "QingLongTimes=20", 0, 0);
    wait();
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[1].owner, 8u);
    EXPECT_EQ(created[1].room->GetConfig().boxOwner, 8u);
    EXPECT_EQ(plaza.GetRoomCards(ME), 7u);
    // Here 8 is a balance, 10 less 2 for eight rounds, and not the user's id.
    EXPECT_EQ(plaza.GetRoomCards(8), 8u);
}

TEST_F(LocalPlazaTest, WithNoDialogOpenTheRoomIsMadeAllTheSame) {
    // Closing the dialog must cope with finding none by that name. _dialog is not to be used after
    // this.
    _dialog->removeFromParent();
    plaza.tryCreateGameBox(340, 4, 1, "QingLongTimes=20", 0, 0);
    wait();
    EXPECT_EQ(created.size(), 1u);
}

TEST_F(LocalPlazaTest, AResetDirectorLeavesNothingPendingAndAGonePlazaIsNeverAnswered) {
    plaza.tryCreateGameBox(340, 4, 1, "QingLongTimes=20", 0, 0);
    // The pending answer is lost with the old director. Were the plaza still to count it as
    // pending, it would refuse every later request.
    engine::Director::resetInstance();
    EXPECT_FALSE(plaza.IsPending()) << "its answer can no longer come";
    director().runWithScene(engine::Scene::create());
    plaza.tryCreateGameBox(340, 4, 1, "QingLongTimes=20", 0, 0);
    EXPECT_TRUE(plaza.IsPending());
    wait();
    // One room, from the second request; the first is not answered late.
    EXPECT_EQ(created.size(), 1u);

    // Declared outside the block because the callback holds a reference to it, and it is read
    // after the plaza is gone.
    std::vector<LocalPlaza::CreatedBox> late;
    {
        LocalPlaza gone(ME);
        gone.SetRoomCreated([&](const LocalPlaza::CreatedBox& b) { late.push_back(b); });
        gone.tryCreateGameBox(340, 4, 1, "QingLongTimes=20", 0, 0);
    }
    wait();  // under the sanitizers: no call into the destroyed plaza
    EXPECT_TRUE(late.empty());
}

}  // namespace
