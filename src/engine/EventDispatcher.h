// Delivers custom events, touches and keys to listeners.
//
// A listener is either bound to a node (it acts only while that node is in the running scene, and
// is dropped when the node is destroyed) or registered with a fixed priority (it always acts until
// removed). Listeners may be added and removed at any time, also from inside a dispatch: a
// dispatch works on the listeners registered when it began, skipping any removed meanwhile, and a
// listener may dispatch further events, which are delivered in full before it continues.
//
// Order of delivery:
//  - custom events: ascending priority, node-bound listeners counting as priority 0; equal
//    priorities in order of registration;
//  - touches: fixed priorities below 0 first, then node-bound listeners from the top-most node
//    down (drawing order over the running scene; nodes that are hidden, or have a hidden ancestor,
//    or are not in the running scene get nothing), then fixed priorities above 0. A listener that
//    returns true from onTouchBegan claims the touch and gets its moves and end; a swallowing
//    claimer keeps the touch from every listener after it;
//  - keys and mouse buttons: the newest listener first; a listener stops the event with
//    event.stopPropagation().
// An exception escaping a listener is logged and ends that listener's call only.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Event.h"

namespace engine {

class Node;

class EventListener {
public:
    enum class Kind { Custom, Touch, Keyboard, Mouse };
    virtual ~EventListener() = default;
    Kind getKind() const { return _kind; }
    // A disabled listener is skipped but stays registered.
    void setEnabled(bool on) { _enabled = on; }
    bool isEnabled() const { return _enabled; }
    bool isRegistered() const { return _registered; }
    Node* getNode() const { return _node; }
    int getPriority() const { return _priority; }

protected:
    explicit EventListener(Kind k) : _kind(k) {}

private:
    friend class EventDispatcher;
    Kind _kind;
    bool _enabled = true;
    bool _registered = false;
    Node* _node = nullptr;  // bound node, or nullptr for a fixed-priority listener
    int _priority = 0;
    uint64_t _order = 0;  // registration sequence
};

class EventListenerCustom : public EventListener {
public:
    using Callback = std::function<void(EventCustom&)>;
    static std::shared_ptr<EventListenerCustom> create(std::string name, Callback cb) {
        return std::make_shared<EventListenerCustom>(std::move(name), std::move(cb));
    }
    EventListenerCustom(std::string name, Callback cb)
        : EventListener(Kind::Custom), _eventName(std::move(name)), _callback(std::move(cb)) {}
    const std::string& getEventName() const { return _eventName; }

private:
    friend class EventDispatcher;
    std::string _eventName;
    Callback _callback;
};

// A single-touch listener: one touch at a time is claimed on began and followed to its end.
class EventListenerTouchOneByOne : public EventListener {
public:
    static std::shared_ptr<EventListenerTouchOneByOne> create() {
        return std::make_shared<EventListenerTouchOneByOne>();
    }
    EventListenerTouchOneByOne() : EventListener(Kind::Touch) {}
    void setSwallowTouches(bool on) { _swallow = on; }
    bool isSwallowTouches() const { return _swallow; }

    std::function<bool(Touch*, Event*)> onTouchBegan;
    std::function<void(Touch*, Event*)> onTouchMoved;
    std::function<void(Touch*, Event*)> onTouchEnded;
    std::function<void(Touch*, Event*)> onTouchCancelled;

private:
    bool _swallow = false;
};

class EventListenerKeyboard : public EventListener {
public:
    static std::shared_ptr<EventListenerKeyboard> create() {
        return std::make_shared<EventListenerKeyboard>();
    }
    EventListenerKeyboard() : EventListener(Kind::Keyboard) {}
    std::function<void(KeyCode, Event*)> onKeyPressed;
    std::function<void(KeyCode, Event*)> onKeyReleased;
};

// Presses of the mouse buttons that are not a touch (the right button: a secondary click).
class EventListenerMouse : public EventListener {
public:
    static std::shared_ptr<EventListenerMouse> create() { return std::make_shared<EventListenerMouse>(); }
    EventListenerMouse() : EventListener(Kind::Mouse) {}
    std::function<void(EventMouse*)> onMouseDown;
};

class EventDispatcher {
public:
    EventDispatcher() = default;
    EventDispatcher(const EventDispatcher&) = delete;
    EventDispatcher& operator=(const EventDispatcher&) = delete;

    // Bound to node: acts while the node is in the running scene. A listener can be registered
    // once; registering it again is refused with an error line.
    void addEventListenerWithSceneGraphPriority(std::shared_ptr<EventListener> listener, Node* node);
    void addEventListenerWithFixedPriority(std::shared_ptr<EventListener> listener, int priority);
    // A custom listener of fixed priority 1.
    std::shared_ptr<EventListenerCustom> addCustomEventListener(std::string name,
                                                                EventListenerCustom::Callback cb);

    void removeEventListener(const std::shared_ptr<EventListener>& listener);
    void removeEventListener(EventListener* listener);
    // Every custom listener of that name, bound or not.
    void removeCustomEventListeners(const std::string& name);
    // The listeners bound to node (and to every node below it when recursive).
    void removeEventListenersForTarget(const Node* node, bool recursive = false);
    void removeAllEventListeners();

    size_t listenerCount() const { return _listeners.size(); }
    bool hasCustomListeners(const std::string& name) const;

    void dispatchEvent(Event& event);
    void dispatchCustomEvent(std::string_view name, EventPayload payload = {});

    // Touches and keys; scene is the running scene (drawing order and visibility come from it).
    void dispatchTouch(EventTouch::Phase phase, int touchId, Vec2 designPoint, Node* scene);
    void dispatchKey(KeyCode key, bool pressed);
    void dispatchMouse(MouseButton button, Vec2 designPoint);
    // Ends every touch in progress with a cancel (window lost focus, scene replaced).
    void cancelAllTouches(Node* scene);

private:
    using ListenerPtr = std::shared_ptr<EventListener>;
    void add(ListenerPtr listener, Node* node, int priority);
    void unregister(size_t index);
    std::vector<ListenerPtr> snapshot(EventListener::Kind kind) const;
    void dispatchCustom(EventCustom& event);
    void dispatchKeyboard(EventKeyboard& event);
    void dispatchMouseEvent(EventMouse& event);

    struct TouchState {
        std::shared_ptr<Touch> touch;
        std::vector<std::shared_ptr<EventListenerTouchOneByOne>> claimers;
    };

    // A touch listener in the order a touch visits them: band 0 negative fixed priorities, 1 the
    // scene graph (top-most node first), 2 positive fixed priorities; key ascending within a band.
    // In band 1 the node's place in drawing order is its path from the scene (_drawPaths[path,
    // pathEnd)), compared as a word; key then puts the newer of two listeners on one node first.
    struct TouchTarget {
        int band;
        long long key;
        size_t path = 0;
        size_t pathEnd = 0;
        std::shared_ptr<EventListenerTouchOneByOne> listener;
    };
    // The touch listeners of the scene in that order, hidden nodes included (a touch passes over
    // them), kept while the touch listeners, the scene and the places of the listeners' nodes
    // and their ancestors stay the same (Node::placeVersion; a change elsewhere in the tree keeps
    // it). Building it looks at the listeners' nodes and their ancestors only, not at the whole
    // scene.
    const std::vector<TouchTarget>& touchOrder(const Node* scene);
    void dropTouchOrder();
    void retireTouchOrder();

    std::vector<ListenerPtr> _listeners;
    uint64_t _nextOrder = 1;
    std::vector<TouchTarget> _touchOrder;
    bool _touchOrderValid = false;
    const Node* _touchOrderScene = nullptr;
    uint64_t _touchOrderWatch = 0;
    uint64_t _touchOrderPlaces = 0;
    std::vector<int> _drawPaths;
    int _touchDeliveries = 0;  // touch begins being delivered, nested ones included
    std::vector<std::vector<TouchTarget>> _retiredTouchOrders;  // orders let go of meanwhile
    std::map<int, TouchState> _touches;
};

}  // namespace engine
