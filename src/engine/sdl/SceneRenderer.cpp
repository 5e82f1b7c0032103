/*
 * Walks a node tree and draws the visible nodes through the canvas as textured quads, filled
 * rectangles and clip areas. The world transform is handed down the recursion, and the concrete
 * type of a node decides how it is drawn. Images of sprites, skeletons and widgets end in one
 * routine that maps a part of an untrimmed image onto a box, while text takes its own path through
 * the font library. Outside of tracing, a root not drawn last time is walked twice, first to
 * gather its images and then to draw. The counts of drawn nodes and failed texts cover the latest
 * drawing pass alone.
 */
#include "engine/sdl/SceneRenderer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <map>

#include "engine/Button.h"
#include "engine/CheckBox.h"
#include "engine/EditBox.h"
#include "engine/FileUtils.h"
#include "engine/ImageView.h"
#include "engine/ListView.h"
#include "engine/LoadingBar.h"
#include "engine/Node.h"
#include "engine/ResourceHooks.h"
#include "engine/Scene.h"
#include "engine/SkeletonNode.h"
#include "engine/Sprite.h"
#include "engine/Text.h"
#include "engine/TextField.h"
#include "engine/Widget.h"

namespace engine::sdl {

namespace {

namespace fs = std::filesystem;

uint8_t mul8(unsigned a, unsigned b) {
    // Adding 127 rounds to the nearest value: 128 times 127 gives 16383 / 255 = 64, where plain
    // truncation would give 63.
    return uint8_t((a * b + 127) / 255);
}

Color4B tintOf(const Node& n) {
    Color3B c = n.getDisplayedColor();
    return {c.r, c.g, c.b, n.getDisplayedOpacity()};
}

// A colour of the node's own (text, background) under its displayed colour and opacity.
Color4B under(const Node& n, Color4B own) {
    // Each channel is multiplied, so an opaque white node leaves the colour as it is, and an alpha
    // of 128 under an opacity of 128 becomes 64.
    Color4B t = tintOf(n);
    return {mul8(own.r, t.r), mul8(own.g, t.g), mul8(own.b, t.b), mul8(own.a, t.a)};
}

Vec2 at(const AffineTransform& m, float x, float y) {
    return m.apply({x, y});
}

AffineTransform scaledAround(const AffineTransform& m, Vec2 centre, float s) {
    // The scaling acts first, then m. The shift keeps the centre in place: with centre 50 and s
    // 0.9 it is 5, so 50 maps to 45 + 5 = 50 and 100 maps to 95.
    return m * AffineTransform{s, 0, 0, s, centre.x * (1 - s), centre.y * (1 - s)};
}

bool usable(const SpriteFrame* f) {
    return f && f->texture && !ResourceHooks::isPlaceholder(f->texture.get()) && f->rect.size.width > 0 &&
           f->rect.size.height > 0;
}

TextAlign alignOf(ui::TextHAlignment h) {
    return h == ui::TextHAlignment::CENTER  ? TextAlign::Center
           : h == ui::TextHAlignment::RIGHT ? TextAlign::Right
                                            : TextAlign::Left;
}

}  // namespace

std::string resolveFontFile(const std::string& fontName) {
    // An empty path makes the font library use the system fonts only.
    if (fontName.empty()) return {};
    // Looked up once per name: text is drawn every frame, the search roots are set at start-up.
    static std::map<std::string, std::string, std::less<>> known;
    auto it = known.find(fontName);
    if (it != known.end()) return it->second;
    std::string ext = fs::path(fontName).extension().string();
    // Lower-cased so that "A.TTF" counts as a file too. A name without a font extension is taken
    // for a family name and resolves to the empty path without a search.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    std::string path;
    if (ext == ".ttf" || ext == ".ttc" || ext == ".otf") path = FileUtils::instance().lookup(fontName);
    // The result is kept even when it is empty, so a font file added later under the same name is
    // not noticed while the program runs.
    return known.emplace(fontName, path).first->second;
}

void installTextMeasurer() {
    ui::Text::setMeasurer([](const std::string& text, const std::string& fontName, float fontSize) {
        // Measured at one pixel per design unit, whereas drawText multiplies the size by the
        // canvas scale. The clamp comes before the rounding, so lround gets a value within 1 to
        // 512 for any ordinary number.
        return FontLibrary::shared().measure(text, int(std::lround(std::clamp(fontSize, 1.f, 512.f))),
                                             resolveFontFile(fontName));
    });
}

size_t SceneRenderer::draw(Node& root) {
    AffineTransform parent;
    // Starting from the parent's world transform puts a root that is itself part of a larger tree
    // where it belongs.
    if (Node* p = root.getParent()) parent = p->getNodeToWorldTransform();
    // A new scene, or one that showed new images last frame, first has its images listed by a
    // pass that draws nothing, and decoded together.
    // A trace decodes nothing, so it leaves that to the drawing pass.
    if (!_canvas.tracing() && (&root != _lastRoot || _canvas.lateDecodes() != _lateDecodesSeen)) {
        // The same visit serves both passes: between these two calls the canvas collects the
        // images asked for. The root is remembered only here, so a trace does not use up the
        // gathering pass of the next real drawing.
        _canvas.gatherImages();
        visit(root, parent);
        _canvas.decodeGathered();
        _lastRoot = &root;
    }
    // Reset after the gathering pass, which runs through the same counters; otherwise its nodes
    // would be counted twice.
    _drawn = 0;
    _textsNotDrawn = 0;
    visit(root, parent);
    _lateDecodesSeen = _canvas.lateDecodes();
    return _drawn;
}

void SceneRenderer::visit(Node& node, const AffineTransform& parentToWorld) {
    // An invisible node hides its whole subtree.
    if (!node.isVisible()) return;
    const AffineTransform m = parentToWorld * node.getNodeToParentTransform();
    const auto& children = node.getChildren();
    auto* widget = dynamic_cast<ui::Widget*>(&node);
    const bool clip = widget && widget->isClippingEnabled();
    size_t i = 0;
    // Children with a negative z order lie behind their parent. The loop stops at the first other
    // child, so it relies on the children being sorted by z order; the second loop goes on from
    // the same index.
    for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) visit(*children[i], m);
    if (drawSelf(node, m)) ++_drawn;
    if (clip) {
        const Size s = node.getContentSize();
        // Pushed after the node's own drawing, so the clip holds for the children in front but not
        // for the node itself or the children behind it. It has to be popped before returning, or
        // it would cut the siblings too.
        _canvas.pushClip(m.applyRect({0, 0, s.width, s.height}));
    }
    for (; i < children.size(); ++i) visit(*children[i], m);
    if (clip) _canvas.popClip();
}

void SceneRenderer::drawImagePart(const AffineTransform& m, const SpriteFrame& frame, Rect src, Rect dst,
                                  Color4B tint, bool gray, bool flipX, bool flipY) {
    // src is in untrimmed image units with y down, dst in the node's space with y up. An empty one
    // draws nothing, not even a placeholder, and the check keeps the scale factors below from
    // dividing by zero.
    if (src.size.width <= 0 || src.size.height <= 0 || dst.size.width == 0 || dst.size.height == 0) return;
    Size px;
    SDL_Texture* tex = usable(&frame) ? _canvas.texture(*frame.texture, &px, gray) : nullptr;
    if (!tex || px.width <= 0 || px.height <= 0) {
        _canvas.drawPlaceholder(m, dst, tint.a);
        return;
    }
    const Rect& r = frame.rect;
    const float w = r.size.width, h = r.size.height;
    // Where the trimmed rectangle lies in the untrimmed image (top-left origin, y down).
    const float tx = (frame.originalSize.width - w) / 2 + frame.offset.x;
    // The offset runs from centre to centre with y up, hence the minus. An image 100 high trimmed
    // to 40 with an offset of 10 lies at rows 30 - 10 = 20 to 60.
    const float ty = (frame.originalSize.height - h) / 2 - frame.offset.y;
    // The asked part is cut to the pixels that are really stored.
    const float sx0 = std::max(src.origin.x, tx), sx1 = std::min(src.origin.x + src.size.width, tx + w);
    const float sy0 = std::max(src.origin.y, ty), sy1 = std::min(src.origin.y + src.size.height, ty + h);
    if (sx1 <= sx0 || sy1 <= sy0) return;  // only trimmed-away transparency there
    // The scale comes from the whole src, not the cut part, so trimmed edges stay as gaps in dst.
    // With src 0 to 100 on a dst 50 wide, stored columns 25 to 85 land at 12.5 to 42.5.
    const float kx = dst.size.width / src.size.width, ky = dst.size.height / src.size.height;
    float dx0 = dst.origin.x + (sx0 - src.origin.x) * kx, dx1 = dst.origin.x + (sx1 - src.origin.x) * kx;
    const float top = dst.origin.y + dst.size.height;
    // Image rows count down from the top while dst counts up, so distances are taken from the top
    // edge.
    float dyTop = top - (sy0 - src.origin.y) * ky, dyBottom = top - (sy1 - src.origin.y) * ky;
    // Mirroring moves the drawn part within dst and swaps texture corners; the quad itself keeps
    // its winding (the software renderer's quad path expects that).
    if (flipX) {
        // Each edge is reflected about the middle of dst, and the two trade places so that dx0
        // stays the left one: 12.5 to 42.5 in a box of 50 becomes 7.5 to 37.5.
        const float a = 2 * dst.origin.x + dst.size.width - dx1, b = 2 * dst.origin.x + dst.size.width - dx0;
        dx0 = a, dx1 = b;
    }
    if (flipY) {
        const float a = 2 * dst.origin.y + dst.size.height - dyBottom,
                    b = 2 * dst.origin.y + dst.size.height - dyTop;
        dyBottom = b, dyTop = a;
    }
    // An image point (relative to the trimmed rectangle) to texture coordinates.
    auto uv = [&](float ix, float iy, Corner& c) {
        if (frame.rotated) {  // stored a quarter turn clockwise
            // In a rotated frame the image's x runs down the texture and its y runs from right to
            // left, so the stored block is h wide and w high. For a 60 by 40 image, the top-left
            // corner sits 40 texels to the right of the block's origin.
            c.u = (r.origin.x + (h - iy)) / px.width;
            c.v = (r.origin.y + ix) / px.height;
        } else {
            c.u = (r.origin.x + ix) / px.width;
            c.v = (r.origin.y + iy) / px.height;
        }
    };
    // Corners go bottom-left, bottom-right, top-right, top-left; the texture coordinates and the
    // swaps below depend on this order.
    Corner c[4] = {{at(m, dx0, dyBottom)}, {at(m, dx1, dyBottom)}, {at(m, dx1, dyTop)}, {at(m, dx0, dyTop)}};
    uv(sx0 - tx, sy1 - ty, c[0]);
    uv(sx1 - tx, sy1 - ty, c[1]);
    uv(sx1 - tx, sy0 - ty, c[2]);
    uv(sx0 - tx, sy0 - ty, c[3]);
    auto swapUv = [](Corner& p, Corner& q) { std::swap(p.u, q.u), std::swap(p.v, q.v); };
    if (flipX) swapUv(c[0], c[1]), swapUv(c[2], c[3]);
    if (flipY) swapUv(c[0], c[3]), swapUv(c[1], c[2]);
    _canvas.drawQuad(tex, c, tint);
}

void SceneRenderer::drawFrame(const AffineTransform& m0, const SpriteFrame* frame, Size box, Color4B tint,
                              bool flipX, bool flipY) {
    // Checked here as well as in drawImagePart because the frame may be null and is dereferenced
    // below.
    if (!usable(frame)) {
        _canvas.drawPlaceholder(m0, Rect(0, 0, box.width, box.height), tint.a);
        return;
    }
    const Size o = frame->originalSize;
    drawImagePart(m0, *frame, Rect(0, 0, o.width, o.height), Rect(0, 0, box.width, box.height), tint, false,
                  flipX, flipY);
}

void SceneRenderer::drawStretched(const AffineTransform& m, const ui::WidgetImage& image, Size box,
                                  Color4B tint, bool scale9, Rect caps, bool gray) {
    // An image that was never loaded draws nothing, while one that is loaded but has no usable
    // texture gets a placeholder box.
    if (!image.loaded() || box.width <= 0 || box.height <= 0) return;
    const SpriteFrame& f = *image.frame;
    const float W = f.originalSize.width, H = f.originalSize.height;
    if (!usable(&f) || W <= 0 || H <= 0) {
        _canvas.drawPlaceholder(m, Rect(0, 0, box.width, box.height), tint.a);
        return;
    }
    if (!scale9) {
        drawImagePart(m, f, Rect(0, 0, W, H), Rect(0, 0, box.width, box.height), tint, gray);
        return;
    }
    // Without cap insets the image is cut into equal thirds.
    if (caps.size.width <= 0 || caps.size.height <= 0) caps = Rect(W / 3, H / 3, W / 3, H / 3);
    // Clamped in this order, so the size of the middle part is limited by what its origin leaves
    // over and the right and bottom borders cannot become negative.
    const float l = std::clamp(caps.origin.x, 0.f, W), t = std::clamp(caps.origin.y, 0.f, H);
    const float cw = std::clamp(caps.size.width, 0.f, W - l), ch = std::clamp(caps.size.height, 0.f, H - t);
    const float rgt = W - l - cw, btm = H - t - ch;
    // Corners keep their size unless the box is too small for them, then they shrink alike.
    const float fx = std::min(1.f, box.width / std::max(l + rgt, 1e-6f));
    // The tiny lower bound avoids a division by zero when the caps leave no border at all.
    const float fy = std::min(1.f, box.height / std::max(t + btm, 1e-6f));
    const float sx[4] = {0, l, l + cw, W}, sy[4] = {0, t, t + ch, H};
    // With borders of 10, a box 100 wide is cut at 0, 10, 90, 100. A box 10 wide gives fx = 0.5
    // and cuts at 0, 5, 5, 10; the middle column is then empty and drawImagePart skips it.
    const float dx[4] = {0, l * fx, box.width - rgt * fx, box.width};
    const float dy[4] = {box.height, box.height - t * fy, btm * fy, 0};  // top down, y up
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            drawImagePart(m, f, Rect(sx[col], sy[row], sx[col + 1] - sx[col], sy[row + 1] - sy[row]),
                          Rect(dx[col], dy[row + 1], dx[col + 1] - dx[col], dy[row] - dy[row + 1]), tint,
                          gray);
}

void SceneRenderer::drawText(const AffineTransform& m, const std::string& text, const std::string& fontName,
                             float fontSize, Rect box, ui::TextHAlignment h, ui::TextVAlignment v,
                             Color4B color, float wrapWidth) {
    // Written as a negated comparison so that a font size that is not a number is refused too.
    if (text.empty() || color.a == 0 || !(fontSize > 0)) return;
    const float scale = _canvas.scale();
    // Glyphs are rendered at their size on screen, so the quad need not enlarge them.
    const int pixelSize = std::clamp(int(std::lround(fontSize * scale)), 1, 512);
    const std::string font = resolveFontFile(fontName);
    const std::string* shown = &text;
    std::string wrapped;
    if (wrapWidth > 0) {
        // The breaker measures glyphs in pixels, so the width is converted as well: 200 design
        // units at a scale of 1.5 are 300 pixels.
        wrapped = _canvas.fonts().wrap(text, pixelSize, int(wrapWidth * scale), font);
        shown = &wrapped;
    }
    int tw = 0, th = 0;
    // This alignment only places the lines relative to each other inside the texture; where the
    // block sits in the box is worked out below.
    SDL_Texture* tex = _canvas.text(*shown, pixelSize, alignOf(h), &tw, &th, font);
    if (!tex) {
        // Without fonts no text draws at all, and that is said once at start-up.
        if (_canvas.fonts().ok()) ++_textsNotDrawn;
        return;
    }
    // Back from pixels to design units.
    const float w = tw / scale, hgt = th / scale;
    // Left and bottom are the defaults. Text larger than its box gets a negative shift when
    // centred and sticks out equally on both sides.
    float x = box.origin.x, y = box.origin.y;
    if (h == ui::TextHAlignment::CENTER) x += (box.size.width - w) / 2;
    if (h == ui::TextHAlignment::RIGHT) x += box.size.width - w;
    if (v == ui::TextVAlignment::TOP) y += box.size.height - hgt;
    if (v == ui::TextVAlignment::CENTER) y += (box.size.height - hgt) / 2;
    Vec2 tl = at(m, x, y + hgt);
    // Unrotated text lands on whole pixels, so glyphs stay sharp instead of being resampled.
    if (m.b == 0 && m.c == 0) {
        Vec2 p = _canvas.toPixels(tl);
        tl = _canvas.toDesign({std::round(p.x), std::round(p.y)});
    }
    // Width and height as vectors along the transformed axes. All corners are built from the
    // rounded top-left one, so the rounding moves the block without changing its size.
    const Vec2 ex = {m.a * w, m.b * w}, ey = {m.c * hgt, m.d * hgt};
    Corner c[4] = {{tl - ey, 0, 1}, {tl - ey + ex, 1, 1}, {tl + ex, 1, 0}, {tl, 0, 0}};
    _canvas.drawQuad(tex, c, color);
}

// The result tells visit whether to count the node. A plain node draws nothing and returns false,
// yet its children are still visited.
bool SceneRenderer::drawSelf(Node& node, const AffineTransform& m) {
    const Size size = node.getContentSize();
    if (dynamic_cast<LayerColor*>(&node)) {
        _canvas.fillRect(m, Rect(0, 0, size.width, size.height), tintOf(node));
        return true;
    }
    if (auto* sprite = dynamic_cast<Sprite*>(&node)) {
        drawFrame(m, sprite->getSpriteFrame().get(), size, tintOf(node), sprite->isFlippedX(),
                  sprite->isFlippedY());
        return true;
    }
    if (auto* skeleton = dynamic_cast<SkeletonNode*>(&node)) return drawSkeleton(*skeleton, m);
    if (dynamic_cast<ui::Widget*>(&node)) return drawWidget(node, m);
    return false;
}

bool SceneRenderer::drawSkeleton(SkeletonNode& node, const AffineTransform& m) {
    const auto& data = node.getSkeletonData();
    if (!data) return false;
    const SkeletonPose& pose = node.getPose();
    bool drew = false;
    // Slots are drawn in list order, later ones on top. The index is used in both the pose and the
    // data, so the shorter list sets the end.
    for (size_t i = 0; i < pose.slots.size() && i < data->slots.size(); ++i) {
        const SkeletonPose::SlotPose& slot = pose.slots[i];
        // A negative bone index becomes a huge unsigned number here, so the one range check below
        // rejects it too.
        const size_t bone = size_t(data->slots[i].bone);
        if (!slot.visible || bone >= pose.bones.size()) continue;
        const Affine& w = pose.bones[bone].world;
        const SpriteFrame& frame = node.attachmentFrame(slot.attachment);
        const Size box = frame.originalSize;
        // The image's box centred on the bone's origin, in bone space, then into the node's.
        const AffineTransform toNode = AffineTransform{w.a, w.b, w.c, w.d, w.tx, w.ty} *
                                       AffineTransform{1, 0, 0, 1, -box.width / 2, -box.height / 2};
        drawFrame(m * toNode, &frame, box, under(node, slot.color));
        drew = true;
    }
    return drew;
}

// The first matching cast decides, so a type derived from an earlier one in this chain is drawn as
// that earlier type.
bool SceneRenderer::drawWidget(Node& node, const AffineTransform& m) {
    using namespace ui;
    const Size size = node.getContentSize();
    const Rect box(0, 0, size.width, size.height);
    const Color4B tint = tintOf(node);
    if (auto* layout = dynamic_cast<Layout*>(&node)) {
        bool drew = false;
        if (layout->getBackGroundColorType() == Layout::BackGroundColorType::SOLID) {
            // The solid colour goes down first, so a background image lies on top of it.
            Color3B c = layout->getBackGroundColor();
            _canvas.fillRect(m, box, under(node, {c.r, c.g, c.b, layout->getBackGroundColorOpacity()}));
            drew = true;
        }
        if (layout->getBackGroundImage().loaded()) {
            Rect caps = layout->getBackGroundImageCapInsets();
            drawStretched(m, layout->getBackGroundImage(), size, tint,
                          caps.size.width > 0 && caps.size.height > 0, caps);
            drew = true;
        }
        return drew;
    }
    if (auto* button = dynamic_cast<Button*>(&node)) {
        Button::Look look = button->currentImage();
        // The zoom covers both the picture and the title but not child nodes, which visit places
        // with the unscaled transform.
        const AffineTransform mz =
            look.scale != 1.f ? scaledAround(m, {size.width / 2, size.height / 2}, look.scale) : m;
        if (look.image)
            drawStretched(mz, *look.image, size, tint, button->isScale9Enabled(), button->getCapInsets(),
                          look.gray);
        Color3B tc = button->getTitleColor();
        drawText(mz, button->getTitleText(), button->getTitleFontName(), button->getTitleFontSize(), box,
                 TextHAlignment::CENTER, TextVAlignment::CENTER, under(node, {tc.r, tc.g, tc.b, 255}));
        return look.image || !button->getTitleText().empty();
    }
    if (auto* image = dynamic_cast<ImageView*>(&node)) {
        drawStretched(m, image->getImage(), size, tint, image->isScale9Enabled(), image->getCapInsets());
        return image->getImage().loaded();
    }
    if (auto* box9 = dynamic_cast<CheckBox*>(&node)) {
        // Not bright means the disabled pictures are preferred, each only if it is loaded;
        // otherwise the normal one stays.
        const bool bright = box9->isBright();
        const WidgetImage* bg = &box9->getBackgroundImage();
        if (!bright && box9->getBackgroundDisabledImage().loaded()) {
            bg = &box9->getBackgroundDisabledImage();
        } else if (bright && (box9->isHighlighted() || box9->isSelected()) &&
                   box9->getBackgroundSelectedImage().loaded()) {
            bg = &box9->getBackgroundSelectedImage();
        }
        drawStretched(m, *bg, size, tint);
        if (box9->isSelected()) {
            const WidgetImage* cross = &box9->getCrossImage();
            if (!bright && box9->getCrossDisabledImage().loaded()) cross = &box9->getCrossDisabledImage();
            drawStretched(m, *cross, size, tint);
        }
        return true;
    }
    if (auto* bar = dynamic_cast<LoadingBar*>(&node)) {
        const WidgetImage& img = bar->getImage();
        if (!img.loaded()) return false;
        // Kept within 0 to 1, so the bar never reaches past its box or its image.
        const float f = std::clamp(bar->visibleFraction(), 0.f, 1.f);
        const Size o = img.size();
        if (!usable(img.frame.get())) {
            _canvas.drawPlaceholder(m, Rect(0, 0, size.width * f, size.height), tint.a);
        } else if (bar->getDirection() == LoadingBar::Direction::LEFT) {
            // Source and target are cut by the same fraction, so the picture is uncovered rather
            // than squeezed: at 0.25, an image 100 wide on a bar 200 wide shows columns 0 to 25 on
            // 0 to 50.
            drawImagePart(m, *img.frame, Rect(0, 0, o.width * f, o.height),
                          Rect(0, 0, size.width * f, size.height), tint);
        } else {
            // The same from the right end: at 0.25, columns 75 to 100 on 150 to 200.
            drawImagePart(m, *img.frame, Rect(o.width * (1 - f), 0, o.width * f, o.height),
                          Rect(size.width * (1 - f), 0, size.width * f, size.height), tint);
        }
        return true;
    }
    if (auto* text = dynamic_cast<Text*>(&node)) {
        const Size area = text->getTextAreaSize();
        // An explicit text area wins. Failing that, text that ignores the size given to it is not
        // wrapped (0), and other text wraps at the node's width.
        const float wrap = area.width > 0                         ? area.width
                           : text->isIgnoreContentAdaptWithSize() ? 0.f
                                                                  : size.width;
        drawText(m, text->getString(), text->getFontName(), text->getFontSize(), box,
                 text->getTextHorizontalAlignment(), text->getTextVerticalAlignment(),
                 under(node, text->getTextColor()), wrap);
        return !text->getString().empty();
    }
    if (auto* atlas = dynamic_cast<TextAtlas*>(&node)) {
        const WidgetImage& map = atlas->getCharMap();
        const size_t n = atlas->getString().size();
        const float iw = float(atlas->getItemWidth()), ih = float(atlas->getItemHeight());
        if (!map.loaded() || n == 0 || iw <= 0 || ih <= 0) return false;
        // Cells are laid side by side; a label sized by its layout stretches them to fit.
        const float kx = size.width > 0 ? size.width / (iw * float(n)) : 1.f;
        // Four cells 20 wide in a label 100 wide are stretched by 1.25 to 25 each. A label without
        // a size keeps the cells as they are.
        const float ky = size.height > 0 ? size.height / ih : 1.f;
        for (size_t i = 0; i < n; ++i) {
            // The position follows from the index alone, so a character without a cell leaves a
            // gap and the later ones do not move up.
            const Rect dst(float(i) * iw * kx, 0, iw * kx, ih * ky);
            if (!usable(map.frame.get())) {
                _canvas.drawPlaceholder(m, dst, tint.a);
            } else if (auto cell = atlas->glyphRect(i)) {
                drawImagePart(m, *map.frame, *cell, dst, tint);
            }
        }
        return true;
    }
    if (auto* field = dynamic_cast<TextField*>(&node)) {
        // Emptiness is judged by the real content, not by the display string, and selects the
        // placeholder's colour.
        const bool empty = field->getString().empty();
        drawText(m, field->getDisplayString(), field->getFontName(), field->getFontSize(), box,
                 TextHAlignment::LEFT, TextVAlignment::CENTER,
                 under(node, empty ? field->getPlaceHolderColor() : field->getTextColor()));
        return true;
    }
    if (auto* edit = dynamic_cast<EditBox*>(&node)) {
        // A missing background ("nil.png") only means none: no placeholder box here.
        if (usable(edit->getBackgroundImage().frame.get()))
            drawStretched(m, edit->getBackgroundImage(), size, tint);
        const bool empty = edit->getText().empty();
        const float pad = 4.f;
        // The padding is taken off both sides; a box narrower than that is left with a width of 0,
        // not a negative one.
        const Rect inner(pad, 0, std::max(0.f, size.width - 2 * pad), size.height);
        drawText(m, empty ? edit->getPlaceHolder() : edit->getText(), edit->getFontName(),
                 empty ? edit->getPlaceholderFontSize() : edit->getFontSize(), inner, TextHAlignment::LEFT,
                 TextVAlignment::CENTER,
                 under(node, empty ? edit->getPlaceholderFontColor() : edit->getFontColor()));
        return true;
    }
    return false;
}

}  // namespace engine::sdl
