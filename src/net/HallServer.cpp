#include "net/HallServer.h"

#include <sodium.h>
#include <spdlog/spdlog.h>

#include <fmt/format.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>

#include "engine/LogLimiter.h"
#include "engine/LogText.h"
#include "local/BoxRules.h"
#include "local/LocalPlaza.h"
#include "net/Connection.h"
#include "net/Nickname.h"
#include "net/Relay.h"
#include "net/RemoteSession.h"
#include "net/ServerRoom.h"
#include "net/Stream.h"
#include "table/RoundRecorder.h"

namespace net {

using host::UserId;
using host::local::kChairCount;
using Clock = std::chrono::steady_clock;

// Starts from the ordinary preset and changes nothing but the number of tables, so the other rules
// of the room stay those of RoomConfig::Ordinary. MatchRoom does the same with the match preset.
host::local::RoomConfig ServerOptions::DefaultRoom(uint16_t tables) {
    auto room = host::local::RoomConfig::Ordinary();
    room.tableCount = tables;
    return room;
}

host::local::RoomConfig ServerOptions::MatchRoom(uint16_t tables) {
    auto room = host::local::RoomConfig::Match();
    room.tableCount = tables;
    return room;
}

namespace {

constexpr UserId kFirstBotId = ServerRoom::kFirstBotId;
constexpr double kMaxTickSeconds = 0.25;
constexpr const char* STRING_NO_SUCH_BOX = "没有这个包厢，或它已结束。";
constexpr const char* STRING_BOX_TRY_LATER = "包厢号错误次数过多，请{}秒后再试。";
constexpr const char* STRING_BAD_SECRET = "账号密钥不符：该昵称已有主人，请换一个昵称。";
constexpr const char* STRING_NO_SECRET = "登录缺少账号密钥，请更新客户端。";
constexpr const char* STRING_SLOW_DOWN = "登录失败次数过多，请{}秒后再试。";
constexpr const char* STRING_BUSY = "服务器正忙，请稍后再试。";
constexpr const char* STRING_NICK_BOT_ON_RECORD = "该昵称属于机器人，请换一个。";
constexpr const char* STRING_RECORD_DOWN = "用户记录暂时无法读取，请稍后再试。";
// Requests a client may send after its hello before the welcome (its secret is being checked).
constexpr size_t kMaxHeldMessages = 64;
constexpr uint32_t kFirstBoxNumber = 100000;
constexpr uint32_t kBoxNumbers = 900000;  // 100000 to 999999
// Numbers tried for a new box before it is refused: with a hundred thousand live boxes each try
// is free nine times in ten.
constexpr int kBoxNumberTries = 64;
constexpr const char* STRING_NO_BOX_NUMBER = "暂时无法开包厢，请稍后再试。";
// Told to a box's owner at its table: friends come in by the number.
constexpr const char* STRING_BOX_NUMBER =
    "包厢已开好，包厢号{}：好友凭此号进入（tuk connect 地址 --box {}）。";

// The seed of the n-th room of a kind, mixed from the server's seed.
uint64_t MixSeed(uint64_t seed, uint64_t n) {
    // Each step can be undone (xor with a shifted self, multiplication by an odd number modulo
    // 2^64), so for one server seed two different values of n cannot give the same room seed. The
    // same pair gives the same result in each run. The match room uses n = 1 and the boxes 1000
    // plus their number, so box 1 uses 1001 and does not meet the match room.
    uint64_t x = seed ^ (n * 0x9E3779B97F4A7C15ull);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    return x ^ (x >> 29);
}

// Words for the log lines; the end of the function is reached only by a value outside the enum.
const char* KindName(RoomKindWire kind) {
    switch (kind) {
        case RoomKindWire::ORDINARY:
            return "the ordinary room";
        case RoomKindWire::MATCH:
            return "the match room";
        case RoomKindWire::BOX:
            return "a game box";
    }
    return "?";
}
constexpr int kAcceptRetryMs = 100;

Token NewToken() {
    // One device serves all tokens, and each byte of a token is the low eight bits of its own
    // draw.
    static std::random_device device;
    Token t;
    for (auto& b : t) b = static_cast<uint8_t>(device());
    return t;
}

// Tells OnHello which way to go: a hello without a token is a new login, one with a token is a
// reconnect.
bool IsZero(const Token& t) {
    for (uint8_t b : t)
        if (b) return false;
    return true;
}

}  // namespace

struct HallServer::Impl {
    struct Peer {
        std::shared_ptr<Connection> conn;
        std::string address;  // the peer's, for the limit of connections per address
        UserId user = 0;      // 0 until the handshake is done
        std::unique_ptr<asio::steady_timer> handshake;
        bool proving = false;       // its hello's secret is being checked
        std::vector<Message> held;  // what came meanwhile, taken after the welcome
        unsigned boxMisses = 0;     // box numbers asked for that were not there
        double boxTryAfter = 0;     // no box number is looked up before this
    };
    // Shared by the rooms' recorders: a failure to write is logged once.
    std::shared_ptr<bool> recordFailed = std::make_shared<bool>(false);

    struct Person {
        UserId id = 0;
        std::string nick;
        Token token{};
        uint64_t peer = 0;                             // 0: offline
        host::GameUserInfo me;                         // the user's figures in the hall
        ServerRoom* room = nullptr;                    // the room the user is in; null: the hall
        host::local::LocalSession* session = nullptr;  // its session in that room
        std::unique_ptr<Relay> relay;
        uint64_t expiry = 0;  // the server timer that gives the seat up
        std::deque<double> chats;
        bool waiting = false;  // asked for any seat when every chair was taken
        // The end of the last round the person was seated for, as its table was told it: told
        // again on a link that comes back before anything newer happened at that table.
        host::TableId endTable = host::kInvalidTableId;
        uint32_t endRound = 0;
        std::optional<GameDown> end;
        std::optional<uint32_t> onlineTold;  // the hall's count of people online, as last sent
        bool movedAway = false;              // logged in at another server: let go at the next tick
    };
    // A call due at a moment of `now`, not of the wall clock, so it fires on a tick and may come
    // later than real time would have it.
    struct Timer {
        uint64_t id;
        double due;
        std::function<void()> fn;
    };

    ServerOptions options;
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor{io};
    asio::steady_timer ticker{io};
    asio::steady_timer acceptRetry{io};
    std::shared_ptr<asio::ssl::context> tls;     // set when the port speaks TLS only
    asio::posix::stream_descriptor notices{io};  // the directory's notice socket (a copy of it)
    int noticeSocket = -1;                       // the directory's own descriptor it copies
    std::vector<std::string> otherServers;       // the hall's other servers, as last read
    Clock::time_point lastTick = Clock::now();
    BotIds botIds;  // before the rooms, which give their bots' ids back to it
    std::unique_ptr<ServerRoom> ordinary;
    std::unique_ptr<ServerRoom> match;
    std::map<uint32_t, std::unique_ptr<ServerRoom>> boxes;
    uint32_t nextBox = 1;  // the ordinal of the next box made, for its seed
    ServerStats stats;
    std::map<uint64_t, Peer> peers;
    uint64_t nextPeer = 1;
    std::map<std::string, size_t> perAddress;  // connections held, by address
    // The people in each room, kept as they enter and leave: a game box is looked at when its
    // count falls to zero, not every box against every person at every tick.
    std::map<const ServerRoom*, size_t> peopleIn;
    std::vector<uint32_t> emptied;         // boxes whose last person left since the last tick
    std::map<UserId, Person> people;       // logged in, or away but not yet given up
    std::map<UserId, uint32_t> roomCards;  // this run's, over the record's
    UserId nextUser = 1;
    double now = 0;  // seconds of ticks so far
    std::vector<Timer> timers;
    uint64_t nextTimer = 1;
    Accounts accounts{io, options.accounts, options.store};
    engine::LogLimiter requestLog;  // dropped requests: a line a user an interval

    explicit Impl(const ServerOptions& o) : options(o), botIds(BotRange(o)) {
        ordinary = MakeRoom(RoomKindWire::ORDINARY, 0, o.room);
        // The match room deals from a seed mixed from the ordinary room's.
        auto m = o.match;
        m.server.seed = MixSeed(o.room.server.seed, 1);
        match = MakeRoom(RoomKindWire::MATCH, 0, m);
        asio::error_code ec;
        const auto address = asio::ip::make_address(options.bind, ec);
        if (ec) throw std::runtime_error(fmt::format("not an address: {}", engine::Escaped(options.bind)));
        UseTls(address);
        asio::ip::tcp::endpoint endpoint(address, options.port);
        acceptor.open(endpoint.protocol(), ec);
        if (!ec) acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
        if (!ec) acceptor.bind(endpoint, ec);
        if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (ec)
            throw std::runtime_error(fmt::format("cannot listen on {}:{}: {}", engine::Escaped(options.bind),
                                                 options.port, ec.message()));
        Accept();
        Tick();
        if (options.directory) {
            HearNotices();
            RenewLeases();
        } else {
            RefreshOnline();
        }
    }

    ~Impl() {
        // The numbers of this server's boxes are free for others as it stops.
        if (options.directory)
            for (const auto& [n, box] : boxes) options.directory->DropBox(n);
        for (auto& [id, p] : peers)
            if (p.conn) p.conn->Forget();
        for (auto& [id, person] : people) person.relay.reset();
    }

    // This server's bots' range: the one its name holds in the record, claimed at the first
    // start; the first range without a record. A record that cannot be written stops the start:
    // bots of another server's range would overwrite its figures.
    static BotIds BotRange(const ServerOptions& o) {
        if (!o.store) return BotIds();
        const auto first = o.store->ClaimBotRange(o.advertise);
        if (!first) throw std::runtime_error("the users' record gave this server no range of bot ids");
        spdlog::info("net: this server's bots are users {} to {}", *first,
                     *first + host::local::kBotRangeSize - 1);
        return BotIds(*first);
    }

    std::unique_ptr<ServerRoom> MakeRoom(RoomKindWire kind, uint32_t box,
                                         const host::local::RoomConfig& config) {
        auto room = std::make_unique<ServerRoom>(
            kind, box, config,
            ServerRoom::Options{options.botWaitSeconds, options.bots, options.store, &botIds});
        ServerRoom* r = room.get();
        RecordRounds(*room);
        room->SetRoundListener([this, r](host::TableId t, const server::RoundResult& result) {
            ++stats.roundsEnded;
            KeepRoundEnd(*r, t, result.roundIndex);
            // The room has put the round's end on record (when it keeps one) before this.
            spdlog::info("net: table {} ended a round ({} in all)", t, stats.roundsEnded);
            SeatWaiting(*r, t);
        });
        return room;
    }

    // Each round of the room's tables in a file of its own under --record-dir, as its first
    // person's seat received it.
    void RecordRounds(ServerRoom& room) {
        if (options.recordDir.empty()) return;
        tuk::table::RoundRecorder::Options o;
        o.dir = options.recordDir;
        o.room = room.Kind() == RoomKindWire::ORDINARY ? "ordinary"
                 : room.Kind() == RoomKindWire::MATCH  ? "match"
                                                       : fmt::format("box{}", room.Box());
        o.isPerson = [](UserId id) { return !ServerRoom::IsBotUser(id); };
        o.failed = recordFailed;
        tuk::table::RoundRecorder::Attach(room.Hall(), std::move(o));
    }

    // --- time

    uint64_t After(double seconds, std::function<void()> fn) {
        const uint64_t id = nextTimer++;
        timers.push_back({id, now + seconds, std::move(fn)});
        return id;
    }

    // Removes a timer still in the list; an unknown number does nothing. A call that Tick has
    // already taken out to run is not held back, which is why Expire checks the person again.
    void Cancel(uint64_t id) {
        std::erase_if(timers, [id](const Timer& t) { return t.id == id; });
    }

    void Tick() {
        if (options.manualClock) return;
        ticker.expires_after(
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.tickSeconds)));
        ticker.async_wait([this](const asio::error_code& ec) {
            if (ec) return;
            const auto t = Clock::now();
            const double dt = std::min(kMaxTickSeconds, std::chrono::duration<double>(t - lastTick).count());
            lastTick = t;
            TickBy(dt);
            Tick();
        });
    }

    // The links' frame budgets, the rooms, the relays and the server's timers, `dt` seconds on.
    void TickBy(double dt) {
        ++stats.ticks;
        for (auto& [id, peer] : peers) peer.conn->Tick();
        ordinary->Hall().Tick(dt);
        match->Hall().Tick(dt);
        for (auto& [n, box] : boxes) box->Hall().Tick(dt);
        for (auto& [id, person] : people)
            if (person.relay) person.relay->Flush();
        now += dt;
        std::vector<Timer> due;
        for (auto it = timers.begin(); it != timers.end();) {
            if (it->due <= now) {
                due.push_back(std::move(*it));
                it = timers.erase(it);
            } else {
                ++it;
            }
        }
        for (auto& d : due) d.fn();
        DismissBoxes();
    }

    // A box whose people have all left goes: ended, or abandoned before its end.
    void DismissBoxes() {
        std::vector<uint32_t> looked;
        looked.swap(emptied);
        for (uint32_t n : looked) {
            auto it = boxes.find(n);
            if (it == boxes.end()) continue;
            if (auto c = peopleIn.find(it->second.get()); c != peopleIn.end() && c->second > 0) continue;
            peopleIn.erase(it->second.get());
            ++stats.boxesDismissed;
            spdlog::info("net: game box {} dismissed after {} of its {} rounds", it->first,
                         it->second->Hall().GetBoxRoundsPlayed(), it->second->Hall().GetConfig().boxRounds);
            if (options.directory) options.directory->DropBox(it->first);
            boxes.erase(it);
        }
    }

    // The one place a person's room changes, so that each room's count of people holds.
    void MoveTo(Person& person, ServerRoom* room) {
        if (person.room == room) return;
        if (ServerRoom* left = person.room) {
            auto c = peopleIn.find(left);
            if (c != peopleIn.end() && c->second > 0 && --c->second == 0 && left->Kind() == RoomKindWire::BOX)
                emptied.push_back(left->Box());
        }
        person.room = room;
        if (room) ++peopleIn[room];
    }

    LinkLimits Limits() const {
        LinkLimits l;
        l.maxQueuedBytes = options.maxQueuedBytes;
        l.heartbeatSeconds = options.heartbeatSeconds;
        l.idleSeconds = options.idleSeconds;
        l.drainSeconds = options.drainSeconds;
        l.framesPerTick = options.framesPerTick;
        if (options.framesPerTick && options.overBudgetSeconds > 0 && options.tickSeconds > 0)
            l.overBudgetTicks = static_cast<uint32_t>(
                std::max(1.0, std::ceil(options.overBudgetSeconds / options.tickSeconds)));
        return l;
    }

    // --- connections

    // TLS when a certificate is given; in the clear a server others can reach says so.
    void UseTls(const asio::ip::address& address) {
        if (!options.tlsCert.empty() || !options.tlsKey.empty()) {
            tls = ServerTlsContext(options.tlsCert, options.tlsKey);
            spdlog::info("net: TLS with the certificate {}", options.tlsCert);
        } else if (!address.is_loopback()) {
            spdlog::warn(
                "net: no TLS on {}: account secrets and tokens will travel in the clear "
                "(--tls-cert and --tls-key serve TLS)",
                options.bind);
        }
    }

    void Accept() {
        acceptor.async_accept([this](const asio::error_code& ec, asio::ip::tcp::socket socket) {
            if (ec) {
                if (ec == asio::error::operation_aborted || !acceptor.is_open()) return;
                // Out of descriptors (or another passing fault): the pending connections wait in
                // the backlog while the server tries again a little later, not in a tight loop.
                spdlog::error("net: accept failed: {}; trying again in {} ms", ec.message(), kAcceptRetryMs);
                acceptRetry.expires_after(std::chrono::milliseconds(kAcceptRetryMs));
                acceptRetry.async_wait([this](const asio::error_code& e) {
                    if (!e && acceptor.is_open()) Accept();
                });
                return;
            }
            ++stats.accepted;
            asio::error_code e2;
            const auto remote = socket.remote_endpoint(e2);
            const std::string address = e2 ? "?" : remote.address().to_string();
            const std::string label = e2 ? "a client" : fmt::format("{}:{}", address, remote.port());
            auto conn = std::make_shared<Connection>(
                tls ? Stream(std::move(socket), tls) : Stream(std::move(socket)), label, Limits());
            conn->SetHandshakeSeconds(options.handshakeSeconds);
            if (peers.size() >= options.maxConnections) {
                RefuseAtOnce(
                    *conn, RefuseReason::FULL, "服务器已满，请稍后再试。",
                    fmt::format("the server holds its limit of {} connections", options.maxConnections));
            } else if (auto n = perAddress.find(address);
                       n != perAddress.end() && n->second >= options.maxPerAddress) {
                RefuseAtOnce(
                    *conn, RefuseReason::ADDRESS_LIMIT, "来自同一地址的连接已达上限，请稍后再试。",
                    fmt::format("{} holds its limit of {} connections", address, options.maxPerAddress));
            } else {
                Open(std::move(conn), address);
            }
            Accept();
        });
    }

    // A connection over a limit, before any hello: told why, then closed.
    void RefuseAtOnce(Connection& conn, RefuseReason reason, const std::string& text,
                      const std::string& why) {
        ++stats.refused;
        spdlog::warn("net: {} refused: {}", conn.Label(), why);
        conn.Start({});
        conn.Send(Refused{reason, text});
        conn.Close(why);
    }

    void Open(std::shared_ptr<Connection> conn, const std::string& address) {
        const uint64_t id = nextPeer++;
        Peer& peer = peers[id];
        peer.conn = conn;
        peer.address = address;
        ++perAddress[address];
        peer.handshake = std::make_unique<asio::steady_timer>(io);
        peer.handshake->expires_after(std::chrono::duration_cast<Clock::duration>(
            std::chrono::duration<double>(options.handshakeSeconds)));
        peer.handshake->async_wait([this, id](const asio::error_code& ec) {
            if (ec) return;
            auto it = peers.find(id);
            if (it != peers.end() && it->second.user == 0) Fault(id, "no hello within the handshake time");
        });
        stats.connections = peers.size();
        stats.peakConnections = std::max(stats.peakConnections, stats.connections);
        conn->Start({[this, id](Message& m) { OnMessage(id, m); },
                     [this, id](const std::string& reason, Connection::Cause cause) {
                         Count(id, cause);
                         OnClosed(id, reason);
                     }});
    }

    // Ends a link that broke the protocol. The peer is not erased here; that is left to OnClosed,
    // which also sets the person away, so callers return straight after this and do not go on with
    // the message.
    void Fault(uint64_t peerId, const std::string& reason) {
        auto it = peers.find(peerId);
        if (it == peers.end()) return;
        ++stats.closedForFaults;
        spdlog::error("net: {} (user {}): {}; closing the connection", it->second.conn->Label(),
                      it->second.user, reason);
        it->second.conn->Close(reason, true);
    }

    void Count(uint64_t peerId, Connection::Cause cause) {
        using C = Connection::Cause;
        if (cause == C::BAD_FRAME) ++stats.closedForFaults;
        if (cause == C::OVER_BUDGET) ++stats.closedOverBudget;
        if (cause == C::SILENT) ++stats.closedSilent;
        if (cause == C::NOT_READING) {
            ++stats.closedNotReading;
            if (auto it = peers.find(peerId); it != peers.end())
                stats.mostGivenToNonReader =
                    std::max(stats.mostGivenToNonReader, it->second.conn->BytesOut());
        }
    }

    void OnClosed(uint64_t peerId, const std::string& reason) {
        auto it = peers.find(peerId);
        if (it == peers.end()) return;
        const UserId user = it->second.user;
        spdlog::info("net: {} (user {}) closed: {}", it->second.conn->Label(), user, reason);
        if (auto n = perAddress.find(it->second.address); n != perAddress.end() && --n->second == 0)
            perAddress.erase(n);
        peers.erase(it);
        stats.connections = peers.size();
        auto p = people.find(user);
        if (p == people.end() || p->second.peer != peerId) return;
        Away(p->second);
    }

    // Someone offline has peer 0, which is no key of the map, so the message is dropped without a
    // word.
    void SendTo(const Person& person, const Message& m) {
        if (auto it = peers.find(person.peer); it != peers.end()) it->second.conn->Send(m);
    }

    // The person's link is gone: offline in its room, its seat kept for reconnectSeconds.
    void Away(Person& person) {
        person.peer = 0;
        person.relay.reset();
        if (person.room) person.room->Hall().CloseLink(person.id);
        LetGo(person);
        const UserId id = person.id;
        person.expiry = After(options.reconnectSeconds, [this, id] { Expire(id); });
    }

    void Expire(UserId id) {
        auto p = people.find(id);
        if (p == people.end() || p->second.peer != 0) return;
        ++stats.expired;
        spdlog::info("net: user {} ({}) did not come back in time: treated as having left", id,
                     engine::Escaped(p->second.nick));
        if (options.directory) options.directory->DropLease(id);
        GiveUp(p);
    }

    // The person leaves the server: out of its room (its seat's round as one who left), and
    // forgotten (the record keeps its figures).
    void GiveUp(std::map<UserId, Person>::iterator p) {
        const UserId id = p->first;
        if (ServerRoom* room = p->second.room; room && room->Hall().GetUserTable(id) != host::kInvalidTableId)
            room->Hall().KickBySystem(id, host::KickedOutTableReason::KICKED_OUT_TABLE_BY_SYSTEM);
        // Nobody waits for the user now: the room forgets it (the record keeps its figures).
        if (ServerRoom* room = p->second.room) room->Hall().RemoveUser(id);
        MoveTo(p->second, nullptr);
        people.erase(p);
    }

    // --- servers sharing the record

    // Waits for the directory's notices on its socket (a copy, so that the loop's end closes
    // ours only), each one handled as it comes; a socket the directory made anew is taken up.
    // Without one (the database is away) it looks again at each renewal, not more often: each
    // look tries to connect, on this loop.
    void HearNotices() {
        const int fd = options.directory->NoticeSocket();
        if (fd < 0) {
            After(options.leaseRenewSeconds, [this] { HearNotices(); });
            return;
        }
        if (fd != noticeSocket) {
            asio::error_code ec;
            if (notices.is_open()) notices.close(ec);
            const int copy = ::dup(fd);
            if (copy < 0) {
                spdlog::error("net: the directory's notices cannot be heard: {}", std::strerror(errno));
                After(options.leaseRenewSeconds, [this] { HearNotices(); });
                return;
            }
            notices.assign(copy, ec);
            noticeSocket = fd;
        }
        notices.async_wait(asio::posix::stream_descriptor::wait_read, [this](const asio::error_code& ec) {
            if (ec == asio::error::operation_aborted) return;
            for (UserId id : options.directory->TakeMoved()) MovedAway(id);
            HearNotices();
        });
    }

    void RenewLeases() {
        if (auto online = options.directory->Renew(static_cast<uint32_t>(people.size())))
            stats.onlineEverywhere = *online;
        TellOnline();
        TellOtherServers();
        After(options.leaseRenewSeconds, [this] { RenewLeases(); });
    }

    // Without a directory the hall is this server: its count is told as often as a directory's.
    void RefreshOnline() {
        TellOnline();
        After(options.leaseRenewSeconds, [this] { RefreshOnline(); });
    }

    // The people online in the hall: on every server sharing the record (as the last renewal
    // counted them), or here.
    uint32_t Online() const {
        if (options.directory) return stats.onlineEverywhere;
        return static_cast<uint32_t>(std::min<size_t>(people.size(), UINT32_MAX));
    }

    // Each person in the hall hears the count when it is not the one it was last told.
    void TellOnline() {
        for (auto& [id, person] : people)
            if (!person.room && person.peer != 0) TellOnline(person);
    }

    void TellOnline(Person& person) {
        const uint32_t online = Online();
        if (person.onlineTold == online) return;
        person.onlineTold = online;
        SendTo(person, HallOnline{online, static_cast<uint8_t>(uint8_t(options.bots.level) + 1)});
    }

    // The address of the server sharing the record that holds a box, as its directory has it; ""
    // when none does (or this one, or the directory cannot say).
    std::string BoxElsewhere(uint32_t box) {
        if (!options.directory) return {};
        const std::optional<std::string> holder = options.directory->BoxHolder(box);
        if (!holder || holder->empty() || *holder == options.advertise) return {};
        std::string host;
        uint16_t port = 0;
        if (holder->size() > kMaxAddressBytes || !ParseAddress(*holder, host, port)) {
            spdlog::error(
                "net: game box {} is held by server {}, whose name is no address to send a client to", box,
                engine::Escaped(*holder));
            return {};
        }
        return *holder;
    }

    // The hall's other servers, read at each renewal: when they changed, every person here is
    // told (a client goes on at one of them when this server is gone).
    void TellOtherServers() {
        auto others = options.directory->OtherServers();
        if (!others || *others == otherServers) return;
        otherServers = std::move(*others);
        spdlog::info("net: {} other servers in the hall", otherServers.size());
        const ServerList list{otherServers};
        for (auto& [id, peer] : peers)
            if (peer.user != 0) peer.conn->Send(list);
    }

    // The user logged in at another server: the link here is told and closed, and the person
    // leaves at the next tick (requests of its link still on their way are dropped with it), as
    // one that did not come back.
    void MovedAway(UserId id) {
        auto p = people.find(id);
        if (p == people.end()) return;
        Person& person = p->second;
        ++stats.movedAway;
        spdlog::info("net: user {} ({}) logged in at another server", id, engine::Escaped(person.nick));
        if (auto old = peers.find(person.peer); old != peers.end()) {
            old->second.user = 0;
            old->second.conn->Send(SessionNotice{host::RoomSessionEventType::EVENT_LOGIN_OTHER_WHERE});
            old->second.conn->Close("the user logged in at another server");
        }
        if (person.peer != 0) Away(person);
        person.movedAway = true;
        if (person.expiry) Cancel(person.expiry);
        person.expiry = After(0, [this, id] {
            if (auto it = people.find(id); it != people.end() && it->second.peer == 0) GiveUp(it);
        });
    }

    // The person's session in its room is the server's no more: the room frees it once its link
    // has closed (a reconnect or a room entered makes a new one).
    void LetGo(Person& person) {
        if (person.room && person.session) person.room->Hall().LetGo(*person.session);
        person.session = nullptr;
    }

    // --- the hall and its rooms

    HallFigures Figures(const Person& person) const {
        const auto& i = person.me;
        return HallFigures{i.nickName, i.faceId,    i.customFace, i.score,         i.wealth,
                           i.winRound, i.lostRound, i.fleeRate,   Cards(person.id)};
    }

    // Looks in three places, in order: the balance set in this run, the record, the starting
    // amount. A recorded balance is held within 0 and the largest uint32_t, so -5 on record reads
    // as 0.
    uint32_t Cards(UserId id) const {
        if (auto it = roomCards.find(id); it != roomCards.end()) return it->second;
        if (options.store)
            if (auto r = options.store->FindById(id))
                return static_cast<uint32_t>(std::clamp<int64_t>(r->roomCards, 0, UINT32_MAX));
        return host::local::kStartingRoomCards;
    }

    // Writes the balance of this run as well as the record. Cards asks the first one first, so the
    // server goes on with the new balance even if the record did not take it.
    void SetCards(UserId id, uint32_t cards) {
        roomCards[id] = cards;
        if (options.store) options.store->SetRoomCards(id, cards);
    }

    ServerRoom* FindBox(uint32_t box) {
        auto it = boxes.find(box);
        return it == boxes.end() ? nullptr : it->second.get();
    }

    void OnEnterRoom(Person& person, const EnterRoom& x) {
        Peer& peer = peers.at(person.peer);
        if (x.kind == RoomKindWire::BOX && peer.boxTryAfter > now) {
            const int wait = static_cast<int>(std::ceil(peer.boxTryAfter - now));
            return SendTo(person, BoxAnswer{0, fmt::format(fmt::runtime(STRING_BOX_TRY_LATER), wait)});
        }
        ServerRoom* room = x.kind == RoomKindWire::ORDINARY ? ordinary.get()
                           : x.kind == RoomKindWire::MATCH  ? match.get()
                                                            : FindBox(x.box);
        if (!room && x.kind == RoomKindWire::BOX)
            if (std::string there = BoxElsewhere(x.box); !there.empty()) {
                ++stats.boxRedirects;
                spdlog::info("net: user {} asked for game box {}, which server {} holds: sent there",
                             person.id, x.box, engine::Escaped(there));
                return SendTo(person, Redirect{there, x.box});
            }
        if (!room || room->Ended()) {
            spdlog::info("net: user {} asked for game box {}, which is not there", person.id, x.box);
            if (!MissedBox(person.peer, peer)) return;
            return SendTo(person, BoxAnswer{0, STRING_NO_SUCH_BOX});
        }
        if (x.kind == RoomKindWire::BOX) SendTo(person, BoxAnswer{x.box, ""});
        Enter(person, *room);
    }

    // A box number that is not there: numbers are not to be tried one after another. False when
    // the connection is closed for it.
    bool MissedBox(uint64_t peerId, Peer& peer) {
        ++stats.boxMisses;
        ++peer.boxMisses;
        if (peer.boxMisses >= options.boxMissesToClose) {
            Fault(peerId, fmt::format("{} game box numbers that are not there", peer.boxMisses));
            return false;
        }
        if (peer.boxMisses >= options.boxFreeMisses)
            peer.boxTryAfter =
                now + options.boxMissWait * std::exp2(std::min(20u, peer.boxMisses - options.boxFreeMisses));
        return true;
    }

    // A number for a new box: six random digits (or the options' own source), none a live box
    // has now here or, with a directory, on any server sharing it, where it is claimed at once.
    // 0 when none was found in kBoxNumberTries, or the directory could not be written.
    uint32_t NewBoxNumber() {
        for (int k = 0; k < kBoxNumberTries; ++k) {
            const uint32_t n = options.boxNumbers ? options.boxNumbers()
                                                  : kFirstBoxNumber + randombytes_uniform(kBoxNumbers);
            if (n == 0 || boxes.contains(n)) continue;
            if (!options.directory) return n;
            const std::optional<bool> claimed = options.directory->ClaimBox(n);
            if (!claimed) return 0;
            if (*claimed) return n;
            spdlog::info("net: game box number {} is another server's; trying another", n);
        }
        spdlog::error("net: no free game box number in {} tries", kBoxNumberTries);
        return 0;
    }

    // Into a room: a user it has not seen is added with the hall's figures; one that was there
    // before comes back with the figures it has now.
    void Enter(Person& person, ServerRoom& room) {
        host::local::LocalHall& hall = room.Hall();
        host::GameUserInfo me = person.me;
        if (hall.FindUser(person.id)) {
            hall.RefreshUser(me);
            person.session = hall.Reconnect(person.id);
        } else {
            hall.AddUser(me);
            person.session = hall.Login(person.id);
        }
        MoveTo(person, &room);
        ++stats.roomsEntered;
        spdlog::info("net: user {} ({}) enters {} {}", person.id, engine::Escaped(person.nick),
                     KindName(room.Kind()), room.Box());
        Stand(person);
    }

    // The relay on the person's session, and the room and table as they stand.
    void Stand(Person& person) {
        auto it = peers.find(person.peer);
        if (it == peers.end() || !person.session) return;
        auto conn = it->second.conn;
        // The relay's sender holds a share of the connection, so the connection exists as long as
        // the relay may send to it.
        person.relay = std::make_unique<Relay>(*person.session, [conn](const Message& m) { conn->Send(m); });
        // The room first, then the table: the client learns which room it is in before it is given
        // a table of that room.
        conn->Send(person.room->Describe());
        person.relay->SendSync();
    }

    // Back to the hall: a player in a round leaves it as one who left; the figures the room left.
    void Leave(Person& person) {
        ServerRoom& room = *person.room;
        host::local::LocalHall& hall = room.Hall();
        person.relay.reset();
        hall.CloseLink(person.id);
        if (hall.GetUserTable(person.id) != host::kInvalidTableId)
            hall.KickBySystem(person.id, host::KickedOutTableReason::KICKED_OUT_TABLE_BY_SYSTEM);
        if (const host::GameUserInfo* u = hall.FindUser(person.id)) {
            person.me.score = u->score;
            person.me.wealth = u->wealth;
            person.me.winRound = u->winRound;
            person.me.lostRound = u->lostRound;
            person.me.fleeRate = u->fleeRate;
        }
        LetGo(person);
        // Back in the hall, the person carries its figures: the room needs the user no more.
        hall.RemoveUser(person.id);
        MoveTo(person, nullptr);
        person.waiting = false;
        person.end.reset();  // a round's end belongs to the room left
        spdlog::info("net: user {} ({}) leaves {} {}", person.id, engine::Escaped(person.nick),
                     KindName(room.Kind()), room.Box());
        if (room.Kind() == RoomKindWire::BOX && hall.GetBoxRoundsPlayed() > 0) {
            BoxSummary summary{room.Box(), hall.GetBoxRoundsPlayed(), {}};
            for (const auto& l : room.Tally().Lines()) summary.players.push_back({l.nickName, l.total});
            SendTo(person, summary);
        }
        SendTo(person, Figures(person));
        person.onlineTold.reset();  // told again in the hall
        TellOnline(person);
    }

    void OnCreateBox(Person& person, const CreateBox& x) {
        const host::local::BoxRequest request{x.game,    x.rounds,   x.baseScore,
                                              x.options, x.duration, x.payRule};
        const uint32_t cards = Cards(person.id);
        if (std::string refusal = host::local::CheckBoxRequest(request, cards, person.id); !refusal.empty()) {
            ++stats.boxesRefused;
            return SendTo(person, BoxAnswer{0, refusal});
        }
        const uint32_t n = NewBoxNumber();
        if (n == 0) {
            ++stats.boxesRefused;
            return SendTo(person, BoxAnswer{0, STRING_NO_BOX_NUMBER});
        }
        const uint32_t cost = host::local::BoxCost(x.rounds);
        SetCards(person.id, cards - cost);
        server::ServerConfig tables = options.room.server;
        tables.seed = MixSeed(options.room.server.seed, 1000 + nextBox++);
        auto& box = boxes[n] =
            MakeRoom(RoomKindWire::BOX, n, host::local::BoxConfig(person.id, request, tables));
        ++stats.boxesMade;
        // Dismissed by its owner before its first round has ended, the box gives its cost back.
        box->Hall().SetBoxDismissed([this, owner = person.id, cost, n](uint32_t played) {
            if (played > 0) return;
            SetCards(owner, Cards(owner) + cost);
            spdlog::info(
                "net: game box {} dismissed before its first round: {} room cards given back to user {}", n,
                cost, owner);
        });
        spdlog::info("net: game box {} of user {}: {} rounds, base score {}, \"{}\"; {} room cards left", n,
                     person.id, x.rounds, x.baseScore, engine::Escaped(x.options), cards - cost);
        SendTo(person, BoxAnswer{n, ""});
        SendTo(person, Figures(person));
        Enter(person, *box);
    }

    // --- a round's end told again

    void KeepRoundEnd(ServerRoom& room, host::TableId t, uint32_t round) {
        host::local::LocalHall& hall = room.Hall();
        const auto* srv = hall.GetServer(t);
        if (!srv || srv->LastRoundEnd().GetSubOpcode() == 0) return;
        const auto& packet = srv->LastRoundEnd();
        const auto body = packet.GetBytes();
        for (UserId id : hall.GetChairs(t)) {
            auto p = people.find(id);
            if (p == people.end()) continue;
            p->second.endTable = t;
            p->second.endRound = round;
            // The bytes are copied, so the kept end does not depend on the packet the table holds.
            p->second.end = GameDown{packet.GetSubOpcode(), {body.begin(), body.end()}};
        }
    }

    // A link that comes back may have lost the end of its round on the way (it ended while the
    // person was away, or its message was still on the old link): the end is told again when it
    // is the latest at the person's table, or the person is at no table since. A client that saw
    // it knows it for a repeat: it is in no round.
    void TellRoundEndAgain(Person& person, Connection& conn) {
        if (!person.end || !person.room) return;
        host::local::LocalHall& hall = person.room->Hall();
        const host::TableId t = hall.GetUserTable(person.id);
        if (t != host::kInvalidTableId) {
            const auto* srv = hall.GetServer(t);
            // Say the kept end is of round 5 at table 2. It is sent if the person still sits at
            // table 2, no round is running and the table's index is 5; a running round, an index
            // of 6 or a seat at table 3 makes it old news.
            if (t != person.endTable || !srv || srv->InRound() || srv->Round().roundIndex != person.endRound)
                return;
        }
        conn.Send(*person.end);
    }

    // --- messages

    void OnMessage(uint64_t peerId, Message& m) {
        ++stats.requests;
        auto it = peers.find(peerId);
        if (it == peers.end()) return;
        Peer& peer = it->second;
        if (!IsRequest(m))
            return Fault(peerId, fmt::format("a {} message, which only the server sends", Name(TypeOf(m))));
        if (peer.proving) {
            if (peer.held.size() >= kMaxHeldMessages)
                return Fault(peerId,
                             fmt::format("over {} messages while its secret was checked", kMaxHeldMessages));
            peer.held.push_back(std::move(m));
            return;
        }
        if (peer.user == 0) {
            auto* hello = std::get_if<Hello>(&m);
            if (!hello) return Fault(peerId, fmt::format("a {} message before the hello", Name(TypeOf(m))));
            return OnHello(peerId, *hello);
        }
        if (std::holds_alternative<Hello>(m)) return Fault(peerId, "a second hello");
        auto p = people.find(peer.user);
        if (p == people.end() || p->second.peer != peerId) return;
        Person& person = p->second;
        const bool hallRequest = std::holds_alternative<EnterRoom>(m) || std::holds_alternative<CreateBox>(m);
        if (!person.room) {
            if (!hallRequest) return Fault(peerId, fmt::format("a {} message in the hall", Name(TypeOf(m))));
            if (auto* e = std::get_if<EnterRoom>(&m)) return OnEnterRoom(person, *e);
            return OnCreateBox(person, std::get<CreateBox>(m));
        }
        if (hallRequest) return Fault(peerId, fmt::format("a {} message in a room", Name(TypeOf(m))));
        if (std::holds_alternative<LeaveRoom>(m)) return Leave(person);
        if (!person.session) return;
        host::local::LocalSession& s = *person.session;
        std::visit(
            [&](auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, SitDown>) {
                    OnSitDown(person, x);
                } else if constexpr (std::is_same_v<T, MatchTable>) {
                    s.SendMatchTable();
                } else if constexpr (std::is_same_v<T, Ready>) {
                    s.SendGetReady();
                } else if constexpr (std::is_same_v<T, Chat>) {
                    OnChat(person, x);
                } else if constexpr (std::is_same_v<T, ForceStandUp>) {
                    s.SendForceStandUp();
                } else if constexpr (std::is_same_v<T, QuitMatch>) {
                    s.SendQuitMatch();
                } else if constexpr (std::is_same_v<T, DismissBox>) {
                    s.SendDismissBox();
                } else if constexpr (std::is_same_v<T, FrameInit>) {
                    s.SendFrameInit(x.lookon);
                } else if constexpr (std::is_same_v<T, GameUp>) {
                    OnGameUp(peerId, person, x);
                } else if constexpr (std::is_same_v<T, LookOn>) {
                    s.SendLookOn(x.table, x.chair);
                } else if constexpr (std::is_same_v<T, LookonAllowed>) {
                    s.SendLookonAllowed(x.allowed);
                } else if constexpr (std::is_same_v<T, ListTables>) {
                    OnListTables(person);
                }
            },
            m);
    }

    // A person takes a bot's chair between rounds: asked for by its number, or, when every chair
    // is taken, the first a round's end frees (the person waits for it).
    void OnSitDown(Person& person, const SitDown& x) {
        host::local::LocalSession& s = *person.session;
        ServerRoom& room = *person.room;
        host::local::LocalHall& hall = room.Hall();
        // A new request replaces an older wait. Without this, someone seated by this request could
        // be moved again at the end of a later round.
        person.waiting = false;
        if (room.Kind() == RoomKindWire::BOX && !room.Announced() && hall.GetConfig().boxOwner == person.id) {
            // The table client is up (it asks for the seat): it shows the number in the game.
            room.SetAnnounced();
            // Sent once for the box, to its owner; SetAnnounced keeps later requests for a seat
            // from repeating it.
            SendTo(person,
                   RoomMessageDown{{host::RoomMessageType::MSG_TYPE_ROOM, host::MSG_FLAG_SHOW_GAME,
                                    fmt::format(fmt::runtime(STRING_BOX_NUMBER), room.Box(), room.Box())}});
        }
        if (x.table != host::kInvalidTableId) {
            // Comes before the request, so that a bot's chair can be given up by the time the room
            // decides on it. The outcome is not looked at: the room's answer to the request tells
            // the client.
            room.FreeChair(x.table, x.chair);
            return s.SendSitdown(x.table, x.chair, x.password);
        }
        // Someone already at a table, or a room with a free chair, needs no bot to move, so the
        // room settles the request itself.
        if (hall.GetUserTable(person.id) != host::kInvalidTableId || room.HasFreeChair())
            return s.SendSitdown(x.table, x.chair, x.password);
        for (host::TableId t = 0; t < hall.GetTableCount(); ++t)
            if (TakeBotChair(person, t)) return;
        // No answer is sent at this point; the client hears more when SeatWaiting makes the
        // request for it.
        person.waiting = true;
        spdlog::info("net: user {} waits for a bot's chair at the end of a round", person.id);
    }

    // Asks for a bot's chair at this table, if one can be given up now. True means the request was
    // made, and the wait ends with it. The person must have a session.
    bool TakeBotChair(Person& person, host::TableId t) {
        const host::ChairId c = person.room->FreeBotChair(t);
        if (c == host::kInvalidChairId) return false;
        person.session->SendSitdown(t, c, "");
        person.waiting = false;
        return true;
    }

    // Gives one waiting person a try at the table whose round has just ended. The map runs by user
    // id, so of users 4 and 9 it is 4 who tries, whoever asked first. One who is away is passed
    // over but keeps waiting; one who finds no bot's chair does too.
    void SeatWaiting(ServerRoom& room, host::TableId t) {
        for (auto& [id, person] : people)
            if (person.waiting && person.room == &room && person.peer != 0 && person.session) {
                TakeBotChair(person, t);
                return;
            }
    }

    void OnGameUp(uint64_t peerId, Person& person, const GameUp& x) {
        const host::GameUserInfo* info = person.room->Hall().FindUser(person.id);
        // A player in a round may speak only for their own chair: a message for chair 3 from the
        // player in chair 2 closes the link. Others are not checked here, and the message goes on
        // to the session.
        if (info && info->status == host::UserStatus::US_PLAY && x.chair != info->chairId)
            return Fault(peerId, fmt::format("a game message for chair {} from the player in chair {}",
                                             x.chair, info->chairId));
        host::ClientPacket packet(x.mainOpcode, x.route, x.code);
        packet.AppendBytes(x.body);
        person.session->SendGamePacket(packet);
    }

    // The room's tables to look on at, as they stand.
    void OnListTables(Person& person) {
        TableList list;
        for (const auto& t : person.room->Hall().TablesToWatch(kMaxListedTables))
            list.tables.push_back({t.table, t.playing, t.lookers, t.players});
        SendTo(person, list);
    }

    void OnChat(Person& person, const Chat& chat) {
        while (!person.chats.empty() && person.chats.front() <= now - options.chatWindowSeconds)
            person.chats.pop_front();
        const std::string text = CleanText(chat.text, kMaxChatBytes);
        if (text.empty() || text.size() > options.chatBytes || person.chats.size() >= options.chatLines) {
            ++stats.chatDropped;
            if (auto n = requestLog.Admit(person.id))
                spdlog::warn(
                    "net: chat of {} bytes from user {} dropped (empty, over {} bytes, or over {} lines in "
                    "{} s){}",
                    text.size(), person.id, options.chatBytes, options.chatLines, options.chatWindowSeconds,
                    requestLog.Repeats(n));
            return;
        }
        person.chats.push_back(now);
        person.session->SendUserChat(chat.receiver, text, chat.style);
    }

    // Turns away a hello: the reason and its text go to the client, while `why` goes to the log.
    // The peer has no user yet, so its closing sets nobody away.
    void Refuse(uint64_t peerId, RefuseReason reason, const std::string& text, const std::string& why) {
        auto it = peers.find(peerId);
        if (it == peers.end()) return;
        ++stats.refused;
        spdlog::warn("net: {} refused: {}", it->second.conn->Label(), why);
        it->second.conn->Send(Refused{reason, text});
        it->second.conn->Close(why);
    }

    void OnHello(uint64_t peerId, const Hello& hello) {
        Peer& peer = peers.at(peerId);
        if (hello.version != kProtocolVersion)
            return Refuse(peerId, RefuseReason::VERSION, "版本不符，请更新。",
                          fmt::format("protocol version {}, not {}", hello.version, kProtocolVersion));
        const NickCheck check = CheckNick(hello.nick);
        if (check.nick.empty())
            return Refuse(peerId, RefuseReason::BAD_NICK, check.refusal,
                          fmt::format("{} ({})", check.why, engine::Escaped(hello.nick)));
        const std::string& nick = check.nick;
        if (const double wait = accounts.Wait(peer.address, nick, now); wait > 0) {
            ++stats.slowedDown;
            return Refuse(peerId, RefuseReason::SLOW_DOWN,
                          fmt::format(fmt::runtime(STRING_SLOW_DOWN), static_cast<int>(std::ceil(wait))),
                          fmt::format("a login of {} while failed logins wait {:.1f} s more",
                                      engine::Escaped(nick), wait));
        }
        const UserId knownId = accounts.Find(nick);
        Person* person = nullptr;
        if (knownId)
            if (auto p = people.find(knownId); p != people.end()) {
                // Back from the server it moved to (sent on for a box) before this one's next
                // tick let it go: it goes now, and this is a new login.
                if (p->second.movedAway && p->second.peer == 0)
                    GiveUp(p);
                else
                    person = &p->second;
            }
        if (!IsZero(hello.token)) return OnReconnect(peerId, person, nick, hello.token);
        if (person)
            return Refuse(peerId, RefuseReason::NICK_IN_USE, "昵称已被使用。",
                          fmt::format("nickname {} is in use", engine::Escaped(nick)));
        if (hello.secret.empty())
            return Refuse(peerId, RefuseReason::BAD_SECRET, STRING_NO_SECRET,
                          fmt::format("a login of {} without a secret", engine::Escaped(nick)));
        const UserId id = UserIdFor(nick, knownId);
        if (id == 0)
            return Refuse(peerId, RefuseReason::BAD_NICK, STRING_NICK_BOT_ON_RECORD,
                          fmt::format("a login of {}, a bot's nickname on record", engine::Escaped(nick)));
        peer.proving = true;
        accounts.Prove(id, hello.secret, [this, peerId, id, nick](Accounts::Proof proof, bool claimed) {
            OnProved(peerId, id, nick, proof, claimed);
        });
    }

    // A new login's secret checked (on the I/O thread, later: the connection may be gone).
    void OnProved(uint64_t peerId, UserId id, const std::string& nick, Accounts::Proof proof, bool claimed) {
        auto it = peers.find(peerId);
        if (it == peers.end()) return;
        it->second.proving = false;
        const std::string shown = engine::Escaped(nick);
        switch (proof) {
            case Accounts::Proof::WRONG:
                ++stats.badSecrets;
                accounts.Failed(it->second.address, nick, now);
                return Refuse(peerId, RefuseReason::BAD_SECRET, STRING_BAD_SECRET,
                              fmt::format("a login of {} with a wrong secret", shown));
            case Accounts::Proof::BUSY:
                return Refuse(peerId, RefuseReason::SLOW_DOWN, STRING_BUSY,
                              fmt::format("a login of {} while too many secrets are being checked", shown));
            case Accounts::Proof::UNREADABLE:
                return Refuse(peerId, RefuseReason::SLOW_DOWN, STRING_RECORD_DOWN,
                              fmt::format("a login of {} whose secret the record could not read", shown));
            case Accounts::Proof::RIGHT:
                break;
        }
        accounts.Succeeded(nick);
        if (claimed) ++stats.accountsClaimed;
        // Another link may have logged the same account in while this one's secret was checked.
        if (people.contains(id))
            return Refuse(peerId, RefuseReason::NICK_IN_USE, "昵称已被使用。",
                          fmt::format("nickname {} is in use", shown));
        Welcomed(peerId, Login(nick, id), false);
        std::vector<Message> held = std::move(it->second.held);
        for (Message& m : held) {
            if (!peers.contains(peerId)) break;
            OnMessage(peerId, m);
        }
    }

    // A link back with the token of a seat that is kept: the token proves it, no secret is asked.
    void OnReconnect(uint64_t peerId, Person* person, const std::string& nick, const Token& token) {
        const std::string shown = engine::Escaped(nick);
        if (!person)
            return Refuse(peerId, RefuseReason::EXPIRED, "座位已失效，请重新登录。",
                          fmt::format("a reconnect of {} whose seat was given up", shown));
        if (person->token != token) {
            accounts.Failed(peers.at(peerId).address, nick, now);
            return Refuse(peerId, RefuseReason::BAD_TOKEN, "登录凭据不符。",
                          fmt::format("a reconnect of {} with a wrong token", shown));
        }
        ++stats.reconnected;
        if (person->peer != 0) {
            // The same user from somewhere else: the old link is told and closed.
            if (auto old = peers.find(person->peer); old != peers.end()) {
                old->second.user = 0;
                old->second.conn->Send(SessionNotice{host::RoomSessionEventType::EVENT_LOGIN_OTHER_WHERE});
                old->second.conn->Close("the user logged in elsewhere");
            }
            person->peer = 0;
            person->relay.reset();
        }
        if (person->expiry) Cancel(person->expiry);
        person->expiry = 0;
        Welcomed(peerId, *person, true);
    }

    void Welcomed(uint64_t peerId, Person& personRef, bool reconnect) {
        Person* person = &personRef;
        Peer& peer = peers[peerId];
        peer.user = person->id;
        peer.handshake.reset();
        person->peer = peerId;
        ++stats.welcomed;
        auto conn = peer.conn;
        conn->Send(Welcome{kProtocolVersion, person->id, person->token, person->room != nullptr});
        if (options.directory) conn->Send(ServerList{otherServers});
        spdlog::info("net: {} is user {} ({})", conn->Label(), person->id, engine::Escaped(person->nick));
        if (!person->room) {
            conn->Send(Figures(*person));
            person->onlineTold.reset();
            return TellOnline(*person);
        }
        // Back where it was: in its room, and its chair if it kept one. A session the link that
        // was replaced still had is closed by the reconnect, and let go.
        host::local::LocalSession* replaced = person->session;
        person->session = person->room->Hall().Reconnect(person->id);
        if (replaced && replaced != person->session) person->room->Hall().LetGo(*replaced);
        if (!person->session) return Fault(peerId, "the room has no such user");
        Stand(*person);
        if (reconnect) TellRoundEndAgain(*person, *conn);
    }

    // The user a nickname is: the one it had this run or on record, or a new one (entered in
    // the record at once). 0 for a nickname a bot has on record.
    UserId UserIdFor(const std::string& nick, UserId id) {
        if (!id && options.store)
            if (auto r = options.store->FindByNickName(nick)) {
                if (r->id >= kFirstBotId) return 0;
                id = r->id;
            }
        while (!id) {
            auto taken = [&](UserId u) {
                if (ordinary->Hall().FindUser(u) || match->Hall().FindUser(u)) return true;
                return options.store && options.store->Holds(u);
            };
            while (taken(nextUser)) ++nextUser;
            id = nextUser++;
            // Another server on the same record may take the id between the look and the
            // write: the record refuses a taken id, and the next one is tried. A record that
            // cannot be written (logged) leaves the user in memory with this id.
            if (!options.store) break;
            host::local::UserRecord r;
            r.id = id;
            r.nickName = nick;
            r.faceId = static_cast<int>(id % 10);
            r.score = 1000;
            r.wealth = 1000;
            if (options.store->Create(r)) break;
            // Refused: the id was taken, or another server entered this nickname a moment ago
            // (then it is that user).
            if (auto other = options.store->FindByNickName(nick)) {
                if (other->id >= kFirstBotId) return 0;
                id = other->id;
            } else if (options.store->Holds(id)) {
                id = 0;
            }
        }
        accounts.Remember(nick, id, [this](UserId u) { return people.contains(u); });
        return id;
    }

    // A new login, its secret proven: the user's figures, as this run or the record has them.
    Person& Login(const std::string& nick, UserId id) {
        // Held by another server sharing the record: that one closes its link to the user.
        if (options.directory)
            if (auto before = options.directory->TakeLease(id); before && !before->empty())
                options.directory->TellMoved(*before, id);
        Person& p = people[id];
        p.id = id;
        p.nick = nick;
        p.token = NewToken();
        p.me = {};
        p.me.id = id;
        p.me.nickName = nick;
        p.me.faceId = static_cast<int>(id % 10);
        p.me.score = 1000;
        p.me.wealth = 1000;
        if (options.store) {
            if (auto r = options.store->FindById(id)) {
                p.me.nickName = r->nickName;
                p.me.faceId = r->faceId;
                p.me.customFace = r->customFace;
                p.me.score = r->score;
                p.me.wealth = r->wealth;
                p.me.winRound = r->wonRounds;
                p.me.lostRound = r->lostRounds;
                p.me.fleeRate = r->FleeRate();
            } else {
                // On record from the start, so that what a box costs is kept with the user.
                host::local::UserRecord fresh;
                fresh.id = id;
                fresh.nickName = nick;
                fresh.faceId = p.me.faceId;
                fresh.score = p.me.score;
                fresh.wealth = p.me.wealth;
                options.store->Create(fresh);
            }
        }
        return p;
    }
};

// Throws if the server cannot listen, so an existing HallServer has its socket open.
HallServer::HallServer(const ServerOptions& options) : _impl(std::make_unique<Impl>(options)) {}

// Defined here because destroying the pointer needs the full Impl, which the header does not show.
HallServer::~HallServer() = default;

// Asks the socket rather than the options, so with port 0 it gives the port the system chose.
uint16_t HallServer::Port() const {
    return _impl->acceptor.local_endpoint().port();
}

// Blocks until the loop is stopped, as the ticks keep it supplied with work. The restart comes
// first because a context that was stopped would return at once.
void HallServer::Run() {
    _impl->io.restart();
    _impl->io.run();
}

// Runs until SIGINT, SIGTERM or, if `seconds` is above zero, that much time. The limit is cut to
// whole milliseconds, so 1.5 gives 1500 ms.
void HallServer::RunUntilSignalled(double seconds) {
    asio::signal_set signals(_impl->io, SIGINT, SIGTERM);
    signals.async_wait([this](const asio::error_code& ec, int) {
        if (!ec) _impl->io.stop();
    });
    asio::steady_timer limit(_impl->io);
    if (seconds > 0) {
        limit.expires_after(std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000)));
        limit.async_wait([this](const asio::error_code& ec) {
            if (!ec) _impl->io.stop();
        });
    }
    Run();
    // The signal set and the timer live on this stack frame. They are cancelled, and the stopped
    // loop is restarted, so that their handlers run now, with an error that makes them do nothing.
    signals.cancel();
    limit.cancel();
    _impl->io.restart();
    _impl->io.poll();  // the cancelled waits finish while their objects live
}

// Posts the stop instead of calling it, so another thread may ask for it and the handler at work
// finishes first. Asked for before Run, it waits in the queue and ends that run.
void HallServer::Stop() {
    asio::post(_impl->io, [this] { _impl->io.stop(); });
}

void HallServer::Advance(double seconds) {
    for (; seconds > 0; seconds -= kMaxTickSeconds) _impl->TickBy(std::min(seconds, kMaxTickSeconds));
}

// Runs what is ready, without waiting, and returns the number of handlers run. A caller that
// drives the server this way has to call it often, since the ticks come only from here.
size_t HallServer::Poll() {
    if (_impl->io.stopped()) _impl->io.restart();
    return _impl->io.poll();
}

host::local::LocalHall& HallServer::Hall() {
    return _impl->ordinary->Hall();
}

host::local::LocalHall& HallServer::MatchHall() {
    return _impl->match->Hall();
}

// Null for an unknown box. The pointer holds until the box is dismissed, which a later tick may
// do.
host::local::LocalHall* HallServer::BoxHall(uint32_t box) {
    ServerRoom* room = _impl->FindBox(box);
    return room ? &room->Hall() : nullptr;
}

size_t HallServer::BoxCount() const {
    return _impl->boxes.size();
}

uint32_t HallServer::RoomCards(host::UserId user) const {
    return _impl->Cards(user);
}

// Changes the balance without telling the client, which sees it with its next figures.
void HallServer::SetRoomCards(host::UserId user, uint32_t cards) {
    _impl->SetCards(user, cards);
}

// The live counters, not a copy: they change as the loop runs.
const ServerStats& HallServer::Stats() const {
    return _impl->stats;
}

size_t HallServer::LoginsBeingChecked() const {
    return static_cast<size_t>(std::count_if(_impl->peers.begin(), _impl->peers.end(),
                                             [](const auto& p) { return p.second.proving; }));
}

size_t HallServer::KnownNicknames() const {
    return _impl->accounts.KnownCount();
}

// Closes the user's link from the server's side; false if the user is unknown or away. The person
// is not removed here and goes through the same absence as after any lost link.
bool HallServer::DropConnection(host::UserId user) {
    auto p = _impl->people.find(user);
    if (p == _impl->people.end() || p->second.peer == 0) return false;
    auto it = _impl->peers.find(p->second.peer);
    if (it == _impl->peers.end()) return false;
    it->second.conn->Close("dropped by the server", true);
    return true;
}

}  // namespace net
