/*
 * Keeps a client's copy of its hall session in step with the server over one link at a time.
 * Network handlers only queue messages and mark the link closed; Poll() then applies the queue in
 * order to the user records, the table and the room, and tells the observer and the attached game
 * frame. Connect() starts a fresh link with a Hello, the handshake runs while the state is
 * CONNECTING and may include entering a room, and requests go out only once the state is OPEN.
 * After a drop or a refusal, MayGoOn() says whether another attempt makes sense and TryAgain()
 * chooses between the same server and the next known one.
 */
#include "net/RemoteSession.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <charconv>
#include <deque>

#include "engine/LogText.h"
#include "net/ClientLoop.h"
#include "net/ClientSecret.h"
#include "net/Connection.h"
#include "net/Stream.h"

namespace net {

using host::GameFrameEventType;

namespace {

// The room's facts as a RoomWelcome gave them. Nothing here changes after construction:
// ApplyRoom() builds a new object for each welcome.
class RemoteRoom final : public host::GameRoom {
public:
    RemoteRoom(uint32_t options, host::ScoreType scoreType, host::GameMatchPtr match, std::string boxOptions)
        : _options(options),
          _scoreType(scoreType),
          _match(std::move(match)),
          _boxOptions(std::move(boxOptions)) {}
    bool HasRoomOption(uint32_t option) const override {
        // Every bit asked for must be set: with options 0101, asking for 0100 is true and for 0110
        // false. A mask of 0 would match any room, so it is answered with false.
        return option != 0 && (_options & option) == option;
    }
    host::ScoreType GetScoreType() const override { return _scoreType; }
    host::GameMatchPtr GetMatch() const override { return _match; }
    const std::string& GetBoxOptions() const override { return _boxOptions; }

private:
    uint32_t _options;
    host::ScoreType _scoreType;
    host::GameMatchPtr _match;
    std::string _boxOptions;
};

class RemoteMatch final : public host::GameMatch {
public:
    explicit RemoteMatch(host::MatchMode mode) : _mode(mode) {}
    host::MatchMode GetMode() const override { return _mode; }

private:
    host::MatchMode _mode;
};

}  // namespace

// Splits at the last colon, so the colons inside a bracketed IPv6 host stay with the host, whose
// brackets are then stripped. An empty host or port, characters after the digits, port 0 and a
// port such as 70000 are refused, and host and port are written only on success.
bool ParseAddress(std::string_view text, std::string& host, uint16_t& port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 >= text.size()) return false;
    unsigned value = 0;
    const auto digits = text.substr(colon + 1);
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec != std::errc() || end != digits.data() + digits.size() || value == 0 || value > 65535)
        return false;
    host = std::string(text.substr(0, colon));
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    port = static_cast<uint16_t>(value);
    return true;
}

bool ParseServerAddress(std::string_view text, ConnectOptions& options) {
    constexpr std::string_view kTls = "tls://";
    const bool tls = text.starts_with(kTls);
    if (tls) text.remove_prefix(kTls.size());
    // Another scheme (or a misspelt one) is not taken for a host name.
    if (text.find("://") != std::string_view::npos) return false;
    if (!ParseAddress(text, options.host, options.port)) return false;
    // Written for plain addresses too, so that a tls flag left in options by an earlier address
    // does not stick.
    options.tls = tls;
    return true;
}

// Parses into a copy, so one bad entry anywhere leaves options as it was. The first entry becomes
// the server to connect to and the rest replace the old others. An empty entry, as a trailing
// comma makes, fails the whole list because it holds no colon.
bool ParseServerList(std::string_view text, ConnectOptions& options) {
    ConnectOptions parsed = options;
    parsed.others.clear();
    bool first = true;
    while (true) {
        const size_t comma = text.find(',');
        // Without a comma left, the count is npos and substr takes the whole rest, which is the
        // last entry.
        const std::string_view one = text.substr(0, comma);
        if (first) {
            if (!ParseServerAddress(one, parsed)) return false;
            first = false;
        } else {
            ConnectOptions other;
            if (!ParseServerAddress(one, other)) return false;
            parsed.others.push_back({other.host, other.port, other.tls});
        }
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    options = std::move(parsed);
    return true;
}

// Puts back the brackets ParseAddress() strips from an IPv6 host; without them the port could not
// be told from the address by eye.
std::string ServerAddress::Label() const {
    const bool v6 = host.find(':') != std::string::npos;
    return (tls ? "tls://" : "") + (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// The socket side: on an io_context of the session's own, polled from Poll(), or on the shared
// loop its owner polls. Handlers hold the link weakly: on a shared loop they may run after the
// session moved on to a new link.
struct RemoteSession::Link {
    explicit Link(const std::shared_ptr<ClientLoop>& loop)
        : own(loop ? nullptr : std::make_unique<asio::io_context>(1)), io(loop ? loop->Context() : *own) {}
    // Must stay ahead of io and the resolver: io refers to *own when no shared loop is given, and
    // members are destroyed in reverse order, so the context outlives the resolver and the
    // connecting socket.
    std::unique_ptr<asio::io_context> own;
    asio::io_context& io;
    asio::ip::tcp::resolver resolver{io};
    std::shared_ptr<Connection> conn;
    std::unique_ptr<asio::ip::tcp::socket> connecting;
    std::deque<Message> arrived;
    std::deque<Message> waiting;              // sent before the connection was up
    std::shared_ptr<asio::ssl::context> tls;  // a TLS link's
    bool closed = false;
    bool heard = false;      // a frame came on this link
    bool untrusted = false;  // closed by the check of the server's certificate
    std::string reason;
};

RemoteSession::RemoteSession(ConnectOptions options, std::shared_ptr<ClientLoop> loop)
    : _options(std::move(options)), _loop(std::move(loop)) {
    // Made once, so that repeated logins show the same secret; a redirect may swap it through
    // secretFor.
    if (_options.secret.empty()) _options.secret = NewSecret();
    // The given server stands first, then the others without duplicates: GoOn() walks this list by
    // index and would try a doubled server twice in a round.
    _known.push_back(Server());
    for (const auto& other : _options.others)
        if (std::find(_known.begin(), _known.end(), other) == _known.end()) _known.push_back(other);
}

RemoteSession::~RemoteSession() {
    // The connection's callbacks hold a raw pointer to the link, so they must be dropped before
    // the link is.
    if (_link && _link->conn) _link->conn->Forget();
}

// Starts a new link and returns without waiting; success or failure is seen by later Poll() calls.
// Replacing the link also disarms the old one's pending handlers, whose weak pointers expire with
// it. The token, the users, the table and the room are left in place, so a resumed seat can carry
// on from them until its table sync arrives.
void RemoteSession::Connect() {
    if (_link && _link->conn) _link->conn->Forget();
    _link = std::make_shared<Link>(_loop);
    _state = State::CONNECTING;
    _entering = false;
    _roomPending = false;
    _closeReason.clear();
    _refusedHere = false;
    _redirectFailed = false;
    _loggedInElsewhere = false;
    _neverUp = false;
    _refusal = RefuseReason::VERSION;  // what a refusal this end makes means: stop
    // There is no connection to send on yet, so the Hello waits in the link and goes out first
    // once the socket is connected.
    _link->waiting.push_back(Hello{kProtocolVersion, _options.nick, _token, _options.secret});
    const std::string label =
        (_options.tls ? "tls://" : "") + _options.host + ":" + std::to_string(_options.port);
    if (_options.tls) {
        try {
            _link->tls = ClientTlsContext(_options.caFile);
        } catch (const std::exception& e) {
            // A failure to build the TLS context counts as an untrusted link: Poll() turns it into
            // REFUSED with _refusedHere, and MayGoOn() then answers false instead of allowing
            // endless retries.
            _link->closed = true;
            _link->untrusted = true;
            _link->reason = e.what();
            return;
        }
    }
    std::weak_ptr<Link> weak = _link;
    LinkLimits limits;
    limits.heartbeatSeconds = _options.heartbeatSeconds;
    // Used for both numeric and resolved addresses. It captures copies of the options it needs,
    // because GoOn() or a redirect may change _options before the handlers run.
    auto connect = [weak, label, limits, host = _options.host,
                    handshake = _options.handshakeSeconds](std::vector<asio::ip::tcp::endpoint> endpoints) {
        auto link = weak.lock();
        if (!link) return;
        // The socket has to outlive this call, so the link owns it until the connection takes it
        // over. async_connect tries the endpoints in turn and reports an error only when none
        // accepts.
        link->connecting = std::make_unique<asio::ip::tcp::socket>(link->io);
        asio::async_connect(
            *link->connecting, endpoints,
            [weak, label, limits, host, handshake](const asio::error_code& ec,
                                                   const asio::ip::tcp::endpoint&) {
                auto link = weak.lock();
                if (!link || ec == asio::error::operation_aborted) return;
                if (ec) {
                    link->closed = true;
                    link->reason = "cannot connect: " + ec.message();
                    return;
                }
                auto socket = std::move(*link->connecting);
                link->conn = std::make_shared<Connection>(
                    link->tls ? Stream(std::move(socket), link->tls, host) : Stream(std::move(socket)), label,
                    limits);
                link->conn->SetHandshakeSeconds(handshake);
                link->connecting.reset();
                Link* raw = link.get();  // the connection is forgotten before its link goes
                link->conn->Start({[raw](Message& m) {
                                       raw->heard = true;
                                       raw->arrived.push_back(std::move(m));
                                   },
                                   [raw](const std::string& reason, Connection::Cause cause) {
                                       raw->closed = true;
                                       raw->untrusted = raw->conn && raw->conn->CertificateRefused();
                                       raw->reason = reason;
                                       // A TLS server cuts a plain client before a word.
                                       if (!raw->tls && !raw->heard && cause == Connection::Cause::PEER)
                                           raw->reason +=
                                               " before any answer (a server that speaks TLS is "
                                               "reached with tls://HOST:PORT)";
                                   }});
                // The connection's callbacks are in place by now, so an answer or a close that
                // follows the first frame is recorded.
                for (auto& m : link->waiting) link->conn->Send(m);
                link->waiting.clear();
            });
    };
    // A numeric address needs no resolver (whose lookups run on a thread of their own).
    asio::error_code numeric;
    const auto address = asio::ip::make_address(_options.host, numeric);
    if (!numeric) {
        connect({asio::ip::tcp::endpoint(address, _options.port)});
        return;
    }
    _link->resolver.async_resolve(
        _options.host, std::to_string(_options.port),
        [weak, connect, host = _options.host](const asio::error_code& ec,
                                              const asio::ip::tcp::resolver::results_type& results) {
            auto link = weak.lock();
            if (!link || ec == asio::error::operation_aborted) return;
            if (ec) {
                link->closed = true;
                link->reason = "cannot resolve " + host + ": " + ec.message();
                return;
            }
            std::vector<asio::ip::tcp::endpoint> endpoints;
            for (const auto& entry : results) endpoints.push_back(entry.endpoint());
            connect(std::move(endpoints));
        });
}

// Tells whether another attempt can help. A login elsewhere is tested first, since a link that
// ends as CLOSED afterwards would otherwise allow a retry. Refusals this end makes in the
// handshake, such as a second welcome or a box that cannot be entered, leave _refusal at the
// VERSION set by Connect() and so fall to the default case.
bool RemoteSession::MayGoOn() const {
    if (_loggedInElsewhere) return false;
    if (_state == State::CLOSED) return true;
    if (_state != State::REFUSED || _refusedHere) return false;
    switch (_refusal) {
        case RefuseReason::EXPIRED:    // a server that does not know the seat (a new one)
        case RefuseReason::BAD_TOKEN:  // ... or knows the user by another token
        case RefuseReason::FULL:
        case RefuseReason::ADDRESS_LIMIT:
            return true;
        default:  // another version, a bad nickname or secret, one in use, a pause asked for
            return false;
    }
}

void RemoteSession::GoOn() {
    // The first try after a server went spreads its people over the others (by user id); the
    // tries after it take the servers in turn.
    size_t step = 1;
    // With 4 servers known, the user id 7 gives a step of 1 + 7 % 3 = 2, so index 0 goes on to
    // index 2. The step stays between 1 and 3, less than the number of servers, so it cannot come
    // round to the server just left. With two servers the step is simply 1.
    if (!_goingOn && _known.size() > 2) step += _userId % (_known.size() - 1);
    // Stays set until a login completes, so a row of failed attempts uses the spread once and then
    // steps by one.
    _goingOn = true;
    if (_known.size() > 1) _at = (_at + step) % _known.size();
    const ServerAddress& next = _known[_at];
    _options.host = next.host;
    _options.port = next.port;
    _options.tls = next.tls;
    // The token came from the server being left. Without it the next Hello is a new login, also
    // when the only server known is tried again after a refusal.
    _token = {};
    ++_moves;
    spdlog::info("RemoteSession: going on at {} ({} of {} servers known)", engine::Escaped(next.Label()),
                 _at + 1, _known.size());
    Connect();
}

void RemoteSession::TryAgain(bool moveOn) {
    // The only server known keeps its token while it cannot be reached: it may hold the seat.
    const bool elsewhere = _known.size() > 1 && (moveOn || _neverUp);
    // A refusal takes this branch even with one server known: the index then stays where it is,
    // but the login goes out without the token that Reconnect() would keep.
    if (elsewhere || _state == State::REFUSED)
        GoOn();
    else
        Reconnect();
}

// A server's list of the hall's others: the addresses not known yet are added (after those
// given), each checked as a person's --connect would be; one that is none is logged and dropped.
void RemoteSession::Learn(const ServerList& list) {
    // Bounds the list, which grows over all the lists received and over every server visited.
    // Known addresses are skipped before the limit is tested, so a full list ends the loop only at
    // a new address.
    constexpr size_t kMaxKnown = 2 * kMaxServers;
    for (const std::string& text : list.addresses) {
        ConnectOptions parsed;
        if (!ParseServerAddress(text, parsed)) {
            spdlog::error("RemoteSession: the server lists '{}', which is no server address: dropped",
                          engine::Escaped(text));
            continue;
        }
        const ServerAddress address{parsed.host, parsed.port, parsed.tls};
        // The owner's filter, when set, has the last word on a listed address; one it turns down
        // is skipped without a log line.
        if (_options.accept && !_options.accept(address)) continue;
        if (std::find(_known.begin(), _known.end(), address) != _known.end()) continue;
        if (_known.size() >= kMaxKnown) break;
        _known.push_back(address);
    }
}

void RemoteSession::Disconnect() {
    if (!_link) return;
    if (_link->conn)
        _link->conn->Close("the client disconnected", true);
    else {
        // There is no connection to report its own end, so the link is marked by hand and the next
        // Poll() handles it like a drop.
        _link->closed = true;
        _link->reason = "the client disconnected";
    }
}

// Runs the network first when the session owns its io_context, then applies the queue, and reports
// a close last, so the messages that came before a drop take effect before onClosed. Returns the
// number of messages taken off the queue, failed ones included.
size_t RemoteSession::Poll() {
    if (!_link) return 0;
    if (!_loop) _link->io.poll();
    size_t applied = 0;
    // A handler may send, or reconnect (a new link): what arrived on this one is applied first.
    const std::shared_ptr<Link> link = _link;
    // A delivery may replace _link, as a redirect does through Connect(). The loop then ends, so
    // messages of the old login are not applied to the new one, and the local pointer keeps the
    // old queue valid for the test here.
    while (!link->arrived.empty() && _link == link) {
        // Taken off the queue before it is delivered, so a message whose handler throws is logged
        // and not tried again, and the ones behind it still get their turn.
        Message m = std::move(link->arrived.front());
        link->arrived.pop_front();
        ++_framesIn;
        ++applied;
        try {
            Deliver(m);
        } catch (const std::exception& e) {
            spdlog::error("RemoteSession: a delivery failed: {}", e.what());
        }
    }
    // The state test makes a close be told once, since OnClosed() leaves CLOSED or REFUSED behind.
    // A refusal met in the handshake has already left CONNECTING, so it is not told as a drop: it
    // stays in the state and _closeReason.
    if (_link == link && link->closed && link->arrived.empty() &&
        (_state == State::OPEN || _state == State::CONNECTING)) {
        if (link->untrusted) {
            _state = State::REFUSED;
            _refusedHere = true;
        } else if (_redirectBox != 0 && _state == State::CONNECTING) {
            // The server the hall sent the session to for a box is not there: the box is not.
            _state = State::REFUSED;
            _redirectFailed = true;
            const std::string why = fmt::format("game box {} is at {}:{}, which cannot be reached: {}",
                                                _redirectBox, _options.host, _options.port, link->reason);
            // Cleared before the observer runs, because its handler may connect again and that
            // attempt must not be taken for the redirected one.
            _redirectBox = 0;
            OnClosed(why);
            return applied;
        }
        // Without a connection object neither the lookup nor the connect succeeded. TryAgain()
        // then moves to another server unasked; it must be set before OnClosed(), whose observer
        // may call TryAgain() straight away.
        _neverUp = !link->conn;
        OnClosed(link->reason);
    }
    return applied;
}

void RemoteSession::OnClosed(const std::string& reason) {
    // Keeps a REFUSED set by Poll(), which MayGoOn() treats differently from CLOSED. State and
    // reason are stored before the callbacks, which may read them or start a new link.
    _state = _state == State::REFUSED ? State::REFUSED : State::CLOSED;
    _closeReason = reason;
    spdlog::warn("RemoteSession: the link to {}:{} closed: {}", engine::Escaped(_options.host), _options.port,
                 engine::Escaped(reason));
    if (_observer.onClosed) _observer.onClosed(reason);
    if (_options.raiseOnDrop) RaiseConnectClosed();
}

void RemoteSession::Send(const Message& m) {
    // Requests outside OPEN are dropped, not queued for later. This is why the handshake sends its
    // own frames directly on the connection.
    if (!_link || _state != State::OPEN) return;
    if (_link->conn) _link->conn->Send(m);
}

// --- requests

void RemoteSession::EnterRoom(RoomKindWire kind, uint32_t box) {
    // The box number counts only for the BOX kind; for another kind 0 goes out, whatever the
    // caller passed.
    Send(net::EnterRoom{kind, kind == RoomKindWire::BOX ? box : 0});
}

void RemoteSession::LeaveRoom() {
    Send(net::LeaveRoom{});
}

void RemoteSession::CreateBox(const net::CreateBox& request) {
    Send(request);
}

void RemoteSession::SendMatchTable() {
    Send(MatchTable{});
}

void RemoteSession::SendSitdown(host::TableId tableId, host::ChairId chairId, std::string_view password) {
    // The limit counts bytes, and a longer password is cut to it.
    Send(SitDown{tableId, chairId, std::string(password.substr(0, kMaxPasswordBytes))});
}

void RemoteSession::SendDismissBox() {
    Send(DismissBox{});
}

void RemoteSession::SendLookOn(host::TableId tableId, host::ChairId chairId) {
    Send(LookOn{tableId, chairId});
}

void RemoteSession::SendLookonAllowed(bool allowed) {
    Send(LookonAllowed{allowed});
}

void RemoteSession::ListTables() {
    Send(net::ListTables{});
}

void RemoteSession::SendFrameInit(bool lookon) {
    Send(FrameInit{lookon});
}

void RemoteSession::SendGamePacket(const host::ClientPacket& packet) {
    // Send() tests the state as well, but here it also keeps onSend from hearing of a packet that
    // will not go out.
    if (_state != State::OPEN) return;
    if (_observer.onSend) _observer.onSend(packet);
    auto me = GetMyself();
    auto b = packet.GetBytes();
    // The chair comes from the user's own record at the time of sending; before any record of the
    // user has arrived, the invalid chair is sent.
    Send(GameUp{me ? me->GetChairId() : host::kInvalidChairId,
                packet.GetMainOpcode(),
                packet.GetRoute(),
                packet.GetSubOpcode(),
                {b.begin(), b.end()}});
}

void RemoteSession::SendGetReady() {
    Send(Ready{});
}

void RemoteSession::SendUserChat(int receiver, std::string_view text, int style) {
    Send(Chat{receiver, style, std::string(text)});
}

void RemoteSession::SendQuitMatch() {
    Send(QuitMatch{});
}

void RemoteSession::SendForceStandUp() {
    Send(ForceStandUp{});
}

host::FramePort& RemoteSession::AttachFrame(host::GameFrame& frame) {
    // One frame is served at a time: a second one is logged and takes over the deliveries. The
    // pointer is borrowed, so a frame has to detach before it is destroyed.
    if (_frame != nullptr) spdlog::error("RemoteSession: a second game frame attaches");
    _frame = &frame;
    return *this;
}

void RemoteSession::DetachFrame(host::GameFrame& frame) noexcept {
    // A frame already replaced may detach after its successor attached; the comparison keeps the
    // successor in place.
    if (_frame == &frame) _frame = nullptr;
}

std::shared_ptr<host::GameUserRecord> RemoteSession::GetUser(host::UserId id) const {
    auto it = _users.find(id);
    return it == _users.end() ? nullptr : it->second;
}

// --- deliveries: applied as LocalSession applies the hall's

std::shared_ptr<host::GameUserRecord> RemoteSession::Apply(const UserWire& about) {
    // A user keeps one record, updated in place, so chairs, frames and observers that hold the
    // pointer see the new data without being told to look it up again.
    auto& replica = _users[about.info.id];
    if (!replica) replica = std::make_shared<host::GameUserRecord>();
    replica->info() = about.info;
    // The user's own record decides which table is shown. This has to come before the seating
    // below: on a move to another table the user must be put into the new, empty one, not the old
    // one.
    if (about.info.id == _userId) {
        if (about.table == host::kInvalidTableId)
            _table.reset();
        else if (!_table || _table->_id != about.table)
            _table = std::make_shared<RemoteGameTable>(about.table);
    }
    if (_table) {
        // The user is taken off the old chair before being seated, so a move from chair 2 to chair
        // 4 leaves chair 2 empty.
        for (auto& chair : _table->_chairs)
            if (chair == replica) chair.reset();
        // A record that names another table or a chair number beyond the table's chairs seats
        // nobody. A looker is kept off the chairs even when the record names one, so the player
        // sitting there is not displaced, and is listed in _lookers instead.
        const bool seated = about.table == _table->_id && about.info.chairId < _table->_chairs.size() &&
                            about.info.status != host::UserStatus::US_LOOKON;
        if (seated) _table->_chairs[about.info.chairId] = replica;
        if (about.table == _table->_id && about.info.status == host::UserStatus::US_LOOKON)
            _table->_lookers.insert(about.info.id);
        else
            _table->_lookers.erase(about.info.id);
    }
    // Looking on ends with the user's table.
    if (about.info.id == _userId && about.info.status != host::UserStatus::US_LOOKON) _lookonShown = false;
    return replica;
}

// Starts from an empty table even when the number is unchanged, so people who left since the last
// sync do not linger. The table lasts through the loop as long as the user's own record names the
// same one.
void RemoteSession::ApplySync(const TableSync& sync) {
    if (sync.table == host::kInvalidTableId)
        _table.reset();
    else
        _table = std::make_shared<RemoteGameTable>(sync.table);
    for (const auto& u : sync.users) Apply(u);
}

void RemoteSession::ApplyRoom(const RoomWelcome& w) {
    // A return to the same room after a drop keeps the old table until the sync replaces it; a
    // different kind or box number drops it at once.
    if (!_inRoom || w.kind != _roomKind || w.box != _boxNumber) _table.reset();  // another room
    _inRoom = true;
    _roomKind = w.kind;
    _boxNumber = w.box;
    _room = std::make_shared<RemoteRoom>(w.roomOptions, w.scoreType,
                                         w.hasMatch ? std::make_shared<RemoteMatch>(w.matchMode) : nullptr,
                                         w.boxOptions);
    _boxOwner = w.boxOwner;
    _boxRound = w.boxRound;
    _boxRounds = w.boxRounds;
    // The welcome is only half of the entry: this stays set until ApplyRoomSync() has the matching
    // table and raises onRoom.
    _roomPending = true;
}

// A table sync, and the room it completes: a room's welcome comes with the users and the table
// the last link (or the last room) left, which only its sync replaces. So the room is told with
// the sync, and no observer reads the table before the server's copy of it is applied.
void RemoteSession::ApplyRoomSync(const TableSync& sync, bool welcomed) {
    ApplySync(sync);
    // The order told is welcome, room, table. Only the sync that completes a login passes
    // welcomed, and later syncs in the same room find _roomPending false and raise onTableSync
    // alone.
    if (welcomed && _observer.onWelcome) _observer.onWelcome();
    if (_roomPending) {
        _roomPending = false;
        if (_observer.onRoom) _observer.onRoom();
    }
    if (_observer.onTableSync) _observer.onTableSync();
}

// The handshake: true when the message was one of it.
bool RemoteSession::DeliverBeforeOpen(Message& m) {
    if (auto* w = std::get_if<Welcome>(&m)) {
        // _entering is set by the first welcome when a room is wanted, so a second one is caught
        // here. Without a wanted room the first welcome already makes the state OPEN, and
        // Deliver() rejects the next.
        if (_entering || w->version != kProtocolVersion) {
            _state = State::REFUSED;
            _closeReason = _entering ? "a second welcome" : "the server speaks another protocol version";
            if (_link->conn) _link->conn->Close(_closeReason, true);
            return true;
        }
        _userId = w->user;
        _token = w->token;
        // The server holds no place in a room for the user, so the old one is not resumed:
        // ApplyRoom() will then drop the old table even if the same room is entered.
        if (!w->inRoom) _inRoom = false;
        if (_options.enterRoom) {
            // Into the room at once (or back in it after a drop); open once in it.
            _entering = true;
            // A box is made only while no number is known. BoxAnswer stores the new number in
            // enterBox, so a later login enters that box instead of making a second.
            const bool make =
                *_options.enterRoom == RoomKindWire::BOX && _options.enterBox == 0 && _options.createBox;
            // Nothing is asked when the server already has the user in a room: its RoomWelcome and
            // TableSync are simply awaited. The state is still CONNECTING, where Send() would drop
            // these requests.
            if (!w->inRoom && _link->conn && make)
                _link->conn->Send(*_options.createBox);
            else if (!w->inRoom && _link->conn)
                _link->conn->Send(net::EnterRoom{
                    *_options.enterRoom, *_options.enterRoom == RoomKindWire::BOX ? _options.enterBox : 0});
            return true;
        }
        _state = State::OPEN;
        ++_welcomes;
        _goingOn = false;
        if (_observer.onWelcome) _observer.onWelcome();
        return true;
    }
    if (auto* r = std::get_if<Refused>(&m)) {
        _state = State::REFUSED;
        // Kept for MayGoOn(), which reads the server's reason to decide between another attempt
        // and stopping.
        _refusal = r->reason;
        _closeReason = r->text;
        spdlog::error("RemoteSession: the server refused the login: {}", engine::Escaped(r->text));
        return true;
    }
    // Without a welcome first, the messages below are no part of the handshake; false makes
    // Deliver() close the link.
    if (!_entering) return false;
    if (auto* room = std::get_if<RoomWelcome>(&m)) {
        ApplyRoom(*room);
        return true;
    }
    if (auto* sync = std::get_if<TableSync>(&m)) {
        // The room's table sync completes the entry: open, with the table as the server has it.
        if (!_roomPending) return false;
        _entering = false;
        // Set before the observers are told, since a request sent from their handlers would be
        // dropped in another state.
        _state = State::OPEN;
        ++_welcomes;
        // Reset by a completed entry, not by a mere welcome, so servers that send the client back
        // and forth do reach maxRedirects.
        _redirectsInRow = 0;
        _redirectBox = 0;
        if (_enterBefore) {
            // The redirect replaced the owner's wish with its own box; now that the box is
            // entered, the saved wish applies to later logins again.
            _options.enterRoom = *_enterBefore;
            _options.enterBox = _enterBoxBefore;
            _enterBefore.reset();
        }
        _goingOn = false;
        ApplyRoomSync(*sync, true);
        return true;
    }
    // Figures that arrive during the entry are stored without telling the observer. Unlike in
    // DeliverHall(), they do not mean that a room was left.
    if (auto* f = std::get_if<HallFigures>(&m)) {
        _figures = *f;
        return true;
    }
    if (auto* o = std::get_if<HallOnline>(&m)) {
        _online = o->online;
        _botLevel = o->bots;
        return true;
    }
    if (auto* a = std::get_if<BoxAnswer>(&m)) {
        // A box made for the session is entered by its number from now on (after a drop too).
        if (a->box != 0 && _options.enterBox == 0) _options.enterBox = a->box;
        // The state becomes REFUSED before the connection is closed, so Poll() does not report the
        // close as a drop.
        if (a->box == 0) {
            _state = State::REFUSED;
            _closeReason = a->text;
            spdlog::error("RemoteSession: game box {} cannot be entered: {}", _options.enterBox,
                          engine::Escaped(a->text));
            if (_link->conn) _link->conn->Close(_closeReason);
        }
        return true;
    }
    if (auto* r = std::get_if<Redirect>(&m)) {
        std::string why;
        // After a success the link and the state belong to the new login, so nothing more may be
        // done to them here; only a failure ends this one.
        if (!FollowRedirect(*r, why)) {
            _state = State::REFUSED;
            _redirectFailed = true;
            _closeReason = why;
            if (_link->conn) _link->conn->Close(_closeReason);
        }
        return true;
    }
    return false;
}

// Moves the session to the server that has the box. On failure it fills why and leaves the link
// and the options as they are, so an open session can carry on; on success it drops the old room
// and table and connects anew.
bool RemoteSession::FollowRedirect(const Redirect& r, std::string& why) {
    std::string host;
    uint16_t port = 0;
    if (r.box == 0 || !ParseAddress(r.address, host, port)) {
        why = fmt::format("the server sent the client to game box {} at '{}', which is no server's address",
                          r.box, r.address);
        spdlog::error("RemoteSession: {}", engine::Escaped(why));
        return false;
    }
    // With maxRedirects at 3, three redirects are followed and the fourth is refused, with 4 in
    // the text. The count goes back to 0 after the text is made, so a later request starts afresh.
    if (++_redirectsInRow > _options.maxRedirects) {
        why = fmt::format(
            "game box {}: the servers sent the client on {} times in a row; it is not followed further",
            r.box, _redirectsInRow);
        spdlog::error("RemoteSession: {}", engine::Escaped(why));
        _redirectsInRow = 0;
        return false;
    }
    ++_redirectsFollowed;
    spdlog::info("RemoteSession: game box {} is at {}: logging in there", r.box, engine::Escaped(r.address));
    // Connect() below forgets this connection and replaces the link, so its end is not told as a
    // drop.
    if (_link && _link->conn) _link->conn->Close("the box is at another server");
    if (_options.secretFor) _options.secret = _options.secretFor(host, port, _options.secret);
    // Only the first redirect of a chain saves the wish; saving again at the second would keep the
    // first redirect's box in its place.
    if (!_enterBefore) {
        _enterBefore = _options.enterRoom;
        _enterBoxBefore = _options.enterBox;
    }
    // Host and port are all that the redirect replaces: the new login uses TLS exactly when this
    // one did.
    _options.host = host;
    _options.port = port;
    _options.enterRoom = RoomKindWire::BOX;
    _options.enterBox = r.box;
    _redirectBox = r.box;
    _token = {};  // a new login there; the record moves the person's lease with it
    _inRoom = false;
    _room.reset();
    _table.reset();
    Connect();
    return true;
}

void RemoteSession::DeliverHall(Message& m) {
    if (auto* room = std::get_if<RoomWelcome>(&m)) {
        ApplyRoom(*room);  // told with the table sync that follows
    } else if (auto* f = std::get_if<HallFigures>(&m)) {
        _figures = *f;
        // Hall figures during a stay in a room are the sign that the user is back in the hall. The
        // room, its table and the box's owner and round are dropped before onHall, so its handler
        // does not read the room just left.
        if (_inRoom) {
            _inRoom = false;
            _room.reset();
            _table.reset();
            _boxOwner = 0;
            _boxRound = 0;
        }
        if (_observer.onHall) _observer.onHall();
    } else if (auto* a = std::get_if<BoxAnswer>(&m)) {
        if (_observer.onBoxAnswer) _observer.onBoxAnswer(*a);
    } else if (auto* sum = std::get_if<BoxSummary>(&m)) {
        if (_observer.onBoxSummary) _observer.onBoxSummary(*sum);
    } else if (auto* r = std::get_if<Redirect>(&m)) {
        std::string why;
        // An open session goes on when a redirect cannot be followed; the reason is told as an
        // answer with box 0, the same way as the server's own refusal.
        if (!FollowRedirect(*r, why) && _observer.onBoxAnswer) _observer.onBoxAnswer(BoxAnswer{0, why});
    } else if (auto* o = std::get_if<HallOnline>(&m)) {
        _online = o->online;
        _botLevel = o->bots;
        if (_observer.onOnline) _observer.onOnline(_online);
    }
}

void RemoteSession::Deliver(Message& m) {
    // Handled ahead of the state checks, because a list is welcome in both states but is no
    // handshake message, and would otherwise close a link that is still connecting.
    if (auto* list = std::get_if<ServerList>(&m)) {
        if (_state == State::CONNECTING || _state == State::OPEN) Learn(*list);
        return;
    }
    if (_state == State::CONNECTING) {
        if (DeliverBeforeOpen(m)) return;
        spdlog::error("RemoteSession: a {} before the welcome: closing", Name(TypeOf(m)));
        if (_link->conn) _link->conn->Close("a message before the welcome", true);
        return;
    }
    // Once refused or closed, what is left in the queue is taken off without effect.
    if (_state != State::OPEN) return;
    if (IsRequest(m) || std::holds_alternative<Welcome>(m) || std::holds_alternative<Refused>(m)) {
        spdlog::error("RemoteSession: an unexpected {} from the server: closing", Name(TypeOf(m)));
        if (_link->conn) _link->conn->Close("an unexpected message", true);
        return;
    }
    // This list has to match the branches of DeliverHall(): a type left out here would reach the
    // visit below, which passes over types it has no branch for.
    if (std::holds_alternative<RoomWelcome>(m) || std::holds_alternative<HallFigures>(m) ||
        std::holds_alternative<BoxAnswer>(m) || std::holds_alternative<BoxSummary>(m) ||
        std::holds_alternative<Redirect>(m) || std::holds_alternative<HallOnline>(m))
        return DeliverHall(m);
    std::visit(
        [&](auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, TableSync>) {
                ApplyRoomSync(x);
            } else if constexpr (std::is_same_v<T, UserEvent>) {
                // The record is updated first, then the observer is told, then the frame, so both
                // find the user's new state in the copies.
                auto replica = Apply(x.user);
                if (_observer.onUser) _observer.onUser(x.type, replica);
                if (_frame) _frame->RaiseUser(x.type, replica);
            } else if constexpr (std::is_same_v<T, UserChatDown>) {
                auto replica = Apply(x.sender);
                if (_frame) _frame->RaiseUserChat(host::UserChat{replica, x.text});
            } else if constexpr (std::is_same_v<T, KickedByUser>) {
                auto a = Apply(x.kicked);
                auto b = Apply(x.kicker);
                if (_frame) _frame->RaiseKickedByUser(a, b);
            } else if constexpr (std::is_same_v<T, KickedBySystem>) {
                if (_frame) _frame->RaiseKickedBySystem(x.reason);
            } else if constexpr (std::is_same_v<T, GameDismiss>) {
                if (_frame) _frame->RaiseGameDismiss(x.reason);
            } else if constexpr (std::is_same_v<T, SafeStandUp>) {
                if (_frame) _frame->RaiseSafeStandUp(x.success);
            } else if constexpr (std::is_same_v<T, FrameNotify>) {
                if (_frame) _frame->RaiseNotify(x.type);
            } else if constexpr (std::is_same_v<T, GameDown>) {
                const auto packet = host::ServerPacket::FromBytes(x.code, x.body);
                // The observer tells packets apart by this number: -1 for one in the course of
                // play, the scene's own number for a GameScene.
                if (_observer.onPacket) _observer.onPacket(-1, packet);
                if (_frame) _frame->RaiseGamePacket(packet);
            } else if constexpr (std::is_same_v<T, GameScene>) {
                const auto packet = host::ServerPacket::FromBytes(x.code, x.body);
                if (_observer.onPacket) _observer.onPacket(x.scene, packet);
                if (_frame) _frame->RaiseGameScene(x.scene, packet);
            } else if constexpr (std::is_same_v<T, SitDownAnswer>) {
                RaiseSitDownResult(x.result);
            } else if constexpr (std::is_same_v<T, RoomMessageDown>) {
                RaiseRoomMessage(x.message);
            } else if constexpr (std::is_same_v<T, MatchTableAnswer>) {
                RaiseMatchTable(x.result);
            } else if constexpr (std::is_same_v<T, QuitMatchAnswer>) {
                RaiseQuitMatch(x.result);
            } else if constexpr (std::is_same_v<T, KickedOutRoomDown>) {
                RaiseKickedOutRoom(x.kick);
            } else if constexpr (std::is_same_v<T, SessionNotice>) {
                if (x.type == host::RoomSessionEventType::EVENT_LOGIN_OTHER_WHERE) {
                    // Set before the event is raised, so a handler that asks MayGoOn() at once
                    // already gets false.
                    _loggedInElsewhere = true;
                    RaiseLoginOtherWhere();
                } else
                    RaiseConnectClosed();
            } else if constexpr (std::is_same_v<T, BoxRound>) {
                _boxRound = x.round;
            } else if constexpr (std::is_same_v<T, LookonShown>) {
                _lookonShown = x.shown;
            } else if constexpr (std::is_same_v<T, TableList>) {
                if (_observer.onTableList) _observer.onTableList(x);
            }
        },
        m);
}

}  // namespace net
