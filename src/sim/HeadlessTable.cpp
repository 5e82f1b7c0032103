/*
 * Plays rounds at a simulated table and checks the client's record of each round against the
 * server's result. PlayRounds calls Step in a loop; a step advances the table, makes any scene
 * check that is due and then lets the seat act. The server's result arrives through OnRoundEnd and
 * is held until the client's own round end reaches EndRound, which compares the two and reports a
 * line. With views on, HookViews also has them checked after the client's signals.
 */
#include "sim/HeadlessTable.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <ostream>

#include "engine/Director.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/models/GameClient.h"
#include "tuk/replay/Replay.h"

namespace tuk::sim {

namespace {

table::TableOptions TableFor(const SimOptions& o) {
    table::TableOptions t;
    t.room = o.room;
    t.seed = o.seed;
    t.boxRounds = o.boxRounds;
    t.views = o.views;
    t.bots = o.bots;
    return t;
}

// Words for the disagreement text, which reads "after the ..."; a signal without a case of its own
// is called "message".
const char* SignalName(int id) {
    switch (id) {
        case GameClient::SIG_EVENT_GAME_START:
            return "game start";
        case GameClient::SIG_EVENT_DISPATCH_CARDS:
            return "deal";
        case GameClient::SIG_EVENT_SHOW_BLACK5:
            return "black-five decision";
        case GameClient::SIG_EVENT_GAME_PLAY:
            return "game play";
        case GameClient::SIG_EVENT_OUT_CARD:
            return "play";
        case GameClient::SIG_EVENT_GAME_END:
            return "game end";
        case GameClient::SIG_EVENT_DELEGATE:
            return "trusteeship";
        case GameClient::SIG_EVENT_FRAME_INIT:
            return "scene message";
        default:
            return "message";
    }
}

}  // namespace

HeadlessTable::HeadlessTable(const SimOptions& options)
    : _options(options),
      _table(TableFor(options)),
      _check([this](const std::string& what) {
          // Counted whether or not a listener is set. The round being played is _roundsPlayed + 1,
          // because EndRound raises the count only once the round is over.
          ++_viewDisagreements;
          if (_disagreementListener)
              _disagreementListener(fmt::format("round {}, after the {}: {}", _roundsPlayed + 1,
                                                SignalName(_lastSignal), what));
      }),
      _seat(_table, {.readyLater =
                         [this](std::function<void()> ready) {
                             Hall().After(_options.userReadySeconds, std::move(ready));
                         },
                     .roundEnded = [this] { EndRound(); },
                     .observer =
                         [this](int id, const SignalArgs& args) {
                             if (_signalObserver) _signalObserver(id, args);
                         }}) {
    // Before the visit starts: the user (already in the room) takes its recorded figures.
    if (options.userStore) Hall().SetUserStore(options.userStore);
    // This listener and the controller hook below are in place before Start, so that nothing
    // raised while the table starts is missed.
    Hall().SetRoundListener([this](host::TableId t, const server::RoundResult& r) { OnRoundEnd(t, r); });
    _table.OnNewController([this](GameBaseController& c) { HookClient(c); });
    _table.Start();
}

void HeadlessTable::DropLink() {
    _table.DropLink();
}

void HeadlessTable::Rejoin() {
    _table.Rejoin();
}

HeadlessTable::~HeadlessTable() = default;

GameBaseController& HeadlessTable::Controller() {
    return *_table.Controller();
}

GameClient& HeadlessTable::Client() {
    return *_table.Client();
}

uint64_t HeadlessTable::Messages() const {
    return _table.Messages();
}

namespace {

// The server's result of a round as the client should have recorded it.
bool Agrees(const GameClient& client, const server::RoundResult& r) {
    // Ranks are compared by how the round ended. After a normal end they must equal the server's
    // places; after a user left they must all be 0, even for a chair the server had already
    // placed; for other endings they are not compared.
    const GameResult& g = client.gameResult;
    if (g.endReason != r.endReason || g.bankerChairId != r.banker) return false;
    for (int c = 0; c < 5; ++c) {
        if (g.entries[c].chairId != c || g.entries[c].score != r.scores[c]) return false;
        if (r.endReason == host::GER_NORMAL && g.entries[c].rank != r.places[c]) return false;
        if (r.endReason == host::GER_USER_LEFT && g.entries[c].rank != 0) return false;
    }
    return true;
}

}  // namespace

void HeadlessTable::EndRound() {
    RoundLine line;
    line.index = ++_roundsPlayed;
    line.result = _lastResult;
    line.messages = Messages() - _messagesAtRoundStart;
    _messagesAtRoundStart = Messages();
    // Without a result from the server the round counts as a disagreement, and _lastResult, which
    // may be an earlier round's, is not compared. Clearing the flag below keeps this result from
    // vouching for the next round.
    line.clientAgrees = _haveResult && Agrees(Client(), _lastResult);
    if (!line.clientAgrees) ++_disagreements;
    _haveResult = false;
    // Restarts the time allowance that PlayRounds measures for the next round.
    _lastRoundEnd = Hall().Now();
    if (_onRound) _onRound(line);
}

void HeadlessTable::HookViews(GameBaseController& controller) {
    // The views have their handlers; the sim only watches, after them.
    _check.SetController(&controller);
    controller._GameClient->AddSignalObserver([this](int id, const SignalArgs& a) {
        // Set before the check runs, because the disagreement callback reads it to name the
        // signal.
        _lastSignal = id;
        // A scene message is completed by the host's FRAME_INIT_COMPLETE, which redraws the
        // seats (their marks) after it: it is checked at the end of its frame.
        if (id == GameClient::SIG_EVENT_FRAME_INIT)
            _sceneCheckDue = true;
        else
            _check.Check(id, a);
        if (id == GameClient::SIG_EVENT_GAME_END) {
            // Checked first, so that what the round's end showed wrongly is told with this round.
            EndRound();
            _seat.RoundEnded();
        }
        // Comes last, so at a game end the outside observer runs when the round has already been
        // counted and reported.
        if (_signalObserver && id != GameClient::SIG_EVENT_SET_BLACK5) _signalObserver(id, a);
    });
}

// Runs for each new controller the table announces, since the seat and the observers are tied to
// one controller and its client. The seat is attached with or without views.
void HeadlessTable::HookClient(GameBaseController& controller) {
    _seat.Attach(controller);
    if (_options.views) HookViews(controller);
}

void HeadlessTable::OnRoundEnd(host::TableId table, const server::RoundResult& result) {
    // The listener is given a table id with each result; only the table where the sim's user sits
    // matters here.
    if (table != Hall().GetUserTable(kUserId)) return;
    _lastResult = result;
    _haveResult = true;
}

void HeadlessTable::Step() {
    _table.Step(_options.tickSeconds);
    // The check waits until the table's step is complete, and runs before the seat acts, so it
    // compares the scene as it was received and not after the user's next move. _lastSignal is set
    // again because other signals may have followed the scene message in the same step.
    if (_sceneCheckDue) {
        _sceneCheckDue = false;
        _lastSignal = GameClient::SIG_EVENT_FRAME_INIT;
        _check.Check(GameClient::SIG_EVENT_FRAME_INIT, SignalArgs());
    }
    _seat.Act();
}

bool HeadlessTable::PlayRounds(uint32_t rounds, const std::function<void(const RoundLine&)>& onRound) {
    _onRound = onRound;
    // The target is relative to the rounds already played, so a second call continues the same
    // table: after 3 rounds, a call for 2 stops at 5. Asking for 0 returns true without a step.
    const uint32_t target = _roundsPlayed + rounds;
    // The allowance starts at this call, so simulated time spent before it does not count against
    // the first round.
    _lastRoundEnd = Hall().Now();
    while (_roundsPlayed < target) {
        if (_table.VisitEnded()) {
            _stopReason = fmt::format("the client went back to the hall after {} rounds", _roundsPlayed);
            break;
        }
        if (Hall().Now() - _lastRoundEnd > _options.roundTimeoutSeconds) {
            _stopReason = fmt::format("round {} did not end in {} simulated seconds", _roundsPlayed + 1,
                                      _options.roundTimeoutSeconds);
            break;
        }
        Step();
    }
    // The callback is kept only for this call; rounds that end in steps made outside PlayRounds
    // are still counted, but reported to nobody.
    _onRound = nullptr;
    return _roundsPlayed >= target;
}

// --- the transcript

void HeadlessTable::Record(std::ostream* out) {
    _table.Record(out);
}

}  // namespace tuk::sim
