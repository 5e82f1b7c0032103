// Timed changes of a node: moves, fades, scaling, waits, and their sequences and spawns, plus
// instant steps (call a function, show, hide, remove the node). An action runs on one node through
// the director's action manager, which steps it once per tick while the node is in the running
// scene.
//
// Timing is exact in ticked time: an action started between ticks (or during a tick, which counts
// as its end) consumes the dt of every following tick, and finishes on the tick at which its
// duration has been ticked, where it applies its end state exactly (target position, target
// opacity). Elapsed time is kept in double and compared with a small tolerance, so a 0.12 s fade
// ticked in 0.01 s steps ends on the 12th tick, and a Spawn ends with its longest part.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/Types.h"

namespace engine {

class Node;

class Action {
public:
    static constexpr int INVALID_TAG = -1;
    virtual ~Action() = default;

    // Binds the action to its node and resets it to its beginning.
    virtual void startWithTarget(Node* target);
    // Unbinds; the action will not be stepped again.
    virtual void stop();
    virtual bool isDone() const = 0;
    // Advances by dt seconds of ticked time.
    virtual void step(float dt) = 0;

    Node* getTarget() const { return _target; }
    int getTag() const { return _tag; }
    void setTag(int tag) { _tag = tag; }

protected:
    Node* _target = nullptr;
    int _tag = INVALID_TAG;
};

// An action with a duration (0 for the instant ones). Sequence and Spawn drive their parts through
// update(t) with t from 0 to 1.
class FiniteTimeAction : public Action {
public:
    float getDuration() const { return _duration; }
    // Sets the state at progress t in [0, 1]; update(1) is the end state.
    virtual void update(float t) = 0;

protected:
    explicit FiniteTimeAction(float duration) : _duration(duration < 0 ? 0 : duration) {}
    float _duration;
};

class ActionInterval : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    bool isDone() const override;
    void step(float dt) override;
    double getElapsed() const { return _elapsed; }

protected:
    explicit ActionInterval(float duration) : FiniteTimeAction(duration) {}
    double _elapsed = 0;
};

class ActionInstant : public FiniteTimeAction {
public:
    void startWithTarget(Node* target) override;
    bool isDone() const override { return _done; }
    void step(float dt) override;

protected:
    ActionInstant() : FiniteTimeAction(0) {}
    bool _done = false;
};

using ActionPtr = std::shared_ptr<FiniteTimeAction>;

class MoveBy : public ActionInterval {
public:
    static std::shared_ptr<MoveBy> create(float duration, Vec2 delta);
    MoveBy(float duration, Vec2 delta) : ActionInterval(duration), _delta(delta) {}
    void startWithTarget(Node* target) override;
    void update(float t) override;

protected:
    Vec2 _delta;
    Vec2 _start;
};

class MoveTo : public MoveBy {
public:
    static std::shared_ptr<MoveTo> create(float duration, Vec2 to);
    MoveTo(float duration, Vec2 to) : MoveBy(duration, {}), _to(to) {}
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    Vec2 _to;
};

class FadeTo : public ActionInterval {
public:
    static std::shared_ptr<FadeTo> create(float duration, uint8_t opacity);
    FadeTo(float duration, uint8_t opacity) : ActionInterval(duration), _to(opacity) {}
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    uint8_t _to;
    uint8_t _from = 0;
};

struct FadeIn {
    static std::shared_ptr<FadeTo> create(float duration) { return FadeTo::create(duration, 255); }
};
struct FadeOut {
    static std::shared_ptr<FadeTo> create(float duration) { return FadeTo::create(duration, 0); }
};

class ScaleTo : public ActionInterval {
public:
    static std::shared_ptr<ScaleTo> create(float duration, float scale) {
        return create(duration, scale, scale);
    }
    static std::shared_ptr<ScaleTo> create(float duration, float sx, float sy);
    ScaleTo(float duration, float sx, float sy) : ActionInterval(duration), _toX(sx), _toY(sy) {}
    void startWithTarget(Node* target) override;
    void update(float t) override;

private:
    float _toX, _toY, _fromX = 1, _fromY = 1;
};

class DelayTime : public ActionInterval {
public:
    static std::shared_ptr<DelayTime> create(float duration);
    explicit DelayTime(float duration) : ActionInterval(duration) {}
    void update(float) override {}
};

// Runs its parts one after the other; instant parts run the moment they are reached.
class Sequence : public ActionInterval {
public:
    static std::shared_ptr<Sequence> create(std::vector<ActionPtr> actions);
    static std::shared_ptr<Sequence> create(std::initializer_list<ActionPtr> actions) {
        return create(std::vector<ActionPtr>(actions));
    }
    explicit Sequence(std::vector<ActionPtr> actions);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    std::vector<ActionPtr> _actions;
    std::vector<double> _starts;  // start time of each part
    size_t _current = 0;
    bool _currentStarted = false;
};

// Runs its parts at the same time; done when the longest is.
class Spawn : public ActionInterval {
public:
    static std::shared_ptr<Spawn> create(std::vector<ActionPtr> actions);
    static std::shared_ptr<Spawn> create(std::initializer_list<ActionPtr> actions) {
        return create(std::vector<ActionPtr>(actions));
    }
    explicit Spawn(std::vector<ActionPtr> actions);
    void startWithTarget(Node* target) override;
    void stop() override;
    void update(float t) override;

private:
    std::vector<ActionPtr> _actions;
    std::vector<bool> _finished;
};

// Runs an interval action again and again; the time left over at each end carries into the next
// round. Never done.
class RepeatForever : public Action {
public:
    static std::shared_ptr<RepeatForever> create(std::shared_ptr<ActionInterval> inner);
    explicit RepeatForever(std::shared_ptr<ActionInterval> inner) : _inner(std::move(inner)) {}
    void startWithTarget(Node* target) override;
    void stop() override;
    bool isDone() const override { return false; }
    void step(float dt) override;

private:
    std::shared_ptr<ActionInterval> _inner;
};

class CallFunc : public ActionInstant {
public:
    static std::shared_ptr<CallFunc> create(std::function<void()> f);
    explicit CallFunc(std::function<void()> f) : _func(std::move(f)) {}
    void update(float t) override;

private:
    std::function<void()> _func;
};

class Show : public ActionInstant {
public:
    static std::shared_ptr<Show> create() { return std::make_shared<Show>(); }
    void update(float t) override;
};

class Hide : public ActionInstant {
public:
    static std::shared_ptr<Hide> create() { return std::make_shared<Hide>(); }
    void update(float t) override;
};

// Removes the node from its parent (with cleanup, which stops this very action).
class RemoveSelf : public ActionInstant {
public:
    static std::shared_ptr<RemoveSelf> create() { return std::make_shared<RemoveSelf>(); }
    void update(float t) override;
};

// Steps the actions of every node. Owned by the director.
class ActionManager {
public:
    void addAction(std::shared_ptr<Action> action, Node* target);
    void removeAction(Action* action);
    void removeAllActionsFromTarget(const Node* target);
    void removeActionByTag(int tag, const Node* target);
    void removeAll();
    Action* getActionByTag(int tag, const Node* target) const;
    size_t numberOfRunningActionsInTarget(const Node* target) const;

    // Director only.
    void update(float dt);
    // Director only: while held, new actions wait (they are stepped from the next tick).
    void holdNewActions(bool hold);

private:
    struct Entry {
        std::shared_ptr<Action> action;
        Node* target = nullptr;
        bool removed = false;
    };
    void purge();
    // Marks an entry removed, and no longer counted on its node (Node::_actionEntries).
    void markRemoved(Entry& e);

    std::vector<Entry> _entries;
    std::vector<Entry> _pending;  // added while held or updating; stepped from the next tick
    bool _updating = false;
    bool _holding = false;
    bool _purgeDue = false;  // an entry is marked removed
};

}  // namespace engine
