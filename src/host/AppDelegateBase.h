// The app delegate: the device services the table shows (battery level, users' faces).
#pragma once

#include <string>
#include <string_view>

#include "host/HostServices.h"

namespace host {

class AppDelegateBase {
public:
    static constexpr std::string_view kServiceName = "AppDelegateBase";

    virtual ~AppDelegateBase() = default;

    // Per cent, 0 to 100.
    virtual int getBatteryLevel() const = 0;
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
