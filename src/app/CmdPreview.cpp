// tuk preview: the artist's check of a layout, or of one of the table's pieces (--demo). Loads
// the layout into a scene sized to the visible screen of the chosen window size (or builds the
// demo scene), ticks the director and draws the scene offscreen into a PNG, and with --dump
// prints the scene as JSON. Needs no display.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/PreviewDemos.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/LayoutLoader.h"
#include "engine/LayoutRule.h"
#include "engine/LogText.h"
#include "engine/ResourceHooks.h"
#include "engine/Scene.h"
#include "engine/SceneDump.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "engine/sdl/SceneRenderer.h"
#include "engine/sdl/SdlApp.h"
#include "engine/sdl/SdlSystem.h"

namespace {

namespace fs = std::filesystem;

struct PreviewOptions {
    std::string layout;
    std::string demo;
    std::string out;
    bool dump = false;
    bool center = false;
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

// The box, in design points, around every visible node below `node` that has a size.
void growDrawnBox(const engine::Node& node, std::optional<engine::Rect>& box) {
    if (!node.isVisible()) return;
    const engine::Size s = node.getContentSize();
    if (s.width > 0 && s.height > 0) {
        const engine::Rect r = node.getWorldBoundingBox();
        if (!box) {
            box = r;
        } else {
            const float x0 = std::min(box->origin.x, r.origin.x), y0 = std::min(box->origin.y, r.origin.y);
            const float x1 = std::max(box->origin.x + box->size.width, r.origin.x + r.size.width);
            const float y1 = std::max(box->origin.y + box->size.height, r.origin.y + r.size.height);
            box = engine::Rect(x0, y0, x1 - x0, y1 - y0);
        }
    }
    for (const auto& child : node.getChildren()) growDrawnBox(*child, box);
}

// Moves the root (already in the running scene) so that what is drawn below it is centred on the
// screen. The root's own box (the screen, for a root sized to it) does not count.
void centreDrawnContent(engine::Node& root, engine::Size visible) {
    std::optional<engine::Rect> box;
    for (const auto& child : root.getChildren()) growDrawnBox(*child, box);
    if (!box) {
        root.setPosition(visible.width / 2, visible.height / 2);
        return;
    }
    const float dx = visible.width / 2 - (box->origin.x + box->size.width / 2);
    const float dy = visible.height / 2 - (box->origin.y + box->size.height / 2);
    root.setPosition(root.getPosition().x + dx, root.getPosition().y + dy);
}

// The layout on a new running scene. A root without a size is built around its origin for a
// view to place; it is shown centred like one asking for --center.
bool runLayout(const fs::path& layout, bool center) {
    auto& director = engine::Director::getInstance();
    const engine::Size visible = director.getVisibleSize();
    std::shared_ptr<engine::Node> root;
    try {
        root = engine::LayoutLoader::createNode(layout.string());
        const engine::Size own = root->getContentSize();
        if (own.width > 0 || own.height > 0) {
            root = engine::LayoutLoader::createNode(layout.string(), visible);
        } else {
            engine::applyLayout(*root);
            center = true;
        }
    } catch (const std::exception& e) {
        spdlog::error("preview: {}", engine::Escaped(e.what()));
        return false;
    }
    auto scene = engine::Scene::create();
    engine::Node* raw = root.get();
    scene->addChild(root);
    director.runWithScene(scene);
    if (center) centreDrawnContent(*raw, visible);
    director.tick(0.f);
    return true;
}

int preview(const PreviewOptions& o) {
    fs::path layout;
    if (o.demo.empty()) {
        std::error_code ec;
        layout = fs::absolute(o.layout, ec);
        if (ec || !fs::is_regular_file(layout, ec)) {
            spdlog::error("preview: layout '{}' not found", engine::Escaped(o.layout));
            return 1;
        }
    }
    engine::sdl::SdlSystem::preferHeadlessDrivers();
    engine::sdl::SdlSystem sdl;
    if (!sdl.ok()) return 1;
    if (o.demo.empty()) {
        setSearchRoots(layout);
    } else {
        engine::FileUtils::instance().setSearchPaths({TUK_RES_DIR});
    }
    engine::ResourceHooks::useEngineCaches();
    engine::sdl::installTextMeasurer();
    for (const auto& sheet : o.sheets) {
        if (!engine::SpriteFrameCache::instance().addSpriteFramesWithFile(sheet)) {
            spdlog::error("preview: sprite sheet '{}' could not be loaded", engine::Escaped(sheet));
            return 1;
        }
    }

    auto& director = engine::Director::getInstance();
    director.setWindowSize(o.width, o.height);
    std::unique_ptr<app::PreviewDemo> demo;
    if (o.demo.empty()) {
        if (!runLayout(layout, o.center)) return 1;
    } else {
        demo = app::runPreviewDemo(o.demo);
        if (!demo) return 1;
    }

    size_t drawn = 0, textsNotDrawn = 0;
    bool ok = true;
    if (!o.out.empty())
        ok = engine::sdl::renderRunningSceneToPng(o.width, o.height, o.out, &drawn, &textsNotDrawn);
    if (ok && o.dump) ok = engine::SceneDump::writeRunningScene(std::cout);
    const engine::Size visible = director.getVisibleSize();
    demo.reset();  // its presenters take their nodes off the scene while there is one
    engine::Director::resetInstance();
    if (!ok) return 1;
    // The picture lacks text the layout holds: no picture to check a layout by.
    if (textsNotDrawn > 0) {
        std::cerr << "tuk preview: " << o.out << " was written without " << textsNotDrawn
                  << (textsNotDrawn == 1 ? " text" : " texts") << " too large to draw\n";
        return 1;
    }
    if (!o.out.empty()) {
        // With the dump on standard output, the summary goes to the error stream.
        (o.dump ? std::cerr : std::cout)
            << "wrote " << o.out << ": " << o.width << " x " << o.height << " pixels, visible design "
            << visible.width << " x " << visible.height << ", " << drawn << " nodes drawn\n";
    }
    return 0;
}

const app::Command kPreview("preview", [](CLI::App& cli) {
    auto opts = std::make_shared<PreviewOptions>();
    auto* sub = cli.add_subcommand("preview",
                                   "Render a layout file or a demo scene offscreen to a PNG "
                                   "(no display needed)");
    sub->footer(
        "A layout whose root has no size (ui/clock.csb, ui/player_info.csb, ui/game_box_rule_340.csb: "
        "built around their origin for a view to place) is moved so that the box around what it draws "
        "stands in the middle of the visible screen; --center does the same to any layout. Demos draw "
        "the table's pieces over the table layouts: cards (the hand, two cards raised, played rows, "
        "the big flag), clock (the turn clock counting), msgbox (the message box), dialog (a dialog "
        "holding ui/game_result.csb), match (the match-table animation playing), table (the hand, a played "
        "row before every seat and the clock at once); gamebox draws the hall's room-creation dialog over a "
        "plain backdrop. At least one of --out and --dump is needed.");
    auto* layoutOpt = sub->add_option("layout", opts->layout, "Layout file (.csb)");
    auto* demoOpt = sub->add_option("--demo", opts->demo, "Draw a demo scene instead of a layout")
                        ->check(CLI::IsMember(app::previewDemoNames()));
    layoutOpt->excludes(demoOpt);
    auto* outOpt = sub->add_option("--out,-o", opts->out, "PNG file to write");
    auto* dumpOpt = sub->add_flag("--dump", opts->dump,
                                  "Print the scene as JSON (the engine's scene dump) to standard output, "
                                  "after the PNG is written");
    sub->add_flag("--center", opts->center, "Centre what the layout draws on the visible screen")
        ->excludes(demoOpt);
    sub->add_option("--width", opts->width,
                    "Window width in pixels; the visible design width is 768 * width / height")
        ->check(CLI::Range(16, 16384))
        ->capture_default_str();
    sub->add_option("--height", opts->height, "Window height in pixels; it always shows 768 design points")
        ->check(CLI::Range(16, 16384))
        ->capture_default_str();
    sub->add_option("--sheet", opts->sheets,
                    "Sprite sheet (.plist) to load first, for frames the layout names");
    sub->callback([opts, layoutOpt, demoOpt, outOpt, dumpOpt] {
        if (layoutOpt->count() == 0 && demoOpt->count() == 0) {
            std::cerr << "preview: give a layout file or --demo NAME\n";
            app::exitCode() = 2;
            return;
        }
        if (outOpt->count() == 0 && dumpOpt->count() == 0) {
            std::cerr << "preview: give --out FILE.png, --dump, or both\n";
            app::exitCode() = 2;
            return;
        }
        app::exitCode() = preview(*opts);
    });
});

}  // namespace
