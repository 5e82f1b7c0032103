// A whole table run headless: the embedded hall with the room of the chosen kind, its game
// servers, bots in the other chairs, and the user's own seat at the real table client.
//
// With views (the default) the client runs whole, its table scene included, on a RunningTable
// with views, and the user's seat is played by tapping the table's own controls (ViewPlayer:
// ready, the black five, the hint and the play, passes, OK on a notice). After every message the
// client handled, the table shown is checked against the client's state (ViewCheck); a scene
// message at the end of its frame, once the host's FRAME_INIT_COMPLETE that completes it has
// redrawn the seats. Each disagreement is counted and told to the disagreement listener as one
// line.
//
// Without views only the table frame controller and its game client run, and the user's moves
// are the client's own automatic play: on each of its turns it sends its hint
// (GetSimpleOutCards), it decides on the black five as a bot would, and it gets ready after each
// round.
//
// Time is simulated: each step ticks the engine's director (and with it the hall) by a fixed
// amount, so a run takes as long as the computer needs, not as long as the round would. Used by
// `tuk sim`, the whole-round benchmark and the whole-round tests.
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

#include "host/LocalRuntime.h"
#include "local/Bot.h"
#include "local/LocalHall.h"
#include "server/GameServer.h"
#include "sim/ViewCheck.h"
#include "sim/ViewPlayer.h"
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
    // The whole client with its table scene, played by taps and checked after every message;
    // false: the controller and game client alone, playing automatically (tuk sim --no-views).
    bool views = true;
    // Rounds a game box plays before it is dismissed (box rooms only).
    uint32_t boxRounds = 1000;
    // One step of simulated time, in seconds.
    double tickSeconds = 0.05;
    // The bots' thinking; the user's client answers at once.
    host::local::BotConfig bots{.thinkMs = 0, .thinkJitterMs = 0, .readyMs = 0, .seed = 0};
    // How long the user waits after a round before getting ready again (without views; with
    // views the user gets ready on the result dialog, shown a second after the round's end).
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
    // signal but SIG_EVENT_SET_BLACK5), with the client's state as the message left it: without
    // views after the sim's automatic play, with views after the view's handler and the check.
    void SetSignalObserver(std::function<void(int id, const SignalArgs&)> observer) {
        _signalObserver = std::move(observer);
    }

    host::local::LocalHall& Hall() { return _table.Hall(); }
    host::LocalRuntime& Runtime() { return _table.Runtime(); }
    // The visit's controller and client; with views only once the table scene is built (the
    // first signal comes after that).
    GameBaseController& Controller();
    GameClient& Client();
    uint32_t RoundsPlayed() const { return _roundsPlayed; }
    // Why PlayRounds stopped early, or "".
    const std::string& StopReason() const { return _stopReason; }
    uint64_t Messages() const;
    // Disagreements found: between the client's record of a round and the server's (at each
    // round's end), and between the table shown and the client (after every message, with views).
    uint64_t Disagreements() const { return _disagreements + _viewDisagreements; }
    uint64_t ViewDisagreements() const { return _viewDisagreements; }
    // Told of each disagreement of the table shown with the client, as one line: the round, the
    // message after which it was seen, and what differed.
    void SetDisagreementListener(std::function<void(const std::string&)> listener) {
        _disagreementListener = std::move(listener);
    }
    // Checks of the table shown made so far, and taps of the user's controls (with views).
    uint64_t ViewChecks() const { return _check.Checks(); }
    uint64_t Taps() const { return _player.Taps(); }
    table::RunningTable& Table() { return _table; }

private:
    void HookClient(GameBaseController& controller);
    void HookViews(GameBaseController& controller);
    void EndRound();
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
    uint64_t _viewDisagreements = 0;
    int _lastSignal = 0;
    bool _sceneCheckDue = false;
    ViewCheck _check;
    ViewPlayer _player;
    std::function<void(const std::string&)> _disagreementListener;
    std::string _stopReason;
    std::function<void(const RoundLine&)> _onRound;
    std::function<void(int, const SignalArgs&)> _signalObserver;
};

}  // namespace tuk::sim
