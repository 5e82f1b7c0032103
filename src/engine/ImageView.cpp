/*
 * Loads a picture into the widget and lets the content size follow it until scale9 is turned on or
 * automatic sizing is switched off.
 */
#include "engine/ImageView.h"

namespace engine::ui {

std::shared_ptr<ImageView> ImageView::create(const std::string& name, TextureResType type) {
    auto v = create();
    v->loadTexture(name, type);
    return v;
}

bool ImageView::loadTexture(const std::string& name, TextureResType type) {
    const bool ok = _image.load(name, type, "ImageView");
    // Runs whether or not the load succeeded, because a failed load changes the picture too, to
    // the placeholder.
    updateAutoSize();
    return ok;
}

void ImageView::setScale9Enabled(bool on) {
    _scale9 = on;
    // A stretchable image keeps the size it is given.
    if (on) ignoreContentAdaptWithSize(false);
}

std::optional<Size> ImageView::autoSize() const {
    if (!_image.loaded()) return std::nullopt;
    return _image.size();
}

std::shared_ptr<Node> ImageView::cloneSelf() const {
    auto v = std::make_shared<ImageView>();
    v->copyWidgetProperties(*this);
    v->_image = _image;
    v->_scale9 = _scale9;
    v->_capInsets = _capInsets;
    return v;
}

}  // namespace engine::ui
