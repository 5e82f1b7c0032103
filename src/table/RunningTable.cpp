#include "table/RunningTable.h"

#include <ostream>

#include "engine/BackgroundLoader.h"
#include "engine/Director.h"
#include "engine/ResourceHooks.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "host/local/SqliteUserStore.h"
#include "tuk/replay/Replay.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/common/Module.h"
#include "tuk/controller/TukSceneMgr.h"
#include "tuk/main.h"
#include "tuk/models/GameClient.h"

namespace tuk::table {

namespace {

using host::local::RoomConfig;
using host::local::RoomKind;

RoomConfig ConfigFor(const TableOptions& o) {
    RoomConfig c;
    switch (o.room) {
        case RoomKind::ORDINARY: c = RoomConfig::Ordinary(); break;
        case RoomKind::MATCH: c = RoomConfig::Match(); break;
        case RoomKind::BOX: c = RoomConfig::Box(RunningTable::kUserId, o.boxRounds); break;
    }
    c.server.seed = o.seed;
    return c;
}

engine::Director& director() {
    return engine::Director::getInstance();
}

}  // namespace

RunningTable::RunningTable(const TableOptions& options) : _options(options) {
    if (!host::HostService<host::MessageBoxPresenter>::find())
        _installBoxes = std::make_unique<host::ScopedHostService<host::MessageBoxPresenter>>(_boxes);
    engine::ResourceHooks::useEngineCaches();
    _hall = std::make_unique<host::local::LocalHall>(ConfigFor(options));
    if (options.keepRecord) {
        // A damaged record is set aside and told in a box; none at all leaves the table as is.
        _store = host::local::SqliteUserStore::OpenInWritableFolder();
        if (_store) _hall->SetUserStore(_store.get());
    }
    host::GameUserInfo me;
    me.id = kUserId;
    me.nickName = options.nick;
    me.score = options.score;
    me.wealth = options.wealth;
    _hall->AddUser(me);
    _hall->SetAutoFill(true, options.bots);
    // The hall runs on the director's clock: whatever a delivered message starts begins on the
    // frame it was delivered, in a window as headless.
    _hallTimer = director().getScheduler().scheduleEveryFrame([this](float dt) { TickHall(dt); });
}

RunningTable::~RunningTable() {
    // The client, and the scene whose views hold it, go before the hall whose session it is
    // built on.
    if (auto* d = engine::Director::instanceIfAlive()) {
        if (_inVisit) EndVisit();
        d->getScheduler().cancel(_hallTimer);
    }
    _controller.reset();
    _hall.reset();
}

GameClient* RunningTable::Client() const {
    return _controller ? _controller->_GameClient.get() : nullptr;
}

std::shared_ptr<TukSceneMgr> RunningTable::SceneMgr() const {
    if (!IsModuleLoaded(TukSceneMgrModule::KEY)) return nullptr;
    return require<TukSceneMgrModule>(TukSceneMgrModule::KEY)->_Instance.lock();
}

uint64_t RunningTable::Messages() const {
    const auto& s = _hall->GetStats();
    return s.packetsToServers + s.packetsToClients;
}

void RunningTable::ShowLoadingScreen() {
    // The host's own screen while the client preloads: the client shows none of its own.
    const engine::Size visible = director().getVisibleSize();
    auto scene = engine::Scene::create();
    scene->setName("host_loading");
    scene->addChild(engine::LayerColor::create({22, 74, 52, 255}));
    auto text = engine::ui::Text::create("正在进入牌桌…", "", 36);
    text->setName("host_loading_text");
    text->setAnchorPoint({0.5f, 0.5f});
    text->setPosition(visible.width / 2, visible.height / 2);
    scene->addChild(std::move(text));
    director().runWithScene(std::move(scene));
}

void RunningTable::Start() {
    _visitEnded = false;
    _inVisit = true;
    ++_visits;
    if (!_session || !_session->IsOpen()) _session = _hall->SessionOf(kUserId);
    if (!_session) _session = _hall->Login(kUserId);
    _session->SetObserver(host::local::LocalSession::Observer{
        [this](int scene, const host::ServerPacket& p) { RecordPacket(scene, p); },
        [this](host::GameFrameEventType, const host::GameUserPtr& u) { RecordUser(u); },
        [this](const host::ClientPacket& p) {
            if (_onSent) _onSent(p);
        }});
    _services.runtime.SetRoomSession(_session);
    _services.runtime.ClearExit();
    if (_options.views) {
        ShowLoadingScreen();
        tuk::main();
    } else {
        _controller = std::make_shared<GameBaseController>();
        if (_onController) _onController(*_controller);
    }
}

void RunningTable::NoticeController() {
    if (!_options.views || !_inVisit) return;
    auto mgr = SceneMgr();
    if (!mgr || !mgr->_BaseController || mgr->_BaseController == _controller) return;
    _controller = mgr->_BaseController;
    if (_onController) _onController(*_controller);
}

void RunningTable::TickHall(float dt) {
    // A controller made since the last tick hears nothing before its watchers are on: messages
    // reach clients only inside the hall's tick.
    NoticeController();
    _hall->Tick(dt);
}

void RunningTable::Step(double dt) {
    engine::BackgroundLoader::instance().waitIdle();
    director().tick(static_cast<float>(dt));
    AfterFrame();
}

void RunningTable::Advance(double seconds, double maxStep) {
    double left = seconds;
    while (left > 1e-9) {
        const double dt = left < maxStep ? left : maxStep;
        Step(dt);
        left -= dt;
    }
}

void RunningTable::AfterFrame() {
    NoticeController();
    if (_inVisit && _services.runtime.IsExitRequested()) EndVisit();
}

void RunningTable::EndVisit() {
    if (_options.views) {
        // The hall's screen takes the table's place; the base layer, leaving, ends the visit.
        director().replaceScene(engine::Scene::create());
        director().tick(0.f);
    }
    _controller.reset();
    _services.runtime.ClearExit();
    _inVisit = false;
    _visitEnded = true;
}

void RunningTable::DropLink() {
    _hall->CloseLink(kUserId);
}

void RunningTable::Rejoin() {
    if (_inVisit) EndVisit();
    _session = _hall->Reconnect(kUserId);
    _setupWritten = false;
    Start();
}

// --- the transcript

void RunningTable::Record(std::ostream* out) {
    _record = out;
}

void RunningTable::RecordPacket(int scene, const host::ServerPacket& packet) {
    if (!_record) return;
    if (!_setupWritten) {
        // The replay's setup: the user's chair and state and the nicknames at the table.
        auto me = _session->GetMyself();
        replay::ReplaySetup setup{.myChair = me ? me->GetChairId() : host::ChairId{0},
                                  .playing = me && me->InPlay(),
                                  .lookon = false,
                                  .users = {}};
        if (auto table = _session->GetTable())
            for (host::ChairId c = 0; c < table->GetChairCount(); ++c)
                if (auto u = table->GetChair(c)) setup.users.push_back({c, u->GetNickName()});
        *_record << replay::SetupLine(setup) << '\n';
        _setupWritten = true;
        _recordedPlaying = me && me->InPlay();
    }
    *_record << (scene < 0 ? replay::GameLine(packet.GetSubOpcode(), packet.GetBytes())
                           : replay::SceneLine(scene, packet.GetBytes()))
             << '\n';
}

void RunningTable::RecordUser(const host::GameUserPtr& user) {
    if (!_record || !_setupWritten || !user || user->GetId() != kUserId) return;
    if (user->InPlay() == _recordedPlaying) return;
    _recordedPlaying = user->InPlay();
    *_record << replay::UserLine(_recordedPlaying, false) << '\n';
}

}  // namespace tuk::table
