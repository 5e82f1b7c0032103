/*
 * Loads the images of a two-state box, offers the background's size as its automatic size, and on
 * a release inside flips the selection before telling the listener.
 */
#include "engine/CheckBox.h"

namespace engine::ui {

CheckBox::CheckBox() {
    setTouchEnabled(true);
}

std::shared_ptr<CheckBox> CheckBox::create(const std::string& background, const std::string& cross,
                                           TextureResType type) {
    auto c = create();
    c->loadTextures(background, {}, cross, {}, {}, type);
    return c;
}

void CheckBox::loadTextures(const std::string& background, const std::string& backgroundSelected,
                            const std::string& cross, const std::string& backgroundDisabled,
                            const std::string& crossDisabled, TextureResType type) {
    _background.load(background, type, "CheckBox");
    _backgroundSelected.load(backgroundSelected, type, "CheckBox");
    _cross.load(cross, type, "CheckBox");
    _backgroundDisabled.load(backgroundDisabled, type, "CheckBox");
    _crossDisabled.load(crossDisabled, type, "CheckBox");
    updateAutoSize();
}

// Only the plain background decides the size, so a larger cross or selected image does not widen
// the box; without a loaded background there is no size to offer.
std::optional<Size> CheckBox::autoSize() const {
    if (!_background.loaded()) return std::nullopt;
    return _background.size();
}

void CheckBox::onReleasedInside() {
    _selected = !_selected;
    if (_callback) {
        // The call goes through a copy, since the listener may call addEventListener on this box
        // and so replace the function that is still running.
        auto cb = _callback;
        cb(this, _selected ? EventType::SELECTED : EventType::UNSELECTED);
    }
}

std::shared_ptr<Node> CheckBox::cloneSelf() const {
    auto c = std::make_shared<CheckBox>();
    c->copyWidgetProperties(*this);
    c->_background = _background;
    c->_backgroundSelected = _backgroundSelected;
    c->_cross = _cross;
    c->_backgroundDisabled = _backgroundDisabled;
    c->_crossDisabled = _crossDisabled;
    c->_selected = _selected;
    c->_callback = _callback;
    return c;
}

}  // namespace engine::ui
