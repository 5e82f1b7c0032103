/*
 * Loads a view's layout and ties the view's bus listeners and client signal handlers to its time
 * on the scene. Both kinds of registration are recorded as they are made, and onExit runs the
 * view's own hook before undoing them.
 */
#include "tuk/common/ViewLayer.h"

#include <algorithm>

#include "engine/Director.h"
#include "engine/LayoutLoader.h"
#include "tuk/models/GameClient.h"

namespace tuk {

ViewLayer::~ViewLayer() {
    // Covers a view destroyed without onExit; after onExit the list is already empty.
    for (auto& slot : _Signals) *slot.alive = false;
}

engine::LayoutBinder ViewLayer::BindLayout(const std::string& file, const std::vector<Element>& elements) {
    std::shared_ptr<engine::Node> root;
    try {
        root = engine::LayoutLoader::createNode(file, engine::Director::getInstance().getVisibleSize());
    } catch (const engine::LayoutError&) {
        // PackagingError is an alias of this type, so it passes unchanged; other standard
        // exceptions are converted below.
        throw;
    } catch (const std::exception& e) {
        throw PackagingError(e.what());
    }
    engine::LayoutBinder layout(*root, file);
    // Binding precedes addChild, so if it throws, the view gains no child and keeps its previous
    // layout root.
    layout.bind(elements);
    _LayoutFile = file;
    // Non-owning, and taken before the move below gives up root.
    _LayoutRoot = root.get();
    addChild(std::move(root));
    return layout;
}

void ViewLayer::Remember(EventListenerPtr listener) {
    if (listener) _Listeners.push_back(std::move(listener));
}

void ViewLayer::StopListening(std::string_view eventName) {
    auto& dispatcher = engine::Director::getInstance().getEventDispatcher();
    std::erase_if(_Listeners, [&](const EventListenerPtr& l) {
        if (l->getEventName() != eventName) return false;
        dispatcher.removeEventListener(l);
        return true;
    });
}

void ViewLayer::HandleSignal(GameClient& client, int id, std::function<void(const SignalArgs&)> handler) {
    // The handler and the slot share this flag, so clearing it through the slot silences the
    // client's copy.
    auto alive = std::make_shared<bool>(true);
    client.RegisterGameEventHandler(id, [alive, handler = std::move(handler)](const SignalArgs& args) {
        if (*alive) handler(args);
    });
    _Signals.push_back({&client, id, std::move(alive)});
}

void ViewLayer::RemoveRegistrations() {
    if (auto* director = engine::Director::instanceIfAlive()) {
        auto& dispatcher = director->getEventDispatcher();
        for (auto& listener : _Listeners) dispatcher.removeEventListener(listener);
    }
    _Listeners.clear();
    // A handler left with the client checks its flag and does nothing; the client is never
    // touched here, so it may already be gone.
    for (auto& slot : _Signals) *slot.alive = false;
    _Signals.clear();
}

void ViewLayer::onExit() {
    // The listeners hold this view; keep it alive until its leaving is done.
    auto keep = shared_from_this();
    OnExitScene();
    RemoveRegistrations();
    engine::Layer::onExit();
}

}  // namespace tuk
