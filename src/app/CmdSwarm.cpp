// tuk swarm: a load test of `tuk server` over loopback. N headless clients (net::HeadlessPlayer:
// a remote session each, its seat played by the hint at once) connect, sit down and play for S
// seconds; then one summary line: rounds seen and per second, error lines, disagreements between
// what a client followed of a round and the server's result, links lost. Exit code 1 on any
// error or disagreement, or when no round ended; 2 for arguments refused (an address that is not
// loopback, more than kMaxClients clients, more than kMaxSeconds).
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/Commands.h"
#include "net/HeadlessPlayer.h"
#include "net/RemoteSession.h"

namespace {

constexpr int kMaxClients = 1000;
constexpr double kMaxSeconds = 600;

class ErrorCounter : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::atomic<uint64_t> errors{0};

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (msg.level >= spdlog::level::err) ++errors;
    }
    void flush_() override {}
};

struct SwarmArgs {
    std::string connect;
    int clients = 20;
    double seconds = 10;
    bool noViews = false;
    std::string nick = "swarm";
};

// Loopback only: 127.0.0.0/8, ::1 or localhost.
bool IsLoopback(const std::string& host) {
    if (host == "localhost" || host == "::1") return true;
    unsigned a = 0, b = 0, c = 0, d = 0;
    char tail = 0;
    if (std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4) return false;
    return a == 127 && b < 256 && c < 256 && d < 256;
}

struct Swarmer {
    explicit Swarmer(net::ConnectOptions o)
        : session(std::move(o)),
          player(session, {.thinkMs = 0, .thinkJitterMs = 0, .readyMs = 0, .seed = 0}) {}
    net::RemoteSession session;
    net::HeadlessPlayer player;
};

int Run(const SwarmArgs& a) {
    std::string host;
    uint16_t port = 0;
    if (!net::ParseAddress(a.connect, host, port)) {
        std::cerr << "tuk swarm: --connect wants HOST:PORT, not '" << a.connect << "'\n";
        return 2;
    }
    if (!IsLoopback(host)) {
        std::cerr << "tuk swarm: only a server on this machine (127.0.0.1, ::1, localhost) may be swarmed\n";
        return 2;
    }
    auto counter = std::make_shared<ErrorCounter>();
    auto logger = spdlog::default_logger();
    logger->sinks().push_back(counter);

    std::vector<std::unique_ptr<Swarmer>> swarm;
    for (int i = 0; i < a.clients; ++i) {
        swarm.push_back(
            std::make_unique<Swarmer>(net::ConnectOptions{host, port, fmt::format("{}{}", a.nick, i + 1)}));
        swarm.back()->session.Connect();
    }
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + std::chrono::duration<double>(a.seconds);
    auto last = start;
    uint64_t lost = 0;
    std::vector<bool> wasOpen(swarm.size(), false);
    while (std::chrono::steady_clock::now() < end) {
        const auto now = std::chrono::steady_clock::now();
        const double dt = std::chrono::duration<double>(now - last).count();
        last = now;
        for (size_t i = 0; i < swarm.size(); ++i) {
            swarm[i]->player.Step(dt);
            const bool open = swarm[i]->session.GetState() == net::RemoteSession::State::OPEN;
            if (wasOpen[i] && !open) ++lost;
            wasOpen[i] = open;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    net::PlayerCounts total;
    uint64_t welcomed = 0, refused = 0;
    for (auto& s : swarm) {
        const auto& c = s->player.Counts();
        total.rounds += c.rounds;
        total.scoredRounds += c.scoredRounds;
        total.disagreements += c.disagreements;
        total.unreadable += c.unreadable;
        welcomed += s->session.Welcomes() > 0;
        refused += s->session.GetState() == net::RemoteSession::State::REFUSED;
        s->session.Disconnect();
        s->session.Poll();
    }
    const uint64_t errors = counter->errors.load() + total.unreadable + lost;
    logger->sinks().pop_back();
    // A round is seen by each of its people; per table it is counted once per person there.
    std::cout
        << fmt::format(
               "swarm: {} clients ({} welcomed, {} refused), {:.1f} s: {} rounds seen by clients ({:.1f}/s), "
               "{} checked, {} errors, {} disagreements, {} links lost",
               a.clients, welcomed, refused, took, total.rounds, took > 0 ? total.rounds / took : 0.0,
               total.scoredRounds, errors, total.disagreements, lost)
        << std::endl;
    return errors == 0 && total.disagreements == 0 && refused == 0 && total.rounds > 0 ? 0 : 1;
}

const app::Command kSwarm("swarm", [](CLI::App& cli) {
    auto a = std::make_shared<SwarmArgs>();
    auto* sub = cli.add_subcommand(
        "swarm",
        "A load test of tuk server on this machine: N headless clients play by the hint for S seconds; one "
        "summary line (docs/performance.md); exit 1 on an error or a disagreement with the server.");
    sub->add_option("--connect", a->connect, "HOST:PORT of the server (loopback only)")->required();
    sub->add_option("--clients", a->clients, "Clients")
        ->check(CLI::Range(1, kMaxClients))
        ->capture_default_str();
    sub->add_option("--seconds", a->seconds, "Seconds of play")
        ->check(CLI::Range(0.1, kMaxSeconds))
        ->capture_default_str();
    sub->add_option("--nick", a->nick,
                    "The clients' nicknames: NICK1, NICK2, ... (swarms on servers sharing a record take "
                    "different ones)")
        ->capture_default_str();
    sub->add_flag("--no-views", a->noViews,
                  "Clients without views (the only kind a swarm runs; accepted for scripts)");
    sub->callback([a] { app::exitCode() = Run(*a); });
});

}  // namespace
