#include "tuk/controller/TukSceneMgr.h"

#include "engine/Director.h"
#include "engine/Scene.h"
#include "host/GameAppRuntime.h"
#include "tuk/common/EventEx.h"
#include "tuk/common/FuncEx.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/common/GameLoading.h"
#include "tuk/common/Log.h"
#include "tuk/config.h"
#include "tuk/controller/EventDefine.h"
#include "tuk/views/PlayerInfoNode.h"
#include "tuk/views/TukChatLayer.h"
#include "tuk/views/TukCircleLayer.h"
#include "tuk/views/TukResultLayer.h"
#include "tuk/views/TukRulesLayer.h"
#include "tuk/views/TukSceneBase.h"
#include "tuk/views/TukSceneGame.h"
#include "tuk/views/TukScenePlayer.h"
#include "tuk/views/TukScoreLayer.h"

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
    // AddEvents calls shared_from_this, which needs an owning shared_ptr, so the routes are added
    // here and not in the constructor.
    mgr->AddEvents();
    return mgr;
}

std::shared_ptr<TukSceneMgr> TukSceneMgr::Running() {
    // Asked after every frame of a running table: the module is looked up again only when
    // modules were loaded or forgotten since.
    // The loaded modules hold the module found while their version stays the same.
    static uint64_t seen = ~uint64_t(0);
    static const TukSceneMgrModule* module = nullptr;
    if (seen != LoadedModulesVersion()) {
        seen = LoadedModulesVersion();
        module = nullptr;
        if (IsModuleLoaded(TukSceneMgrModule::KEY))
            module = require<TukSceneMgrModule>(TukSceneMgrModule::KEY).get();
    }
    return module ? module->_Instance.lock() : nullptr;
}

void TukSceneMgr::ShowGameLoadingLayer() {
    require(GameLoadingModule::KEY);
    // Kept in a member so that ExitScene can release what was preloaded.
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
    EventEx::AddEvent(names.ClickEvent.SHOW_LAST_CIRCLE, self, &TukSceneMgr::ShowLastCircleLayer);
    EventEx::AddEvent(names.ClickEvent.SHOW_SCORE_TABLE, self, &TukSceneMgr::ShowScoreTableLayer);
    EventEx::AddEvent(names.ClickEvent.SHOW_HOW_TO_PLAY, self, &TukSceneMgr::ShowHowToPlayLayer);
    EventEx::AddEvent(names.GameEvent.GAME_END, self, &TukSceneMgr::ShowGameResultLayer);
}

void TukSceneMgr::RemoveEvents() {
    const auto& names = *_Module->EventDefine;
    EventEx::RemoveEvent(names.FrameEvent.EXIT_GAME_SCENE);
    EventEx::RemoveEvent(names.FrameEvent.SHOW_GAME_SCENE);
    EventEx::RemoveEvent(names.ClickEvent.SHOW_CHAT_LAYER);
    EventEx::RemoveEvent(names.ClickEvent.SHOW_SETTING_LAYER);
    EventEx::RemoveEvent(names.ClickEvent.SHOW_PLAYER_LAYER);
    EventEx::RemoveEvent(names.ClickEvent.SHOW_LAST_CIRCLE);
    EventEx::RemoveEvent(names.ClickEvent.SHOW_SCORE_TABLE);
    EventEx::RemoveEvent(names.ClickEvent.SHOW_HOW_TO_PLAY);
    EventEx::RemoveEvent(names.GameEvent.GAME_END);
    if (_SchedulerShowResultLayer != 0) {
        engine::Director::getInstance().getScheduler().cancel(_SchedulerShowResultLayer);
        _SchedulerShowResultLayer = 0;
    }
}

void TukSceneMgr::ExitScene() {
    _KeptResultLayer.reset();
    if (_GameLoading) _GameLoading->RemoveAllPreLoad();
    RemoveEvents();
    unRequireEx();
}

void TukSceneMgr::ShowGameScene() {
    // 1. The controller of this visit, on the host's room session.
    requireEx(GameBaseControllerModule::KEY);
    _BaseController = std::make_shared<GameBaseController>();
    _KeptResultLayer.reset();
    // 2. Handed to the three layer classes before any layer is made.
    _TukSceneBase->_BaseController = _BaseController;
    _TukScenePlayer->_BaseController = _BaseController;
    _TukSceneGame->_BaseController = _BaseController;
    try {
        // 3. The scene first, so that it and its layers are laid out for the window as it is now
        // (a window resized under the last scene), then the layers, in this order; each
        // registers its events as it is made.
        _GameScene = engine::Scene::create();
        _GameScene->setDisplayStats(config::SHOW_FPS);
        auto base = ViewLayer::New<TukSceneBase>(_TukSceneBase);
        auto game = ViewLayer::New<TukSceneGame>(_TukSceneGame);
        auto player = ViewLayer::New<TukScenePlayer>(_TukScenePlayer);
        _SceneBase = base.get();
        _SceneGame = game.get();
        _ScenePlayer = player.get();
        // 4. The new scene with the base layer, in place of what the host showed.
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
    if (!_SceneBase) {
        LogError("TukSceneMgr:ShowChatLayer: the table scene is not built yet; no chat dialog");
        return;
    }
    auto chatClass = requireEx<TukChatLayerModule>(TukChatLayerModule::KEY);
    chatClass->_BaseController = _BaseController;
    std::shared_ptr<TukChatLayer> dialog;
    try {
        dialog = chatClass->New(TukChatLayer::BACKDROP);
    } catch (const PackagingError& e) {
        LogError("TukSceneMgr:ShowChatLayer: packaging error, no chat dialog: %s", e.what());
        return;
    }
    _SceneBase->addChild(std::move(dialog));
}

void TukSceneMgr::ShowSettingLayer() {}

template <class Dialog>
std::shared_ptr<Dialog> TukSceneMgr::MakeTableDialog(const char* what) {
    if (!_SceneBase || !_BaseController || !_BaseController->_GameClient) {
        LogError("TukSceneMgr: the table scene is not built yet; no %s dialog", what);
        return nullptr;
    }
    try {
        auto dialog = Dialog::create();
        _SceneBase->addChild(dialog);
        return dialog;
    } catch (const PackagingError& e) {
        LogError("TukSceneMgr: packaging error, no %s dialog: %s", what, e.what());
        return nullptr;
    }
}

void TukSceneMgr::ShowLastCircleLayer() {
    requireEx<TukCircleLayerModule>(TukCircleLayerModule::KEY);
    if (auto dialog = MakeTableDialog<TukCircleLayer>("last circle"))
        dialog->SetCircles(*_BaseController->_GameClient);
}

void TukSceneMgr::ShowScoreTableLayer() {
    requireEx<TukScoreLayerModule>(TukScoreLayerModule::KEY);
    if (auto dialog = MakeTableDialog<TukScoreLayer>("score table"))
        dialog->SetRounds(_BaseController->_GameClient->_Scores);
}

void TukSceneMgr::ShowHowToPlayLayer() {
    requireEx<TukRulesLayerModule>(TukRulesLayerModule::KEY);
    MakeTableDialog<TukRulesLayer>("how-to-play");
}

void TukSceneMgr::ShowPlayerLayer(const engine::EventPayload& gameUser) {
    if (!_SceneBase) {
        LogError("TukSceneMgr:ShowPlayerLayer: the table scene is not built yet; no player info dialog");
        return;
    }
    if (gameUser.isNone()) return;  // an empty seat
    const host::GameUserPtr* user = gameUser.tryAt<host::GameUserPtr>();
    if (!user) {
        LogError("TukSceneMgr:ShowPlayerLayer: the event does not carry a game user");
        return;
    }
    if (!*user) return;
    requireEx<PlayerInfoNodeModule>(PlayerInfoNodeModule::KEY);
    std::shared_ptr<PlayerInfoNode> dialog;
    try {
        dialog = PlayerInfoNode::create(PlayerInfoNode::BACKDROP);
    } catch (const PackagingError& e) {
        LogError("TukSceneMgr:ShowPlayerLayer: packaging error, no player info dialog: %s", e.what());
        return;
    }
    dialog->SetPlayerInfo(*user);
    const engine::Size screen = engine::Director::getInstance().getVisibleSize();
    dialog->setPosition(screen.width / 2, screen.height / 2);
    _SceneBase->addChild(std::move(dialog));
}

void TukSceneMgr::ShowGameResultLayer(const engine::EventPayload& gameResult) {
    if (!_SceneBase) {
        LogError("TukSceneMgr:ShowGameResultLayer: the table scene is not built yet; no round result dialog");
        return;
    }
    const GameResult* result = gameResult.tryAt<GameResult>();
    if (!result)
        if (auto* p = gameResult.tryAt<const GameResult*>()) result = *p;
    if (!result)
        if (auto* p = gameResult.tryAt<GameResult*>()) result = *p;
    if (!result) {
        LogError("TukSceneMgr:ShowGameResultLayer: the event does not carry a round result");
        return;
    }
    // A round end while the last one's reveal is pending (it should not happen: a round end
    // follows a whole round) replaces it: the earlier dialog, never shown, goes with its timer.
    auto& scheduler = engine::Director::getInstance().getScheduler();
    if (_SchedulerShowResultLayer != 0) {
        scheduler.cancel(_SchedulerShowResultLayer);
        _SchedulerShowResultLayer = 0;
        if (auto earlier = _ResultLayer.lock()) earlier->removeFromParent();
        _KeptResultLayer.reset();  // never shown: it goes
    }
    // 1. The class with the controller, the dialog on its dimmed backdrop (the last round's,
    // closed, or a new one).
    auto resultClass = requireEx<TukResultLayerModule>(TukResultLayerModule::KEY);
    resultClass->_BaseController = _BaseController;
    std::shared_ptr<TukResultLayer> dialog = TakeClosedResultLayer(resultClass);
    if (!dialog) {
        try {
            dialog = resultClass->New();
        } catch (const PackagingError& e) {
            LogError("TukSceneMgr:ShowGameResultLayer: packaging error, no round result dialog: %s",
                     e.what());
            return;
        }
    }
    _ResultLayer = dialog;
    _KeptResultLayer = dialog;
    // 2, 3. Filled, then added above everything, hidden.
    dialog->SetResultInfo(*result);
    dialog->setVisible(false);
    _SceneBase->addChild(dialog);
    // 4. Shown at the timer's first tick, one second later.
    std::weak_ptr<TukSceneMgr> weakSelf = weak_from_this();
    std::weak_ptr<TukResultLayer> weakDialog = dialog;
    _SchedulerShowResultLayer = scheduler.scheduleRepeating(
        [weakSelf, weakDialog](float) {
            auto self = weakSelf.lock();
            if (!self) return;
            engine::Director::getInstance().getScheduler().cancel(self->_SchedulerShowResultLayer);
            self->_SchedulerShowResultLayer = 0;
            if (auto shown = weakDialog.lock()) shown->setVisible(true);
        },
        1.f);
}

std::shared_ptr<TukResultLayer> TukSceneMgr::TakeClosedResultLayer(
    const std::shared_ptr<TukResultLayerModule>& resultClass) {
    std::shared_ptr<TukResultLayer> kept = std::move(_KeptResultLayer);
    if (!kept || kept->getParent() || kept->Class() != resultClass.get()) return nullptr;
    if (kept->getContentSize() != engine::Director::getInstance().getVisibleSize()) return nullptr;
    kept->Reopen();
    return kept;
}

}  // namespace tuk
