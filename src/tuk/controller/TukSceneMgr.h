// The scene manager owns one visit to the table. Start-up creates it and asks it to preload;
// it routes six events of the bus to its handlers: building the game scene once preloading is
// done, the round result, quick chat and player info dialogs, the (empty) settings request,
// and leaving the visit, which releases the preloaded resources, its routes and every module
// the visit loaded through the registry.
#pragma once

#include <memory>

#include "engine/EventDispatcher.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "tuk/common/Module.h"

namespace tuk {

class GameBaseController;
class GameLoading;
struct EventDefine;
class TukResultLayer;
struct TukResultLayerModule;
class TukSceneBase;
class TukSceneGame;
class TukScenePlayer;
struct TukSceneBaseModule;
struct TukSceneGameModule;
struct TukScenePlayerModule;
struct TukSceneMgrModule;

class TukSceneMgr : public std::enable_shared_from_this<TukSceneMgr> {
public:
    // Loads the three layer classes through the registry, then registers the six routes.
    static std::shared_ptr<TukSceneMgr> New(std::shared_ptr<TukSceneMgrModule> module);
    // The manager of the visit under way, for the host's tools; null between visits.
    static std::shared_ptr<TukSceneMgr> Running();

    // Creates the preloader, which starts at once. No loading screen is shown.
    void ShowGameLoadingLayer();
    // EXIT_GAME_SCENE: releases the preloaded resources, the routes and the recorded modules.
    // The scene itself is the host's to tear down.
    void ExitScene();
    void AddEvents();
    void RemoveEvents();

    // SHOW_GAME_SCENE: builds and runs the table scene.
    void ShowGameScene();
    // SHOW_CHAT_LAYER: opens the quick chat dialog.
    void ShowChatLayer();
    // SHOW_SETTING_LAYER: this client has no settings dialog.
    void ShowSettingLayer();
    // SHOW_PLAYER_LAYER: the player info dialog for the game user posted (nothing for an empty seat).
    void ShowPlayerLayer(const engine::EventPayload& gameUser);
    // The last circle (the menu's entry, Tab) and the score table (the menu's entry).
    void ShowLastCircleLayer();
    void ShowScoreTableLayer();
    void ShowHowToPlayLayer();
    // GAME_END: the round result dialog, one second later.
    void ShowGameResultLayer(const engine::EventPayload& gameResult);

    std::shared_ptr<GameLoading> _GameLoading;
    // The pending timer that reveals the round result dialog; 0 when none.
    engine::TimerHandle _SchedulerShowResultLayer = 0;
    // The round result dialog last shown; the base layer owns it while it is open, and it closes
    // itself (a closed one has no parent).
    std::weak_ptr<TukResultLayer> _ResultLayer;

    // The layer classes of the visit (their modules), and the layers made from them once the
    // scene is built. The scene owns the layers; these are observers, null before the scene.
    std::shared_ptr<TukSceneBaseModule> _TukSceneBase;
    std::shared_ptr<TukSceneGameModule> _TukSceneGame;
    std::shared_ptr<TukScenePlayerModule> _TukScenePlayer;
    // A table dialog added to the base layer, or null (no table yet, a broken package: logged).
    template <class Dialog>
    std::shared_ptr<Dialog> MakeTableDialog(const char* what);

    TukSceneBase* _SceneBase = nullptr;  // dialogs are added to it, above everything else
    TukSceneGame* _SceneGame = nullptr;
    TukScenePlayer* _ScenePlayer = nullptr;
    std::shared_ptr<GameBaseController> _BaseController;
    std::shared_ptr<engine::Scene> _GameScene;

    explicit TukSceneMgr(std::shared_ptr<TukSceneMgrModule> module);  // use New()

private:
    // The result dialog of the last round, kept once closed so that the next round's is the same
    // dialog refilled: building it from its layout was most of a round end's work. Taken only
    // when closed, of this visit's class and the size of the screen; otherwise a new one is built.
    std::shared_ptr<TukResultLayer> TakeClosedResultLayer(
        const std::shared_ptr<TukResultLayerModule>& resultClass);

    std::shared_ptr<TukSceneMgrModule> _Module;  // the module this manager was made from
    std::shared_ptr<TukResultLayer> _KeptResultLayer;
};

// The scene manager's module, loaded through the registry: loading it also loads the event
// names and the game client, so that they belong to the visit.
struct TukSceneMgrModule : Module, std::enable_shared_from_this<TukSceneMgrModule> {
    static constexpr const char* KEY = "tuk/controller/TukSceneMgr";
    TukSceneMgrModule();

    std::shared_ptr<tuk::EventDefine> EventDefine;
    ModulePtr GameClient;

    std::shared_ptr<TukSceneMgr> New() {
        auto mgr = TukSceneMgr::New(shared_from_this());
        _Instance = mgr;
        return mgr;
    }
    // The manager of this visit, for the host's tools (a manager is held by its routes).
    std::weak_ptr<TukSceneMgr> _Instance;
};

}  // namespace tuk
