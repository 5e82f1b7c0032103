// A whole `tuk server` in-process, its clock moved only by the input, with one honest player and
// four hostile connections over 127.0.0.1. Each step of the input picks a connection and what it
// does: log in or rejoin with its token, enter a room or a game box, make a box, sit down, play a
// game message, chat, flood the server with copies of its last frame, stop reading, close, send
// raw bytes, or let time pass; the server may also pull a connection's cable. After every step,
// once the sockets are quiet:
//   - nothing crashed and the sanitizers saw nothing;
//   - every hello got its answer (a welcome or a refusal) and every link the server closed was
//     refused, told it logged in elsewhere, or had given the server a reason (a fault, a stall,
//     a pulled cable); the server holds as many connections as the clients see open;
//   - the honest player stays welcomed, agrees with the server on every round it follows, and its
//     table, while bots are its only other players, ends a round at least every kRoundBoundSeconds
//     of the input's time.
//
// Input: a byte picks a connection (its low two bits) and an action (the rest); an action takes
// at most a few more bytes and builds a valid frame from them most of the time. At most kMaxSteps
// steps an input. With TUK_FUZZ_TRACE set, the server logs and each step and frame heard are
// printed (to read a finding).
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <spdlog/spdlog.h>

#include "local/BoxRules.h"
#include "net/Frames.h"
#include "net/HallServer.h"
#include "net/HeadlessPlayer.h"
#include "net/RemoteSession.h"
#include "net/ServerRoom.h"
#include "wire/GameOpcode.h"

namespace {

constexpr int kMaxSteps = 48;
constexpr size_t kSlots = 4;
constexpr double kTickSeconds = 0.25;
constexpr double kStepSeconds = 1.0 / 60;
// The longest between two round ends at a table of bots and the honest player: a round takes
// 35 to 55 s of dealing, showing and plays.
constexpr double kRoundBoundSeconds = 150;
constexpr int kMaxPumps = 400;
// Short sleeps a pump may wait for a login's secret to be checked (a few ms in all).
constexpr int kMaxWaits = 250;

const bool kTrace = std::getenv("TUK_FUZZ_TRACE") != nullptr;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

// The bytes of the input, read as an action wants them; zeros once it is spent.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    uint8_t Byte() { return at < size ? data[at++] : 0; }
};

enum Action : uint8_t {
    CONNECT,
    HELLO,
    REJOIN,
    ENTER,
    LEAVE,
    CREATE_BOX,
    SIT,
    READY,
    CHAT,
    FRAME_INIT,
    GAME_UP,
    OTHER,
    STALL,
    CLOSE,
    GARBAGE,
    TIME,
    FLOOD,
    DROP,
    kActionCount
};

// A hostile connection as its client sees it.
struct Slot {
    int fd = -1;
    net::FrameReader reader;
    std::vector<uint8_t> out;   // frames not yet taken by the socket
    std::vector<uint8_t> last;  // the last frame sent, for floods
    bool flooded = false;
    bool stalled = false;
    bool closedByServer = false;
    // What the server told it.
    bool helloSent = false;
    bool answered = false;
    bool refused = false;
    bool elsewhere = false;
    bool welcomed = false;
    bool inRoom = false;
    // The server may close the link for what this client did (a fault, a stall, a pulled cable).
    bool untoward = false;
    // Sent bytes that are no frame: what follows them may be read as anything, or wait forever.
    bool garbled = false;
    uint8_t nick = 0;
    host::UserId user = 0;
    host::ChairId chair = host::kInvalidChairId;
    host::UserStatus status = host::UserStatus::US_FREE;
};

struct World {
    net::HallServer server;
    net::RemoteSession honest;
    net::HeadlessPlayer player;
    std::array<Slot, kSlots> slots;
    std::array<net::Token, 8> tokens{};  // the last token each nickname was welcomed with
    uint32_t lastBox = 0;
    // Links closed here after a flood: the server reads a link at its budget of frames a tick,
    // so it may hold one for a while before it reads to the close.
    size_t unread = 0;
    double now = 0;
    double lastEnd = 0;
    uint64_t rounds = 0;

    static net::ServerOptions Options() {
        net::ServerOptions o;
        o.room = net::ServerOptions::DefaultRoom(2);
        o.room.server.seed = 11;
        o.match = net::ServerOptions::MatchRoom(1);
        o.botWaitSeconds = 0.5;
        o.bots = {.thinkMs = 0, .thinkJitterMs = 0, .readyMs = 0, .seed = 1};
        o.maxConnections = kSlots;  // the honest player and three more: the fourth is refused
        o.maxPerAddress = kSlots + 1;
        o.maxQueuedBytes = 64u << 10;  // a reader that stops is over it after a few hundred frames
        o.reconnectSeconds = 20;
        o.manualClock = true;
        o.accounts.hashCost = net::HashCost::MIN;
        return o;
    }

    World()
        : server(Options()),
          honest(net::ConnectOptions{"127.0.0.1", server.Port(), "honest"}),
          player(honest, {.thinkMs = 0, .thinkJitterMs = 0, .readyMs = 0, .seed = 5}) {
        honest.Connect();
        Pump();
        Check(honest.GetState() == net::RemoteSession::State::OPEN, "the honest player welcomed");
    }

    ~World() {
        for (auto& s : slots) Shut(s, true);
    }

    // --- the sockets

    void Open(Slot& s) {
        s = Slot{};
        s.fd = ::socket(AF_INET, SOCK_STREAM, 0);
        Check(s.fd >= 0, "a socket");
        // A small window: a client that stops reading fills the server's queue soon.
        const int small = 4096;
        ::setsockopt(s.fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        // Each frame goes out as it is sent: a small one held back for an acknowledgement would
        // reach the server steps later than the input says.
        const int one = 1;
        ::setsockopt(s.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(server.Port());
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        Check(::connect(s.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0, "a loopback connect");
        ::fcntl(s.fd, F_SETFL, ::fcntl(s.fd, F_GETFL) | O_NONBLOCK);
    }

    // Closed, or reset with `abort` (which leaves no socket waiting out its close: thousands of
    // inputs a minute would fill the machine's table of them).
    void Shut(Slot& s, bool abort = false) {
        if (s.fd < 0) return;
        if (s.flooded && !s.closedByServer) ++unread;
        if (abort) {
            const linger now{1, 0};
            ::setsockopt(s.fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        }
        ::close(s.fd);
        s.fd = -1;
    }

    bool Flush(Slot& s) {
        if (s.fd < 0 || s.out.empty() || s.closedByServer) return false;
        const ssize_t n = ::send(s.fd, s.out.data(), s.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n <= 0) {
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) s.out.clear();
            return false;
        }
        s.out.erase(s.out.begin(), s.out.begin() + n);
        return true;
    }

    bool Read(Slot& s) {
        if (s.fd < 0 || s.stalled || s.closedByServer) return false;
        bool any = false;
        uint8_t buf[16384];
        for (;;) {
            const ssize_t n = ::recv(s.fd, buf, sizeof buf, MSG_DONTWAIT);
            if (n > 0) {
                any = true;
                s.reader.Feed({buf, static_cast<size_t>(n)});
                continue;
            }
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                s.closedByServer = true;
                any = true;
            }
            break;
        }
        while (auto next = s.reader.Next()) {
            Check(std::holds_alternative<net::Message>(*next), "a frame of the server the client refuses");
            Heard(s, std::get<net::Message>(*next));
        }
        return any;
    }

    void Seen(Slot& s, const net::UserWire& u) {
        if (u.info.id != s.user) return;
        s.chair = u.info.chairId;
        s.status = u.info.status;
    }

    void Heard(Slot& s, const net::Message& m) {
        if (kTrace)
            std::fprintf(stderr, "%.2f s: %zu hears %s\n", now, &s - slots.data(), net::Name(net::TypeOf(m)));
        if (auto* w = std::get_if<net::Welcome>(&m)) {
            s.answered = s.welcomed = true;
            s.user = w->user;
            s.inRoom = w->inRoom;
            tokens[s.nick] = w->token;
        } else if (std::holds_alternative<net::Refused>(m)) {
            s.answered = s.refused = true;
        } else if (auto* n = std::get_if<net::SessionNotice>(&m)) {
            if (n->type == host::RoomSessionEventType::EVENT_LOGIN_OTHER_WHERE) s.elsewhere = true;
        } else if (std::holds_alternative<net::RoomWelcome>(m)) {
            s.inRoom = true;
        } else if (std::holds_alternative<net::HallFigures>(m)) {
            s.inRoom = false;
            s.chair = host::kInvalidChairId;
            s.status = host::UserStatus::US_FREE;
        } else if (auto* a = std::get_if<net::BoxAnswer>(&m)) {
            if (a->box) lastBox = a->box;
        } else if (auto* t = std::get_if<net::TableSync>(&m)) {
            if (t->table == host::kInvalidTableId) s.chair = host::kInvalidChairId;
            for (const auto& u : t->users) Seen(s, u);
        } else if (auto* e = std::get_if<net::UserEvent>(&m)) {
            Seen(s, e->user);
        }
    }

    // Runs both ends until nothing moves.
    void Pump(double dt = 0) {
        int waits = 0;
        for (int i = 0; i < kMaxPumps; ++i) {
            bool moved = server.Poll() > 0;
            moved = honest.Poll() > 0 || moved;
            player.Step(i == 0 ? dt : 0);
            for (auto& s : slots) {
                moved = Flush(s) || moved;
                moved = Read(s) || moved;
            }
            if (!moved) {
                // A login's secret is checked on the hashing thread; its answer is posted back a
                // moment later.
                if (server.LoginsBeingChecked() == 0 || ++waits > kMaxWaits) return;
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
        }
    }

    void Let(double seconds) {
        server.Advance(seconds);
        now += seconds;
        Pump(seconds);
        Watch();
    }

    // --- the actions

    void Send(Slot& s, const net::Message& m, bool untoward) {
        if (s.fd < 0) Open(s);
        s.last = net::Encode(m);
        s.out.insert(s.out.end(), s.last.begin(), s.last.end());
        s.untoward = s.untoward || untoward;
    }

    // A request of a room (or of the hall, with `hall`), misplaced when the client is elsewhere.
    void Request(Slot& s, const net::Message& m, bool hall = false) {
        if (s.fd < 0) Open(s);
        Send(s, m, !s.welcomed || s.inRoom == hall);
    }

    void Hello(Slot& s, uint8_t b, bool rejoin) {
        if (s.fd < 0 || s.helloSent) {
            Shut(s, true);
            Open(s);
        }
        s.nick = b & 7;
        net::Hello h;
        h.nick = "h" + std::to_string(s.nick);
        if (b & 0x40) h.nick = " ";  // refused: empty once cleaned
        if (b & 0x80) h.version = net::kProtocolVersion + 1;
        if (rejoin) h.token = tokens[s.nick];
        if (rejoin && (b & 0x08)) h.token[0] ^= 1;
        // Each nickname's own secret, or another one (refused once the nickname is claimed).
        h.secret = (b & 0x20 ? "not " : "") + h.nick;
        Send(s, h, false);
        s.helloSent = true;
    }

    void Step(Input& in) {
        const uint8_t head = in.Byte();
        Slot& s = slots[head % kSlots];
        const uint8_t arg = in.Byte();
        if (kTrace)
            std::fprintf(stderr, "%.2f s: %zu does %zu (%u)\n", now, head % kSlots,
                         (head / kSlots) % kActionCount, arg);
        switch (static_cast<Action>((head / kSlots) % kActionCount)) {
            case CONNECT:
                Shut(s, arg & 1);
                Open(s);
                break;
            case HELLO:
                Hello(s, arg, false);
                break;
            case REJOIN:
                Hello(s, arg, true);
                break;
            case ENTER: {
                net::EnterRoom e;
                e.kind = static_cast<net::RoomKindWire>(arg % net::kRoomKindCount);
                if (e.kind == net::RoomKindWire::BOX) e.box = arg & 0x80 ? arg & 0x0F : lastBox;
                Request(s, e, true);
                break;
            }
            case LEAVE:
                Request(s, net::LeaveRoom{});
                break;
            case CREATE_BOX: {
                static constexpr int32_t kRounds[] = {4, 8, 12, 5};
                net::CreateBox c{host::local::kBoxGameId, kRounds[arg & 3], 1 + (arg >> 2), "", 0, 0};
                if (arg == 0xFF) c.game = 1;
                Request(s, c, true);
                break;
            }
            case SIT: {
                net::SitDown d;
                if (arg & 0x80) {
                    d.table = (arg >> 3) & 1;
                    d.chair = arg & 7;  // 5..7: no such chair
                }
                Request(s, d);
                break;
            }
            case READY:
                Request(s, net::Ready{});
                break;
            case CHAT:
                Request(s, net::Chat{0, 0, std::string(1 + arg % 200, 'a' + arg % 26)});
                break;
            case FRAME_INIT:
                Request(s, net::FrameInit{(arg & 1) != 0});
                break;
            case GAME_UP: {
                if (s.fd < 0) Open(s);
                net::GameUp g;
                g.chair = arg & 0x80 ? arg & 7 : s.chair;
                g.mainOpcode = 200;
                g.code = static_cast<uint16_t>(tuk::GameOpcode::SUB_C_SHOW_BLACK5 + (arg >> 4) % 4);
                const size_t n = in.Byte() % 12;
                for (size_t k = 0; k < n; ++k) g.body.push_back(in.Byte());
                const bool playing = s.status == host::UserStatus::US_PLAY;
                Send(s, g, !s.welcomed || !s.inRoom || (playing && g.chair != s.chair));
                break;
            }
            case OTHER: {
                static const net::Message kOthers[] = {net::MatchTable{}, net::QuitMatch{},
                                                       net::ForceStandUp{}, net::DismissBox{}};
                Request(s, kOthers[arg % 4]);
                break;
            }
            case STALL:
                s.stalled = !s.stalled;
                s.untoward = true;  // a client that stops reading may be closed for it
                break;
            case CLOSE:
                Shut(s, arg & 1);
                break;
            case GARBAGE: {
                if (s.fd < 0) Open(s);
                std::vector<uint8_t> raw(arg % 24);
                for (auto& b : raw) b = in.Byte();
                s.out.insert(s.out.end(), raw.begin(), raw.end());
                s.last = raw;
                s.untoward = s.garbled = true;
                break;
            }
            case TIME:
                for (int k = 0; k <= arg % 128; ++k) Let(kTickSeconds);
                break;
            case FLOOD:
                if (s.fd < 0 || s.last.empty()) break;
                for (int k = 0; k < 16 * (1 + arg); ++k)
                    s.out.insert(s.out.end(), s.last.begin(), s.last.end());
                s.untoward = true;  // past its budget of frames a tick for long, a link is closed
                s.flooded = true;
                break;
            case DROP:
                // The user's link now, which may be another slot's since a rejoin.
                if (s.user && server.DropConnection(s.user))
                    for (auto& t : slots) t.untoward = t.untoward || t.user == s.user;
                break;
            case kActionCount:
                break;
        }
        // Two ticks, as the server's own clock gives them soon after: a request is handled on
        // the first, its answers reach the relays on the second.
        Pump();
        Let(kStepSeconds);
        Let(kStepSeconds);
        size_t open = 1, reading = 1;  // the honest player's
        for (auto& t : slots) {
            CheckSlot(t);
            const bool held = t.fd >= 0 && !t.closedByServer;
            open += held;
            reading += held && !t.stalled;
        }
        const size_t held = server.Stats().connections;
        Check(held <= open + unread, "the server holds a connection its client closed");
        Check(held >= reading, "the server lost a connection its client holds");
    }

    // --- the invariants

    void Watch() {
        Check(honest.GetState() == net::RemoteSession::State::OPEN, "the honest player lost its link");
        const auto& c = player.Counts();
        Check(c.disagreements == 0, "the honest player and the server disagree on a round");
        Check(c.unreadable == 0, "a game message the honest player cannot read");
        if (c.rounds != rounds || !BotsAndHonestOnly()) {
            rounds = c.rounds;
            lastEnd = now;
        }
        Check(now - lastEnd <= kRoundBoundSeconds, "the honest player's table stopped ending rounds");
    }

    // The honest player's table holds bots besides it (a person there may hold the round up, by
    // never getting ready, as long as it likes).
    bool BotsAndHonestOnly() {
        const host::UserId me = honest.GetUserId();
        const host::TableId t = server.Hall().GetUserTable(me);
        if (t == host::kInvalidTableId) return false;
        for (host::UserId u : server.Hall().GetChairs(t))
            if (u != 0 && u != me && !net::ServerRoom::IsBotUser(u)) return false;
        return true;
    }

    void CheckSlot(Slot& s) {
        if (s.fd < 0 || s.stalled || !s.out.empty()) return;
        if (s.closedByServer) {
            Check(s.refused || s.elsewhere || s.untoward, "a link closed with no reason its client knows");
            return;
        }
        Check(!s.helloSent || s.answered || s.garbled, "a hello left without an answer");
    }
};

}  // namespace

// The entropic schedule weighs every feature after every input: over a whole server's many
// features that bookkeeping costs twice what the server does. Off by default; a later
// -entropic=1 on the command line still turns it on.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<char*> args;
    static char flag[] = "-entropic=0";
    args.assign(*argv, *argv + *argc);
    args.insert(args.begin() + (args.empty() ? 0 : 1), flag);
    args.push_back(nullptr);
    *argv = args.data();
    *argc += 1;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool quiet = [] {
        spdlog::set_level(kTrace ? spdlog::level::info : spdlog::level::off);
        return true;
    }();
    (void)quiet;
    auto world = std::make_unique<World>();
    Input in{data, size};
    for (int n = 0; n < kMaxSteps && in.More(); ++n) world->Step(in);
    return 0;
}
