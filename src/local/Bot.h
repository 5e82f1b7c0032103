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
// A bot has a level. An easy bot plays as above. A strong bot plans its plays and its black-five
// decision (local/BotPlanner.h) from what it has seen of the round; coming back in mid-round,
// when it has not seen the plays so far (what it knows does not add up), it plays the hint until
// the next round.
//
// The bot only ever answers what it was asked: a play on its own turn, the black-five decision
// when it holds 0x45 and the server asks, ready between rounds. Its plays are checked against the
// card rules before they go out, so it never sends an illegal message, provided its thinking time
// stays below the server's turn time and trustee delay (the defaults do).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "local/BotPlanner.h"
#include "rules/CardVector.h"
#include "rules/GameLogic.h"
#include "server/Random.h"
#include "wire/ClientPacket.h"
#include "wire/GameOpcode.h"
#include "wire/HostEnums.h"

namespace host::local {

enum class BotLevel : uint8_t {
    kEasy,    // plays the hint
    kStrong,  // plans: samples the unseen cards and plays each candidate out
};
// "easy" or "strong"; nothing for any other text.
std::optional<BotLevel> ParseBotLevel(std::string_view text);
const char* ToString(BotLevel level);
// The level as the hall names it: "简单" or "高手".
const char* HallName(BotLevel level);

// Where strong bots note what each planned decision cost, for a report (tuk sim --report).
struct BotDecisionLog {
    std::vector<double> cpuMicros;   // the thread's CPU time spent planning, one entry a decision
    std::vector<uint32_t> playouts;  // playouts of that decision
};

struct BotConfig {
    uint32_t thinkMs = 400;        // before a play or the black-five answer
    uint32_t thinkJitterMs = 400;  // plus 0..jitter, drawn from the seed
    uint32_t readyMs = 500;        // after sitting down and after each round
    uint64_t seed = 0;
    BotLevel level = BotLevel::kEasy;
    // Chairs played by strong bots whatever the level: bit c for chair c (one strong bot among
    // easy ones, to measure it).
    uint8_t strongChairs = 0;
    PlanBudget budget{};
    // Not owned; nullptr for none. Written from the bots' thread, read after they stop.
    BotDecisionLog* decisions = nullptr;
};

class Bot {
public:
    struct Hooks {
        std::function<void(const ClientPacket& packet)> sendGamePacket{};
        std::function<void()> sendReady{};
        // A line the bot says at its table (a strong bot tells its level on sitting down).
        std::function<void(std::string_view text)> say{};
    };

    // What a strong bot says when it takes its chair, so the players know whom they face.
    static constexpr std::string_view kStrongGreeting = "机器人: 高手";

    Bot(ChairId chair, const BotConfig& config, Hooks hooks);

    ChairId Chair() const { return _chair; }
    // The level the bot plays at in its chair.
    BotLevel Level() const { return _strong ? BotLevel::kStrong : BotLevel::kEasy; }

    // The bot has taken its chair: it gets ready after readyMs (a strong bot says so first).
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
    // What the bot knows of the round, as its planner reads it.
    BotView View() const;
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
    // The strong bot's choices; each decision draws from a generator of its own, seeded from
    // the bot's seed and the decision's number, so a seed replays them.
    tuk::CardVector PlanPlay(const tuk::CardVector& prev);
    bool PlanShowBlack5();
    server::Random DecisionRandom();
    // Notes a planned decision's cost in the config's log, when there is one.
    void NoteDecision(double startMicros, uint32_t playouts);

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
    // Followed for the strong bot: the cards played, the places, the black five once shown.
    bool _strong = false;
    uint64_t _played = 0;
    std::array<uint8_t, 5> _places{};
    uint8_t _placed = 0;
    ChairId _black5Shown = kInvalidChairId;
    uint64_t _decisions = 0;
    BotPlanner _planner;

    Pending _pending = Pending::kNone;
    uint32_t _waitMs = 0;
    uint64_t _sent = 0;
    uint64_t _unreadable = 0;
    // The play request, kept so that its list of positions is not allocated for every play.
    tuk::OutCardReq _request;
};

}  // namespace host::local
