// Nodes named by a path: element names joined by "/", matched against the end of a node's chain
// of names (unnamed nodes are not in the chain), so "player_node_2/face_img" is the face_img
// whose nearest named ancestor is player_node_2. Of several matches the one drawn on top that
// is visible wins; when none is visible, the top-most one. The scripted mode and the headless
// player of the views find what they tap and read this way.
#pragma once

#include <string_view>

namespace engine {

class Node;

// The node at `path` below (and including) `root`, or null.
Node* findByPath(Node& root, std::string_view path);
// The same in the running scene.
Node* findInRunningScene(std::string_view path);

}  // namespace engine
