/*
 * Shows one sprite frame, taken from a file, a texture, a frame or a frame name. The setters all
 * end in the setSpriteFrame overload that takes a pointer, which swaps in a placeholder for a
 * missing image and sets the content size. The overloads taking a string then overwrite
 * _imageName, so the requested name survives even when the placeholder is shown.
 */
#include "engine/Sprite.h"

#include <spdlog/spdlog.h>

#include "engine/LogText.h"
#include "engine/ResourceHooks.h"

namespace engine {

Sprite::Sprite() {
    setAnchorPoint({0.5f, 0.5f});
}

std::shared_ptr<Sprite> Sprite::create(const std::string& file) {
    auto s = create();
    s->setTexture(file);
    return s;
}

std::shared_ptr<Sprite> Sprite::createWithTexture(std::shared_ptr<Texture2D> texture) {
    auto s = create();
    s->setTexture(std::move(texture));
    return s;
}

std::shared_ptr<Sprite> Sprite::createWithSpriteFrame(std::shared_ptr<SpriteFrame> frame) {
    auto s = create();
    s->setSpriteFrame(std::move(frame));
    return s;
}

std::shared_ptr<Sprite> Sprite::createWithSpriteFrameName(const std::string& name) {
    auto s = create();
    s->setSpriteFrame(name);
    return s;
}

bool Sprite::setTexture(const std::string& file) {
    auto tex = ResourceHooks::findTexture(file);
    // Recorded now, because tex is replaced by the placeholder below.
    const bool found = tex != nullptr;
    if (!found) {
        spdlog::error("Sprite: image '{}' not found; showing a placeholder", engine::Escaped(file));
        tex = ResourceHooks::placeholderTexture();
    }
    setTexture(std::move(tex));
    // Must follow setTexture, which sets the name from the texture's path.
    _imageName = file;
    return found;
}

void Sprite::setTexture(std::shared_ptr<Texture2D> texture) {
    // Replaced first, since the texture's path is read next.
    if (!texture) texture = ResourceHooks::placeholderTexture();
    _imageName = texture->path;
    setSpriteFrame(SpriteFrame::fromTexture(std::move(texture)));
}

void Sprite::setSpriteFrame(std::shared_ptr<SpriteFrame> frame) {
    if (!frame || !frame->texture) {
        frame = SpriteFrame::fromTexture(ResourceHooks::placeholderTexture());
    }
    // An unnamed frame, such as one wrapped around a bare texture, may leave only the texture's
    // path to go by.
    _imageName = frame->name.empty() ? frame->texture->path : frame->name;
    setContentSize(frame->originalSize);
    _frame = std::move(frame);
}

bool Sprite::setSpriteFrame(const std::string& frameName) {
    auto frame = ResourceHooks::findSpriteFrame(frameName);
    const bool found = frame != nullptr;
    if (!found)
        spdlog::error("Sprite: sprite frame '{}' not found; showing a placeholder",
                      engine::Escaped(frameName));
    // A null frame is passed on as it is; the called overload puts in the placeholder.
    setSpriteFrame(std::move(frame));
    _imageName = frameName;
    return found;
}

std::shared_ptr<Node> Sprite::cloneSelf() const {
    auto n = std::make_shared<Sprite>();
    n->copyNodeProperties(*this);
    // The frame is shared, not duplicated. Setters replace the pointer, so changing the copy's
    // image leaves this sprite's alone.
    n->_frame = _frame;
    n->_imageName = _imageName;
    n->_flippedX = _flippedX;
    n->_flippedY = _flippedY;
    return n;
}

}  // namespace engine
