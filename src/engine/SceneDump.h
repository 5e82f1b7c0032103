// The scene as JSON, for tests and for whoever chases a layout fault: every node with its type,
// name, tag, visibility, whether it takes touches (widgets), where it stands (in its parent, and
// as a box in the scene's design coordinates), its size, opacity, colour, text and image, and its
// children in drawing order. Numbers are rounded to hundredths so that dumps compare as text.
//
//     {"format": "tuk-scene-dump", "version": 1, "visibleSize": [1364, 768],
//      "scene": {"type": "Scene", "name": "", "tag": -1, "visible": true, "position": [0, 0],
//                "anchor": [0, 0], "size": [1364, 768], "world": [0, 0, 1364, 768],
//                "opacity": 255, "children": [...]}}
//
// Keys that would hold a default are left out: "scale" (1), "z" (0), "color" (white),
// "displayedOpacity" (equal to "opacity"), "text", "image" (none). "imageMissing" is true when a
// named image was not found and a placeholder stands in for it. A skeleton node adds
// "skeleton" (its skeleton's name), "skeletonMissing": true when that skeleton was not loaded,
// "movement" (the index of the movement it shows, -1 for none), for a movement also
// "movementName", "loop" and "movementTime" (seconds into it), and "playing" (the time moves):
//
//     "skeleton": "lodingMatchTable", "movement": 0, "movementName": "matching", "loop": true,
//     "movementTime": 0.5, "playing": true
//
// Classes the dump does not know (views of the client) can add their own keys through a
// describer.
#pragma once

#include <functional>
#include <iosfwd>
#include <nlohmann/json.hpp>
#include <string>

namespace engine {

class Node;

class SceneDump {
public:
    using Json = nlohmann::ordered_json;
    // Called for every node after the common keys and before "children".
    using Describer = std::function<void(const Node& node, Json& out)>;

    // The running scene in the wrapper above; "scene" is null when no scene runs.
    static Json dumpRunningScene();
    // One node and everything below it.
    static Json dumpNode(const Node& node);

    // Two spaces an indent, lists of numbers on one line, with a final newline: valid JSON.
    static std::string toText(const Json& dump);
    // The running scene to a stream or a file. False (logged) when the file cannot be written.
    static bool writeRunningScene(std::ostream& out);
    static bool writeRunningScene(const std::string& path);

    // Describers stay installed until cleared.
    static void addDescriber(Describer describer);
    static void clearDescribers();
};

}  // namespace engine
