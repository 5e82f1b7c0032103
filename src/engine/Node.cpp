/*
 * Keeps a tree in which a parent owns its children through shared pointers and a child points back
 * with a raw one. Adding and removing children drives onEnter and onExit, which pass down the
 * subtree while the scene runs. Callbacks may change the tree in the middle of such a walk, so the
 * walks go over copies of the child list and check again before acting. Actions and timers live in
 * the director's managers, keyed by the node, and are dropped when it is cleaned up or destroyed.
 */
#include "engine/Node.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cassert>

#include "engine/Action.h"
#include "engine/Director.h"

namespace engine {

namespace {
// The counter has no lock, so nodes are to be created, added and reordered on one thread.
uint64_t nextOrderOfArrival() {
    static uint64_t counter = 0;
    return ++counter;
}
}  // namespace

Node::Node() : _orderOfArrival(nextOrderOfArrival()) {}

Node::~Node() {
    // Whatever still refers to this node by raw pointer lets go of it now.
    if (Director* d = Director::instanceIfAlive()) {
        // Actions and timers are registered under this raw address, so they must go before the
        // memory does.
        d->getActionManager().removeAllActionsFromTarget(this);
        d->getScheduler().cancelAllForTarget(this);
        // Most nodes (a card, a label) have no listener: the dispatcher's list is not searched.
        if (_boundListeners > 0) d->getEventDispatcher().removeEventListenersForTarget(this, false);
    }
    // A child may outlive its parent when someone else holds a share of it, and must not keep a
    // pointer to freed memory.
    for (auto& c : _children) c->_parent = nullptr;
}

void Node::setContentSize(Size s) {
    _contentSize = s;
}

bool Node::isVisibleInTree() const {
    for (const Node* n = this; n; n = n->_parent) {
        if (!n->_visible) return false;
    }
    return true;
}

// The parent's displayed value already includes its own ancestors, up to the first one that does
// not cascade. Adding 127 before the division rounds to the nearest: 200 under a parent at 128
// gives 25727 / 255 = 100.
uint8_t Node::getDisplayedOpacity() const {
    if (!_parent || !_parent->_cascadeOpacity) return _opacity;
    return uint8_t((unsigned(_opacity) * _parent->getDisplayedOpacity() + 127) / 255);
}

// The same walk and rounding as for the opacity, done for each channel; white in the parent leaves
// the colour unchanged.
Color3B Node::getDisplayedColor() const {
    if (!_parent || !_parent->_cascadeColor) return _color;
    const Color3B p = _parent->getDisplayedColor();
    auto mul = [](uint8_t a, uint8_t b) { return uint8_t((unsigned(a) * b + 127) / 255); };
    return {mul(_color.r, p.r), mul(_color.g, p.g), mul(_color.b, p.b)};
}

// ---------------------------------------------------------------- tree

void Node::insertChild(std::shared_ptr<Node> child) {
    // Children stay sorted by (z, order of arrival); a newcomer goes after its equals.
    auto pos = std::upper_bound(_children.begin(), _children.end(), child->_localZOrder,
                                [](int z, const std::shared_ptr<Node>& c) { return z < c->_localZOrder; });
    // Has to be read here, since the move on the next line empties child.
    if (child->_watchedIn == _placeWatch) ++_placeVersion;
    _children.insert(pos, std::move(child));
}

// Takes the node out of the sorted list and inserts it again, without onExit or onEnter. It lands
// after siblings of equal z even when z does not change: with A and B at 0 and C at 1, setting A
// to 0 gives B, A, C.
void Node::setLocalZOrder(int z) {
    if (!_parent) {
        _localZOrder = z;
        return;
    }
    auto& siblings = _parent->_children;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == this; });
    assert(it != siblings.end());
    // This share keeps the node alive between the erase and the insertion.
    std::shared_ptr<Node> self = std::move(*it);
    siblings.erase(it);
    _localZOrder = z;
    _orderOfArrival = nextOrderOfArrival();
    _parent->insertChild(std::move(self));
}

// A null child is ignored. A child that has a parent is refused, not moved: it has to be removed
// from the old parent first.
void Node::addChild(std::shared_ptr<Node> child) {
    if (!child) return;
    if (child->_parent) {
        spdlog::error("Node::addChild: '{}' already has a parent; not added to '{}'", child->_name, _name);
        return;
    }
    // Starts at this node, so adding a node to itself is refused too. A cycle would make the loops
    // that climb _parent run forever and the shared pointers keep each other alive.
    for (const Node* n = this; n; n = n->_parent) {
        if (n == child.get()) {
            spdlog::error("Node::addChild: '{}' would become its own ancestor; not added", child->_name);
            return;
        }
    }
    child->_parent = this;
    child->_orderOfArrival = nextOrderOfArrival();
    Node* raw = child.get();
    insertChild(std::move(child));
    // Runs after the insertion, so the child's onEnter already sees its parent and siblings. If
    // this node is not running yet, its own onEnter will reach the child later.
    if (_running && !raw->_running) raw->onEnter();
    onChildrenChanged();
}

void Node::addChild(std::shared_ptr<Node> child, int localZOrder) {
    // Set before the insertion, because insertChild sorts by it.
    if (child) child->_localZOrder = localZOrder;
    addChild(std::move(child));
}

void Node::addChild(std::shared_ptr<Node> child, int localZOrder, int tag) {
    if (child) child->_tag = tag;
    addChild(std::move(child), localZOrder);
}

void Node::addChild(std::shared_ptr<Node> child, int localZOrder, std::string name) {
    if (child) child->_name = std::move(name);
    addChild(std::move(child), localZOrder);
}

std::shared_ptr<Node> Node::detachChild(size_t index, bool cleanupChild) {
    // The index must be in range. This share keeps the child alive after the list drops it.
    std::shared_ptr<Node> child = _children[index];
    // An onExit that removes its own node again would recurse; the outer removal finishes the job.
    if (child->_detaching) return child;
    child->_detaching = true;
    // Runs while the child is still attached, so exit callbacks can reach the parent and the
    // siblings.
    if (child->_running) child->onExit();
    child->_detaching = false;
    // Without cleanup the actions and timers of the subtree stay registered, which suits a node
    // about to be added elsewhere.
    if (cleanupChild) child->cleanup();
    // onExit may have rearranged our children (or removed this one already).
    auto it = std::find(_children.begin(), _children.end(), child);
    if (it == _children.end()) return child;
    _children.erase(it);
    child->_parent = nullptr;
    if (Director* d = Director::instanceIfAlive()) d->keepUntilSafePoint(child);
    onChildrenChanged();
    return child;
}

// Matches by address among the direct children only; null or a node that is not a child changes
// nothing.
void Node::removeChild(Node* child, bool cleanupChild) {
    if (!child) return;
    for (size_t i = 0; i < _children.size(); ++i) {
        if (_children[i].get() == child) {
            detachChild(i, cleanupChild);
            return;
        }
    }
}

void Node::removeChildByName(std::string_view name, bool cleanupChild) {
    removeChild(getChildByName(name), cleanupChild);
}

void Node::removeChildByTag(int tag, bool cleanupChild) {
    removeChild(getChildByTag(tag), cleanupChild);
}

void Node::removeAllChildren(bool cleanupChild) {
    // Each removal changes _children and may run callbacks. A child already removed by another's
    // onExit is no longer found and is skipped; one added meanwhile stays.
    auto copy = _children;
    for (auto& c : copy) removeChild(c.get(), cleanupChild);
}

void Node::removeFromParent(bool cleanupSelf) {
    if (_parent) _parent->removeChild(this, cleanupSelf);
}

// The first match in list order wins, so among equal names the child with the lowest z, then the
// earliest arrival, is returned.
Node* Node::getChildByName(std::string_view name) const {
    for (auto& c : _children) {
        if (c->_name == name) return c.get();
    }
    return nullptr;
}

Node* Node::getChildByTag(int tag) const {
    for (auto& c : _children) {
        if (c->_tag == tag) return c.get();
    }
    return nullptr;
}

// Searches depth first and does not test this node itself. A match inside an earlier child's
// subtree wins over a later direct child of the same name.
Node* Node::findByName(std::string_view name) const {
    for (auto& c : _children) {
        if (c->_name == name) return c.get();
        if (Node* n = c->findByName(name)) return n;
    }
    return nullptr;
}

// Turns a raw pointer into a share of the ownership; null when the node is not a direct child.
std::shared_ptr<Node> Node::childPtr(const Node* child) const {
    for (auto& c : _children) {
        if (c.get() == child) return c;
    }
    return nullptr;
}

// ---------------------------------------------------------------- running scene

void Node::onEnter() {
    // Set first, so that a child added by a callback below gets its onEnter from addChild at once.
    _running = true;
    auto copy = _children;  // an onEnter may add or remove siblings
    for (auto& c : copy) {
        // Skips a child that a sibling's onEnter has removed, or that has entered already.
        if (c->_parent == this && !c->_running) c->onEnter();
    }
    if (_onEnterCallback) {
        // Called through a copy, so a callback that replaces or clears _onEnterCallback does not
        // destroy the function being run.
        auto cb = _onEnterCallback;
        cb();
    }
}

// Mirrors onEnter: the node's own callback comes first, while the whole subtree still runs, then
// the children, and the flag is cleared last.
void Node::onExit() {
    if (_onExitCallback) {
        auto cb = _onExitCallback;
        cb();
    }
    auto copy = _children;
    for (auto& c : copy) {
        if (c->_parent == this && c->_running) c->onExit();
    }
    _running = false;
}

// ---------------------------------------------------------------- coordinates

AffineTransform Node::getNodeToParentTransform() const {
    // The position places the anchor point, not the corner. With width 100, anchor 0.5, scale 2
    // and x 300, the left edge is at 300 - 2 * 50 = 200 and the right one at 400.
    const float ax = _anchorPoint.x * _contentSize.width;
    const float ay = _anchorPoint.y * _contentSize.height;
    return {_scaleX, 0.f, 0.f, _scaleY, _position.x - _scaleX * ax, _position.y - _scaleY * ay};
}

AffineTransform Node::getNodeToWorldTransform() const {
    AffineTransform t = getNodeToParentTransform();
    // Each ancestor goes on the left, so its transform applies after those below it.
    for (const Node* p = _parent; p; p = p->_parent) t = p->getNodeToParentTransform() * t;
    return t;
}

Vec2 Node::convertToNodeSpace(Vec2 worldPoint) const {
    return getNodeToWorldTransform().inverse().apply(worldPoint);
}

Vec2 Node::convertToWorldSpace(Vec2 nodePoint) const {
    return getNodeToWorldTransform().apply(nodePoint);
}

Rect Node::getBoundingBox() const {
    return getNodeToParentTransform().applyRect({0, 0, _contentSize.width, _contentSize.height});
}

Rect Node::getWorldBoundingBox() const {
    return getNodeToWorldTransform().applyRect({0, 0, _contentSize.width, _contentSize.height});
}

// ---------------------------------------------------------------- actions and timers

Action* Node::runAction(std::shared_ptr<Action> action) {
    // Taken before the move empties action; the caller gets an observer, not a share.
    Action* raw = action.get();
    Director::getInstance().getActionManager().addAction(std::move(action), this);
    return raw;
}

void Node::stopAllActions() {
    Director::getInstance().getActionManager().removeAllActionsFromTarget(this);
}
void Node::stopAction(Action* action) {
    Director::getInstance().getActionManager().removeAction(action);
}
void Node::stopActionByTag(int tag) {
    Director::getInstance().getActionManager().removeActionByTag(tag, this);
}
Action* Node::getActionByTag(int tag) const {
    return Director::getInstance().getActionManager().getActionByTag(tag, this);
}
size_t Node::getNumberOfRunningActions() const {
    return Director::getInstance().getActionManager().numberOfRunningActionsInTarget(this);
}

// Passing this as the target ties the timer to the node, so cleanup and the destructor cancel it
// without the handle.
uint64_t Node::schedule(std::function<void(float)> callback, float interval) {
    return Director::getInstance().getScheduler().scheduleRepeating(std::move(callback), interval, this);
}

uint64_t Node::scheduleOnce(std::function<void(float)> callback, float delay) {
    return Director::getInstance().getScheduler().scheduleOnce(std::move(callback), delay, this);
}

void Node::unschedule(uint64_t handle) {
    Director::getInstance().getScheduler().cancel(handle);
}
void Node::unscheduleAllCallbacks() {
    Director::getInstance().getScheduler().cancelAllForTarget(this);
}

// Covers the whole subtree, whether or not it is running, and leaves the tree itself as it is.
void Node::cleanup() {
    stopAllActions();
    unscheduleAllCallbacks();
    auto copy = _children;
    for (auto& c : copy) c->cleanup();
}

// ---------------------------------------------------------------- copies

std::shared_ptr<Node> Node::cloneSelf() const {
    auto n = std::make_shared<Node>();
    n->copyNodeProperties(*this);
    return n;
}

// Leaves out the parent, the running state, the enter and exit callbacks, actions and timers, so a
// copy starts detached and idle.
void Node::copyNodeProperties(const Node& from) {
    _name = from._name;
    _tag = from._tag;
    _position = from._position;
    _anchorPoint = from._anchorPoint;
    _contentSize = from._contentSize;
    _scaleX = from._scaleX;
    _scaleY = from._scaleY;
    _visible = from._visible;
    _opacity = from._opacity;
    _color = from._color;
    _cascadeOpacity = from._cascadeOpacity;
    _cascadeColor = from._cascadeColor;
    _localZOrder = from._localZOrder;
    _layoutRule = from._layoutRule;
}

// cloneSelf is virtual, so each node is copied as its own type. Children are added in list order
// with their z already copied, which keeps equals in the same order.
std::shared_ptr<Node> Node::clone() const {
    auto copy = cloneSelf();
    for (auto& c : _children) copy->addChild(c->clone());
    return copy;
}

}  // namespace engine
