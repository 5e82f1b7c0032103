#include "net/RemoteTable.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/BackgroundLoader.h"
#include "engine/Director.h"
#include "engine/ResourceHooks.h"
#include "engine/Scene.h"
#include "engine/Text.h"
#include "hall/HallScene.h"
#include "host/MessageBoxLayer.h"
#include "local/Bot.h"
#include "local/BoxRules.h"
#include "rules/GameShare.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/common/Module.h"
#include "tuk/controller/TukSceneMgr.h"
#include "tuk/main.h"
#include "tuk/models/GameClient.h"

namespace net {

namespace {

engine::Director& director() {
    return engine::Director::getInstance();
}

constexpr double kRetrySeconds = 1.0;
// A server never reached is given up sooner than one that dropped the link.
constexpr double kFirstConnectSeconds = 10.0;

}  // namespace

namespace {

ConnectOptions Quiet(const RemoteTableOptions& options) {
    ConnectOptions o = options.connect;
    o.raiseOnDrop = false;  // the table reconnects first, and tells the client if it cannot
    if (options.hall && options.views) o.enterRoom.reset();  // the user picks the room in the hall
    return o;
}

}  // namespace

RemoteTable::RemoteTable(const RemoteTableOptions& options) : _options(options), _session(Quiet(options)) {
    if (!options.views) _options.hall = false;
    if (!host::HostService<host::MessageBoxPresenter>::find())
        _installBoxes = std::make_unique<host::ScopedHostService<host::MessageBoxPresenter>>(_boxes);
    engine::ResourceHooks::useEngineCaches();
    // By name: a hook given by place would land on whatever member the observer has there.
    _session.SetObserver(RemoteSession::Observer{
        .onSend =
            [this](const host::ClientPacket& p) {
                if (_onSent) _onSent(p);
            },
        .onWelcome = [this] { _welcomePending = true; },
        .onClosed =
            [this](const std::string&) {
                if (_session.GetState() == RemoteSession::State::REFUSED) return;
                if (_awaySeconds < 0) {
                    _awaySeconds = 0;
                    _retryIn = kRetrySeconds;
                }
            },
        .onRoom = [this] { _roomPending = true; },
        .onHall = [this] { _hallPending = true; },
        .onBoxAnswer =
            [this](const BoxAnswer& a) {
                _entering = a.box != 0;  // its welcome follows
                _plaza.OnAnswer(a);
            },
        .onBoxSummary =
            [this](const BoxSummary& sum) {
                std::vector<host::local::BoxTally::Line> lines;
                for (const auto& p : sum.players) lines.push_back({0, p.nick, p.total});
                _boxSummary = host::local::BoxSummaryText(sum.rounds, lines);
                _summaryPending = true;
            },
    });
    _plaza.SetBusy([this] { return _entering || !_inHall; });
    if (_options.hall && !host::HostService<host::PlazaController>::find())
        _installPlaza = std::make_unique<host::ScopedHostService<host::PlazaController>>(_plaza);
    _timer = director().getScheduler().scheduleEveryFrame([this](float dt) { TickLink(dt); });
}

RemoteTable::~RemoteTable() {
    if (auto* d = engine::Director::instanceIfAlive()) {
        if (_inVisit) EndVisit();
        d->getScheduler().cancel(_timer);
    }
    _controller.reset();
    _installPlaza.reset();
}

hall::HallScene* RemoteTable::HallView() const {
    engine::Scene* scene = director().getRunningScene();
    if (!scene || scene->getName() != hall::HallScene::SCENE_NAME) return nullptr;
    return scene->findByName<hall::HallScene>("HallScene");
}

void RemoteTable::ShowHall() {
    if (_inVisit) EndVisit();
    _visitEnded = false;
    _inHall = true;
    // The hall's layouts and pictures are packaged beside the client's.
    tuk::AddSearchRoots();
    const HallFigures& f = _session.Figures();
    hall::HallScene::show({.enterOrdinary = [this] { Enter(RoomKindWire::ORDINARY); },
                           .enterMatch = [this] { Enter(RoomKindWire::MATCH); },
                           .quit = [this] { _quit = true; }},
                          {.nickName = f.nick,
                           .faceId = f.faceId,
                           .score = f.score,
                           .wealth = f.wealth,
                           .roomCards = f.roomCards});
    if (_summaryPending) {
        _summaryPending = false;
        host::MessageBoxLayer::show(_boxSummary);
    }
}

void RemoteTable::Enter(RoomKindWire kind) {
    if (!_inHall || _entering || _plaza.IsPending()) return;
    _entering = true;
    _session.EnterRoom(kind);
}

// The user left the table: back to the hall through the server, which answers with the figures.
void RemoteTable::LeaveTable() {
    EndVisit();
    _visitEnded = false;
    ShowScreen("正在返回大厅…");
    _session.LeaveRoom();
}

tuk::GameClient* RemoteTable::Client() const {
    return _controller ? _controller->_GameClient.get() : nullptr;
}

void RemoteTable::ShowScreen(const std::string& text) {
    if (!_options.views) return;
    const engine::Size visible = director().getVisibleSize();
    auto scene = engine::Scene::create();
    scene->setName("host_loading");
    scene->addChild(engine::LayerColor::create({22, 74, 52, 255}));
    auto label = engine::ui::Text::create(text, "", 36);
    label->setName("host_loading_text");
    label->setAnchorPoint({0.5f, 0.5f});
    label->setPosition(visible.width / 2, visible.height / 2);
    scene->addChild(std::move(label));
    if (director().getRunningScene())
        director().replaceScene(std::move(scene));
    else
        director().runWithScene(std::move(scene));
}

void RemoteTable::Start() {
    _visitEnded = false;
    _failed = false;
    ShowScreen("正在连接服务器…");
    _session.Connect();
}

void RemoteTable::Fail(const std::string& reason) {
    spdlog::error("RemoteTable: {}", reason);
    _failed = true;
    _failReason = reason;
    if (_inVisit && _options.views && _controller) {
        // The client says so in its own words; its answer ends the visit.
        _session.RaiseConnectClosed();
        return;
    }
    if (_inVisit) EndVisit();
    _visitEnded = true;
}

void RemoteTable::StartVisit() {
    _inVisit = true;
    _visitEnded = false;
    ++_visits;
    _services.runtime.SetRoomSession(&_session);
    _services.runtime.ClearExit();
    if (_options.views) {
        ShowScreen("正在进入牌桌…");
        tuk::main();
    } else {
        _controller = std::make_shared<tuk::GameBaseController>();
        if (_options.autoPlay) HookClient(*_controller);
    }
}

void RemoteTable::EndVisit() {
    if (_options.views) {
        director().replaceScene(engine::Scene::create());
        director().tick(0.f);
    }
    _controller.reset();
    _services.runtime.ClearExit();
    _inVisit = false;
    _visitEnded = true;
}

void RemoteTable::NoticeController() {
    if (!_options.views || !_inVisit) return;
    auto mgr = tuk::TukSceneMgr::Running();
    if (!mgr || !mgr->_BaseController || mgr->_BaseController == _controller) return;
    _controller = mgr->_BaseController;
    if (_options.autoPlay) HookClient(*_controller);
}

void RemoteTable::TickLink(float dt) {
    NoticeController();
    _session.Poll();
    if (_readyAfterRound && _controller && _controller->_MySelf && _controller->_MySelf->InSit()) {
        _readyAfterRound = false;
        _controller->SendReady();
    }
    if (_awaySeconds >= 0 && !_failed) {
        _awaySeconds += dt;
        _retryIn -= dt;
        const auto state = _session.GetState();
        if (state == RemoteSession::State::OPEN) {
            _awaySeconds = -1;
        } else if (state == RemoteSession::State::REFUSED) {
            // Handled after the frame.
        } else if (_awaySeconds > (_session.Welcomes() == 0
                                       ? std::min(kFirstConnectSeconds, _options.reconnectSeconds)
                                       : _options.reconnectSeconds)) {
            _awaySeconds = -1;
            Fail("the server could not be reached: " + _session.GetCloseReason());
        } else if (_retryIn <= 0 && state != RemoteSession::State::CONNECTING) {
            _retryIn = kRetrySeconds;
            spdlog::info("RemoteTable: connecting again");
            _session.Reconnect();
        }
    }
}

void RemoteTable::Step(double dt) {
    engine::BackgroundLoader::instance().waitIdle();
    director().tick(static_cast<float>(dt));
    AfterFrame();
}

void RemoteTable::AfterFrame() {
    NoticeController();
    if (_failed) {
        if (_inVisit && _services.runtime.IsExitRequested()) EndVisit();
        return;
    }
    if (_session.GetState() == RemoteSession::State::REFUSED) {
        if (!_session.RefusedHere()) {
            Fail("the server refused: " + _session.GetCloseReason());
            return;
        }
        // The server's certificate: what the person must know to go on, in the window too.
        Fail(_session.GetCloseReason());
        if (_options.views) {
            _telling = true;
            tuk::AddSearchRoots();  // the box's pictures are the client's
            host::MessageBoxLayer::show(_session.GetCloseReason(), host::MSGBOX_TYPE_OK,
                                        [this](host::MessageBox&) { _telling = false; });
        }
        return;
    }
    if (_options.hall) {
        // The hall's own: the room or the hall the server puts the user in.
        _welcomePending = false;
        if (_roomPending) {
            _roomPending = false;
            _hallPending = false;
            _awaySeconds = -1;
            _inHall = false;
            _entering = false;
            if (_inVisit) EndVisit();
            StartVisit();
        } else if (_hallPending) {
            _hallPending = false;
            _awaySeconds = -1;
            ShowHall();
        } else if (_inVisit && _services.runtime.IsExitRequested()) {
            LeaveTable();
        }
        return;
    }
    if (_welcomePending) {
        // A first welcome starts the visit; a welcome back starts it afresh on the new link.
        _welcomePending = false;
        _awaySeconds = -1;
        if (_inVisit) EndVisit();
        StartVisit();
        return;
    }
    if (_inVisit && _services.runtime.IsExitRequested()) {
        EndVisit();
        _session.Disconnect();
        _session.Poll();
    }
}

// --- the seat playing by itself

void RemoteTable::HookClient(tuk::GameBaseController& controller) {
    using tuk::GameClient;
    GameClient& c = *controller._GameClient;
    c.RegisterGameEventHandler(GameClient::SIG_EVENT_SHOW_BLACK5, [this](const tuk::SignalArgs&) {
        GameClient& client = *Client();
        const uint16_t chair = client.MySelfChairId();
        if (chair < 5 && client._Black5ChairId == chair)
            client.SendShowBlack5(host::local::Bot::WantsToShowBlack5(client._HandCards[chair]));
    });
    c.RegisterGameEventHandler(GameClient::SIG_EVENT_GAME_PLAY,
                               [this](const tuk::SignalArgs&) { MaybePlay(); });
    c.RegisterGameEventHandler(GameClient::SIG_EVENT_OUT_CARD,
                               [this](const tuk::SignalArgs&) { MaybePlay(); });
    c.RegisterGameEventHandler(GameClient::SIG_EVENT_FRAME_INIT, [this](const tuk::SignalArgs&) {
        GameClient& client = *Client();
        const auto& me = _controller->_MySelf;
        const uint16_t chair = client.MySelfChairId();
        if (me && me->InSit()) _controller->SendReady();
        // Back from a dropped link: take the seat back from the server's trustee.
        if (chair < 5 && client._Delegated[chair] && me && me->InPlay()) client.SendGameDelegate(false);
        MaybePlay();
    });
    c.RegisterGameEventHandler(GameClient::SIG_EVENT_GAME_END, [this](const tuk::SignalArgs&) {
        ++_roundsEnded;
        _readyAfterRound = true;  // once the hall has the user sitting again
    });
}

void RemoteTable::MaybePlay() {
    tuk::GameClient& c = *Client();
    const uint16_t chair = c.MySelfChairId();
    if (chair >= 5 || c.GetGameScene() != tuk::GameShare::GAME_SCENE_PLAY || c._TurnOutChairId != chair)
        return;
    if (c._LeftCardNum[chair] <= 0 || c._HandCards[chair].empty()) return;
    int holding = 0;
    for (int n : c._LeftCardNum) holding += n > 0 ? 1 : 0;
    if (holding < 2) return;
    c.AutoOutCard();
}

}  // namespace net
