#include "tuk/main.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "tuk/common/ErrorTrap.h"
#include "tuk/common/EventEx.h"
#include "tuk/common/FuncEx.h"
#include "tuk/common/Log.h"
#include "tuk/config.h"
#include "tuk/controller/TukSceneMgr.h"

#ifndef TUK_DEV_SRC_DIR
#define TUK_DEV_SRC_DIR ""
#endif
#ifndef TUK_DEV_RES_DIR
#define TUK_DEV_RES_DIR ""
#endif

namespace tuk {

namespace {

std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

// The installed package sits beside the executable.
std::string executableFolder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("./") : withSlash(exe.parent_path().string());
}

bool isFolder(const std::string& path) {
    std::error_code ec;
    return !path.empty() && std::filesystem::is_directory(path, ec);
}

}  // namespace

StartupFolders& StartupSettings() {
    static StartupFolders folders{TUK_DEV_SRC_DIR, TUK_DEV_RES_DIR, executableFolder()};
    return folders;
}

std::vector<std::string> SearchRoots(const StartupFolders& folders, const std::string& writablePath) {
    std::vector<std::string> roots;
    for (const auto& dev : {folders.devSource, folders.devResource})
        if (isFolder(dev)) roots.push_back(withSlash(dev));
    const std::string writableGame = withSlash(writablePath) + GAME_FOLDER;
    const std::string packageGame = withSlash(folders.package) + GAME_FOLDER;
    roots.push_back(writableGame + "src/");
    roots.push_back(writableGame + "res/");
    roots.push_back(packageGame + "src/");
    roots.push_back(packageGame + "res/");
    return roots;
}

void AddSearchRoots() {
    auto& files = engine::FileUtils::instance();
    for (const auto& root : SearchRoots(StartupSettings(), files.writablePath())) {
        const auto present = files.searchPaths();
        if (std::find(present.begin(), present.end(), root) == present.end()) files.addSearchPath(root);
    }
}

void main() {
    // 1. A file missing in every root is only logged: the engine's file layer never pops up a
    //    notice, so there is nothing to switch off.
    // 2. Search roots, appended after any the host has set; a root already there stays where it is.
    AddSearchRoots();
    // 3. The configuration. The engine's director fits the design at a fixed height whatever the
    //    window's shape, which is what every rule of the configuration asks for.
    require("config");
    static_assert(config::DESIGN_RESOLUTION.width == engine::Director::DESIGN_WIDTH &&
                  config::DESIGN_RESOLUTION.height == engine::Director::DESIGN_HEIGHT);
    // 4. The shared tables, the helpers (with the module registry) and the event bus.
    require("tuk/common/GameString");
    require("tuk/common/GameDefine");
    require(FuncEx::KEY);
    require(EventEx::KEY);
    // 5-7. The main step under the error trap; a failure is reported, then printed once more.
    std::string error;
    const bool ok = TrapError(
        [] {
            // Our log lines already go to the same log in every build; nothing to redirect.
            unRequireEx();
            auto mgr = requireEx<TukSceneMgrModule>(TukSceneMgrModule::KEY)->New();
            mgr->ShowGameLoadingLayer();
        },
        &error);
    if (!ok) LogError("%s", error);
}

}  // namespace tuk
