// One room of `tuk server`'s hall: the ordinary room, the match room, or a game box made on a
// user's request. It holds the room's LocalHall and what the server adds to it: bots that take the
// chairs no person has taken botWaitSeconds after a person sat down at a table (they stand up when
// no person is left), a person taking a bot's chair between rounds, and, in a game box, each
// player's total over the box's rounds for its summary.
//
// The connections, the people and the hall between rooms are HallServer's; a room knows only its
// own users.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "local/Bot.h"
#include "local/BoxRules.h"
#include "local/LocalHall.h"
#include "local/UserStore.h"
#include "net/Frames.h"

namespace net {

class ServerRoom {
public:
    // Bots' user ids start here; people's stay below.
    static constexpr host::UserId kFirstBotId = 1000000;
    static bool IsBotUser(host::UserId id) { return id >= kFirstBotId; }

    struct Options {
        double botWaitSeconds = 10.0;
        host::local::BotConfig bots;
        host::local::UserStore* store = nullptr;
    };

    // `box` is the game box's number (0 for the ordinary and match rooms).
    ServerRoom(RoomKindWire kind, uint32_t box, const host::local::RoomConfig& config,
               const Options& options);
    ServerRoom(const ServerRoom&) = delete;
    ServerRoom& operator=(const ServerRoom&) = delete;

    host::local::LocalHall& Hall() { return *_hall; }
    const host::local::LocalHall& Hall() const { return *_hall; }
    RoomKindWire Kind() const { return _kind; }
    uint32_t Box() const { return _box; }
    // A game box that has played its rounds.
    bool Ended() const;
    // What a connection entering the room is told of it.
    RoomWelcome Describe() const;

    // Told after every round's end, once the room has settled it.
    void SetRoundListener(std::function<void(host::TableId, const server::RoundResult&)> listener) {
        _onRound = std::move(listener);
    }

    // Some table of the room has an empty chair.
    bool HasFreeChair() const;
    // A bot's chair at the table, its bot stood up for a person, when no round is on there; the
    // chair, or kInvalidChairId when the table has no bot or is playing.
    host::ChairId FreeBotChair(host::TableId table);
    // The bot in that chair stands up when no round is on (a person asked for the chair).
    void FreeChair(host::TableId table, host::ChairId chair);

    // Each player's total over a game box's rounds.
    const host::local::BoxTally& Tally() const { return _tally; }
    // A game box's owner has been told its number (once, at its table).
    bool Announced() const { return _announced; }
    void SetAnnounced() { _announced = true; }

private:
    void OnTableChanged(host::TableId t);
    void Fill(host::TableId t);
    host::UserId FreeBot();

    RoomKindWire _kind;
    uint32_t _box;
    Options _options;
    std::unique_ptr<host::local::LocalHall> _hall;
    std::map<host::TableId, uint64_t> _fills;  // tables waiting for bots: the hall timer
    std::vector<host::UserId> _bots;
    host::UserId _nextBot = kFirstBotId;
    host::local::BoxTally _tally;
    std::function<void(host::TableId, const server::RoundResult&)> _onRound;
    bool _announced = false;
};

}  // namespace net
