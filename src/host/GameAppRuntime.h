// The app runtime: how the table client reaches the room session it was started for, and how it
// goes back to the hall.
#pragma once

#include <string_view>

#include "host/HostServices.h"

namespace host {

class RoomSession;

class GameAppRuntime {
public:
    static constexpr std::string_view kServiceName = "theGameAppRuntime";

    virtual ~GameAppRuntime() = default;

    // Leaves the game for the hall. Safe from inside any handler: the hall tears the game down
    // after the current dispatch, never inside this call.
    virtual void Exit() = 0;
    // The session of the room the client was started in; nullptr outside a room. It outlives
    // the client's visit.
    virtual RoomSession* GetRoomSession() = 0;
};

// The installed runtime; throws HostNotInstalled when there is none.
inline GameAppRuntime& theGameAppRuntime() {
    return HostService<GameAppRuntime>::get();
}
inline GameAppRuntime* InstallGameAppRuntime(GameAppRuntime* runtime) {
    return HostService<GameAppRuntime>::install(runtime);
}

}  // namespace host
