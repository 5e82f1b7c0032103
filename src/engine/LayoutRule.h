// Geometry that follows the parent's size. Full-screen layouts are authored at 1364 x 768 but shown
// at the visible width W, which depends on the window; a node that must hug the right edge, sit in
// the middle or span the width carries a rule, and applyLayout() recomputes its position and size
// from its parent whenever the parent has been resized.
#pragma once

#include <optional>

namespace engine {

class Node;

struct LayoutRule {
    // Horizontal: at most one of left / right / xPercent / hcenter places the node. Margins are
    // measured from the parent's edge to the node's bounding box; xPercent places the anchor at a
    // fraction of the parent's width; hcenter places the anchor at the middle plus an offset.
    std::optional<float> left, right, xPercent, hcenter;
    std::optional<float> bottom, top, yPercent, vcenter;
    // Size: a fraction of the parent's, or stretched between both margins when both are given and
    // stretchWidth / stretchHeight is set.
    std::optional<float> widthPercent, heightPercent;
    bool stretchWidth = false;
    bool stretchHeight = false;
    // Scaled up evenly, never down, until it covers the parent (a background wider than the
    // design's width still fills the widest window, cut at the top and bottom).
    bool cover = false;

    bool empty() const {
        return !left && !right && !xPercent && !hcenter && !bottom && !top && !yPercent && !vcenter &&
               !widthPercent && !heightPercent && !stretchWidth && !stretchHeight && !cover;
    }
};

// Applies the rule of every node below root (and of root itself when it has a parent), parents
// before children, so a child's rule sees its parent's final size.
void applyLayout(Node& root);

}  // namespace engine
