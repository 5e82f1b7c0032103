// The entry point of the table client. The host runs main() each time it hands a room of this
// game to the client: it sets where files are looked up, loads the configuration and the
// shared tables, forgets what an earlier visit left loaded and creates the scene manager,
// which preloads and then builds the table. Start-up itself shows nothing.
#pragma once

#include <string>
#include <vector>

namespace tuk {

// The game's folder inside the writable folder and inside the installed package.
inline constexpr const char* GAME_FOLDER = "games/tuk/";

struct StartupFolders {
    // The development machine's source and resource folders (a build setting); a folder that
    // does not exist, or an empty name, is passed over.
    std::string devSource;
    std::string devResource;
    // The installed package's folder, holding GAME_FOLDER.
    std::string package;
};

// The folders start-up uses; tests and the command line may change them before main().
StartupFolders& StartupSettings();

// The search roots in their order: the development folders, then the game folder's src/ and
// res/ under the writable folder, then the package's. The first root holding a file wins.
std::vector<std::string> SearchRoots(const StartupFolders& folders, const std::string& writablePath);

// Appends the search roots to the engine's file layer, passing over any already there.
void AddSearchRoots();

// Start-up, steps in order; failures of the main step are reported, not thrown.
void main();

}  // namespace tuk
