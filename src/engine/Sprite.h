// A node that draws one image: a whole texture or a sprite frame of a sheet. The sprite's content
// size is the frame's original (untrimmed) size; the backend draws frame->rect of frame->texture
// into the content box, shifted by frame->offset, turned back when frame->rotated.
#pragma once

#include <memory>
#include <string>

#include "engine/Node.h"
#include "engine/SpriteFrame.h"
#include "engine/Texture2D.h"

namespace engine {

class Sprite : public Node {
public:
    Sprite();
    static std::shared_ptr<Sprite> create() { return std::make_shared<Sprite>(); }
    // An image file through the texture hook; a missing file is logged and shows the placeholder.
    static std::shared_ptr<Sprite> create(const std::string& file);
    static std::shared_ptr<Sprite> createWithTexture(std::shared_ptr<Texture2D> texture);
    static std::shared_ptr<Sprite> createWithSpriteFrame(std::shared_ptr<SpriteFrame> frame);
    // A frame of the frame cache; a missing frame is logged and shows the placeholder.
    static std::shared_ptr<Sprite> createWithSpriteFrameName(const std::string& name);

    const char* typeName() const override { return "Sprite"; }

    // Each setter resets the content size to the image's. Returns false (after logging) when the
    // image was missing and the placeholder is shown instead.
    bool setTexture(const std::string& file);
    void setTexture(std::shared_ptr<Texture2D> texture);
    void setSpriteFrame(std::shared_ptr<SpriteFrame> frame);
    bool setSpriteFrame(const std::string& frameName);

    // What to draw: never null once an image was set (a whole-texture frame for plain textures).
    const std::shared_ptr<SpriteFrame>& getSpriteFrame() const { return _frame; }
    std::shared_ptr<Texture2D> getTexture() const { return _frame ? _frame->texture : nullptr; }
    // The file or frame name the image came from (for logs and tests).
    const std::string& getImageName() const { return _imageName; }

    bool isFlippedX() const { return _flippedX; }
    bool isFlippedY() const { return _flippedY; }
    void setFlippedX(bool f) { _flippedX = f; }
    void setFlippedY(bool f) { _flippedY = f; }

protected:
    std::shared_ptr<Node> cloneSelf() const override;

private:
    std::shared_ptr<SpriteFrame> _frame;
    std::string _imageName;
    bool _flippedX = false;
    bool _flippedY = false;
};

}  // namespace engine
