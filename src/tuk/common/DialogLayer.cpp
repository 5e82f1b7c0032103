/*
 * Gives the dialog a touch listener and a back key listener, both ordered by its place in the
 * scene graph and calling back through a raw pointer to it. A tap is followed by its id in
 * _claimedTouch, which onTouchBegan sets and the end or cancel of that same touch resets to -1.
 * The end of a followed tap and the back key both lead to Close().
 */
#include "tuk/common/DialogLayer.h"

#include "engine/Director.h"

namespace tuk {

DiaLogLayer::DiaLogLayer() : DiaLogLayer(DEFAULT_COLOR) {}

DiaLogLayer::DiaLogLayer(engine::Color4B color) : engine::LayerColor(color) {
    registerHandlers();
}

DiaLogLayer::DiaLogLayer(engine::Color4B color, engine::Size size) : engine::LayerColor(color, size) {
    registerHandlers();
}

DiaLogLayer::~DiaLogLayer() = default;

void DiaLogLayer::registerHandlers() {
    auto& dispatcher = engine::Director::getInstance().getEventDispatcher();

    _touchListener = engine::EventListenerTouchOneByOne::create();
    _touchListener->setSwallowTouches(true);
    _touchListener->onTouchBegan = [this](engine::Touch* t, engine::Event* e) { return onTouchBegan(t, e); };
    _touchListener->onTouchEnded = [this](engine::Touch* t, engine::Event* e) { onTouchEnded(t, e); };
    _touchListener->onTouchCancelled = [this](engine::Touch* t, engine::Event* e) { onTouchCancelled(t, e); };
    dispatcher.addEventListenerWithSceneGraphPriority(_touchListener, this);

    _keyListener = engine::EventListenerKeyboard::create();
    _keyListener->onKeyReleased = [this](engine::KeyCode k, engine::Event* e) { onKeyReleased(k, e); };
    dispatcher.addEventListenerWithSceneGraphPriority(_keyListener, this);
}

void DiaLogLayer::RenewHandlers() {
    auto& dispatcher = engine::Director::getInstance().getEventDispatcher();
    dispatcher.removeEventListener(_touchListener);
    dispatcher.removeEventListener(_keyListener);
    _claimedTouch = -1;
    registerHandlers();
    // The switch acts on the listener itself, so the new one must be given it again; _touchEnabled
    // is read when a tap ends and needs no such step.
    _keyListener->setEnabled(_keyboardEnabled);
}

void DiaLogLayer::setTouchEnabled(bool on) {
    _touchEnabled = on;
}

void DiaLogLayer::setKeyboardEnabled(bool on) {
    _keyboardEnabled = on;
    _keyListener->setEnabled(on);
}

void DiaLogLayer::Close() {
    // A claim left over here would make onTouchBegan follow no new tap once the dialog is shown
    // again.
    _claimedTouch = -1;
    if (getParent() != nullptr) removeFromParent();
}

bool DiaLogLayer::onTouchBegan(engine::Touch* touch, engine::Event*) {
    // One touch at a time; a second finger while one is held goes nowhere.
    if (_claimedTouch >= 0) return true;
    if (!getWorldBoundingBox().containsPoint(touch->getLocation())) return false;
    _claimedTouch = touch->getId();
    return true;
}

void DiaLogLayer::onTouchEnded(engine::Touch* touch, engine::Event*) {
    // With touch 0 claimed, the end of touch 1 stops here and the dialog stays open.
    if (touch->getId() != _claimedTouch) return;
    _claimedTouch = -1;
    if (_touchEnabled) Close();
}

void DiaLogLayer::onTouchCancelled(engine::Touch* touch, engine::Event*) {
    if (touch->getId() == _claimedTouch) _claimedTouch = -1;
}

void DiaLogLayer::onKeyReleased(engine::KeyCode key, engine::Event* event) {
    if (key != engine::KeyCode::Back || !isVisibleInTree()) return;
    // Stopped first, so that one release closes one dialog of a stack.
    event->stopPropagation();
    Close();
}

}  // namespace tuk
