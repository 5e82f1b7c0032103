// A table of the room: its chairs and who sits on them.
#pragma once

#include <array>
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

// A table with no room behind it (table 0 of five chairs, filled by its owner): the table a
// transcript's replay shows.
class StandaloneTable final : public GameTable {
public:
    TableId GetTableId() const override { return 0; }
    uint16_t GetChairCount() const override { return static_cast<uint16_t>(chairs.size()); }
    GameUserPtr GetChair(ChairId chairId) const override {
        return chairId < chairs.size() ? chairs[chairId] : nullptr;
    }
    std::array<GameUserPtr, 5> chairs{};
};

}  // namespace host
