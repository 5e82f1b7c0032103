// A user of the hall as the table client sees one: who it is, where it sits, what state it is
// in, and the record shown on its seat and in the player info dialog. The hall owns its users and
// hands them out shared, so a dialog that still shows a user who has left holds a live object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "wire/HostEnums.h"

namespace host {

class GameUser {
public:
    virtual ~GameUser() = default;

    virtual UserId GetId() const = 0;
    // kInvalidChairId when the user holds no chair.
    virtual ChairId GetChairId() const = 0;
    // The chair the user sat on most recently, still set after it has left the table.
    virtual ChairId GetLastChairId() const = 0;

    virtual bool InFree() const = 0;           // in the room, at no table
    virtual bool InSit() const = 0;            // seated, not ready
    virtual bool InReady() const = 0;          // seated and ready
    virtual bool InPlay() const = 0;           // playing a round
    virtual bool InLookon() const = 0;         // watching a table
    virtual bool IsMatchingTable() const = 0;  // the hall is finding the user a table
    virtual bool IsOffLine() const = 0;

    virtual const std::string& GetNickName() const = 0;  // UTF-8
    virtual int64_t GetScore() const = 0;
    virtual int64_t GetWealth() const = 0;
    virtual uint32_t GetWinRound() const = 0;
    virtual uint32_t GetLostRound() const = 0;
    virtual double GetFleeRate() const = 0;  // per cent, 0 to 100
    // The name of an uploaded avatar, empty for none; the face loader picks the image from it and
    // from the face id.
    virtual const std::string& GetCustomFace() const = 0;
    virtual int GetFaceId() const = 0;
};

using GameUserPtr = std::shared_ptr<GameUser>;

// Everything a user is, as plain data.
struct GameUserInfo {
    UserId id = 0;
    ChairId chairId = kInvalidChairId;
    ChairId lastChairId = kInvalidChairId;
    UserStatus status = UserStatus::US_FREE;
    bool matchingTable = false;
    bool offline = false;
    std::string nickName;
    int64_t score = 0;
    int64_t wealth = 0;
    uint32_t winRound = 0;
    uint32_t lostRound = 0;
    double fleeRate = 0.0;
    std::string customFace;
    int faceId = 0;
};

// A user whose values its owner keeps in a GameUserInfo and edits directly: what the hall and the
// test hosts hand to the client.
class GameUserRecord final : public GameUser {
public:
    explicit GameUserRecord(GameUserInfo info = {}) : _info(std::move(info)) {}

    GameUserInfo& info() { return _info; }
    const GameUserInfo& info() const { return _info; }

    UserId GetId() const override { return _info.id; }
    ChairId GetChairId() const override { return _info.chairId; }
    ChairId GetLastChairId() const override { return _info.lastChairId; }
    bool InFree() const override { return _info.status == UserStatus::US_FREE; }
    bool InSit() const override { return _info.status == UserStatus::US_SIT; }
    bool InReady() const override { return _info.status == UserStatus::US_READY; }
    bool InPlay() const override { return _info.status == UserStatus::US_PLAY; }
    bool InLookon() const override { return _info.status == UserStatus::US_LOOKON; }
    bool IsMatchingTable() const override { return _info.matchingTable; }
    bool IsOffLine() const override { return _info.offline; }
    const std::string& GetNickName() const override { return _info.nickName; }
    int64_t GetScore() const override { return _info.score; }
    int64_t GetWealth() const override { return _info.wealth; }
    uint32_t GetWinRound() const override { return _info.winRound; }
    uint32_t GetLostRound() const override { return _info.lostRound; }
    double GetFleeRate() const override { return _info.fleeRate; }
    const std::string& GetCustomFace() const override { return _info.customFace; }
    int GetFaceId() const override { return _info.faceId; }

private:
    GameUserInfo _info;
};

}  // namespace host
