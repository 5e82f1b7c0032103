// A running table on the embedded hall: a room of the chosen kind, its game servers, bots in the
// chairs the user does not take, and the user's session in it. The visit itself (the host's
// services, the loading screen, the client's start-up and end, the hall scene, the step) is the
// shared table::Visit; this link supplies the local session and the hall. `tuk play` in a
// window, the scripted mode, `tuk sim`, the whole-round tests and the view tests all run on it.
//
// One clock. The hall is ticked by the director's own scheduler, so whatever a message handler
// starts (an action, a timer) begins on the same frame in a window as headless; the window loop
// drives the director with real time, Step/Advance with virtual time. Headless runs are
// deterministic: a step first lets the background loads finish, so preloading ends on the same
// frame every time.
//
// The visit's end. When the client asks the runtime to go back to the hall, the table notices it
// after the frame: it takes the scene down (the base layer's leaving ends the visit for the
// client) and reports VisitEnded().
//
// The rooms. Started in the hall (`hall` on), the table holds every room the user can go to: an
// ordinary room and a match room, each opened afresh from the users' record when the user enters
// it, and the game boxes the user creates through the room-creation dialog (the plaza,
// host::local::LocalPlaza, makes them). All rooms share the one record (UserStore, when
// `keepRecord`) and the user's own figures; only the room the user is in runs, on the director's
// clock. The hall scene (hall::HallScene) shows the user; entering a room starts a visit there;
// the visit's end brings the user back to the hall with the figures the room left, and a game
// box that played its rounds shows its summary. Without `hall` the table enters `room` at once,
// and the visit's end ends the table's use (VisitEnded), as `tuk play --room` and `tuk sim` want.
//
//     tuk::table::RunningTable table({.room = host::local::RoomKind::MATCH, .seed = 7});
//     table.Start();
//     table.Advance(30);                        // half a minute of virtual time
//     table.Client()->_HandCards[...];          // once the scene is up
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/HostServices.h"
#include "host/RoundKeeper.h"
#include "local/Bot.h"
#include "local/BoxRules.h"
#include "local/LocalHall.h"
#include "local/LocalPlaza.h"
#include "local/UserStore.h"
#include "table/RoundTape.h"
#include "table/Visit.h"

namespace tuk::table {

struct TableOptions {
    host::local::RoomKind room = host::local::RoomKind::ORDINARY;
    // The room's seed: the deals and the bots' timing follow from it.
    uint64_t seed = 1;
    std::string nick = "me";
    // Rounds a game box plays before it is dismissed (box rooms only).
    uint32_t boxRounds = 8;
    // False: only the table frame controller and its game client, no views (tuk sim --no-views).
    bool views = true;
    // How the bots play: they think for a while, as people do.
    host::local::BotConfig bots{.thinkMs = 900, .thinkJitterMs = 900, .readyMs = 1500, .seed = 0};
    // The user's starting record.
    int64_t score = 1000;
    int64_t wealth = 1000;
    // Keep the users' record (the user and the bots) in the writable folder, carried from one
    // run to the next (docs/record.md); off, the record lives only as long as the table.
    bool keepRecord = false;
    // Start in the hall (with views only): Start() shows the hall scene and the user picks a
    // room there; `room` is not entered.
    bool hall = false;
    // Look on at this table of the room (behind lookOnChair, or the first chair) instead of
    // sitting: the room puts five bots at it, who play on their own. kInvalidTableId: sit.
    host::TableId lookOnTable = host::kInvalidTableId;
    host::ChairId lookOnChair = host::kInvalidChairId;
    // Each round of the user's rooms written here, one file a round (table::RoundRecorder).
    std::string recordDir = {};
};

class RunningTable final : public Visit, private host::RoundKeeper {
public:
    static constexpr host::UserId kUserId = 1;
    // The bots of a table looked on at (lookOnTable) take ids from here.
    static constexpr host::UserId kLookOnBotIds = 900000;
    // The tables of the ordinary room the hall's watch list offers.
    static constexpr host::TableId kWatchTables = 4;
    // The name of the bot seated on that chair of a table looked on at.
    static std::string LookOnBotName(host::ChairId chair);

    // Installs the host's services and builds the hall with the user in its room; the visit
    // starts with Start().
    explicit RunningTable(const TableOptions& options);
    ~RunningTable() override;

    // Starts a visit: the user's link, the host's loading screen and the client's start-up (with
    // views), or the controller alone (without). Call again after VisitEnded() for a new visit.
    // Started in the hall, with no room entered: shows the hall.
    void Start() override;

    // --- the hall and its rooms (started with `hall`)
    // Shows the hall scene with the user's figures (any visit is ended first).
    void ShowHall();
    // Opens a room of that kind (an ordinary or match room; a box is made by the plaza) and
    // starts a visit in it, after the current frame when called from inside one (a button).
    void EnterRoom(host::local::RoomKind kind);
    // The user is in the hall (no room entered).
    bool InHall() const override { return _options.hall && !_room; }
    // The user confirmed quitting in the hall.
    bool QuitRequested() const { return _quit; }
    // The window's loop ends: a hall quit, or without the hall the visit's end.
    bool Finished() const override { return _options.hall ? _quit : VisitEnded(); }
    // The user's own figures as the hall shows them (the record's, after every room).
    const host::GameUserInfo& User() const { return _me; }
    int64_t RoomCards() const;
    // The plaza that makes the user's game boxes (installed as the hall's controller).
    host::local::LocalPlaza& Plaza() { return *_plaza; }
    // Rooms entered so far, of every kind.
    int RoomsEntered() const { return _roomsEntered; }
    // The summary of the last game box that played its rounds: the rounds and each player's
    // total, one line a player ("" before any).
    const std::string& LastBoxSummary() const override { return _boxSummary; }

    // After each frame: the end of the visit is noticed, and a room picked in the hall entered.
    void AfterFrame() override;

    // The user's link drops (the server's trustee plays the chair meanwhile)...
    void DropLink() override;
    // ...and comes back: the visit on the dropped link ends and a new one starts on a new link;
    // its client asks for the table as it stands (the scene message).
    bool Rejoin() override;
    // Writes the transcript of every message the user's client receives (the lines `tuk replay`
    // reads) to `out`, from now on. nullptr stops.
    void Record(std::ostream* out);

    // The room the user is in. Hall() must have one (anything started without `hall` has).
    host::local::LocalHall& Hall() { return *_room; }
    host::local::LocalHall* CurrentRoom() const override { return _room.get(); }
    bool OwnBots() const override { return true; }
    host::local::LocalSession* Session() { return _session; }
    const TableOptions& Options() const { return _options; }
    // Game and scene messages carried so far, both ways.
    uint64_t Messages() const;

private:
    void Tick(float dt) override;
    // RoundKeeper: the last whole round into the profile's "rounds" folder.
    std::string SaveRound() override;
    replay::ReplaySetup SetupNow() const;
    void RecordPacket(int scene, const host::ServerPacket& packet);
    void RecordUser(const host::GameUserPtr& user);
    void OpenRoom(std::shared_ptr<host::local::LocalHall> room);
    void CloseRoom();
    void BackToHall();
    // The hall's look-on button: the list of the tables to watch over the hall.
    void ShowWatchList();
    host::local::RoomConfig ConfigFor(host::local::RoomKind kind);

    TableOptions _options;
    std::unique_ptr<host::local::UserStore> _store;  // outlives the hall
    std::shared_ptr<host::local::LocalHall> _room;   // the room the user is in
    host::GameUserInfo _me;                          // the user's figures between rooms
    std::unique_ptr<host::local::LocalPlaza> _plaza;
    std::unique_ptr<host::ScopedHostService<host::PlazaController>> _installPlaza;
    std::shared_ptr<host::local::LocalHall> _pendingBox;  // made, not yet entered
    std::optional<host::local::RoomKind> _pendingRoom;
    std::map<host::local::RoomKind, int> _entries;  // rooms of each kind entered
    int _roomsEntered = 0;
    bool _quit = false;
    // The box being played: each player's total.
    host::local::BoxTally _boxTotals;
    std::string _boxSummary;
    host::local::LocalSession* _session = nullptr;
    std::ostream* _record = nullptr;
    bool _setupWritten = false;
    bool _recordedPlaying = false;
    RoundTape _tape;
    std::shared_ptr<bool> _recordFailed = std::make_shared<bool>(false);
    host::ScopedHostService<host::RoundKeeper> _keeper{*this};
};

}  // namespace tuk::table
