// The scripted mode of `tuk play --headless --script FILE`: the table without a window, on virtual
// time, driven by JSON lines. Each input line holds one command; each is answered with exactly
// one JSON line beginning {"line":N (N the 1-based input line), written and flushed before the
// next line is read, so a driver can choose its next command from the last answer. The contract
// is docs/script.md.
//
// Time moves only through "tick" and "until", in steps of at most 1/60 s, and the hall, the
// servers, the bots and the client all run on it: a seed and a script give the same answers,
// byte for byte. In a real window (`tuk play --script` without --headless) each step is shown
// as a frame, still on virtual time.
//
// Against a `tuk server` (`tuk play --connect ... --script`) the same commands drive the remote
// client (net::RemoteTable): the server runs on its own clock, so each step also waits for its
// share of real time, and the answers follow the server's deals. The bots are the server's: the
// "bot" commands are refused; "user" drop closes the link (the client comes back by itself).
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/Types.h"

namespace engine {
class Node;
namespace sdl {
class ScriptedWindow;
}
}  // namespace engine
namespace tuk::table {
class RunningTable;
}
namespace tuk {
class GameClient;
}
namespace host {
class LocalAppDelegate;
}
namespace net {
class RemoteTable;
}

namespace app {

class ScriptMode {
public:
    using Json = nlohmann::ordered_json;

    // widthPixels x heightPixels is the window the shots are drawn at. With a window, every
    // step is shown in it and shots are read back from it.
    ScriptMode(tuk::table::RunningTable& table, int widthPixels, int heightPixels,
               engine::sdl::ScriptedWindow* window = nullptr);
    ScriptMode(net::RemoteTable& table, int widthPixels, int heightPixels,
               engine::sdl::ScriptedWindow* window = nullptr);

    // Answers one input line (without its newline), as the JSON text of the answer.
    std::string Answer(const std::string& line, int lineNo);
    // Reads every line of `in` and writes each answer to `out`, flushed. False when the answers
    // could not be written.
    bool Run(std::istream& in, std::ostream& out);

    // The node a PATH names in the running scene: names joined by "/", matched against the end
    // of a node's chain of names; of several matches, the top-most visible one, else the
    // top-most. Null when none matches.
    static engine::Node* Find(const std::string& path);

private:
    Json Command(const Json& command);
    void Step(double seconds);
    double Time() const;
    Json Tap(engine::Vec2 at);

    void StepTable(double dt);
    tuk::GameClient* Client() const;
    host::LocalAppDelegate& AppDelegate();

    tuk::table::RunningTable* _table = nullptr;  // one of the two
    net::RemoteTable* _remote = nullptr;
    std::chrono::steady_clock::time_point _wallStart = std::chrono::steady_clock::now();
    int _width, _height;
    engine::sdl::ScriptedWindow* _window;
    uint64_t _steps = 0;       // whole 1/60 s steps taken
    double _partial = 0;       // time of the steps shorter than 1/60 s
    std::vector<Json> _sent;   // game messages sent since the last "sent"
    uint64_t _soundsSeen = 0;  // audio calls already reported (the engine's count)
};

}  // namespace app
