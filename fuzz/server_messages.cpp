// Arbitrary client messages from arbitrary chairs, with time passing between them, fed to a game
// server that keeps starting rounds; after each message the round must still hold together: the
// cards in hand and the cards played make up the pack, the chair to act holds cards, places are
// distinct.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <set>

#include <spdlog/spdlog.h>

#include "host/ByteArchive.h"
#include "server/GameServer.h"
#include "wire/GameOpcode.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

struct World {
    std::array<std::set<uint8_t>, 5> played{};
    server::GameServer srv{{.seed = 3, .trusteeDelayMs = 200},
                           {.sendToAll = [this](const host::ServerPacket& p) { Heard(p); }}};

    void Heard(const host::ServerPacket& p) {
        if (p.GetSubOpcode() == tuk::GameOpcode::SUB_S_GAME_START) {
            for (auto& s : played) s.clear();
        } else if (p.GetSubOpcode() == tuk::GameOpcode::SUB_S_OUT_CARD) {
            host::ByteArchive ar(p, host::ByteArchive::ENCODE_GB2312);
            tuk::OutCardMsg m;
            m.Read(ar);
            for (uint8_t c : m.cards) Check(played[m.actor].insert(c).second, "a card played twice");
        }
    }

    void CheckRound() {
        const server::RoundState& r = srv.Round();
        if (r.scene == 0) return;
        std::multiset<uint8_t> all;
        std::set<int> places;
        for (int c = 0; c < 5; ++c) {
            all.insert(r.hands[c].begin(), r.hands[c].end());
            all.insert(played[c].begin(), played[c].end());
            Check(r.hands[c].size() <= 11, "hand size");
            if (r.places[c]) Check(places.insert(r.places[c]).second, "a place taken twice");
        }
        Check(all.size() == 52 && std::set<uint8_t>(all.begin(), all.end()).size() == 52, "the pack");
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
    size_t i = 0;
    while (i + 3 <= size) {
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
