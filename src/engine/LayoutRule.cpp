/*
 * Turns layout rules into concrete node geometry by walking the tree depth first. Each ruled node
 * gets its size, then any cover scale, then its position, since each step uses the one before.
 * Nodes without a rule keep their geometry, but their children are still visited.
 */
#include "engine/LayoutRule.h"

#include <algorithm>

#include "engine/Node.h"

namespace engine {

namespace {

void applyRule(Node& node, Size parent) {
    // Dereferenced unchecked, so callers must test for a rule first.
    const LayoutRule& r = *node.getLayoutRule();
    Size size = node.getContentSize();
    if (r.widthPercent)
        size.width = parent.width * *r.widthPercent;
    else if (r.stretchWidth && r.left && r.right)
        size.width = parent.width - *r.left - *r.right;
    if (r.heightPercent)
        size.height = parent.height * *r.heightPercent;
    else if (r.stretchHeight && r.bottom && r.top)
        size.height = parent.height - *r.bottom - *r.top;
    if (size.width < 0) size.width = 0;
    if (size.height < 0) size.height = 0;
    if (!(size == node.getContentSize())) node.setContentSize(size);
    // Computed from the unscaled size, so repeated layouts don't compound it: 1000 x 500 in a 1250
    // x 500 parent gives 1.25. The size test prevents division by zero.
    if (r.cover && size.width > 0 && size.height > 0)
        node.setScale(std::max({1.f, parent.width / size.width, parent.height / size.height}));

    // Margins are to the bounding box, so the anchor and the scale enter the position.
    const Vec2 a = node.getAnchorPoint();
    const float w = size.width * node.getScaleX();
    const float h = size.height * node.getScaleY();
    Vec2 p = node.getPosition();
    // The first one set wins; with none, x stays unchanged. For example, parent width 1000, right
    // 20, anchor 0.5 and w 100 give 930.
    if (r.left)
        p.x = *r.left + a.x * w;
    else if (r.right)
        p.x = parent.width - *r.right - (1.f - a.x) * w;
    else if (r.xPercent)
        p.x = parent.width * *r.xPercent;
    else if (r.hcenter)
        p.x = parent.width / 2 + *r.hcenter;
    if (r.bottom)
        p.y = *r.bottom + a.y * h;
    else if (r.top)
        p.y = parent.height - *r.top - (1.f - a.y) * h;
    else if (r.yPercent)
        p.y = parent.height * *r.yPercent;
    else if (r.vcenter)
        p.y = parent.height / 2 + *r.vcenter;
    node.setPosition(p);
}

void applyBelow(Node& node) {
    for (auto& c : node.getChildren()) {
        if (c->getLayoutRule()) applyRule(*c, node.getContentSize());
        applyBelow(*c);
    }
}

}  // namespace

void applyLayout(Node& root) {
    if (root.getParent() && root.getLayoutRule()) applyRule(root, root.getParent()->getContentSize());
    applyBelow(root);
}

}  // namespace engine
