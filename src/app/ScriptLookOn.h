// The scripted mode's commands for looking on (docs/script.md): what the next visits look on at,
// the user's choice for its own onlookers, and what the table shows of its lookers. Kept apart
// from the mode's other commands; ScriptMode asks here first for a command it does not know.
#pragma once

#include <optional>

#include <nlohmann/json.hpp>

namespace tuk::table {
class Visit;
}

namespace app {

// The answer to `command` when it is one of these (an "error" in it for a bad argument), or
// nothing when it is not.
std::optional<nlohmann::ordered_json> LookOnCommand(tuk::table::Visit& table,
                                                    const nlohmann::ordered_json& command);

}  // namespace app
