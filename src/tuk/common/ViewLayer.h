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
// table. A missing element, or one of another kind, is a packaging fault: PackagingError names
// the layout and the element, and the scene manager ends the visit with it.
//
// Leaving. Bus listeners made through Listen() and signal handlers made through HandleSignal() are
// remembered; when the view leaves the running scene its OnExitScene() runs and then every
// remembered registration is removed, so a view taken off the scene hears nothing more and,
// since the bus no longer holds it, is freed.
//
//     class TukSceneBase : public ViewLayer {
//         void Init() override {
//             BindLayout("ui/game_base.csb", {Bound("chat_btn", nullptr, &TukSceneBase::_BtnChat)});
//             Listen(GameEvent::GAME_START, &TukSceneBase::HandleGameStart);
//         }
//     };
//     auto base = ViewLayer::New<TukSceneBase>();
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/Scene.h"
#include "tuk/common/EventEx.h"

namespace engine::ui {
class Button;
class CheckBox;
class ImageView;
class Layout;
class ListView;
class LoadingBar;
class Text;
class TextAtlas;
class TextField;
class Widget;
}  // namespace engine::ui

namespace tuk {

class GameClient;
class SignalArgs;

// A layout lacks an element a view needs, or has it as another kind of node.
class PackagingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ViewLayer : public engine::Layer {
public:
    // One element of a view's layout: its name, the name of the element it must sit inside (null:
    // anywhere in the layout), the kind it must be, and where the view keeps it (may be empty
    // for an element that is only checked).
    struct Element {
        const char* name;
        const char* inside;
        const char* kind;
        std::function<bool(ViewLayer& view, engine::Node* node)> bind;
    };

    // An element of kind W kept in the member `member` of the view V (nullptr: only checked).
    template <class W, class V>
    static Element Bound(const char* name, const char* inside, W* V::*member) {
        return {name, inside, KindName<W>(), [member](ViewLayer& view, engine::Node* node) {
                    auto* w = dynamic_cast<W*>(node);
                    if (!w) return false;
                    if (member) static_cast<V&>(view).*member = w;
                    return true;
                }};
    }
    template <class W>
    static Element Checked(const char* name, const char* inside) {
        return {name, inside, KindName<W>(),
                [](ViewLayer&, engine::Node* node) { return dynamic_cast<W*>(node) != nullptr; }};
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
    // resolves the elements in order. Throws PackagingError.
    engine::Node* BindLayout(const std::string& file, const std::vector<Element>& elements);
    // Finds one element below `root` as BindLayout does (for views that repeat a group of
    // elements, such as the five seats). Throws PackagingError.
    static engine::Node* FindElement(const engine::Node& root, const std::string& layout, const Element& element);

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
    template <class W>
    static const char* KindName() {
        namespace ui = engine::ui;
        if constexpr (std::is_same_v<W, ui::Button>) return "button";
        else if constexpr (std::is_same_v<W, ui::ImageView>) return "image";
        else if constexpr (std::is_same_v<W, ui::Text>) return "text";
        else if constexpr (std::is_same_v<W, ui::TextAtlas>) return "digit label";
        else if constexpr (std::is_same_v<W, ui::LoadingBar>) return "progress bar";
        else if constexpr (std::is_same_v<W, ui::ListView>) return "list view";
        else if constexpr (std::is_same_v<W, ui::CheckBox>) return "check box";
        else if constexpr (std::is_same_v<W, ui::TextField>) return "text field";
        else if constexpr (std::is_same_v<W, ui::Layout>) return "panel";
        else if constexpr (std::is_same_v<W, ui::Widget>) return "widget";
        else return "node";
    }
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
