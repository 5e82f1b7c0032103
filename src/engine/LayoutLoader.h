// Builds node trees from layout files: JSON documents of our own schema (docs/formats.md,
// "Layouts" and "Timelines"). A view loads its layout by file name, sizes the root to the visible
// screen, lays it out (so elements anchored to the right edge follow the visible width) and finds
// its elements by name and kind through a LayoutBinder (LayoutBinder.h):
//
//     auto root = LayoutLoader::createNode("ui/game_main.csb", Director::getInstance().getVisibleSize());
//     auto& outCard = LayoutBinder(*root, "ui/game_main.csb").find<ui::Button>(*root, "out_card_btn");
//
// Malformed files (bad JSON, unknown node types or keys, values of the wrong type or out of range)
// throw LayoutError naming the file and the node; a file that cannot be read throws too. Missing
// images are not errors: they are logged and drawn as placeholders.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

#include "engine/Node.h"
#include "engine/Timeline.h"

namespace engine {

class LayoutError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class LayoutLoader {
public:
    // Limits that keep hostile files from exhausting the stack or memory.
    static constexpr int MAX_DEPTH = 64;
    static constexpr size_t MAX_NODES = 20000;

    // The file through ResourceHooks::readTextFile.
    static std::shared_ptr<Node> createNode(const std::string& file);
    // As createNode, then the root sized to `size` and laid out.
    static std::shared_ptr<Node> createNode(const std::string& file, Size size);
    static std::shared_ptr<Node> createNodeFromString(const std::string& json, const std::string& sourceName);

    // The timeline of the file; an empty timeline when it has none.
    static std::shared_ptr<Timeline> createTimeline(const std::string& file);
    static std::shared_ptr<Timeline> createTimelineFromString(const std::string& json,
                                                              const std::string& sourceName);
};

}  // namespace engine
