// Whole rounds of the sim through the views: the user's seat played by taps on the table's own
// controls in each kind of room, with the table shown checked against the game client after
// every message; and the check itself, which must count a table shown wrongly by hand.
#include <gtest/gtest.h>

#include "ErrorLines.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <functional>
#include <mutex>

#include "TableFixture.h"
#include "engine/NodePath.h"
#include "engine/Text.h"
#include "host/CardView.h"
#include "rules/GameShare.h"
#include "sim/HeadlessTable.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/models/GameClient.h"
#include "wire/GameOpcode.h"

namespace {

using host::local::RoomKind;
using tuk::GameClient;
using tuk::sim::HeadlessTable;

using testsupport::ErrorLines;

class SimViews : public tabletest::TableFixture {
protected:
    void SetUp() override {
        TableFixture::SetUp();
        errors = std::make_shared<ErrorLines>();
        told.clear();
        sentPlays = 0;
        spdlog::default_logger()->sinks().push_back(errors);
    }
    void TearDown() override {
        sim.reset();
        spdlog::default_logger()->sinks().pop_back();
        TableFixture::TearDown();
    }
    void Open(RoomKind room, uint64_t seed = 1) {
        tuk::sim::SimOptions o;
        o.room = room;
        o.seed = seed;
        o.boxRounds = 50;
        sim = std::make_unique<HeadlessTable>(o);
        sim->SetDisagreementListener([this](const std::string& what) { told.push_back(what); });
        sim->Table().OnSent([this](const host::ClientPacket& p) {
            if (p.GetSubOpcode() == tuk::GameOpcode::SUB_C_OUT_CARD) ++sentPlays;
        });
    }
    const server::GameServer* Server() {
        return sim->Hall().GetServer(sim->Hall().GetUserTable(HeadlessTable::kUserId));
    }

    std::unique_ptr<HeadlessTable> sim;
    std::shared_ptr<ErrorLines> errors;
    std::vector<std::string> told;
    int sentPlays = 0;
};

struct RoomCase {
    RoomKind room;
    const char* name;
};

class SimViewsRooms : public SimViews, public ::testing::WithParamInterface<RoomCase> {};

TEST_P(SimViewsRooms, WholeRoundsByTapsShowWhatTheClientHoldsAfterEveryMessage) {
    Open(GetParam().room, 7);
    int rounds = 0;
    ASSERT_TRUE(sim->PlayRounds(6, [&](const tuk::sim::RoundLine& line) {
        ++rounds;
        EXPECT_TRUE(line.clientAgrees) << "round " << line.index;
        EXPECT_EQ(line.result.endReason, host::GER_NORMAL);
    })) << sim->StopReason();
    EXPECT_EQ(rounds, 6);
    EXPECT_EQ(sim->Disagreements(), 0u) << (told.empty() ? "" : told.front());
    EXPECT_EQ(told, std::vector<std::string>{});
    // Every message was looked at, and the user's moves were taps: a ready, and a hint and a
    // play (or a pass) for each of the user's turns.
    EXPECT_GT(sim->ViewChecks(), 6u * 50);
    EXPECT_GT(sentPlays, 6 * 5);
    EXPECT_GT(sim->Taps(), static_cast<uint64_t>(sentPlays + 6));
    // Every turn was answered in time by the user, never by the server's trustee.
    EXPECT_FALSE(Server()->Round().trustee[sim->Client().MySelfChairId()]);
    EXPECT_EQ(Server()->RefusedCount(), 0u);
    EXPECT_EQ(errors->lines, std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Rooms, SimViewsRooms,
                         ::testing::Values(RoomCase{RoomKind::ORDINARY, "ordinary"},
                                           RoomCase{RoomKind::MATCH, "match"},
                                           RoomCase{RoomKind::BOX, "box"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimViews, AUserBackOnANewLinkMidRoundTakesTheSeatBackByTapAndTheTableShownAgrees) {
    for (uint64_t seed : {5u, 6u}) {
        SCOPED_TRACE(seed);
        TearDown();
        SetUp();
        Open(RoomKind::ORDINARY, seed);
        ASSERT_TRUE(sim->PlayRounds(1)) << sim->StopReason();
        auto inPlay = [&] {
            const auto& r = Server()->Round();
            return r.roundIndex == 2 && r.scene == tuk::GameShare::GAME_SCENE_PLAY && r.circleIndex >= 2;
        };
        for (int i = 0; i < 2000 && !inPlay(); ++i) sim->Step();
        ASSERT_TRUE(inPlay());
        sim->DropLink();
        for (int i = 0; i < 40; ++i) sim->Step();  // two seconds offline: the trustee plays
        sim->Rejoin();
        ASSERT_TRUE(sim->PlayRounds(2)) << sim->StopReason();
        EXPECT_EQ(sim->Table().Visits(), 2);
        EXPECT_FALSE(Server()->Round().trustee[sim->Client().MySelfChairId()]) << "the seat was taken back";
        EXPECT_EQ(sim->Disagreements(), 0u) << (told.empty() ? "" : told.front());
    }
}

TEST_F(SimViews, TheBoxsEndingNoticeIsConfirmedWithItsOkButtonAndTheVisitEnds) {
    tuk::sim::SimOptions o;
    o.room = RoomKind::BOX;
    o.boxRounds = 2;
    sim = std::make_unique<HeadlessTable>(o);
    ASSERT_TRUE(sim->PlayRounds(2)) << sim->StopReason();
    EXPECT_EQ(sim->Runtime().GetExitCount(), 0);
    const uint64_t taps = sim->Taps();
    for (int i = 0; i < 100 && !sim->Table().VisitEnded(); ++i) sim->Step();
    EXPECT_TRUE(sim->Table().VisitEnded()) << "the notice was not confirmed";
    EXPECT_TRUE(sim->Table().MessageBoxes().openBoxes().empty());
    EXPECT_EQ(sim->Hall().GetUserTable(HeadlessTable::kUserId), host::kInvalidTableId);
    EXPECT_GT(sim->Taps(), taps);
    EXPECT_EQ(sim->Disagreements(), 0u);
    EXPECT_EQ(errors->lines, std::vector<std::string>{});
}

// What is changed by hand on the screen in the middle of a round; it answers what the line
// that tells the disagreement names.
struct Tamper {
    const char* name;
    std::function<std::string()> change;
};

TEST_F(SimViews, ATableShownWronglyByHandIsCountedAndToldAtTheNextMessage) {
    auto node = [](const std::string& path) { return engine::findInRunningScene(path); };
    // A seat other than the user's whose badge the next message leaves alone: not the one to play.
    auto quietSeat = [&] {
        for (int v = 1; v < 5; ++v)
            if (sim->Controller().ViewToChair(v) != Server()->Round().turn) return v;
        return 1;
    };
    const std::vector<Tamper> cases = {
        {"a badge reads another count",
         [&] {
             const int v = quietSeat();
             auto* text = dynamic_cast<engine::ui::Text*>(
                 node("left_flag_img_" + std::to_string(v) + "/left_num_text"));
             text->setString("99");
             return "badge of seat " + std::to_string(v) + ": reads \"99\"";
         }},
        {"a badge hidden",
         [&] {
             const int v = quietSeat();
             node("left_flag_img_" + std::to_string(v))->setVisible(false);
             return "badge of seat " + std::to_string(v) + ": hidden";
         }},
        {"a card of the hand changed",
         [&] {
             auto* hand = dynamic_cast<host::CardView*>(node("hand_cards"));
             std::vector<uint8_t> cards = hand->getCards();
             // A card the user does not hold, in its place.
             for (uint8_t suit = 0x10; suit <= 0x40; suit += 0x10)
                 for (uint8_t value = 1; value <= 13; ++value)
                     if (std::find(cards.begin(), cards.end(), suit | value) == cards.end()) {
                         cards.front() = suit | value;
                         suit = 0x50;
                         break;
                     }
             hand->setCards(cards);
             return std::string("hand: shown");
         }},
        {"a banker mark on the wrong seat",
         [&] {
             const uint16_t banker = sim->Controller().ChairToView(sim->Client()._BankerChairId);
             const int v = (banker + 1) % 5;
             node("player_node_" + std::to_string(v) + "/banker_flag_img")->setVisible(true);
             return "banker mark of seat " + std::to_string(v) + ": shown";
         }},
    };
    for (const Tamper& t : cases) {
        SCOPED_TRACE(t.name);
        TearDown();
        SetUp();
        Open(RoomKind::ORDINARY, 3);
        // Into the first round's play, a few plays in.
        auto inPlay = [&] {
            const auto* s = Server();
            return s && s->Round().scene == tuk::GameShare::GAME_SCENE_PLAY && s->Round().circleIndex >= 1;
        };
        for (int i = 0; i < 2000 && !inPlay(); ++i) sim->Step();
        ASSERT_TRUE(inPlay());
        ASSERT_EQ(sim->Disagreements(), 0u) << (told.empty() ? "" : told.front());
        const std::string expected = t.change();
        const uint64_t checks = sim->ViewChecks();
        for (int i = 0; i < 200 && sim->ViewChecks() == checks; ++i) sim->Step();
        ASSERT_GT(sim->ViewChecks(), checks) << "no message came";
        EXPECT_GE(sim->Disagreements(), 1u);
        ASSERT_FALSE(told.empty());
        EXPECT_NE(told.front().find(expected), std::string::npos) << told.front();
        EXPECT_EQ(told.front().rfind("round 1, after the ", 0), 0u) << told.front();
    }
}

}  // namespace
