/*
 * Changes nodes over time: an action is bound to a node, stepped with the time passed, and sets
 * the node's state for its progress from 0 to 1. Sequence and Spawn call update on their parts
 * directly, so the parts' own clocks stay unused. The manager starts an action when it is added
 * and steps it on later ticks until it is done, throws or is removed. Code run by an action may
 * remove actions or its own node, so stop clears the target, and entries are marked first and
 * erased once no update is walking them.
 */
#include "engine/Action.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>
#include <exception>

#include "engine/Node.h"

namespace engine {

namespace {
// Elapsed time is a sum of float steps; this slack keeps an action from running one tick past its
// duration because of their rounding.
constexpr double kTimeEpsilon = 1e-5;

float progress(double elapsed, float duration) {
    if (duration <= 0.f || elapsed + kTimeEpsilon >= duration) return 1.f;
    return float(std::clamp(elapsed / duration, 0.0, 1.0));
}
}  // namespace

// ---------------------------------------------------------------- base classes

void Action::startWithTarget(Node* target) {
    _target = target;
}
void Action::stop() {
    _target = nullptr;
}

void ActionInterval::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _elapsed = 0;
}

// Uses the same slack as progress, so the step after which this turns true has already applied
// update(1).
bool ActionInterval::isDone() const {
    return _elapsed + kTimeEpsilon >= _duration;
}

void ActionInterval::step(float dt) {
    _elapsed += dt;
    update(progress(_elapsed, _duration));
}

void ActionInstant::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    _done = false;
}

void ActionInstant::step(float) {
    _done = true;
    update(1.f);
}

// ---------------------------------------------------------------- moves, fades, scale, delay

std::shared_ptr<MoveBy> MoveBy::create(float duration, Vec2 delta) {
    return std::make_shared<MoveBy>(duration, delta);
}

// The start is read here and not at creation, so the move begins wherever the node stands when its
// turn comes.
void MoveBy::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _start = target ? target->getPosition() : Vec2{};
}

void MoveBy::update(float t) {
    if (_target) _target->setPosition(t >= 1.f ? _start + _delta : _start + _delta * t);
}

std::shared_ptr<MoveTo> MoveTo::create(float duration, Vec2 to) {
    return std::make_shared<MoveTo>(duration, to);
}

// The base call must come first, as it reads the _start that the delta is taken from.
void MoveTo::startWithTarget(Node* target) {
    MoveBy::startWithTarget(target);
    _delta = _to - _start;
}

void MoveTo::update(float t) {
    // The end is the target itself, not start + delta, which could differ in the last bit.
    if (_target) _target->setPosition(t >= 1.f ? _to : _start + _delta * t);
}

std::shared_ptr<FadeTo> FadeTo::create(float duration, uint8_t opacity) {
    return std::make_shared<FadeTo>(duration, opacity);
}

void FadeTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _from = target ? target->getOpacity() : 0;
}

void FadeTo::update(float t) {
    if (!_target) return;
    if (t >= 1.f) {
        _target->setOpacity(_to);
        return;
    }
    // From 255 to 0 at t = 0.25 this gives 191.25, which is rounded to 191 below.
    const float v = float(_from) + (float(_to) - float(_from)) * t;
    _target->setOpacity(uint8_t(std::lround(std::clamp(v, 0.f, 255.f))));
}

std::shared_ptr<ScaleTo> ScaleTo::create(float duration, float sx, float sy) {
    return std::make_shared<ScaleTo>(duration, sx, sy);
}

void ScaleTo::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    if (target) _fromX = target->getScaleX(), _fromY = target->getScaleY();
}

void ScaleTo::update(float t) {
    if (!_target) return;
    if (t >= 1.f)
        _target->setScale(_toX, _toY);
    else
        _target->setScale(_fromX + (_toX - _fromX) * t, _fromY + (_toY - _fromY) * t);
}

std::shared_ptr<DelayTime> DelayTime::create(float duration) {
    return std::make_shared<DelayTime>(duration);
}

// ---------------------------------------------------------------- composites

std::shared_ptr<Sequence> Sequence::create(std::vector<ActionPtr> actions) {
    return std::make_shared<Sequence>(std::move(actions));
}

namespace {
std::vector<ActionPtr> withoutNulls(std::vector<ActionPtr> v) {
    std::erase(v, nullptr);
    return v;
}
float sumOfDurations(const std::vector<ActionPtr>& v) {
    double sum = 0;
    for (auto& a : v) sum += a ? a->getDuration() : 0.f;
    return float(sum);
}
float maxOfDurations(const std::vector<ActionPtr>& v) {
    float m = 0;
    for (auto& a : v) m = std::max(m, a ? a->getDuration() : 0.f);
    return m;
}
}  // namespace

// The base class is initialised first, so the durations are summed before the vector is moved
// from. Parts of 0.2, 0 and 0.3 s get the starts 0, 0.2 and 0.2.
Sequence::Sequence(std::vector<ActionPtr> actions)
    : ActionInterval(sumOfDurations(actions)), _actions(withoutNulls(std::move(actions))) {
    double at = 0;
    for (auto& a : _actions) {
        _starts.push_back(at);
        at += a->getDuration();
    }
}

// Parts are not started here but when they are reached, so a part reads the node's state as the
// previous one left it.
void Sequence::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _current = 0;
    _currentStarted = false;
}

// Only a started part is stopped. Moving _current to the end and clearing the target also ends an
// update loop that this call came from.
void Sequence::stop() {
    if (_current < _actions.size() && _currentStarted) _actions[_current]->stop();
    _current = _actions.size();
    ActionInterval::stop();
}

// Finishes the parts whose time is up, each brought to its end state, then sets the progress of
// the one under way. With parts of 0.2, 0 and 0.3 s at t = 0.5, now is 0.25: the first two finish
// in this call and the third gets 0.05 / 0.3, about 0.17. A long tick thus skips no instant part.
void Sequence::update(float t) {
    const double now = t >= 1.f ? double(_duration) : double(t) * _duration;
    while (_target && _current < _actions.size()) {
        ActionPtr part = _actions[_current];  // a part may stop us, and with us drop nothing
        if (!_currentStarted) {
            part->startWithTarget(_target);
            _currentStarted = true;
        }
        const double local = now - _starts[_current];
        const float d = part->getDuration();
        if (t >= 1.f || local + kTimeEpsilon >= d) {
            part->update(1.f);
            if (!_target) return;  // the part removed our node, which stopped us
            part->stop();
            ++_current;
            _currentStarted = false;
            continue;
        }
        part->update(float(std::clamp(local / d, 0.0, 1.0)));
        return;
    }
}

std::shared_ptr<Spawn> Spawn::create(std::vector<ActionPtr> actions) {
    return std::make_shared<Spawn>(std::move(actions));
}

Spawn::Spawn(std::vector<ActionPtr> actions)
    : ActionInterval(maxOfDurations(actions)), _actions(withoutNulls(std::move(actions))) {}

// Unlike Sequence, this starts the parts together, before one of them has been updated, so they
// read the same node state.
void Spawn::startWithTarget(Node* target) {
    ActionInterval::startWithTarget(target);
    _finished.assign(_actions.size(), false);
    for (auto& a : _actions) a->startWithTarget(target);
}

// Parts that ended were stopped by update and are not stopped again. The size test covers a stop
// before the first start, when _finished is still empty.
void Spawn::stop() {
    for (size_t i = 0; i < _actions.size(); ++i) {
        if (i < _finished.size() && !_finished[i]) _actions[i]->stop();
    }
    _finished.assign(_actions.size(), true);
    ActionInterval::stop();
}

// With parts of 0.1 and 0.4 s at t = 0.5, now is 0.2: the short part is ended and the long one
// gets 0.5.
void Spawn::update(float t) {
    const double now = t >= 1.f ? double(_duration) : double(t) * _duration;
    for (size_t i = 0; i < _actions.size() && _target; ++i) {
        if (_finished[i]) continue;
        ActionPtr part = _actions[i];
        const float d = part->getDuration();
        if (t >= 1.f || now + kTimeEpsilon >= d) {
            part->update(1.f);
            if (!_target) return;
            _finished[i] = true;
            part->stop();
        } else {
            part->update(float(std::clamp(now / d, 0.0, 1.0)));
        }
    }
}

std::shared_ptr<RepeatForever> RepeatForever::create(std::shared_ptr<ActionInterval> inner) {
    return std::make_shared<RepeatForever>(std::move(inner));
}

void RepeatForever::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    if (_inner) _inner->startWithTarget(target);
}

void RepeatForever::stop() {
    if (_inner) _inner->stop();
    Action::stop();
}

void RepeatForever::step(float dt) {
    if (!_inner || !_target) return;
    _inner->step(dt);
    // The step may have run code that stopped this action, which clears _target; going on would
    // restart the inner action on a null node.
    if (!_target || !_inner->isDone()) return;
    // Read before the restart, which sets the elapsed time to 0: an inner action of 0.5 s at 0.53
    // leaves 0.03 for the next round.
    const double left = _inner->getElapsed() - _inner->getDuration();
    _inner->startWithTarget(_target);
    // Carry the overshoot into the next round; a zero-length inner action restarts once a tick.
    if (left > kTimeEpsilon && _inner->getDuration() > 0) _inner->step(float(left));
}

// ---------------------------------------------------------------- instants

std::shared_ptr<CallFunc> CallFunc::create(std::function<void()> f) {
    return std::make_shared<CallFunc>(std::move(f));
}

void CallFunc::update(float) {
    if (!_func) return;
    auto f = _func;  // the call may stop and drop this action
    f();
}

void Show::update(float) {
    if (_target) _target->setVisible(true);
}

void Hide::update(float) {
    if (_target) _target->setVisible(false);
}

void RemoveSelf::update(float) {
    if (_target) _target->removeFromParent(true);
}

// ---------------------------------------------------------------- manager

void ActionManager::addAction(std::shared_ptr<Action> action, Node* target) {
    if (!action || !target) return;
    // The action takes its starting state from the node now, though its first step waits for a
    // later update.
    action->startWithTarget(target);
    ++target->_actionEntries;
    (_updating || _holding ? _pending : _entries).push_back({std::move(action), target, false});
}

void ActionManager::removeAction(Action* action) {
    for (auto* list : {&_entries, &_pending}) {
        for (auto& e : *list) {
            if (!e.removed && e.action.get() == action) {
                // Marking before stop() keeps code run by the stop from finding this entry again,
                // and the copy keeps the action alive if a purge erases the entry meanwhile. The
                // reference e must not be used after the stop.
                markRemoved(e);
                auto keep = e.action;
                keep->stop();
                if (!_updating) purge();
                return;
            }
        }
    }
}

void ActionManager::removeAllActionsFromTarget(const Node* target) {
    if (!target || target->_actionEntries == 0) return;
    // Collect first: stopping an action may run code that touches the lists.
    std::vector<std::shared_ptr<Action>> stopped;
    for (auto* list : {&_entries, &_pending}) {
        for (auto& e : *list) {
            if (!e.removed && e.target == target) {
                markRemoved(e);
                stopped.push_back(e.action);
            }
        }
    }
    for (auto& a : stopped) a->stop();
    if (!_updating) purge();
}

// Takes off one action, the first match, looking through _entries before _pending; others with the
// same tag go on running.
void ActionManager::removeActionByTag(int tag, const Node* target) {
    for (auto* list : {&_entries, &_pending}) {
        for (auto& e : *list) {
            if (!e.removed && e.target == target && e.action->getTag() == tag) {
                markRemoved(e);
                auto keep = e.action;
                keep->stop();
                if (!_updating) purge();
                return;
            }
        }
    }
}

void ActionManager::removeAll() {
    std::vector<std::shared_ptr<Action>> stopped;
    for (auto* list : {&_entries, &_pending}) {
        for (auto& e : *list) {
            if (e.removed) continue;
            stopped.push_back(e.action);
            markRemoved(e);
        }
    }
    for (auto& a : stopped) a->stop();
    if (!_updating) purge();
}

// The node's count drops at the mark and not at the purge, so the lookups that return early on a
// count of 0 see the removal at once.
void ActionManager::markRemoved(Entry& e) {
    e.removed = true;
    _purgeDue = true;
    --e.target->_actionEntries;
}

Action* ActionManager::getActionByTag(int tag, const Node* target) const {
    if (!target || target->_actionEntries == 0) return nullptr;  // most nodes run none
    for (auto* list : {&_entries, &_pending}) {
        for (auto& e : *list) {
            if (!e.removed && e.target == target && e.action->getTag() == tag) return e.action.get();
        }
    }
    return nullptr;
}

size_t ActionManager::numberOfRunningActionsInTarget(const Node* target) const {
    if (!target || target->_actionEntries == 0) return 0;
    size_t n = 0;
    for (auto* list : {&_entries, &_pending}) {
        for (auto& e : *list) n += (!e.removed && e.target == target) ? 1 : 0;
    }
    return n;
}

void ActionManager::purge() {
    if (!_purgeDue) return;  // a tick where no action ended or was removed walks nothing
    _purgeDue = false;
    std::erase_if(_entries, [](const Entry& e) { return e.removed; });
    std::erase_if(_pending, [](const Entry& e) { return e.removed; });
}

// The index loop relies on _entries neither growing nor shrinking while _updating is set. Actions
// of a node that is not running are passed over without a step, so they resume where they stood. A
// std::exception ends just the action that threw it.
void ActionManager::update(float dt) {
    _updating = true;
    for (size_t i = 0; i < _entries.size(); ++i) {
        if (_entries[i].removed || !_entries[i].target->isRunning()) continue;
        // Alive through its own step without a reference of its own: while updating, entries
        // are only marked removed (purged afterwards) and new ones wait in _pending, so the list
        // keeps holding it.
        Action* action = _entries[i].action.get();
        try {
            action->step(dt);
        } catch (const std::exception& e) {
            spdlog::error("action: step failed: {}", e.what());
            markRemoved(_entries[i]);
            action->stop();
            continue;
        }
        if (!_entries[i].removed && action->isDone()) {
            markRemoved(_entries[i]);
            action->stop();
        }
    }
    _updating = false;
    purge();
    if (!_holding) holdNewActions(false);
}

// Releasing the hold moves the waiting entries behind those already running, in the order they
// were added. During an update the move is put off, as growing _entries could reallocate it under
// the loop.
void ActionManager::holdNewActions(bool hold) {
    _holding = hold;
    if (hold || _updating) return;
    for (auto& e : _pending) _entries.push_back(std::move(e));
    _pending.clear();
}

}  // namespace engine
