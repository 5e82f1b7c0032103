#include "tuk/controller/TukSceneMgr.h"

#include "engine/Director.h"
#include "engine/Scene.h"
#include "host/GameAppRuntime.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/common/EventEx.h"
#include "tuk/common/FuncEx.h"
#include "tuk/common/GameLoading.h"
#include "tuk/common/Log.h"
#include "tuk/controller/EventDefine.h"
#include "tuk/views/TukSceneBase.h"
#include "tuk/views/TukSceneGame.h"
#include "tuk/views/TukScenePlayer.h"

namespace tuk {

TukSceneMgrModule::TukSceneMgrModule()
    : EventDefine(requireEx<tuk::EventDefine>(tuk::EventDefine::KEY)),
      GameClient(requireEx("tuk/models/GameClient")) {}

TukSceneMgr::TukSceneMgr(std::shared_ptr<TukSceneMgrModule> module) : _Module(std::move(module)) {}

std::shared_ptr<TukSceneMgr> TukSceneMgr::New(std::shared_ptr<TukSceneMgrModule> module) {
    auto mgr = std::make_shared<TukSceneMgr>(std::move(module));
    mgr->_TukSceneBase = requireEx<TukSceneBaseModule>(TukSceneBaseModule::KEY);
    mgr->_TukSceneGame = requireEx<TukSceneGameModule>(TukSceneGameModule::KEY);
    mgr->_TukScenePlayer = requireEx<TukScenePlayerModule>(TukScenePlayerModule::KEY);
    mgr->AddEvents();
    return mgr;
}

void TukSceneMgr::ShowGameLoadingLayer() {
    require(GameLoadingModule::KEY);
    _GameLoading = GameLoading::New();
}

void TukSceneMgr::AddEvents() {
    auto self = shared_from_this();
    const auto& names = *_Module->EventDefine;
    EventEx::AddEvent(names.FrameEvent.EXIT_GAME_SCENE, self, &TukSceneMgr::ExitScene);
    EventEx::AddEvent(names.FrameEvent.SHOW_GAME_SCENE, self, &TukSceneMgr::ShowGameScene);
    EventEx::AddEvent(names.ClickEvent.SHOW_CHAT_LAYER, self, &TukSceneMgr::ShowChatLayer);
    EventEx::AddEvent(names.ClickEvent.SHOW_SETTING_LAYER, self, &TukSceneMgr::ShowSettingLayer);
    EventEx::AddEvent(names.ClickEvent.SHOW_PLAYER_LAYER, self, &TukSceneMgr::ShowPlayerLayer);
    EventEx::AddEvent(names.GameEvent.GAME_END, self, &TukSceneMgr::ShowGameResultLayer);
}

void TukSceneMgr::RemoveEvents() {
    const auto& names = *_Module->EventDefine;
    EventEx::RemoveEvent(names.FrameEvent.EXIT_GAME_SCENE);
    EventEx::RemoveEvent(names.FrameEvent.SHOW_GAME_SCENE);
    EventEx::RemoveEvent(names.ClickEvent.SHOW_CHAT_LAYER);
    EventEx::RemoveEvent(names.ClickEvent.SHOW_SETTING_LAYER);
    EventEx::RemoveEvent(names.ClickEvent.SHOW_PLAYER_LAYER);
    EventEx::RemoveEvent(names.GameEvent.GAME_END);
    if (_SchedulerShowResultLayer != 0) {
        engine::Director::getInstance().getScheduler().cancel(_SchedulerShowResultLayer);
        _SchedulerShowResultLayer = 0;
    }
}

void TukSceneMgr::ExitScene() {
    if (_GameLoading) _GameLoading->RemoveAllPreLoad();
    RemoveEvents();
    unRequireEx();
}

void TukSceneMgr::ShowGameScene() {
    // 1. The controller of this visit, on the host's room session.
    requireEx(GameBaseControllerModule::KEY);
    _BaseController = std::make_shared<GameBaseController>();
    // 2. Handed to the three layer classes before any layer is made.
    _TukSceneBase->_BaseController = _BaseController;
    _TukScenePlayer->_BaseController = _BaseController;
    _TukSceneGame->_BaseController = _BaseController;
    try {
        // 3. The layers, in this order; each registers its events as it is made.
        auto base = ViewLayer::New<TukSceneBase>(_TukSceneBase);
        auto game = ViewLayer::New<TukSceneGame>(_TukSceneGame);
        auto player = ViewLayer::New<TukScenePlayer>(_TukScenePlayer);
        _SceneBase = base.get();
        _SceneGame = game.get();
        _ScenePlayer = player.get();
        // 4. A new scene with the base layer, in place of what the host showed.
        _GameScene = engine::Scene::create();
        _GameScene->addChild(base);
        engine::Director::getInstance().runWithScene(_GameScene);
        // 5. The table above the base layer's own layout, the seats above the table.
        base->addChild(std::move(game));
        base->addChild(std::move(player));
    } catch (const PackagingError& e) {
        // The package is broken: nothing can be shown; the visit ends with the reason.
        LogError("TukSceneMgr:ShowGameScene: packaging error: %s", e.what());
        _SceneBase = nullptr;
        _SceneGame = nullptr;
        _ScenePlayer = nullptr;
        host::theGameAppRuntime().Exit();
    }
}

void TukSceneMgr::ShowChatLayer() {
    LogError("TukSceneMgr:ShowChatLayer: the quick chat dialog is not built yet");
}

void TukSceneMgr::ShowSettingLayer() {}

void TukSceneMgr::ShowPlayerLayer(const engine::EventPayload&) {
    LogError("TukSceneMgr:ShowPlayerLayer: the player info dialog is not built yet");
}

void TukSceneMgr::ShowGameResultLayer(const engine::EventPayload&) {
    LogError("TukSceneMgr:ShowGameResultLayer: the round result dialog is not built yet");
}

}  // namespace tuk
