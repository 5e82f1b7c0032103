// A push button: three images (normal, pressed, disabled) and an optional title. What to draw is
// currentImage(): the disabled image when the button is not bright (or the normal one greyed when
// it has none), the pressed image while pressed (or the normal one scaled by the zoom when it has
// none), else the normal image. The title is drawn centred over it.
#pragma once

#include "engine/Widget.h"

namespace engine::ui {

class Button : public Widget {
public:
    Button();
    static std::shared_ptr<Button> create() { return std::make_shared<Button>(); }
    static std::shared_ptr<Button> create(const std::string& normal, const std::string& pressed = {},
                                          const std::string& disabled = {},
                                          TextureResType type = TextureResType::LOCAL);
    const char* typeName() const override { return "Button"; }

    void loadTextures(const std::string& normal, const std::string& pressed, const std::string& disabled,
                      TextureResType type = TextureResType::LOCAL);
    void loadTextureNormal(const std::string& name, TextureResType type = TextureResType::LOCAL);
    void loadTexturePressed(const std::string& name, TextureResType type = TextureResType::LOCAL);
    void loadTextureDisabled(const std::string& name, TextureResType type = TextureResType::LOCAL);
    const WidgetImage& getNormalImage() const { return _normal; }
    const WidgetImage& getPressedImage() const { return _pressed; }
    const WidgetImage& getDisabledImage() const { return _disabled; }

    // Nine-slice stretching of the images into the content size.
    void setScale9Enabled(bool on) { _scale9 = on; }
    bool isScale9Enabled() const { return _scale9; }
    void setCapInsets(Rect r) { _capInsets = r; }
    Rect getCapInsets() const { return _capInsets; }

    void setTitleText(std::string t) { _titleText = std::move(t); }
    const std::string& getTitleText() const { return _titleText; }
    void setTitleFontName(std::string f) { _titleFont = std::move(f); }
    const std::string& getTitleFontName() const { return _titleFont; }
    void setTitleFontSize(float s) { _titleFontSize = s; }
    float getTitleFontSize() const { return _titleFontSize; }
    void setTitleColor(Color3B c) { _titleColor = c; }
    Color3B getTitleColor() const { return _titleColor; }

    // Without a pressed image the normal one grows by this factor while pressed.
    void setZoomScale(float z) { _zoomScale = z; }
    float getZoomScale() const { return _zoomScale; }

    struct Look {
        const WidgetImage* image = nullptr;  // null: nothing to draw
        bool gray = false;
        float scale = 1.f;  // around the centre of the box
    };
    Look currentImage() const;

protected:
    std::shared_ptr<Node> cloneSelf() const override;
    std::optional<Size> autoSize() const override;

private:
    WidgetImage _normal, _pressed, _disabled;
    bool _scale9 = false;
    Rect _capInsets;
    std::string _titleText;
    std::string _titleFont;
    float _titleFontSize = 14.f;
    Color3B _titleColor;
    float _zoomScale = 0.1f;
};

}  // namespace engine::ui
