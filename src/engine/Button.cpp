/*
 * Loads a button's three images and chooses which one to show from the widget's bright and
 * highlighted state. The normal image also gives the automatic size and stands in for a missing
 * pressed or disabled one. Drawing code gets the choice as a Look, which points at the button's
 * own image and so must not outlive it.
 */
#include "engine/Button.h"

namespace engine::ui {

Button::Button() {
    setTouchEnabled(true);
}

std::shared_ptr<Button> Button::create(const std::string& normal, const std::string& pressed,
                                       const std::string& disabled, TextureResType type) {
    auto b = create();
    b->loadTextures(normal, pressed, disabled, type);
    return b;
}

void Button::loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                          TextureResType type) {
    loadTextureNormal(normal, type);
    loadTexturePressed(pressed, type);
    loadTextureDisabled(disabled, type);
}

void Button::loadTextureNormal(const std::string& name, TextureResType type) {
    _normal.load(name, type, "Button");
    // Only the normal image feeds autoSize(), so the other two loaders skip this step.
    updateAutoSize();
}

void Button::loadTexturePressed(const std::string& name, TextureResType type) {
    _pressed.load(name, type, "Button");
}

void Button::loadTextureDisabled(const std::string& name, TextureResType type) {
    _disabled.load(name, type, "Button");
}

std::optional<Size> Button::autoSize() const {
    if (!_normal.loaded()) return std::nullopt;
    return _normal.size();
}

Button::Look Button::currentImage() const {
    Look look;
    // Tested before the highlight, so a button that is both not bright and highlighted gets the
    // disabled look.
    if (!isBright()) {
        if (_disabled.loaded()) {
            look.image = &_disabled;
        } else if (_normal.loaded()) {
            look.image = &_normal;
            look.gray = true;
        }
        return look;
    }
    if (isHighlighted()) {
        if (_pressed.loaded()) {
            look.image = &_pressed;
        } else if (_normal.loaded()) {
            look.image = &_normal;
            // The zoom is added to full size: the default 0.1 draws at 1.1 times.
            look.scale = 1.f + _zoomScale;
        }
        return look;
    }
    if (_normal.loaded()) look.image = &_normal;
    return look;
}

// Copies the fields directly instead of calling the loaders, so no image is loaded again. A field
// added to Button must be added here too, or clones keep its default.
std::shared_ptr<Node> Button::cloneSelf() const {
    auto b = std::make_shared<Button>();
    b->copyWidgetProperties(*this);
    b->_normal = _normal;
    b->_pressed = _pressed;
    b->_disabled = _disabled;
    b->_scale9 = _scale9;
    b->_capInsets = _capInsets;
    b->_titleText = _titleText;
    b->_titleFont = _titleFont;
    b->_titleFontSize = _titleFontSize;
    b->_titleColor = _titleColor;
    b->_zoomScale = _zoomScale;
    return b;
}

}  // namespace engine::ui
