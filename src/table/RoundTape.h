// The last round a client was told of, kept as transcript lines for "save this round": the
// table's setup at the round's start, the last scene message before it, and every message from
// the round's game start to its end. A new round's start replaces the last one.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tuk/replay/Replay.h"
#include "wire/ClientPacket.h"

namespace host {
class FramePort;
}

namespace tuk::table {

// The replay's setup as the link stands now: the user's chair and state and the nicknames at the
// table.
replay::ReplaySetup SetupOf(const host::FramePort& port);

class RoundTape {
public:
    // A message the client received; `setup` is asked for only at a round's start.
    void Message(int scene, const host::ServerPacket& packet,
                 const std::function<replay::ReplaySetup()>& setup);
    // A round was told from its start to its end.
    bool Whole() const { return _whole; }
    // The lines of the last whole round (none before one).
    std::vector<std::string> Lines() const;
    // Writes the last whole round into `dir` under RoundRecorder's name for it ("" for none, or
    // on failure, logged). `room` names the room in the file name.
    std::string Save(const std::string& dir, std::string_view room, uint16_t table) const;

private:
    std::string _setup, _scene, _lastScene;
    std::vector<std::string> _round;
    std::vector<std::string> _nicks;
    std::time_t _start = 0;
    bool _started = false, _whole = false;
    // The last whole round, kept while the next one is told.
    std::vector<std::string> _done;
    std::vector<std::string> _doneNicks;
    std::time_t _doneStart = 0;
};

}  // namespace tuk::table
