// A check box: a background and a cross over it while selected. A tap released on the box flips
// the selection and reports SELECTED or UNSELECTED to the event listener (before the touch and
// click callbacks of Widget hear of the release). Setting the selection from code reports nothing.
//
// Drawing: background (backgroundSelected while pressed or selected if given; backgroundDisabled
// when not bright), then the cross when selected (frontCrossDisabled when not bright).
#pragma once

#include "engine/Widget.h"

namespace engine::ui {

class CheckBox : public Widget {
public:
    enum class EventType { SELECTED, UNSELECTED };
    using Callback = std::function<void(CheckBox* sender, EventType type)>;

    CheckBox();
    static std::shared_ptr<CheckBox> create() { return std::make_shared<CheckBox>(); }
    static std::shared_ptr<CheckBox> create(const std::string& background, const std::string& cross,
                                            TextureResType type = TextureResType::LOCAL);
    const char* typeName() const override { return "CheckBox"; }

    void loadTextures(const std::string& background, const std::string& backgroundSelected,
                      const std::string& cross, const std::string& backgroundDisabled,
                      const std::string& crossDisabled, TextureResType type = TextureResType::LOCAL);
    const WidgetImage& getBackgroundImage() const { return _background; }
    const WidgetImage& getBackgroundSelectedImage() const { return _backgroundSelected; }
    const WidgetImage& getCrossImage() const { return _cross; }
    const WidgetImage& getBackgroundDisabledImage() const { return _backgroundDisabled; }
    const WidgetImage& getCrossDisabledImage() const { return _crossDisabled; }

    void setSelected(bool on) { _selected = on; }
    bool isSelected() const { return _selected; }
    void addEventListener(Callback cb) { _callback = std::move(cb); }

protected:
    std::shared_ptr<Node> cloneSelf() const override;
    std::optional<Size> autoSize() const override;
    void onReleasedInside() override;

private:
    WidgetImage _background, _backgroundSelected, _cross, _backgroundDisabled, _crossDisabled;
    bool _selected = false;
    Callback _callback;
};

}  // namespace engine::ui
