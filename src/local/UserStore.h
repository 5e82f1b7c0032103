// The users' record: what the hall keeps of each user (the person and the bots) from one run to
// the next. One interface, whatever holds it: the embedded hall keeps it in a SQLite file
// (SqliteUserStore); `tuk server` may keep it in a PostgreSQL database that several servers
// share (PgUserStore), behind the same calls.
// The calls themselves name no storage.
//
// A user is known by its id. A round's end is written as one whole: every player's new figures
// are on record together, or none of them is (the record keeps the figures it had).
//
// Failures (a file that cannot be written, a closed store) are logged by the store and answered
// with false or nothing; they never throw.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "wire/HostEnums.h"

namespace host::local {

// Room cards a user starts with.
inline constexpr int64_t kNewUserRoomCards = 10;

struct UserRecord {
    UserId id = 0;
    std::string nickName;  // UTF-8, stored as given
    int faceId = 0;
    std::string customFace;  // the name of an uploaded avatar, empty for none
    int64_t score = 0;
    int64_t wealth = 0;
    uint32_t wonRounds = 0;
    uint32_t lostRounds = 0;
    uint32_t rounds = 0;      // rounds played to their end or left
    uint32_t fledRounds = 0;  // rounds left while playing
    int64_t roomCards = kNewUserRoomCards;

    // Per cent of the rounds the user left while playing, 0 to 100 (0 before any round).
    double FleeRate() const { return rounds == 0 ? 0.0 : 100.0 * fledRounds / rounds; }
    bool operator==(const UserRecord&) const = default;
};

class UserStore {
public:
    virtual ~UserStore() = default;

    // The user of that id, or nothing (none on record, or the record could not be read).
    virtual std::optional<UserRecord> FindById(UserId id) = 0;
    // The user of that nickname, matched exactly; of several, the one with the lowest id.
    virtual std::optional<UserRecord> FindByNickName(std::string_view nickName) = 0;
    // Every user, by id.
    virtual std::vector<UserRecord> List() = 0;
    // Enters a new user as given. False when the id is 0, when it is taken (not a failure: logged
    // as information, so that two programs sharing a record can each try the next id), or when
    // the write failed.
    virtual bool Create(const UserRecord& record) = 0;
    // One round's end, all at once: each player's score, wealth and round counts (won, lost,
    // played, fled) become the given ones. A player not yet on record is entered whole; a player
    // on record keeps its nickname, face and room cards. False, with nothing changed, when any
    // part of it fails.
    virtual bool ApplyRoundEnd(const std::vector<UserRecord>& players) = 0;
    // The room cards a user holds now (after paying for a game box). False when the user is not
    // on record or the write failed.
    virtual bool SetRoomCards(UserId id, int64_t roomCards) = 0;
    // The id is taken: a user on record, or a row the record could not read and keeps aside. A
    // new user is never given a taken id.
    virtual bool Holds(UserId id) { return FindById(id).has_value(); }

    // Account secrets, kept as slow salted hashes in a table of their own (never the secret).
    // The stored hash of the user's secret; empty when none is set yet; nothing when the record
    // could not be read.
    virtual std::optional<std::string> SecretHash(UserId id) = 0;
    // Sets the hash only when none is set yet (a first login claims the account, atomically, so
    // two servers on one record cannot both claim it): true when this call set it.
    virtual bool ClaimSecret(UserId id, std::string_view hash) = 0;
};

}  // namespace host::local
