// The game table view at a running table (the embedded hall, its server and bots): a turn the
// user lets run out, and a rejoin in trusteeship on the user's turn, each answered by exactly one
// play, with no error line anywhere; and a whole round played through the view's own buttons.
#include <gtest/gtest.h>

#include "ErrorLines.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <mutex>

#include "TableFixture.h"
#include "engine/Button.h"
#include "host/CardView.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/models/GameClient.h"
#include "wire/ByteArchive.h"
#include "wire/GameOpcode.h"

namespace {

using tuk::GameClient;
namespace Op = tuk::GameOpcode;
constexpr double kFrame = 1.0 / 60;

using testsupport::ErrorLines;

class GameTableRound : public tabletest::TableFixture {
protected:
    void SetUp() override {
        TableFixture::SetUp();
        errors = std::make_shared<ErrorLines>();
        spdlog::default_logger()->sinks().push_back(errors);
    }
    void TearDown() override {
        spdlog::default_logger()->sinks().pop_back();
        TableFixture::TearDown();
    }

    // Starts the table, gets ready and follows what the user's client sends and what the server
    // says each chair played.
    void Open(tuk::table::TableOptions options = {}) {
        StartTable(options);
        Watch();
        table->OnSent([this](const host::ClientPacket& p) {
            if (p.GetSubOpcode() == Op::SUB_C_OUT_CARD) ++sentPlays;
        });
        table->Controller()->SendReady();
    }
    void Watch() {
        table->OnNewController([this](tuk::GameBaseController& c) { WatchClient(*c._GameClient); });
        WatchClient(*table->Client());
    }
    void WatchClient(GameClient& client) {
        client.AddSignalObserver([this](int id, const tuk::SignalArgs& a) {
            if (id == GameClient::SIG_EVENT_OUT_CARD && a.GetInt(0) == MyChair()) ++myPlays;
            // What the table offers once the scene message is drawn (watchers run after the view).
            if (id == GameClient::SIG_EVENT_FRAME_INIT) offeredAtSceneMessage.push_back(Offered());
        });
    }
    int MyChair() const {
        const auto* u = table->Hall().FindUser(tuk::table::RunningTable::kUserId);
        return u ? u->chairId : -1;
    }
    const server::GameServer* Server() {
        return table->Hall().GetServer(table->Hall().GetUserTable(tuk::table::RunningTable::kUserId));
    }
    // Advances until the server's round reaches the user's turn (at most `seconds`).
    bool UntilMyTurn(double seconds = 120) {
        for (double t = 0; t < seconds; t += kFrame) {
            const auto* s = Server();
            if (s && s->Round().scene == tuk::GameShare::GAME_SCENE_PLAY && s->Round().turn == MyChair())
                return true;
            Advance(kFrame);
        }
        return false;
    }
    static bool Offered() {
        for (const char* name : {"out_card_btn", "pass_btn", "prompt_card_btn", "no_big_cards_btn"})
            if (Named(name) && Named(name)->isVisibleInTree()) return true;
        return false;
    }

    std::shared_ptr<ErrorLines> errors;
    int sentPlays = 0;
    int myPlays = 0;
    std::vector<bool> offeredAtSceneMessage;
};

TEST_F(GameTableRound, ATurnThatRunsOutIsPlayedOnceByTheUsersOwnClient) {
    Open();
    ASSERT_TRUE(UntilMyTurn());
    Advance(kFrame * 3);  // the turn reaches the client
    ASSERT_TRUE(Offered()) << "the user's turn is offered";
    sentPlays = myPlays = 0;
    // The user does nothing: the turn runs out (15 s), the server marks the trusteeship.
    for (int i = 0; i < 60 * 20 && Server()->Round().turn == MyChair(); ++i) Advance(kFrame);
    ASSERT_NE(Server()->Round().turn, MyChair()) << "the turn was answered";
    Advance(0.5);
    EXPECT_TRUE(Server()->Round().trustee[MyChair()]);
    EXPECT_TRUE(Named("cancel_delagate_img")->isVisibleInTree());
    EXPECT_EQ(sentPlays, 1) << "the view's automatic play";
    EXPECT_EQ(myPlays, 1) << "one play for the turn";
    EXPECT_FALSE(Offered());
    EXPECT_EQ(Server()->RefusedCount(), 0u);
    EXPECT_EQ(errors->lines, std::vector<std::string>{});
}

TEST_F(GameTableRound, RejoiningInTrusteeshipOnTheUsersTurnPlaysOnceAndOffersNothing) {
    Open();
    ASSERT_TRUE(UntilMyTurn());
    // Into trusteeship, then the link drops; rejoin just as the turn comes back to the user.
    table->Client()->SendGameDelegate(true);
    Advance(0.5);
    ASSERT_TRUE(Server()->Round().trustee[MyChair()]);
    table->DropLink();
    for (int i = 0; i < 60 * 60 && Server()->Round().turn == MyChair(); ++i) Advance(kFrame);
    ASSERT_TRUE(UntilMyTurn(60));
    sentPlays = myPlays = 0;
    offeredAtSceneMessage.clear();
    table->Rejoin();  // the new visit's client is watched as it is made
    for (int i = 0; i < 60 * 5 && Server()->Round().turn == MyChair(); ++i) Advance(kFrame);
    Advance(0.2);
    EXPECT_EQ(myPlays, 1) << "one play for the turn";
    EXPECT_LE(sentPlays, 1);
    EXPECT_EQ(offeredAtSceneMessage, std::vector<bool>{false}) << "no second move";
    EXPECT_FALSE(Offered());
    EXPECT_TRUE(Named("cancel_delagate_img")->isVisibleInTree());
    EXPECT_EQ(Server()->RefusedCount(), 0u);
    EXPECT_EQ(errors->lines, std::vector<std::string>{});
}

TEST_F(GameTableRound, AWholeRoundByTapsOrKeysEndsWithNoControlAndTheLastPlaysShown) {
    for (bool byKeys : {false, true}) {
        SCOPED_TRACE(byKeys ? "keys" : "taps");
        TearDown();
        SetUp();
        sentPlays = myPlays = 0;
        Open();
        const auto* s = Server();
        int moves = 0;
        bool ended = false;
        table->Client()->AddSignalObserver([&](int id, const tuk::SignalArgs&) {
            if (id == GameClient::SIG_EVENT_GAME_END) ended = true;
        });
        auto shown = [](const char* name) { return Named(name) && Named(name)->isVisibleInTree(); };
        auto press = [](engine::KeyCode k) {
            engine::Director::getInstance().keyPressed(k);
            engine::Director::getInstance().keyReleased(k);
        };
        // A person: the hint, then play it; a pass when nothing beats; the black five kept.
        for (int i = 0; i < 60 * 600 && !ended; ++i) {
            Advance(kFrame);
            if (shown("hide_black5_btn")) {
                Tap(*Named("hide_black5_btn"));
            } else if (shown("no_big_cards_btn")) {
                byKeys ? press(engine::KeyCode::Backspace) : Tap(*Named("no_big_cards_btn"));
                ++moves;
            } else if (shown("out_card_btn")) {
                byKeys ? press(engine::KeyCode::Space) : Tap(*Named("prompt_card_btn"));
                byKeys ? press(engine::KeyCode::Enter) : Tap(*Named("out_card_btn"));
                ++moves;
            }
        }
        ASSERT_TRUE(ended) << "the round did not end";
        EXPECT_FALSE(s->Round().trustee[MyChair()]) << "every turn was answered in time";
        Advance(0.1);
        EXPECT_GT(moves, 0);
        EXPECT_EQ(sentPlays, moves) << "one play a move";
        EXPECT_FALSE(Offered());
        int rowsShown = 0;
        for (int v = 0; v < 5; ++v) {
            auto* row = dynamic_cast<host::CardView*>(Named(("out_cards_" + std::to_string(v)).c_str()));
            ASSERT_TRUE(row);
            rowsShown += row->getCardCount() > 0 ? 1 : 0;
        }
        EXPECT_GT(rowsShown, 0) << "the last plays stay behind the result";
        EXPECT_EQ(s->RefusedCount(), 0u);
        EXPECT_EQ(errors->lines, std::vector<std::string>{});
    }
}

// Rounds in each kind of room: the user plays by the keys, but now and then lets a turn run out
// (the trusteeship then plays) and takes the seat back with the cancel image. Every play the
// client sends is accepted and is the one play of its turn; nothing is refused, nothing logged as
// an error, and no control is left at any round end.
TEST_F(GameTableRound, RoundsInEveryRoomWithTurnsLeftToRunOutKeepOnePlayATurn) {
    struct Case {
        host::local::RoomKind room;
        uint64_t seed;
    };
    const Case cases[] = {{host::local::RoomKind::ORDINARY, 2},
                          {host::local::RoomKind::ORDINARY, 3},
                          {host::local::RoomKind::MATCH, 4},
                          {host::local::RoomKind::BOX, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "room " << int(c.room) << " seed " << c.seed);
        TearDown();
        SetUp();
        sentPlays = myPlays = 0;
        Open({.room = c.room, .seed = c.seed});
        int rounds = 0, turns = 0, controlsLeftAtEnd = 0;
        double readyAt = -1;
        table->OnNewController([&](tuk::GameBaseController& ctrl) {
            WatchClient(*ctrl._GameClient);
            ctrl._GameClient->AddSignalObserver([&](int id, const tuk::SignalArgs&) {
                if (id != GameClient::SIG_EVENT_GAME_END) return;
                ++rounds;
                controlsLeftAtEnd += Offered() ? 1 : 0;
                readyAt = table->Hall().Now() + 2;
            });
        });
        table->Client()->AddSignalObserver([&](int id, const tuk::SignalArgs&) {
            if (id != GameClient::SIG_EVENT_GAME_END) return;
            ++rounds;
            controlsLeftAtEnd += Offered() ? 1 : 0;
            readyAt = table->Hall().Now() + 2;
        });
        auto shown = [](const char* name) { return Named(name) && Named(name)->isVisibleInTree(); };
        auto press = [](engine::KeyCode k) {
            engine::Director::getInstance().keyPressed(k);
            engine::Director::getInstance().keyReleased(k);
        };
        bool wasOffered = false;
        for (int i = 0; i < 60 * 1200 && rounds < 2 && !table->VisitEnded(); ++i) {
            Advance(kFrame);
            if (readyAt >= 0 && table->Hall().Now() >= readyAt) {
                readyAt = -1;
                if (table->Controller()->_MySelf->InSit()) table->Controller()->SendReady();
            }
            const bool offered = Offered();
            if (offered && !wasOffered) ++turns;
            wasOffered = offered;
            if (!offered) {
                if (shown("cancel_delagate_img") && turns % 4 == 0) Tap(*Named("cancel_delagate_img"));
                continue;
            }
            if (turns % 5 == 0) continue;  // this turn runs out
            if (shown("no_big_cards_btn")) {
                press(engine::KeyCode::Backspace);
            } else {
                press(engine::KeyCode::Space);
                press(engine::KeyCode::Enter);
            }
        }
        EXPECT_EQ(rounds, 2) << "two rounds played";
        EXPECT_GT(turns, 4);
        EXPECT_EQ(controlsLeftAtEnd, 0);
        EXPECT_EQ(sentPlays, myPlays) << "every play sent is the one play of its turn";
        EXPECT_EQ(Server() ? Server()->RefusedCount() : 0u, 0u);
        EXPECT_EQ(errors->lines, std::vector<std::string>{});
    }
}

}  // namespace
