// The services of the machine the table client runs on, whichever hall it plays against (the
// embedded one or a server): the app runtime (the way back to the hall, and the room session of
// the visit) and the app delegate (battery level, face images). LocalServices installs both for
// its lifetime.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "host/AppDelegateBase.h"
#include "host/GameAppRuntime.h"
#include "host/HostServices.h"

namespace host {

class LocalRuntime final : public GameAppRuntime {
public:
    // Exit only records the request: whoever runs the visit ends it after the current dispatch.
    void Exit() override { ++_exits; }
    RoomSession* GetRoomSession() override { return _session; }

    void SetRoomSession(RoomSession* session) { _session = session; }
    int GetExitCount() const { return _exits; }
    bool IsExitRequested() const { return _exits > 0; }
    void ClearExit() { _exits = 0; }

private:
    RoomSession* _session = nullptr;
    int _exits = 0;
};

class LocalAppDelegate final : public AppDelegateBase {
public:
    // 100 unless a source is set (the desktop build reads the machine's power state).
    int getBatteryLevel() const override;
    // The system clock unless a source is set (tests and the scripted mode set one).
    TimeOfDay getLocalTime() const override;
    // A custom face is the name of an image the hall keeps; without one, the built-in face
    // "images/Face/face_<faceId mod 10>.png".
    std::string loadFace(std::string_view customFace, int faceId) const override;

    void SetBatterySource(std::function<int()> source) { _battery = std::move(source); }
    void SetClockSource(std::function<TimeOfDay()> source) { _clock = std::move(source); }

private:
    std::function<int()> _battery;
    std::function<TimeOfDay()> _clock;
};

// Installs the runtime and the delegate for the lifetime of the object.
class LocalServices {
public:
    LocalServices() = default;
    LocalServices(const LocalServices&) = delete;
    LocalServices& operator=(const LocalServices&) = delete;

    LocalRuntime runtime;
    LocalAppDelegate appDelegate;

private:
    ScopedHostService<GameAppRuntime> _installRuntime{runtime};
    ScopedHostService<AppDelegateBase> _installDelegate{appDelegate};
};

}  // namespace host
