// Module of the player seats view: the five seats, their flags and chat bubbles.
//
// The module holds the class-level state that the scene manager sets before creating the
// layer: the table frame controller of the visit. Loaded through the registry, so every visit
// starts with the field unset.
#pragma once

#include <memory>

#include "tuk/common/Module.h"
#include "tuk/common/ViewLayer.h"

namespace tuk {

class GameBaseController;

struct TukScenePlayerModule : Module {
    static constexpr const char* KEY = "tuk/views/TukScenePlayer";
    std::shared_ptr<GameBaseController> _BaseController;
};

class TukScenePlayer : public ViewLayer {
public:
    static constexpr const char* RESOURCE_FILENAME = "ui/game_player.csb";
    explicit TukScenePlayer(std::shared_ptr<TukScenePlayerModule> module) : _Module(std::move(module)) {}
    const char* typeName() const override { return "TukScenePlayer"; }

protected:
    void Init() override;

private:
    std::shared_ptr<TukScenePlayerModule> _Module;
};

}  // namespace tuk
