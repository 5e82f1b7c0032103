// A running table whose room session is remote: the table client started as a host starts it
// (the host's loading screen, the client's start-up, the table scene; or the table controller
// alone without views), speaking to `tuk server` through a RemoteSession. It has RunningTable's
// shape, with the hall replaced by the link: the director's scheduler polls the socket each frame
// (never waiting), so what a delivery starts begins on the frame it arrived.
//
// The visit starts when the server welcomes the user. When the link drops, the table tries again
// every second with the user's token for up to reconnectSeconds; welcomed back, the visit on the
// dropped link ends and a new one starts, whose client rebuilds the table from the scene message.
// A refusal, or no welcome in time (10 s for a server never reached), ends it (Failed()). A TLS
// server whose certificate does not pass is refused at once; with views the reason is shown in a
// message box, and the table finishes when the user answers it.
//
// With `hall` (and views) the client is the same as the embedded one: the hall scene
// (hall::HallScene) first, with the user's figures as the server tells them; its buttons enter
// the ordinary and the match room, its create button runs the room-creation dialog, whose
// controller (RemotePlaza) asks the server for a game box. Leaving a table brings the user back to
// the hall with the figures the room left (and a box's summary after its rounds); the back key in
// the hall quits (Finished()). Without `hall` the session enters `connect.enterRoom` by itself
// and leaving the table ends the visit.
//
// With autoPlay (without views: the views would hear the same signals) the user's seat plays by
// itself as in `tuk sim`: ready after each round, the black five decided as a bot would, and the
// client's own hint on each turn.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/Scheduler.h"
#include "host/LocalRuntime.h"
#include "host/MessageBoxView.h"
#include "net/RemotePlaza.h"
#include "net/RemoteSession.h"

namespace hall {
class HallScene;
}
namespace tuk {
class GameBaseController;
class GameClient;
}  // namespace tuk

namespace net {

struct RemoteTableOptions {
    ConnectOptions connect;
    bool views = true;
    // Start in the hall (with views only).
    bool hall = false;
    bool autoPlay = false;
    double reconnectSeconds = 60;
};

class RemoteTable {
public:
    explicit RemoteTable(const RemoteTableOptions& options);
    ~RemoteTable();
    RemoteTable(const RemoteTable&) = delete;
    RemoteTable& operator=(const RemoteTable&) = delete;

    // Connects; the visit starts at the welcome.
    void Start();
    // One headless frame of dt seconds (the director ticks, and with it the link).
    void Step(double dt);
    // What the window loop calls after each of its frames.
    void AfterFrame();

    bool VisitEnded() const { return _visitEnded; }
    // The window's loop ends: a hall quit or a failure, or without the hall the visit's end.
    bool Finished() const {
        if (_telling) return false;
        return _options.hall ? (_quit || (_failed && !_inVisit)) : _visitEnded;
    }
    // In the hall (its scene shown), and the hall's layer while it is shown.
    bool InHall() const { return _inHall; }
    hall::HallScene* HallView() const;
    RemotePlaza& Plaza() { return _plaza; }
    host::MessageBoxView& MessageBoxes() { return _boxes; }
    host::LocalAppDelegate& AppDelegate() { return _services.appDelegate; }
    // Told of every game message the user's client sends.
    void OnSent(std::function<void(const host::ClientPacket&)> hook) { _onSent = std::move(hook); }
    // The summary of the last game box that played its rounds ("" before any).
    const std::string& LastBoxSummary() const { return _boxSummary; }
    bool Failed() const { return _failed; }
    const std::string& FailReason() const { return _failReason; }
    int Visits() const { return _visits; }
    uint64_t RoundsEnded() const { return _roundsEnded; }
    RemoteSession& Session() { return _session; }
    tuk::GameBaseController* Controller() const { return _controller.get(); }
    tuk::GameClient* Client() const;

private:
    void TickLink(float dt);
    void StartVisit();
    void EndVisit();
    void NoticeController();
    void HookClient(tuk::GameBaseController& controller);
    void MaybePlay();
    void ShowScreen(const std::string& text);
    void Fail(const std::string& reason);
    void ShowHall();
    void LeaveTable();
    // From the hall's buttons: into a room, once (a second tap before the answer is not sent).
    void Enter(RoomKindWire kind);

    RemoteTableOptions _options;
    host::LocalServices _services;
    host::MessageBoxView _boxes;
    std::unique_ptr<host::ScopedHostService<host::MessageBoxPresenter>> _installBoxes;
    RemoteSession _session;  // outlives the controller built on it
    std::shared_ptr<tuk::GameBaseController> _controller;
    engine::TimerHandle _timer = 0;
    bool _welcomePending = false;
    bool _inVisit = false;
    bool _visitEnded = false;
    bool _failed = false;
    std::string _failReason;
    int _visits = 0;
    double _awaySeconds = -1;  // since the link dropped; -1 while it is up
    double _retryIn = 0;
    uint64_t _roundsEnded = 0;
    bool _readyAfterRound = false;
    RemotePlaza _plaza{_session};
    std::unique_ptr<host::ScopedHostService<host::PlazaController>> _installPlaza;
    bool _roomPending = false;  // a room welcome to start a visit on
    bool _hallPending = false;  // back in the hall: show it
    bool _inHall = false;
    bool _entering = false;  // a room asked for, its welcome not yet come
    bool _quit = false;
    bool _telling = false;  // a failure shown in a message box, not yet answered
    std::string _boxSummary;
    bool _summaryPending = false;
    std::function<void(const host::ClientPacket&)> _onSent;
};

}  // namespace net
