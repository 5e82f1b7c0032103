#include "net/HallServer.h"

#include <spdlog/spdlog.h>

#include <fmt/format.h>

#include <chrono>
#include <csignal>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>

#include "net/Connection.h"
#include "net/Relay.h"

namespace net {

using host::UserId;
using host::local::kChairCount;
using Clock = std::chrono::steady_clock;

host::local::RoomConfig ServerOptions::DefaultRoom(uint16_t tables) {
    auto room = host::local::RoomConfig::Ordinary();
    room.tableCount = tables;
    return room;
}

namespace {

constexpr UserId kFirstBotId = 1000000;
constexpr double kMaxTickSeconds = 0.25;
constexpr int kAcceptRetryMs = 100;

Token NewToken() {
    static std::random_device device;
    Token t;
    for (auto& b : t) b = static_cast<uint8_t>(device());
    return t;
}

bool IsZero(const Token& t) {
    for (uint8_t b : t)
        if (b) return false;
    return true;
}

}  // namespace

struct HallServer::Impl {
    struct Peer {
        std::shared_ptr<Connection> conn;
        UserId user = 0;  // 0 until the handshake is done
        std::unique_ptr<asio::steady_timer> handshake;
    };
    struct Person {
        UserId id = 0;
        std::string nick;
        Token token{};
        uint64_t peer = 0;  // 0: offline
        host::local::LocalSession* session = nullptr;
        std::unique_ptr<Relay> relay;
        uint64_t expiry = 0;  // the hall timer that gives the seat up
        std::deque<double> chats;
        bool waiting = false;  // asked for any seat when every chair was taken
        // The end of the last round the person was seated for, as its table was told it: told
        // again on a link that comes back before anything newer happened at that table.
        host::TableId endTable = host::kInvalidTableId;
        uint32_t endRound = 0;
        std::optional<GameDown> end;
    };

    ServerOptions options;
    asio::io_context io;
    asio::ip::tcp::acceptor acceptor{io};
    asio::steady_timer ticker{io};
    asio::steady_timer acceptRetry{io};
    Clock::time_point lastTick = Clock::now();
    host::local::LocalHall hall;
    ServerStats stats;
    std::map<uint64_t, Peer> peers;
    uint64_t nextPeer = 1;
    std::map<UserId, Person> people;    // logged in, or away but not yet given up
    std::map<std::string, UserId> ids;  // every nickname seen, to its user id
    std::vector<UserId> bots;
    std::map<host::TableId, uint64_t> fills;  // tables waiting for bots: the hall timer
    UserId nextUser = 1;
    UserId nextBot = kFirstBotId;

    explicit Impl(const ServerOptions& o) : options(o), hall(o.room) {
        if (options.store) hall.SetUserStore(options.store);
        hall.SetTableWatcher([this](host::TableId t) { OnTableChanged(t); });
        hall.SetRoundListener([this](host::TableId t, const server::RoundResult& result) {
            ++stats.roundsEnded;
            KeepRoundEnd(t, result.roundIndex);
            SeatWaiting(t);
        });
        asio::error_code ec;
        const auto address = asio::ip::make_address(options.bind, ec);
        if (ec) throw std::runtime_error(fmt::format("not an address: {}", options.bind));
        asio::ip::tcp::endpoint endpoint(address, options.port);
        acceptor.open(endpoint.protocol(), ec);
        if (!ec) acceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
        if (!ec) acceptor.bind(endpoint, ec);
        if (!ec) acceptor.listen(asio::socket_base::max_listen_connections, ec);
        if (ec)
            throw std::runtime_error(
                fmt::format("cannot listen on {}:{}: {}", options.bind, options.port, ec.message()));
        Accept();
        Tick();
    }

    ~Impl() {
        for (auto& [id, p] : peers)
            if (p.conn) p.conn->Forget();
        for (auto& [id, person] : people) person.relay.reset();
    }

    // --- time

    void Tick() {
        ticker.expires_after(
            std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(options.tickSeconds)));
        ticker.async_wait([this](const asio::error_code& ec) {
            if (ec) return;
            const auto now = Clock::now();
            const double dt =
                std::min(kMaxTickSeconds, std::chrono::duration<double>(now - lastTick).count());
            lastTick = now;
            hall.Tick(dt);
            for (auto& [id, person] : people)
                if (person.relay) person.relay->Flush();
            Tick();
        });
    }

    // --- connections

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
            const std::string label =
                e2 ? "a client" : fmt::format("{}:{}", remote.address().to_string(), remote.port());
            auto conn = std::make_shared<Connection>(std::move(socket), label);
            if (peers.size() >= options.maxConnections) {
                ++stats.refused;
                spdlog::warn("net: {} refused: the server holds its limit of {} connections", label,
                             options.maxConnections);
                conn->Start({});
                conn->Send(Refused{RefuseReason::FULL, "服务器已满，请稍后再试。"});
                conn->Close("the server is full");
            } else {
                Open(std::move(conn));
            }
            Accept();
        });
    }

    void Open(std::shared_ptr<Connection> conn) {
        const uint64_t id = nextPeer++;
        Peer& peer = peers[id];
        peer.conn = conn;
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
                     [this, id](const std::string& reason, bool badFrame) {
                         if (badFrame) ++stats.closedForFaults;
                         OnClosed(id, reason);
                     }});
    }

    void Fault(uint64_t peerId, const std::string& reason) {
        auto it = peers.find(peerId);
        if (it == peers.end()) return;
        ++stats.closedForFaults;
        spdlog::error("net: {} (user {}): {}; closing the connection", it->second.conn->Label(),
                      it->second.user, reason);
        it->second.conn->Close(reason, true);
    }

    void OnClosed(uint64_t peerId, const std::string& reason) {
        auto it = peers.find(peerId);
        if (it == peers.end()) return;
        const UserId user = it->second.user;
        spdlog::info("net: {} (user {}) closed: {}", it->second.conn->Label(), user, reason);
        peers.erase(it);
        stats.connections = peers.size();
        auto p = people.find(user);
        if (p == people.end() || p->second.peer != peerId) return;
        Away(p->second);
    }

    // The person's link is gone: offline in the hall, its seat kept for reconnectSeconds.
    void Away(Person& person) {
        person.peer = 0;
        person.relay.reset();
        hall.CloseLink(person.id);
        const UserId id = person.id;
        person.expiry = hall.After(options.reconnectSeconds, [this, id] { Expire(id); });
    }

    void Expire(UserId id) {
        auto p = people.find(id);
        if (p == people.end() || p->second.peer != 0) return;
        ++stats.expired;
        spdlog::info("net: user {} ({}) did not come back in time: treated as having left", id,
                     p->second.nick);
        if (hall.GetUserTable(id) != host::kInvalidTableId)
            hall.KickBySystem(id, host::KickedOutTableReason::KICKED_OUT_TABLE_BY_SYSTEM);
        people.erase(p);
    }

    // --- a round's end told again

    void KeepRoundEnd(host::TableId t, uint32_t round) {
        const auto* srv = hall.GetServer(t);
        if (!srv || srv->LastRoundEnd().GetSubOpcode() == 0) return;
        const auto& packet = srv->LastRoundEnd();
        const auto body = packet.GetBytes();
        for (UserId id : hall.GetChairs(t)) {
            auto p = people.find(id);
            if (p == people.end()) continue;
            p->second.endTable = t;
            p->second.endRound = round;
            p->second.end = GameDown{packet.GetSubOpcode(), {body.begin(), body.end()}};
        }
    }

    // A link that comes back may have lost the end of its round on the way (it ended while the
    // person was away, or its message was still on the old link): the end is told again when it
    // is the latest at the person's table, or the person is at no table since. A client that saw
    // it knows it for a repeat: it is in no round.
    void TellRoundEndAgain(Person& person, Connection& conn) {
        if (!person.end) return;
        const host::TableId t = hall.GetUserTable(person.id);
        if (t != host::kInvalidTableId) {
            const auto* srv = hall.GetServer(t);
            if (t != person.endTable || !srv || srv->InRound() || srv->Round().roundIndex != person.endRound)
                return;
        }
        conn.Send(*person.end);
    }

    // --- messages

    void OnMessage(uint64_t peerId, Message& m) {
        auto it = peers.find(peerId);
        if (it == peers.end()) return;
        Peer& peer = it->second;
        if (!IsRequest(m))
            return Fault(peerId, fmt::format("a {} message, which only the server sends", Name(TypeOf(m))));
        if (peer.user == 0) {
            auto* hello = std::get_if<Hello>(&m);
            if (!hello) return Fault(peerId, fmt::format("a {} message before the hello", Name(TypeOf(m))));
            return OnHello(peerId, *hello);
        }
        if (std::holds_alternative<Hello>(m)) return Fault(peerId, "a second hello");
        auto p = people.find(peer.user);
        if (p == people.end() || p->second.peer != peerId || !p->second.session) return;
        Person& person = p->second;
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
                }
            },
            m);
    }

    // A person takes a bot's chair between rounds: asked for by its number, or, when every chair
    // is taken, the first a round's end frees (the person waits for it).
    void OnSitDown(Person& person, const SitDown& x) {
        host::local::LocalSession& s = *person.session;
        person.waiting = false;
        if (x.table != host::kInvalidTableId) {
            const auto chairs = hall.GetChairs(x.table);
            if (x.chair < chairs.size() && IsBotUser(chairs[x.chair]) && !hall.IsTablePlaying(x.table))
                hall.BotLeave(chairs[x.chair]);  // handled before the sit-down, which follows it on the link
            return s.SendSitdown(x.table, x.chair, x.password);
        }
        if (hall.GetUserTable(person.id) != host::kInvalidTableId || HasFreeChair())
            return s.SendSitdown(x.table, x.chair, x.password);
        for (host::TableId t = 0; t < hall.GetTableCount(); ++t)
            if (!hall.IsTablePlaying(t) && TakeBotChair(person, t)) return;
        person.waiting = true;
        spdlog::info("net: user {} waits for a bot's chair at the end of a round", person.id);
    }

    bool HasFreeChair() const {
        for (host::TableId t = 0; t < hall.GetTableCount(); ++t)
            for (UserId id : hall.GetChairs(t))
                if (id == 0) return true;
        return false;
    }

    bool TakeBotChair(Person& person, host::TableId t) {
        const auto chairs = hall.GetChairs(t);
        for (host::ChairId c = 0; c < chairs.size(); ++c) {
            if (!IsBotUser(chairs[c])) continue;
            hall.BotLeave(chairs[c]);
            person.session->SendSitdown(t, c, "");
            person.waiting = false;
            return true;
        }
        return false;
    }

    void SeatWaiting(host::TableId t) {
        for (auto& [id, person] : people)
            if (person.waiting && person.peer != 0 && person.session) {
                TakeBotChair(person, t);
                return;
            }
    }

    void OnGameUp(uint64_t peerId, Person& person, const GameUp& x) {
        const host::GameUserInfo* info = hall.FindUser(person.id);
        if (info && info->status == host::UserStatus::US_PLAY && x.chair != info->chairId)
            return Fault(peerId, fmt::format("a game message for chair {} from the player in chair {}",
                                             x.chair, info->chairId));
        host::ClientPacket packet(x.mainOpcode, x.route, x.code);
        packet.AppendBytes(x.body);
        person.session->SendGamePacket(packet);
    }

    void OnChat(Person& person, const Chat& chat) {
        const double now = hall.Now();
        while (!person.chats.empty() && person.chats.front() <= now - options.chatWindowSeconds)
            person.chats.pop_front();
        const std::string text = CleanText(chat.text, kMaxChatBytes);
        if (text.empty() || text.size() > options.chatBytes || person.chats.size() >= options.chatLines) {
            ++stats.chatDropped;
            spdlog::warn(
                "net: chat of {} bytes from user {} dropped (empty, over {} bytes, or over {} lines in {} s)",
                text.size(), person.id, options.chatBytes, options.chatLines, options.chatWindowSeconds);
            return;
        }
        person.chats.push_back(now);
        person.session->SendUserChat(chat.receiver, text, chat.style);
    }

    void Refuse(uint64_t peerId, RefuseReason reason, const std::string& text, const std::string& why) {
        auto it = peers.find(peerId);
        if (it == peers.end()) return;
        ++stats.refused;
        spdlog::warn("net: {} refused: {}", it->second.conn->Label(), why);
        it->second.conn->Send(Refused{reason, text});
        it->second.conn->Close(why);
    }

    void OnHello(uint64_t peerId, const Hello& hello) {
        if (hello.version != kProtocolVersion)
            return Refuse(peerId, RefuseReason::VERSION, "版本不符，请更新。",
                          fmt::format("protocol version {}, not {}", hello.version, kProtocolVersion));
        const std::string nick = CleanNick(hello.nick);
        if (nick.empty()) return Refuse(peerId, RefuseReason::BAD_NICK, "昵称不可用。", "an empty nickname");
        auto known = ids.find(nick);
        Person* person = nullptr;
        if (known != ids.end()) {
            auto p = people.find(known->second);
            if (p != people.end()) person = &p->second;
        }
        if (IsZero(hello.token)) {
            if (person)
                return Refuse(peerId, RefuseReason::NICK_IN_USE, "昵称已被使用。",
                              fmt::format("nickname {} is in use", nick));
            person = &Enter(nick);
        } else {
            if (!person)
                return Refuse(peerId, RefuseReason::EXPIRED, "座位已失效，请重新登录。",
                              fmt::format("a reconnect of {} whose seat was given up", nick));
            if (person->token != hello.token)
                return Refuse(peerId, RefuseReason::BAD_TOKEN, "登录凭据不符。",
                              fmt::format("a reconnect of {} with a wrong token", nick));
            ++stats.reconnected;
            if (person->peer != 0) {
                // The same user from somewhere else: the old link is told and closed.
                if (auto old = peers.find(person->peer); old != peers.end()) {
                    old->second.user = 0;
                    old->second.conn->Send(
                        SessionNotice{host::RoomSessionEventType::EVENT_LOGIN_OTHER_WHERE});
                    old->second.conn->Close("the user logged in elsewhere");
                }
                person->peer = 0;
                person->relay.reset();
            }
            if (person->expiry) hall.Cancel(person->expiry);
            person->expiry = 0;
        }
        Peer& peer = peers[peerId];
        peer.user = person->id;
        peer.handshake.reset();
        person->peer = peerId;
        person->session = hall.Reconnect(person->id);
        if (!person->session) return Fault(peerId, "the hall has no such user");
        auto conn = peer.conn;
        person->relay =
            std::make_unique<Relay>(*person->session, [conn](const Message& m) { conn->Send(m); });
        ++stats.welcomed;
        const auto& room = hall.GetConfig();
        Welcome w;
        w.user = person->id;
        w.token = person->token;
        w.roomOptions = room.options;
        w.scoreType = room.scoreType;
        w.hasMatch = room.kind == host::local::RoomKind::MATCH;
        w.matchMode = room.matchMode;
        w.boxOwner = room.kind == host::local::RoomKind::BOX ? room.boxOwner : 0;
        w.boxRound = hall.GetBoxRound();
        conn->Send(w);
        person->relay->SendSync();
        if (!IsZero(hello.token)) TellRoundEndAgain(*person, *conn);
        spdlog::info("net: {} is user {} ({})", conn->Label(), person->id, nick);
    }

    // A new login: the user the nickname had (this run or on record), or a new one.
    Person& Enter(const std::string& nick) {
        UserId id = 0;
        if (auto it = ids.find(nick); it != ids.end()) id = it->second;
        if (!id && options.store)
            if (auto r = options.store->FindByNickName(nick); r && r->id < kFirstBotId) id = r->id;
        if (!id) {
            auto taken = [&](UserId u) {
                if (hall.FindUser(u)) return true;
                return options.store && options.store->FindById(u).has_value();
            };
            while (taken(nextUser)) ++nextUser;
            id = nextUser++;
        }
        ids[nick] = id;
        if (!hall.FindUser(id)) {
            host::GameUserInfo info;
            info.id = id;
            info.nickName = nick;
            info.faceId = static_cast<int>(id % 10);
            info.score = 1000;
            info.wealth = 1000;
            hall.AddUser(info);
        }
        Person& p = people[id];
        p.id = id;
        p.nick = nick;
        p.token = NewToken();
        return p;
    }

    // --- bots

    bool IsBot(UserId id) const { return id >= kFirstBotId && hall.GetBot(id) != nullptr; }
    bool IsBotUser(UserId id) const { return id >= kFirstBotId; }

    void OnTableChanged(host::TableId t) {
        const auto chairs = hall.GetChairs(t);
        bool person = false, empty = false;
        for (UserId id : chairs) {
            if (id == 0)
                empty = true;
            else if (!IsBotUser(id))
                person = true;
        }
        if (!person) {
            if (auto f = fills.find(t); f != fills.end()) {
                hall.Cancel(f->second);
                fills.erase(f);
            }
            if (!hall.IsTablePlaying(t))
                for (UserId id : chairs)
                    if (id && IsBotUser(id)) hall.BotLeave(id);
            return;
        }
        if (empty && !fills.count(t)) {
            fills[t] = hall.After(options.botWaitSeconds, [this, t] {
                fills.erase(t);
                Fill(t);
            });
        }
    }

    void Fill(host::TableId t) {
        if (hall.IsTablePlaying(t)) return;
        const auto chairs = hall.GetChairs(t);
        bool person = false;
        for (UserId id : chairs) person = person || (id && !IsBotUser(id));
        if (!person) return;
        for (host::ChairId c = 0; c < chairs.size(); ++c) {
            if (chairs[c]) continue;
            const UserId bot = FreeBot();
            if (bot && hall.SeatUser(bot, t, c) != host::SitDownResult::SIT_DOWN_ERR_SUCCESS)
                spdlog::warn("net: bot {} could not take chair {} of table {}", bot, c, t);
        }
    }

    UserId FreeBot() {
        for (UserId id : bots)
            if (hall.GetUserTable(id) == host::kInvalidTableId && hall.FindUser(id) &&
                !hall.FindUser(id)->offline)
                return id;
        host::GameUserInfo info;
        while (hall.FindUser(nextBot)) ++nextBot;
        info.id = nextBot++;
        info.nickName = fmt::format("Bot{}", info.id - kFirstBotId + 1);
        info.faceId = static_cast<int>(info.id % 10);
        info.score = 1000;
        info.wealth = 1000;
        const UserId id = hall.AddBot(info, options.bots);
        if (id) bots.push_back(id);
        return id;
    }
};

HallServer::HallServer(const ServerOptions& options) : _impl(std::make_unique<Impl>(options)) {}

HallServer::~HallServer() = default;

uint16_t HallServer::Port() const {
    return _impl->acceptor.local_endpoint().port();
}

void HallServer::Run() {
    _impl->io.restart();
    _impl->io.run();
}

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
    signals.cancel();
    limit.cancel();
    _impl->io.restart();
    _impl->io.poll();  // the cancelled waits finish while their objects live
}

void HallServer::Stop() {
    asio::post(_impl->io, [this] { _impl->io.stop(); });
}

size_t HallServer::Poll() {
    if (_impl->io.stopped()) _impl->io.restart();
    return _impl->io.poll();
}

host::local::LocalHall& HallServer::Hall() {
    return _impl->hall;
}

const ServerStats& HallServer::Stats() const {
    return _impl->stats;
}

bool HallServer::DropConnection(host::UserId user) {
    auto p = _impl->people.find(user);
    if (p == _impl->people.end() || p->second.peer == 0) return false;
    auto it = _impl->peers.find(p->second.peer);
    if (it == _impl->peers.end()) return false;
    it->second.conn->Close("dropped by the server", true);
    return true;
}

}  // namespace net
