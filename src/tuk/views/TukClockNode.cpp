#include "tuk/views/TukClockNode.h"

#include <cmath>
#include <string>

#include "engine/Action.h"
#include "engine/LayoutBinder.h"
#include "engine/Text.h"

namespace tuk {

namespace {

// Rounded to the nearest whole number, halves upward, within the clock's range; 0 for anything
// but a number.
int wholeSeconds(const Value& v) {
    if (!v.isNumber()) return 0;
    const double d = v.toNumber();
    if (std::isnan(d)) return 0;
    const double r = std::floor(d + 0.5);
    if (r >= double(TukClockNode::MAX_CLOCK_TIME)) return TukClockNode::MAX_CLOCK_TIME;
    if (r < -1) return -1;  // every negative time is the same still clock
    return int(r);
}

}  // namespace

TukClockNode::TukClockNode() {
    auto root = engine::LayoutLoader::createNode(RESOURCE_FILENAME);
    engine::LayoutBinder(*root, RESOURCE_FILENAME)
        .bind({engine::LayoutBinder::Bound("clock_bg", nullptr, _ClockBg),
               engine::LayoutBinder::Bound("timer_num_ta", "clock_bg", _TimerNumTa)});
    addChild(std::move(root));
    Reset();
}

void TukClockNode::SetLabel(int seconds) {
    _TimerNumTa->setString(std::to_string(seconds));
}

void TukClockNode::Reset() {
    _ClockBg->stopActionByTag(PULSE_TAG);
    _ClockBg->setScale(1.f);
    _ClockBg->setVisible(false);
    SetLabel(0);
    if (_Scheduler != 0) {
        unschedule(_Scheduler);
        _Scheduler = 0;
    }
    _LeftTime = 0;
    _BackCallFunc = nullptr;
}

void TukClockNode::setClockTime(const Value& time, EndCallback backCallFunc) {
    const int seconds = wholeSeconds(time);
    Reset();
    _BackCallFunc = std::move(backCallFunc);
    _ClockBg->setVisible(true);
    if (seconds < 0) return;  // a still clock at "0"
    _LeftTime = seconds;
    _Scheduler = schedule([this](float) { Tick(); }, 1.f);
    Tick();
}

void TukClockNode::Tick() {
    if (_LeftTime <= 0) {
        // The end function may start the next count at once: take it out before calling it.
        EndCallback done = std::move(_BackCallFunc);
        _BackCallFunc = nullptr;
        Reset();
        if (done) done(0);
        return;
    }
    SetLabel(_LeftTime);
    if (_LeftTime <= WARN_SECONDS) Warn(_LeftTime);
    --_LeftTime;
}

void TukClockNode::Warn(int shown) {
    _ClockBg->stopActionByTag(PULSE_TAG);
    _ClockBg->setScale(1.f);
    auto pulse =
        engine::Sequence::create({engine::ScaleTo::create(0.12f, 1.3f), engine::ScaleTo::create(0.18f, 1.f)});
    pulse->setTag(PULSE_TAG);
    _ClockBg->runAction(std::move(pulse));
    // A copy: the function may set another.
    if (WarnCallback warn = _WarnCallFunc) warn(shown);
}

void TukClockNode::onExit() {
    Node::onExit();
    Reset();
}

}  // namespace tuk
