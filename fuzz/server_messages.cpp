// Arbitrary client messages from arbitrary chairs, with time passing between them, fed to a game
// server that keeps starting rounds; after each message the round must still hold together: the
// cards in hand and the cards played make up the pack, the chair to act holds cards, places are
// distinct. An input is at most kMaxMessages messages.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <spdlog/spdlog.h>

#include "server/GameServer.h"
#include "wire/ByteArchive.h"
#include "wire/GameOpcode.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

// The checks run twice a message: fixed tables, no allocation (an allocation costs the fuzzer far
// more than the check itself).
struct World {
    std::array<std::array<bool, 256>, 5> isPlayed{};
    std::array<std::array<uint8_t, 52>, 5> played{};
    std::array<size_t, 5> playedCount{};
    server::GameServer srv{{.seed = 3, .trusteeDelayMs = 200},
                           {.sendToAll = [this](const host::ServerPacket& p) { Heard(p); }}};

    void Heard(const host::ServerPacket& p) {
        if (p.GetSubOpcode() == tuk::GameOpcode::SUB_S_GAME_START) {
            for (auto& s : isPlayed) s.fill(false);
            playedCount.fill(0);
        } else if (p.GetSubOpcode() == tuk::GameOpcode::SUB_S_OUT_CARD) {
            host::ByteArchive ar(p, host::ByteArchive::ENCODE_GB2312);
            tuk::OutCardMsg m;
            m.Read(ar);
            Check(m.actor < 5, "the actor of a play");
            for (uint8_t c : m.cards) {
                Check(!isPlayed[m.actor][c], "a card played twice");
                Check(playedCount[m.actor] < 52, "more cards played than a pack");
                isPlayed[m.actor][c] = true;
                played[m.actor][playedCount[m.actor]++] = c;
            }
        }
    }

    void CheckRound() {
        const server::RoundState& r = srv.Round();
        if (r.scene == 0) return;
        std::array<bool, 256> seen{};
        size_t cards = 0;
        bool twice = false;
        std::array<bool, 256> placeTaken{};
        const auto count = [&](uint8_t card) {
            twice = twice || seen[card];
            seen[card] = true;
            ++cards;
        };
        for (int c = 0; c < 5; ++c) {
            for (uint8_t card : r.hands[c]) count(card);
            for (size_t k = 0; k < playedCount[c]; ++k) count(played[c][k]);
            Check(r.hands[c].size() <= 11, "hand size");
            if (const auto place = r.places[c]) {
                Check(!placeTaken[uint8_t(place)], "a place taken twice");
                placeTaken[uint8_t(place)] = true;
            }
        }
        Check(cards == 52 && !twice, "the pack");
        if (r.scene == 3) {
            Check(r.turn < 5 && !r.hands[r.turn].empty(), "the chair to act holds cards");
            Check(r.winner == server::kNoChair || r.winner < 5, "circle winner");
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        spdlog::set_level(spdlog::level::off);
        return true;
    }();
    (void)quiet;
    World w;
    for (uint16_t c = 0; c < 5; ++c) w.srv.OnUserSit(c);
    static constexpr uint16_t kCodes[] = {200, 201, 202, 203};
    // At most kMaxMessages an input: a long input costs in proportion and finds no more than a
    // few shorter ones would.
    constexpr int kMaxMessages = 64;
    size_t i = 0;
    for (int n = 0; i + 3 <= size && n < kMaxMessages; ++n) {
        if (w.srv.Round().scene == 0)
            for (uint16_t c = 0; c < 5; ++c) w.srv.OnUserReady(c);
        const uint8_t head = data[i++];
        const uint16_t chair = head & 7;  // 5, 6, 7: no such chair
        const uint16_t code = kCodes[(head >> 3) & 3];
        const uint32_t ms = (head >> 5) * 700u;
        const size_t len = data[i++] % 16;
        host::ClientPacket p(0, 0, code);
        host::ByteArchive ar(p, host::ByteArchive::ENCODE_GB2312);
        for (size_t k = 0; k < len && i < size; ++k) ar.WriteUInt8(data[i++]);
        w.srv.OnGameMessage(chair, p);
        w.CheckRound();
        w.srv.Tick(ms);
        w.CheckRound();
        if (data[i - 1] == 0xEE) w.srv.OnFrameInit(chair);
    }
    return 0;
}
