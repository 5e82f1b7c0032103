// The hall's controller, as the room-creation add-in calls it. The add-in's dialog only asks; the
// hall creates the room, says why when it cannot, and closes the dialog, which it finds in the
// running scene by the name the dialog carries.
#pragma once

#include <string_view>

#include "host/HostServices.h"

namespace host {

// The name of the room-creation dialog's node in the running scene.
inline constexpr std::string_view GAMEBOX_DIALOG_NAME = "GameBoxLayer";

class PlazaController {
public:
    static constexpr std::string_view kServiceName = "thePlazaController";

    virtual ~PlazaController() = default;

    // Asks the hall to create a private room (game box). Nothing comes back to the caller: the
    // hall reports success or failure and closes the dialog itself.
    virtual void tryCreateGameBox(int gameId, int boxRound, int baseScore, std::string_view options,
                                  int duration, int payRule) = 0;
};

// Takes the room-creation dialog out of the running scene, when it is there (a controller whose
// box was made).
void CloseGameBoxDialog();

inline PlazaController& thePlazaController() {
    return HostService<PlazaController>::get();
}
inline PlazaController* InstallPlazaController(PlazaController* controller) {
    return HostService<PlazaController>::install(controller);
}

}  // namespace host
