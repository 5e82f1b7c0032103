#include "net/RemoteTable.h"

#include <spdlog/spdlog.h>

#include <algorithm>

#include "engine/FileUtils.h"
#include "hall/HallScene.h"
#include "host/MessageBoxLayer.h"
#include "local/BoxRules.h"
#include "tuk/main.h"

namespace net {

namespace {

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

RemoteTable::RemoteTable(const RemoteTableOptions& options)
    : Visit(options.views), _options(options), _session(Quiet(options)) {
    if (!options.views) _options.hall = false;
    // The views would hear the same signals: with them a person plays.
    if (options.views) _options.autoPlay = false;
    if (_options.autoPlay) OnNewController([this](tuk::GameBaseController& c) { _seat.Attach(c); });
    // By name: a hook given by place would land on whatever member the observer has there.
    _session.SetObserver(RemoteSession::Observer{
        .onPacket =
            [this](int scene, const host::ServerPacket& p) {
                _tape.Message(scene, p, [this] { return tuk::table::SetupOf(_session); });
            },
        .onSend = [this](const host::ClientPacket& p) { TellSent(p); },
        .onWelcome = [this] { _welcomePending = true; },
        .onClosed =
            [this](const std::string&) {
                // Refused, or moved to another link: not to be taken up again (the notice says so).
                if (_session.GetState() == RemoteSession::State::REFUSED || _session.LoggedInElsewhere())
                    return;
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
}

RemoteTable::~RemoteTable() {
    Close();
    _installPlaza.reset();
}

void RemoteTable::ShowHall() {
    if (InVisit()) End();
    SetVisitEnded(false);
    _inHall = true;
    const HallFigures& f = _session.Figures();
    ShowHallScene({.enterOrdinary = [this] { Enter(RoomKindWire::ORDINARY); },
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
    End();
    SetVisitEnded(false);
    ShowScreen("正在返回大厅…");
    _session.LeaveRoom();
}

void RemoteTable::Start() {
    SetVisitEnded(false);
    _failed = false;
    ShowScreen("正在连接服务器…");
    _session.Connect();
}

void RemoteTable::Fail(const std::string& reason) {
    spdlog::error("RemoteTable: {}", reason);
    _failed = true;
    _failReason = reason;
    if (InVisit() && _options.views && Controller()) {
        // The client says so in its own words; its answer ends the visit.
        _session.RaiseConnectClosed();
        return;
    }
    if (InVisit()) End();
    SetVisitEnded(true);
}

void RemoteTable::StartVisit() {
    Begin(_session);
}

void RemoteTable::Tick(float dt) {
    _session.Poll();
    if (_options.autoPlay) _seat.Act();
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

void RemoteTable::AfterFrame() {
    NoticeController();
    if (_failed) {
        if (InVisit() && ExitAsked()) End();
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
            if (InVisit()) End();
            StartVisit();
        } else if (_hallPending) {
            _hallPending = false;
            _awaySeconds = -1;
            ShowHall();
        } else if (InVisit() && ExitAsked()) {
            LeaveTable();
        }
        return;
    }
    if (_welcomePending) {
        // A first welcome starts the visit; a welcome back starts it afresh on the new link.
        _welcomePending = false;
        _awaySeconds = -1;
        if (InVisit()) End();
        StartVisit();
        return;
    }
    if (InVisit() && ExitAsked()) {
        End();
        _session.Disconnect();
        _session.Poll();
    }
}

std::string RemoteTable::SaveRound() {
    // A server's table, by the number it has there.
    auto table = _session.GetTable();
    return _tape.Save(engine::FileUtils::instance().writablePath() + "rounds", "server",
                      table ? table->GetTableId() : 0);
}

}  // namespace net
