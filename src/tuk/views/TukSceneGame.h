// Module of the game table view: the hand, the plays and the play controls.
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

struct TukSceneGameModule : Module {
    static constexpr const char* KEY = "tuk/views/TukSceneGame";
    std::shared_ptr<GameBaseController> _BaseController;
};

class TukSceneGame : public ViewLayer {
public:
    static constexpr const char* RESOURCE_FILENAME = "ui/game_main.csb";
    explicit TukSceneGame(std::shared_ptr<TukSceneGameModule> module) : _Module(std::move(module)) {}
    const char* typeName() const override { return "TukSceneGame"; }

protected:
    void Init() override;

private:
    std::shared_ptr<TukSceneGameModule> _Module;
};

}  // namespace tuk
