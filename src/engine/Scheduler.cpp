#include "engine/Scheduler.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <exception>

#include "engine/Node.h"

namespace engine {

namespace {
// Ticked time is a sum of float steps; this much slack absorbs their rounding so that a timer
// does not slip one tick late.
constexpr double kTimeEpsilon = 1e-5;
}  // namespace

TimerHandle Scheduler::schedule(Callback cb, float interval, unsigned repeat, float delay, Node* target) {
    if (!cb) return 0;
    Timer t;
    t.handle = _nextHandle++;
    t.callback = std::move(cb);
    t.target = target;
    t.interval = std::max(0.0, double(interval));
    t.firstDelay = delay < 0 ? t.interval : double(delay);
    t.remaining = repeat == REPEAT_FOREVER ? REPEAT_FOREVER : repeat + 1;
    const TimerHandle handle = t.handle;
    (_updating || _holding ? _pending : _timers).push_back(std::move(t));
    return handle;
}

void Scheduler::cancel(TimerHandle handle) {
    if (handle == 0) return;
    for (auto* list : {&_timers, &_pending}) {
        for (auto& t : *list) {
            if (t.handle == handle) {
                retire(t);
                if (!_updating) purge();
                return;
            }
        }
    }
}

void Scheduler::cancelAllForTarget(const Node* target) {
    if (!target) return;
    for (auto* list : {&_timers, &_pending}) {
        for (auto& t : *list) {
            if (t.target == target) retire(t);
        }
    }
    if (!_updating) purge();
}

void Scheduler::cancelAll() {
    for (auto* list : {&_timers, &_pending}) {
        for (auto& t : *list) retire(t);
    }
    if (!_updating) purge();
}

bool Scheduler::isScheduled(TimerHandle handle) const {
    for (auto* list : {&_timers, &_pending}) {
        for (auto& t : *list) {
            if (t.handle == handle) return !t.cancelled;
        }
    }
    return false;
}

size_t Scheduler::timerCount() const {
    size_t n = 0;
    for (auto* list : {&_timers, &_pending}) {
        n += std::count_if(list->begin(), list->end(), [](const Timer& t) { return !t.cancelled; });
    }
    return n;
}

void Scheduler::retire(Timer& t) {
    t.cancelled = true;
    _purgeDue = true;
    // While the timers are being updated the callback may be the one running: it goes with the
    // timer, when the update is over.
    if (!_updating) t.callback = nullptr;
}

void Scheduler::purge() {
    if (!_purgeDue) return;  // a tick where no timer ended or was cancelled walks nothing
    _purgeDue = false;
    std::erase_if(_timers, [](const Timer& t) { return t.cancelled; });
    std::erase_if(_pending, [](const Timer& t) { return t.cancelled; });
}

void Scheduler::update(float dt) {
    // An update from inside a callback (a tick run within a tick) leaves the list to the outer
    // one, whose callback is running in place.
    const bool outer = _updating;
    _updating = true;
    // Index loop: callbacks may schedule (into _pending) or cancel (flags only) while we walk.
    for (size_t i = 0; i < _timers.size(); ++i) {
        if (_timers[i].cancelled) continue;
        if (_timers[i].target && !_timers[i].target->isRunning()) continue;
        _timers[i].elapsed += dt;
        // Fire as many times as the ticked time covers; re-read the entry after every callback
        // because the callback may have cancelled it.
        while (!_timers[i].cancelled) {
            Timer& t = _timers[i];
            const double due = t.fired ? t.interval : t.firstDelay;
            if (t.elapsed + kTimeEpsilon < due) break;
            const bool everyFrame = due <= 0.0;
            t.elapsed = everyFrame ? 0.0 : t.elapsed - due;
            t.fired = true;
            // The last firing retires the timer before its callback runs, so the callback sees
            // it as no longer scheduled.
            if (t.remaining != REPEAT_FOREVER && --t.remaining == 0) {
                t.cancelled = true;
                _purgeDue = true;
            }
            const bool finished = t.cancelled;
            const float firedDt = everyFrame ? dt : float(due);
            try {
                // Called in place: while updating, _timers neither grows (new timers wait in
                // _pending) nor shrinks, and a cancelled callback is kept until the end.
                t.callback(firedDt);
            } catch (const std::exception& e) {
                spdlog::error("timer {}: callback failed: {}", _timers[i].handle, e.what());
            }
            if (everyFrame || finished) break;
        }
    }
    _updating = outer;
    if (outer) return;
    purge();
    if (!_holding) holdNewTimers(false);
}

void Scheduler::holdNewTimers(bool hold) {
    _holding = hold;
    if (hold || _updating) return;
    for (auto& t : _pending) _timers.push_back(std::move(t));
    _pending.clear();
}

}  // namespace engine
