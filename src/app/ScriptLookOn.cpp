/*
 * Tries the command's keys in turn and acts on the first it knows, so an object with both
 * "look_on" and "show_hand" only does the former. Arguments are checked before anything changes,
 * and a bad one comes back as an answer with "error" in it, not as an exception.
 * ScriptMode::Command returns such an answer as it is, and takes an empty optional as the sign to
 * try its remaining commands.
 */
#include "app/ScriptLookOn.h"

#include "host/GameAppRuntime.h"
#include "host/RoomSession.h"
#include "table/Visit.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/models/GameClient.h"
#include "tuk/models/TablePrefs.h"

namespace app {

using Json = nlohmann::ordered_json;

namespace {

Json Error(const char* what) {
    return Json{{"error", what}};
}

}  // namespace

std::optional<Json> LookOnCommand(tuk::table::Visit& table, const Json& c) {
    if (c.contains("look_on")) {
        // {"look_on":{"table":T,"chair":C}} or {"look_on":false}
        const Json& l = c["look_on"];
        if (l.is_boolean() && !l.get<bool>()) {
            table.SetLookOn(host::kInvalidTableId);
            return Json{{"ok", true}};
        }
        // In parsed JSON only a whole number without a minus sign is unsigned, so -1 and 2.0 are
        // refused. The bound is tested on 64 bits, before the cast to TableId could narrow the
        // number.
        if (!l.is_object() || !l.contains("table") || !l["table"].is_number_unsigned() ||
            l["table"].get<uint64_t>() >= host::kInvalidTableId)
            return Error("\"look_on\" is {\"table\":T} (and \"chair\":0..4), or false");
        // Stays invalid when the command names a table but no "chair".
        host::ChairId chair = host::kInvalidChairId;
        if (l.contains("chair")) {
            if (!l["chair"].is_number_unsigned() || l["chair"].get<uint64_t>() > 4)
                return Error("\"chair\" is 0 to 4");
            chair = static_cast<host::ChairId>(l["chair"].get<uint64_t>());
        }
        table.SetLookOn(static_cast<host::TableId>(l["table"].get<uint64_t>()), chair);
        return Json{{"ok", true}};
    }
    if (c.contains("show_hand")) {
        // The user's choice for its onlookers: kept in the profile, and told to the room at once
        // when the user is in one.
        const Json& v = c["show_hand"];
        if (!v.is_boolean()) return Error("\"show_hand\" is true or false");
        tuk::TablePrefs::SetShowHandToLookers(v.get<bool>());
        if (host::RoomSession* s = table.Runtime().GetRoomSession()) s->SendLookonAllowed(v.get<bool>());
        return Json{{"ok", true}};
    }
    if (c.contains("lookers")) {
        // Each pointer is tested before use: with no client, "lookers" is 0 and "shown" is false,
        // not an error.
        tuk::GameClient* client = table.Client();
        const auto t = client ? client->GetTable() : nullptr;
        return Json{{"lookers", t ? t->GetLookonCount() : 0},
                    {"looking_on", table.Controller() && table.Controller()->IsLookingOn()},
                    {"shown", client && client->IsAllowedLookon()},
                    {"refused", table.LookOnAnswer() != host::SitDownResult::SIT_DOWN_ERR_SUCCESS}};
    }
    return std::nullopt;
}

}  // namespace app
