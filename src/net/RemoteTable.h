// A running table whose room session is remote: the visit (tuk::table::Visit: the host's
// services, the loading screen, the client's start-up and end, the hall scene, the step) on a
// RemoteSession speaking to `tuk server`. This link supplies the session and the hall as the
// server tells them: each frame polls the socket (never waiting), so what a delivery starts
// begins on the frame it arrived.
//
// The visit starts when the server welcomes the user. When the link drops, the table tries again
// every second with the user's token for up to reconnectSeconds; welcomed back, the visit on the
// dropped link ends and a new one starts, whose client rebuilds the table from the scene message.
// When the server is gone (nothing listens there, it refuses the token as one it does not know,
// or 5 s pass), the table goes on at the hall's next server the session knows
// (RemoteSession::GoOn): the visit ends, a screen says another server is being looked for, and
// the new server's welcome brings the hall (or the room of connect.enterRoom) back. A refusal
// that means stop, or no welcome in time (10 s for a server never reached), ends it (Failed()). A TLS
// server whose certificate does not pass is refused at once; with views the reason is shown in a
// message box, and the table finishes when the user answers it.
//
// With `hall` (and views) the client is the same as the embedded one: the hall scene
// (hall::HallScene) first, with the user's figures as the server tells them; its buttons enter
// the ordinary and the match room, its create button runs the room-creation dialog, whose
// controller (RemotePlaza) asks the server for a game box. The hall's count of people online (on
// every server of the hall) is shown above its tip, updated in place as the server tells it. Leaving a table
// brings the user back to the hall with the figures the room left (and a box's summary after its rounds); the
// back key in the hall quits (Finished()); its look-on button enters the ordinary room to look on at the
// first table being played there (the server's list of its tables), or tells that none is.
// Without `hall` the session enters `connect.enterRoom` by itself
// and leaving the table ends the visit.
//
// With autoPlay (without views) the user's seat plays by itself as in `tuk sim`
// (tuk::table::SeatPlayer): ready after each round, the black five decided as a bot would, the
// client's own hint on each turn, and the seat taken back from the trustee after a rejoin.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "hall/WatchListLayer.h"
#include "host/HostServices.h"
#include "host/RoundKeeper.h"
#include "net/RemotePlaza.h"
#include "net/RemoteSession.h"
#include "table/RoundTape.h"
#include "table/SeatPlayer.h"
#include "table/Visit.h"

namespace net {

struct RemoteTableOptions {
    ConnectOptions connect;
    bool views = true;
    // Start in the hall (with views only).
    bool hall = false;
    bool autoPlay = false;
    double reconnectSeconds = 60;
    // Look on at this table of the room entered (behind lookOnChair, or the first chair taken)
    // instead of sitting; kInvalidTableId: sit.
    host::TableId lookOnTable = host::kInvalidTableId;
    host::ChairId lookOnChair = host::kInvalidChairId;
};

class RemoteTable final : public tuk::table::Visit, private host::RoundKeeper {
public:
    explicit RemoteTable(const RemoteTableOptions& options);
    ~RemoteTable() override;

    // Connects; the visit starts at the welcome.
    void Start() override;
    // After each frame: a refusal, the welcome, the room or the hall the server puts the user in.
    void AfterFrame() override;
    // The window's loop ends: a hall quit or a failure, or without the hall the visit's end.
    bool Finished() const override {
        if (_telling) return false;
        return _options.hall ? (_quit || (_failed && !InVisit())) : VisitEnded();
    }
    // In the hall (its scene shown).
    bool InHall() const override { return _inHall; }
    // Closes the link; the table comes back by itself with the user's token.
    void DropLink() override { _session.Disconnect(); }
    bool Rejoin() override { return false; }
    bool OwnClock() const override { return true; }
    RemotePlaza& Plaza() { return _plaza; }
    // The summary of the last game box that played its rounds ("" before any).
    const std::string& LastBoxSummary() const override { return _boxSummary; }
    bool Failed() const { return _failed; }
    const std::string& FailReason() const { return _failReason; }
    // Rounds the seat saw end (with autoPlay).
    uint64_t RoundsEnded() const { return _seat.RoundsEnded(); }
    RemoteSession& Session() { return _session; }

private:
    void Tick(float dt) override;
    void StartVisit();
    void Fail(const std::string& reason);
    void LookElsewhere();
    void ShowHall();
    void LeaveTable();
    // From the hall's buttons: into a room, once (a second tap before the answer is not sent).
    void Enter(RoomKindWire kind);
    // The hall's look-on button: into the ordinary room, where the server's list of its tables
    // gives the first one being played to look on at.
    void WatchATable();
    void OnTableList(const TableList& list);
    // The hall's box-number dialog: into that box, to sit or to look on at its table.
    void EnterBox(uint32_t box, bool lookOn);
    void ShowBotLevel(hall::HallScene& hall);
    // RoundKeeper: the last whole round into the profile's "rounds" folder.
    std::string SaveRound() override;

    RemoteTableOptions _options;
    RemoteSession _session;  // outlives the controller built on it
    tuk::table::SeatPlayer _seat{*this, {}};
    bool _welcomePending = false;
    bool _failed = false;
    std::string _failReason;
    double _awaySeconds = -1;  // since the link dropped; -1 while it is up
    double _retryIn = 0;
    bool _lookingElsewhere = false;  // the server gone, the notice shown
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
    std::optional<uint32_t> _online;      // the hall's people online, once told
    bool _watching = false;               // entered to look on: the room's table list picks the table
    bool _listPending = false;            // that list has come: start the visit (or go back)
    std::vector<hall::WatchRow> _listed;  // the tables being played, from that list
    bool _boxByNumber = false;            // a box asked for by its number: its refusal goes to the dialog
    // The last round, for "save this round" at the table.
    tuk::table::RoundTape _tape;
    host::ScopedHostService<host::RoundKeeper> _keeper{*this};
};

}  // namespace net
