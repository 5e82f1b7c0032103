#include "table/RunningTable.h"

#include <fmt/format.h>

#include <algorithm>
#include <ostream>

#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "hall/HallScene.h"
#include "host/MessageBoxLayer.h"
#include "local/SqliteUserStore.h"
#include "table/RoundRecorder.h"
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

RunningTable::RunningTable(const TableOptions& options) : Visit(options.views), _options(options) {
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
    SetLookOn(options.lookOnTable, options.lookOnChair);
    if (!options.hall) OpenRoom(std::make_shared<host::local::LocalHall>(ConfigFor(options.room)));
}

std::string RunningTable::LookOnBotName(host::ChairId chair) {
    return fmt::format("Bot{}", chair + 1);
}

RunningTable::~RunningTable() {
    // The client, and the scene whose views hold it, go before the hall whose session it is
    // built on.
    Close();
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
    if (const host::TableId watched = LookOnTable(); watched < _room->GetTableCount()) {
        // A table to look on at: its own bots, who play without the user.
        for (host::ChairId c = 0; c < host::local::kChairCount; ++c) {
            host::GameUserInfo bot;
            bot.id = kLookOnBotIds + watched * host::local::kChairCount + c;
            bot.nickName = LookOnBotName(c);
            bot.faceId = static_cast<int>(bot.id % 10);
            bot.score = 1000;
            bot.wealth = 1000;
            if (_room->AddBot(bot, _options.bots)) _room->SeatUser(bot.id, watched, c);
        }
    }
    if (!_options.recordDir.empty()) {
        const RoomKind kind = _room->GetConfig().kind;
        RoundRecorder::Attach(*_room, {.dir = _options.recordDir,
                                       .room = kind == RoomKind::BOX     ? "box"
                                               : kind == RoomKind::MATCH ? "match"
                                                                         : "ordinary",
                                       .isPerson = [](host::UserId id) { return id == kUserId; },
                                       .failed = _recordFailed});
    }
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
    Runtime().SetRoomSession(nullptr);
    _session = nullptr;
    _room.reset();
}

void RunningTable::ShowHall() {
    if (InVisit()) End();
    if (!_options.views) return;
    // A table looked on at from the hall is left with the room.
    SetLookOn(_options.lookOnTable, _options.lookOnChair);
    ShowHallScene({.enterOrdinary = [this] { EnterRoom(RoomKind::ORDINARY); },
                   .enterMatch = [this] { EnterRoom(RoomKind::MATCH); },
                   .quit = [this] { _quit = true; },
                   .lookOn = [this] { ShowWatchList(); },
                   .enterBox =
                       [this](uint32_t, bool) {
                           // The embedded hall's boxes have no numbers: each is entered as it is made.
                           if (auto* hall = HallView())
                               if (auto* dialog = hall->BoxDialog())
                                   dialog->Refuse(std::string(host::local::STRING_NO_SUCH_BOX));
                       }},
                  {.nickName = _me.nickName,
                   .faceId = _me.faceId,
                   .score = _me.score,
                   .wealth = _me.wealth,
                   .roomCards = RoomCards()});
    if (auto* hall = HallView()) hall->SetBotLevel(host::local::HallName(_options.bots.level));
}

void RunningTable::ShowWatchList() {
    auto* hall = HallView();
    if (!hall || !InHall()) return;
    // The ordinary room is opened afresh when entered, and seats five bots at the table the user
    // picks to watch: these are the tables it offers, with the bots it would seat.
    std::vector<hall::WatchRow> rows;
    for (host::TableId t = 0; t < kWatchTables; ++t) {
        hall::WatchRow row;
        row.table = t;
        for (host::ChairId c = 0; c < host::local::kChairCount; ++c) row.players[c] = LookOnBotName(c);
        rows.push_back(row);
    }
    hall->ShowWatchList(std::move(rows), [this](uint32_t table) {
        if (!InHall()) return;
        SetLookOn(host::TableId(table));
        EnterRoom(RoomKind::ORDINARY);
    });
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
    // A box dismissed before its first round gave its cards back: the record holds them again.
    if (box && played == 0 && _store) _store->SetRoomCards(kUserId, RoomCards());
    SetVisitEnded(false);
    ShowHall();
    if (box && played > 0) {
        _boxSummary = host::local::BoxSummaryText(played, _boxTotals.Lines());
        host::MessageBoxLayer::show(_boxSummary);
    }
    _boxTotals.Clear();
}

uint64_t RunningTable::Messages() const {
    if (!_room) return 0;
    const auto& s = _room->GetStats();
    return s.packetsToServers + s.packetsToClients;
}

void RunningTable::Start() {
    if (!_room) {
        ShowHall();
        return;
    }
    if (!_session || !_session->IsOpen()) _session = _room->SessionOf(kUserId);
    if (!_session) _session = _room->Login(kUserId);
    _session->SetObserver(host::local::LocalSession::Observer{
        [this](int scene, const host::ServerPacket& p) { RecordPacket(scene, p); },
        [this](host::GameFrameEventType, const host::GameUserPtr& u) { RecordUser(u); },
        [this](const host::ClientPacket& p) { TellSent(p); }});
    Begin(*_session);
}

void RunningTable::Tick(float dt) {
    // Messages reach clients only inside the hall's tick, after a new controller was noticed.
    if (_room) _room->Tick(dt);
}

void RunningTable::AfterFrame() {
    NoticeController();
    if (InVisit() && ExitAsked()) End();
    if (!_options.hall) return;
    if (VisitEnded() && _room) BackToHall();
    if (_room || InVisit()) return;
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

void RunningTable::DropLink() {
    if (_room) _room->CloseLink(kUserId);
}

bool RunningTable::Rejoin() {
    if (!_room) return true;
    if (InVisit()) End();
    _session = _room->Reconnect(kUserId);
    _setupWritten = false;
    Start();
    return true;
}

// --- the transcript

void RunningTable::Record(std::ostream* out) {
    _record = out;
}

replay::ReplaySetup RunningTable::SetupNow() const {
    return SetupOf(*_session);
}

std::string RunningTable::SaveRound() {
    const char* room = !_room                                       ? "table"
                       : _room->GetConfig().kind == RoomKind::BOX   ? "box"
                       : _room->GetConfig().kind == RoomKind::MATCH ? "match"
                                                                    : "ordinary";
    auto table = _session ? _session->GetTable() : nullptr;
    return _tape.Save(engine::FileUtils::instance().writablePath() + "rounds", room,
                      table ? table->GetTableId() : 0);
}

void RunningTable::RecordPacket(int scene, const host::ServerPacket& packet) {
    // The last round, for "save this round" at the table.
    _tape.Message(scene, packet, [this] { return SetupNow(); });
    if (!_record) return;
    if (!_setupWritten) {
        const replay::ReplaySetup setup = SetupNow();
        *_record << replay::SetupLine(setup) << '\n';
        _setupWritten = true;
        _recordedPlaying = setup.playing;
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
