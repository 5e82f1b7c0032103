#include "engine/sdl/SceneRenderer.h"

#include <algorithm>

#include "engine/Node.h"
#include "engine/ResourceHooks.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"

namespace engine::sdl {

namespace {

Color4B tintOf(const Node& n) {
    Color3B c = n.getDisplayedColor();
    return {c.r, c.g, c.b, n.getDisplayedOpacity()};
}

Vec2 at(const AffineTransform& m, float x, float y) { return m.apply({x, y}); }

}  // namespace

size_t SceneRenderer::draw(Node& root) {
    _drawn = 0;
    AffineTransform parent;
    if (Node* p = root.getParent()) parent = p->getNodeToWorldTransform();
    visit(root, parent);
    return _drawn;
}

void SceneRenderer::visit(Node& node, const AffineTransform& parentToWorld) {
    if (!node.isVisible()) return;
    const AffineTransform m = parentToWorld * node.getNodeToParentTransform();
    const auto& children = node.getChildren();
    size_t i = 0;
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) visit(*children[i], m);
    if (drawSelf(node, m)) ++_drawn;
    for (; i < children.size(); ++i) visit(*children[i], m);
}

void SceneRenderer::drawFrame(const AffineTransform& m, const SpriteFrame* frame, Size box, Color4B tint,
                              bool flipX, bool flipY) {
    Size px;
    SDL_Texture* tex = nullptr;
    if (frame && frame->texture && !ResourceHooks::isPlaceholder(frame->texture.get()))
        tex = _canvas.texture(*frame->texture, &px);
    if (!tex || px.width <= 0 || px.height <= 0) {
        _canvas.drawPlaceholder(m, Rect(0, 0, box.width, box.height),
                                tint.a);
        return;
    }
    const Rect& r = frame->rect;
    const float w = r.size.width, h = r.size.height;
    // The trimmed rectangle sits in the original box, centred, moved by the frame's offset.
    const float x0 = (frame->originalSize.width - w) / 2 + frame->offset.x;
    const float y0 = (frame->originalSize.height - h) / 2 + frame->offset.y;
    // Corners bottom-left, bottom-right, top-right, top-left of the image as shown.
    Corner c[4] = {{at(m, x0, y0)}, {at(m, x0 + w, y0)}, {at(m, x0 + w, y0 + h)}, {at(m, x0, y0 + h)}};
    const float u0 = r.origin.x / px.width, v0 = r.origin.y / px.height;
    struct UV {
        float u, v;
    } uv[4];
    if (!frame->rotated) {
        const float u1 = (r.origin.x + w) / px.width, v1 = (r.origin.y + h) / px.height;
        uv[0] = {u0, v1}, uv[1] = {u1, v1}, uv[2] = {u1, v0}, uv[3] = {u0, v0};
    } else {
        // Stored turned a quarter clockwise: the image's top-left is the region's top-right.
        const float u1 = (r.origin.x + h) / px.width, v1 = (r.origin.y + w) / px.height;
        uv[0] = {u0, v0}, uv[1] = {u0, v1}, uv[2] = {u1, v1}, uv[3] = {u1, v0};
    }
    if (flipX) std::swap(uv[0], uv[1]), std::swap(uv[2], uv[3]);
    if (flipY) std::swap(uv[0], uv[3]), std::swap(uv[1], uv[2]);
    for (int k = 0; k < 4; ++k) c[k].u = uv[k].u, c[k].v = uv[k].v;
    _canvas.drawQuad(tex, c, tint);
}

bool SceneRenderer::drawSelf(Node& node, const AffineTransform& m) {
    const Size size = node.getContentSize();
    if (auto* layer = dynamic_cast<LayerColor*>(&node)) {
        (void)layer;
        _canvas.fillRect(m, Rect(0, 0, size.width, size.height),
                         tintOf(node));
        return true;
    }
    if (auto* sprite = dynamic_cast<Sprite*>(&node)) {
        drawFrame(m, sprite->getSpriteFrame().get(), size, tintOf(node), sprite->isFlippedX(),
                  sprite->isFlippedY());
        return true;
    }
    return false;
}

}  // namespace engine::sdl
