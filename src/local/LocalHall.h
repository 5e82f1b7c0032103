// The embedded hall: one room of the game with its tables and users, behind the host interface
// that the table client calls. It seats users (any seat, a chosen seat, or by table matching),
// follows their states (free, sitting, ready, playing, looking on, offline), starts a round when
// five players are ready and hands it to the table's game server, relays chat, carries kicks,
// dismissals, safe stand-ups and quit-match answers, and keeps each user's record (score, wealth,
// won and lost rounds, flee rate), in memory or in a UserStore that carries it from run to run.
//
// Everything between a client and the hall or a game server travels over the link, which
// delivers on the next Tick, as a network would: a request is never answered inside the call
// that sends it, and a message a handler sends while a tick delivers waits for the next tick.
// Each client sees the hall through its own LocalSession, which keeps its own copies of the users
// at its table and of the table, brought up to date as each message is delivered: a client
// reading a user in a handler sees that user as the message describes it, not as the hall has it
// later. A session its holder lets go is freed at a tick once nothing can reach it; a user the
// room needs no more can be taken out of it (RemoveUser).
//
// Time is the hall's own: Tick(dt) advances it; nothing waits for a clock. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "engine/LogLimiter.h"
#include "host/GameRoom.h"
#include "host/GameUser.h"
#include "host/RoomSession.h"
#include "local/Bot.h"
#include "local/LocalSession.h"
#include "local/UserStore.h"
#include "server/GameServer.h"
#include "wire/ClientPacket.h"
#include "wire/HostEnums.h"

namespace host::local {

class LocalHall;
class LocalSession;

inline constexpr uint16_t kChairCount = 5;
// Lookers one table takes at most; one more is refused (SIT_DOWN_ERR_TABLE_PLAYER_FULL).
inline constexpr size_t kMaxLookers = 16;

// The three kinds of room the hall runs.
enum class RoomKind : uint8_t {
    ORDINARY,  // score room; users sit anywhere (or are matched to a table)
    MATCH,     // a match: match points, tables assigned by the room
    BOX,       // a private room (game box): one table, an owner, a fixed number of rounds
};

struct RoomConfig {
    RoomKind kind = RoomKind::ORDINARY;
    uint32_t options = ROOM_OPT_SERVER_CTRL_SIT;
    ScoreType scoreType = ScoreType::SCORE;
    MatchMode matchMode = MatchMode::MATCH_MODE_KNOCKOUT;  // match rooms only
    uint16_t tableCount = 4;
    int64_t minScore = INT64_MIN;  // users below it may not sit (SIT_DOWN_ERR_NOT_FIT_ROOMSCORE)
    uint32_t baseScore = 1;
    // Game boxes.
    UserId boxOwner = 0;
    uint32_t boxRounds = 8;
    // The box's rules as the owner chose them (GameRoom::GetBoxOptions), passed on unaltered.
    std::string boxOptions;
    // The tables' game servers: table 0 deals from `server.seed`, table t from a seed mixed from
    // it, so a seed replays the whole room.
    server::ServerConfig server;

    // An ordinary room; with matchTable the room matches users to tables instead of seating them.
    static RoomConfig Ordinary(bool matchTable = false);
    static RoomConfig Match(MatchMode mode = MatchMode::MATCH_MODE_KNOCKOUT);
    static RoomConfig Box(UserId owner, uint32_t rounds);
};

// The room as the client sees it. Its settings never change while the hall runs.
class LocalRoom final : public GameRoom {
public:
    explicit LocalRoom(const RoomConfig& config);
    bool HasRoomOption(uint32_t option) const override {
        return option != 0 && (_options & option) == option;
    }
    ScoreType GetScoreType() const override { return _scoreType; }
    GameMatchPtr GetMatch() const override { return _match; }
    const std::string& GetBoxOptions() const override { return _boxOptions; }

private:
    uint32_t _options;
    ScoreType _scoreType;
    GameMatchPtr _match;
    std::string _boxOptions;
};

// Counts kept by the hall, for tests and the headless runs.
struct HallStats {
    uint64_t packetsToServers = 0;  // game messages from clients handed to a server
    uint64_t packetsToClients = 0;  // game and scene messages delivered to clients
    uint64_t droppedRequests = 0;   // requests refused as unchecked (logged)
    uint64_t roundsStarted = 0;
    uint64_t roundsEnded = 0;
    uint64_t lookOnsRefused = 0;  // look-on requests answered with a refusal
};

// A table as the hall's list of tables to look on at shows it.
struct TableToWatch {
    TableId table = kInvalidTableId;
    bool playing = false;
    uint16_t lookers = 0;
    std::array<std::string, kChairCount> players;  // nicknames, "" for an empty chair
};

class LocalHall {
public:
    explicit LocalHall(const RoomConfig& config);
    ~LocalHall();
    LocalHall(const LocalHall&) = delete;
    LocalHall& operator=(const LocalHall&) = delete;

    const RoomConfig& GetConfig() const { return _config; }
    const std::shared_ptr<LocalRoom>& GetRoom() const { return _room; }

    // --- users and sessions
    // Enters a user into the room (free, at no table). The id must be new and not 0; the
    // result says whether it was taken.
    bool AddUser(const GameUserInfo& info);
    // The hall's own record of a user, or nullptr.
    const GameUserInfo* FindUser(UserId id) const;
    // A user coming back into the room after playing elsewhere (a hall of several rooms) takes
    // the figures it has now: nickname, face, score, wealth, won and lost rounds, flee rate.
    // Only for a user at no table; false otherwise, or for an unknown user.
    bool RefreshUser(const GameUserInfo& info);
    // Keeps the users' record in `store` (not owned; it outlives the hall, or is unset first),
    // nullptr for none. A user is known by its id: a user added (AddUser, AddBot, the bots that
    // fill chairs) whose id is on record takes the recorded nickname, face and figures in place
    // of the given ones; one not on record is entered as given. Users already in the room are
    // looked up when the store is set, so set it before they come to a table. Every round's
    // end is written as the hall settles the players' records, all players in one go.
    void SetUserStore(UserStore* store);
    // The table the user sits or looks on at, kInvalidTableId for none.
    TableId GetUserTable(UserId id) const;
    // Opens a link for the user: a session its client builds its game frame on. A session
    // opened before for the same user is closed (its link drops silently). nullptr for an
    // unknown user. The hall owns every session it opened: until the hall ends, or until its
    // holder lets it go (LetGo).
    LocalSession* Login(UserId id);
    // The caller keeps the session no more (its link closed, or about to be: CloseLink first).
    // Once the link is closed, no frame is attached and nothing on the link names the session, a
    // tick frees it; a request still on its way from it is dropped as from a closed link. Every
    // link a remote user comes and goes on is one session: a server lets each go, or they pile up.
    void LetGo(LocalSession& session);
    // The room needs the user no more: it leaves the room's memory when it is at no table, has no
    // link and is no bot (false otherwise, or for an unknown user). Entered again later, it is a
    // new user of the room (its figures from the record when there is one, else as given).
    bool RemoveUser(UserId id);
    // The user's open session, or nullptr.
    LocalSession* SessionOf(UserId id) const;

    // --- time
    // Advances hall time by dt seconds, delivers what the link carried since the last tick,
    // runs due timers and lets each table's server update.
    void Tick(double dt);
    double Now() const { return _now; }
    // Messages waiting on the link.
    size_t PendingDeliveries() const { return _queue.size(); }
    // Hall timers, for bots and tools: fn runs inside the first Tick at or after now + seconds.
    uint64_t After(double seconds, std::function<void()> fn);
    void Cancel(uint64_t timer);

    // --- the hall's own actions (an administrator, the system). Each applies at once; what the
    // clients are told reaches them at the next tick.
    // Seats a user on a chosen chair, as a sit-down request would (no result is sent).
    SitDownResult SeatUser(UserId id, TableId table, ChairId chair);
    void KickBySystem(UserId id, KickedOutTableReason reason);
    void KickByMaster(UserId id);
    void DismissTable(TableId table, GameDismissReason reason);
    void KickOutOfRoom(UserId id, KickedOutRoomReason reason, std::string text = {});
    // The user's link closes: its session is told once and hears nothing more; the user goes
    // offline (a player stays in its chair, anyone else leaves the table).
    void CloseLink(UserId id);
    // The user logs in somewhere else: told, then as CloseLink.
    void LoginElsewhere(UserId id);
    // An offline user comes back on a new session, still in its chair.
    LocalSession* Reconnect(UserId id);
    // A bot: a user of the hall whose seat is played by a host::local::Bot on a link of its own.
    // Returns the bot's user id, 0 when the id is taken. Seat it with SeatUser.
    UserId AddBot(const GameUserInfo& info, const BotConfig& config);
    // When on, a table where a user who is not a bot sits gets its empty chairs filled with bots
    // (at the next tick after the change).
    void SetAutoFill(bool on, const BotConfig& config = {});
    const Bot* GetBot(UserId id) const;
    // The bot in a chair of a table, or 0 when that chair holds no bot.
    UserId BotAt(TableId table, ChairId chair) const;
    // A bot's own doings, as its player would: it says something at its table, loses or regains
    // its link (the server's trustee plays its chair meanwhile; back, it asks for the table as it
    // stands), or stands up (a flight while a round is on). False for a user that is no bot (or
    // an offline bot, for saying and leaving).
    bool BotSay(UserId bot, std::string_view text);
    bool SetBotOnline(UserId bot, bool online);
    bool BotLeave(UserId bot);
    // Called after every round, once the hall has settled the players' records.
    void SetRoundListener(std::function<void(TableId, const server::RoundResult&)> listener) {
        _roundListener = std::move(listener);
    }
    // Game boxes: called once, when the owner first dismisses the box, before its people leave,
    // with the rounds it has played; whoever took the box's room cards gives them back for none
    // played.
    void SetBoxDismissed(std::function<void(uint32_t roundsPlayed)> listener) {
        _boxDismissed = std::move(listener);
    }
    // Told of every message a table's server sends, once, as it is sent: `to` is the chair, or
    // kInvalidChairId for the whole table; `scene` is -1 for a coded message. For tests and
    // tools that compare a client with the server at the moment a message left.
    void SetServerTap(std::function<void(TableId, ChairId to, int scene, const ServerPacket&)> tap) {
        _serverTap = std::move(tap);
    }
    void SendRoomMessage(const RoomMessage& message);
    // Called at the next tick after a table gained or lost a user, for whoever fills empty
    // chairs (the headless runs seat bots there).
    void SetTableWatcher(std::function<void(TableId)> watcher) { _watcher = std::move(watcher); }

    // --- tables
    uint16_t GetTableCount() const { return static_cast<uint16_t>(_tables.size()); }
    // The user id in each chair of the table (0 for an empty chair); empty for a bad table id.
    std::vector<UserId> GetChairs(TableId table) const;
    bool IsTablePlaying(TableId table) const;
    // The users looking on at the table, in the order they came; empty for a bad table id.
    std::vector<UserId> GetLookers(TableId table) const;
    // Whether the player in the chair shows its hand to the lookers behind it.
    bool ShowsHand(TableId table, ChairId chair) const;
    // The tables someone sits at, in table order, the ones being played first; at most `max`.
    std::vector<TableToWatch> TablesToWatch(size_t max) const;
    const server::GameServer* GetServer(TableId table) const;
    // Game boxes: the box's round (1 for the first) and owner.
    uint32_t GetBoxRound() const;
    uint32_t GetBoxRoundsPlayed() const { return _boxRoundsPlayed; }

    const HallStats& GetStats() const { return _stats; }
    // What the room holds in memory: its users, and the sessions not yet freed.
    size_t UserCount() const { return _users.size(); }
    size_t SessionCount() const { return _sessions.size(); }

private:
    friend class LocalSession;
    struct Table;
    struct BotSeat;
    struct User {
        GameUserInfo info;
        TableId table = kInvalidTableId;
        LocalSession* session = nullptr;
        uint32_t rounds = 0;  // rounds played to their end or left
        uint32_t flees = 0;   // rounds left while playing
        bool bot = false;
        bool allowLookon = false;  // its lookers may see its hand (from the next round, in one)
    };
    // A game message from a client to its table's server; the packet is kept in the requests of
    // the tick that carries it, like the messages to clients, so a delivery stays a few words.
    struct ToServer {
        uint32_t session;
        uint32_t packet;
    };
    // A game or scene message to one client. A message to several clients is kept once, in the
    // packets of the tick that carries it, and each delivery names it by its place there.
    struct ToClient {
        LocalSession* session;
        int scene;  // -1 for a coded game message, else the game scene of a scene message
        uint32_t packet;
    };
    // A user event for one client: the user as it was when the hall sent it, kept once in the
    // users of the tick that carries it for every client told of the same change.
    struct ToUser {
        LocalSession* session;
        GameFrameEventType type;
        uint32_t about;
    };
    // Anything else for one client, run on its session if the link is still open then.
    struct ToSession {
        LocalSession* session;
        std::function<void(LocalSession&)> fn;
    };
    using Delivery = std::variant<ToServer, ToClient, ToUser, ToSession, std::function<void()>>;
    // The users at a table, chairs first, then lookers: a snapshot taken before the caller changes
    // the table, kept inline (no heap) for a table with few lookers.
    class UserList {
    public:
        void push_back(User* u);
        User* const* begin() const { return _spill.empty() ? _inline.data() : _spill.data(); }
        User* const* end() const { return begin() + _size; }
        size_t size() const { return _size; }
        bool empty() const { return _size == 0; }

    private:
        std::array<User*, 8> _inline {};
        std::vector<User*> _spill;
        size_t _size = 0;
    };
    struct Timer {
        uint64_t id;
        double due;
        std::function<void()> fn;
    };

    // Called by sessions (the client's side of the link): queued for the next tick.
    void Post(std::function<void()> task);
    void PostGamePacket(uint32_t session, const ClientPacket& packet);
    // One message to one client; the packet is kept once for every client it goes to.
    uint32_t Keep(const ServerPacket& packet);
    // The user as it is now, kept for the user events of this tick.
    uint32_t KeepUser(const User& about);
    void QueueUser(LocalSession* session, GameFrameEventType type, uint32_t about);
    void Queue(LocalSession* session, int scene, uint32_t packet);

    // Requests, as the hall handles them when they arrive. `session` is the sender.
    void HandleSitDown(uint32_t session, TableId table, ChairId chair, const std::string& password);
    void HandleMatchTable(uint32_t session);
    void HandleReady(uint32_t session);
    void HandleChat(uint32_t session, int receiver, const std::string& text, int style);
    void HandleForceStandUp(uint32_t session);
    void HandleQuitMatch(uint32_t session);
    void HandleDismissBox(uint32_t session);
    void HandleFrameInit(uint32_t session);
    void HandleLookOn(uint32_t session, TableId table, ChairId chair);
    void HandleLookonAllowed(uint32_t session, bool allowed);
    void HandleGamePacket(uint32_t session, const ClientPacket& packet);

    // The user behind a live session, or nullptr (logged with `what`: a request from a closed
    // or unknown link).
    User* Sender(uint32_t session, const char* what);
    User* Find(UserId id);
    // Frees the sessions let go whose links have closed and that nothing on the link names.
    void FreeSessions();
    Table* TableOf(const User& user);
    bool AtTable(const User& user) const;

    // State changes, each telling the clients concerned.
    void Sit(User& user, Table& table, ChairId chair, std::optional<SitDownResult> result);
    // The user leaves its table. `safe`: a stand-up without penalty, confirmed to the user.
    void Leave(User& user, bool safe);
    // The user looks on at the table behind the chair (the hall has checked both).
    void LookOn(User& user, Table& table, ChairId chair);
    // Whether the player in the chair shows its hand to its lookers now: taken from the player's
    // setting whenever no round is on, kept through a round. The lookers behind it are told of a
    // change.
    void SettleShownHand(Table& table, ChairId chair);
    bool RefuseFromLooker(const User& user, const char* what);
    // Five ready players: every one of them is playing before the server deals.
    bool AllReady(const Table& table);
    void EndRound(Table& table, const server::RoundResult& result);
    void SendToChair(Table& table, ChairId chair, const ServerPacket& packet);
    void SendToAll(Table& table, const ServerPacket& packet);
    void SendScene(Table& table, ChairId chair, uint8_t gameScene, const ServerPacket& packet);
    void FillWithBots(TableId table);
    void WireBot(UserId self, BotSeat& seat);
    Table* FindSeat(const User& user, TableId avoid, SitDownResult& failure, ChairId& chair);

    // Messages to clients.
    void TellUser(User& to, GameFrameEventType type, const User& about);
    void TellTable(Table& table, GameFrameEventType type, const User& about, const User* skip = nullptr);
    void TellSync(User& to, const Table& table);
    void TellSession(User& to, std::function<void(LocalSession&)> fn);
    UserList Audience(const Table& table);
    // Calls fn for each user Audience would list, in the same order, without making the list:
    // for callers that only queue messages and leave the table as it is.
    template <typename Fn>
    void ForEachAudience(const Table& table, Fn&& fn);
    void Deliver(Delivery& delivery);
    void Watch(Table& table);
    UserSnapshot Snapshot(const User& user) const;
    void UpdateFleeRate(User& user);
    // The users' record (LocalHallRecord.cpp): a user takes its recorded figures or is entered;
    // the players of a round that ended are written together.
    void LoadRecord(User& user);
    void StoreRound(const std::array<UserId, kChairCount>& chairs);

    RoomConfig _config;
    std::shared_ptr<LocalRoom> _room;
    // A user's record stays where it is until RemoveUser takes it out: _recentUsers keeps the
    // addresses of those Find met last, by id (RemoveUser clears its slot).
    std::map<UserId, User> _users;
    static constexpr unsigned kRecentUserBits = 6;
    std::array<User*, size_t{1} << kRecentUserBits> _recentUsers{};
    std::vector<std::unique_ptr<Table>> _tables;
    std::map<uint32_t, std::unique_ptr<LocalSession>> _sessions;
    std::vector<LocalSession*> _letGo;  // sessions their holders let go, freed once unreachable
    uint32_t _nextSession = 1;
    std::vector<Delivery> _queue;
    std::vector<Delivery> _delivering;
    // The packets that _queue's and _delivering's messages name; kept, like the queues, for the
    // next ticks, so that a steady game allocates nothing on the link.
    std::vector<ServerPacket> _queuedPackets;
    std::vector<ServerPacket> _deliveringPackets;
    // The same for the game messages to servers and the users of user events.
    std::vector<ClientPacket> _queuedRequests;
    std::vector<ClientPacket> _deliveringRequests;
    std::vector<UserSnapshot> _queuedUsers;
    std::vector<UserSnapshot> _deliveringUsers;
    std::vector<Timer> _timers;
    std::vector<Timer> _due;
    uint64_t _nextTimer = 1;
    double _now = 0;
    bool _boxClosed = false;
    uint32_t _boxRoundsPlayed = 0;
    HallStats _stats;
    // Refused and dropped requests cost a log line a user (or link) an interval, not one each.
    engine::LogLimiter _requestLog;
    engine::LogLimiter _linkLog;
    std::function<void(TableId)> _watcher;
    std::function<void(TableId, const server::RoundResult&)> _roundListener;
    std::function<void(uint32_t)> _boxDismissed;
    std::function<void(TableId, ChairId, int, const ServerPacket&)> _serverTap;
    std::map<UserId, std::unique_ptr<BotSeat>> _bots;
    // The same seats in the same order (by id), walked on every tick.
    std::vector<BotSeat*> _botsInOrder;
    bool _autoFill = false;
    BotConfig _autoFillConfig;
    UserId _nextBotId = 1000000;
    double _msCarry = 0;
    UserStore* _store = nullptr;
};

}  // namespace host::local
