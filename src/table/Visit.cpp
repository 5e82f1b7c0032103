/*
 * Carries a user's stay at a table from a room session to its end, with or without views. Step()
 * runs a director frame, in which the scheduled callback first looks for a new controller and then
 * calls Tick(). Begin() either starts the client at once or sends a look-on request, which
 * SettleLookOn() follows on later frames and completes by calling Begin() again. End() takes the
 * client down, and Close() also lets go of the timer and the session.
 */
#include "table/Visit.h"

#include <spdlog/spdlog.h>

#include "engine/BackgroundLoader.h"
#include "engine/Director.h"
#include "engine/LogText.h"
#include "engine/ResourceHooks.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/controller/TukSceneMgr.h"
#include "tuk/main.h"
#include "tuk/models/GameClient.h"

namespace tuk::table {

namespace {

engine::Director& director() {
    return engine::Director::getInstance();
}

}  // namespace

void Visit::LoggedBoxes::present(const host::MessageBoxPtr& box) {
    spdlog::info("Visit: a notice: {}", engine::Escaped(box->getText()));
}

// A presenter already installed is left in place; otherwise notices go to the message boxes with
// views, or to the log without.
Visit::Visit(bool views) : _views(views) {
    if (!host::HostService<host::MessageBoxPresenter>::find()) {
        host::MessageBoxPresenter& boxes =
            views ? static_cast<host::MessageBoxPresenter&>(_boxes) : _loggedBoxes;
        _installBoxes = std::make_unique<host::ScopedHostService<host::MessageBoxPresenter>>(boxes);
    }
    engine::ResourceHooks::useEngineCaches();
    // The link runs on the director's clock: whatever a delivered message starts begins on the
    // frame it was delivered, in a window as headless.
    _timer = director().getScheduler().scheduleEveryFrame([this](float dt) {
        // The controller comes before Tick(), so a new one is handed to _onController before this
        // frame's Tick() work begins.
        NoticeController();
        Tick(dt);
    });
}

Visit::~Visit() {
    Close();
}

// A second call does no harm: the flag, the timer and the session pointer are cleared by the
// first. The director is touched only if it still exists, as at program exit it may already be
// gone.
void Visit::Close() {
    // The client, and the scene whose views hold it, go before the link they are built on.
    if (auto* d = engine::Director::instanceIfAlive()) {
        if (_inVisit) End();
        if (_timer) d->getScheduler().cancel(_timer);
    }
    _timer = 0;
    // The handler captures this object, so it must not stay registered with a session that may
    // live longer.
    if (_lookOnSession) _lookOnSession->RemoveScriptHandler(host::RoomSession::EventType::USER_SITDOWN);
    _lookOnSession = nullptr;
    _controller.reset();
    _services.runtime.SetRoomSession(nullptr);
}

// Null whenever no controller is held, such as between visits or while the views are still
// loading.
GameClient* Visit::Client() const {
    return _controller ? _controller->_GameClient.get() : nullptr;
}

std::shared_ptr<TukSceneMgr> Visit::SceneMgr() const {
    return TukSceneMgr::Running();
}

hall::HallScene* Visit::HallView() const {
    engine::Scene* scene = director().getRunningScene();
    if (!scene || scene->getName() != hall::HallScene::SCENE_NAME) return nullptr;
    return scene->findByName<hall::HallScene>("HallScene");
}

void Visit::Step(double dt) {
    engine::BackgroundLoader::instance().waitIdle();
    director().tick(static_cast<float>(dt));
    AfterFrame();
}

// Splits the time into steps of at most maxStep: 0.25 s with a maxStep of 0.1 gives 0.1, 0.1 and
// 0.05. The small threshold keeps a rounding remainder from adding a frame. maxStep must be above
// zero, or the loop never ends.
void Visit::Advance(double seconds, double maxStep) {
    double left = seconds;
    while (left > 1e-9) {
        const double dt = left < maxStep ? left : maxStep;
        Step(dt);
        left -= dt;
    }
}

void Visit::ShowScreen(const std::string& text) {
    if (!_views) return;
    auto scene = engine::Scene::create();  // first: it takes the window's latest size
    const engine::Size visible = director().getVisibleSize();
    scene->setName("host_loading");
    scene->addChild(engine::LayerColor::create({22, 74, 52, 255}));
    auto label = engine::ui::Text::create(text, "", 36);
    label->setName("host_loading_text");
    label->setAnchorPoint({0.5f, 0.5f});
    label->setPosition(visible.width / 2, visible.height / 2);
    scene->addChild(std::move(label));
    director().runWithScene(std::move(scene));
}

void Visit::ShowHallScene(hall::HallScene::Actions actions, const hall::HallUser& user) {
    // The hall's layouts and pictures are packaged beside the client's.
    tuk::AddSearchRoots();
    hall::HallScene::show(std::move(actions), user);
}

// May run twice for one visit: the first call only asks to look on, and the second finds the user
// no longer free and starts the client. The session is held by address, so it must outlive the
// visit.
void Visit::Begin(host::RoomSession& session) {
    if (_lookOnTable != host::kInvalidTableId) {
        // A user at no table asks to look on first; the visit starts with the answer.
        auto* port = dynamic_cast<host::FramePort*>(&session);
        const host::GameUserPtr me = port ? port->GetMyself() : nullptr;
        if (me && me->InFree()) {
            _lookOnSession = &session;
            // Success is preset and so means only "not refused so far"; SettleLookOn() waits for
            // the user's state to confirm it. The handler is registered before the request goes
            // out, so even an immediate answer is caught.
            _lookOnAnswer = host::SitDownResult::SIT_DOWN_ERR_SUCCESS;
            session.RegisterScriptHandler(host::RoomSession::EventType::USER_SITDOWN,
                                          [this](host::SitDownResult r) { _lookOnAnswer = r; });
            session.SendLookOn(_lookOnTable, _lookOnChair);
            _visitEnded = false;
            return;
        }
    }
    _visitEnded = false;
    _inVisit = true;
    ++_visits;
    // The runtime gets the session before the client starts, since the client is built on it.
    _services.runtime.SetRoomSession(&session);
    _services.runtime.ClearExit();
    if (_views) {
        // The host's own screen while the client preloads: the client shows none of its own.
        ShowScreen("正在进入牌桌…");
        // The controller is not known yet here; NoticeController() picks it up on a later frame.
        tuk::main();
    } else {
        _controller = std::make_shared<GameBaseController>();
        if (_onController) _onController(*_controller);
    }
}

void Visit::SettleLookOn() {
    if (!_lookOnSession) return;
    host::RoomSession& session = *_lookOnSession;
    auto* port = dynamic_cast<host::FramePort*>(&session);
    const host::GameUserPtr me = port ? port->GetMyself() : nullptr;
    // A refusal ends the visit without a client having started, so the owner sees the same ended
    // flag as after a played one.
    if (_lookOnAnswer != host::SitDownResult::SIT_DOWN_ERR_SUCCESS) {
        spdlog::error("Visit: looking on at table {} refused ({})", _lookOnTable,
                      static_cast<int>(_lookOnAnswer));
        session.RemoveScriptHandler(host::RoomSession::EventType::USER_SITDOWN);
        _lookOnSession = nullptr;
        _visitEnded = true;
        return;
    }
    // Not refused but not yet looking on: ask again next frame.
    if (!me || !me->InLookon()) return;
    session.RemoveScriptHandler(host::RoomSession::EventType::USER_SITDOWN);
    // Cleared before Begin(), so later frames do not settle the same request again; the local
    // reference still names the session.
    _lookOnSession = nullptr;
    Begin(session);
}

void Visit::End() {
    if (_views) {
        // The hall's screen takes the table's place; the base layer, leaving, ends the visit.
        director().replaceScene(engine::Scene::create());
        // A tick of zero length lets the scene change happen now, while the controller is still
        // held, without advancing the clock.
        director().tick(0.f);
    }
    _controller.reset();
    _services.runtime.ClearExit();
    _inVisit = false;
    _visitEnded = true;
}

void Visit::NoticeController() {
    // Comes before the guard because _inVisit is still false while a look-on request is pending.
    SettleLookOn();
    if (!_views || !_inVisit) return;
    auto mgr = SceneMgr();
    // Comparing with the held controller reports each one once, and a replacement in the same
    // visit is reported anew.
    if (!mgr || !mgr->_BaseController || mgr->_BaseController == _controller) return;
    _controller = mgr->_BaseController;
    if (_onController) _onController(*_controller);
}

}  // namespace tuk::table
