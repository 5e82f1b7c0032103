// A named rectangle of a texture, as a sprite sheet describes it: a sprite drawn from a frame
// shows only that rectangle, trimmed transparent borders restored through offset and originalSize.
#pragma once

#include <memory>
#include <string>

#include "engine/Texture2D.h"
#include "engine/Types.h"

namespace engine {

struct SpriteFrame {
    std::string name;
    std::shared_ptr<Texture2D> texture;
    Rect rect;             // in texture pixels, origin top-left of the texture, unrotated size
    bool rotated = false;  // stored turned 90 degrees clockwise in the texture
    Vec2 offset;           // of the trimmed rectangle's centre from the original's centre
    Size originalSize;     // size before trimming; the sprite's content size

    static std::shared_ptr<SpriteFrame> fromTexture(std::shared_ptr<Texture2D> tex, std::string name = {}) {
        auto f = std::make_shared<SpriteFrame>();
        f->name = std::move(name);
        f->rect = Rect(0, 0, float(tex->pixelsWide), float(tex->pixelsHigh));
        f->originalSize = tex->contentSize();
        f->texture = std::move(tex);
        return f;
    }
};

}  // namespace engine
