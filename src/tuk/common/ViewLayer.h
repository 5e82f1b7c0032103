// The base of the table's views: a layer made in two phases, bound to its layout by one table,
// and keeping count of what it registered so that leaving the scene undoes it.
//
// Two phases. A view registers bus events and game client signals "when it is created", and both
// need the view as a shared object (the bus holds its target; a signal handler must not outlive
// the view). So a view is made by New<V>(), which constructs it and then runs its Init(): Init()
// is the view's constructor as the table describes it, and may register anything.
//
// Binding. A view lists its layout's elements once, as (name, parent, kind, member); BindLayout
// loads the layout sized to the visible screen, lays it out, adds it to the view and resolves the
// table through the engine's LayoutBinder. A missing element, or one of another kind, is a
// packaging fault: the error names the layout and the element, and the scene manager ends the
// visit with it.
//
// Leaving. Bus listeners made through Listen() and signal handlers made through HandleSignal() are
// remembered; when the view leaves the running scene its OnExitScene() runs and then every
// remembered registration is removed, so a view taken off the scene hears nothing more and,
// since the bus no longer holds it, is freed.
//
//     class TukSceneBase : public ViewLayer {
//         void Init() override {
//             BindLayout("ui/game_base.csb", {Bound("chat_btn", nullptr, _BtnChat)});
//             Listen(GameEvent::GAME_START, &TukSceneBase::HandleGameStart);
//         }
//     };
//     auto base = ViewLayer::New<TukSceneBase>();
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/LayoutBinder.h"
#include "engine/Scene.h"
#include "tuk/common/EventEx.h"

namespace tuk {

class GameClient;
class SignalArgs;

// A layout that cannot be loaded, lacks an element a view needs, or has it as another kind of
// node (engine::ElementError): the package is broken.
using PackagingError = engine::LayoutError;

class ViewLayer : public engine::Layer {
public:
    // One element of a view's layout: its name, the name of the element it must sit inside (null:
    // anywhere in the layout), the kind it must be, and the member of the view that keeps it.
    using Element = engine::LayoutBinder::Element;
    template <class W>
    static Element Bound(const char* name, const char* inside, W*& member) {
        return engine::LayoutBinder::Bound(name, inside, member);
    }
    template <class W>
    static Element Checked(const char* name, const char* inside) {
        return engine::LayoutBinder::Checked<W>(name, inside);
    }

    // Constructs the view, then runs its Init().
    template <class V, class... A>
    static std::shared_ptr<V> New(A&&... args) {
        auto view = std::make_shared<V>(std::forward<A>(args)...);
        static_cast<ViewLayer*>(view.get())->Init();
        return view;
    }

    ~ViewLayer() override;
    const char* typeName() const override { return "ViewLayer"; }
    void onExit() override;

    // The layout's root once BindLayout has run.
    engine::Node* GetLayoutRoot() const { return _LayoutRoot; }
    const std::string& GetLayoutFile() const { return _LayoutFile; }

protected:
    ViewLayer() = default;
    // The constructor's work, run by New() once the view is shared.
    virtual void Init() = 0;
    // The view's own steps on leaving the scene; remembered registrations go right after.
    virtual void OnExitScene() {}

    // Loads the layout sized to the visible screen, lays it out, adds it as the view's child and
    // resolves the elements in order; the binder it returns finds the groups the layout repeats
    // (such as the five seats). Throws PackagingError.
    engine::LayoutBinder BindLayout(const std::string& file, const std::vector<Element>& elements);

    // A bus listener for `eventName` calling `handler` on this view, removed when the view leaves.
    template <class V>
    void Listen(std::string_view eventName, void (V::*handler)(const engine::EventPayload&)) {
        Remember(EventEx::AddEvent(eventName, Self<V>(), handler));
    }
    template <class V>
    void Listen(std::string_view eventName, void (V::*handler)()) {
        Remember(EventEx::AddEvent(eventName, Self<V>(), handler));
    }
    // Removes this view's own listeners of the name (others' stay).
    void StopListening(std::string_view eventName);

    // The game client's handler of signal `id`: calls `handler` while this view lives; cleared
    // when the view leaves, unless another handler has replaced it meanwhile.
    void HandleSignal(GameClient& client, int id, std::function<void(const SignalArgs&)> handler);

    template <class V>
    std::shared_ptr<V> Self() {
        return std::static_pointer_cast<V>(shared_from_this());
    }

private:
    void Remember(EventListenerPtr listener);
    void RemoveRegistrations();

    struct SignalSlot {
        GameClient* client;
        int id;
        std::shared_ptr<bool> alive;  // what the registered handler checks
    };

    engine::Node* _LayoutRoot = nullptr;
    std::string _LayoutFile;
    std::vector<EventListenerPtr> _Listeners;
    std::vector<SignalSlot> _Signals;
};

}  // namespace tuk
