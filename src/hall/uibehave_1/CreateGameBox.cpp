/*
 * Prepares the process for the room-creation dialog and adds the dialog to the running scene.
 * Search roots, debug level and error reporter are set first, because the steps inside the try
 * block load the layout, log and report. An exception thrown before that block reaches the caller.
 * HallPackageFolder() hands out a changeable reference, but a change affects only later calls:
 * roots already added stay.
 */
#include "hall/uibehave_1/CreateGameBox.h"

#include <spdlog/spdlog.h>

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/Scene.h"
#include "hall/Log.h"
#include "hall/config.h"
#include "hall/uibehave_1/GameBoxLayer.h"
#include "host/Traceback.h"

namespace hall {

namespace {

// An empty path stays empty, so that joining "hall/" gives the relative "hall/" and not "/hall/".
std::string withSlash(std::string folder) {
    if (!folder.empty() && folder.back() != '/') folder += '/';
    return folder;
}

std::string executableFolder() {
    // With the error_code overload a failed read does not throw; the working directory is used
    // instead.
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string("./") : withSlash(exe.parent_path().string());
}

void addSearchRoots() {
    auto& files = engine::FileUtils::instance();
    // Appended after the roots the hall has set, in order; a root already there stays where it is.
    for (const auto& root : HallSearchRoots(files.writablePath(), HallPackageFolder())) {
        // Read again for each root, so one added earlier in this loop counts: if both folders are
        // the same, "hall/" under them is added once.
        const auto present = files.searchPaths();
        if (std::find(present.begin(), present.end(), root) == present.end()) files.addSearchPath(root);
    }
}

std::string describe(const engine::Node* node) {
    if (!node) return "nil";
    return fmt::format("{}<{}>", node->typeName(), static_cast<const void*>(node));
}

}  // namespace

std::string& HallPackageFolder() {
    static std::string folder = executableFolder();
    return folder;
}

// For "/w" and "/p" the result is /w/RemoteAssets/, /w/hall/, /w/hall/engine/, /p/hall/,
// /p/hall/engine/.
std::vector<std::string> HallSearchRoots(const std::string& writablePath, const std::string& packagePath) {
    const std::string writable = withSlash(writablePath);
    const std::string package = withSlash(packagePath);
    const std::string source = HALL_SOURCE_ROOT;
    return {
        writable + REMOTE_ASSETS_FOLDER,        writable + source,
        writable + source + HALL_ENGINE_FOLDER, package + source,
        package + source + HALL_ENGINE_FOLDER,
    };
}

void ReportError(std::string_view message) {
    const std::string rule(40, '-');
    spdlog::error("{}", rule);
    // The message is an argument and not the format, so braces in it are printed as they stand.
    spdlog::error("ERROR: {}", message);
    spdlog::error("stack traceback:\n{}", host::CurrentStack(1));
    spdlog::error("{}", rule);
}

GameBoxLayer* CreateGameBox() {
    addSearchRoots();
    config::Load();
    host::SetErrorReporter(&ReportError);
    try {
        engine::Scene* scene = engine::Director::getInstance().getRunningScene();
        LogInfo("runningScene={}", describe(scene));
        if (!scene) return nullptr;
        auto dialog = GameBoxLayer::create();
        GameBoxLayer* raw = dialog.get();
        scene->addChild(std::move(dialog));
        return raw;
    } catch (const std::exception& e) {
        host::TracebackHandler(e.what());
    } catch (...) {
        host::TracebackHandler("unknown error");
    }
    return nullptr;
}

}  // namespace hall
