/*
 * Keeps a room's tables playable by seating bots beside people and standing them up again. The
 * hall reports each table change to OnTableChanged, which starts or cancels one timer per table in
 * _fills; when it fires, Fill looks at the table afresh and seats bots from FreeBot. FreeBotChair
 * and FreeChair work the other way, giving a bot's chair to a person, and leave a table alone
 * while a round is on.
 */
#include "net/ServerRoom.h"

#include <spdlog/spdlog.h>

#include <fmt/format.h>

namespace net {

using host::UserId;

ServerRoom::ServerRoom(RoomKindWire kind, uint32_t box, const host::local::RoomConfig& config,
                       const Options& options)
    : _kind(kind), _box(box), _options(options), _hall(std::make_unique<host::local::LocalHall>(config)) {
    if (options.store) _hall->SetUserStore(options.store);
    _hall->SetTableWatcher([this](host::TableId t) { OnTableChanged(t); });
    _hall->SetRoundListener([this](host::TableId t, const server::RoundResult& result) {
        // The tally is counted before the listener runs, so a listener that reads Tally() finds
        // this round in it. _onRound is looked up at each round's end and may be set after
        // construction.
        if (_kind == RoomKindWire::BOX) _tally.Count(*_hall, t, result);
        if (_onRound) _onRound(t, result);
    });
}

ServerRoom::~ServerRoom() {
    BotIds& ids = _options.botIds ? *_options.botIds : _ownIds;
    for (UserId id : _bots) ids.Give(id);
}

// With boxRounds 4, this turns true once the fourth round counts as played; a room of another kind
// does not end.
bool ServerRoom::Ended() const {
    const auto& c = _hall->GetConfig();
    return c.kind == host::local::RoomKind::BOX && _hall->GetBoxRoundsPlayed() >= c.boxRounds;
}

RoomWelcome ServerRoom::Describe() const {
    const auto& c = _hall->GetConfig();
    RoomWelcome w;
    w.kind = _kind;
    w.box = _box;
    w.roomOptions = c.options;
    w.scoreType = c.scoreType;
    w.hasMatch = c.kind == host::local::RoomKind::MATCH;
    w.matchMode = c.matchMode;
    w.boxOwner = c.kind == host::local::RoomKind::BOX ? c.boxOwner : 0;
    w.boxRound = _hall->GetBoxRound();
    w.boxOptions = c.boxOptions;
    w.boxRounds = c.kind == host::local::RoomKind::BOX ? c.boxRounds : 0;
    return w;
}

// Chair id 0 means empty. A bot's chair counts as taken here, though FreeBotChair may still free
// it.
bool ServerRoom::HasFreeChair() const {
    for (host::TableId t = 0; t < _hall->GetTableCount(); ++t)
        for (UserId id : _hall->GetChairs(t))
            if (id == 0) return true;
    return false;
}

// Takes the lowest-numbered chair that holds a bot. The bot is already told to leave when this
// returns, so call it only when a person is about to sit.
host::ChairId ServerRoom::FreeBotChair(host::TableId t) {
    if (_hall->IsTablePlaying(t)) return host::kInvalidChairId;
    const auto chairs = _hall->GetChairs(t);
    for (host::ChairId c = 0; c < chairs.size(); ++c) {
        if (!IsBotUser(chairs[c])) continue;
        _hall->BotLeave(chairs[c]);
        return c;
    }
    return host::kInvalidChairId;
}

void ServerRoom::FreeChair(host::TableId t, host::ChairId chair) {
    const auto chairs = _hall->GetChairs(t);
    if (chair < chairs.size() && IsBotUser(chairs[chair]) && !_hall->IsTablePlaying(t))
        _hall->BotLeave(chairs[chair]);  // handled before the sit-down, which follows it on the link
}

void ServerRoom::OnTableChanged(host::TableId t) {
    const auto chairs = _hall->GetChairs(t);
    bool person = false, empty = false;
    for (UserId id : chairs) {
        if (id == 0)
            empty = true;
        else if (!IsBotUser(id))
            person = true;
    }
    if (!person) {
        // Without this cancel, a person sitting down later would inherit the old timer and get
        // bots too early.
        if (auto f = _fills.find(t); f != _fills.end()) {
            _hall->Cancel(f->second);
            _fills.erase(f);
        }
        // During a round the bots stay seated; a later change of the table, with the round over,
        // stands them up.
        if (!_hall->IsTablePlaying(t))
            for (UserId id : chairs)
                if (id && IsBotUser(id)) _hall->BotLeave(id);
        return;
    }
    // A running timer is not restarted: with a wait of 10 s, a second person sitting down 4 s
    // after the first still sees bots 6 s later.
    if (empty && !_fills.count(t)) {
        _fills[t] = _hall->After(_options.botWaitSeconds, [this, t] {
            // Erased first, so that a chair emptied after this can start a new timer.
            _fills.erase(t);
            Fill(t);
        });
    }
}

void ServerRoom::Fill(host::TableId t) {
    // The timer is not cancelled when the table fills up or a round starts, so everything is
    // checked again here. Giving up sets no new timer; the next table change does that if a chair
    // is empty.
    if (_hall->IsTablePlaying(t)) return;
    const auto chairs = _hall->GetChairs(t);
    bool person = false;
    for (UserId id : chairs) person = person || (id && !IsBotUser(id));
    if (!person) return;
    for (host::ChairId c = 0; c < chairs.size(); ++c) {
        if (chairs[c]) continue;
        const UserId bot = FreeBot();
        if (bot && _hall->SeatUser(bot, t, c) != host::SitDownResult::SIT_DOWN_ERR_SUCCESS)
            spdlog::warn("net: bot {} could not take chair {} of table {}", bot, c, t);
    }
}

UserId ServerRoom::FreeBot() {
    // An idle bot is used again before a new id is taken, so the room adds no more bots than it
    // needs at one time.
    for (UserId id : _bots)
        if (_hall->GetUserTable(id) == host::kInvalidTableId && _hall->FindUser(id) &&
            !_hall->FindUser(id)->offline)
            return id;
    host::GameUserInfo info;
    BotIds& ids = _options.botIds ? *_options.botIds : _ownIds;
    info.id = ids.Take();
    if (info.id == 0) {
        spdlog::warn("net: every bot id of this server is in use: no bot for the chair");
        return 0;
    }
    // Id 1000003 gives the name Bot4 and face 3.
    info.nickName = fmt::format("Bot{}", info.id - kFirstBotId + 1);
    info.faceId = static_cast<int>(info.id % 10);
    info.score = 1000;
    info.wealth = 1000;
    const UserId id = _hall->AddBot(info, _options.bots);
    if (id)
        _bots.push_back(id);
    else
        ids.Give(info.id);
    return id;
}

}  // namespace net
