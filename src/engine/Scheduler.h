// Timers of the main thread, advanced only by the director's tick. A timer fires after whole
// intervals of ticked time: a 1 s repeating timer fires on the ticks at which 1, 2, 3 s have been
// ticked since it was scheduled (several times in one tick if one tick spans several intervals).
// Time is accumulated in double with a small tolerance, so sixty ticks of 1/60 s make one second.
//
// A timer scheduled during a tick starts counting from the next tick; a 0 s one-shot therefore
// fires on the next tick, never inside the call that scheduled it. Timers bound to a node count
// and fire only while that node is in the running scene, and die with it. Cancelling is safe at
// any time, including from inside the timer's own callback: a cancelled timer never fires again.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace engine {

class Node;

using TimerHandle = uint64_t;  // 0 is no timer

class Scheduler {
public:
    using Callback = std::function<void(float dt)>;
    static constexpr unsigned REPEAT_FOREVER = ~0u;

    // The general form: fires after `delay` (or `interval` when delay < 0), then every `interval`
    // for `repeat` more times (REPEAT_FOREVER: until cancelled). interval 0: every tick.
    TimerHandle schedule(Callback cb, float interval, unsigned repeat, float delay, Node* target = nullptr);
    TimerHandle scheduleRepeating(Callback cb, float interval, Node* target = nullptr) {
        return schedule(std::move(cb), interval, REPEAT_FOREVER, -1.f, target);
    }
    TimerHandle scheduleEveryFrame(Callback cb, Node* target = nullptr) {
        return schedule(std::move(cb), 0.f, REPEAT_FOREVER, -1.f, target);
    }
    TimerHandle scheduleOnce(Callback cb, float delay, Node* target = nullptr) {
        return schedule(std::move(cb), delay, 0, delay, target);
    }

    // Unknown or already finished handles are ignored.
    void cancel(TimerHandle handle);
    void cancelAllForTarget(const Node* target);
    void cancelAll();
    bool isScheduled(TimerHandle handle) const;
    size_t timerCount() const;

    // Director only: advance every live timer by dt.
    void update(float dt);
    // Director only: while held, new timers wait (they start counting from the next tick).
    void holdNewTimers(bool hold);

private:
    struct Timer {
        TimerHandle handle = 0;
        Callback callback;
        Node* target = nullptr;
        double interval = 0;
        double firstDelay = 0;
        double elapsed = 0;
        unsigned remaining = 0;  // firings left; REPEAT_FOREVER = endless
        bool fired = false;
        bool cancelled = false;
    };
    // Marks the timer cancelled (it never fires again) for the next purge.
    void retire(Timer& t);
    void purge();

    std::vector<Timer> _timers;
    std::vector<Timer> _pending;  // scheduled while held or updating; join afterwards
    TimerHandle _nextHandle = 1;
    bool _updating = false;
    bool _holding = false;
    bool _purgeDue = false;  // a timer is marked cancelled
};

}  // namespace engine
