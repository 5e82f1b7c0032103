// tuk server: the embedded hall over TCP (docs/network.md): an ordinary room, a match room and the
// game boxes its users make. One thread runs it all: the rooms' ticks and every connection. Bound to
// 127.0.0.1 unless --bind says otherwise; the users' record is kept in --profile DIR (users.sqlite3)
// when one is given, or in the PostgreSQL database of --db URL, which several servers can share
// (docs/record.md). It prints one line when it listens
// ("listening on ADDR:PORT", the port it took with --port 0) and a summary when it stops (SIGINT
// or SIGTERM, or --seconds). With --tls-cert and --tls-key the port speaks TLS only; bound to an
// address others can reach without them, it says on start that secrets travel in the clear.
#include <spdlog/spdlog.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <string>

#include <fmt/format.h>

#include "app/Commands.h"
#include "local/PgDirectory.h"
#include "local/PgUserStore.h"
#include "local/SqliteUserStore.h"
#include "net/Descriptors.h"
#include "net/HallServer.h"
#include "net/Tls.h"

namespace {

struct ServerArgs {
    uint16_t port = 4330;
    std::string bind = "127.0.0.1";
    std::string profile;
    std::string db;
    double botWait = 10.0;
    uint16_t tables = 64;
    std::optional<int64_t> minScore;
    std::string advertise;
    size_t maxConnections = 256;
    size_t maxPerAddress = 16;
    double idleTimeout = 60.0;
    double reconnect = 60.0;
    double seconds = 0;
    uint64_t seed = 0;
    uint32_t thinkMs = 900;
    std::string bots = "easy";
    std::string tlsCert;
    std::string tlsKey;
    std::string recordDir;
    std::string hashCost = "interactive";
};

// The resident set now and its peak, in MB, from /proc/self/status (VmRSS, VmHWM); 0 where it
// is not there.
struct Resident {
    double now = 0, peak = 0;
};
Resident ResidentMegabytes() {
    Resident r;
    std::ifstream status("/proc/self/status");
    std::string key;
    double kb = 0;
    while (status >> key) {
        if (key == "VmRSS:" && status >> kb) r.now = kb / 1024.0;
        if (key == "VmHWM:" && status >> kb) r.peak = kb / 1024.0;
    }
    return r;
}

// The users' record the options name: nullptr with `failed` false when none is asked for.
// A person's lease at its server lasts this long after the server's last renewal (every third of
// it): a server that dies frees its people's leases within this time.
constexpr double kLeaseSeconds = 15.0;

std::unique_ptr<host::local::UserStore> OpenRecord(const ServerArgs& a, bool& failed) {
    failed = false;
    if (!a.db.empty()) {
        const std::string shown = host::local::PgUserStore::Redacted(a.db);
        if (!host::local::PgUserStore::IsUrl(a.db)) {
            std::cerr << "tuk server: --db takes a postgresql:// or postgres:// URL, not " << shown << "\n";
            failed = true;
            return nullptr;
        }
        auto store = host::local::PgUserStore::Open(a.db);
        if (!store) {
            std::cerr << "tuk server: the users' record in " << shown << " cannot be opened\n";
            failed = true;
        }
        return store;
    }
    if (a.profile.empty()) return nullptr;
    std::error_code ec;
    std::filesystem::create_directories(a.profile, ec);
    auto store = host::local::SqliteUserStore::Open(
        (std::filesystem::path(a.profile) / host::local::SqliteUserStore::kFileName).string());
    if (!store) {
        std::cerr << "tuk server: the users' record in " << a.profile << " cannot be opened\n";
        failed = true;
    }
    return store;
}

int Run(const ServerArgs& a) {
    if (!a.tlsCert.empty()) {
        if (const std::string bad = net::CheckServerTls(a.tlsCert, a.tlsKey); !bad.empty()) {
            std::cerr << "tuk server: " << bad << "\n";
            return 1;
        }
    }
    bool failed = false;
    const std::unique_ptr<host::local::UserStore> store = OpenRecord(a, failed);
    if (failed) return 2;
    // On a shared record the servers are one hall: each person's lease, and the notices between
    // them, on a connection of its own.
    std::unique_ptr<host::local::PgDirectory> directory;
    if (!a.db.empty()) {
        directory = host::local::PgDirectory::Open(a.db, a.advertise, kLeaseSeconds);
        if (!directory) {
            std::cerr << "tuk server: the servers' directory in " << host::local::PgUserStore::Redacted(a.db)
                      << " cannot be opened\n";
            return 2;
        }
    }
    // Each connection is a descriptor; the listening socket, the record and the loop take a few.
    net::RaiseOpenFileLimit(a.maxConnections + 64);
    net::ServerOptions o;
    o.bind = a.bind;
    o.port = a.port;
    o.room = net::ServerOptions::DefaultRoom(a.tables);
    o.match = net::ServerOptions::MatchRoom(a.tables);
    if (a.minScore) o.match.minScore = *a.minScore;
    o.room.server.seed = a.seed ? a.seed : std::random_device{}();
    o.botWaitSeconds = a.botWait;
    o.bots = {.thinkMs = a.thinkMs, .thinkJitterMs = a.thinkMs, .readyMs = 1500, .seed = 0};
    o.bots.level = host::local::ParseBotLevel(a.bots).value_or(host::local::BotLevel::kEasy);
    o.maxConnections = a.maxConnections;
    o.maxPerAddress = a.maxPerAddress;
    o.idleSeconds = a.idleTimeout;
    o.reconnectSeconds = a.reconnect;
    o.store = store.get();
    o.directory = directory.get();
    o.leaseRenewSeconds = kLeaseSeconds / 3;
    o.advertise = a.advertise;
    o.tlsCert = a.tlsCert;
    o.tlsKey = a.tlsKey;
    o.recordDir = a.recordDir;
    o.accounts.hashCost = *net::ParseHashCost(a.hashCost);
    std::unique_ptr<net::HallServer> server;
    try {
        server = std::make_unique<net::HallServer>(o);
    } catch (const std::exception& e) {
        std::cerr << "tuk server: " << e.what() << "\n";
        return 2;
    }
    std::cout << "listening on " << a.bind << ":" << server->Port() << std::endl;

    const auto start = std::chrono::steady_clock::now();
    server->RunUntilSignalled(a.seconds);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const auto& s = server->Stats();
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    const double cpu =
        use.ru_utime.tv_sec + use.ru_stime.tv_sec + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    const double userCpu = use.ru_utime.tv_sec + use.ru_utime.tv_usec / 1e6;
    Resident resident = ResidentMegabytes();
    if (resident.peak == 0) resident.peak = use.ru_maxrss / 1024.0;
    std::cout
        << fmt::format(
               "stopped after {:.1f} s: {} connections accepted (peak {}), {} users welcomed, {} refused, {} "
               "closed for faults, {} for not reading, {} over their budget, {} silent, {} reconnected, {} "
               "gone, "
               "{} rooms entered, {} game boxes made ({} "
               "refused, {} dismissed), {} rounds ({:.1f}/s), {} chat lines dropped; "
               "cpu {:.2f} s ({:.0f}%; user {:.2f} s, system {:.2f} s), resident {:.1f} MB (peak {:.1f} MB)",
               took, s.accepted, s.peakConnections, s.welcomed, s.refused, s.closedForFaults,
               s.closedNotReading, s.closedOverBudget, s.closedSilent, s.reconnected, s.expired,
               s.roomsEntered, s.boxesMade, s.boxesRefused, s.boxesDismissed, s.roundsEnded,
               took > 0 ? s.roundsEnded / took : 0.0, s.chatDropped, cpu, took > 0 ? 100 * cpu / took : 0.0,
               userCpu, cpu - userCpu, resident.now, resident.peak)
        << std::endl;
    std::cout << fmt::format(
                     "accounts: {} claimed, {} logins with a wrong secret, {} slowed down, {} nicknames "
                     "remembered; {} game box numbers asked for that were not there",
                     s.accountsClaimed, s.badSecrets, s.slowedDown, server->KnownNicknames(), s.boxMisses)
              << std::endl;
    if (directory)
        std::cout
            << fmt::format(
                   "hall: {} game boxes asked for here that another server holds (sent there), {} people "
                   "online in the hall at the last renewal, {} moved to another server",
                   s.boxRedirects, s.onlineEverywhere, s.movedAway)
            << std::endl;
    return 0;
}

const app::Command kServer("server", [](CLI::App& cli) {
    auto a = std::make_shared<ServerArgs>();
    auto* sub = cli.add_subcommand(
        "server",
        "The hall served over TCP (docs/network.md): an ordinary room, a match room and the game boxes "
        "its users make, whose tables are played by people who connect (tuk connect) and by bots in the "
        "chairs no person takes within --bot-wait seconds.");
    sub->add_option("--port", a->port, "TCP port (0: any free port, printed)")->capture_default_str();
    sub->add_option("--bind", a->bind, "Address to listen on")->capture_default_str();
    auto* profile = sub->add_option("--profile", a->profile, "Keep the users' record in DIR/users.sqlite3");
    sub->add_option("--db", a->db,
                    "Keep the users' record in a PostgreSQL database, shared with other servers "
                    "(postgresql://USER@HOST/DB or postgres://...)")
        ->excludes(profile);
    sub->add_option("--bot-wait", a->botWait, "Seconds before bots fill a table's empty chairs")
        ->check(CLI::Range(0.0, 3600.0))
        ->capture_default_str();
    sub->add_option("--tables", a->tables, "Tables in the ordinary room, and as many in the match room")
        ->check(CLI::Range(1, 1000))
        ->capture_default_str();
    sub->add_option("--advertise", a->advertise,
                    "The address (HOST:PORT) people and other servers reach this server at; servers sharing "
                    "one record each give their own, which keeps their bots' ids and figures apart");
    sub->add_option("--min-score", a->minScore,
                    "The score a user needs to be seated in the match room (none: any score)");
    sub->add_option("--max-connections", a->maxConnections, "Connections held at once; more are refused")
        ->check(CLI::Range(1, 10000))
        ->capture_default_str();
    sub->add_option("--max-per-address", a->maxPerAddress,
                    "Connections held at once from one address; more are refused")
        ->check(CLI::Range(1, 10000))
        ->capture_default_str();
    sub->add_option("--idle-timeout", a->idleTimeout,
                    "Seconds a connection may stay silent (clients send a heartbeat every 5 s) before it is "
                    "closed; 0: never")
        ->check(CLI::Range(0.0, 3600.0))
        ->capture_default_str();
    sub->add_option("--reconnect", a->reconnect, "Seconds a dropped user's seat waits for it")
        ->check(CLI::Range(0.0, 3600.0))
        ->capture_default_str();
    sub->add_option("--think", a->thinkMs, "Bots' thinking time in ms (and as much jitter)")
        ->check(CLI::Range(0, 5000))
        ->capture_default_str();
    sub->add_option("--seed", a->seed, "The room's seed (0: a new one each run)");
    sub->add_option("--bots", a->bots,
                    "The bots' level in every room: easy (they play the hint) or strong (they plan, and say "
                    "so at the table)")
        ->check(CLI::IsMember({"easy", "strong"}))
        ->capture_default_str();
    sub->add_option("--hash-cost", a->hashCost,
                    "The cost of the account secrets' hashes (argon2id): interactive for people, min for "
                    "tests and swarms of many logins at once")
        ->check(CLI::IsMember({"min", "interactive"}))
        ->capture_default_str();
    sub->add_option("--record-dir", a->recordDir,
                    "Write one transcript per table per round into DIR, as the first person's seat received "
                    "it, named by time, room, table and players (watch one with `tuk play --replay FILE`)");
    sub->add_option("--seconds", a->seconds, "Stop after this many seconds (0: on a signal only)");
    auto* cert = sub->add_option("--tls-cert", a->tlsCert,
                                 "Serve TLS only, with this certificate (PEM, the chain after it); clients "
                                 "connect to tls://HOST:PORT");
    auto* key = sub->add_option("--tls-key", a->tlsKey, "The private key (PEM) of --tls-cert");
    cert->needs(key);
    key->needs(cert);
    sub->callback([a] { app::exitCode() = Run(*a); });
});

}  // namespace
