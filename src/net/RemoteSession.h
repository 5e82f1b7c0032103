// The client's end of the network link: a room session and frame port, as LocalSession is for
// the embedded hall, speaking to `tuk server` over TCP. Requests become frames; the deliveries
// that arrive are applied on the thread that calls Poll() (the director's scheduler, each frame:
// Poll never waits), in the order they came. The session keeps its own copies of the users it has
// heard of and of its user's table, applied as each delivery arrives, exactly as LocalSession
// applies the hall's, so the users and the table a handler reads are as the message describes.
//
//   net::RemoteSession session({.host = "127.0.0.1", .port = 4000, .nick = "me"});
//   session.Connect();
//   while (...) session.Poll();          // once a frame
//   session.GetState();                  // CONNECTING, OPEN, REFUSED, CLOSED
//
// After the welcome the session is in the hall: it has the user's figures (Figures()) and enters
// a room on request (EnterRoom, CreateBox); leaving the room brings it back with the figures the
// room left. A session made with `enterRoom` enters that room by itself right after the welcome
// and is OPEN, and tells its welcome, only once it is in the room: a table without the hall.
// A room is told (onRoom, and such a welcome) only with the table sync that follows its welcome,
// so what an observer reads then is the table as the server has it, never the last link's.
//
// A game box another server of the hall holds is answered with that server's address
// (REDIRECT): the session logs in there by itself (the same nickname; the secret secretFor gives
// for that server) and enters the box, at most maxRedirects times in a row. A redirect it
// cannot follow (too many in a row, or an address that cannot be reached) ends the entry as a
// box that is not there: REFUSED on the way in, a refusing BoxAnswer in the hall.
//
// When the link drops the session is CLOSED (EVENT_CONNECT_CLOSED is raised unless the options
// say otherwise); Reconnect() opens
// a new link that gives the server the token of the first, which gets the same user its seat back.
//
// A session knows the servers of its hall: the one it was given, the others its options list
// (`--connect a,b,c`), and those the server names in a SERVERS delivery. When its server is gone
// (the link cannot be taken up again, or a server that does not know the token refuses it), its
// owner calls GoOn(): a new login, with the same nickname and secret, at the next server it knows.
// MayGoOn() tells a close that allows it from one that means "stop" (a bad secret, a login
// elsewhere, another protocol version, a certificate that did not pass).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/GameFrame.h"
#include "host/GameTable.h"
#include "host/GameUser.h"
#include "host/RoomSession.h"
#include "net/Frames.h"
#include "wire/ClientPacket.h"

namespace net {

class ClientLoop;

// A server as a client reaches it.
struct ServerAddress {
    std::string host;
    uint16_t port = 0;
    bool tls = false;
    bool operator==(const ServerAddress&) const = default;
    // "HOST:PORT" or "tls://HOST:PORT" (an IPv6 host in brackets).
    std::string Label() const;
};

struct ConnectOptions {
    std::string host = "127.0.0.1";
    uint16_t port = 0;
    std::string nick = "me";
    // Raise EVENT_CONNECT_CLOSED when the link drops. Off for an owner that reconnects by
    // itself and tells the client only when it gives up.
    bool raiseOnDrop = true;
    // The room entered right after the welcome in the hall (a box by enterBox), or none: the
    // session stays in the hall until its owner enters a room.
    std::optional<RoomKindWire> enterRoom = RoomKindWire::ORDINARY;
    uint32_t enterBox = 0;
    // With enterRoom BOX and no enterBox: the game box made right after the welcome (paid with
    // the user's room cards), entered as a friend's would be.
    std::optional<net::CreateBox> createBox = {};
    // TLS, the server's certificate checked against `host` and the system's certificate store,
    // or the CA certificates of caFile when one is given.
    bool tls = false;
    std::string caFile = {};
    // The account's secret: the first login of the nickname on the server sets it, later ones
    // must give it. Empty: a random one the session makes for its own life (a swarm's client).
    std::string secret{};
    // How long the TLS handshake may take.
    double handshakeSeconds = 10;
    // A HEARTBEAT after this long without sending, so that the server keeps an idle user's
    // link (the server's idle timeout is well above it); 0: none.
    double heartbeatSeconds = 5;
    // The secret for another server a redirect leads to, given the one this server took; unset:
    // the same secret (a password, or a swarm's).
    std::function<std::string(const std::string& host, uint16_t port, const std::string& secret)> secretFor =
        {};
    // Redirects followed in a row before the box is given up (servers sending each other on).
    int maxRedirects = 3;
    // The hall's other servers, where GoOn() goes when this one is gone.
    std::vector<ServerAddress> others = {};
    // Which of the servers a server names may be gone to (all when empty; a load test keeps to
    // this machine).
    std::function<bool(const ServerAddress&)> accept = {};
};

// "HOST:PORT" into its parts; false when it is not of that shape (a port of 1..65535).
bool ParseAddress(std::string_view text, std::string& host, uint16_t& port);
// A server's address as a person gives it: "HOST:PORT" (plain TCP) or "tls://HOST:PORT" (TLS),
// into the options' host, port and tls; false when it is neither (another scheme too).
bool ParseServerAddress(std::string_view text, ConnectOptions& options);
// A list of them, "a,b,c": the first into the options' host, port and tls, the others into
// `others`; false when one of them is not an address (or the list is empty).
bool ParseServerList(std::string_view text, ConnectOptions& options);

// The table as the session knows it: the players in its chairs, and the lookers (in no chair).
class RemoteGameTable final : public host::GameTable {
public:
    explicit RemoteGameTable(host::TableId id) : _id(id) {}
    host::TableId GetTableId() const override { return _id; }
    uint16_t GetChairCount() const override { return static_cast<uint16_t>(_chairs.size()); }
    host::GameUserPtr GetChair(host::ChairId chairId) const override {
        return chairId < _chairs.size() ? _chairs[chairId] : nullptr;
    }
    uint16_t GetLookonCount() const override { return static_cast<uint16_t>(_lookers.size()); }

private:
    friend class RemoteSession;
    host::TableId _id;
    std::array<host::GameUserPtr, 5> _chairs{};
    std::set<host::UserId> _lookers;
};

class RemoteSession final : public host::RoomSession, public host::FramePort {
public:
    enum class State : uint8_t { IDLE, CONNECTING, OPEN, REFUSED, CLOSED };

    // With a loop, the session's sockets run on it (its owner polls it); without, on an
    // io_context of the session's own that Poll() polls.
    explicit RemoteSession(ConnectOptions options, std::shared_ptr<ClientLoop> loop = nullptr);
    ~RemoteSession() override;

    // Starts connecting (a first login, or again with the token after a drop).
    void Connect();
    void Reconnect() { Connect(); }
    // Applies what has arrived; never waits. Returns the deliveries applied.
    size_t Poll();
    // Closes the link from this end (the server sees the user go offline).
    void Disconnect();

    State GetState() const { return _state; }
    // Why the link closed or was refused, for the log and the user.
    const std::string& GetCloseReason() const { return _closeReason; }
    // The server said the account logged in elsewhere (on this server or another sharing its
    // record): the link it closes is not to be taken up again.
    bool LoggedInElsewhere() const { return _loggedInElsewhere; }
    // REFUSED by this end: the server's certificate did not pass the check (GetCloseReason says
    // why), or TLS could not be set up. Trying again would meet the same certificate.
    bool RefusedHere() const { return _refusedHere; }
    RefuseReason GetRefusal() const { return _refusal; }
    // REFUSED by this end on the way to a box: a redirect it would not follow, or whose server
    // it could not reach (GetCloseReason says which).
    bool RedirectFailed() const { return _redirectFailed; }
    host::UserId GetUserId() const { return _userId; }
    const Token& GetToken() const { return _token; }
    // The token a later Connect gives back (one kept from an earlier run of the program).
    void SetToken(const Token& token) { _token = token; }
    // Links opened that the server welcomed; a rejoin shows as 2 and more.
    int Welcomes() const { return _welcomes; }

    // --- the hall's servers
    // The servers known, the one of the link first... in the order GoOn() tries them.
    const std::vector<ServerAddress>& KnownServers() const { return _known; }
    ServerAddress Server() const { return {_options.host, _options.port, _options.tls}; }
    // The link closed, or the login was refused, in a way another server (or a new login) may
    // answer: not a refusal that means stop, nor a login elsewhere.
    bool MayGoOn() const;
    // A new login (no token) at another server known (this one again when it is the only one):
    // the first move after a welcome skips a share of them by the user's id, so that the people
    // of a server that went spread over the others; later ones take the next in turn. The round
    // under way here is lost with this server. Logged.
    void GoOn();
    // After a close that MayGoOn(): GoOn() when the server refused the token, or when other
    // servers are known and the link never came up or `moveOn` (the server has been away too
    // long); else the same server again with the token (the only one known may hold the seat).
    void TryAgain(bool moveOn);
    // The last link never reached its server (nothing listens there, or no route to it).
    bool NeverUp() const { return _neverUp; }
    // Times GoOn() moved the session; the welcome after one is a first login at that server.
    int Moves() const { return _moves; }
    host::GameFrame* GetFrame() const { return _frame; }
    std::shared_ptr<host::GameUserRecord> GetUser(host::UserId id) const;
    uint64_t FramesIn() const { return _framesIn; }

    // --- the hall
    // In a room (its game room and table as GetGameRoom and GetTable give them), or in the hall.
    bool InRoom() const { return _inRoom; }
    RoomKindWire GetRoomKind() const { return _roomKind; }
    uint32_t GetBoxNumber() const { return _boxNumber; }
    // The user's figures as the hall last told them.
    const HallFigures& Figures() const { return _figures; }
    // The people online on every server of the hall, as the hall last told them.
    uint32_t Online() const { return _online; }
    // The server's bots' level as HALL_ONLINE tells it: 1 easy, 2 strong, 0 not told.
    uint8_t BotLevel() const { return _botLevel; }
    // The server the session speaks to now (a redirect changes it).
    const std::string& Host() const { return _options.host; }
    uint16_t Port() const { return _options.port; }
    // Redirects followed since the session was made.
    int Redirects() const { return _redirectsFollowed; }
    // Requests of the hall; the server closes a connection that makes one in the wrong place.
    void EnterRoom(RoomKindWire kind, uint32_t box = 0);
    void LeaveRoom();
    void CreateBox(const CreateBox& request);
    // In a room: the tables to look on at, told to onTableList.
    void ListTables();

    // Told of the messages as LocalSession's observer is: game and scene messages before the
    // frame, user events, every game message sent; and of each welcome and each close.
    struct Observer {
        std::function<void(int scene, const host::ServerPacket& packet)> onPacket = {};
        std::function<void(host::GameFrameEventType type, const host::GameUserPtr& user)> onUser = {};
        std::function<void(const host::ClientPacket& packet)> onSend = {};
        std::function<void()> onWelcome = {};
        std::function<void(const std::string& reason)> onClosed = {};
        // In a room (entered, or back in it after a drop), its table sync applied; in the hall
        // (after the welcome, after leaving a room); a box request answered; a box's summary as
        // the user leaves it.
        std::function<void()> onRoom = {};
        std::function<void()> onHall = {};
        std::function<void(const BoxAnswer& answer)> onBoxAnswer = {};
        std::function<void(const BoxSummary& summary)> onBoxSummary = {};
        // The hall's count of people online changed (in the hall).
        std::function<void(uint32_t online)> onOnline = {};
        // After each table sync is applied (after onWelcome and onRoom when it completes the
        // room's entry): the first one after a welcome is the table as the new link found it.
        std::function<void()> onTableSync = {};
        // The room's tables to look on at, as ListTables asked.
        std::function<void(const TableList& list)> onTableList = {};
    };
    void SetObserver(Observer observer) { _observer = std::move(observer); }

    // RoomSession
    host::GameRoomPtr GetGameRoom() const override { return _room; }
    void SendMatchTable() override;
    void SendSitdown(host::TableId tableId, host::ChairId chairId, std::string_view password) override;
    void SendDismissBox() override;
    void SendLookOn(host::TableId tableId, host::ChairId chairId) override;
    void SendLookonAllowed(bool allowed) override;
    host::FramePort& AttachFrame(host::GameFrame& frame) override;
    void DetachFrame(host::GameFrame& frame) noexcept override;

    // FramePort
    host::GameUserPtr GetMyself() const override { return GetUser(_userId); }
    host::GameTablePtr GetTable() const override { return _table; }
    // A looker's: the player it looks on at shows it its hand (as the server last told).
    bool IsAllowedLookon() const override { return _lookonShown; }
    void SendFrameInit(bool lookon) override;
    void SendGamePacket(const host::ClientPacket& packet) override;
    void SendGetReady() override;
    void SendUserChat(int receiver, std::string_view text, int style) override;
    void SendQuitMatch() override;
    void SendForceStandUp() override;
    host::UserId GetOwnerUserId() const override { return _boxOwner; }
    uint32_t GetCurrentRound() const override { return _boxRound; }
    uint32_t GetRoundCount() const override { return _boxRounds; }

private:
    struct Link;
    void Send(const Message& m);
    void Deliver(Message& m);
    void OnClosed(const std::string& reason);
    std::shared_ptr<host::GameUserRecord> Apply(const UserWire& about);
    void ApplySync(const TableSync& sync);
    void ApplyRoom(const RoomWelcome& room);
    void ApplyRoomSync(const TableSync& sync, bool welcomed = false);
    bool DeliverBeforeOpen(Message& m);
    void DeliverHall(Message& m);
    // Off to the server holding the box; false (why, in `why`) when the redirect is not followed.
    bool FollowRedirect(const Redirect& r, std::string& why);
    void Learn(const ServerList& list);

    ConnectOptions _options;
    std::shared_ptr<ClientLoop> _loop;
    std::shared_ptr<Link> _link;
    State _state = State::IDLE;
    std::string _closeReason;
    bool _loggedInElsewhere = false;
    RefuseReason _refusal = RefuseReason::VERSION;
    bool _refusedHere = false;
    host::UserId _userId = 0;
    Token _token{};
    int _welcomes = 0;
    std::vector<ServerAddress> _known;
    size_t _at = 0;  // the link's server in _known
    int _moves = 0;
    bool _neverUp = false;
    bool _goingOn = false;  // moved since the last welcome
    host::GameRoomPtr _room;
    host::UserId _boxOwner = 0;
    uint32_t _boxRound = 0;
    uint32_t _boxRounds = 0;  // in all
    bool _lookonShown = false;
    host::GameFrame* _frame = nullptr;
    std::map<host::UserId, std::shared_ptr<host::GameUserRecord>> _users;
    std::shared_ptr<RemoteGameTable> _table;
    Observer _observer;
    uint64_t _framesIn = 0;
    bool _entering = false;  // welcomed in the hall, entering enterRoom by itself
    bool _inRoom = false;
    bool _roomPending = false;  // a room's welcome applied, its table sync not yet
    RoomKindWire _roomKind = RoomKindWire::ORDINARY;
    uint32_t _boxNumber = 0;
    HallFigures _figures;
    uint32_t _online = 0;
    uint8_t _botLevel = 0;
    int _redirectsInRow = 0;
    bool _redirectFailed = false;
    int _redirectsFollowed = 0;
    // On a link a redirect opened, until the box is entered: the room the session entered by
    // itself before (restored then), and the box, whose link failing ends the entry.
    std::optional<std::optional<RoomKindWire>> _enterBefore;
    uint32_t _enterBoxBefore = 0;
    uint32_t _redirectBox = 0;
};

}  // namespace net
