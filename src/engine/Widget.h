// The base of the UI widgets that layouts are made of, and the panel (Layout) that groups them.
//
// A widget answers touches by itself: when touch is enabled it claims a touch that begins inside
// its box (and inside every clipping ancestor), shows itself pressed while the finger stays on it,
// and reports began / moved / ended / canceled to its touch callback and a click (release inside)
// to its click callback. A disabled widget ignores touches; setEnabled also sets the bright look,
// which Button and CheckBox draw with their disabled images.
//
// Widgets draw from their own fields (images, texts, colours) rather than from helper child
// nodes, so a widget's children are exactly the children of its layout. A backend reads the
// fields documented on each widget class.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/EventDispatcher.h"
#include "engine/Node.h"
#include "engine/SpriteFrame.h"

namespace engine::ui {

// Where an image name is looked up: an image file, or a frame of the sprite-frame cache.
enum class TextureResType { LOCAL, PLIST };

// An image a widget shows: the name it was given and the frame to draw (the placeholder frame
// when the image was missing, null when no image was ever set).
struct WidgetImage {
    std::string name;
    TextureResType type = TextureResType::LOCAL;
    std::shared_ptr<SpriteFrame> frame;
    bool loaded() const { return frame != nullptr; }
    // Looks the image up; an empty name clears it; a missing image is logged and gets the
    // placeholder. Returns false when the image was missing.
    bool load(const std::string& imageName, TextureResType resType, const char* owner);
    Size size() const { return frame ? frame->originalSize : Size{}; }
};

class Widget : public Node {
public:
    enum class TouchEventType { BEGAN, MOVED, ENDED, CANCELED };
    using ClickCallback = std::function<void(Widget* sender)>;
    using TouchCallback = std::function<void(Widget* sender, TouchEventType type)>;

    Widget();
    static std::shared_ptr<Widget> create() { return std::make_shared<Widget>(); }
    const char* typeName() const override { return "Widget"; }

    void setTouchEnabled(bool on) { _touchEnabled = on; }
    bool isTouchEnabled() const { return _touchEnabled; }
    virtual void setEnabled(bool on);
    bool isEnabled() const { return _enabled; }
    void setBright(bool on);
    bool isBright() const { return _bright; }
    // Pressed look: a touch that began on the widget is still on it.
    bool isHighlighted() const { return _highlighted; }
    void setSwallowTouches(bool on);
    bool isSwallowTouches() const;
    // Scroll containers above the widget see its touches (to scroll when the finger drags).
    void setPropagateTouchEvents(bool on) { _propagateTouchEvents = on; }

    void addClickEventListener(ClickCallback cb) { _clickCallback = std::move(cb); }
    void addTouchEventListener(TouchCallback cb) { _touchCallback = std::move(cb); }

    // True: the content size follows the widget's image or text. False: the size set by
    // setContentSize (or the layout) stays, and the image is stretched into it.
    void ignoreContentAdaptWithSize(bool ignore);
    bool isIgnoreContentAdaptWithSize() const { return _ignoreSize; }

    // Is the world point inside the widget's box?
    virtual bool hitTest(Vec2 worldPoint) const;
    // Children are cut to the widget's box when drawn, and only receive touches inside it.
    void setClippingEnabled(bool on) { _clippingEnabled = on; }
    bool isClippingEnabled() const { return _clippingEnabled; }

    Vec2 getTouchBeganPosition() const { return _touchBeganPosition; }
    Vec2 getTouchEndPosition() const { return _touchEndPosition; }

    // A scroll container took the touch over: no click on release.
    void cancelPress();

    // Scroll containers override this to watch the touches of the widgets inside them.
    virtual void interceptTouchEvent(TouchEventType type, Widget* sender, Touch* touch);
    virtual bool interceptsTouches() const { return false; }

protected:
    std::shared_ptr<Node> cloneSelf() const override;
    void copyWidgetProperties(const Widget& from);
    // The widget's own size for ignoreContentAdaptWithSize(true); none by default.
    virtual std::optional<Size> autoSize() const { return std::nullopt; }
    void updateAutoSize();
    virtual void onPressStateChanged() {}
    // A touch was released on the widget (before the callbacks are told).
    virtual void onReleasedInside() {}

private:
    bool touchBegan(Touch* touch);
    void touchMoved(Touch* touch);
    void touchEnded(Touch* touch);
    void touchCancelled(Touch* touch);
    void propagate(TouchEventType type, Touch* touch);
    void fire(TouchEventType type);
    bool insideClippingAncestors(Vec2 worldPoint) const;

    std::shared_ptr<EventListenerTouchOneByOne> _listener;
    bool _touchEnabled = false;
    bool _enabled = true;
    bool _bright = true;
    bool _highlighted = false;
    bool _pressCancelled = false;
    bool _propagateTouchEvents = true;
    bool _ignoreSize = true;
    bool _clippingEnabled = false;
    Vec2 _touchBeganPosition, _touchEndPosition;
    ClickCallback _clickCallback;
    TouchCallback _touchCallback;
};

// A panel: a widget that groups others and may fill its box with a colour or an image.
class Layout : public Widget {
public:
    enum class BackGroundColorType { NONE, SOLID };
    Layout();
    static std::shared_ptr<Layout> create() { return std::make_shared<Layout>(); }
    const char* typeName() const override { return "Layout"; }

    void setBackGroundColorType(BackGroundColorType t) { _bgType = t; }
    BackGroundColorType getBackGroundColorType() const { return _bgType; }
    void setBackGroundColor(Color3B c) { _bgColor = c; }
    Color3B getBackGroundColor() const { return _bgColor; }
    void setBackGroundColorOpacity(uint8_t o) { _bgOpacity = o; }
    uint8_t getBackGroundColorOpacity() const { return _bgOpacity; }
    // Stretched over the whole box (nine-sliced when capInsets is non-empty).
    void setBackGroundImage(const std::string& name, TextureResType type = TextureResType::LOCAL);
    const WidgetImage& getBackGroundImage() const { return _bgImage; }
    void setBackGroundImageCapInsets(Rect r) { _bgCapInsets = r; }
    Rect getBackGroundImageCapInsets() const { return _bgCapInsets; }

protected:
    std::shared_ptr<Node> cloneSelf() const override;
    void copyLayoutProperties(const Layout& from);

private:
    BackGroundColorType _bgType = BackGroundColorType::NONE;
    Color3B _bgColor;
    uint8_t _bgOpacity = 255;
    WidgetImage _bgImage;
    Rect _bgCapInsets;
};

}  // namespace engine::ui
