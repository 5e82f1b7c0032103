/*
 * Reads the system clock as local time, giving 0:00 when the conversion fails.
 */
#include "host/AppDelegateBase.h"

#include <ctime>

namespace host {

TimeOfDay AppDelegateBase::getLocalTime() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (!localtime_r(&now, &local)) return {};
    return {local.tm_hour, local.tm_min};
}

}  // namespace host
