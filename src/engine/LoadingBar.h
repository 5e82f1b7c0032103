// A progress bar: the bar image shown over `percent` per cent of its width, filling from the left
// (LEFT) or from the right (RIGHT). The backend draws the visible part returned by visibleFraction:
// the left part of the image for LEFT, the right part for RIGHT, without stretching it.
#pragma once

#include "engine/Widget.h"

namespace engine::ui {

class LoadingBar : public Widget {
public:
    enum class Direction { LEFT, RIGHT };
    LoadingBar() = default;
    static std::shared_ptr<LoadingBar> create() { return std::make_shared<LoadingBar>(); }
    static std::shared_ptr<LoadingBar> create(const std::string& image, float percent = 0.f);
    const char* typeName() const override { return "LoadingBar"; }

    void loadTexture(const std::string& name, TextureResType type = TextureResType::LOCAL);
    const WidgetImage& getImage() const { return _image; }
    // Clamped to [0, 100]; NaN counts as 0.
    void setPercent(float percent);
    float getPercent() const { return _percent; }
    void setDirection(Direction d) { _direction = d; }
    Direction getDirection() const { return _direction; }
    float visibleFraction() const { return _percent / 100.f; }

    void setScale9Enabled(bool on) { _scale9 = on; }
    bool isScale9Enabled() const { return _scale9; }

protected:
    std::shared_ptr<Node> cloneSelf() const override;
    std::optional<Size> autoSize() const override;

private:
    WidgetImage _image;
    float _percent = 0.f;
    Direction _direction = Direction::LEFT;
    bool _scale9 = false;
};

}  // namespace engine::ui
