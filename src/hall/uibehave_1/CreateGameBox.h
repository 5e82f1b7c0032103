// The entry of the room-creation add-in (module "hall/uibehave_1/CreateGameBox"): the hall runs
// it to put the dialog (GameBoxLayer) over its current scene.
//
// It adds the add-in's search roots, so that a copy of an add-in file downloaded into the
// writable folder is found before the packaged one, loads hall/config, installs the add-in's
// error report as the process's error reporter, and then, under an error trap, adds a new
// dialog to the running scene. Without a running scene nothing is shown; an error (a layout the
// package lacks) is reported and the hall goes on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace hall {

class GameBoxLayer;

inline constexpr const char* CREATE_GAME_BOX_KEY = "hall/uibehave_1/CreateGameBox";

// Where the add-in's downloads go inside the writable folder.
inline constexpr const char* REMOTE_ASSETS_FOLDER = "RemoteAssets/";
// The hall's source root inside the writable folder and inside the installed package, and the
// engine's own folder inside it.
inline constexpr const char* HALL_SOURCE_ROOT = "hall/";
inline constexpr const char* HALL_ENGINE_FOLDER = "engine/";

// The installed package's folder (beside the executable unless changed).
std::string& HallPackageFolder();

// The search roots in their order, earlier ones first: the writable folder's RemoteAssets/,
// the hall's source root and its engine folder under the writable folder, then those of the
// package.
std::vector<std::string> HallSearchRoots(const std::string& writablePath, const std::string& packagePath);

// The add-in's error report: a line of 40 "-", the error line, the call stack, and 40 "-" again.
void ReportError(std::string_view message);

// Runs the entry. Returns the dialog it added, or nullptr when none was shown.
GameBoxLayer* CreateGameBox();

}  // namespace hall
