// The drawing pass: walks a scene graph in drawing order and draws each node onto a canvas.
// Children with a negative local z go below their parent, the rest above, siblings by z and then
// by arrival (the order Node keeps them in). Hidden nodes and everything below them are skipped;
// opacity and colour are the node's displayed (cascaded) ones; widgets that clip (list views)
// cut their children to their box. Nodes of kinds the pass does not know draw nothing themselves
// but their children are still visited.
//
// Images: a sprite frame is drawn through its trimmed rectangle, placed in the untrimmed box by
// its offset and turned back when the sheet stores it rotated. A missing image draws the
// placeholder box, never nothing and never a crash.
//
// Skeletons: each visible slot, back to front, draws its attachment's image centred on its
// bone under the bone's world transform in the pose the node reports, tinted by the slot's
// colour times the node's. A skeleton node without data draws nothing.
//
// The images of a new scene are decoded together before its first frame (Canvas::gatherImages).
// On a canvas that keeps its pixels the quads of a frame are drawn only where they differ from
// the last frame's (Canvas::setPartialRedraw); nothing here needs to care.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/AffineTransform.h"
#include "engine/Text.h"
#include "engine/sdl/Canvas.h"

namespace engine {
class Node;
class SkeletonNode;
struct SpriteFrame;
namespace ui {
struct WidgetImage;
}
}  // namespace engine

namespace engine::sdl {

class SceneRenderer {
public:
    explicit SceneRenderer(Canvas& canvas) : _canvas(canvas) {}

    // Draws root and its subtree; root's own transform is applied. Returns how many nodes drew
    // something. On a tracing canvas (Canvas::beginTrace) it draws nothing and the canvas's trace
    // tells what it would have drawn.
    size_t draw(Node& root);

    // The part src of a frame's image (in the untrimmed image, pixels from its top-left) into the
    // rectangle dst of the node whose content-to-world transform is m.
    // Flips mirror it within dst.
    void drawImagePart(const AffineTransform& m, const SpriteFrame& frame, Rect src, Rect dst, Color4B tint,
                       bool gray = false, bool flipX = false, bool flipY = false);
    // A whole frame stretched over the box [0,w]x[0,h] (a sprite's content size, normally the
    // frame's own), or the placeholder over the box when there is no usable image.
    void drawFrame(const AffineTransform& m, const SpriteFrame* frame, Size box, Color4B tint,
                   bool flipX = false, bool flipY = false);
    // A widget image stretched into the box, nine-sliced when asked (empty insets: the middle
    // third). Draws nothing when no image was ever set.
    void drawStretched(const AffineTransform& m, const ui::WidgetImage& image, Size box, Color4B tint,
                       bool scale9 = false, Rect capInsets = {}, bool gray = false);
    // Text placed in box by the alignments; wrapWidth > 0 wraps it. fontName: a font file the
    // search roots find (.ttf, .ttc, .otf) to draw with before the system fonts; anything else,
    // or empty, draws in the system's Chinese font.
    void drawText(const AffineTransform& m, const std::string& text, const std::string& fontName,
                  float fontSize, Rect box, ui::TextHAlignment h, ui::TextVAlignment v, Color4B color,
                  float wrapWidth = 0);

    Canvas& canvas() { return _canvas; }
    // Texts of the last draw that the fonts could have drawn but did not (too large to draw,
    // logged): a picture missing some of its text.
    size_t textsNotDrawn() const { return _textsNotDrawn; }

private:
    void visit(Node& node, const AffineTransform& parentToWorld);
    bool drawSelf(Node& node, const AffineTransform& m);
    bool drawWidget(Node& node, const AffineTransform& m);
    bool drawSkeleton(SkeletonNode& node, const AffineTransform& m);

    Canvas& _canvas;
    size_t _drawn = 0;
    const Node* _lastRoot = nullptr;  // compared only, never followed
    uint64_t _lateDecodesSeen = 0;
    size_t _textsNotDrawn = 0;
};

// Installs the font measurer in the engine's Text, so that text content sizes (and so layouts)
// match what the pass draws.
void installTextMeasurer();

// The full path of the font file a layout names, or "" when it names none that exists.
std::string resolveFontFile(const std::string& fontName);

}  // namespace engine::sdl
