// A widget that shows one image, stretched into its content size (nine-sliced when scale9 is on,
// as for chat bubbles that grow with their text). With ignoreContentAdaptWithSize(true), the
// default, the content size is the image's.
#pragma once

#include "engine/Widget.h"

namespace engine::ui {

class ImageView : public Widget {
public:
    ImageView() = default;
    static std::shared_ptr<ImageView> create() { return std::make_shared<ImageView>(); }
    static std::shared_ptr<ImageView> create(const std::string& name,
                                             TextureResType type = TextureResType::LOCAL);
    const char* typeName() const override { return "ImageView"; }

    // Returns false (after logging) when the image was missing and the placeholder is shown.
    bool loadTexture(const std::string& name, TextureResType type = TextureResType::LOCAL);
    const WidgetImage& getImage() const { return _image; }

    void setScale9Enabled(bool on);
    bool isScale9Enabled() const { return _scale9; }
    void setCapInsets(Rect r) { _capInsets = r; }
    Rect getCapInsets() const { return _capInsets; }

protected:
    std::shared_ptr<Node> cloneSelf() const override;
    std::optional<Size> autoSize() const override;

private:
    WidgetImage _image;
    bool _scale9 = false;
    Rect _capInsets;
};

}  // namespace engine::ui
