// A whole table run headless: the embedded hall with the room of the chosen kind, its game
// servers, bots in the other chairs, and the user's own seat played by the real table client
// (the table frame controller and its game client), with no views. The user's moves are the
// client's own automatic play: on each of its turns it sends its hint (GetSimpleOutCards), it
// decides on the black five as a bot would, and it gets ready after each round.
//
// Time is simulated: each step ticks the engine's director (and with it the hall) by a fixed
// amount, so a run takes as long as the computer needs, not as long as the round would. The
// table itself is a RunningTable without views. Used by `tuk sim`, the whole-round benchmark and
// the whole-round tests.
//
//   tuk::sim::HeadlessTable table({.room = host::local::RoomKind::MATCH, .seed = 7});
//   table.PlayRounds(100, [](const tuk::sim::RoundLine& r) { ... });
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>

#include "host/local/Bot.h"
#include "host/local/LocalHall.h"
#include "host/local/LocalRuntime.h"
#include "server/GameServer.h"
#include "table/RunningTable.h"

namespace tuk {
class GameBaseController;
class GameClient;
class SignalArgs;
}  // namespace tuk

namespace tuk::sim {

struct SimOptions {
    host::local::RoomKind room = host::local::RoomKind::ORDINARY;
    uint64_t seed = 1;
    // Rounds a game box plays before it is dismissed (box rooms only).
    uint32_t boxRounds = 1000;
    // One step of simulated time, in seconds.
    double tickSeconds = 0.05;
    // The bots' thinking; the user's client answers at once.
    host::local::BotConfig bots{.thinkMs = 0, .thinkJitterMs = 0, .readyMs = 0, .seed = 0};
    // How long the user waits after a round before getting ready again.
    double userReadySeconds = 0.0;
    // A round that has not ended after this much simulated time counts as stuck.
    double roundTimeoutSeconds = 600.0;
    // Where the hall keeps the users' record (not owned; it outlives the table), or none.
    host::local::UserStore* userStore = nullptr;
};

// One round of the user's table, as the sim reports it.
struct RoundLine {
    uint32_t index = 0;  // 1 for the first round of the run
    server::RoundResult result;
    uint64_t messages = 0;  // game and scene messages carried for the table in the round
    // What the user's client made of the round: its result record agreed with the server's.
    bool clientAgrees = false;
};

class HeadlessTable {
public:
    static constexpr host::UserId kUserId = 1;

    explicit HeadlessTable(const SimOptions& options);
    ~HeadlessTable();
    HeadlessTable(const HeadlessTable&) = delete;
    HeadlessTable& operator=(const HeadlessTable&) = delete;

    // Writes the transcript of every message the user's client receives (the lines `tuk replay`
    // reads) to `out`, from now on. nullptr stops.
    void Record(std::ostream* out);

    // Steps until `rounds` more rounds of the user's table have ended. Stops early, returning
    // false, when a round is stuck or the visit ended (the user went back to the hall) before.
    bool PlayRounds(uint32_t rounds, const std::function<void(const RoundLine&)>& onRound = {});
    // One step of simulated time.
    void Step();
    // The user's link drops (the server's trustee plays the chair meanwhile)...
    void DropLink();
    // ...and the user comes back on a new link with a new controller and client, which ask for
    // the table as it stands.
    void Rejoin();
    // Called after the sim's own reaction to each signal that ends a message's handling (every
    // signal but SIG_EVENT_SET_BLACK5), with the client's state as the message left it.
    void SetSignalObserver(std::function<void(int id, const SignalArgs&)> observer) {
        _signalObserver = std::move(observer);
    }

    host::local::LocalHall& Hall() { return _table.Hall(); }
    host::local::LocalRuntime& Runtime() { return _table.Runtime(); }
    GameBaseController& Controller();
    GameClient& Client();
    uint32_t RoundsPlayed() const { return _roundsPlayed; }
    // Why PlayRounds stopped early, or "".
    const std::string& StopReason() const { return _stopReason; }
    uint64_t Messages() const;
    // Disagreements found between the client and the server (after each round and at its end).
    uint64_t Disagreements() const { return _disagreements; }

private:
    void HookClient(GameBaseController& controller);
    void OnRoundEnd(host::TableId table, const server::RoundResult& result);
    void MaybePlay();

    SimOptions _options;
    table::RunningTable _table;
    uint32_t _roundsPlayed = 0;
    uint64_t _messagesAtRoundStart = 0;
    server::RoundResult _lastResult;
    bool _haveResult = false;
    double _lastRoundEnd = 0;
    uint64_t _disagreements = 0;
    std::string _stopReason;
    std::function<void(const RoundLine&)> _onRound;
    std::function<void(int, const SignalArgs&)> _signalObserver;
};

}  // namespace tuk::sim
