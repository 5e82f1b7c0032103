// Module of the player seats view: the five seats, their flags and chat bubbles.
//
// The module holds the class-level state that the scene manager sets before creating the
// layer: the table frame controller of the visit. Loaded through the registry, so every visit
// starts with the field unset.
#pragma once

#include <memory>

#include "tuk/common/Module.h"

namespace tuk {

class GameBaseController;

struct TukScenePlayerModule : Module {
    static constexpr const char* KEY = "tuk/views/TukScenePlayer";
    std::shared_ptr<GameBaseController> _BaseController;
};

}  // namespace tuk
