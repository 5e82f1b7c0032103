// The room the session is in, and the match it runs when it is a match room.
#pragma once

#include <cstdint>
#include <memory>

#include "host/HostEnums.h"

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
};

using GameRoomPtr = std::shared_ptr<GameRoom>;

}  // namespace host
