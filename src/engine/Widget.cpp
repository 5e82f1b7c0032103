/*
 * Turns raw touches into widget presses, clicks and highlight changes, and loads widget images
 * with a placeholder as fallback. A press starts in touchBegan, follows the finger in touchMoved
 * and finishes in touchEnded or touchCancelled, with _highlighted and _pressCancelled carrying its
 * state between them. Callbacks get the events through fire, and an intercepting widget up the
 * parent chain gets them through propagate. Layout adds a background and its own copying on top.
 */
#include "engine/Widget.h"

#include <spdlog/spdlog.h>

#include "engine/Director.h"
#include "engine/LogText.h"
#include "engine/ResourceHooks.h"

namespace engine::ui {

// An empty name means no image and counts as success. Otherwise a frame without a texture is
// treated like a missing one: the placeholder is put in its place and false is returned, so frame
// can be drawn although the load failed. name keeps what was asked for.
bool WidgetImage::load(const std::string& imageName, TextureResType resType, const char* owner) {
    name = imageName;
    type = resType;
    if (imageName.empty()) {
        frame = nullptr;
        return true;
    }
    if (resType == TextureResType::PLIST) {
        frame = ResourceHooks::findSpriteFrame(imageName);
    } else if (auto tex = ResourceHooks::findTexture(imageName)) {
        frame = SpriteFrame::fromTexture(std::move(tex), imageName);
    } else {
        frame = nullptr;
    }
    if (frame && frame->texture) return true;
    spdlog::error("{}: image '{}' not found; showing a placeholder", owner, engine::Escaped(imageName));
    frame = SpriteFrame::fromTexture(ResourceHooks::placeholderTexture(), imageName);
    return false;
}

// ---------------------------------------------------------------- Widget

Widget::Widget() {
    setAnchorPoint({0.5f, 0.5f});
    setCascadeOpacityEnabled(true);
    setCascadeColorEnabled(true);
    _listener = EventListenerTouchOneByOne::create();
    _listener->setSwallowTouches(true);
    // These handlers hold a bare this, so they must not be called once the widget is gone.
    _listener->onTouchBegan = [this](Touch* t, Event*) { return touchBegan(t); };
    _listener->onTouchMoved = [this](Touch* t, Event*) { touchMoved(t); };
    _listener->onTouchEnded = [this](Touch* t, Event*) { touchEnded(t); };
    _listener->onTouchCancelled = [this](Touch* t, Event*) { touchCancelled(t); };
    Director::getInstance().getEventDispatcher().addEventListenerWithSceneGraphPriority(_listener, this);
}

// Also sets brightness, overriding an earlier setBright. Disabling during a press drops the
// highlight, and the release is then reported as CANCELED because touchEnded checks _enabled
// again.
void Widget::setEnabled(bool on) {
    _enabled = on;
    setBright(on);
    if (!on && _highlighted) {
        _highlighted = false;
        onPressStateChanged();
    }
}

void Widget::setBright(bool on) {
    if (_bright == on) return;
    _bright = on;
    onPressStateChanged();
}

void Widget::setSwallowTouches(bool on) {
    _listener->setSwallowTouches(on);
}
bool Widget::isSwallowTouches() const {
    return _listener->isSwallowTouches();
}

void Widget::ignoreContentAdaptWithSize(bool ignore) {
    _ignoreSize = ignore;
    updateAutoSize();
}

// An empty autoSize leaves the content size as it was.
void Widget::updateAutoSize() {
    if (!_ignoreSize) return;
    if (auto s = autoSize()) setContentSize(*s);
}

// Tested in the widget's own space, edges included: at size 100 x 40 the local point (100, 40)
// hits and (101, 40) misses.
bool Widget::hitTest(Vec2 worldPoint) const {
    const Vec2 p = convertToNodeSpace(worldPoint);
    const Size s = getContentSize();
    return Rect(0, 0, s.width, s.height).containsPoint(p);
}

// Keeps parts cut off by a clipping ancestor from taking touches. The walk starts at the parent,
// so the widget's own clipping plays no part, and passes over nodes that are not widgets.
bool Widget::insideClippingAncestors(Vec2 worldPoint) const {
    for (Node* p = getParent(); p; p = p->getParent()) {
        auto* w = dynamic_cast<Widget*>(p);
        if (w && w->isClippingEnabled() && !w->hitTest(worldPoint)) return false;
    }
    return true;
}

// The flag lasts until the next touchBegan, so moving back inside cannot light the widget again
// and the release ends as CANCELED.
void Widget::cancelPress() {
    _pressCancelled = true;
    if (_highlighted) {
        _highlighted = false;
        onPressStateChanged();
    }
}

void Widget::fire(TouchEventType type) {
    if (!_touchCallback) return;
    auto cb = _touchCallback;  // the callback may replace itself or remove the widget
    cb(this, type);
}

// Starts at the widget itself and stops at the first one that intercepts, which gets this widget
// as the sender; interceptors further up hear nothing from here.
void Widget::propagate(TouchEventType type, Touch* touch) {
    if (!_propagateTouchEvents) return;
    for (Node* p = this; p; p = p->getParent()) {
        auto* w = dynamic_cast<Widget*>(p);
        if (w && w->interceptsTouches()) {
            w->interceptTouchEvent(type, this, touch);
            return;
        }
    }
}

void Widget::interceptTouchEvent(TouchEventType, Widget*, Touch*) {}

bool Widget::touchBegan(Touch* touch) {
    if (!_touchEnabled || !_enabled || !isVisibleInTree()) return false;
    const Vec2 p = touch->getLocation();
    if (!hitTest(p) || !insideClippingAncestors(p)) return false;
    _touchBeganPosition = p;
    _pressCancelled = false;
    _highlighted = true;
    onPressStateChanged();
    fire(TouchEventType::BEGAN);
    propagate(TouchEventType::BEGAN, touch);
    return true;
}

void Widget::touchMoved(Touch* touch) {
    const bool inside =
        !_pressCancelled && hitTest(touch->getLocation()) && insideClippingAncestors(touch->getLocation());
    // Redraws the press state just when the finger crosses the edge, while MOVED is fired for
    // moves outside too.
    if (inside != _highlighted) {
        _highlighted = inside;
        onPressStateChanged();
    }
    fire(TouchEventType::MOVED);
    propagate(TouchEventType::MOVED, touch);
}

void Widget::touchEnded(Touch* touch) {
    _touchEndPosition = touch->getLocation();
    // Goes first, so that an interceptor calling cancelPress on this widget can still turn the
    // release into CANCELED.
    propagate(TouchEventType::ENDED, touch);
    // The release point is not tested again; the last began or moved event decides. Press inside,
    // drag out and let go: _highlighted is already false, so there is no click.
    const bool inside = _highlighted && !_pressCancelled && _enabled;
    if (_highlighted) {
        _highlighted = false;
        onPressStateChanged();
    }
    if (!inside) {
        fire(TouchEventType::CANCELED);
        return;
    }
    // The order is fixed: the widget's own reaction, then ENDED, then the click, so callbacks see
    // the state the release has produced.
    onReleasedInside();
    fire(TouchEventType::ENDED);
    if (_clickCallback) {
        auto cb = _clickCallback;
        cb(this);
    }
}

void Widget::touchCancelled(Touch* touch) {
    _touchEndPosition = touch->getLocation();
    propagate(TouchEventType::CANCELED, touch);
    if (_highlighted) {
        _highlighted = false;
        onPressStateChanged();
    }
    fire(TouchEventType::CANCELED);
}

std::shared_ptr<Node> Widget::cloneSelf() const {
    auto w = std::make_shared<Widget>();
    w->copyWidgetProperties(*this);
    return w;
}

// Press state is left out, so a copy made during a press starts unpressed. The listener is not
// shared, as its handlers point at the original; just its swallow flag is carried over.
void Widget::copyWidgetProperties(const Widget& from) {
    copyNodeProperties(from);
    _touchEnabled = from._touchEnabled;
    _enabled = from._enabled;
    _bright = from._bright;
    _propagateTouchEvents = from._propagateTouchEvents;
    _ignoreSize = from._ignoreSize;
    _clippingEnabled = from._clippingEnabled;
    _clickCallback = from._clickCallback;
    _touchCallback = from._touchCallback;
    _listener->setSwallowTouches(from._listener->isSwallowTouches());
}

// ---------------------------------------------------------------- Layout

Layout::Layout() {
    // Runs after Widget's constructor and replaces the centred anchor set there.
    setAnchorPoint({0.f, 0.f});
}

void Layout::setBackGroundImage(const std::string& name, TextureResType type) {
    _bgImage.load(name, type, "Layout");
}

std::shared_ptr<Node> Layout::cloneSelf() const {
    auto l = std::make_shared<Layout>();
    l->copyLayoutProperties(*this);
    return l;
}

void Layout::copyLayoutProperties(const Layout& from) {
    copyWidgetProperties(from);
    _bgType = from._bgType;
    _bgColor = from._bgColor;
    _bgOpacity = from._bgOpacity;
    // Copies the loaded result, placeholder included, so the image is neither looked up nor logged
    // again.
    _bgImage = from._bgImage;
    _bgCapInsets = from._bgCapInsets;
}

}  // namespace engine::ui
