// The hall's modal dialog base: a colour layer over the whole screen (black at opacity 191 by
// default) that claims and swallows every touch, so nothing below the dialog reacts while it is
// shown. Unlike the table's dialogs it does not close on a tap: a hall dialog leaves through its
// own buttons. A back-key listener that closes the dialog is offered (addKeyBackListner), not
// registered by default.
//
// Controls inside the dialog lie above the layer and take their touches first.
//
// Creation has two phases, so that a dialog builds itself as a whole object: New<D>() constructs
// the colour layer, runs the dialog's Build(), then installs the touch listener.
//
//     class GameBoxLayer : public hall::DialogBase {
//         void Build() override { /* load the layout, find the elements */ }
//     };
//     auto dialog = hall::DialogBase::New<GameBoxLayer>();
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "engine/EventDispatcher.h"
#include "engine/Scene.h"

namespace hall {

class DialogBase : public engine::LayerColor {
public:
    static constexpr engine::Color4B DEFAULT_COLOR{0, 0, 0, 191};

    // The colour layer the size of the visible screen.
    explicit DialogBase(engine::Color4B color = DEFAULT_COLOR);
    ~DialogBase() override;

    template <class D, class... A>
    static std::shared_ptr<D> New(A&&... args) {
        auto dialog = std::make_shared<D>(std::forward<A>(args)...);
        DialogBase& base = *dialog;  // Build is the dialog's own, reached through the base
        base.Build();
        base.InstallTouchListener();
        return dialog;
    }

    const char* typeName() const override { return "DialogBase"; }

    // On release of the back key: stops the key there and runs `onBack`, by default removing the
    // dialog from its parent. A second call replaces the first.
    void addKeyBackListner(std::function<void()> onBack = {});
    bool hasKeyBackListener() const { return _keyListener != nullptr; }

    // Removes the dialog from its parent; safe inside its own handlers.
    void Close();

protected:
    // The dialog's own construction; the base has nothing to build.
    virtual void Build() {}

private:
    void InstallTouchListener();

    std::shared_ptr<engine::EventListenerTouchOneByOne> _touchListener;
    std::shared_ptr<engine::EventListenerKeyboard> _keyListener;
};

}  // namespace hall
