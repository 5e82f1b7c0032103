// Transcript replay: feeds recorded server messages and user calls to a fresh GameClient on a
// host of its own and reports, for every input line, the signals raised, the packets sent, the
// call's result, the error the trap caught and the client's whole state, as one JSON line.
//
// A transcript is JSON lines. The first is the setup (the local user's chair and state and the
// nicknames at the table); each later line is one input: a change of the local user's state, a
// scene message, a coded game message, or a call of one of the client's operations. A line that
// cannot be understood (or is longer than engine::kMaxLineBytes) is answered with {"line":N,"error":"..."}
// and the replay goes on.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include "engine/LineReader.h"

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
    // Answers line `lineNo` as refused for `why` without reading it (a line too long to read);
    // in place of the setup, the replay goes on with an empty table.
    std::string Refuse(std::string_view why, int lineNo);

private:
    std::string Setup(std::string_view line, int lineNo);
    void DefaultSetup();

    std::unique_ptr<ReplayHost> _host;
    bool _setupSeen = false;
};

// How a replay ended.
enum class RunEnd {
    Done,          // at the end of the transcript
    InputTooLong,  // the transcript passed maxBytes; the lines before were replayed
    InputFailed,   // the transcript could not be read to its end (in.bad())
    OutputFailed,  // an answer could not be written; the replay stopped there
};

// Replays a whole transcript from `in` to `out`, one output line per input line. A line longer
// than engine::kMaxLineBytes is answered {"line":N,"error":"line longer than 4 MiB"} and skipped,
// in constant memory; reading stops after maxBytes (engine/LineReader.h).
// (maxLine: a smaller bound, for the fuzz target.)
RunEnd Run(std::istream& in, std::ostream& out, uint64_t maxBytes = engine::kMaxFileBytes,
           size_t maxLine = engine::kMaxLineBytes);

// The input lines as a transcript holds them: the setup, a change of the local user's state
// ({"kind":"user","playing":B,"lookon":B}), a coded game message ({"kind":"game","code":N,
// "hex":"..."}) and a scene message ({"kind":"scene","scene":N,"hex":"..."}).
std::string SetupLine(const ReplaySetup& setup);
std::string UserLine(bool playing, bool lookon);
std::string GameLine(uint16_t code, std::span<const uint8_t> body);
std::string SceneLine(int scene, std::span<const uint8_t> body);
// Bytes as lower-case hex, two digits each, as the lines carry them.
std::string ToHex(std::span<const uint8_t> bytes);

// One message of a transcript as a table replays it: a change of the local user's state, a
// scene message or a coded game message, with where it stands in the round.
struct TranscriptMessage {
    enum class Kind : uint8_t { User, Scene, Game };
    Kind kind = Kind::Game;
    uint16_t code = 0;                     // a game message's code
    uint8_t scene = 0;                     // a scene message's scene
    bool playing = false, lookon = false;  // a user line's
    std::vector<uint8_t> body;
    int line = 0;   // the transcript's line number
    int round = 0;  // rounds begun up to this message (a game start begins one)
    int play = 0;   // plays of its round up to this message, passes included
};

// A whole transcript read for replay at a table. Reading stops at the first line that cannot be
// carried out (a truncated last line, a corrupt one, a file past the bound): what came before
// is kept and `stopped` says where and why. Operation calls (hand-written transcripts) are the
// user's own moves and are passed over: at a table the views make those. So is a later setup
// (the client came back on a new link: the scene message after it tells the table anew).
struct Transcript {
    ReplaySetup setup;
    std::vector<TranscriptMessage> messages;
    std::string stopped;  // "" when read to its end, else "line N: why"
    int stoppedLine = 0;  // N
    int Rounds() const { return messages.empty() ? 0 : messages.back().round; }
};
Transcript ReadTranscript(std::istream& in, uint64_t maxBytes = engine::kMaxFileBytes,
                          size_t maxLine = engine::kMaxLineBytes);

}  // namespace tuk::replay
