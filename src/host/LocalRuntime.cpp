/*
 * Supplies the table client's battery level, clock and face image path, using an injected source
 * where one is set and a default otherwise.
 */
#include "host/LocalRuntime.h"

#include <fmt/format.h>
#include <algorithm>

namespace host {

int LocalAppDelegate::getBatteryLevel() const {
    if (!_battery) return 100;
    return std::clamp(_battery(), 0, 100);
}

TimeOfDay LocalAppDelegate::getLocalTime() const {
    if (!_clock) return AppDelegateBase::getLocalTime();
    const TimeOfDay t = _clock();
    return {std::clamp(t.hour, 0, 23), std::clamp(t.minute, 0, 59)};
}

std::string LocalAppDelegate::loadFace(std::string_view customFace, int faceId) const {
    if (!customFace.empty()) return std::string(customFace);
    // A negative id still picks one of the ten faces.
    const int n = ((faceId % 10) + 10) % 10;
    // For -3, the inner remainder is -3 and adding 10 gives face 7; 12 gives face 2.
    return fmt::format("images/Face/face_{}.png", n);
}

}  // namespace host
