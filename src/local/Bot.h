// A bot in one chair of a table: it reads the same game messages a table client receives, keeps
// its own hand and the circle as the client would, and answers on its own: it gets ready, decides
// on the black five and plays with the play search that gives the client its hints (the first
// answer of GameLogic::SearchOutCards against the circle winner's play, or a lead). Each answer
// comes after a short thinking time, counted in simulated milliseconds by Tick.
//
// Wiring, by the hall:
//
//   host::local::Bot bot(chair, config, {
//       .sendGamePacket = [&](const host::ClientPacket& p) { link.ToServer(chair, p); },
//       .sendReady = [&] { hall.Ready(chair); },
//   });
//   bot.OnSeated();                              // the bot gets ready after readyMs
//   bot.OnGamePacket(packet);                    // every coded message sent to the bot's chair
//   bot.OnGameScene(scene, packet);              // the answer to a frame init (reconnecting)
//   bot.Tick(16);                                // simulated time; answers go out from here
//
// The bot only ever answers what it was asked: a play on its own turn, the black-five decision
// when it holds 0x45 and the server asks, ready between rounds. Its plays are checked against the
// card rules before they go out, so it never sends an illegal message, provided its thinking time
// stays below the server's turn time and trustee delay (the defaults do).
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "rules/CardVector.h"
#include "rules/GameLogic.h"
#include "server/Random.h"
#include "wire/ClientPacket.h"
#include "wire/GameOpcode.h"
#include "wire/HostEnums.h"

namespace host::local {

struct BotConfig {
    uint32_t thinkMs = 400;        // before a play or the black-five answer
    uint32_t thinkJitterMs = 400;  // plus 0..jitter, drawn from the seed
    uint32_t readyMs = 500;        // after sitting down and after each round
    uint64_t seed = 0;
};

class Bot {
public:
    struct Hooks {
        std::function<void(const ClientPacket& packet)> sendGamePacket{};
        std::function<void()> sendReady{};
    };

    Bot(ChairId chair, const BotConfig& config, Hooks hooks);

    ChairId Chair() const { return _chair; }

    // The bot has taken its chair: it gets ready after readyMs.
    void OnSeated();
    // A coded game message for the bot's chair. A body the bot cannot read is logged and dropped.
    void OnGamePacket(const ServerPacket& packet);
    // The scene message answering the bot's frame init; `scene` is the game scene it describes.
    void OnGameScene(uint8_t scene, const ServerPacket& packet);
    void Tick(uint32_t ms);

    // What the bot knows.
    uint8_t Scene() const { return _scene; }
    const tuk::CardVector& Hand() const { return _hand; }
    ChairId Turn() const { return _turn; }
    ChairId CircleWinner() const { return _winner; }
    // Messages the bot sent and messages it could not read.
    uint64_t SentCount() const { return _sent; }
    uint64_t UnreadableCount() const { return _unreadable; }

    // The bot shows the black five with a strong hand: counting each 5, 3 and 2 once and each
    // three or four of a kind twice, at least five.
    static bool WantsToShowBlack5(const tuk::CardVector& hand);
    // The play the bot makes: the hint against `prev` (empty when leading), checked against the
    // rules. Empty means a pass, which is only returned when `prev` is not empty.
    static tuk::CardVector ChoosePlay(tuk::GameLogic& logic, const tuk::CardVector& prev,
                                      const tuk::CardVector& hand);

private:
    enum class Pending : uint8_t { kNone, kReady, kShowBlack5, kPlay };

    void Schedule(Pending what, uint32_t ms);
    void Act();
    void PlayNow();
    void Send(const ClientPacket& packet);
    void ApplyOutCard(ChairId actor, const tuk::CardVector& cards);

    ChairId _chair;
    BotConfig _config;
    Hooks _hooks;
    server::Random _random;
    tuk::GameLogic _logic;

    uint8_t _scene = 0;
    ChairId _banker = kInvalidChairId;
    tuk::CardVector _hand;
    std::array<int, 5> _counts{};
    ChairId _turn = kInvalidChairId;
    ChairId _winner = kInvalidChairId;
    tuk::CardVector _winnerCards;

    Pending _pending = Pending::kNone;
    uint32_t _waitMs = 0;
    uint64_t _sent = 0;
    uint64_t _unreadable = 0;
    // The play request, kept so that its list of positions is not allocated for every play.
    tuk::OutCardReq _request;
};

}  // namespace host::local
