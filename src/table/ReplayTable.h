// A recorded round watched again through the table's own views: `tuk play --replay FILE`. The
// transcript (what `--record`, `tuk server --record-dir` or the table's "save this round" wrote)
// drives a fresh table client as the host would: the client starts as a host starts it, asks for
// the table, and gets the transcript's messages one by one, at a pace of the round's own (a deal
// or a round's end is given longer than a play). Nothing the client sends goes anywhere: the
// table's own buttons do nothing to the round.
//
// The controls: play and pause, one message forward, one back, the speed (x0.5 to x8), and a jump
// to a message, a round or a play. Back and the jumps start a fresh client and give it the
// messages before the target hidden and fast (virtual time, no frame drawn, each message given
// its pace), so the table at message k is the same whichever way it was reached.
//
// A transcript that stops early (truncated, corrupt) is replayed up to where it stopped, and the
// bar says where (Stopped()).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "table/Visit.h"
#include "tuk/replay/Replay.h"

namespace tuk::table {

class ReplayBar;
class ReplaySession;

class ReplayTable final : public Visit {
public:
    // The speeds a person steps through, slowest first.
    static constexpr double kSpeeds[] = {0.5, 1, 2, 4, 8};
    // One frame of the hidden replay behind back and the jumps.
    static constexpr double kHiddenStep = 0.05;

    explicit ReplayTable(replay::Transcript transcript, bool views = true);
    ~ReplayTable() override;

    // Starts the client at the transcript's beginning (paused).
    void Start() override;
    void AfterFrame() override;
    // The user left the table (the menu's exit, Escape).
    bool Finished() const override { return VisitEnded(); }
    bool InHall() const override { return false; }
    void DropLink() override {}
    bool Rejoin() override { return false; }
    const std::string& LastBoxSummary() const override { return _none; }

    // --- where the replay stands
    // Messages given to the client so far (0 to Count()).
    size_t Position() const { return _pos; }
    size_t Count() const { return _transcript.messages.size(); }
    // The round and play of the last message given (0 before any).
    int Round() const;
    int Play() const;
    bool Playing() const { return _playing; }
    double Speed() const { return kSpeeds[_speed]; }
    // Where reading the transcript stopped early, or "".
    const std::string& Stopped() const { return _transcript.stopped; }
    const replay::Transcript& Transcript() const { return _transcript; }
    // The client asked for the table: messages can be given.
    bool Ready() const;
    // Seconds of the round's own pace after message i at x1.
    double PaceAfter(size_t i) const;

    // --- the controls. Each is carried out at once when called between frames (the scripted
    // mode); the bar's clicks and the keys, which come inside the engine's dispatch, queue them
    // for the next frame.
    void SetPlaying(bool on);
    void TogglePlaying() { SetPlaying(!_playing); }
    // The next message at once; false at the end.
    bool Forward();
    // One message back (a hidden replay to the message before); false at the start.
    bool Back();
    // To message k (k messages given), hidden; the replay pauses.
    void JumpTo(size_t k);
    // To the first message of round r, or to play p of the current round (its out-card message);
    // false when there is none.
    bool JumpToRound(int r);
    bool JumpToPlay(int p);
    void Faster();
    void Slower();
    // One of kSpeeds; false for another.
    bool SetSpeed(double speed);
    // A control asked for from inside a dispatch, carried out after the frame.
    void Queue(std::function<void()> control) { _queued.push_back(std::move(control)); }
    // Digits typed for a jump ("" when none), shown on the bar.
    std::string& Typed() { return _typed; }

private:
    void Tick(float dt) override;
    void Restart();
    void Deliver();
    void ShowBar();

    replay::Transcript _transcript;
    std::unique_ptr<ReplaySession> _session;
    std::shared_ptr<ReplayBar> _bar;
    size_t _pos = 0;
    double _wait = 0;  // seconds (at x1) before the next message while playing
    bool _playing = false;
    size_t _speed = 1;
    bool _forwardDue = false;
    std::optional<size_t> _target;  // a hidden replay under way, to this position
    bool _seeking = false;
    bool _closing = false;  // the client's scene is being taken down
    std::vector<std::function<void()>> _queued;
    std::string _typed;
    std::string _none;
};

}  // namespace tuk::table
