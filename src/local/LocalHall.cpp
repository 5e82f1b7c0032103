/*
 * Keeps the users, tables, bots and client links of one room in a single process and runs them
 * from Tick. Requests change the hall's own state at once, while what clients are to hear goes on
 * a queue that the next Tick delivers in order; after the queue, Tick runs the due timers, then
 * the table servers and the bots. Each table's server calls back through hooks that queue its
 * messages or end the round. Queued packets and user snapshots lie in side lists and are named by
 * index, so queue and lists must be swapped together. A session that was let go is freed only when
 * nothing the hall holds still names it.
 */
#include "local/LocalHall.h"

#include <spdlog/spdlog.h>

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "host/GameFrame.h"
#include "local/LocalSession.h"
#include "wire/GameOpcode.h"

namespace host::local {

namespace {

// Bytes, not characters: HandleChat compares text.size(), so a text in a multi-byte encoding
// reaches the limit with fewer characters. Exactly 512 bytes still pass.
constexpr size_t kMaxChatBytes = 512;

// A message for one chair as a looker behind it gets it when the player hides its hand: the deal
// carries as many 0x00 placeholders as the hand has cards, as a player's client has for the other
// chairs. Any other message for one chair is not for a looker.
std::optional<ServerPacket> HiddenFromLooker(const ServerPacket& packet) {
    if (packet.GetSubOpcode() != tuk::GameOpcode::SUB_S_DISPATCH_CARDS) return std::nullopt;
    tuk::DispatchCardsMsg deal;
    // Reading may throw on a malformed packet. The answer is then nothing, so that the unblanked
    // deal is not passed on in its place.
    try {
        ByteArchive ar(packet, ByteArchive::ENCODE_GB2312);
        deal.Read(ar);
    } catch (const std::exception& e) {
        spdlog::error("LocalHall: a deal that does not read ({}): not shown to lookers", e.what());
        return std::nullopt;
    }
    for (auto& card : deal.cards) card = tuk::Card::CARD_NULL;
    return tuk::GameWire::ServerMessage(tuk::GameOpcode::SUB_S_DISPATCH_CARDS, deal);
}

// The match object LocalRoom creates for a MATCH room; it carries the mode and no other state.
// Rooms of the other kinds have a null match.
class LocalMatch final : public GameMatch {
public:
    explicit LocalMatch(MatchMode mode) : _mode(mode) {}
    MatchMode GetMode() const override { return _mode; }

private:
    MatchMode _mode;
};

}  // namespace

// --- room

RoomConfig RoomConfig::Ordinary(bool matchTable) {
    RoomConfig c;
    c.kind = RoomKind::ORDINARY;
    // One option or the other, not both: HandleMatchTable refuses a room without
    // ROOM_OPT_MATCH_TABLE_FOR_USER, so Ordinary(false) makes a room whose users sit down by
    // request.
    c.options = matchTable ? ROOM_OPT_MATCH_TABLE_FOR_USER : ROOM_OPT_SERVER_CTRL_SIT;
    c.scoreType = ScoreType::SCORE;
    return c;
}

RoomConfig RoomConfig::Match(MatchMode mode) {
    RoomConfig c;
    c.kind = RoomKind::MATCH;
    c.options = ROOM_OPT_MATCH_TABLE_FOR_USER;
    c.scoreType = ScoreType::MATCH;
    c.matchMode = mode;
    return c;
}

RoomConfig RoomConfig::Box(UserId owner, uint32_t rounds) {
    RoomConfig c;
    c.kind = RoomKind::BOX;
    c.options = ROOM_OPT_GAMEBOX_TABLE | ROOM_OPT_SERVER_CTRL_SIT;
    c.scoreType = ScoreType::SCORE;
    // A box is one table: HandleDismissBox works on table 0 alone, and the rounds are counted once
    // for the whole hall, not per table.
    c.tableCount = 1;
    c.boxOwner = owner;
    c.boxRounds = rounds;
    return c;
}

// Takes from the config only what fits its kind: box options given with another kind of room are
// left out, and the match mode is used for a MATCH room alone.
LocalRoom::LocalRoom(const RoomConfig& config)
    : _options(config.options),
      _scoreType(config.scoreType),
      _match(config.kind == RoomKind::MATCH ? std::make_shared<LocalMatch>(config.matchMode) : nullptr),
      _boxOptions(config.kind == RoomKind::BOX ? config.boxOptions : std::string()) {}

// --- tables

struct LocalHall::Table {
    // Equal to the table's index in _tables; TableOf and the getters index by it without
    // searching.
    TableId id = 0;
    std::array<UserId, kChairCount> chairs{};  // 0: empty
    std::vector<UserId> lookers;               // at most kMaxLookers
    // Per chair: its lookers see its player's hand (SettleShownHand).
    std::array<bool, kChairCount> showHand{};
    // Set in HandleReady when the last chair gets ready and cleared in EndRound. In between, a
    // player who leaves counts as fleeing, nobody can sit down, and showHand is frozen.
    bool playing = false;
    bool watched = false;  // a watcher call is on the link
    // Empty for an open table. A table with a password is passed over by FindSeat and
    // TablesToWatch and takes no lookers; HandleSitDown lets a user in who names it.
    std::string password;
    // Sessions that asked for the frame's initial data, per chair, answered by the scene.
    std::array<std::vector<LocalSession*>, kChairCount> frameInits;
    std::unique_ptr<server::GameServer> server;
};

// A bot's seat: its link and the bot that plays from it.
struct LocalHall::BotSeat {
    LocalSession* session = nullptr;  // null while the bot is offline
    // Null while the bot is at no table. It survives a closed link, so a bot that goes offline in
    // a round keeps what it knows of the round.
    std::unique_ptr<Bot> bot;
    BotConfig config;
};

// Calls fn for the players in chair order, then for the lookers; empty chairs and unknown ids are
// passed over. It walks the table's own lists, so fn must not seat or remove anyone: code that
// does so walks the copy made by Audience.
template <typename Fn>
void LocalHall::ForEachAudience(const Table& table, Fn&& fn) {
    for (UserId id : table.chairs)
        if (User* u = Find(id)) fn(*u);
    for (UserId id : table.lookers)
        if (User* u = Find(id)) fn(*u);
}

void LocalHall::SendToChair(Table& table, ChairId chair, const ServerPacket& packet) {
    if (chair >= kChairCount) {
        spdlog::error("LocalHall: table {} sent a game message to chair {}: dropped", table.id, chair);
        return;
    }
    // The tap gets the packet as the server sent it, hand included, whether or not anyone is
    // linked. The -1 stands where a scene number would be and marks an ordinary game message, as
    // it does on the queue.
    if (_serverTap) _serverTap(table.id, chair, -1, packet);
    // Indexes of packets stored for the queue, UINT32_MAX until a receiver needs one. A player and
    // two lookers who may see the hand share one stored packet named three times; with nobody
    // linked nothing is stored.
    uint32_t kept = UINT32_MAX;
    uint32_t hidden = UINT32_MAX;
    uint32_t scene = UINT32_MAX;
    uint8_t sceneCode = 0;
    // Remembers that this message has no form for a looker without the hand, so that it is
    // examined once and not again for each further looker.
    bool noneHidden = false;
    ForEachAudience(table, [&](User& u) {
        if (u.info.chairId != chair || !u.session) return;
        if (u.info.status == UserStatus::US_LOOKON && !table.showHand[chair]) {
            if (noneHidden) return;
            if (hidden == UINT32_MAX) {
                auto shown = HiddenFromLooker(packet);
                if (!shown) {
                    noneHidden = true;
                    return;
                }
                hidden = Keep(*shown);
                // A client that is shown no hand counts no cards from the deal: the table as it
                // now stands follows, with every chair's count and no hand.
                server::SceneReply reply = table.server->SceneFor(server::kNoChair);
                sceneCode = reply.scene;
                scene = Keep(reply.packet);
            }
            Queue(u.session, -1, hidden);
            Queue(u.session, sceneCode, scene);
            return;
        }
        if (kept == UINT32_MAX) kept = Keep(packet);
        Queue(u.session, -1, kept);
    });
}

// Nothing is blanked on this path: a message for the whole table reaches the lookers unaltered, so
// it must not carry anything private to a chair.
void LocalHall::SendToAll(Table& table, const ServerPacket& packet) {
    if (_serverTap) _serverTap(table.id, kInvalidChairId, -1, packet);
    uint32_t kept = UINT32_MAX;
    ForEachAudience(table, [&](User& u) {
        if (!u.session) return;
        if (kept == UINT32_MAX) kept = Keep(packet);
        Queue(u.session, -1, kept);
    });
}

void LocalHall::SendScene(Table& table, ChairId chair, uint8_t gameScene, const ServerPacket& packet) {
    if (chair >= kChairCount) {
        spdlog::error("LocalHall: table {} sent a scene message to chair {}: dropped", table.id, chair);
        return;
    }
    if (_serverTap) _serverTap(table.id, chair, gameScene, packet);
    std::vector<LocalSession*> to;
    // Taking the list empties it, so one request gets one scene. The next scene for this chair
    // finds nobody waiting and goes to the seated player.
    to.swap(table.frameInits[chair]);
    if (to.empty()) {
        // Unasked: the player in the chair gets it.
        if (User* u = Find(table.chairs[chair]); u && u->session) to.push_back(u->session);
    }
    // The 0 is not an index in use: with no receivers the loop below does not run, and no packet
    // is stored that nothing would name.
    const uint32_t kept = to.empty() ? 0 : Keep(packet);
    for (LocalSession* s : to) {
        // The scene is queued ahead of the notice, so the client has the table's state by the time
        // it hears that its initial data is complete.
        Queue(s, gameScene, kept);
        // Named on the link (not caught in a task), so that a session is never freed under it.
        _queue.emplace_back(ToSession{s, [](LocalSession& ls) {
                                          if (ls.GetFrame())
                                              ls.GetFrame()->RaiseNotify(
                                                  GameFrameEventType::FRAME_INIT_COMPLETE);
                                      }});
    }
}

// --- the hall

LocalHall::LocalHall(const RoomConfig& config) : _config(config), _room(std::make_shared<LocalRoom>(config)) {
    // Whatever the config says, a box gets one table and no hall gets zero, since HandleDismissBox
    // takes _tables[0] without asking.
    if (_config.kind == RoomKind::BOX) _config.tableCount = 1;
    if (_config.tableCount == 0) _config.tableCount = 1;
    for (uint16_t i = 0; i < _config.tableCount; ++i) {
        auto t = std::make_unique<Table>();
        t->id = i;
        // The hooks below keep this address. It stays good because each table is held by its own
        // pointer, so _tables may grow, and because the server that owns the hooks belongs to the
        // table.
        Table* table = t.get();
        server::ServerConfig sc = _config.server;
        sc.baseScore = _config.baseScore;
        // Table 0 keeps the configured seed; the others mix in their number, or they would all
        // start from the same one. The same config gives each table the same seed again.
        if (i > 0) sc.seed = server::Random::Mix(_config.server.seed, 0x7AB1E000u + i);
        // The server answers from inside the hall's calls; what it sends goes onto the link.
        server::GameServer::Hooks hooks;
        hooks.sendToChair = [this, table](ChairId c, const ServerPacket& p) { SendToChair(*table, c, p); };
        hooks.sendToAll = [this, table](const ServerPacket& p) { SendToAll(*table, p); };
        hooks.sendScene = [this, table](ChairId c, uint8_t scene, const ServerPacket& p) {
            SendScene(*table, c, scene, p);
        };
        hooks.roundEnded = [this, table](const server::RoundResult& r) { EndRound(*table, r); };
        t->server = std::make_unique<server::GameServer>(sc, std::move(hooks));
        _tables.push_back(std::move(t));
    }
}

// Defaulted here and not in the header, because Table and BotSeat are complete types only in this
// file and their owning pointers need that to delete them.
LocalHall::~LocalHall() = default;

bool LocalHall::AddUser(const GameUserInfo& info) {
    // Id 0 cannot be a user: it marks an empty chair, and Find answers null for it.
    if (info.id == 0 || _users.count(info.id)) {
        spdlog::error("LocalHall: user id {} is taken or not valid", info.id);
        return false;
    }
    User u;
    u.info = info;
    // Place and state in the given record are overwritten, so a record copied from elsewhere
    // starts free, online and without a chair. The user has no link yet either: Login opens one.
    u.info.chairId = kInvalidChairId;
    u.info.status = UserStatus::US_FREE;
    u.info.matchingTable = false;
    u.info.offline = false;
    User& added = _users.emplace(info.id, std::move(u)).first->second;
    if (_store) LoadRecord(added);
    return true;
}

const GameUserInfo* LocalHall::FindUser(UserId id) const {
    auto it = _users.find(id);
    return it == _users.end() ? nullptr : &it->second.info;
}

bool LocalHall::RefreshUser(const GameUserInfo& info) {
    User* u = Find(info.id);
    // Refused at a table, where EndRound adds to the same score and counts and the clients hold
    // snapshots of them. Chair, status and link state are not taken over even when the refresh is
    // granted.
    if (!u || AtTable(*u)) return false;
    u->info.nickName = info.nickName;
    u->info.faceId = info.faceId;
    u->info.customFace = info.customFace;
    u->info.score = info.score;
    u->info.wealth = info.wealth;
    u->info.winRound = info.winRound;
    u->info.lostRound = info.lostRound;
    u->info.fleeRate = info.fleeRate;
    return true;
}

TableId LocalHall::GetUserTable(UserId id) const {
    auto it = _users.find(id);
    return it == _users.end() ? kInvalidTableId : it->second.table;
}

LocalHall::User* LocalHall::Find(UserId id) {
    if (id == 0) return nullptr;
    // Every message looks up the users at its table: a few recent ones are kept by id.
    // The people's ids are small and the bots' count up from a million: a multiplicative hash
    // keeps the ids of one table in different slots where a plain remainder put user 1 and bot
    // 1000001 in the same one.
    auto& slot = _recentUsers[(id * 2654435761u) >> (32 - kRecentUserBits)];
    // Two ids can fall into one slot, so the id is compared before the pointer is used; a miss
    // looks in _users and takes the slot over. The slots point into _users, which is why
    // RemoveUser clears them.
    if (slot && slot->info.id == id) return slot;
    auto it = _users.find(id);
    if (it == _users.end()) return nullptr;
    slot = &it->second;
    return slot;
}

LocalSession* LocalHall::Login(UserId id) {
    User* u = Find(id);
    if (!u) {
        spdlog::error("LocalHall: login of unknown user {}", id);
        return nullptr;
    }
    // A user has one current link. The older session is closed at once but stays in _sessions,
    // since entries on the queue may still name it; what its client sent is dropped by Sender.
    if (u->session) u->session->Close();
    uint32_t sid = _nextSession++;
    auto session = std::make_unique<LocalSession>(*this, sid, id);
    LocalSession* s = session.get();
    _sessions.emplace(sid, std::move(session));
    u->session = s;
    // The link opens with the table as it stands, so a client built at once sees its seat.
    if (Table* t = TableOf(*u)) {
        std::vector<UserSnapshot> users;
        for (User* a : Audience(*t)) users.push_back(Snapshot(*a));
        s->ApplySync(t->id, users);
    }
    // This and the sync above go straight into the session, not onto the queue. Changes queued
    // from now on therefore build on a state the client already has.
    s->Apply(Snapshot(*u));
    return s;
}

void LocalHall::LetGo(LocalSession& session) {
    // Only notes the session; FreeSessions frees it at the start of a later Tick. The caller must
    // drop its own pointer at once, as it is not told when that happens.
    if (_sessions.count(session.GetSessionId())) _letGo.push_back(&session);
}

bool LocalHall::RemoveUser(UserId id) {
    auto it = _users.find(id);
    if (it == _users.end()) return false;
    User& u = it->second;
    // A bot's seat keeps pointers to its link, a linked user is still reachable through its
    // session, and a seated one is named in its table's lists. None of these may lose its record.
    if (u.bot || u.session || AtTable(u)) return false;
    // A slot left pointing at the erased record would be read by the next Find that hashes to it.
    for (auto& slot : _recentUsers)
        if (slot == &u) slot = nullptr;
    _users.erase(it);
    return true;
}

void LocalHall::FreeSessions() {
    // A session still named on the link or waiting for a scene stays for a later tick; a closed
    // one named nowhere is reached by nothing the hall holds.
    std::vector<const LocalSession*> named;
    // Entries that carry a session pointer hold that session back. A plain task cannot be looked
    // into, so it must not capture a session; a client's request carries only a number and holds
    // nothing.
    for (const auto* queue : {&_queue, &_delivering})
        for (const Delivery& d : *queue) {
            if (auto* c = std::get_if<ToClient>(&d))
                named.push_back(c->session);
            else if (auto* e = std::get_if<ToUser>(&d))
                named.push_back(e->session);
            else if (auto* t = std::get_if<ToSession>(&d))
                named.push_back(t->session);
        }
    for (const auto& t : _tables)
        for (const auto& waiting : t->frameInits) named.insert(named.end(), waiting.begin(), waiting.end());
    std::sort(named.begin(), named.end());
    std::vector<LocalSession*> kept;
    for (LocalSession* s : _letGo) {
        // An open session, or one with a game frame still on it, is kept as well. Those kept are
        // tried again on the next Tick.
        if (s->IsOpen() || s->GetFrame() || std::binary_search(named.begin(), named.end(), s)) {
            kept.push_back(s);
            continue;
        }
        _sessions.erase(s->GetSessionId());
    }
    _letGo.swap(kept);
}

LocalSession* LocalHall::SessionOf(UserId id) const {
    auto it = _users.find(id);
    return it == _users.end() ? nullptr : it->second.session;
}

UserSnapshot LocalHall::Snapshot(const User& user) const {
    // A copy, not a reference: a client hears of the user as it was when the change was queued,
    // even if the user has moved on before delivery.
    return UserSnapshot{user.info, user.table};
}

LocalHall::Table* LocalHall::TableOf(const User& user) {
    // A user at no table carries kInvalidTableId, which must stay beyond the last table index for
    // this to answer null.
    return user.table < _tables.size() ? _tables[user.table].get() : nullptr;
}

bool LocalHall::AtTable(const User& user) const {
    return user.table != kInvalidTableId;
}

void LocalHall::UserList::push_back(User* u) {
    // When the inline room is full, its users are copied to _spill, and from then on _spill alone
    // holds the whole list. The order of adding is kept, and an audience that fits inline leaves
    // _spill unused.
    if (_size == _inline.size() && _spill.empty()) _spill.assign(_inline.begin(), _inline.end());
    if (!_spill.empty())
        _spill.push_back(u);
    else
        _inline[_size] = u;
    ++_size;
}

LocalHall::UserList LocalHall::Audience(const Table& table) {
    // The pointers are collected before the caller acts, so it can unseat users while it walks the
    // list, as DismissTable does. Leave changes the table's lists but does not erase a user.
    UserList out;
    ForEachAudience(table, [&](User& u) { out.push_back(&u); });
    return out;
}

std::vector<UserId> LocalHall::GetChairs(TableId table) const {
    if (table >= _tables.size()) return {};
    const auto& c = _tables[table]->chairs;
    return {c.begin(), c.end()};
}

bool LocalHall::IsTablePlaying(TableId table) const {
    return table < _tables.size() && _tables[table]->playing;
}

bool LocalHall::ShowsHand(TableId table, ChairId chair) const {
    return table < _tables.size() && chair < kChairCount && _tables[table]->showHand[chair];
}

std::vector<UserId> LocalHall::GetLookers(TableId table) const {
    if (table >= _tables.size()) return {};
    return _tables[table]->lookers;
}

std::vector<TableToWatch> LocalHall::TablesToWatch(size_t max) const {
    std::vector<TableToWatch> out;
    // Two passes, so tables in play come first: with max 3, two tables playing and four waiting,
    // the answer is both playing ones and the first waiting one.
    for (bool playing : {true, false})
        for (const auto& t : _tables) {
            if (out.size() >= max) return out;
            if (t->playing != playing || !t->password.empty()) continue;
            TableToWatch w;
            w.table = t->id;
            w.playing = t->playing;
            w.lookers = static_cast<uint16_t>(t->lookers.size());
            bool anyone = false;
            for (ChairId c = 0; c < kChairCount; ++c)
                if (const GameUserInfo* u = FindUser(t->chairs[c])) {
                    w.players[c] = u->nickName;
                    anyone = true;
                }
            // A table without a player is left out, since HandleLookOn needs an occupied chair.
            // Bots count as players here.
            if (anyone) out.push_back(std::move(w));
        }
    return out;
}

const server::GameServer* LocalHall::GetServer(TableId table) const {
    return table < _tables.size() ? _tables[table]->server.get() : nullptr;
}

uint32_t LocalHall::GetBoxRound() const {
    if (_config.kind != RoomKind::BOX) return 0;
    // The round being played or up next, counted from 1 and held at the last one. In a box of 4
    // rounds, 0 played gives 1, 3 played gives 4, and 4 played still gives 4.
    return std::min(_boxRoundsPlayed + 1, std::max<uint32_t>(_config.boxRounds, 1));
}

// --- the link

void LocalHall::Post(std::function<void()> task) {
    // The task runs in a later Tick, not inside the caller. Posted during a delivery it waits for
    // the next Tick, because the running one has already swapped the queue out.
    _queue.emplace_back(std::move(task));
}

uint32_t LocalHall::Keep(const ServerPacket& packet) {
    // The index is good only together with entries queued before the next Tick, which swaps the
    // queue and this list at once. Keeping the index any longer would name some other packet.
    _queuedPackets.push_back(packet);
    return static_cast<uint32_t>(_queuedPackets.size() - 1);
}

void LocalHall::Queue(LocalSession* session, int scene, uint32_t packet) {
    _queue.emplace_back(ToClient{session, scene, packet});
}

void LocalHall::PostGamePacket(uint32_t session, const ClientPacket& packet) {
    // The sender is named by number, not by pointer: its session may be freed before delivery, and
    // Sender then finds that the number is gone.
    _queuedRequests.push_back(packet);
    _queue.emplace_back(ToServer{session, static_cast<uint32_t>(_queuedRequests.size() - 1)});
}

uint32_t LocalHall::KeepUser(const User& about) {
    _queuedUsers.push_back(Snapshot(about));
    return static_cast<uint32_t>(_queuedUsers.size() - 1);
}

void LocalHall::QueueUser(LocalSession* session, GameFrameEventType type, uint32_t about) {
    _queue.emplace_back(ToUser{session, type, about});
}

void LocalHall::Deliver(Delivery& delivery) {
    if (auto* task = std::get_if<std::function<void()>>(&delivery)) {
        (*task)();
    } else if (auto* up = std::get_if<ToServer>(&delivery)) {
        HandleGamePacket(up->session, _deliveringRequests[up->packet]);
    } else if (auto* down = std::get_if<ToClient>(&delivery)) {
        // Looked at on delivery, not when queued, since an earlier entry of the same Tick may have
        // closed the session. The count below therefore covers only packets handed over.
        if (!down->session->IsOpen()) return;
        ++_stats.packetsToClients;
        down->session->DeliverPacket(down->scene, _deliveringPackets[down->packet]);
    } else if (auto* tell = std::get_if<ToSession>(&delivery)) {
        if (tell->session->IsOpen()) tell->fn(*tell->session);
    } else if (auto* event = std::get_if<ToUser>(&delivery)) {
        if (event->session->IsOpen())
            event->session->DeliverUser(_deliveringUsers[event->about], event->type);
    }
}

void LocalHall::Tick(double dt) {
    // A negative dt does not turn the clock back, and a dt of 0 still delivers the queue and runs
    // timers that are due.
    if (dt > 0) _now += dt;
    if (!_letGo.empty()) FreeSessions();
    // The four swaps belong together, because the entries name packets, requests and users by
    // index. Handlers then queue into the lists swapped in, so their answers go out next Tick and
    // two clients answering each other cannot keep this loop running.
    _delivering.swap(_queue);
    _deliveringPackets.swap(_queuedPackets);
    _deliveringRequests.swap(_queuedRequests);
    _deliveringUsers.swap(_queuedUsers);
    for (auto& d : _delivering) {
        // A failing handler costs its own message only; the link goes on.
        try {
            Deliver(d);
        } catch (const std::exception& e) {
            spdlog::error("LocalHall: a delivery failed: {}", e.what());
        }
    }
    _delivering.clear();
    _deliveringPackets.clear();
    _deliveringRequests.clear();
    _deliveringUsers.clear();

    if (!_timers.empty()) {
        std::vector<Timer> due;
        due.swap(_due);  // a timer that ticks the hall again finds _due empty
        // The due timers leave the list in the order set, the others keep theirs; the due ones
        // then run by due time, in the order set within one time (an insertion sort: stable,
        // and without the buffer the library's stable algorithms take, for the few there are).
        size_t kept = 0;
        for (size_t i = 0; i < _timers.size(); ++i) {
            if (_timers[i].due > _now) {
                if (kept != i) _timers[kept] = std::move(_timers[i]);
                ++kept;
            } else {
                due.push_back(std::move(_timers[i]));
            }
        }
        _timers.erase(_timers.begin() + static_cast<std::ptrdiff_t>(kept), _timers.end());
        for (size_t i = 1; i < due.size(); ++i)
            for (size_t j = i; j > 0 && due[j].due < due[j - 1].due; --j) std::swap(due[j], due[j - 1]);
        // The due timers are already out of _timers, so a callback may set or cancel timers
        // freely. One set here with 0 seconds waits for the next Tick.
        for (auto& t : due) {
            try {
                t.fn();
            } catch (const std::exception& e) {
                spdlog::error("LocalHall: a timer failed: {}", e.what());
            }
        }
        due.clear();
        // The emptied list goes back to _due, so the memory it has grown to serves the next Tick.
        _due.swap(due);
    }

    // Servers and bots count whole milliseconds; the fraction carries over to the next tick.
    _msCarry += std::max(0.0, dt) * 1000.0;
    // With ticks of 16.6 ms the first counts 16 and carries 0.6; the second has 17.2, counts 17
    // and carries 0.2. Without the carry the servers would fall behind the hall's clock.
    const auto ms = static_cast<uint32_t>(_msCarry);
    _msCarry -= ms;
    if (ms > 0) {
        // The servers run before the bots, and what they send is queued, so a bot sees the result
        // of this step only after the next Tick has delivered it.
        for (auto& t : _tables) t->server->Tick(ms);
        // By index: a bot's tick never adds a bot, but a vector must not be walked by iterator
        // through a change.
        for (size_t i = 0; i < _botsInOrder.size(); ++i)
            if (BotSeat* b = _botsInOrder[i]; b->bot) b->bot->Tick(ms);
    }
}

uint64_t LocalHall::After(double seconds, std::function<void()> fn) {
    uint64_t id = _nextTimer++;
    // Runs in the first Tick whose time reaches the due time; a delay of zero or less means the
    // next Tick that looks at the timers.
    _timers.push_back(Timer{id, _now + std::max(0.0, seconds), std::move(fn)});
    return id;
}

void LocalHall::Cancel(uint64_t timer) {
    // Reaches the timers still waiting. Those that Tick has already taken out as due are no longer
    // in this list, and an unknown id changes nothing.
    std::erase_if(_timers, [timer](const Timer& t) { return t.id == timer; });
}

// --- telling clients

void LocalHall::TellSession(User& to, std::function<void(LocalSession&)> fn) {
    // What a user without a link misses is not stored for it: Login syncs the table as it then
    // stands.
    if (!to.session) return;
    // Queued as itself, not wrapped in a task: the wrapper would not fit a function's own room.
    _queue.emplace_back(ToSession{to.session, std::move(fn)});
}

void LocalHall::TellUser(User& to, GameFrameEventType type, const User& about) {
    if (to.session) QueueUser(to.session, type, KeepUser(about));
}

void LocalHall::TellTable(Table& table, GameFrameEventType type, const User& about, const User* skip) {
    // One snapshot for the whole table: every client hears of the same change.
    uint32_t kept = UINT32_MAX;
    // `about` must already be in the state the table is to see, since it is copied during this
    // call. `skip` leaves out one user, such as a returning one whose new link Login has just
    // synced.
    ForEachAudience(table, [&](User& u) {
        if (&u == skip || !u.session) return;
        if (kept == UINT32_MAX) kept = KeepUser(about);
        QueueUser(u.session, type, kept);
    });
}

void LocalHall::TellSync(User& to, const Table& table) {
    std::vector<UserSnapshot> users;
    // The list is taken now, not on delivery, so that the events queued after it describe changes
    // to exactly this state.
    for (User* a : Audience(table)) users.push_back(Snapshot(*a));
    TellSession(to, [id = table.id, users = std::move(users)](LocalSession& s) { s.ApplySync(id, users); });
}

void LocalHall::Watch(Table& table) {
    // Several changes before the next Tick lead to one call: five users sitting down at once are
    // seen by the watcher together.
    if ((!_watcher && !_autoFill) || table.watched) return;
    table.watched = true;
    Post([this, t = &table] {
        // Cleared before the calls, so that a change made by the filling or by the watcher itself
        // is announced again. The bots sit down first, and the watcher finds them in their chairs.
        t->watched = false;
        if (_autoFill) FillWithBots(t->id);
        if (_watcher) _watcher(t->id);
    });
}

// --- bots

UserId LocalHall::AddBot(const GameUserInfo& info, const BotConfig& config) {
    if (!AddUser(info)) return 0;
    User* u = Find(info.id);
    u->bot = true;
    auto seat = std::make_unique<BotSeat>();
    BotSeat* b = seat.get();
    b->session = Login(info.id);
    BotConfig botConfig = config;
    // Seed 0 asks for one derived from the hall's seed and the bot's id: bots of one hall get
    // different seeds, and the same hall seed and id give the same bot seed again.
    if (botConfig.seed == 0) botConfig.seed = server::Random::Mix(_config.server.seed, info.id);
    b->config = botConfig;
    WireBot(info.id, *b);
    auto at = _bots.emplace(info.id, std::move(seat)).first;
    // Inserted at the position the id has in _bots, so that both keep one order and the bots tick
    // in that order whatever the order they were added in.
    _botsInOrder.insert(_botsInOrder.begin() + std::distance(_bots.begin(), at), b);
    return info.id;
}

void LocalHall::WireBot(UserId self, BotSeat& seat) {
    // The callbacks hold the seat, not the session, so a bot in play goes on over a new link. The
    // observer itself sits on one session, which is why SetBotOnline wires each new one.
    BotSeat* b = &seat;
    // The bot is made for its chair when it comes to a table, and dropped when it leaves. Its
    // requests go out on whatever link it has now: none while it is offline.
    b->session->SetObserver(LocalSession::Observer{
        [b](int scene, const ServerPacket& packet) {
            // Messages delivered while the bot has no chair are dropped. A scene number below 0
            // means an ordinary game message.
            if (!b->bot) return;
            if (scene < 0)
                b->bot->OnGamePacket(packet);
            else
                b->bot->OnGameScene(static_cast<uint8_t>(scene), packet);
        },
        [b, self](GameFrameEventType type, const GameUserPtr& user) {
            // The link also reports the other users of the table; only the bot's own coming and
            // leaving make or drop it.
            if (!user || user->GetId() != self) return;
            if (type == GameFrameEventType::EVENT_USER_COME && user->GetChairId() < kChairCount) {
                Bot::Hooks hooks;
                hooks.sendGamePacket = [b](const ClientPacket& p) {
                    if (b->session) b->session->SendGamePacket(p);
                };
                hooks.sendReady = [b] {
                    if (b->session) b->session->SendGetReady();
                };
                hooks.say = [b](std::string_view text) {
                    if (b->session) b->session->SendUserChat(0, text, 0);
                };
                b->bot = std::make_unique<Bot>(user->GetChairId(), b->config, std::move(hooks));
                b->bot->OnSeated();
            } else if (type == GameFrameEventType::EVENT_USER_LEFT) {
                b->bot.reset();
            }
        }});
}

UserId LocalHall::BotAt(TableId table, ChairId chair) const {
    const auto chairs = GetChairs(table);
    if (chair >= chairs.size() || chairs[chair] == 0) return 0;
    return _bots.count(chairs[chair]) ? chairs[chair] : 0;
}

bool LocalHall::BotSay(UserId bot, std::string_view text) {
    auto it = _bots.find(bot);
    if (it == _bots.end() || !it->second->session) return false;
    it->second->session->SendUserChat(0, text, 0);
    return true;
}

bool LocalHall::SetBotOnline(UserId bot, bool online) {
    auto it = _bots.find(bot);
    if (it == _bots.end()) return false;
    BotSeat& b = *it->second;
    if (!online) {
        if (!b.session) return true;
        // CloseLink keeps the chair of a bot in a running round and unseats it otherwise. The
        // close itself is still queued and names the session, so LetGo does not free it before
        // that has been delivered.
        CloseLink(bot);
        LetGo(*b.session);
        b.session = nullptr;
        return true;
    }
    if (b.session) return true;
    b.session = Reconnect(bot);
    if (!b.session) return false;
    WireBot(bot, b);
    // Back on a new link: the bot asks for the table as it stands.
    if (b.bot) b.session->SendFrameInit(false);
    return true;
}

bool LocalHall::BotLeave(UserId bot) {
    auto it = _bots.find(bot);
    if (it == _bots.end() || !it->second->session) return false;
    it->second->session->SendForceStandUp();
    return true;
}

void LocalHall::SetAutoFill(bool on, const BotConfig& config) {
    _autoFill = on;
    _autoFillConfig = config;
    // Tables are looked at right away, so a person already waiting gets company without a further
    // change. Turning it off leaves seated bots where they are.
    if (on)
        for (auto& t : _tables) Watch(*t);
}

const Bot* LocalHall::GetBot(UserId id) const {
    auto it = _bots.find(id);
    return it == _bots.end() ? nullptr : it->second->bot.get();
}

void LocalHall::FillWithBots(TableId tableId) {
    if (tableId >= _tables.size()) return;
    Table& t = *_tables[tableId];
    // A table in play has no chair to give, and a closed box starts no more rounds.
    if (t.playing || (_config.kind == RoomKind::BOX && _boxClosed)) return;
    // Only someone in a chair who is not a bot counts. Without this, bots would fill empty tables
    // and play among themselves; lookers do not bring bots either.
    bool person = false;
    for (UserId id : t.chairs)
        if (const User* u = Find(id); u && !u->bot) person = true;
    if (!person) return;
    for (ChairId c = 0; c < kChairCount; ++c) {
        if (t.chairs[c]) continue;
        GameUserInfo info;
        info.id = _nextBotId++;
        while (_users.count(info.id)) info.id = _nextBotId++;
        // The first bot id is 1000000, which gives the name Bot1; id 1000004 gives Bot5. Ids
        // already in use are skipped, so the numbers may have gaps.
        info.nickName = fmt::format("Bot{}", info.id - 1000000 + 1);
        info.faceId = static_cast<int>(info.id % 10);
        info.score = 1000;
        info.wealth = 1000;
        if (AddBot(info, _autoFillConfig) != 0) SeatUser(info.id, tableId, c);
    }
}

LocalHall::User* LocalHall::Sender(uint32_t session, const char* what) {
    // The request handlers start here: it turns a link number into its user, or counts the request
    // as dropped and answers null, on which the handler must stop. The checks go from the link to
    // the user, because a user may have a newer link than the one the request came on.
    auto it = _sessions.find(session);
    // Link numbers are given out in rising order, so one below _nextSession was a real link that
    // has been freed. Zero, or a number not reached yet, falls to the next check as unknown.
    if (it == _sessions.end() && session != 0 && session < _nextSession) {
        // A link that closed and was freed since: lost with it.
        spdlog::warn("LocalHall: {} from the closed link {}: dropped", what, session);
        ++_stats.droppedRequests;
        return nullptr;
    }
    if (it == _sessions.end()) {
        // Admit decides whether this repeat is written to the log; the request is counted and
        // dropped either way.
        if (auto n = _linkLog.Admit(session))
            spdlog::error("LocalHall: {} from an unknown link {}: dropped{}", what, session,
                          _linkLog.Repeats(n));
        ++_stats.droppedRequests;
        return nullptr;
    }
    if (!it->second->IsOpen()) {
        // Sent just before the link closed: lost with it, as on a network.
        if (auto n = _linkLog.Admit(session))
            spdlog::warn("LocalHall: {} from the closed link {}: dropped{}", what, session,
                         _linkLog.Repeats(n));
        ++_stats.droppedRequests;
        return nullptr;
    }
    User* u = Find(it->second->GetUserId());
    if (u && !u->session) {
        // Sent before CloseLink, arriving after it: lost with the link, as on a network.
        if (auto n = _requestLog.Admit(u->info.id))
            spdlog::warn("LocalHall: {} from user {} whose link has closed: dropped{}", what, u->info.id,
                         _requestLog.Repeats(n));
        ++_stats.droppedRequests;
        return nullptr;
    }
    if (u && u->session != it->second.get()) {
        // Sent before CloseLink on a link whose close is still on its way, and the user has come
        // back on a new link since: lost with the old link, as on a network.
        if (auto n = _requestLog.Admit(u->info.id))
            spdlog::warn("LocalHall: {} from user {} on a link it has replaced: dropped{}", what, u->info.id,
                         _requestLog.Repeats(n));
        ++_stats.droppedRequests;
        return nullptr;
    }
    if (!u) {
        if (auto n = _linkLog.Admit(session))
            spdlog::error("LocalHall: {} from a link that is not its user's: dropped{}", what,
                          _linkLog.Repeats(n));
        ++_stats.droppedRequests;
        return nullptr;
    }
    return u;
}

// --- seating

LocalHall::Table* LocalHall::FindSeat(const User& user, TableId avoid, SitDownResult& failure,
                                      ChairId& chair) {
    (void)user;
    Table* best = nullptr;
    int bestCount = -1;
    for (auto& t : _tables) {
        // With `avoid` set to kInvalidTableId no table is avoided. Tables with a password are for
        // users who name them, and one in play takes nobody.
        if (t->id == avoid || t->playing || !t->password.empty()) continue;
        int count = 0;
        ChairId free = kInvalidChairId;
        for (ChairId c = 0; c < kChairCount; ++c) {
            if (t->chairs[c])
                ++count;
            else if (free == kInvalidChairId)
                free = c;
        }
        if (free == kInvalidChairId) continue;
        // Fill the fullest table first, so players meet.
        if (count > bestCount) {
            best = t.get();
            bestCount = count;
            chair = free;
        }
    }
    if (!best) failure = SitDownResult::SIT_DOWN_ERR_NO_CHAIR;
    return best;
}

void LocalHall::Sit(User& user, Table& table, ChairId chair, std::optional<SitDownResult> result) {
    // The callers have checked that the chair is free and have taken the user from its old table;
    // nothing is checked again here.
    table.chairs[chair] = user.info.id;
    user.table = table.id;
    user.info.chairId = chair;
    user.info.lastChairId = chair;
    user.info.status = UserStatus::US_SIT;
    user.info.matchingTable = false;

    // Without a result the user did not ask to sit down (the hall moved it), and its client hears
    // only the events.
    if (result) TellSession(user, [r = *result](LocalSession& s) { s.RaiseSitDownResult(r); });
    // The sync goes ahead of the events, so the client knows who is at the table before it hears
    // that it has come and sat down itself.
    TellSync(user, table);
    TellUser(user, GameFrameEventType::EVENT_USER_COME, user);
    TellUser(user, GameFrameEventType::EVENT_USER_SIT, user);
    for (User* u : Audience(table)) {
        if (u == &user) continue;
        TellUser(*u, GameFrameEventType::EVENT_USER_COME, user);
        TellUser(*u, GameFrameEventType::EVENT_USER_SIT, user);
    }
    // The server hears of it once the events are queued, so anything it sends to the newcomer
    // arrives after them.
    table.server->OnUserSit(chair);
    SettleShownHand(table, chair);
    Watch(table);
}

void LocalHall::Leave(User& user, bool safe) {
    // Takes the user from its table, as a player or as a looker, and tells both sides; at no table
    // it does nothing. `safe` asks for the client's safe stand-up notice and is withdrawn when a
    // player leaves during a round.
    Table* t = TableOf(user);
    if (!t) return;
    const ChairId chair = user.info.chairId;
    const bool looker = user.info.status == UserStatus::US_LOOKON;
    if (!looker) {
        // Leaving a round ends it (the server reports the end); the hall counts it as a flight.
        if (t->playing) {
            ++user.flees;
            safe = false;
        }
        // The server answers by ending the round through its hook, and EndRound then runs inside
        // this call. The user must still be in its chair, or its score for the round it fled would
        // not be booked.
        if (chair < kChairCount) t->server->OnUserLeft(chair);
        // Still set only when the server reported no end. The hall then ends the round itself, so
        // that the others are not left in a round nobody runs.
        if (t->playing) {
            spdlog::error("LocalHall: table {} still plays after chair {} left", t->id, chair);
            server::RoundResult r;
            r.endReason = GER_USER_LEFT;
            r.leftChair = chair;
            EndRound(*t, r);
        }
    }
    if (looker)
        std::erase(t->lookers, user.info.id);
    else if (chair < kChairCount && t->chairs[chair] == user.info.id)
        t->chairs[chair] = 0;
    // The waiting sessions are plain pointers: one left here would get the scene of a table its
    // user has left, and would also keep FreeSessions from freeing it.
    for (auto& waiting : t->frameInits) std::erase(waiting, user.session);

    user.table = kInvalidTableId;
    if (looker) {
        // The others hear of a looker leaving as of a looker (no seat of theirs is cleared for
        // it); the looker hears it is free, and its client leaves the table. Its last chair stays
        // the last one it sat in.
        TellTable(*t, GameFrameEventType::EVENT_USER_LEFT, user);
        user.info.chairId = kInvalidChairId;
        user.info.status = UserStatus::US_FREE;
        TellUser(user, GameFrameEventType::EVENT_USER_LEFT, user);
        TellSession(user, [](LocalSession& s) { s._lookonAllowed = false; });
        return;
    }
    user.info.chairId = kInvalidChairId;
    if (chair != kInvalidChairId) user.info.lastChairId = chair;
    user.info.status = UserStatus::US_FREE;
    UpdateFleeRate(user);
    if (chair < kChairCount) SettleShownHand(*t, chair);

    // The user is out of the chairs by now, so the table's round of telling does not reach it and
    // it is told separately. Its snapshot shows it free and without a chair.
    TellTable(*t, GameFrameEventType::EVENT_USER_LEFT, user);
    TellUser(user, GameFrameEventType::EVENT_USER_LEFT, user);
    if (safe)
        TellSession(user, [](LocalSession& s) {
            if (s.GetFrame()) s.GetFrame()->RaiseSafeStandUp(true);
        });
    Watch(*t);
}

void LocalHall::UpdateFleeRate(User& user) {
    // In percent: 1 flight in 4 rounds gives 25. EndRound counts a fled round as well, and without
    // rounds the rate is 0, not a division by zero.
    user.info.fleeRate = user.rounds == 0 ? 0.0 : 100.0 * user.flees / user.rounds;
}

SitDownResult LocalHall::SeatUser(UserId id, TableId tableId, ChairId chair) {
    // The hall's own seating: the client gets no sit-down answer, the caller gets the result, and
    // a table password is not asked for. The checks come before Leave, so a refused user keeps the
    // seat it has.
    User* u = Find(id);
    if (!u) return SitDownResult::SIT_DOWN_ERR_FAILED;
    if (tableId >= _tables.size() || (_config.kind == RoomKind::BOX && _boxClosed))
        return SitDownResult::SIT_DOWN_ERR_TABLE_NOT_EXIST;
    if (chair >= kChairCount) return SitDownResult::SIT_DOWN_ERR_NO_CHAIR;
    Table& t = *_tables[tableId];
    if (u->info.status == UserStatus::US_PLAY) return SitDownResult::SIT_DOWN_ERR_FAILED;
    if (t.playing) return SitDownResult::SIT_DOWN_ERR_GAME_ALREADY_START;
    if (t.chairs[chair] && t.chairs[chair] != id) return SitDownResult::SIT_DOWN_ERR_CHAIR_OCCUPIED;
    if (u->info.score < _config.minScore) return SitDownResult::SIT_DOWN_ERR_NOT_FIT_ROOMSCORE;
    if (u->table == tableId && u->info.chairId == chair) return SitDownResult::SIT_DOWN_ERR_SUCCESS;
    if (AtTable(*u)) Leave(*u, true);
    Sit(*u, t, chair, std::nullopt);
    return SitDownResult::SIT_DOWN_ERR_SUCCESS;
}

void LocalHall::HandleSitDown(uint32_t session, TableId tableId, ChairId chair, const std::string& password) {
    // kInvalidTableId asks for any table and kInvalidChairId for any free chair of the named one.
    // Apart from an impossible chair number, which is dropped unanswered, a refusal is sent to the
    // client and leaves the user where it is.
    User* u = Sender(session, "SendSitdown");
    if (!u) return;
    if (chair != kInvalidChairId && chair >= kChairCount) {
        if (auto n = _requestLog.Admit(u->info.id))
            spdlog::error("LocalHall: sit-down on chair {} of table {} from user {}: dropped{}", chair,
                          tableId, u->info.id, _requestLog.Repeats(n));
        ++_stats.droppedRequests;
        return;
    }
    auto answer = [&](SitDownResult r) {
        TellSession(*u, [r](LocalSession& s) { s.RaiseSitDownResult(r); });
    };

    if (u->info.status == UserStatus::US_PLAY) return answer(SitDownResult::SIT_DOWN_ERR_FAILED);
    if (_config.kind == RoomKind::BOX && _boxClosed)
        return answer(SitDownResult::SIT_DOWN_ERR_TABLE_NOT_EXIST);
    if (u->info.score < _config.minScore) return answer(SitDownResult::SIT_DOWN_ERR_NOT_FIT_ROOMSCORE);

    Table* table = nullptr;
    if (tableId == kInvalidTableId) {
        // Any seat: another table than the one the user is at, so that asking again changes table.
        SitDownResult failure = SitDownResult::SIT_DOWN_ERR_NO_CHAIR;
        // With a single table there is no other to move to, so none is avoided and the user may
        // get another chair at its own.
        const TableId avoid = _tables.size() > 1 ? u->table : kInvalidTableId;
        table = FindSeat(*u, avoid, failure, chair);
        // In a hall of one table, a user who is already there and finds no other chair stays, and
        // is told that this succeeded.
        if (!table && u->table != kInvalidTableId && _tables.size() == 1)
            return answer(SitDownResult::SIT_DOWN_ERR_SUCCESS);
        if (!table) return answer(failure);
    } else {
        if (tableId >= _tables.size()) return answer(SitDownResult::SIT_DOWN_ERR_TABLE_NOT_EXIST);
        table = _tables[tableId].get();
        if (table->playing) return answer(SitDownResult::SIT_DOWN_ERR_GAME_ALREADY_START);
        if (!table->password.empty() && password != table->password)
            return answer(SitDownResult::SIT_DOWN_ERR_TABLEPASS_WRONG);
        if (chair == kInvalidChairId) {
            for (ChairId c = 0; c < kChairCount && chair == kInvalidChairId; ++c)
                if (!table->chairs[c]) chair = c;
            if (chair == kInvalidChairId) return answer(SitDownResult::SIT_DOWN_ERR_TABLE_PLAYER_FULL);
        } else if (table->chairs[chair] && table->chairs[chair] != u->info.id) {
            return answer(SitDownResult::SIT_DOWN_ERR_CHAIR_OCCUPIED);
        }
        if (u->table == tableId && u->info.chairId == chair)
            return answer(SitDownResult::SIT_DOWN_ERR_SUCCESS);
    }
    // Comes after the last check: leaving cannot be taken back, and it would clear the user's
    // chair even if the new one were then refused.
    if (AtTable(*u)) Leave(*u, true);
    Sit(*u, *table, chair, SitDownResult::SIT_DOWN_ERR_SUCCESS);
}

void LocalHall::HandleMatchTable(uint32_t session) {
    User* u = Sender(session, "SendMatchTable");
    if (!u) return;
    auto answer = [&](MatchTableResult r) {
        TellSession(*u, [r](LocalSession& s) { s.RaiseMatchTable(r); });
    };
    if (!_room->HasRoomOption(ROOM_OPT_MATCH_TABLE_FOR_USER)) {
        if (auto n = _requestLog.Admit(u->info.id))
            spdlog::error("LocalHall: table matching asked by user {} in a room that seats its users{}",
                          u->info.id, _requestLog.Repeats(n));
        return answer(MatchTableResult::MATCH_TABLE_ERR_FAILED);
    }
    // A user in a round must not be moved out of it, and one who looks on has to end that first.
    if (u->info.status == UserStatus::US_PLAY || u->info.status == UserStatus::US_LOOKON)
        return answer(MatchTableResult::MATCH_TABLE_ERR_FAILED);
    if (u->info.score < _config.minScore) return answer(MatchTableResult::MATCH_TABLE_ERR_NOT_FIT_ROOMSCORE);

    SitDownResult failure{};
    ChairId chair = kInvalidChairId;
    const TableId avoid = _tables.size() > 1 ? u->table : kInvalidTableId;
    Table* table = FindSeat(*u, avoid, failure, chair);
    if (!table) return answer(MatchTableResult::MATCH_TABLE_ERR_NO_TABLE);

    // While the hall moves the user, its record says so: the old table sees it leave matching.
    u->info.matchingTable = true;
    if (AtTable(*u)) Leave(*u, true);
    // Queued between the events of leaving and the sync of the new table. Sit gets no result, so
    // the client hears one answer to its request and not a sit-down answer as well.
    answer(MatchTableResult::MATCH_TABLE_ERR_SUCCESS);
    Sit(*u, *table, chair, std::nullopt);
}

void LocalHall::HandleReady(uint32_t session) {
    // Marks the user ready and, when it is the last of the table, starts the round. The server is
    // told of each ready and decides on the start for itself; the hall only prepares the users'
    // status for it.
    User* u = Sender(session, "SendGetReady");
    if (!u) return;
    Table* t = TableOf(*u);
    if (_config.kind == RoomKind::BOX && _boxClosed) {
        // Its players (the bots too) get ready after each round; after the last one, for a round
        // that will not come.
        if (auto n = _requestLog.Admit(u->info.id))
            spdlog::info("LocalHall: ready from user {} after the game box closed: nothing to do{}",
                         u->info.id, _requestLog.Repeats(n));
        return;
    }
    if (!t || u->info.status != UserStatus::US_SIT || t->playing) {
        // A ready that crossed the start of a round on the link: nothing to do.
        if (auto n = _requestLog.Admit(u->info.id))
            spdlog::warn("LocalHall: ready from user {} who is not seated and waiting: dropped{}", u->info.id,
                         _requestLog.Repeats(n));
        return;
    }
    u->info.status = UserStatus::US_READY;
    TellTable(*t, GameFrameEventType::EVENT_USER_READY, *u);
    if (AllReady(*t)) {
        // The clients learn that their users play before the server's game start reaches them:
        // the game start shows the hand only to a player.
        t->playing = true;
        ++_stats.roundsStarted;
        // Find cannot answer null here: AllReady has just found a ready user in every chair. The
        // status of all is set before the first event is queued, so each snapshot is taken with
        // the whole table playing.
        for (UserId id : t->chairs) Find(id)->info.status = UserStatus::US_PLAY;
        for (UserId id : t->chairs) TellTable(*t, GameFrameEventType::EVENT_USER_PLAY, *Find(id));
    }
    t->server->OnUserReady(u->info.chairId);
    // Hall and server disagree about the start. The round is ended as dismissed, which moves no
    // score, and the players are put back to sitting so that they can get ready again.
    if (t->playing && !t->server->InRound()) {
        spdlog::error("LocalHall: table {} has five ready players but its server did not start", t->id);
        server::RoundResult r;
        r.endReason = GER_DISMISS;
        EndRound(*t, r);
    }
}

bool LocalHall::AllReady(const Table& table) {
    if (table.playing || (_config.kind == RoomKind::BOX && _boxClosed)) return false;
    for (UserId id : table.chairs) {
        const User* u = Find(id);
        // An empty chair holds 0, for which Find answers null, so a table with a free chair is not
        // ready.
        if (!u || u->info.status != UserStatus::US_READY) return false;
    }
    return true;
}

void LocalHall::EndRound(Table& table, const server::RoundResult& result) {
    // The end may be reported by the server's hook or made by the hall when the server stays
    // silent. This check keeps one round from being booked twice.
    if (!table.playing) {
        spdlog::error("LocalHall: table {} ended a round it was not playing", table.id);
        return;
    }
    // Cleared first: SettleShownHand below does nothing while the table plays, and Leave and
    // DismissTable look at the flag afterwards to see whether the server reported the end.
    table.playing = false;
    ++_stats.roundsEnded;
    // A round ended for any other reason, such as a dismissal, moves no score and counts as
    // neither won nor lost, but it still adds to the rounds played.
    const bool scored = result.endReason == GER_NORMAL || result.endReason == GER_USER_LEFT;
    for (ChairId c = 0; c < kChairCount; ++c) {
        User* u = Find(table.chairs[c]);
        if (!u) continue;
        ++u->rounds;
        if (scored) {
            const int32_t s = result.scores[c];
            u->info.score += s;
            u->info.wealth += s;
            // A score of exactly 0 counts as neither a win nor a loss.
            if (s > 0)
                ++u->info.winRound;
            else if (s < 0)
                ++u->info.lostRound;
        }
        UpdateFleeRate(*u);
        if (u->info.status == UserStatus::US_PLAY) u->info.status = UserStatus::US_SIT;
    }
    if (_store) StoreRound(table.chairs);
    // A player's wish to show or hide its hand that came in during the round takes effect now, for
    // the next deal.
    for (ChairId c = 0; c < kChairCount; ++c) SettleShownHand(table, c);
    for (UserId id : table.chairs)
        if (User* u = Find(id)) TellTable(table, GameFrameEventType::EVENT_USER_SIT, *u);

    if (_config.kind == RoomKind::BOX) {
        ++_boxRoundsPlayed;
        for (User* u : Audience(table))
            TellSession(*u, [round = GetBoxRound()](LocalSession& s) { s._currentRound = round; });
        if (_boxRoundsPlayed >= _config.boxRounds) {
            // Closed at once, so that no one sits down or gets ready in the meantime. The
            // dismissal is posted, because this may run inside the server's hook or inside Leave,
            // which still work on the table.
            _boxClosed = true;
            Post([this, t = &table] { DismissTable(t->id, GameDismissReason::GAME_DISMISS_BOX_FINISHED); });
        }
    }
    // Comes last: scores are booked, the box's round count is up to date, and the players, a
    // leaving one included, are still in their chairs.
    if (_roundListener) _roundListener(table.id, result);
}

void LocalHall::HandleChat(uint32_t session, int receiver, const std::string& text, int style) {
    (void)style;
    User* u = Sender(session, "SendUserChat");
    if (!u || RefuseFromLooker(*u, "chat")) return;
    Table* t = TableOf(*u);
    if (!t || text.empty() || text.size() > kMaxChatBytes) {
        if (auto n = _requestLog.Admit(u->info.id))
            spdlog::error("LocalHall: chat of {} bytes from user {} at no table or too long: dropped{}",
                          text.size(), u->info.id, _requestLog.Repeats(n));
        ++_stats.droppedRequests;
        return;
    }
    auto snap = Snapshot(*u);
    for (User* to : Audience(*t)) {
        // Receiver 0 is the whole table, lookers included. With receiver 7, user 7 gets the text
        // and the sender gets its own copy; an id not at the table leaves only the sender.
        if (receiver != 0 && to != u && to->info.id != static_cast<UserId>(receiver)) continue;
        TellSession(*to, [snap, text](LocalSession& s) { s.DeliverChat(snap, text); });
    }
}

void LocalHall::HandleForceStandUp(uint32_t session) {
    User* u = Sender(session, "SendForceStandUp");
    if (!u || RefuseFromLooker(*u, "stand-up")) return;
    if (!AtTable(*u)) {
        if (auto n = _requestLog.Admit(u->info.id))
            spdlog::warn("LocalHall: stand-up from user {} at no table: dropped{}", u->info.id,
                         _requestLog.Repeats(n));
        return;
    }
    // In a round this is a flight: Leave counts it and withholds the safe stand-up notice asked
    // for here.
    Leave(*u, true);
}

void LocalHall::HandleQuitMatch(uint32_t session) {
    User* u = Sender(session, "SendQuitMatch");
    if (!u) return;
    auto answer = [&](QuitMatchResult r) { TellSession(*u, [r](LocalSession& s) { s.RaiseQuitMatch(r); }); };
    if (RefuseFromLooker(*u, "quit-match request")) return answer(QuitMatchResult::QUIT_MATCH_ERR_FAILED);
    if (_config.kind != RoomKind::MATCH) {
        if (auto n = _requestLog.Admit(u->info.id))
            spdlog::error("LocalHall: quit-match request from user {} outside a match room{}", u->info.id,
                          _requestLog.Repeats(n));
        return answer(QuitMatchResult::QUIT_MATCH_ERR_FAILED);
    }
    // A player in a round cannot quit; the answer depends on the mode, as a loop match has a
    // refusal of its own.
    if (u->info.status == UserStatus::US_PLAY) {
        return answer(_config.matchMode == MatchMode::MATCH_MODE_LOOP
                          ? QuitMatchResult::QUIT_MATCH_ERR_NOT_ALLOW
                          : QuitMatchResult::QUIT_MATCH_ERR_MATCHING);
    }
    // Queued before the events of leaving. A user at no table is told of success too, and Leave
    // then does nothing.
    answer(QuitMatchResult::QUIT_MATCH_ERR_SUCCESS);
    Leave(*u, false);
}

void LocalHall::HandleDismissBox(uint32_t session) {
    User* u = Sender(session, "SendDismissBox");
    if (!u) return;
    if (_config.kind != RoomKind::BOX) {
        if (auto n = _requestLog.Admit(u->info.id))
            spdlog::error("LocalHall: box dismissal from user {} outside a game box{}", u->info.id,
                          _requestLog.Repeats(n));
        ++_stats.droppedRequests;
        return;
    }
    Table& box = *_tables[0];
    // The owner need not sit at the box to dismiss it. Anyone else reaches the member's rules
    // further down.
    if (u->info.id == _config.boxOwner) {
        if (box.playing) {
            if (auto n = _requestLog.Admit(u->info.id))
                spdlog::warn("LocalHall: the owner cannot dismiss the box during a round{}",
                             _requestLog.Repeats(n));
            return;
        }
        // A repeated dismissal (a peer may send one whenever it likes) is not told again: the
        // cards go back once.
        const bool first = !_boxClosed;
        _boxClosed = true;
        if (first && _boxDismissed) {
            // A copy: the listener may replace itself.
            const auto listener = _boxDismissed;
            listener(_boxRoundsPlayed);
        }
        // Everyone is told before anyone leaves. In a single walk, a later user would hear that
        // the earlier ones had left before hearing why.
        for (User* a : Audience(box))
            TellSession(*a, [](LocalSession& s) {
                if (s.GetFrame())
                    s.GetFrame()->RaiseKickedBySystem(KickedOutTableReason::KICKED_OUT_TABLE_BOX_PREDISMISS);
            });
        for (User* a : Audience(box)) Leave(*a, false);
        return;
    }
    // The box belongs to those at its table; the same request from another user of the hall is
    // ignored.
    if (u->table != box.id) return;
    // A member may go back to the hall during the box's first round (its client asks only
    // then): mid-round that is a flight, as any stand-up in a round. From the second round on
    // only the owner's dismissal ends the box.
    if (GetBoxRound() > 1) {
        if (auto n = _requestLog.Admit(u->info.id))
            spdlog::warn("LocalHall: user {} cannot leave the box after its first round{}", u->info.id,
                         _requestLog.Repeats(n));
        return;
    }
    Leave(*u, true);
}

void LocalHall::HandleFrameInit(uint32_t session) {
    User* u = Sender(session, "SendFrameInit");
    if (!u) return;
    Table* t = TableOf(*u);
    if (!t || u->info.chairId >= kChairCount) {
        if (auto n = _requestLog.Admit(u->info.id))
            spdlog::warn("LocalHall: frame init from user {} at no table: dropped{}", u->info.id,
                         _requestLog.Repeats(n));
        return;
    }
    if (u->info.status == UserStatus::US_LOOKON) {
        // A looker sees the table as the player it looks on at, that player's hand only when
        // shown to it.
        server::SceneReply reply =
            t->server->SceneFor(t->showHand[u->info.chairId] ? u->info.chairId : server::kNoChair);
        Queue(u->session, reply.scene, Keep(reply.packet));
        TellSession(*u, [](LocalSession& s) {
            if (s.GetFrame()) s.GetFrame()->RaiseNotify(GameFrameEventType::FRAME_INIT_COMPLETE);
        });
        return;
    }
    // Noted before the server is asked, because its answer may come back through SendScene within
    // the call, and SendScene sends to those on this list.
    t->frameInits[u->info.chairId].push_back(u->session);
    t->server->OnFrameInit(u->info.chairId);
}

bool LocalHall::RefuseFromLooker(const User& user, const char* what) {
    if (user.info.status != UserStatus::US_LOOKON) return false;
    // A looker holds no seat: what only a player may ask is dropped, as from a user at no table.
    if (auto n = _requestLog.Admit(user.info.id))
        spdlog::warn("LocalHall: {} from user {}, who looks on at table {}: dropped{}", what, user.info.id,
                     user.table, _requestLog.Repeats(n));
    ++_stats.droppedRequests;
    return true;
}

void LocalHall::HandleLookOn(uint32_t session, TableId tableId, ChairId chair) {
    User* u = Sender(session, "SendLookOn");
    if (!u) return;
    const bool looker = u->info.status == UserStatus::US_LOOKON;
    if (tableId == kInvalidTableId) {
        // A user who looks on and names no table wants to stop.
        if (looker) return Leave(*u, false);
        if (auto n = _requestLog.Admit(u->info.id))
            spdlog::warn("LocalHall: end of looking on from user {}, who does not look on: dropped{}",
                         u->info.id, _requestLog.Repeats(n));
        return;
    }
    if (chair != kInvalidChairId && chair >= kChairCount) {
        if (auto n = _requestLog.Admit(u->info.id))
            spdlog::error("LocalHall: look-on behind chair {} of table {} from user {}: dropped{}", chair,
                          tableId, u->info.id, _requestLog.Repeats(n));
        ++_stats.droppedRequests;
        return;
    }
    auto refuse = [&](SitDownResult r) {
        ++_stats.lookOnsRefused;
        TellSession(*u, [r](LocalSession& s) { s.RaiseSitDownResult(r); });
    };
    // A player stands up before it looks on anywhere: its chair is its table's.
    if (AtTable(*u) && !looker) return refuse(SitDownResult::SIT_DOWN_ERR_FAILED);
    if (tableId >= _tables.size() || (_config.kind == RoomKind::BOX && _boxClosed))
        return refuse(SitDownResult::SIT_DOWN_ERR_TABLE_NOT_EXIST);
    Table& t = *_tables[tableId];
    if (!t.password.empty()) return refuse(SitDownResult::SIT_DOWN_ERR_TABLEPASS_WRONG);
    if (chair == kInvalidChairId)
        for (ChairId c = 0; c < kChairCount && chair == kInvalidChairId; ++c)
            if (t.chairs[c]) chair = c;
    // Nobody to look on at.
    if (chair == kInvalidChairId || !t.chairs[chair]) return refuse(SitDownResult::SIT_DOWN_ERR_NO_CHAIR);
    if (looker && u->table == tableId && u->info.chairId == chair) {
        TellSession(*u, [](LocalSession& s) { s.RaiseSitDownResult(SitDownResult::SIT_DOWN_ERR_SUCCESS); });
        return;
    }
    // A looker going behind another chair of the same table takes no new place, so a full list
    // does not stop it. A round in play does not either: lookers may come at any time.
    const bool here = looker && u->table == tableId;
    if (!here && t.lookers.size() >= kMaxLookers)
        return refuse(SitDownResult::SIT_DOWN_ERR_TABLE_PLAYER_FULL);
    if (looker) Leave(*u, false);
    LookOn(*u, t, chair);
}

void LocalHall::LookOn(User& user, Table& table, ChairId chair) {
    table.lookers.push_back(user.info.id);
    user.table = table.id;
    user.info.chairId = chair;
    user.info.status = UserStatus::US_LOOKON;
    user.info.matchingTable = false;
    // The permission is set before the success is raised, so a client that reads it on hearing the
    // answer finds the right value.
    TellSession(user, [shown = table.showHand[chair]](LocalSession& s) {
        s._lookonAllowed = shown;
        s.RaiseSitDownResult(SitDownResult::SIT_DOWN_ERR_SUCCESS);
    });
    TellSync(user, table);
    // The newcomer is in the lookers' list already and so hears its own coming too, after the
    // sync. The server is not told: it knows players only.
    TellTable(table, GameFrameEventType::EVENT_USER_COME, user);
}

void LocalHall::HandleLookonAllowed(uint32_t session, bool allowed) {
    User* u = Sender(session, "SendLookonAllowed");
    if (!u) return;
    // Kept with the user, at a table or not, and applied when it next sits down. A looker's wish
    // is stored as well, but changes nothing for the chair it looks on at.
    u->allowLookon = allowed;
    if (Table* t = TableOf(*u); t && u->info.status != UserStatus::US_LOOKON && u->info.chairId < kChairCount)
        SettleShownHand(*t, u->info.chairId);
}

void LocalHall::SettleShownHand(Table& table, ChairId chair) {
    if (table.playing) return;  // the round goes on as it was dealt
    const User* player = Find(table.chairs[chair]);
    // An empty chair shows no hand, so the setting of a player who left does not pass to the next
    // one.
    const bool shown = player && player->allowLookon;
    if (table.showHand[chair] == shown) return;
    table.showHand[chair] = shown;
    // Only lookers behind this chair are told; those behind other chairs depend on another
    // player's choice.
    for (UserId id : table.lookers)
        if (User* l = Find(id); l && l->info.chairId == chair)
            TellSession(*l, [shown](LocalSession& s) { s._lookonAllowed = shown; });
}

void LocalHall::HandleGamePacket(uint32_t session, const ClientPacket& packet) {
    User* u = Sender(session, "a game message");
    if (!u) return;
    // Game messages travel with main opcode 0 and route 0; anything else is not for the table's
    // server and is counted as dropped.
    if (packet.GetMainOpcode() != 0 || packet.GetRoute() != 0) {
        if (auto n = _requestLog.Admit(u->info.id))
            spdlog::error("LocalHall: game message with main opcode {} route {} from user {}: dropped{}",
                          packet.GetMainOpcode(), packet.GetRoute(), u->info.id, _requestLog.Repeats(n));
        ++_stats.droppedRequests;
        return;
    }
    Table* t = TableOf(*u);
    if (!t || u->info.status != UserStatus::US_PLAY || !t->playing) {
        // A message that crossed the end of the round on the link; the round it was for is gone.
        if (auto n = _requestLog.Admit(u->info.id))
            spdlog::warn("LocalHall: game message {} from user {} who is not playing: dropped{}",
                         packet.GetSubOpcode(), u->info.id, _requestLog.Repeats(n));
        return;
    }
    ++_stats.packetsToServers;
    // The chair comes from the hall's record, not from the packet, so a client can only act for
    // the seat it holds.
    t->server->OnGameMessage(u->info.chairId, packet);
}

// --- the hall's own actions

void LocalHall::KickBySystem(UserId id, KickedOutTableReason reason) {
    User* u = Find(id);
    if (!u || !AtTable(*u)) return;
    // The reason is queued before Leave adds its events, so the client knows why it is put out
    // when it sees itself leave.
    TellSession(*u, [reason](LocalSession& s) {
        if (s.GetFrame()) s.GetFrame()->RaiseKickedBySystem(reason);
    });
    Leave(*u, false);
}

void LocalHall::KickByMaster(UserId id) {
    User* u = Find(id);
    if (!u || !AtTable(*u)) return;
    Table& t = *TableOf(*u);
    // Taken while the user is still seated, so the others are told its table and chair. The kicked
    // user is in the audience and hears it too.
    auto snap = Snapshot(*u);
    for (User* a : Audience(t)) TellSession(*a, [snap](LocalSession& s) { s.DeliverKickedByMaster(snap); });
    Leave(*u, false);
}

void LocalHall::DismissTable(TableId tableId, GameDismissReason reason) {
    if (tableId >= _tables.size()) return;
    Table& t = *_tables[tableId];
    for (User* a : Audience(t))
        TellSession(*a, [reason](LocalSession& s) {
            if (s.GetFrame()) s.GetFrame()->RaiseGameDismiss(reason);
        });
    // The round has to be over before the players are removed, or Leave would count a flight for
    // the first one it takes out. If the server does not report the end, the hall ends the round
    // without scores.
    if (t.playing) {
        t.server->Dismiss();
        if (t.playing) {
            server::RoundResult r;
            r.endReason = GER_DISMISS;
            EndRound(t, r);
        }
    }
    for (User* a : Audience(t)) Leave(*a, false);
}

void LocalHall::KickOutOfRoom(UserId id, KickedOutRoomReason reason, std::string text) {
    User* u = Find(id);
    if (!u) return;
    TellSession(*u, [kick = KickedOutRoom{reason, std::move(text)}](LocalSession& s) {
        s.RaiseKickedOutRoom(kick);
        s.Close();
    });
    // The close queued above is delivered first, so the events of this leaving no longer reach the
    // client; the rest of the table hears them.
    Leave(*u, false);
    // The record loses its link now, while the session itself stays open until the queue reaches
    // the close. Requests still under way on it are dropped by Sender.
    u->session = nullptr;
}

void LocalHall::CloseLink(UserId id) {
    User* u = Find(id);
    if (!u || !u->session) return;
    TellSession(*u, [](LocalSession& s) {
        s.RaiseConnectClosed();
        s.Close();
    });
    // After TellSession, which needs the link, and before the steps below, so that nothing more is
    // queued for a client that is going away.
    u->session = nullptr;
    u->info.offline = true;
    Table* t = TableOf(*u);
    if (!t) return;
    // A player in a running round keeps its chair, so Reconnect can bring it back; the table sees
    // it offline and the server is told. Anyone else, lookers included, leaves the table.
    if (u->info.status == UserStatus::US_PLAY && t->playing) {
        TellTable(*t, GameFrameEventType::EVENT_USER_OFFLINE, *u, u);
        t->server->OnUserOffline(u->info.chairId, true);
    } else {
        Leave(*u, false);
    }
}

void LocalHall::LoginElsewhere(UserId id) {
    User* u = Find(id);
    if (!u || !u->session) return;
    // Queued before CloseLink: that call clears the user's link, and a notice told afterwards
    // would go nowhere.
    TellSession(*u, [](LocalSession& s) { s.RaiseLoginOtherWhere(); });
    CloseLink(id);
}

LocalSession* LocalHall::Reconnect(UserId id) {
    User* u = Find(id);
    if (!u) return nullptr;
    // Read before it is cleared. A user who was not offline just gets a new link in place of the
    // old one, and the table is told nothing.
    const bool wasOffline = u->info.offline;
    u->info.offline = false;
    LocalSession* s = Login(id);
    if (Table* t = TableOf(*u); t && wasOffline) {
        TellTable(*t, GameFrameEventType::EVENT_USER_RECONNECTED, *u, u);
        // The round may have ended while the user was away. The table hears of the return in
        // either case, but the server is told only if the user is still playing.
        if (t->playing && u->info.status == UserStatus::US_PLAY)
            t->server->OnUserOffline(u->info.chairId, false);
    }
    return s;
}

void LocalHall::SendRoomMessage(const RoomMessage& message) {
    // Goes to the users who have a link, at a table or not; it is not kept for those who log in
    // later.
    for (auto& [id, u] : _users) TellSession(u, [message](LocalSession& s) { s.RaiseRoomMessage(message); });
}

}  // namespace host::local
