// The hall's controller, as the room-creation add-in calls it.
#pragma once

#include <string_view>

#include "host/HostServices.h"

namespace host {

class PlazaController {
public:
    static constexpr std::string_view kServiceName = "thePlazaController";

    virtual ~PlazaController() = default;

    // Asks the hall to create a private room (game box). Nothing comes back to the caller: the
    // hall reports success or failure and closes the dialog itself.
    virtual void tryCreateGameBox(int gameId, int boxRound, int baseScore, std::string_view options,
                                  int duration, int payRule) = 0;
};

inline PlazaController& thePlazaController() {
    return HostService<PlazaController>::get();
}
inline PlazaController* InstallPlazaController(PlazaController* controller) {
    return HostService<PlazaController>::install(controller);
}

}  // namespace host
