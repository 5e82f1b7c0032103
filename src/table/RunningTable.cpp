#include "table/RunningTable.h"

#include <fmt/format.h>

#include <algorithm>
#include <ostream>

#include "engine/BackgroundLoader.h"
#include "engine/Director.h"
#include "engine/ResourceHooks.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "hall/HallScene.h"
#include "host/MessageBoxLayer.h"
#include "local/SqliteUserStore.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/common/Module.h"
#include "tuk/controller/TukSceneMgr.h"
#include "tuk/main.h"
#include "tuk/models/GameClient.h"
#include "tuk/replay/Replay.h"

namespace tuk::table {

namespace {

using host::local::RoomConfig;
using host::local::RoomKind;

// The seed of a room's n-th opening: the first deals from the table's seed itself, so a seed
// replays `tuk play --room` as before; later ones from seeds mixed from it.
uint64_t seedOf(uint64_t seed, int n, host::local::RoomKind kind) {
    if (n == 0) return seed;
    uint64_t x = seed ^ (uint64_t(n) * 0x9E3779B97F4A7C15ull) ^ (uint64_t(kind) << 56);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    return x ^ (x >> 29);
}

engine::Director& director() {
    return engine::Director::getInstance();
}

}  // namespace

RoomConfig RunningTable::ConfigFor(RoomKind kind) {
    RoomConfig c;
    switch (kind) {
        case RoomKind::ORDINARY:
            c = RoomConfig::Ordinary();
            break;
        case RoomKind::MATCH:
            c = RoomConfig::Match();
            break;
        case RoomKind::BOX:
            c = RoomConfig::Box(kUserId, _options.boxRounds);
            break;
    }
    c.server.seed = seedOf(_options.seed, _entries[kind]++, kind);
    return c;
}

RunningTable::RunningTable(const TableOptions& options) : _options(options) {
    if (!host::HostService<host::MessageBoxPresenter>::find())
        _installBoxes = std::make_unique<host::ScopedHostService<host::MessageBoxPresenter>>(_boxes);
    engine::ResourceHooks::useEngineCaches();
    _me.id = kUserId;
    _me.nickName = options.nick;
    _me.score = options.score;
    _me.wealth = options.wealth;
    _plaza = std::make_unique<host::local::LocalPlaza>(kUserId);
    if (options.keepRecord) {
        // A damaged record is set aside and told in a box; none at all leaves the table as is.
        _store = host::local::SqliteUserStore::OpenInWritableFolder();
        // The hall shows the user as the record knows it, before any room is entered.
        if (auto r = _store ? _store->FindById(kUserId) : std::nullopt) {
            _me.nickName = r->nickName;
            _me.faceId = r->faceId;
            _me.customFace = r->customFace;
            _me.score = r->score;
            _me.wealth = r->wealth;
            _me.winRound = r->wonRounds;
            _me.lostRound = r->lostRounds;
            _me.fleeRate = r->FleeRate();
            _plaza->SetRoomCards(kUserId, uint32_t(std::clamp<int64_t>(r->roomCards, 0, UINT32_MAX)));
        }
    }
    server::ServerConfig boxServer;
    boxServer.seed = seedOf(options.seed, 1, RoomKind::BOX);
    _plaza->SetServerConfig(boxServer);
    _plaza->SetRoomCreated([this](const host::local::LocalPlaza::CreatedBox& box) {
        // Entered after the frame: the plaza answers inside the director's tick.
        _pendingBox = box.room;
        server::ServerConfig next;
        next.seed = seedOf(_options.seed, int(_plaza->GetRooms().size()) + 1, RoomKind::BOX);
        _plaza->SetServerConfig(next);
    });
    if (options.hall && options.views && !host::HostService<host::PlazaController>::find())
        _installPlaza = std::make_unique<host::ScopedHostService<host::PlazaController>>(*_plaza);
    if (!options.hall) OpenRoom(std::make_shared<host::local::LocalHall>(ConfigFor(options.room)));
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
    _services.runtime.SetRoomSession(nullptr);
    _session = nullptr;
    _room.reset();
    _pendingBox.reset();
    _installPlaza.reset();
    _plaza.reset();
}

void RunningTable::OpenRoom(std::shared_ptr<host::local::LocalHall> room) {
    _room = std::move(room);
    _session = nullptr;
    _setupWritten = false;
    if (_store) _room->SetUserStore(_store.get());
    host::GameUserInfo me = _me;
    me.chairId = host::kInvalidChairId;
    me.lastChairId = host::kInvalidChairId;
    me.status = host::UserStatus::US_FREE;
    me.offline = false;
    me.matchingTable = false;
    _room->AddUser(me);
    _room->SetAutoFill(true, _options.bots);
    _boxTotals.Clear();
    if (_room->GetConfig().kind == RoomKind::BOX)
        _room->SetRoundListener(
            [this](host::TableId t, const server::RoundResult& r) { _boxTotals.Count(*_room, t, r); });
    ++_roomsEntered;
}

void RunningTable::CloseRoom() {
    if (!_room) return;
    // The user's figures as the room left them (the record's too, when there is one).
    if (const host::GameUserInfo* u = _room->FindUser(kUserId)) {
        _me.nickName = u->nickName;
        _me.faceId = u->faceId;
        _me.customFace = u->customFace;
        _me.score = u->score;
        _me.wealth = u->wealth;
        _me.winRound = u->winRound;
        _me.lostRound = u->lostRound;
        _me.fleeRate = u->fleeRate;
    }
    _services.runtime.SetRoomSession(nullptr);
    _session = nullptr;
    _room.reset();
}

void RunningTable::ShowHall() {
    if (_inVisit) EndVisit();
    if (!_options.views) return;
    // The hall's layouts and pictures are packaged beside the client's.
    tuk::AddSearchRoots();
    hall::HallScene::show({.enterOrdinary = [this] { EnterRoom(RoomKind::ORDINARY); },
                           .enterMatch = [this] { EnterRoom(RoomKind::MATCH); },
                           .quit = [this] { _quit = true; }},
                          {.nickName = _me.nickName,
                           .faceId = _me.faceId,
                           .score = _me.score,
                           .wealth = _me.wealth,
                           .roomCards = RoomCards()});
}

hall::HallScene* RunningTable::HallView() const {
    engine::Scene* scene = director().getRunningScene();
    if (!scene || scene->getName() != hall::HallScene::SCENE_NAME) return nullptr;
    return scene->findByName<hall::HallScene>("HallScene");
}

int64_t RunningTable::RoomCards() const {
    return _plaza->GetRoomCards(kUserId);
}

void RunningTable::EnterRoom(RoomKind kind) {
    // A box is made by the plaza, through the room-creation dialog.
    if (kind == RoomKind::BOX || !InHall()) return;
    _pendingRoom = kind;
}

void RunningTable::BackToHall() {
    const bool box = _room->GetConfig().kind == RoomKind::BOX;
    const uint32_t played = _room->GetBoxRoundsPlayed();
    CloseRoom();
    _visitEnded = false;
    ShowHall();
    if (box && played > 0) {
        _boxSummary = host::local::BoxSummaryText(played, _boxTotals.Lines());
        host::MessageBoxLayer::show(_boxSummary);
    }
    _boxTotals.Clear();
}

GameClient* RunningTable::Client() const {
    return _controller ? _controller->_GameClient.get() : nullptr;
}

std::shared_ptr<TukSceneMgr> RunningTable::SceneMgr() const {
    return TukSceneMgr::Running();
}

uint64_t RunningTable::Messages() const {
    if (!_room) return 0;
    const auto& s = _room->GetStats();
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
    if (!_room) {
        ShowHall();
        return;
    }
    _visitEnded = false;
    _inVisit = true;
    ++_visits;
    if (!_session || !_session->IsOpen()) _session = _room->SessionOf(kUserId);
    if (!_session) _session = _room->Login(kUserId);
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
    if (_room) _room->Tick(dt);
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
    if (!_options.hall) return;
    if (_visitEnded && _room) BackToHall();
    if (_room || _inVisit) return;
    if (_pendingBox) {
        OpenRoom(std::move(_pendingBox));
        _pendingBox.reset();
        // What the box cost is kept with the user's record (on record now that the user has
        // entered a room), so a restart shows the cards left.
        if (_store) _store->SetRoomCards(kUserId, _plaza->GetRoomCards(kUserId));
        _pendingRoom.reset();
        Start();
    } else if (_pendingRoom) {
        const RoomKind kind = *_pendingRoom;
        _pendingRoom.reset();
        OpenRoom(std::make_shared<host::local::LocalHall>(ConfigFor(kind)));
        Start();
    }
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
    if (_room) _room->CloseLink(kUserId);
}

void RunningTable::Rejoin() {
    if (!_room) return;
    if (_inVisit) EndVisit();
    _session = _room->Reconnect(kUserId);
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
