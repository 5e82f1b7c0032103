// The scripted mode's "replay" command: the controls of `tuk play --replay FILE --script` (play,
// pause, step, speed, jumps) and where the replay stands, as docs/script.md describes.
#pragma once

#include <nlohmann/json.hpp>

namespace tuk::table {
class Visit;
}

namespace app {

// Carries out {"replay":what} on `table`; throws std::runtime_error (answered as the line's
// error) for a bad argument or a table that is not a replay.
nlohmann::ordered_json ReplayCommand(tuk::table::Visit& table, const nlohmann::ordered_json& what);

}  // namespace app
