// The game server of one Tuk table: five chairs, one round at a time. It deals from a seeded
// generator, runs the black-five decision, referees every play with the card rules, keeps the
// circles, the turn, the finishing places and each chair's trustee, scores the round and names
// the next banker. Its rules are written down in docs/server-rules.md.
//
// The server speaks the game messages of wire/GameOpcode.h and trusts no client: every
// client message is checked (chair, phase, turn, body length, hand positions, combination type,
// beating) and an illegal one is refused with a log line and changes nothing.
//
// Wiring. The hall owns the server and drives it with the On... calls and Tick; the server answers
// through the Hooks, synchronously, from inside those calls:
//
//   server::GameServer srv(config, {
//       .sendToChair = [&](host::ChairId c, const host::ServerPacket& p) { link.ToChair(c, p); },
//       .sendToAll = [&](const host::ServerPacket& p) { link.ToTable(p); },
//       .sendScene = [&](host::ChairId c, uint8_t scene, const host::ServerPacket& p) {
//           link.SceneToChair(c, scene, p); },   // then the hall raises FRAME_INIT_COMPLETE
//       .roundStarted = [&](host::ChairId banker) { /* users ready -> playing */ },
//       .roundEnded = [&](const server::RoundResult& r) { /* scores, users -> sitting */ },
//   });
//   srv.OnUserSit(chair); srv.OnUserReady(chair);        // five ready chairs start a round
//   srv.OnGameMessage(chair, clientPacket);              // SUB_C_* from the chair's client or bot
//   srv.OnFrameInit(chair);                              // answered through sendScene
//   srv.Tick(16);                                        // simulated milliseconds
//
// A hook must not call back into the server: the hall queues what the server sends and delivers
// it later (the link delivers on the next tick, as a network would). A call made from inside a
// hook is refused and logged. Everything runs on one thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "engine/LogLimiter.h"
#include "rules/CardVector.h"
#include "rules/GameLogic.h"
#include "rules/GameShare.h"
#include "wire/ByteArchive.h"
#include "wire/ClientPacket.h"
#include "wire/HostEnums.h"

namespace server {

using host::ChairId;
using tuk::CardVector;

inline constexpr int kChairs = tuk::GameShare::GAME_PLAYER;
inline constexpr ChairId kNoChair = host::kInvalidChairId;

struct ServerConfig {
    uint64_t seed = 1;       // round k deals from Random::Mix(seed, k): a seed replays a table
    uint32_t baseScore = 1;  // the table's stake; see docs/server-rules.md for the scores
    uint8_t readySeconds = tuk::GameShare::TIME_WAIT_START;  // only told to clients (the hall times ready)
    uint8_t dispatchSeconds = tuk::GameShare::TIME_WAIT_DISPATCH_CARD;
    uint8_t showBlack5Seconds = tuk::GameShare::TIME_WAIT_SHOW_BLACK5;
    uint8_t outCardSeconds = tuk::GameShare::TIME_WAIT_OUTCARD;
    // How long the trustee of a chair already in trusteeship waits before it acts. The client of
    // such a chair plays at once by itself, so its own play normally comes first.
    uint32_t trusteeDelayMs = 1000;
    // Refusals are logged a line a chair in this many seconds (the next line tells how many it
    // stands for): a client repeating a refused message costs no more; 0: every one logged.
    double refusalLogSeconds = 10;
};

// Why a client message was refused. kAccepted when it was applied.
enum class Refusal : uint8_t {
    kAccepted,
    kReentrant,       // called from inside one of the server's own hooks
    kBadChair,        // a chair outside 0..4, or one nobody sits in
    kNoRound,         // no round is being played (a late message after the round's end lands here)
    kNotInRound,      // the chair sat down after the round began
    kUnknownCode,     // not one of SUB_C_SHOW_BLACK5, SUB_C_OUT_CARD, SUB_C_TRUSTEE
    kMalformed,       // body too short, too long, or a count beyond the hand
    kWrongPhase,      // e.g. a play while the black five is being decided
    kNotYourTurn,     // a play out of turn, or a black-five answer from another chair
    kBadPosition,     // a position outside the hand, or the same position twice
    kWrongType,       // the type byte disagrees with the cards, or the cards are no combination
    kDoesNotBeat,     // the play does not beat the circle winner's play
    kCannotPassLead,  // a pass by the chair that leads the circle
};
const char* ToString(Refusal r);

// The round as the server keeps it. Read-only for the hall, tuk sim and tests.
struct RoundState {
    uint8_t scene = tuk::GameShare::GAME_SCENE_FREE;
    uint32_t roundIndex = 0;  // 1 for the table's first round; the last round's after it ended
    uint64_t roundSeed = 0;   // the seed this round's deal was shuffled with
    ChairId banker = kNoChair;
    ChairId black5Holder = kNoChair;
    bool black5Shown = false;
    bool black5Played = false;
    std::array<CardVector, kChairs> dealt{};  // hands as dealt, sorted as sent
    std::array<CardVector, kChairs> hands{};  // what each chair still holds, in the client's order
    // The current circle: each chair's latest action in it (empty for a pass), and whether it
    // acted at all since the lead.
    std::array<CardVector, kChairs> circlePlays{};
    std::array<bool, kChairs> acted{};
    ChairId leader = kNoChair;  // chair that led (or is to lead) the circle
    ChairId winner = kNoChair;  // chair whose play stands highest; none until the lead is played
    ChairId turn = kNoChair;    // chair to act (play scene), black-five holder (showing scene)
    uint32_t circleIndex = 0;   // 0 for the round's first circle
    int passesSinceWin = 0;
    std::array<uint8_t, kChairs> places{};  // 1 = first out of cards, 0 = still playing
    uint8_t placedCount = 0;
    std::array<bool, kChairs> trustee{};
    uint32_t elapsedMs = 0;  // spent in the dealing or showing phase, or on the current turn

    // The chair that is known to every player to hold the black five: shown, or already played.
    ChairId PublicBlack5() const { return black5Shown || black5Played ? black5Holder : kNoChair; }
    // Every chair still holding cards has acted in the current circle.
    bool FulledCircle() const;
};

// What a legal play or pass did to the round: the chair to act next (the last holder when the
// round is over), and whether four chairs have now finished.
struct PlayOutcome {
    ChairId next = kNoChair;
    bool roundOver = false;
};

// The rules of a round applied to its state: `cards` (empty for a pass) by `chair`, already
// checked as legal by the caller (the chair to act, cards from its hand that beat the circle
// winner's play, no pass by the leader). Closes the circle, places a chair that ran out of cards
// and sets the turn. The server referees with it; bots that plan play rounds out on copies.
PlayOutcome ApplyPlay(RoundState& round, ChairId chair, const CardVector& cards);
// The first chair after `after`, in chair order, that still holds cards; kNoChair for none.
ChairId NextHolder(const RoundState& round, ChairId after);

struct RoundResult {
    uint32_t roundIndex = 0;
    uint64_t roundSeed = 0;
    uint8_t endReason = host::GER_NORMAL;
    ChairId leftChair = kNoChair;           // GER_USER_LEFT only
    std::array<int32_t, kChairs> scores{};  // all 0 for GER_DISMISS
    std::array<uint8_t, kChairs> places{};  // 1..5 for GER_NORMAL; the places reached so far otherwise
    ChairId banker = kNoChair;
    ChairId nextBanker = kNoChair;
    ChairId black5Holder = kNoChair;
    bool black5Shown = false;
};

// The scene message that answers one chair's frame init.
struct SceneReply {
    uint8_t scene = tuk::GameShare::GAME_SCENE_FREE;
    host::ServerPacket packet{0};
};

class GameServer {
public:
    struct Hooks {
        std::function<void(ChairId chair, const host::ServerPacket& packet)> sendToChair{};
        std::function<void(const host::ServerPacket& packet)> sendToAll{};  // every chair (and onlooker)
        // The scene message for a chair's frame init; the hall hands it over with the scene code
        // (GameFrame::RaiseGameScene) and then raises FRAME_INIT_COMPLETE.
        std::function<void(ChairId chair, uint8_t scene, const host::ServerPacket& packet)> sendScene{};
        std::function<void(ChairId banker)> roundStarted{};  // dealt; called before the game start is sent
        std::function<void(const RoundResult& result)> roundEnded{};  // after the game end message
    };

    GameServer(const ServerConfig& config, Hooks hooks);
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // --- the hall's calls ---
    // A user took the chair (not ready yet). Ignored for a chair outside 0..4 or already taken.
    void OnUserSit(ChairId chair);
    // The chair's user is ready; when all five chairs are taken and ready, a round starts at once.
    void OnUserReady(ChairId chair);
    // The chair's user left the table. During a round the round ends with GER_USER_LEFT.
    void OnUserLeft(ChairId chair);
    // The chair's user lost its link (offline) or came back. Going offline during a round hands
    // the chair to its trustee; coming back leaves trusteeship to the user to end (SUB_C_TRUSTEE).
    void OnUserOffline(ChairId chair, bool offline);
    // The table is dismissed: a round being played ends with GER_DISMISS and no scores.
    void Dismiss();
    // A game message from a chair's client. Applied, or refused and logged.
    Refusal OnGameMessage(ChairId chair, const host::Packet& packet);
    // A chair's frame init: answered with the scene message through sendScene.
    void OnFrameInit(ChairId chair);
    // Simulated time: timeouts (deal, black five, turns, trustee) fire inside this call.
    void Tick(uint32_t ms);

    // --- reading ---
    // The scene message as `viewer` would receive it (its own hand only); kNoChair shows no hand,
    // as for an onlooker.
    SceneReply SceneFor(ChairId viewer) const;
    const RoundState& Round() const { return _round; }
    const ServerConfig& Config() const { return _config; }
    bool IsSeated(ChairId chair) const { return chair < kChairs && _seats[chair].seated; }
    bool IsReady(ChairId chair) const { return chair < kChairs && _seats[chair].ready; }
    bool InRound() const { return _round.scene != tuk::GameShare::GAME_SCENE_FREE; }
    // The banker the next round will have (before the first round: none, drawn at the deal).
    ChairId NextBanker() const { return _nextBanker; }
    // Client messages refused so far; a table of well-behaved clients and bots keeps it at 0.
    uint64_t RefusedCount() const { return _refused; }
    // The game end message of the last round (Round().roundIndex), as the table was sent it;
    // sub-opcode 0 before the first round's end. For a player who comes back after the round ended.
    const host::ServerPacket& LastRoundEnd() const { return _lastRoundEnd; }

private:
    struct Seat {
        bool seated = false;
        bool ready = false;
        bool offline = false;
        bool inRound = false;  // was dealt a hand in the round being played
    };

    // RAII guard: hooks run with _inHook set, so calls back into the server are refused.
    class HookScope;

    void StartRound();
    void BeginShowing();
    void BeginPlay(bool shown);
    void BeginTurn(ChairId chair);
    void EndRound(uint8_t reason, ChairId leaver);

    Refusal OnShowBlack5(ChairId chair, host::ByteArchive& ar);
    Refusal OnOutCard(ChairId chair, host::ByteArchive& ar);
    Refusal OnTrustee(ChairId chair, host::ByteArchive& ar);
    // Checks a play (or a pass, when empty) by the chair to act; applies it when legal.
    Refusal Play(ChairId chair, const CardVector& cards, uint8_t typeByte);
    void TrusteeAct();
    void SetTrustee(ChairId chair, bool on);

    // Milliseconds until the pending timeout fires, or 0 for none.
    uint32_t Deadline() const;
    void OnTimeout();

    ChairId NextHolder(ChairId after) const;
    Refusal Refuse(ChairId chair, uint16_t code, Refusal why, const std::string& detail = {});

    void SendToChair(ChairId chair, const host::ServerPacket& packet);
    void SendToAll(const host::ServerPacket& packet);

    ServerConfig _config;
    Hooks _hooks;
    std::array<Seat, kChairs> _seats{};
    RoundState _round;
    // The positions of the last play request read, kept for their capacity: a play request read
    // allocates nothing once a round.
    std::vector<uint8_t> _outCardPositions;
    ChairId _nextBanker = kNoChair;
    host::ServerPacket _lastRoundEnd{0};
    uint32_t _roundsStarted = 0;
    // When the trustee of the chair to act started waiting; meaningful while that chair is in
    // trusteeship.
    uint32_t _trusteeSince = 0;
    bool _inHook = false;
    uint64_t _refused = 0;
    engine::LogLimiter _refusalLog;
    tuk::GameLogic _logic;  // the trustee's play search
};

// The score of a finishing place (1..5) with the table's stake, doubled when the black five was
// shown. Places 1..5 score +2, +1, 0, -1, -2 stakes: a round always sums to zero.
int32_t PlaceScore(int place, uint32_t baseScore, bool black5Shown);

}  // namespace server
