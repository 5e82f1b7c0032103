// A table of the room: its chairs and who sits on them.
#pragma once

#include <cstdint>
#include <memory>

#include "host/GameUser.h"
#include "wire/HostEnums.h"

namespace host {

class GameTable {
public:
    static constexpr ChairId INVALID_CHAIR_ID = kInvalidChairId;
    static constexpr TableId INVALID_TABLE_ID = kInvalidTableId;

    virtual ~GameTable() = default;

    virtual TableId GetTableId() const = 0;
    virtual uint16_t GetChairCount() const = 0;
    // The user on the chair; nullptr for an empty chair and for any id not below GetChairCount.
    virtual GameUserPtr GetChair(ChairId chairId) const = 0;
    // The people looking on at the table (they are in no chair); 0 where the host tells of none.
    virtual uint16_t GetLookonCount() const { return 0; }
};

using GameTablePtr = std::shared_ptr<GameTable>;

}  // namespace host
