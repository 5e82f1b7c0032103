// The drawing pass: walks a scene graph in drawing order and draws each node onto a canvas.
// Children with a negative local z go below their parent, the rest above, siblings by z and then
// by arrival (the order Node keeps them in). Hidden nodes and everything below them are skipped;
// opacity and colour are the node's displayed (cascaded) ones. Nodes of kinds the pass does not
// know draw nothing themselves but their children are still visited.
#pragma once

#include <cstddef>

#include "engine/AffineTransform.h"
#include "engine/sdl/Canvas.h"

namespace engine {
class Node;
class Sprite;
struct SpriteFrame;
}  // namespace engine

namespace engine::sdl {

class SceneRenderer {
public:
    explicit SceneRenderer(Canvas& canvas) : _canvas(canvas) {}

    // Draws root and its subtree; root's own transform is applied. Returns how many nodes drew
    // something.
    size_t draw(Node& root);

    // Draws a sprite frame (or the placeholder for a missing one) into the box [0,w]x[0,h] of a
    // node whose content-to-world transform is m. Widgets use it for their images.
    void drawFrame(const AffineTransform& m, const SpriteFrame* frame, Size box, Color4B tint,
                   bool flipX = false, bool flipY = false);

    Canvas& canvas() { return _canvas; }

private:
    void visit(Node& node, const AffineTransform& parentToWorld);
    bool drawSelf(Node& node, const AffineTransform& m);

    Canvas& _canvas;
    size_t _drawn = 0;
};

}  // namespace engine::sdl
