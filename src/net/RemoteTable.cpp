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
// A server away this long (its link up again neither refused nor welcomed) is left for the
// hall's next one.
constexpr double kGoOnSeconds = 5.0;

}  // namespace

namespace {

// Runs in the initializer list, before the constructor clears _options.hall for a table without
// views, so both flags are tested here. Without views enterRoom stays, and the session enters its
// room by itself.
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
                // Refused for good, or moved to another link: not to be taken up again (the notice
                // says so). A refusal another server may answer is tried there.
                if (!_session.MayGoOn()) return;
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
                if (_boxByNumber) {
                    // Asked by its number: a refusal is said in the number's dialog.
                    _boxByNumber = false;
                    if (a.box == 0) {
                        SetLookOn(_options.lookOnTable, _options.lookOnChair);
                        auto* hall = _inHall ? HallView() : nullptr;
                        if (auto* dialog = hall ? hall->BoxDialog() : nullptr)
                            dialog->Refuse(a.text);
                        else
                            host::MessageBoxLayer::show(a.text);
                    }
                    return;
                }
                _plaza.OnAnswer(a);
            },
        .onBoxSummary =
            [this](const BoxSummary& sum) {
                std::vector<host::local::BoxTally::Line> lines;
                for (const auto& p : sum.players) lines.push_back({0, p.nick, p.total});
                _boxSummary = host::local::BoxSummaryText(sum.rounds, lines);
                _summaryPending = true;
            },
        .onOnline =
            [this](uint32_t online) {
                // The figure changes in place: the hall is not built again for it.
                _online = online;
                if (auto* hall = _inHall ? HallView() : nullptr) {
                    hall->SetOnline(online);
                    ShowBotLevel(*hall);
                }
            },
        .onTableList = [this](const TableList& list) { OnTableList(list); },
    });
    _plaza.SetBusy([this] { return _entering || !_inHall; });
    SetLookOn(options.lookOnTable, options.lookOnChair);
    if (_options.hall && !host::HostService<host::PlazaController>::find())
        _installPlaza = std::make_unique<host::ScopedHostService<host::PlazaController>>(_plaza);
}

RemoteTable::~RemoteTable() {
    Close();
    _installPlaza.reset();
}

void RemoteTable::ShowHall() {
    if (InVisit()) End();
    SetLookOn(_options.lookOnTable, _options.lookOnChair);  // a table looked on at from the hall is left
    SetVisitEnded(false);
    _inHall = true;
    const HallFigures& f = _session.Figures();
    ShowHallScene({.enterOrdinary = [this] { Enter(RoomKindWire::ORDINARY); },
                   .enterMatch = [this] { Enter(RoomKindWire::MATCH); },
                   .quit = [this] { _quit = true; },
                   .lookOn = [this] { WatchATable(); },
                   .enterBox = [this](uint32_t box, bool lookOn) { EnterBox(box, lookOn); }},
                  {.nickName = f.nick,
                   .faceId = f.faceId,
                   .score = f.score,
                   .wealth = f.wealth,
                   .roomCards = f.roomCards});
    if (auto* hall = _online ? HallView() : nullptr) {
        hall->SetOnline(*_online);
        ShowBotLevel(*hall);
    }
    if (_summaryPending) {
        _summaryPending = false;
        host::MessageBoxLayer::show(_boxSummary);
    }
}

// Ignores a press while an earlier request is unanswered, so that two room requests don't overlap.
// _entering is cleared when AfterFrame() takes up the room.
void RemoteTable::Enter(RoomKindWire kind) {
    if (!_inHall || _entering || _plaza.IsPending()) return;
    _entering = true;
    _session.EnterRoom(kind);
}

void RemoteTable::ShowBotLevel(hall::HallScene& hall) {
    const uint8_t level = _session.BotLevel();
    if (level == 0 || level > uint8_t(host::local::BotLevel::kStrong) + 1) return;  // unsaid, or unknown
    hall.SetBotLevel(host::local::HallName(host::local::BotLevel(level - 1)));
}

void RemoteTable::EnterBox(uint32_t box, bool lookOn) {
    if (!_inHall || _entering || _plaza.IsPending() || box == 0) return;
    _boxByNumber = true;
    if (lookOn) SetLookOn(0);  // the box's one table
    _entering = true;
    _session.EnterRoom(RoomKindWire::BOX, box);
}

void RemoteTable::WatchATable() {
    if (!_inHall || _entering || _plaza.IsPending()) return;
    _watching = true;
    Enter(RoomKindWire::ORDINARY);
}

void RemoteTable::OnTableList(const TableList& list) {
    if (!_watching) return;
    _listed.clear();
    for (const auto& t : list.tables)
        if (t.playing) _listed.push_back({.table = t.table, .players = t.players, .lookers = t.lookers});
    _listPending = true;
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
            _lookingElsewhere = false;
        } else if (state == RemoteSession::State::REFUSED && !_session.MayGoOn()) {
            // Handled after the frame.
        } else if (_awaySeconds > (_session.Welcomes() == 0
                                       ? std::min(kFirstConnectSeconds, _options.reconnectSeconds)
                                       : _options.reconnectSeconds)) {
            _awaySeconds = -1;
            Fail("the server could not be reached: " + _session.GetCloseReason());
        } else if (_retryIn <= 0 && state != RemoteSession::State::CONNECTING) {
            _retryIn = kRetrySeconds;
            const int moves = _session.Moves();
            spdlog::info("RemoteTable: connecting again");
            _session.TryAgain(_awaySeconds >= kGoOnSeconds);
            if (_session.Moves() != moves && _session.Welcomes() > 0 && !_lookingElsewhere) LookElsewhere();
        }
    }
}

// The server is gone: the table it held goes with it (its round is not counted for anyone),
// and the person is told that another server of the hall is being looked for.
void RemoteTable::LookElsewhere() {
    spdlog::warn("RemoteTable: the server is gone; looking for another of the {} servers known",
                 _session.KnownServers().size());
    _lookingElsewhere = true;
    if (InVisit()) End();
    _inHall = false;
    _entering = false;
    SetVisitEnded(false);
    ShowScreen("服务器已断开，正在连接其他服务器…");
}

void RemoteTable::AfterFrame() {
    NoticeController();
    if (_failed) {
        if (InVisit() && ExitAsked()) End();
        return;
    }
    if (_session.GetState() == RemoteSession::State::REFUSED && !_session.MayGoOn()) {
        if (!_session.RefusedHere()) {
            // A box another server holds that could not be reached says so itself.
            Fail(_session.RedirectFailed() ? _session.GetCloseReason()
                                           : "the server refused: " + _session.GetCloseReason());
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
            if (_watching) {
                _session.ListTables();  // the visit starts with the list
                return;
            }
            StartVisit();
        } else if (_listPending) {
            _listPending = false;
            _watching = false;
            // The list over the hall (still shown): a pick looks on there, a close goes back.
            auto* hall = HallView();
            if (!hall) {
                _session.LeaveRoom();
                return;
            }
            hall->ShowWatchList(
                _listed,
                [this](uint32_t table) {
                    SetLookOn(host::TableId(table));
                    StartVisit();
                },
                [this] { _session.LeaveRoom(); });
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
