/*
 * Keeps the image, percentage and direction from which a bar is drawn; loading an image also
 * refreshes the automatic size, which is the image's own.
 */
#include "engine/LoadingBar.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

std::shared_ptr<LoadingBar> LoadingBar::create(const std::string& image, float percent) {
    auto b = create();
    b->loadTexture(image);
    b->setPercent(percent);
    return b;
}

void LoadingBar::loadTexture(const std::string& name, TextureResType type) {
    _image.load(name, type, "LoadingBar");
    updateAutoSize();
}

void LoadingBar::setPercent(float percent) {
    // NaN is tested first because it compares false with both bounds, so clamp would let it
    // through.
    _percent = std::isnan(percent) ? 0.f : std::clamp(percent, 0.f, 100.f);
}

std::optional<Size> LoadingBar::autoSize() const {
    // Without a loaded image there is no size to offer.
    if (!_image.loaded()) return std::nullopt;
    return _image.size();
}

std::shared_ptr<Node> LoadingBar::cloneSelf() const {
    auto b = std::make_shared<LoadingBar>();
    b->copyWidgetProperties(*this);
    b->_image = _image;
    b->_percent = _percent;
    b->_direction = _direction;
    b->_scale9 = _scale9;
    return b;
}

}  // namespace engine::ui
