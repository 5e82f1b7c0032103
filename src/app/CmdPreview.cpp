// tuk preview LAYOUT --out FILE.png: the artist's check of a layout. Loads the layout into a
// scene sized to the visible screen of the chosen window size, ticks the director once and
// draws the scene offscreen into a PNG. Needs no display.
#include <spdlog/spdlog.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/LayoutLoader.h"
#include "engine/LayoutRule.h"
#include "engine/ResourceHooks.h"
#include "engine/Scene.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "engine/sdl/SceneRenderer.h"
#include "engine/sdl/SdlApp.h"
#include "engine/sdl/SdlSystem.h"

namespace {

namespace fs = std::filesystem;

struct PreviewOptions {
    std::string layout;
    std::string out;
    int width = 1364;
    int height = 768;
    std::vector<std::string> sheets;
};

// Images named in a layout are relative to the package root: the folder above the layout's own
// (res/ for res/ui/x.csb), then the layout's folder, then the installed package.
void setSearchRoots(const fs::path& layout) {
    const fs::path dir = layout.parent_path();
    std::vector<std::string> roots = {dir.parent_path().string(), dir.string(), TUK_RES_DIR};
    engine::FileUtils::instance().setSearchPaths(roots);
}

int preview(const PreviewOptions& o) {
    std::error_code ec;
    const fs::path layout = fs::absolute(o.layout, ec);
    if (ec || !fs::is_regular_file(layout, ec)) {
        spdlog::error("preview: layout '{}' not found", o.layout);
        return 1;
    }
    engine::sdl::SdlSystem::preferHeadlessDrivers();
    engine::sdl::SdlSystem sdl;
    if (!sdl.ok()) return 1;
    setSearchRoots(layout);
    engine::ResourceHooks::useEngineCaches();
    engine::sdl::installTextMeasurer();
    for (const auto& sheet : o.sheets) {
        if (!engine::SpriteFrameCache::instance().addSpriteFramesWithFile(sheet)) {
            spdlog::error("preview: sprite sheet '{}' could not be loaded", sheet);
            return 1;
        }
    }

    auto& director = engine::Director::getInstance();
    director.setWindowSize(o.width, o.height);
    std::shared_ptr<engine::Node> root;
    try {
        root = engine::LayoutLoader::createNode(layout.string(), director.getVisibleSize());
    } catch (const std::exception& e) {
        spdlog::error("preview: {}", e.what());
        return 1;
    }
    auto scene = engine::Scene::create();
    scene->addChild(root);
    director.runWithScene(scene);
    director.tick(0.f);

    size_t drawn = 0;
    const bool ok = engine::sdl::renderRunningSceneToPng(o.width, o.height, o.out, &drawn);
    const engine::Size visible = director.getVisibleSize();
    engine::Director::resetInstance();
    if (!ok) return 1;
    std::cout << "wrote " << o.out << ": " << o.width << " x " << o.height << " pixels, visible design "
              << visible.width << " x " << visible.height << ", " << drawn << " nodes drawn\n";
    return 0;
}

app::Command cmd("preview", [](CLI::App& cli) {
    auto opts = std::make_shared<PreviewOptions>();
    auto* sub = cli.add_subcommand("preview", "Render a layout file offscreen to a PNG (no display needed)");
    sub->add_option("layout", opts->layout, "Layout file (.csb)")->required();
    sub->add_option("--out,-o", opts->out, "PNG file to write")->required();
    sub->add_option("--width", opts->width,
                    "Window width in pixels; the visible design width is 768 * width / height")
        ->check(CLI::Range(16, 16384))
        ->capture_default_str();
    sub->add_option("--height", opts->height, "Window height in pixels; it always shows 768 design points")
        ->check(CLI::Range(16, 16384))
        ->capture_default_str();
    sub->add_option("--sheet", opts->sheets,
                    "Sprite sheet (.plist) to load first, for frames the layout names");
    sub->callback([opts] { app::exitCode() = preview(*opts); });
});

}  // namespace
