#include "engine/EventDispatcher.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <array>
#include <compare>
#include <exception>
#include <stdexcept>

#include "engine/Node.h"

namespace engine {

// ---------------------------------------------------------------- payload

const std::any& EventPayload::value(size_t i) const {
    const std::any* v = slot(i);
    if (!v) throw std::out_of_range("event payload has no value " + std::to_string(i));
    return *v;
}

namespace {
template <class R>
std::optional<R> arithmetic(const std::any& v) {
#define TUK_TRY_TYPE(T) \
    if (auto* p = std::any_cast<T>(&v)) return R(*p);
    TUK_TRY_TYPE(int)
    TUK_TRY_TYPE(unsigned)
    TUK_TRY_TYPE(long)
    TUK_TRY_TYPE(unsigned long)
    TUK_TRY_TYPE(long long)
    TUK_TRY_TYPE(unsigned long long)
    TUK_TRY_TYPE(short)
    TUK_TRY_TYPE(unsigned short)
    TUK_TRY_TYPE(signed char)
    TUK_TRY_TYPE(unsigned char)
    TUK_TRY_TYPE(char)
    TUK_TRY_TYPE(bool)
    TUK_TRY_TYPE(float)
    TUK_TRY_TYPE(double)
#undef TUK_TRY_TYPE
    return std::nullopt;
}
}  // namespace

std::optional<long long> EventPayload::asInt(size_t i) const {
    const std::any* v = slot(i);
    if (!v) return std::nullopt;
    return arithmetic<long long>(*v);
}

std::optional<double> EventPayload::asDouble(size_t i) const {
    const std::any* v = slot(i);
    if (!v) return std::nullopt;
    return arithmetic<double>(*v);
}

std::optional<bool> EventPayload::asBool(size_t i) const {
    const std::any* v = slot(i);
    if (!v) return std::nullopt;
    return arithmetic<bool>(*v);
}

// ---------------------------------------------------------------- registration

void EventDispatcher::add(ListenerPtr listener, Node* node, int priority) {
    if (!listener) return;
    if (listener->_registered) {
        spdlog::error("EventDispatcher: listener registered twice; ignored");
        return;
    }
    listener->_registered = true;
    listener->_node = node;
    listener->_priority = priority;
    listener->_order = _nextOrder++;
    if (node) ++node->_boundListeners;
    if (listener->_kind == EventListener::Kind::Touch) dropTouchOrder();
    _listeners.push_back(std::move(listener));
}

void EventDispatcher::addEventListenerWithSceneGraphPriority(std::shared_ptr<EventListener> listener,
                                                             Node* node) {
    if (!node) {
        spdlog::error("EventDispatcher: scene-graph listener without a node; ignored");
        return;
    }
    add(std::move(listener), node, 0);
}

void EventDispatcher::addEventListenerWithFixedPriority(std::shared_ptr<EventListener> listener,
                                                        int priority) {
    add(std::move(listener), nullptr, priority);
}

std::shared_ptr<EventListenerCustom> EventDispatcher::addCustomEventListener(
    std::string name, EventListenerCustom::Callback cb) {
    auto l = EventListenerCustom::create(std::move(name), std::move(cb));
    add(l, nullptr, 1);
    return l;
}

void EventDispatcher::unregister(size_t index) {
    _listeners[index]->_registered = false;
    if (Node* node = _listeners[index]->_node) --node->_boundListeners;
    if (_listeners[index]->_kind == EventListener::Kind::Touch) dropTouchOrder();
    _listeners.erase(_listeners.begin() + std::ptrdiff_t(index));
}

void EventDispatcher::removeEventListener(const std::shared_ptr<EventListener>& listener) {
    removeEventListener(listener.get());
}

void EventDispatcher::removeEventListener(EventListener* listener) {
    for (size_t i = 0; i < _listeners.size(); ++i) {
        if (_listeners[i].get() == listener) {
            unregister(i);
            return;
        }
    }
}

void EventDispatcher::removeCustomEventListeners(const std::string& name) {
    for (size_t i = _listeners.size(); i-- > 0;) {
        auto* c = dynamic_cast<EventListenerCustom*>(_listeners[i].get());
        if (c && c->_eventName == name) unregister(i);
    }
}

void EventDispatcher::removeEventListenersForTarget(const Node* node, bool recursive) {
    if (!node) return;
    for (size_t i = _listeners.size(); i-- > 0;) {
        if (_listeners[i]->_node == node) unregister(i);
    }
    if (recursive) {
        for (auto& child : node->getChildren()) removeEventListenersForTarget(child.get(), true);
    }
}

void EventDispatcher::removeAllEventListeners() {
    for (auto& l : _listeners) {
        l->_registered = false;
        if (l->_node) --l->_node->_boundListeners;
    }
    _listeners.clear();
    _touches.clear();
    dropTouchOrder();
}

bool EventDispatcher::hasCustomListeners(const std::string& name) const {
    return std::any_of(_listeners.begin(), _listeners.end(), [&](const ListenerPtr& l) {
        auto* c = dynamic_cast<const EventListenerCustom*>(l.get());
        return c && c->_eventName == name;
    });
}

std::vector<EventDispatcher::ListenerPtr> EventDispatcher::snapshot(EventListener::Kind kind) const {
    std::vector<ListenerPtr> out;
    for (auto& l : _listeners) {
        if (l->_kind == kind) out.push_back(l);
    }
    return out;
}

namespace {
// A listener is live when it is still registered, enabled, and (if bound) its node is running.
bool live(const EventListener& l) {
    return l.isRegistered() && l.isEnabled() && (!l.getNode() || l.getNode()->isRunning());
}

template <class F>
void guarded(const char* what, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        spdlog::error("EventDispatcher: {} listener failed: {}", what, e.what());
    }
}
}  // namespace

// ---------------------------------------------------------------- custom events and keys

void EventDispatcher::dispatchEvent(Event& event) {
    switch (event.getType()) {
        case Event::Type::Custom:
            dispatchCustom(static_cast<EventCustom&>(event));
            break;
        case Event::Type::Keyboard:
            dispatchKeyboard(static_cast<EventKeyboard&>(event));
            break;
        case Event::Type::Mouse:
            dispatchMouseEvent(static_cast<EventMouse&>(event));
            break;
        case Event::Type::Touch:
            spdlog::error("EventDispatcher: touches go through dispatchTouch");
            break;
    }
}

void EventDispatcher::dispatchCustomEvent(std::string_view name, EventPayload payload) {
    EventCustom e(name, std::move(payload));
    dispatchCustom(e);
}

void EventDispatcher::dispatchCustom(EventCustom& event) {
    // The listeners of the name are held for the whole dispatch, since a callback may remove any
    // of them (its own included). An event has a few at most: they are held in place, and only
    // a crowd spills to the heap.
    constexpr size_t kInlineTargets = 8;
    std::array<ListenerPtr, kInlineTargets> held;
    std::vector<ListenerPtr> spill;
    size_t count = 0;
    for (auto& l : _listeners) {
        if (l->_kind != EventListener::Kind::Custom) continue;
        if (static_cast<EventListenerCustom&>(*l)._eventName != event.getEventName()) continue;
        if (count < kInlineTargets) {
            held[count] = l;
        } else {
            if (spill.empty()) spill.assign(held.begin(), held.end());
            spill.push_back(l);
        }
        ++count;
    }
    if (count == 0) return;
    ListenerPtr* targets = spill.empty() ? held.data() : spill.data();
    // By priority, in the order of registration within one (an insertion sort: stable, and
    // without the buffer a library stable sort takes).
    for (size_t i = 1; i < count; ++i) {
        for (size_t j = i; j > 0 && targets[j]->_priority < targets[j - 1]->_priority; --j)
            std::swap(targets[j], targets[j - 1]);
    }
    for (size_t i = 0; i < count; ++i) {
        if (event.isStopped()) break;
        EventListener& l = *targets[i];
        if (!live(l)) continue;
        // The listener is held above and its callback is never replaced, so it is called in place.
        auto& c = static_cast<EventListenerCustom&>(l);
        if (!c._callback) continue;
        guarded("custom event", [&] { c._callback(event); });
    }
}

void EventDispatcher::dispatchKey(KeyCode key, bool pressed) {
    EventKeyboard e(key, pressed);
    dispatchKeyboard(e);
}

void EventDispatcher::dispatchKeyboard(EventKeyboard& event) {
    auto targets = snapshot(EventListener::Kind::Keyboard);
    // Newest first: the dialog opened last answers the back key before the table under it.
    std::reverse(targets.begin(), targets.end());
    for (auto& l : targets) {
        if (event.isStopped()) break;
        if (!live(*l)) continue;
        auto& k = static_cast<EventListenerKeyboard&>(*l);
        auto cb = event.isPressed() ? k.onKeyPressed : k.onKeyReleased;
        if (cb) guarded("key", [&] { cb(event.getKeyCode(), &event); });
    }
}

void EventDispatcher::dispatchMouse(MouseButton button, Vec2 designPoint) {
    EventMouse e(button, designPoint);
    dispatchMouseEvent(e);
}

void EventDispatcher::dispatchMouseEvent(EventMouse& event) {
    auto targets = snapshot(EventListener::Kind::Mouse);
    std::reverse(targets.begin(), targets.end());
    for (auto& l : targets) {
        if (event.isStopped()) break;
        if (!live(*l)) continue;
        auto& m = static_cast<EventListenerMouse&>(*l);
        if (m.onMouseDown) guarded("mouse", [&] { m.onMouseDown(&event); });
    }
}

// ---------------------------------------------------------------- touches

namespace {
// A node is drawn after its children of negative z and before the others; among siblings in the
// order of the children. Its place in drawing order is the word of its slots from the scene
// down: at each level the slot of the child taken (child i: i before the parent's own slot,
// i + 1 after), then the node's own slot (the count of its children below z 0). Comparing two
// such words letter by letter compares the places. False when the node is not under scene.
// Every node walked is watched (Node::watchPlace): the node, its ancestors, and the top of a
// tree outside the scene, whose joining the scene then shows.
size_t negativeChildren(const Node& n) {
    const auto& c = n.getChildren();
    if (c.empty() || c.front()->getLocalZOrder() >= 0) return 0;  // the common case
    return size_t(std::partition_point(c.begin(), c.end(), [](auto& x) { return x->getLocalZOrder() < 0; }) -
                  c.begin());
}

bool drawPath(const Node* node, const Node* scene, std::vector<int>& out) {
    const size_t start = out.size();
    out.push_back(int(negativeChildren(*node)));
    for (const Node* n = node;; n = n->getParent()) {
        n->watchPlace();
        if (n == scene) {
            std::reverse(out.begin() + std::ptrdiff_t(start), out.end());
            return true;
        }
        const Node* p = n->getParent();
        if (!p) break;
        const auto& siblings = p->getChildren();
        size_t i = 0;
        while (i < siblings.size() && siblings[i].get() != n) ++i;
        out.push_back(int(i < negativeChildren(*p) ? i : i + 1));
    }
    out.resize(start);
    return false;
}
}  // namespace

void EventDispatcher::dropTouchOrder() {
    _touchOrderValid = false;
    retireTouchOrder();
}

void EventDispatcher::retireTouchOrder() {
    // While a touch is delivered its candidates point into the order: the order is kept, whole,
    // until the delivery ends. Otherwise it lets go of removed listeners now.
    if (_touchDeliveries > 0 && !_touchOrder.empty()) _retiredTouchOrders.push_back(std::move(_touchOrder));
    _touchOrder.clear();
}

const std::vector<EventDispatcher::TouchTarget>& EventDispatcher::touchOrder(const Node* scene) {
    if (_touchOrderValid && _touchOrderScene == scene && _touchOrderWatch == Node::placeWatch() &&
        _touchOrderPlaces == Node::placeVersion())
        return _touchOrder;
    retireTouchOrder();
    _drawPaths.clear();
    _touchOrderWatch = Node::beginPlaceWatch();
    for (auto& l : _listeners) {
        if (l->_kind != EventListener::Kind::Touch) continue;
        auto t = std::static_pointer_cast<EventListenerTouchOneByOne>(l);
        if (l->_node) {
            const size_t path = _drawPaths.size();
            if (!scene || !drawPath(l->_node, scene, _drawPaths)) continue;  // not in the scene
            _touchOrder.push_back({1, -(long long)(l->_order & 0xFFFFF), path, _drawPaths.size(), t});
        } else {
            _touchOrder.push_back({l->_priority < 0 ? 0 : 2, l->_priority, 0, 0, t});
        }
    }
    // Top-most first; on one node the newer listener first; listeners of one fixed priority in
    // the order of registration (which makes the order total: a plain sort keeps it).
    const int* paths = _drawPaths.data();
    std::sort(_touchOrder.begin(), _touchOrder.end(), [paths](const TouchTarget& a, const TouchTarget& b) {
        if (a.band != b.band) return a.band < b.band;
        if (a.band == 1) {
            const auto c = std::lexicographical_compare_three_way(paths + a.path, paths + a.pathEnd,
                                                                  paths + b.path, paths + b.pathEnd);
            if (c != 0) return c > 0;  // the later drawn first
        }
        if (a.key != b.key) return a.key < b.key;
        return a.listener->_order < b.listener->_order;
    });
    _touchOrderValid = true;
    _touchOrderScene = scene;
    _touchOrderPlaces = Node::placeVersion();
    return _touchOrder;
}

void EventDispatcher::dispatchTouch(EventTouch::Phase phase, int touchId, Vec2 designPoint, Node* scene) {
    using Phase = EventTouch::Phase;
    if (phase == Phase::Began) {
        if (_touches.count(touchId)) {
            // A began without the end of the previous touch: close the old one first.
            dispatchTouch(Phase::Cancelled, touchId, designPoint, scene);
        }
        // The listeners live now, in the order of the touch (a listener may change the tree or
        // the listeners while the touch is delivered: the order is taken first). The candidates
        // point into the order, which holds them until the delivery ends (retireTouchOrder).
        struct Delivery {
            int& count;
            std::vector<std::vector<TouchTarget>>& retired;
            explicit Delivery(EventDispatcher& d)
                : count(d._touchDeliveries), retired(d._retiredTouchOrders) {
                ++count;
            }
            ~Delivery() {
                if (--count == 0) retired.clear();
            }
        } delivery(*this);
        const auto& order = touchOrder(scene);
        std::vector<const TouchTarget*> candidates;
        candidates.reserve(order.size());
        for (auto& t : order) {
            // The order holds hidden nodes too: showing or hiding moves nothing.
            if (live(*t.listener) && (!t.listener->_node || t.listener->_node->isVisibleInTree()))
                candidates.push_back(&t);
        }

        TouchState state;
        state.touch = std::make_shared<Touch>(touchId, designPoint);
        EventTouch event(Phase::Began, state.touch.get());
        for (const TouchTarget* t : candidates) {
            EventListenerTouchOneByOne& c = *t->listener;
            if (!live(c) || !c.onTouchBegan) continue;
            bool claimed = false;
            auto cb = c.onTouchBegan;
            guarded("touch", [&] { claimed = cb(state.touch.get(), &event); });
            if (claimed) {
                state.claimers.push_back(t->listener);
                if (c.isSwallowTouches()) break;
            }
            if (event.isStopped()) break;
        }
        if (!state.claimers.empty()) _touches[touchId] = std::move(state);
        return;
    }

    auto it = _touches.find(touchId);
    if (it == _touches.end()) return;  // nobody claimed it
    // Take the state out first when the touch ends, so that a listener starting a new touch or
    // clearing the dispatcher cannot pull it from under us.
    TouchState ended;
    TouchState* state = &it->second;
    if (phase != Phase::Moved) {
        ended = std::move(it->second);
        _touches.erase(it);
        state = &ended;
    }
    state->touch->moveTo(designPoint);
    auto claimers = state->claimers;
    std::shared_ptr<Touch> keepTouch = state->touch;
    Touch* touch = keepTouch.get();
    EventTouch event(phase, touch);
    for (auto& l : claimers) {
        if (!live(*l)) continue;
        std::function<void(Touch*, Event*)> cb = phase == Phase::Moved   ? l->onTouchMoved
                                                 : phase == Phase::Ended ? l->onTouchEnded
                                                                         : l->onTouchCancelled;
        if (cb) guarded("touch", [&] { cb(touch, &event); });
        if (event.isStopped()) break;
    }
}

void EventDispatcher::cancelAllTouches(Node* scene) {
    std::vector<std::pair<int, Vec2>> open;
    for (auto& [id, state] : _touches) open.emplace_back(id, state.touch->getLocation());
    for (auto& [id, at] : open) dispatchTouch(EventTouch::Phase::Cancelled, id, at, scene);
}

}  // namespace engine
