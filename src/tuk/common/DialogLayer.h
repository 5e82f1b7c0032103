// The modal dialog base of the table scene: the round result, quick chat and player info dialogs
// derive from it. A dialog is a full-screen colour layer (by default black at opacity 200, which
// dims the table) that takes every touch falling on it, so the table below never sees them, and
// closes itself when such a tap ends or when the device's back key is released. Controls inside
// the dialog lie above the layer and take their own touches first, so a tap on a control does
// what the control says and only a tap elsewhere closes the dialog.
//
// Dialogs stack: the newest gets the back key first and stops it there, so the table's base
// layer (which reads the back key as "leave the game") sees it only when no dialog is open. A
// hidden dialog (the result dialog waits a second before it shows) neither takes touches nor the
// back key.
//
// Closing removes the dialog from its parent; nothing else holds it, so that ends its life.
#pragma once

#include <memory>

#include "engine/EventDispatcher.h"
#include "engine/Scene.h"
#include "tuk/common/Module.h"

namespace tuk {

class DiaLogLayer : public engine::LayerColor {
public:
    static constexpr engine::Color4B DEFAULT_COLOR{0, 0, 0, 200};

    // Black at opacity 200, the size of the visible screen.
    DiaLogLayer();
    // The given colour (opacity included), the size of the visible screen or the size given.
    explicit DiaLogLayer(engine::Color4B color);
    DiaLogLayer(engine::Color4B color, engine::Size size);
    ~DiaLogLayer() override;

    static std::shared_ptr<DiaLogLayer> create() { return std::make_shared<DiaLogLayer>(); }
    static std::shared_ptr<DiaLogLayer> create(engine::Color4B color) {
        return std::make_shared<DiaLogLayer>(color);
    }

    const char* typeName() const override { return "DiaLogLayer"; }

    // Closing on a tap outside the controls. Switched off (the result dialog does so), taps no
    // longer close the dialog, but the dialog still keeps them from the table below: it stays
    // modal. The back key is not affected.
    void setTouchEnabled(bool on);
    bool isTouchEnabled() const { return _touchEnabled; }
    // The back key handling; on from construction.
    void setKeyboardEnabled(bool on);
    bool isKeyboardEnabled() const { return _keyboardEnabled; }

    // Removes the dialog from its parent. Safe inside the dialog's own handlers; closing a dialog
    // that has no parent does nothing.
    virtual void Close();

    // For a closed dialog about to be shown again: its touch and back key handlers registered
    // anew, the newest, as those of a dialog made now would be (the newest dialog gets the back
    // key first). The switches set stay as they are.
    void RenewHandlers();

protected:
    // The handlers, for subclasses that want to add to them.
    virtual bool onTouchBegan(engine::Touch* touch, engine::Event* event);
    virtual void onTouchEnded(engine::Touch* touch, engine::Event* event);
    virtual void onTouchCancelled(engine::Touch* touch, engine::Event* event);
    virtual void onKeyReleased(engine::KeyCode key, engine::Event* event);

private:
    void registerHandlers();

    std::shared_ptr<engine::EventListenerTouchOneByOne> _touchListener;
    std::shared_ptr<engine::EventListenerKeyboard> _keyListener;
    bool _touchEnabled = true;
    bool _keyboardEnabled = true;
    int _claimedTouch = -1;  // the id of the touch being followed, or -1
};

// The module object of "tuk/common/DialogLayer", loaded once per process.
struct DialogLayerModule : Module {
    static constexpr const char* KEY = "tuk/common/DialogLayer";
};

}  // namespace tuk
