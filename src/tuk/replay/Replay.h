// Transcript replay: feeds recorded server messages and user calls to a fresh GameClient on a
// host of its own and reports, for every input line, the signals raised, the packets sent, the
// call's result, the error the trap caught and the client's whole state, as one JSON line.
//
// A transcript is JSON lines. The first is the setup (the local user's chair and state and the
// nicknames at the table); each later line is one input: a change of the local user's state, a
// scene message, a coded game message, or a call of one of the client's operations. A line that
// cannot be understood is answered with {"line":N,"error":"..."} and the replay goes on.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tuk {
class GameClient;
}

namespace tuk::replay {

// The game client's whole state as a replay reports it after each line ("state").
nlohmann::ordered_json ClientState(const GameClient& client);

class ReplayHost;

// What the setup line holds.
struct ReplaySetup {
    uint16_t myChair = 0;
    bool playing = false;
    bool lookon = false;  // what IsAllowedLookon answers
    struct Seat {
        uint16_t chair;
        std::string nick;
    };
    std::vector<Seat> users;
};

class Replay {
public:
    Replay();
    ~Replay();

    // Handles line `lineNo` (1-based) of a transcript. Returns the JSON line to print, without a
    // newline, or an empty string when the line prints nothing (a good setup, a blank line).
    std::string Feed(std::string_view line, int lineNo);

private:
    std::string Setup(std::string_view line, int lineNo);
    void DefaultSetup();

    std::unique_ptr<ReplayHost> _host;
    bool _setupSeen = false;
};

// Replays a whole transcript from `in` to `out`, one output line per input line.
void Run(std::istream& in, std::ostream& out);

// The input lines as a transcript holds them: the setup, a change of the local user's state
// ({"kind":"user","playing":B,"lookon":B}), a coded game message ({"kind":"game","code":N,
// "hex":"..."}) and a scene message ({"kind":"scene","scene":N,"hex":"..."}).
std::string SetupLine(const ReplaySetup& setup);
std::string UserLine(bool playing, bool lookon);
std::string GameLine(uint16_t code, std::span<const uint8_t> body);
std::string SceneLine(int scene, std::span<const uint8_t> body);
// Bytes as lower-case hex, two digits each, as the lines carry them.
std::string ToHex(std::span<const uint8_t> bytes);

}  // namespace tuk::replay
