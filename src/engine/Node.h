// The scene graph's element. A node has a place in its parent (position of its anchor point, scale,
// local z-order), a size, visibility, opacity and colour that may cascade to its children, and owns
// its children. Everything the views see on screen is a tree of nodes under the running scene; the
// rendering backend walks that tree, the event dispatcher routes touches through it, and actions and
// timers bound to a node run only while it is part of the running scene.
//
// Ownership: a parent holds its children by std::shared_ptr; everybody else keeps plain observer
// pointers. A removed node is not destroyed on the spot: the director keeps it until the end of the
// current dispatch or frame, so a callback that removes its own node (or the node's parent) can
// finish safely.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/AffineTransform.h"
#include "engine/LayoutRule.h"
#include "engine/Types.h"

namespace engine {

class Action;

class Node : public std::enable_shared_from_this<Node> {
public:
    static constexpr int INVALID_TAG = -1;

    Node();
    virtual ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    static std::shared_ptr<Node> create() { return std::make_shared<Node>(); }

    // A short type name for logs and for backends that dispatch on it ("Node", "Sprite", ...).
    virtual const char* typeName() const { return "Node"; }

    // --- identity
    const std::string& getName() const { return _name; }
    void setName(std::string name) { _name = std::move(name); }
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

    // --- geometry, in the parent's coordinates
    Vec2 getPosition() const { return _position; }
    void setPosition(Vec2 p) { _position = p; }
    void setPosition(float x, float y) { _position = {x, y}; }
    float getPositionX() const { return _position.x; }
    float getPositionY() const { return _position.y; }
    void setPositionX(float x) { _position.x = x; }
    void setPositionY(float y) { _position.y = y; }

    // (0,0) bottom-left of the content, (1,1) top-right; the position is where the anchor goes.
    Vec2 getAnchorPoint() const { return _anchorPoint; }
    void setAnchorPoint(Vec2 a) { _anchorPoint = a; }

    Size getContentSize() const { return _contentSize; }
    virtual void setContentSize(Size s);

    float getScale() const { return _scaleX; }  // meaningful when both scales are equal
    float getScaleX() const { return _scaleX; }
    float getScaleY() const { return _scaleY; }
    void setScale(float s) { _scaleX = _scaleY = s; }
    void setScale(float sx, float sy) { _scaleX = sx, _scaleY = sy; }
    void setScaleX(float s) { _scaleX = s; }
    void setScaleY(float s) { _scaleY = s; }

    // --- visibility, opacity, colour
    bool isVisible() const { return _visible; }
    virtual void setVisible(bool v) { _visible = v; }
    // Visible itself and every ancestor visible: what the dispatcher and the renderer go by.
    bool isVisibleInTree() const;

    uint8_t getOpacity() const { return _opacity; }
    virtual void setOpacity(uint8_t o) { _opacity = o; }
    // The opacity the node is drawn with: its own, times its parent's displayed opacity when the
    // parent cascades its opacity.
    uint8_t getDisplayedOpacity() const;
    bool isCascadeOpacityEnabled() const { return _cascadeOpacity; }
    void setCascadeOpacityEnabled(bool on) { _cascadeOpacity = on; }

    Color3B getColor() const { return _color; }
    virtual void setColor(Color3B c) { _color = c; }
    Color3B getDisplayedColor() const;
    bool isCascadeColorEnabled() const { return _cascadeColor; }
    void setCascadeColorEnabled(bool on) { _cascadeColor = on; }

    // --- drawing order among siblings: lower z first; equal z in the order of arrival.
    int getLocalZOrder() const { return _localZOrder; }
    void setLocalZOrder(int z);

    // --- tree
    // The child goes above its siblings of the same z-order. Adding a node that already has a
    // parent, or an ancestor of this node, is refused with an error line.
    void addChild(std::shared_ptr<Node> child);
    void addChild(std::shared_ptr<Node> child, int localZOrder);
    void addChild(std::shared_ptr<Node> child, int localZOrder, int tag);
    void addChild(std::shared_ptr<Node> child, int localZOrder, std::string name);

    // Removing a child stops its actions and timers (those of its whole subtree) when cleanup is
    // set; the child itself lives on until the director's next safe point unless someone else
    // holds it.
    void removeChild(Node* child, bool cleanup = true);
    void removeChildByName(std::string_view name, bool cleanup = true);
    void removeChildByTag(int tag, bool cleanup = true);
    void removeAllChildren(bool cleanup = true);
    void removeFromParent(bool cleanup = true);

    Node* getParent() const { return _parent; }
    // In drawing order.
    const std::vector<std::shared_ptr<Node>>& getChildren() const { return _children; }
    size_t getChildrenCount() const { return _children.size(); }
    // The first direct child with that name or tag, or nullptr.
    Node* getChildByName(std::string_view name) const;
    Node* getChildByTag(int tag) const;
    template <class T>
    T* getChildByName(std::string_view name) const {
        return dynamic_cast<T*>(getChildByName(name));
    }
    // The first node with that name anywhere below this one, depth first in drawing order.
    Node* findByName(std::string_view name) const;
    template <class T>
    T* findByName(std::string_view name) const {
        return dynamic_cast<T*>(findByName(name));
    }
    // Watching the places of a few nodes: what is derived from the drawing order of some nodes
    // (the dispatcher's touch order of the listeners' nodes) marks them and their ancestors with
    // watchPlace() after beginPlaceWatch(), and is kept while placeWatch() and placeVersion() stay
    // the same. placeVersion() is bumped when a watched node joins a parent, or takes its place
    // among its siblings again for a new z-order. Nothing else moves a watched node among the
    // others: a change of any other node shifts indices but keeps their order, a node removed
    // stops running (which the user of the order reads) and joins again before it runs, and
    // visibility is no place (it is read when the order is used).
    static uint64_t beginPlaceWatch() { return ++_placeWatch; }
    static uint64_t placeWatch() { return _placeWatch; }
    void watchPlace() const { _watchedIn = _placeWatch; }
    static uint64_t placeVersion() { return _placeVersion; }

    // A strong reference to a child, for moving it to another parent.
    std::shared_ptr<Node> childPtr(const Node* child) const;

    // --- running scene membership
    bool isRunning() const { return _running; }
    // Called when the node becomes part of the running scene, and when it leaves it. Overrides
    // must call the base version (which recurses into the children).
    virtual void onEnter();
    virtual void onExit();
    void setOnEnterCallback(std::function<void()> f) { _onEnterCallback = std::move(f); }
    void setOnExitCallback(std::function<void()> f) { _onExitCallback = std::move(f); }

    // --- coordinates
    // Content coordinates of this node -> parent coordinates.
    AffineTransform getNodeToParentTransform() const;
    // Content coordinates of this node -> world (scene) coordinates.
    AffineTransform getNodeToWorldTransform() const;
    Vec2 convertToNodeSpace(Vec2 worldPoint) const;
    Vec2 convertToWorldSpace(Vec2 nodePoint) const;
    // The content rectangle in the parent's coordinates.
    Rect getBoundingBox() const;
    // The content rectangle in world coordinates.
    Rect getWorldBoundingBox() const;

    // --- actions (run by the director's action manager while the node is running)
    Action* runAction(std::shared_ptr<Action> action);
    void stopAllActions();
    void stopAction(Action* action);
    void stopActionByTag(int tag);
    Action* getActionByTag(int tag) const;
    size_t getNumberOfRunningActions() const;

    // --- timers bound to this node (paused while it is not running, gone when it is destroyed)
    // Repeating every interval seconds (0: every frame). Returns a handle for Scheduler::cancel.
    uint64_t schedule(std::function<void(float)> callback, float interval);
    uint64_t scheduleOnce(std::function<void(float)> callback, float delay);
    void unschedule(uint64_t handle);
    void unscheduleAllCallbacks();

    // Stops the actions and timers of this node and its subtree.
    void cleanup();

    // --- relative geometry (see LayoutRule.h)
    const std::optional<LayoutRule>& getLayoutRule() const { return _layoutRule; }
    void setLayoutRule(std::optional<LayoutRule> rule) { _layoutRule = std::move(rule); }

    // --- copies: a deep copy of the subtree with the same properties (no actions, no timers,
    // no listeners other than those a widget makes for itself). List views build their rows
    // from a template this way.
    virtual std::shared_ptr<Node> clone() const;

protected:
    // A fresh node of the same class with this node's own properties, without children.
    virtual std::shared_ptr<Node> cloneSelf() const;
    void copyNodeProperties(const Node& from);
    // Called after a child joined or left; containers that lay out their children react here.
    virtual void onChildrenChanged() {}

private:
    void insertChild(std::shared_ptr<Node> child);
    std::shared_ptr<Node> detachChild(size_t index, bool cleanup);

    friend class EventDispatcher;  // counts the listeners bound to the node
    friend class ActionManager;    // counts the actions run on the node

    static inline uint64_t _placeWatch = 0;
    static inline uint64_t _placeVersion = 0;
    mutable uint64_t _watchedIn = ~uint64_t(0);  // the watch that marked this node
    uint32_t _boundListeners = 0;                // event listeners bound to this node
    uint32_t _actionEntries = 0;                 // actions the action manager runs on this node

    std::string _name;
    int _tag = INVALID_TAG;
    Vec2 _position;
    Vec2 _anchorPoint;
    Size _contentSize;
    float _scaleX = 1.f;
    float _scaleY = 1.f;
    bool _visible = true;
    uint8_t _opacity = 255;
    Color3B _color;
    bool _cascadeOpacity = false;
    bool _cascadeColor = false;
    int _localZOrder = 0;
    uint64_t _orderOfArrival = 0;
    bool _running = false;
    bool _detaching = false;
    Node* _parent = nullptr;
    std::vector<std::shared_ptr<Node>> _children;
    std::function<void()> _onEnterCallback;
    std::function<void()> _onExitCallback;
    std::optional<LayoutRule> _layoutRule;
};

}  // namespace engine
