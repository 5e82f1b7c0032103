// Writes one transcript a round for every table of a room: what one seat at the table received
// from the round's start to its end, in the lines `tuk replay` and `tuk play --replay` read. The
// seat is the first person's (the lowest chair a person holds when the round starts): what a
// player at that table saw, their own hand included and the others' hidden, as the table's
// replay shows it; a table of bots alone is not written.
//
// Each file is named so a person finds a round by time, room, table and players:
// `2027-01-04T08-15-02_ordinary-t3_alice-bob-Bot1-Bot2-Bot3.jsonl` (the round's start in UTC;
// nicknames reduced to letters, digits and underscores, at most 16 of them, never a path).
// A file that cannot be written is logged once (for all recorders sharing `failed`) and the
// room plays on, recording no more.
#pragma once

#include <array>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/GameUser.h"
#include "local/LocalHall.h"
#include "wire/ClientPacket.h"

namespace tuk::table {

using host::ChairId;
using host::GameUserInfo;
using host::kInvalidChairId;
using host::ServerPacket;
using host::TableId;
using host::UserId;
using host::local::LocalHall;

class RoundRecorder {
public:
    struct Options {
        std::string dir;
        // The room's name in the file names ("ordinary", "match", "box418305").
        std::string room;
        // Whether a user is a person (a bot's seat is not chosen).
        std::function<bool(UserId)> isPerson;
        // The time of day, seconds since the epoch (tests set it).
        std::function<std::time_t()> clock = [] { return std::time(nullptr); };
        // Shared by a server's recorders: the first failure is logged, the rest are not.
        std::shared_ptr<bool> failed = std::make_shared<bool>(false);
    };

    RoundRecorder(const LocalHall& hall, Options options);

    // Installs the recorder as the hall's server tap (the recorder must outlive the hall's use
    // of it: the tap holds it).
    static void Attach(LocalHall& hall, Options options);

    // A message a table's server sent: to a chair, or to the whole table (kInvalidChairId).
    void OnMessage(TableId table, ChairId to, int scene, const ServerPacket& packet);

    // The file name of a round, from its start, its room and table and its players' nicknames.
    static std::string FileName(std::time_t start, std::string_view room, TableId table,
                                const std::vector<std::string>& nicks);
    // A nickname as a file name holds it: letters, digits and underscores, at most 16.
    static std::string SafeNick(std::string_view nick);
    // Files written so far.
    int Written() const { return _written; }

private:
    struct Round {
        ChairId seat = kInvalidChairId;  // kInvalidChairId: not recording
        std::time_t start = 0;
        std::vector<std::string> lines;
        std::vector<std::string> nicks;
    };
    void Begin(TableId table, Round& round);
    void Write(TableId table, Round& round);

    const LocalHall& _hall;
    Options _options;
    std::map<TableId, Round> _rounds;
    // The last scene message each chair of each table received, the start of its round's file.
    std::map<TableId, std::array<std::string, 5>> _scenes;
    int _written = 0;
};

}  // namespace tuk::table
