// The app delegate: the device services the table shows (battery level, local time of day,
// users' faces).
#pragma once

#include <string>
#include <string_view>

#include "host/HostServices.h"

namespace host {

// A local time of day, 24-hour.
struct TimeOfDay {
    int hour = 0;    // 0 to 23
    int minute = 0;  // 0 to 59
};

class AppDelegateBase {
public:
    static constexpr std::string_view kServiceName = "AppDelegateBase";

    virtual ~AppDelegateBase() = default;

    // Per cent, 0 to 100.
    virtual int getBatteryLevel() const = 0;
    // The device's local time of day; by default the system clock's.
    virtual TimeOfDay getLocalTime() const;
    // The file name of the face image to show for a user's custom face and face id
    // (GameUser::GetCustomFace, GetFaceId).
    virtual std::string loadFace(std::string_view customFace, int faceId) const = 0;

    // The installed delegate; throws HostNotInstalled when there is none.
    static AppDelegateBase& getInstance() { return HostService<AppDelegateBase>::get(); }
    static AppDelegateBase* setInstance(AppDelegateBase* delegate) {
        return HostService<AppDelegateBase>::install(delegate);
    }
};

}  // namespace host
