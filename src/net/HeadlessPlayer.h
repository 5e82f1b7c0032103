// A person at a remote table without a window: a game frame on a RemoteSession whose seat is
// played by the hint (host::local::Bot's choice, with no thinking time by default). It sits down
// when welcomed (once the table the link found is in), asks for the table as it stands when it comes back on
// a new link, and checks every round it sees: it follows the deal and every play, works out each chair's
// place, and compares that and the user's settled score with what the server says at the round's end. A
// disagreement is logged and counted. Used by `tuk swarm` and the network tests.
//
// It also keeps count of the rounds it was seated for, to find rounds lost across a cut link: a
// round on when the link dropped must still be on in the scene that rebuilds the seat, or have
// been seen to end; and the rounds the server settled for the user (its won and lost rounds, as
// the user's own record arrives) must each have been seen to end with that result, and each round
// seen to end with a score must be in that record. Finish() does these checks, once the player
// stops. A round on at a server that went away (the session went on at another one) is lost with
// it: counted for nobody, it is neither seen nor settled.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "host/GameFrame.h"
#include "local/Bot.h"
#include "net/RemoteSession.h"

namespace net {

struct PlayerCounts {
    uint64_t rounds = 0;         // rounds seen to their end
    uint64_t scoredRounds = 0;   // ... that ended normally, every place checked
    uint64_t disagreements = 0;  // a place, a score or the settled record not as followed
    uint64_t unreadable = 0;     // game messages the player could not read
    uint64_t rebuilt = 0;        // scenes that rebuilt the seat on a new link mid-round
    uint64_t endsToldAgain = 0;  // ends of a round on at a cut, told again on the new link
    uint64_t lostRounds = 0;     // rounds seated for whose end was not seen (Finish() completes it)
    uint64_t unrecorded = 0;     // rounds seen to end with a score the record lacks (Finish())
    uint64_t serverGone = 0;     // rounds on at a server that went away, counted for nobody
};

class HeadlessPlayer final : public host::GameFrame {
public:
    HeadlessPlayer(RemoteSession& session, host::local::BotConfig play);
    ~HeadlessPlayer() override;

    // Applies what arrived and lets the seat's player act; dt in seconds.
    void Step(double dt);
    const PlayerCounts& Counts() const { return _counts; }
    // The player stops: compares the rounds the server settled for the user since the first
    // welcome with the rounds seen to end, into Counts().lostRounds. A round still on is not lost.
    void Finish();
    const host::local::Bot* Seat() const { return _bot.get(); }
    RemoteSession& Session() { return _session; }

private:
    // The first table sync after a welcome: the seat as the new link found it.
    void OnArrival();
    void OnPacket(int scene, const host::ServerPacket& packet);
    void OnUser(host::GameFrameEventType type, const host::GameUserPtr& user);
    void MakeSeat(host::ChairId chair);
    void EndRound(const host::ServerPacket& packet);
    void OnScene(int scene, const host::ServerPacket& packet);
    void EndRoundAway(const host::ServerPacket& packet);
    void MissedEnd(const char* why);

    RemoteSession& _session;
    host::local::BotConfig _play;
    std::unique_ptr<host::local::Bot> _bot;
    double _msCarry = 0;
    bool _arriving = false;  // welcomed, the table sync not yet in
    PlayerCounts _counts;
    // The round as followed.
    bool _following = false;
    std::array<int, 5> _cards{};
    std::array<uint8_t, 5> _places{};
    uint8_t _finished = 0;
    bool _shown = false;
    // The user's score as the round started, and the score the record should settle at.
    int64_t _scoreAtStart = 0;
    bool _checkRecord = false;
    int64_t _expectedScore = 0;
    // The rounds seated for, and what the server settled.
    bool _inRound = false;     // seated in a round: its start seen, or a scene of it
    bool _cutInRound = false;  // back on a new link mid-round; the scene tells whether it goes on
    int _cardsAtCut = 0;
    host::ChairId _chairAtCut = host::kInvalidChairId;
    uint64_t _missedEnds = 0;
    bool _baseline = false;
    uint32_t _wonAtStart = 0, _lostAtStart = 0;
    uint64_t _wonSeen = 0, _lostSeen = 0;
    int _moves = 0;                            // the session's moves to another server, as last seen
    uint32_t _wonNow = 0, _lostNow = 0;        // the user's figures, as last seen on an open link
    uint64_t _wonBefore = 0, _lostBefore = 0;  // settled by servers of another record before
};

}  // namespace net
