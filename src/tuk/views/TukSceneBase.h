// Module of the scene base layer: the table's background, clock, battery and the exit, chat and trustee
// buttons.
//
// The module holds the class-level state that the scene manager sets before creating the
// layer: the table frame controller of the visit. Loaded through the registry, so every visit
// starts with the field unset.
#pragma once

#include <memory>

#include "tuk/common/Module.h"

namespace tuk {

class GameBaseController;

struct TukSceneBaseModule : Module {
    static constexpr const char* KEY = "tuk/views/TukSceneBase";
    std::shared_ptr<GameBaseController> _BaseController;
};

}  // namespace tuk
