/*
 * Gives a dialog its touch and back-key listeners, both registered with scene-graph priority
 * against the dialog's own node. Each handler asks isVisibleInTree() before it takes an event, so
 * a hidden dialog leaves touches and keys to others.
 */
#include "hall/DialogBase.h"

#include "engine/Director.h"

namespace hall {

DialogBase::DialogBase(engine::Color4B color) : engine::LayerColor(color) {}

DialogBase::~DialogBase() = default;

void DialogBase::InstallTouchListener() {
    // A repeated call keeps the listener already registered.
    if (_touchListener) return;
    _touchListener = engine::EventListenerTouchOneByOne::create();
    _touchListener->setSwallowTouches(true);
    // Every touch that reaches the layer is the dialog's, wherever it falls; nothing is done with it.
    _touchListener->onTouchBegan = [this](engine::Touch*, engine::Event*) { return isVisibleInTree(); };
    engine::Director::getInstance().getEventDispatcher().addEventListenerWithSceneGraphPriority(
        _touchListener, this);
}

void DialogBase::addKeyBackListner(std::function<void()> onBack) {
    auto& dispatcher = engine::Director::getInstance().getEventDispatcher();
    // The old listener leaves the dispatcher before the member is overwritten; otherwise both
    // would answer the same key release.
    if (_keyListener) dispatcher.removeEventListener(_keyListener);
    _keyListener = engine::EventListenerKeyboard::create();
    _keyListener->onKeyReleased = [this, onBack = std::move(onBack)](engine::KeyCode key,
                                                                     engine::Event* event) {
        if (key != engine::KeyCode::Back || !isVisibleInTree()) return;
        event->stopPropagation();
        if (onBack) {
            onBack();
        } else {
            Close();
        }
    };
    dispatcher.addEventListenerWithSceneGraphPriority(_keyListener, this);
}

void DialogBase::Close() {
    // A dialog without a parent is left alone, so a second Close() does nothing.
    if (getParent() != nullptr) removeFromParent();
}

}  // namespace hall
