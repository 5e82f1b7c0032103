/*
 * Runs a script line by line: Run reads a line, Answer parses it and hands the object to Command,
 * and the result goes out before the next line is read. Command acts on the table, on the engine's
 * running scene or on input routed through the Director, and moves virtual time only through Step.
 * Bad arguments leave by refuse() as exceptions that Answer turns into an "error" field, while an
 * action that could not be done returns "ok": false. Messages sent by the table gather in _sent
 * between commands until a "sent" command takes them.
 */
#include "app/ScriptMode.h"

#include "app/ScriptLookOn.h"

#include <SDL.h>
#include <fmt/format.h>

#include <cmath>
#include <istream>
#include <ostream>
#include <thread>

#include "app/ScriptReplay.h"
#include "engine/AudioEngine.h"
#include "engine/Director.h"
#include "engine/JsonDepth.h"
#include "engine/LineReader.h"
#include "engine/Node.h"
#include "engine/NodePath.h"
#include "engine/Scene.h"
#include "engine/SceneDump.h"
#include "engine/TextField.h"
#include "engine/sdl/InputTranslator.h"
#include "engine/sdl/SdlApp.h"
#include "local/LocalHall.h"
#include "table/RunningTable.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/models/GameClient.h"
#include "tuk/replay/Replay.h"

namespace app {

namespace {

using Json = ScriptMode::Json;
constexpr double kStep = 1.0 / 60;

// A command's answer that is an error.
struct Refusal {
    // Refusal does not derive from std::exception, so Answer needs a catch of its own for it. This
    // text reaches the driver unchanged.
    std::string what;
};

// Being noreturn, it can end a branch of Command without a return after it.
[[noreturn]] void refuse(std::string what) {
    throw Refusal{std::move(what)};
}

// The reference points into c and is valid only as long as the command object lives. A missing key
// makes at() throw, which Answer also reports.
const std::string& stringOf(const Json& c, const char* key) {
    const Json& v = c.at(key);
    if (!v.is_string()) refuse(fmt::format("\"{}\" must be a text", key));
    return v.get_ref<const std::string&>();
}

double secondsOf(const Json& v, const char* key, double max) {
    if (!v.is_number()) refuse(fmt::format("\"{}\" must be a number of seconds", key));
    const double t = v.get<double>();
    // Written as a negated range so that a NaN, for which every comparison is false, is refused
    // too.
    if (!(t >= 0 && t <= max)) refuse(fmt::format("\"{}\" must be between 0 and {} seconds", key, max));
    return t;
}

engine::Vec2 pointOf(const Json& v) {
    if (!v.is_array() || v.size() != 2 || !v[0].is_number() || !v[1].is_number())
        refuse("a point is [x, y] in design coordinates");
    return {v[0].get<float>(), v[1].get<float>()};
}

// The dump of one node without its children: what "until" compares.
Json propsOf(const engine::Node& node) {
    Json props = engine::SceneDump::dumpNode(node);
    // A node's children are nodes of their own with their own paths; with them gone, an "until" on
    // the prop "children" can never hold.
    props.erase("children");
    return props;
}

// The point a "tap" on a path hits: a box at (100, 40) of size 60 x 20 gives (130, 50).
engine::Vec2 centreOf(const engine::Node& node) {
    const engine::Rect r = node.getWorldBoundingBox();
    return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2};
}

}  // namespace

ScriptMode::ScriptMode(tuk::table::Visit& table, int widthPixels, int heightPixels,
                       engine::sdl::ScriptedWindow* window)
    : _table(table), _width(widthPixels), _height(heightPixels), _window(window) {
    // The callback keeps `this`, so the ScriptMode must stay at its address for as long as the
    // table may still send.
    _table.OnSent([this](const host::ClientPacket& p) {
        _sent.push_back(Json{{"code", p.GetSubOpcode()}, {"hex", tuk::replay::ToHex(p.GetBytes())}});
    });
}

void ScriptMode::StepTable(double dt) {
    // Step has already added dt to the counters when it calls this, so Time() below is the time at
    // the end of the step. Sleeping until a point counted from _wallStart, not for a length of dt,
    // keeps small delays from adding up.
    _table.Step(dt);
    if (!_table.OwnClock()) return;
    // The server keeps its own time: the script's time waits for the real one.
    std::this_thread::sleep_until(_wallStart +
                                  std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(Time())));
}

engine::Node* ScriptMode::Find(const std::string& path) {
    return engine::findInRunningScene(path);
}

// Whole steps are counted and multiplied, not summed, so rounding errors do not build up over a
// long script: 90 steps and a partial 0.01 give 1.51.
double ScriptMode::Time() const {
    // Rounded to the microsecond, so that the same steps always print the same time.
    return std::round((double(_steps) * kStep + _partial) * 1e6) / 1e6;
}

void ScriptMode::Step(double seconds) {
    double left = seconds;
    // The tolerance of 1e-9 absorbs what is left over from subtracting kStep again and again. So
    // 0.05 s is three whole steps with no tiny fourth one, while 0.025 s is one whole step and a
    // partial one of about 0.00833 s.
    while (left > 1e-9) {
        if (left >= kStep - 1e-9) {
            // Counted before the table is stepped, because StepTable reads Time() to know how long
            // to wait.
            ++_steps;
            StepTable(kStep);
            left -= kStep;
        } else {
            // Partial times add up here and are never turned into whole steps; only the sum in
            // Time() matters.
            _partial += left;
            StepTable(left);
            left = 0;
        }
        if (_window) _window->frame();
    }
}

// The "ok" says that the tap was delivered, not that anything under the point reacted to it.
Json ScriptMode::Tap(engine::Vec2 at) {
    auto& d = engine::Director::getInstance();
    d.tap(at);
    return Json{{"ok", true}};
}

// The first key that matches in the order below decides the command, and other command keys in the
// same object are ignored: {"tick":1,"tap":"a"} only ticks. A new command must therefore not use a
// key that an earlier branch tests for.
Json ScriptMode::Command(const Json& c) {
    auto& director = engine::Director::getInstance();
    if (c.contains("tick")) {
        Step(secondsOf(c["tick"], "tick", 3600));
        return Json{{"time", Time()}};
    }
    if (c.contains("until")) {
        const std::string& path = stringOf(c, "until");
        const std::string prop = c.contains("prop") ? stringOf(c, "prop") : "exists";
        if (!c.contains("is")) refuse("\"until\" needs \"is\": the value to wait for");
        const Json& want = c["is"];
        const double max = c.contains("max") ? secondsOf(c["max"], "max", 3600) : 10;
        // Looks the node up afresh on each call, since a step may remove or replace it and a kept
        // pointer would dangle.
        auto holds = [&] {
            engine::Node* node = Find(path);
            // Compared with "is" as a boolean, so "is": false waits for the node to go away.
            if (prop == "exists") return want == Json(node != nullptr);
            if (prop == "shown") return want == Json(node != nullptr && node->isVisibleInTree());
            // For any other prop a missing node is not a match yet, and the wait goes on.
            if (!node) return false;
            const Json props = propsOf(*node);
            return props.contains(prop) && props[prop] == want;
        };
        const double until = Time() + max;
        // Tested before any step, so a condition that already holds takes no virtual time.
        bool ok = holds();
        while (!ok && Time() + 1e-9 < until) {
            // The last step is cut to end at the limit: with "max" 0.02 from time 0, one step of
            // 1/60 s is followed by one of about 0.00333 s. Running out of time is answered with
            // "ok": false and the time reached, not with an error.
            Step(std::min(kStep, until - Time()));
            ok = holds();
        }
        return Json{{"ok", ok}, {"time", Time()}};
    }
    if (c.contains("tap")) {
        const std::string& path = stringOf(c, "tap");
        engine::Node* node = Find(path);
        // A path that names nothing visible is a state of the scene, not a bad command, so it is
        // answered here and not refused.
        if (!node || !node->isVisibleInTree())
            return Json{{"ok", false}, {"error", fmt::format("no visible node at \"{}\"", path)}};
        return Tap(centreOf(*node));
    }
    if (c.contains("tap_at")) return Tap(pointOf(c["tap_at"]));
    if (c.contains("right_click")) {
        // As the window delivers the right button: a translated event, routed.
        engine::sdl::InputEvent e;
        e.kind = engine::sdl::InputEvent::Kind::RightClick;
        e.at = pointOf(c["right_click"]);
        // Needed by routeInput; its value is dropped, so it does not end the script.
        bool quit = false;
        engine::sdl::routeInput(e, director, quit);
        return Json{{"ok", true}};
    }
    if (c.contains("drag")) {
        const Json& d = c["drag"];
        if (!d.is_array() || d.size() != 2) refuse("\"drag\" is [[x1, y1], [x2, y2]]");
        const engine::Vec2 from = pointOf(d[0]), to = pointOf(d[1]);
        constexpr int kMoves = 10;
        director.touch(engine::EventTouch::Phase::Began, 0, from);
        // Moves in ten equal parts, from x = 0 to x = 100 at 10, 20 and so on up to 100, so the
        // last move is already at the end point when the touch is lifted. The table is not stepped
        // in between: the whole drag happens at one moment of virtual time.
        for (int i = 1; i <= kMoves; ++i) {
            const float f = float(i) / kMoves;
            director.touch(engine::EventTouch::Phase::Moved, 0,
                           {from.x + (to.x - from.x) * f, from.y + (to.y - from.y) * f});
        }
        director.touch(engine::EventTouch::Phase::Ended, 0, to);
        return Json{{"ok", true}};
    }
    if (c.contains("key")) {
        const std::string& name = stringOf(c, "key");
        SDL_Event down, up;
        if (!engine::sdl::keyEventsByName(name, down, up)) refuse(fmt::format("no key named \"{}\"", name));
        // The same way as the window's keys: translated, then routed.
        engine::sdl::InputTranslator input;
        bool quit = false;
        // Down goes first, then up, through the same translator. An event that translates to
        // nothing is skipped.
        for (const SDL_Event* e : {&down, &up})
            if (auto ev = input.translate(*e)) engine::sdl::routeInput(*ev, director, quit);
        return Json{{"ok", true}};
    }
    if (c.contains("text")) {
        engine::ui::TextInput::insertText(stringOf(c, "text"));
        return Json{{"ok", true}};
    }
    if (c.contains("dump")) {
        const Json& what = c["dump"];
        // Only true asks for the whole scene; false is neither true nor a path and is refused
        // below.
        if (what == Json(true)) return Json{{"scene", engine::SceneDump::dumpRunningScene()}};
        if (!what.is_string()) refuse("\"dump\" is true or a path");
        engine::Node* node = Find(what.get<std::string>());
        if (!node)
            return Json{{"ok", false}, {"error", fmt::format("no node at \"{}\"", what.get<std::string>())}};
        return Json{{"scene", engine::SceneDump::dumpNode(*node)}};
    }
    if (c.contains("state")) {
        tuk::GameClient* client = _table.Client();
        if (!client) return Json{{"state", nullptr}};
        Json state = tuk::replay::ClientState(*client);
        state["myChair"] = client->MySelfChairId();
        return Json{{"state", std::move(state)}};
    }
    if (c.contains("sent")) {
        Json sent = Json::array();
        for (auto& s : _sent) sent.push_back(std::move(s));
        // The elements have been moved from, so they must go; this also makes each message appear
        // in one answer only.
        _sent.clear();
        return Json{{"sent", std::move(sent)}};
    }
    if (c.contains("sounds")) {
        Json sounds = Json::array();
        // Only the NullAudioEngine keeps a list of its calls. With another engine the answer is an
        // empty list, not an error.
        if (auto* audio = dynamic_cast<engine::NullAudioEngine*>(&engine::AudioEngine::instance())) {
            using Op = engine::NullAudioEngine::Op;
            for (const auto& call : audio->callsSince(_soundsSeen)) {
                if (call.op == Op::PlayMusic) sounds.push_back(Json{{"kind", "music"}, {"file", call.path}});
                if (call.op == Op::PlayEffect)
                    sounds.push_back(Json{{"kind", "effect"}, {"file", call.path}});
            }
        }
        return Json{{"sounds", std::move(sounds)}};
    }
    if (c.contains("shot")) {
        const std::string& file = stringOf(c, "shot");
        // With a window the shot comes from the window itself, and _width and _height are not
        // used.
        const bool written =
            _window ? _window->shot(file) : engine::sdl::renderRunningSceneToPng(_width, _height, file);
        if (!written) return Json{{"ok", false}, {"error", fmt::format("could not write \"{}\"", file)}};
        return Json{{"ok", true}};
    }
    if (c.contains("set")) {
        const Json& s = c["set"];
        if (!s.is_object()) refuse("\"set\" is an object: {\"clock\":\"HH:MM\",\"battery\":N}");
        // Keys take effect one after the other, so those before a refused one stay set.
        for (const auto& [key, v] : s.items()) {
            if (key == "clock") {
                int h = -1, m = -1;
                if (!v.is_string() || std::sscanf(v.get<std::string>().c_str(), "%d:%d", &h, &m) != 2 ||
                    h < 0 || h > 23 || m < 0 || m > 59)
                    refuse("\"clock\" is \"HH:MM\", 00:00 to 23:59");
                // The lambda holds copies of h and m: the clock stands still at this time,
                // whatever virtual time does, until it is set again.
                _table.AppDelegate().SetClockSource([h, m] { return host::TimeOfDay{h, m}; });
            } else if (key == "battery") {
                if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 100)
                    refuse("\"battery\" is a whole number from 0 to 100");
                const int level = v.get<int>();
                _table.AppDelegate().SetBatterySource([level] { return level; });
            } else {
                refuse(fmt::format("\"set\" knows \"clock\" and \"battery\", not \"{}\"", key));
            }
        }
        return Json{{"ok", true}};
    }
    if (c.contains("bot")) {
        const Json& b = c["bot"];
        if (!b.is_object() || !b.contains("chair") || !b["chair"].is_number_integer())
            refuse("\"bot\" names its \"chair\"");
        const int64_t chair = b["chair"].get<int64_t>();
        // The checks go from the command's form to the table's state, and CurrentRoom() must be
        // known to be non-null before it is dereferenced below.
        if (!_table.OwnBots()) return Json{{"ok", false}, {"error", "the bots are the server's"}};
        if (!_table.CurrentRoom())
            return Json{{"ok", false}, {"error", "the user is in the hall, at no table"}};
        auto& hall = *_table.CurrentRoom();
        // A chair outside 0 to 4 becomes 0, which stands for no bot, without reaching the cast to
        // ChairId. So chair 7 and an empty chair get the same answer.
        const host::UserId bot = chair < 0 || chair > 4
                                     ? 0
                                     : hall.BotAt(hall.GetUserTable(tuk::table::RunningTable::kUserId),
                                                  static_cast<host::ChairId>(chair));
        if (bot == 0) return Json{{"ok", false}, {"error", fmt::format("no bot on chair {}", chair)}};
        bool ok = false;
        if (b.contains("chat")) {
            ok = hall.BotSay(bot, stringOf(b, "chat"));
        } else if (b.contains("offline")) {
            if (!b["offline"].is_boolean()) refuse("\"offline\" is true or false");
            // The sense is turned round: "offline": true sets online to false.
            ok = hall.SetBotOnline(bot, !b["offline"].get<bool>());
        } else if (b.contains("leave")) {
            ok = hall.BotLeave(bot);
        } else {
            refuse("\"bot\" says \"chat\", \"offline\" or \"leave\"");
        }
        return ok ? Json{{"ok", true}} : Json{{"ok", false}, {"error", "the bot cannot do that now"}};
    }
    if (c.contains("user")) {
        const Json& u = c["user"];
        if (u.is_object() && u.contains("drop")) {
            _table.DropLink();
            return Json{{"ok", true}};
        }
        if (u.is_object() && u.contains("rejoin")) {
            if (!_table.Rejoin())
                return Json{{"ok", false}, {"error", "the client comes back to the server by itself"}};
            return Json{{"ok", true}};
        }
        refuse("\"user\" is {\"drop\":true} or {\"rejoin\":true}");
    }
    // An engaged optional means that the command was one of these, even when it holds an "error".
    if (auto answer = LookOnCommand(_table, c)) return *answer;
    if (c.contains("replay")) return ReplayCommand(_table, c["replay"]);
    refuse("not a command");
}

// The answer is an ordered object, so putting "line" in first keeps it at the front of the text.
// Parsing and running have separate try blocks, so that only a failure to parse is called "not
// JSON". What a command did before it threw is not undone.
std::string ScriptMode::Answer(const std::string& line, int lineNo) {
    Json answer = Json::object();
    answer["line"] = lineNo;
    Json c;
    try {
        bool tooDeep = false;
        c = engine::parseJsonWithinDepth<Json>(line, tooDeep, true);
        if (tooDeep) refuse("nested too deeply");
    } catch (const Refusal& r) {
        answer["error"] = r.what;
        return answer.dump();
    } catch (const std::exception&) {
        answer["error"] = "not JSON";
        return answer.dump();
    }
    try {
        if (!c.is_object() || c.size() == 0) refuse("not a command");
        Json result = Command(c);
        // The result's fields follow "line" in their own order.
        for (auto it = result.begin(); it != result.end(); ++it) answer[it.key()] = std::move(*it);
    } catch (const Refusal& r) {
        answer["error"] = r.what;
    } catch (const std::exception& e) {
        // Catches the std::runtime_error that ReplayCommand throws for a bad argument, as well as
        // errors of the JSON library.
        answer["error"] = e.what();
    }
    // This dump is outside the try blocks and may hold text from the game. Replacing invalid UTF-8
    // keeps it from throwing; the earlier dumps hold only fixed texts and do not need this.
    return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool ScriptMode::Run(std::istream& in, std::ostream& out) {
    engine::LineReader reader(in);
    std::string line;
    int lineNo = 0;
    for (;;) {
        const auto status = reader.next(line);
        // Either status ends the script without an answer, and Run still returns true.
        if (status == engine::LineReader::Status::End || status == engine::LineReader::Status::TooMuch) break;
        ++lineNo;
        // A line that is too long still has its number and its one answer, so later answers stay
        // matched to their lines.
        if (status == engine::LineReader::Status::TooLong) {
            Json answer{{"line", lineNo},
                        {"error", "longer than " + engine::describeBytes(engine::kMaxLineBytes)}};
            out << answer.dump() << '\n';
        } else {
            out << Answer(line, lineNo) << '\n';
        }
        out.flush();
        // Tested after the flush, since a failed write may not show while the text is still
        // buffered.
        if (!out) return false;
    }
    return true;
}

}  // namespace app
