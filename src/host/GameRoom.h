// The room the session is in, and the match it runs when it is a match room.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wire/HostEnums.h"

namespace host {

class GameMatch {
public:
    virtual ~GameMatch() = default;
    virtual MatchMode GetMode() const = 0;
};

using GameMatchPtr = std::shared_ptr<GameMatch>;

class GameRoom {
public:
    virtual ~GameRoom() = default;

    // True when every bit of `option` (RoomOption flags) is set for the room.
    virtual bool HasRoomOption(uint32_t option) const = 0;
    virtual ScoreType GetScoreType() const = 0;
    // nullptr unless the room runs a match.
    virtual GameMatchPtr GetMatch() const = 0;
    // A game box's rules as its owner chose them in the room-creation dialog, unaltered (such as
    // "QingLongTimes=20"); empty for any other room. Their meaning is the game server's.
    virtual const std::string& GetBoxOptions() const = 0;
};

using GameRoomPtr = std::shared_ptr<GameRoom>;

}  // namespace host
