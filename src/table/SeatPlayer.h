// The user's seat playing by itself, on either link: `tuk sim`, the whole-round tests and
// `tuk connect --headless` all play it so.
//
// With views it plays through the table's own controls (ViewPlayer): after each frame Act() looks
// at what the table offers and taps it, the trusteeship mark included after coming back on a new
// link. Without views there are no controls, and it answers the game client's signals with the
// client's own automatic play: on each of its turns its hint (AutoOutCard), the black five decided
// as a bot decides (host::local::Bot::WantsToShowBlack5), ready when the scene message finds the
// user seated, and, back on a new link with the chair still delegated, the seat taken back from
// the server's trustee. After each round it gets ready again: through `readyLater` when given (a
// pause on the room's clock), else on the first Act() that finds the user seated again.
//
//     tuk::table::SeatPlayer seat(table, {});
//     table.OnNewController([&](tuk::GameBaseController& c) { seat.Attach(c); });
//     ... table.Step(dt); seat.Act(); ...
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "table/ViewPlayer.h"

namespace tuk {
class GameBaseController;
class SignalArgs;
}  // namespace tuk

namespace tuk::table {

class Visit;

struct SeatPlay {
    // Without views: runs the ready after a round (given the move, it runs it when it likes, once).
    // Unset: the next Act() that finds the user seated gets ready.
    std::function<void(std::function<void()> ready)> readyLater;
    // Without views: told at each round's end, before `observer`.
    std::function<void()> roundEnded;
    // Without views: told of each signal that ends a message's handling, after the seat's own
    // answer to it.
    std::function<void(int id, const SignalArgs&)> observer;
};

class SeatPlayer {
public:
    SeatPlayer(Visit& table, SeatPlay play);

    // A new controller (a new visit's, or after a rejoin): without views its client's signals are
    // answered from now on; with views its controls are found by the next Act().
    void Attach(GameBaseController& controller);
    // After a frame: with views, at most one move on what the table shows; without, the ready
    // after a round once the user sits again (unless readyLater has it).
    void Act();
    // With views: a round ended, the next ready is the result dialog's (without views the seat
    // hears the round's end itself).
    void RoundEnded() { _taps.RoundEnded(); }
    // Taps of the table's controls so far (with views).
    uint64_t Taps() const { return _taps.Taps(); }
    // Rounds the seat saw end (without views).
    uint64_t RoundsEnded() const { return _roundsEnded; }

private:
    void Play();
    void AfterRound();

    Visit& _table;
    SeatPlay _play;
    ViewPlayer _taps;
    std::weak_ptr<GameBaseController> _controller;
    uint64_t _roundsEnded = 0;
    bool _readyDue = false;
};

}  // namespace tuk::table
