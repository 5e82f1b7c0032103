/*
 * Drives a replay table from the value of a "replay" command. A text is a control and an object
 * with exactly one key is a setting or a jump; either way the answer is the replay's status after
 * the change. A bad argument is thrown as std::runtime_error, which ScriptMode::Answer turns into
 * an "error" without a status. A well-formed request that the replay cannot follow gets "ok":
 * false together with the status.
 */
#include "app/ScriptReplay.h"

#include <fmt/format.h>

#include <stdexcept>
#include <string>

#include "table/ReplayTable.h"

namespace app {

using Json = nlohmann::ordered_json;

namespace {

// The range is checked on 64 bits first, so the final get<int>() cannot overflow.
int intOf(const Json& v, const char* key) {
    if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 1'000'000)
        throw std::runtime_error(fmt::format("\"{}\" must be a whole number from 0", key));
    return v.get<int>();
}

}  // namespace

Json ReplayCommand(tuk::table::Visit& table, const Json& what) {
    // The script runs on any Visit; the cast gives null when this one is not a replay.
    auto* replay = dynamic_cast<tuk::table::ReplayTable*>(&table);
    if (!replay) throw std::runtime_error("not a replay (tuk play --replay FILE)");
    tuk::table::ReplayTable& r = *replay;
    bool ok = true;
    if (what.is_string()) {
        const std::string& w = what.get_ref<const std::string&>();
        if (w == "play") {
            r.SetPlaying(true);
            // Asks the replay again, because it may not be playing even after being told to.
            ok = r.Playing();
        } else if (w == "pause") {
            r.SetPlaying(false);
        } else if (w == "forward") {
            ok = r.Forward();
        } else if (w == "back") {
            ok = r.Back();
        } else if (w == "start") {
            r.JumpTo(0);
        } else if (w == "faster") {
            r.Faster();
        } else if (w == "slower") {
            // "status" passes the test below without doing anything and so only reports.
            r.Slower();
        } else if (w != "status") {
            throw std::runtime_error(fmt::format("\"replay\" does not know \"{}\"", w));
        }
    } else if (what.is_object() && what.size() == 1) {
        const std::string& key = what.begin().key();
        const Json& v = what.begin().value();
        if (key == "speed") {
            if (!v.is_number() || !r.SetSpeed(v.get<double>()))
                throw std::runtime_error("\"speed\" is 0.5, 1, 2, 4 or 8");
        } else if (key == "message") {
            const int k = intOf(v, "message");
            // Count() itself is allowed, as the position after the last message: with 10 messages,
            // 10 is accepted, while 11 gives "ok": false and leaves the position alone.
            ok = static_cast<size_t>(k) <= r.Count();
            if (ok) r.JumpTo(static_cast<size_t>(k));
        } else if (key == "round") {
            ok = r.JumpToRound(intOf(v, "round"));
        } else if (key == "play") {
            ok = r.JumpToPlay(intOf(v, "play"));
        } else {
            throw std::runtime_error(fmt::format("\"replay\" does not know \"{}\"", key));
        }
    } else {
        throw std::runtime_error(
            "\"replay\" is a control (\"play\", \"pause\", \"forward\", \"back\", \"start\", \"faster\", "
            "\"slower\", \"status\") or one of {\"speed\":S}, {\"message\":K}, {\"round\":R}, {\"play\":P}");
    }
    // Read after the change, so a driver sees where a jump ended without a second command.
    // "stopped" is null, not an empty text, when there is nothing to tell.
    return Json{{"ok", ok},
                {"message", r.Position()},
                {"messages", r.Count()},
                {"round", r.Round()},
                {"play", r.Play()},
                {"speed", r.Speed()},
                {"playing", r.Playing()},
                {"stopped", r.Stopped().empty() ? Json(nullptr) : Json(r.Stopped())}};
}

}  // namespace app
