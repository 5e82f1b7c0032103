// The game's module keys and how each is loaded. A key whose factory is null names a module
// that is not built yet: loading it raises an error, as for a module that cannot be found.
#include <array>

#include "tuk/common/DialogLayer.h"
#include "tuk/common/EventEx.h"
#include "tuk/common/FuncEx.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/common/GameLoading.h"
#include "tuk/common/Module.h"
#include "tuk/controller/EventDefine.h"
#include "tuk/controller/TukSceneMgr.h"
#include "tuk/models/GameSound.h"
#include "tuk/views/CardViewEx.h"
#include "tuk/views/PlayerInfoNode.h"
#include "tuk/views/TukChatLayer.h"
#include "tuk/views/TukCircleLayer.h"
#include "tuk/views/TukClockNode.h"
#include "tuk/views/TukResultLayer.h"
#include "tuk/views/TukRulesLayer.h"
#include "tuk/views/TukSceneBase.h"
#include "tuk/views/TukSceneGame.h"
#include "tuk/views/TukScenePlayer.h"
#include "tuk/views/TukScoreLayer.h"

namespace tuk {

namespace {

// config, GameString, GameDefine, Card, GameOpcode, GameShare and GameLogic hold compile-time
// constants and free functions only (the play search keeps its cursor in each game client); their
// module object has no state of its own.
constexpr auto Constants = &NewModule<Module>;

// The game client's module. A game client keeps all its state itself; loading the module records
// the message codes and the card rules with the visit, as the game client's module loads them.
struct GameClientModule : Module {
    GameClientModule()
        : GameOpcode(requireEx("tuk/models/GameOpcode")),
          GameShare(requireEx("tuk/models/GameShare")),
          GameLogic(requireEx("tuk/models/GameLogic")) {}
    ModulePtr GameOpcode, GameShare, GameLogic;
};

constexpr ModuleEntry kModules[] = {
    {"config", Loader::Plain, Constants},
    {"tuk/common/GameString", Loader::Plain, Constants},
    {"tuk/common/GameDefine", Loader::Plain, Constants},
    {"tuk/common/FuncEx", Loader::Plain, &NewModule<FuncEx>},
    {"tuk/common/EventEx", Loader::Plain, &NewModule<EventEx>},
    {"tuk/controller/TukSceneMgr", Loader::Registry, &NewModule<TukSceneMgrModule>},
    {"tuk/controller/EventDefine", Loader::Registry, &NewModule<EventDefine>},
    {"tuk/models/GameClient", Loader::Registry, &NewModule<GameClientModule>},
    {"tuk/views/TukSceneBase", Loader::Registry, &NewModule<TukSceneBaseModule>},
    {"tuk/views/TukSceneGame", Loader::Registry, &NewModule<TukSceneGameModule>},
    {"tuk/views/TukScenePlayer", Loader::Registry, &NewModule<TukScenePlayerModule>},
    {GameBaseControllerModule::KEY, Loader::Registry, &NewModule<GameBaseControllerModule>},
    {TukResultLayerModule::KEY, Loader::Registry, &NewModule<TukResultLayerModule>},
    {TukChatLayerModule::KEY, Loader::Registry, &NewModule<TukChatLayerModule>},
    {TukCircleLayerModule::KEY, Loader::Registry, &NewModule<TukCircleLayerModule>},
    {TukScoreLayerModule::KEY, Loader::Registry, &NewModule<TukScoreLayerModule>},
    {TukRulesLayerModule::KEY, Loader::Registry, &NewModule<TukRulesLayerModule>},
    {PlayerInfoNodeModule::KEY, Loader::Registry, &NewModule<PlayerInfoNodeModule>},
    {"tuk/common/GameLoading", Loader::Plain, &NewModule<GameLoadingModule>},
    {"tuk/models/GameOpcode", Loader::Registry, Constants},
    {"tuk/models/GameShare", Loader::Registry, Constants},
    {"tuk/models/GameLogic", Loader::Registry, Constants},
    {"tuk/models/GameSound", Loader::Registry, &NewModule<GameSoundModule>},
    {"tuk/views/CardViewEx", Loader::Registry, &NewModule<CardViewExModule>},
    {"tuk/views/TukClockNode", Loader::Registry, &NewModule<TukClockNodeModule>},
    {"tuk/common/Card", Loader::Plain, Constants},
    {"tuk/common/DialogLayer", Loader::Plain, &NewModule<DialogLayerModule>},
};

}  // namespace

std::span<const ModuleEntry> ModuleTable() {
    return kModules;
}

}  // namespace tuk
