// The turn clock: the small countdown the table puts next to whoever has to act. It only counts
// and shows; it sends nothing, decides nothing and makes no sound. In the last WARN_SECONDS of a
// count its face pulses once a second and the warning function, if one is set, is told the
// second shown (the table plays a tick for the user's own clock).
//
// setClockTime(N) shows N at once, N-1 a second later and so on down to 1; N seconds after the
// call the face disappears and the end function, if one was given, is called once with 0. A new
// call replaces the running count, Reset() stops it, and so does leaving the scene. A negative
// time leaves a still face showing "0".
#pragma once

#include <functional>
#include <limits>
#include <memory>

#include "engine/Node.h"
#include "engine/Scheduler.h"
#include "tuk/common/Module.h"
#include "tuk/common/Value.h"

namespace engine::ui {
class TextAtlas;
}

namespace tuk {

class TukClockNode : public engine::Node {
public:
    static constexpr const char* RESOURCE_FILENAME = "ui/clock.csb";
    // The longest count the clock can hold (some 68 years); longer times count from here.
    static constexpr int MAX_CLOCK_TIME = std::numeric_limits<int>::max();

    using EndCallback = std::function<void(int remaining)>;
    using WarnCallback = std::function<void(int shown)>;
    // The seconds at the end of a count in which the clock warns.
    static constexpr int WARN_SECONDS = 5;
    static constexpr int PULSE_TAG = 0x7C10;  // the pulse action on the face

    // Loads the layout. Throws engine::LayoutError when it cannot be loaded or lacks an element.
    TukClockNode();
    static std::shared_ptr<TukClockNode> create() { return std::make_shared<TukClockNode>(); }
    const char* typeName() const override { return "TukClockNode"; }

    // Starts a count of `time` seconds, rounded to the nearest whole number, halves upward;
    // anything that is not a number counts as 0.
    void setClockTime(const Value& time, EndCallback backCallFunc = nullptr);
    // Stops the count: the face hidden, the label "0", the timer cancelled.
    void Reset();
    // Told of every warning second of every count from now on; nullptr for none.
    void SetWarning(WarnCallback warn) { _WarnCallFunc = std::move(warn); }

    void onExit() override;

    // Idle or counting, and the seconds left to show.
    bool IsCounting() const { return _Scheduler != 0; }
    int GetLeftTime() const { return _LeftTime; }

    // Elements of the layout: the face, and the digits inside it.
    engine::Node* _ClockBg = nullptr;
    engine::ui::TextAtlas* _TimerNumTa = nullptr;

private:
    void Tick();
    void Warn(int shown);
    void SetLabel(int seconds);

    engine::TimerHandle _Scheduler = 0;
    int _LeftTime = 0;
    EndCallback _BackCallFunc;
    WarnCallback _WarnCallFunc;
};

// The module object of "tuk/views/TukClockNode".
struct TukClockNodeModule : Module {
    static constexpr const char* KEY = "tuk/views/TukClockNode";
};

}  // namespace tuk
