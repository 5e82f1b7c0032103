// Whole rounds at the game server, one core:
//   BM_RoundsFiveBots     five bots through a next-tick link, 50 ms ticks of simulated time
//   BM_RoundsHintPlayers  the referee alone: every chair plays its hint at once, no link, no clock
// Both report rounds per second (rounds/s) and game messages per round.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "local/Bot.h"
#include "server/GameServer.h"
#include "wire/GameOpcode.h"

namespace {

using host::ChairId;
using server::kChairs;

// Plays rounds on a GameServer in two ways and counts those that end through its roundEnded hook.
// BotTable seats a bot at each chair and puts a queue between bots and server: a packet or ready
// sent by either side waits for a later Tick, so neither is called back from inside its own call.
// BM_RoundsHintPlayers has no queue and answers each turn directly from the server's round state.
class BotTable {
public:
    explicit BotTable(uint64_t seed)
        : server({.seed = seed},
                 {
                     .sendToChair = [this](ChairId c, const host::ServerPacket& p) { ToBot(c, p); },
                     .sendToAll =
                         [this](const host::ServerPacket& p) {
                             // A broadcast counts as one message per chair, since ToBot counts
                             // each delivery.
                             for (ChairId c = 0; c < kChairs; ++c) ToBot(c, p);
                         },
                     .roundEnded = [this](const server::RoundResult&) { ++rounds; },
                 }) {
        for (ChairId c = 0; c < kChairs; ++c) {
            bots[c] = std::make_unique<host::local::Bot>(
                c, host::local::BotConfig{.seed = seed + c},
                host::local::Bot::Hooks{
                    .sendGamePacket =
                        [this, c](const host::ClientPacket& p) {
                            // The packet is captured by value because the delivery runs in a later
                            // tick, when the reference passed in may no longer be valid.
                            _next.push_back([this, c, p] { server.OnGameMessage(c, p); });
                        },
                    .sendReady = [this, c] { _next.push_back([this, c] { server.OnUserReady(c); }); },
                });
            // Packets the server sends while seating are only queued, and bots[c] is looked up on
            // delivery, so chairs whose bot is not made yet do no harm here.
            server.OnUserSit(c);
            bots[c]->OnSeated();
        }
    }

    void Tick(uint32_t ms) {
        // Swapping first means that whatever the deliveries send lands in _next and waits for the
        // next tick, instead of growing the vector being walked. _now was cleared last time, so
        // _next starts empty.
        _now.swap(_next);
        for (auto& deliver : _now) deliver();
        _now.clear();
        server.Tick(ms);
        for (auto& b : bots) b->Tick(ms);
    }

    server::GameServer server;
    std::array<std::unique_ptr<host::local::Bot>, kChairs> bots;
    int64_t rounds = 0;
    int64_t messages = 0;

private:
    void ToBot(ChairId c, const host::ServerPacket& p) {
        ++messages;
        _next.push_back([this, c, p] { bots[c]->OnGamePacket(p); });
    }
    std::vector<std::function<void()>> _next, _now;
};

void BM_RoundsFiveBots(benchmark::State& state) {
    BotTable table(1);
    for (auto _ : state) {
        // The table carries on from one iteration to the next, so the target is relative: with 7
        // rounds ended, this iteration ticks until the count reaches 8.
        const int64_t target = table.rounds + 1;
        while (table.rounds < target) table.Tick(50);
    }
    state.counters["rounds/s"] =
        benchmark::Counter(static_cast<double>(table.rounds), benchmark::Counter::kIsRate);
    state.counters["msgs/round"] = static_cast<double>(table.messages) / static_cast<double>(table.rounds);
}
BENCHMARK(BM_RoundsFiveBots)->Unit(benchmark::kMicrosecond);

void BM_RoundsHintPlayers(benchmark::State& state) {
    int64_t rounds = 0, messages = 0;
    server::GameServer srv({.seed = 7},
                           {
                               .sendToChair = [&](ChairId, const host::ServerPacket&) { ++messages; },
                               .sendToAll = [&](const host::ServerPacket&) { messages += kChairs; },
                               .roundEnded = [&](const server::RoundResult&) { ++rounds; },
                           });
    // Chairs are seated once for the whole run; each iteration only has to make them ready again.
    for (ChairId c = 0; c < kChairs; ++c) srv.OnUserSit(c);
    tuk::GameLogic logic;
    for (auto _ : state) {
        for (ChairId c = 0; c < kChairs; ++c) srv.OnUserReady(c);
        // The round has to be under way after this tick, because the next call reads black5Holder
        // from it.
        srv.Tick(1000);
        srv.OnGameMessage(
            srv.Round().black5Holder,
            tuk::GameWire::ClientMessage(tuk::GameOpcode::SUB_C_SHOW_BLACK5, tuk::ShowBlack5Req{false}));
        while (srv.InRound()) {
            const server::RoundState& r = srv.Round();
            const tuk::CardVector& hand = r.hands[r.turn];
            tuk::CardVector prev, found;
            // With no winner yet prev stays empty, which the search takes as a lead; otherwise the
            // play to beat is the one the winning chair has in circlePlays.
            if (r.winner != server::kNoChair) prev = r.circlePlays[r.winner];
            logic.SearchOutCards(prev, hand, found, true);
            // The request names cards by their index in the hand, not by value: for a hand A, B, C
            // and a found play C, A the positions are 2, 0. They are worked out before the message
            // is sent, as the server may change the hand that r refers to. When nothing is found
            // the positions stay empty.
            tuk::OutCardReq req{.cardType = tuk::GameLogic::GetCardsType(found), .positions = {}};
            for (tuk::CardByte card : found)
                req.positions.push_back(
                    static_cast<uint8_t>(std::find(hand.begin(), hand.end(), card) - hand.begin()));
            srv.OnGameMessage(r.turn, tuk::GameWire::ClientMessage(tuk::GameOpcode::SUB_C_OUT_CARD, req));
        }
    }
    state.counters["rounds/s"] = benchmark::Counter(static_cast<double>(rounds), benchmark::Counter::kIsRate);
    state.counters["msgs/round"] = static_cast<double>(messages) / static_cast<double>(rounds ? rounds : 1);
    // One refused message spoils the figures, so the whole run is reported as an error.
    if (srv.RefusedCount() != 0) state.SkipWithError("the server refused a hint");
}
BENCHMARK(BM_RoundsHintPlayers)->Unit(benchmark::kMicrosecond);

}  // namespace
