// tuk swarm: a load test of `tuk server` over loopback. N headless clients (net::HeadlessPlayer:
// a remote session each, its seat played by the hint at once, all on one socket loop) connect,
// sit down and play for S seconds; then one summary line: rounds seen and per second, error
// lines, disagreements between what a client followed of a round and the server's result, links
// lost. With --cut F a share F of the connections is cut at moments drawn from --seed, and each
// comes back at once with its token, as `tuk connect` does; the summary adds the cuts, the
// reconnects, the seats rebuilt from the scene mid-round, the round ends the server told again on
// a new link, and the rounds lost (seated for and
// never seen to end, or settled by the server for the user and not seen). With --flood N, N
// flooding connections (net::Flooder) join in the second half of the run and a probe client
// enters and leaves the ordinary room throughout; a second line gives the rounds per second and
// the probe's median round trip of each half. With --boxes N, N more clients each make a game
// box and stay in it idle (the cost of many boxes shows in the server's summary). Exit code 1 on any
// error, disagreement or lost round, or when no round ended; 2 for arguments refused (an address
// that is not loopback, more than kMaxClients clients, more than kMaxSeconds). With --churn CYCLES
// the clients come and go instead of playing (app/SwarmChurn.h). Given servers of one hall
// (--connect a,b,c, and those the servers name), a client whose server goes away goes on at
// another one (net::RemoteSession::GoOn); the summary then says how many did and how long they
// were away, and the round on at the server gone is counted for nobody.
#include <spdlog/spdlog.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/Commands.h"
#include "app/ErrorCounter.h"
#include "app/SwarmChurn.h"
#include "local/BoxRules.h"
#include "net/ClientLoop.h"
#include "net/ClientSecret.h"
#include "net/Descriptors.h"
#include "net/Flooder.h"
#include "net/HeadlessPlayer.h"
#include "net/RemoteSession.h"
#include "net/Tls.h"

namespace {

constexpr int kMaxClients = 1000;
constexpr double kMaxSeconds = 600;

struct SwarmArgs {
    std::string connect;
    std::string ca;
    int clients = 20;
    double seconds = 10;
    bool noViews = false;
    std::string nick = "swarm";
    double cut = 0;  // the share of the connections cut
    uint64_t seed = 1;
    uint64_t churn = 0;  // enter/leave cycles in place of play (0: play)
    int flood = 0;       // flooding connections in the second half of the run
    int boxes = 0;       // idle game boxes, a client each
};

// A client that makes a game box of its own and stays in it, idle: the cost of many boxes.
struct BoxKeeper {
    BoxKeeper(net::ConnectOptions o, std::shared_ptr<net::ClientLoop> loop)
        : session(std::move(o), std::move(loop)) {
        session.SetObserver(net::RemoteSession::Observer{
            .onHall =
                [this] {
                    if (asked) return;
                    asked = true;
                    session.CreateBox({host::local::kBoxGameId, 4, 1, "", 0, 0});
                },
            .onBoxAnswer = [this](const net::BoxAnswer& answer) { made = answer.box != 0; }});
    }
    net::RemoteSession session;
    bool asked = false, made = false;
};

// A hall client of its own that enters the ordinary room and leaves it again, over and over,
// timing each answer (the room's welcome and table, the hall's figures): the round trip a person
// would see, with and without flooders.
struct Probe {
    Probe(net::ConnectOptions o, std::shared_ptr<net::ClientLoop> loop)
        : session(std::move(o), std::move(loop)) {
        session.SetObserver(
            net::RemoteSession::Observer{.onRoom = [this] { Answered(); }, .onHall = [this] { Answered(); }});
    }
    void Step(std::chrono::steady_clock::time_point now) {
        if (waiting || session.GetState() != net::RemoteSession::State::OPEN || now - answered < kGap) return;
        asked = now;
        waiting = true;
        if (session.InRoom())
            session.LeaveRoom();
        else
            session.EnterRoom(net::RoomKindWire::ORDINARY);
    }
    void Answered() {
        if (!waiting) return;
        answered = std::chrono::steady_clock::now();
        waiting = false;
        into->push_back(std::chrono::duration<double, std::milli>(answered - asked).count());
    }
    static constexpr std::chrono::milliseconds kGap{50};
    net::RemoteSession session;
    std::chrono::steady_clock::time_point asked{}, answered{};
    bool waiting = false;
    std::vector<double> before, during;
    std::vector<double>* into = &before;
};

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The cuts stop this far into the run, and the run ends with this much time of polling alone
// (the seats make no move), so every round end and record the server sent has arrived.
constexpr double kCutsUntil = 0.85;
constexpr double kDrainSeconds = 0.5;
// A connection chosen for cutting is cut once for every this many seconds of play (at least once).
constexpr double kSecondsPerCut = 10;

// Loopback only: 127.0.0.0/8, ::1 or localhost.
bool IsLoopback(const std::string& host) {
    if (host == "localhost" || host == "::1") return true;
    unsigned a = 0, b = 0, c = 0, d = 0;
    char tail = 0;
    if (std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &a, &b, &c, &d, &tail) != 4) return false;
    return a == 127 && b < 256 && c < 256 && d < 256;
}

struct Swarmer {
    Swarmer(net::ConnectOptions o, std::shared_ptr<net::ClientLoop> loop)
        : session(std::move(o), std::move(loop)),
          player(session, {.thinkMs = 0, .thinkJitterMs = 0, .readyMs = 0, .seed = 0}) {}
    net::RemoteSession session;
    net::HeadlessPlayer player;
    std::vector<double> cuts;  // seconds into the run, latest first
    bool cutting = false;      // cut by the swarm, to come back
    bool wasOpen = false;
    int welcomes = 0;
    double awaySince = -1;  // its server gone, going on at another: since when (s into the run)
    double retryAt = 0;
};

// A client whose server went away tries again this often, and leaves for another server once
// its own has been away this long.
constexpr double kRetryGap = 0.25;
constexpr double kGoOnSeconds = 3;

// Which connections are cut and when: a seeded draw, the same for the same arguments.
void PlanCuts(std::vector<std::unique_ptr<Swarmer>>& swarm, double share, double seconds, uint64_t seed) {
    std::mt19937_64 rng(seed);
    std::vector<size_t> order(swarm.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::shuffle(order.begin(), order.end(), rng);
    const auto chosen = static_cast<size_t>(std::lround(share * static_cast<double>(swarm.size())));
    const int each = std::max(1, static_cast<int>(seconds / kSecondsPerCut));
    // Not in the first tenth, while the tables fill.
    std::uniform_real_distribution<double> when(0.1 * seconds, kCutsUntil * seconds);
    for (size_t k = 0; k < chosen && k < order.size(); ++k) {
        auto& cuts = swarm[order[k]]->cuts;
        for (int c = 0; c < each; ++c) cuts.push_back(when(rng));
        std::sort(cuts.rbegin(), cuts.rend());
    }
}

int Run(const SwarmArgs& a) {
    net::ConnectOptions server;
    if (!net::ParseServerList(a.connect, server)) {
        std::cerr
            << "tuk swarm: --connect wants HOST:PORT or tls://HOST:PORT (or a list of them, a,b,c), not '"
            << a.connect << "'\n";
        return 2;
    }
    if (const std::string bad = net::CheckCaFile(a.ca); !bad.empty()) {
        std::cerr << "tuk swarm: " << bad << "\n";
        return 2;
    }
    server.caFile = a.ca;
    bool loopback = IsLoopback(server.host);
    for (const auto& other : server.others) loopback = loopback && IsLoopback(other.host);
    if (!loopback) {
        std::cerr << "tuk swarm: only a server on this machine (127.0.0.1, ::1, localhost) may be swarmed\n";
        return 2;
    }
    // The servers a server names are gone on to only when they too are on this machine.
    server.accept = [](const net::ServerAddress& at) { return IsLoopback(at.host); };
    // A socket a client, and a reconnect may hold a second for a moment.
    net::RaiseOpenFileLimit(2 * static_cast<size_t>(a.clients) + static_cast<size_t>(a.boxes + a.flood) + 64);
    if (a.flood > 0 && server.tls) {
        std::cerr << "tuk swarm: --flood writes plain frames: give the server's plain address\n";
        return 2;
    }
    if (a.churn > 0) return app::RunChurn({server, a.clients, a.churn, a.seconds, a.nick});
    app::ErrorCounter counter;

    auto loop = std::make_shared<net::ClientLoop>();
    std::vector<std::unique_ptr<Swarmer>> swarm;
    for (int i = 0; i < a.clients; ++i) {
        net::ConnectOptions o = server;
        o.nick = fmt::format("{}{}", a.nick, i + 1);
        o.secret = net::NewSecret();  // each client an account of its own, its secret made for the run
        swarm.push_back(std::make_unique<Swarmer>(std::move(o), loop));
        swarm.back()->session.Connect();
    }
    PlanCuts(swarm, a.cut, a.seconds, a.seed);
    // With flooders: a probe the whole run, the flooders from half way; each half measured alone.
    std::unique_ptr<Probe> probe;
    std::vector<std::unique_ptr<net::Flooder>> flooders;
    if (a.flood > 0) {
        net::ConnectOptions o = server;
        o.nick = a.nick + "probe";
        o.enterRoom = std::nullopt;
        o.secret = net::NewSecret();
        probe = std::make_unique<Probe>(std::move(o), loop);
        probe->session.Connect();
        for (int i = 0; i < a.flood; ++i)
            flooders.push_back(std::make_unique<net::Flooder>(server.host, server.port,
                                                              fmt::format("{}flood{}", a.nick, i + 1), loop));
    }
    std::vector<std::unique_ptr<BoxKeeper>> keepers;
    for (int i = 0; i < a.boxes; ++i) {
        net::ConnectOptions o = server;
        o.nick = fmt::format("{}box{}", a.nick, i + 1);
        o.enterRoom = std::nullopt;
        o.secret = net::NewSecret();
        keepers.push_back(std::make_unique<BoxKeeper>(std::move(o), loop));
        keepers.back()->session.Connect();
    }
    uint64_t roundsAtHalf = 0;
    bool flooding = false;
    const auto start = std::chrono::steady_clock::now();
    const auto half = start + std::chrono::duration<double>(a.seconds / 2);
    const auto playEnd = start + std::chrono::duration<double>(a.seconds);
    const auto end = playEnd + std::chrono::duration<double>(kDrainSeconds);
    auto last = start;
    uint64_t lost = 0, cuts = 0, reconnects = 0, wentOn = 0;
    std::vector<double> away;  // seconds each link that went on at another server was away
    for (auto now = start; now < end; now = std::chrono::steady_clock::now()) {
        const bool playing = now < playEnd;
        const double dt = playing ? std::chrono::duration<double>(now - last).count() : 0.0;
        const double at = std::chrono::duration<double>(now - start).count();
        last = now;
        loop->Poll();
        for (auto& k : keepers) k->session.Poll();
        if (probe) {
            probe->session.Poll();
            if (playing) probe->Step(now);
            if (!flooding && now >= half) {
                flooding = true;
                for (auto& s : swarm) roundsAtHalf += s->player.Counts().rounds;
                probe->into = &probe->during;
                probe->waiting = false;  // an answer on its way at the switch counts for neither half
                for (auto& f : flooders) f->Start();
            }
        }
        for (auto& s : swarm) {
            s->player.Step(dt);
            const auto state = s->session.GetState();
            const bool open = state == net::RemoteSession::State::OPEN;
            if (s->session.Welcomes() > s->welcomes) {
                if (s->awaySince >= 0) {
                    away.push_back(at - s->awaySince);
                    s->awaySince = -1;
                } else if (s->welcomes > 0) {
                    ++reconnects;
                }
                s->welcomes = s->session.Welcomes();
                s->cutting = false;
            }
            if (s->wasOpen && !open && !s->cutting) {
                // Dropped by the server's end: with other servers known, one of them may take it.
                if (s->session.KnownServers().size() > 1 && s->session.MayGoOn()) {
                    ++wentOn;
                    s->awaySince = at;
                    s->retryAt = at;
                } else {
                    ++lost;
                }
            }
            s->wasOpen = open;
            if (s->awaySince >= 0 && !open && state != net::RemoteSession::State::CONNECTING) {
                if (!s->session.MayGoOn()) {
                    ++lost;  // a refusal that means stop
                    s->awaySince = -1;
                } else if (at >= s->retryAt) {
                    s->retryAt = at + kRetryGap;
                    s->session.TryAgain(at - s->awaySince >= kGoOnSeconds);
                }
            }
            if (s->cutting && state == net::RemoteSession::State::CLOSED) {
                s->session.Reconnect();
            } else if (open && playing && !s->cuts.empty() && s->cuts.back() <= at) {
                s->cuts.pop_back();
                s->cutting = true;
                ++cuts;
                s->session.Disconnect();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const double took = std::chrono::duration<double>(playEnd - start).count();
    net::PlayerCounts total;
    uint64_t welcomed = 0, refused = 0;
    for (auto& s : swarm) {
        s->player.Finish();
        const auto& c = s->player.Counts();
        total.rounds += c.rounds;
        total.scoredRounds += c.scoredRounds;
        total.disagreements += c.disagreements;
        total.unreadable += c.unreadable;
        total.rebuilt += c.rebuilt;
        total.endsToldAgain += c.endsToldAgain;
        total.lostRounds += c.lostRounds;
        total.serverGone += c.serverGone;
        welcomed += s->session.Welcomes() > 0;
        refused += s->session.GetState() == net::RemoteSession::State::REFUSED;
    }
    size_t boxesMade = 0;
    for (auto& k : keepers) {
        boxesMade += k->made;
        k->session.Disconnect();
    }
    for (auto& f : flooders) f->Stop();
    if (probe) probe->session.Disconnect();
    for (auto& s : swarm) s->session.Disconnect();
    loop->Poll();
    for (auto& s : swarm) s->session.Poll();
    // Links still away at the end never came back.
    for (auto& s : swarm) lost += s->awaySince >= 0;
    const uint64_t errors = counter.Stop() + total.unreadable + lost;
    // A round is seen by each of its people; per table it is counted once per person there.
    std::cout
        << fmt::format(
               "swarm: {} clients ({} welcomed, {} refused), {:.1f} s: {} rounds seen by clients ({:.1f}/s), "
               "{} checked, {} errors, {} disagreements, {} links lost; {} cuts, {} reconnects, {} seats "
               "rebuilt mid-round, {} round ends told again, {} lost rounds",
               a.clients, welcomed, refused, took, total.rounds, took > 0 ? total.rounds / took : 0.0,
               total.scoredRounds, errors, total.disagreements, lost, cuts, reconnects, total.rebuilt,
               total.endsToldAgain, total.lostRounds)
        << std::endl;
    if (wentOn > 0) {
        std::sort(away.begin(), away.end());
        std::cout << fmt::format(
                         "failover: {} links whose server went away, {} back at another server within "
                         "{:.2f} s (median {:.2f} s), {} rounds left with the server gone",
                         wentOn, away.size(), away.empty() ? 0.0 : away.back(), Median(away),
                         total.serverGone)
                  << std::endl;
    }
    if (!keepers.empty())
        std::cout << fmt::format("boxes: {} of {} idle game boxes made", boxesMade, keepers.size())
                  << std::endl;
    if (probe) {
        // Rounds of the second half counted to the end of play (the drain adds the last ends).
        const double halfSeconds = took / 2;
        const double calm = halfSeconds > 0 ? roundsAtHalf / halfSeconds : 0.0;
        const double flooded = halfSeconds > 0 ? (total.rounds - roundsAtHalf) / halfSeconds : 0.0;
        uint64_t frames = 0, logins = 0;
        for (auto& f : flooders) {
            frames += f->FramesWritten();
            logins += f->Logins();
        }
        std::cout << fmt::format(
                         "flood: {} flooders in the second half ({} frames written, {} logins): rounds seen "
                         "{:.1f}/s unflooded, {:.1f}/s flooded ({:.0f}%); probe round trip median {:.1f} ms "
                         "unflooded, {:.1f} ms flooded ({} and {} answers)",
                         a.flood, frames, logins, calm, flooded, calm > 0 ? 100 * flooded / calm : 0.0,
                         Median(probe->before), Median(probe->during), probe->before.size(),
                         probe->during.size())
                  << std::endl;
    }
    const bool ok = errors == 0 && total.disagreements == 0 && refused == 0 && total.rounds > 0 &&
                    total.lostRounds == 0 && reconnects == cuts;
    return ok ? 0 : 1;
}

const app::Command kSwarm("swarm", [](CLI::App& cli) {
    auto a = std::make_shared<SwarmArgs>();
    auto* sub = cli.add_subcommand(
        "swarm",
        "A load and fault test of tuk server on this machine: N headless clients play by the hint for S "
        "seconds, --cut F of their links cut and taken up again; one summary line (docs/performance.md); "
        "exit 1 on an error, a disagreement with the server or a lost round.");
    sub->add_option("--connect", a->connect,
                    "HOST:PORT of the server, or tls://HOST:PORT (loopback only); a list a,b,c of servers of "
                    "one hall: a client whose server goes away goes on at another (the first line after "
                    "the summary says how many and how fast)")
        ->required();
    sub->add_option("--ca", a->ca, "With tls://: the CA certificates (PEM) the server is checked against");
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
    sub->add_option("--cut", a->cut,
                    "The share of the connections cut at random moments (each comes back with its token)")
        ->check(CLI::Range(0.0, 1.0))
        ->capture_default_str();
    sub->add_option("--seed", a->seed, "The seed of the cuts' draw")->capture_default_str();
    sub->add_option("--churn", a->churn,
                    "In place of play: the clients enter the ordinary room and leave it, dropping their link "
                    "and coming back every other time, until they have made CYCLES enter/leave cycles (or "
                    "--seconds pass); for the server's memory over people who come and go")
        ->check(CLI::Range(uint64_t{1}, uint64_t{100000000}));
    sub->add_option("--flood", a->flood,
                    "Flooding connections (READY frames as fast as the socket takes them, nothing read) "
                    "in the second half of the run; a probe client times the room's answers, and a "
                    "second line compares the halves")
        ->check(CLI::Range(0, 64))
        ->capture_default_str();
    sub->add_option("--boxes", a->boxes,
                    "Clients besides --clients that each make a game box of 4 rounds and stay in it idle "
                    "(the server's cost of many boxes)")
        ->check(CLI::Range(0, 4000))
        ->capture_default_str();
    sub->add_flag("--no-views", a->noViews,
                  "Clients without views (the only kind a swarm runs; accepted for scripts)");
    sub->callback([a] { app::exitCode() = Run(*a); });
});

}  // namespace
