// The seat playing by itself, with views (taps on the table's controls) and without (the client's
// own play): it gets ready for the first round and again after it, plays its turns, and, when its
// link drops in a round and comes back in the same round, takes the seat back from the server's
// trustee. A seat that left the chair delegated would watch the trustee play to the round's end.
#include <gtest/gtest.h>

#include <optional>

#include "ErrorLines.h"
#include "TableFixture.h"
#include "host/MessageBoxLayer.h"
#include "server/GameServer.h"
#include "table/SeatPlayer.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/models/GameClient.h"
#include "wire/GameOpcode.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60;
using tuk::table::RunningTable;

class SeatPlayerTest : public tabletest::TableFixture {
protected:
    const server::GameServer* Server() {
        return table->Hall().GetServer(table->Hall().GetUserTable(RunningTable::kUserId));
    }
    int MyChair() {
        const auto* u = table->Hall().FindUser(RunningTable::kUserId);
        return u ? u->chairId : -1;
    }
    // Steps until `done`, at most `seconds` of virtual time; the seat acts after each frame
    // unless the person is away.
    bool Until(const std::function<bool()>& done, double seconds, bool away = false) {
        for (double t = 0; t < seconds; t += kFrameSeconds) {
            if (done()) return true;
            table->Step(kFrameSeconds);
            if (!away) seat->Act();
        }
        return done();
    }

    std::unique_ptr<tuk::table::SeatPlayer> seat;
};

TEST_F(SeatPlayerTest, PlaysRoundsAndTakesTheSeatBackFromTheTrusteeOnRejoin) {
    for (const bool views : {false, true}) {
        SCOPED_TRACE(views ? "with views" : "without views");
        TearDown();
        SetUp();
        testsupport::ErrorWatch errors;
        // Without views the client's notices are only recorded: there is no scene to draw them on.
        host::MessageBoxRecorder recorder;
        std::optional<host::ScopedHostService<host::MessageBoxPresenter>> record;
        if (!views) record.emplace(recorder);
        table = std::make_unique<RunningTable>(
            tuk::table::TableOptions{.room = host::local::RoomKind::ORDINARY,
                                     .seed = 4,
                                     .views = views,
                                     // A round of some fifty plays outlasts the drop and the rejoin.
                                     .bots = {.thinkMs = 300, .thinkJitterMs = 0, .readyMs = 0, .seed = 0}});
        seat = std::make_unique<tuk::table::SeatPlayer>(*table, tuk::table::SeatPlay{});
        int delegateOff = 0, plays = 0;
        table->OnSent([&](const host::ClientPacket& p) {
            namespace Op = tuk::GameOpcode;
            if (p.GetSubOpcode() == Op::SUB_C_OUT_CARD) ++plays;
            if (p.GetSubOpcode() == Op::SUB_C_TRUSTEE && !p.GetBytes().empty() && p.GetBytes()[0] == 0)
                ++delegateOff;
        });
        table->OnNewController([&](tuk::GameBaseController& c) { seat->Attach(c); });
        table->Start();

        // The seat gets ready by itself, for the first round and after it.
        auto roundInPlay = [&](uint32_t index) {
            const auto* s = Server();
            return s && s->InRound() && s->Round().roundIndex == index &&
                   s->Round().scene == tuk::GameShare::GAME_SCENE_PLAY && MyChair() >= 0 &&
                   s->Round().hands[MyChair()].size() >= 8;
        };
        ASSERT_TRUE(Until([&] { return roundInPlay(1); }, 60)) << "the first round did not start";
        const uint32_t first = Server()->Round().roundIndex;
        ASSERT_TRUE(Until([&] { return roundInPlay(first + 1); }, 300)) << "no second round";
        EXPECT_GT(plays, 0) << "the seat played none of its turns";
        if (views) {
            EXPECT_GT(seat->Taps(), 0u);
        } else {
            EXPECT_EQ(seat->RoundsEnded(), 1u);
        }

        const int chair = MyChair();
        const uint32_t round = Server()->Round().roundIndex;
        auto sameRound = [&] { return Server()->InRound() && Server()->Round().roundIndex == round; };
        // The person is away while the link is down (nobody answers the old client's notice).
        table->DropLink();
        ASSERT_TRUE(Until([&] { return !sameRound() || Server()->Round().trustee[chair]; }, 10, true));
        ASSERT_TRUE(sameRound()) << "the round ended before the trustee took the seat";
        table->Advance(1);
        table->Rejoin();
        const int offBefore = delegateOff;
        ASSERT_TRUE(Until([&] { return !sameRound() || !Server()->Round().trustee[chair]; }, 20));
        EXPECT_TRUE(sameRound()) << "the seat stayed with the trustee to the round's end";
        EXPECT_FALSE(Server()->Round().trustee[chair]);
        EXPECT_GT(delegateOff, offBefore) << "the seat was asked back";
        EXPECT_EQ(errors.sink->lines, std::vector<std::string>{});
        table.reset();
    }
}

}  // namespace
