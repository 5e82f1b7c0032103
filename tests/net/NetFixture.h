// A server and its clients on one thread, over 127.0.0.1 on a port the system picks: every
// wait polls both ends until a condition holds or its deadline passes (a wait never hangs; a
// missed deadline fails the test with what was awaited). Bots and players answer at once and the
// server ticks fast, so a round takes a second or two of real time.
#pragma once

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/HallServer.h"
#include "net/HeadlessPlayer.h"
#include "net/RemoteSession.h"
#include "wire/GameOpcode.h"

namespace nettest {

// A new empty folder under the system's temporary one, its name from `prefix` and the clock.
inline std::filesystem::path TempDir(const std::string& prefix) {
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("tuk-" + prefix + "-" + std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(dir);
    return dir;
}

// A port no one listens on now (the system's pick, its socket closed again): for a server that
// must know its address before it listens.
inline uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

// The numbers a server's game boxes try, in turn (the last one again and again).
inline std::function<uint32_t()> BoxNumbers(std::vector<uint32_t> numbers) {
    auto next = std::make_shared<size_t>(0);
    return [numbers, next] { return numbers[std::min(numbers.size() - 1, (*next)++)]; };
}

inline net::ServerOptions FastServer() {
    net::ServerOptions o;
    o.room = net::ServerOptions::DefaultRoom(4);
    o.room.server.seed = 7;
    o.botWaitSeconds = 0.2;
    o.bots = {.thinkMs = 0, .thinkJitterMs = 0, .readyMs = 0, .seed = 0};
    o.tickSeconds = 0.005;
    o.accounts.hashCost = net::HashCost::MIN;
    return o;
}

inline constexpr host::local::BotConfig kQuickPlay{.thinkMs = 0, .thinkJitterMs = 0, .readyMs = 0, .seed = 3};

struct Client {
    // Without a secret the session makes a random one of its own.
    Client(uint16_t port, const std::string& nick, const std::string& secret = {})
        : session(net::ConnectOptions{.host = "127.0.0.1", .port = port, .nick = nick, .secret = secret}),
          player(session, kQuickPlay) {}
    explicit Client(net::ConnectOptions options) : session(std::move(options)), player(session, kQuickPlay) {}
    net::RemoteSession session;
    net::HeadlessPlayer player;
};

// A client that stays in the hall after its welcome and enters rooms by itself, as the hall
// scene's buttons do: it records what the hall tells it, and in a room its seat is played by a
// bot (ready after sitting down and after each round, the bot's plays on its turns).
struct HallClient {
    HallClient(uint16_t port, const std::string& nick)
        : session(net::ConnectOptions{"127.0.0.1", port, nick, true, std::nullopt}) {
        session.SetObserver(net::RemoteSession::Observer{
            .onPacket =
                [this](int scene, const host::ServerPacket& p) {
                    if (scene < 0 && p.GetSubOpcode() == tuk::GameOpcode::SUB_S_GAME_END) ++rounds;
                    if (!bot) return;
                    if (scene >= 0)
                        bot->OnGameScene(static_cast<uint8_t>(scene), p);
                    else
                        bot->OnGamePacket(p);
                },
            .onUser =
                [this](host::GameFrameEventType type, const host::GameUserPtr& user) {
                    if (!user || user->GetId() != session.GetUserId()) return;
                    if (type == host::GameFrameEventType::EVENT_USER_COME && user->GetChairId() < 5 &&
                        !user->InLookon()) {
                        host::local::Bot::Hooks hooks;
                        hooks.sendGamePacket = [this](const host::ClientPacket& p) {
                            session.SendGamePacket(p);
                        };
                        hooks.sendReady = [this] {
                            if (readiesLeft > 0) --readiesLeft, session.SendGetReady();
                        };
                        bot = std::make_unique<host::local::Bot>(user->GetChairId(), kQuickPlay,
                                                                 std::move(hooks));
                        bot->OnSeated();
                    } else if (type == host::GameFrameEventType::EVENT_USER_LEFT) {
                        bot.reset();
                    }
                },
            .onWelcome = [this] { ++welcomes; },
            .onRoom = [this] { ++rooms; },
            .onHall =
                [this] {
                    ++halls;
                    bot.reset();
                },
            .onBoxAnswer = [this](const net::BoxAnswer& a) { answers.push_back(a); },
            .onBoxSummary = [this](const net::BoxSummary& s) { summaries.push_back(s); }});
    }
    void Step(double dt) {
        session.Poll();
        if (bot) bot->Tick(static_cast<uint32_t>(dt * 1000) + 1);
    }

    net::RemoteSession session;
    std::unique_ptr<host::local::Bot> bot;
    int welcomes = 0, rooms = 0, halls = 0, rounds = 0;
    int readiesLeft = 1 << 30;  // the bot's readies from now on: fewer keep the table waiting
    std::vector<net::BoxAnswer> answers;
    std::vector<net::BoxSummary> summaries;
};

class NetFixture : public ::testing::Test {
protected:
    void Start(net::ServerOptions options = FastServer()) {
        server = std::make_unique<net::HallServer>(options);
        port = server->Port();
        ASSERT_NE(port, 0);
    }

    Client& Join(const std::string& nick, const std::string& secret = {}) {
        clients.push_back(std::make_unique<Client>(port, nick, secret));
        clients.back()->session.Connect();
        return *clients.back();
    }

    Client& Join(net::ConnectOptions options) {
        clients.push_back(std::make_unique<Client>(std::move(options)));
        clients.back()->session.Connect();
        return *clients.back();
    }

    HallClient& JoinHall(const std::string& nick) {
        hallClients.push_back(std::make_unique<HallClient>(port, nick));
        hallClients.back()->session.Connect();
        return *hallClients.back();
    }

    // Polls the server and every client until `done` or `seconds` of real time.
    bool Until(const std::function<bool()>& done, double seconds = 60) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        auto last = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < deadline) {
            server->Poll();
            const auto now = std::chrono::steady_clock::now();
            const double dt = std::chrono::duration<double>(now - last).count();
            last = now;
            for (auto& c : clients) c->player.Step(dt);
            for (auto& c : hallClients) c->Step(dt);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    bool Welcomed(Client& c) {
        return Until([&] { return c.session.GetState() == net::RemoteSession::State::OPEN; }, 20);
    }

    std::unique_ptr<net::HallServer> server;
    uint16_t port = 0;
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<std::unique_ptr<HallClient>> hallClients;
};

// A plain socket, for bytes no client would send. Every call is bounded by a receive timeout.
class RawSocket {
public:
    explicit RawSocket(uint16_t port) {
        _fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval tv{0, 20000};
        ::setsockopt(_fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        _connected = ::connect(_fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~RawSocket() {
        if (_fd >= 0) ::close(_fd);
    }
    bool Connected() const { return _connected; }
    void Write(const std::vector<uint8_t>& bytes) {
        if (::send(_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) _peerClosed = true;
    }
    // Reads what is there (waits at most the receive timeout); false once the server closed.
    bool Pump() {
        uint8_t buf[4096];
        const ssize_t n = ::recv(_fd, buf, sizeof buf, 0);
        if (n == 0) _peerClosed = true;
        if (n > 0) reader.Feed({buf, static_cast<size_t>(n)});
        return !_peerClosed;
    }
    bool PeerClosed() const { return _peerClosed; }
    int Fd() const { return _fd; }
    net::FrameReader reader;

private:
    int _fd = -1;
    bool _connected = false;
    bool _peerClosed = false;
};

}  // namespace nettest
