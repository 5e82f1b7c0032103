// tuk sim: the table headless for N rounds (the embedded hall, its game servers, bots in four
// chairs, and the whole table client in the user's seat, its views played by taps and checked
// against the client after every message; with --no-views the client alone, in its own automatic
// play). One line per round, one line for each of the first disagreements, and a summary; the
// exit code is non-zero when an error line was logged, a round did not end, the client's record
// of a round disagreed with the server's, or the table shown disagreed with the client.
#include <spdlog/spdlog.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>

#include <sys/resource.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app/Commands.h"
#include "app/ErrorCounter.h"
#include "engine/FileUtils.h"
#include "local/SqliteUserStore.h"
#include "sim/BotReport.h"
#include "sim/HeadlessTable.h"

namespace {

struct SimArgs {
    uint32_t rounds = 10;
    uint64_t seed = 1;
    std::string room = "ordinary";
    std::string record;
    std::string profile;
    bool json = false;
    bool noViews = false;
    uint32_t thinkMs = 0;
    std::string bots = "easy";
    int strongSeat = -1;  // none
    bool report = false;
};

// Disagreements told one line each; the rest are only counted.
constexpr uint64_t kToldDisagreements = 5;

// A round with no thinking ends in a few simulated seconds; this long without an end is stuck.
constexpr double kStuckSeconds = 600.0;
// Turns of a round: each play takes at least one of the 52 cards and up to four passes follow it,
// and each player may show the black five once.
constexpr double kMaxTurns = 52 * 5 + 5;

// The process's peak resident set in MB (0 where the system does not tell): a run's memory, told
// in its summary so a long run can be compared with a short one.
double PeakResidentMegabytes() {
    rusage use{};
    if (getrusage(RUSAGE_SELF, &use) != 0) return 0;
    return double(use.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

std::string Signed(int32_t v) {
    return v > 0 ? fmt::format("+{}", v) : fmt::format("{}", v);
}

std::string Chair(uint16_t c) {
    return c == 0xFFFF ? std::string("none") : fmt::format("{}", c);
}

// The user's record as the file has it after the run.
void PrintRecord(host::local::SqliteUserStore& store, bool json) {
    const auto r = store.FindById(tuk::sim::HeadlessTable::kUserId);
    if (json) {
        nlohmann::ordered_json j{{"record", store.Path()}};
        if (r)
            j["user"] = {{"id", r->id},
                         {"nickname", r->nickName},
                         {"score", r->score},
                         {"wealth", r->wealth},
                         {"won", r->wonRounds},
                         {"lost", r->lostRounds},
                         {"rounds", r->rounds},
                         {"fled", r->fledRounds},
                         {"fleeRate", r->FleeRate()},
                         {"roomCards", r->roomCards}};
        std::cout << j.dump() << "\n";
    } else if (r) {
        std::cout << fmt::format(
            "record: {}, score {}, wealth {}, won {}, lost {}, rounds {}, flee rate {:.1f}%, "
            "room cards {} ({})\n",
            r->nickName, r->score, r->wealth, r->wonRounds, r->lostRounds, r->rounds, r->FleeRate(),
            r->roomCards, store.Path());
    } else {
        std::cout << "record: the user is not on record (" << store.Path() << ")\n";
    }
}

// --report: the rounds played twice over the same deals, with the hint bot and then the strong
// bot in the chair, and the chair's figures compared.
int RunReport(const SimArgs& args, const tuk::sim::SimOptions& base) {
    app::ErrorCounter counter;
    const auto chair = static_cast<host::ChairId>(args.strongSeat);
    host::local::BotDecisionLog log;
    tuk::sim::ChairRounds runs[2];
    std::string fault;
    double seconds[2] = {0, 0};
    for (int strong = 0; strong < 2 && fault.empty(); ++strong) {
        const auto start = std::chrono::steady_clock::now();
        tuk::sim::SimOptions options = base;
        options.bots.strongChairs = strong ? static_cast<uint8_t>(1u << chair) : 0;
        options.bots.decisions = strong ? &log : nullptr;
        tuk::sim::HeadlessTable table(options);
        tuk::sim::ChairRounds& rounds = runs[strong];
        const bool done = table.PlayRounds(args.rounds, [&](const tuk::sim::RoundLine& line) {
            const auto& r = line.result;
            rounds.scores.push_back(r.scores[chair]);
            rounds.places.push_back(r.places[chair]);
            if (r.black5Shown && r.black5Holder == chair) ++rounds.black5Shown;
            const host::TableId t = table.Hall().GetUserTable(tuk::sim::HeadlessTable::kUserId);
            if (fault.empty() && table.Hall().BotAt(t, chair) == 0)
                fault =
                    fmt::format("chair {} is the user's, not a bot's: choose another --strong-seat", chair);
        });
        if (!done && fault.empty()) fault = "not all rounds ended: " + table.StopReason();
        if (table.Disagreements() != 0 && fault.empty()) fault = "the client disagreed with the server";
        seconds[strong] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const uint64_t errors = counter.Stop();
    if (!fault.empty()) {
        std::cerr << "tuk sim: " << fault << "\n";
        return 1;
    }
    std::cout << tuk::sim::FormatComparison(tuk::sim::Compare(runs[1], runs[0], log), chair, args.seed);
    std::cout << fmt::format(
        "  run time: {:.1f} s with the hint bot in the chair, {:.1f} s with the strong bot\n", seconds[0],
        seconds[1]);
    std::cout << fmt::format("  error lines: {}\n", errors);
    return errors == 0 ? 0 : 1;
}

int Run(const SimArgs& args) {
    static const std::map<std::string, host::local::RoomKind> kinds{
        {"ordinary", host::local::RoomKind::ORDINARY},
        {"match", host::local::RoomKind::MATCH},
        {"box", host::local::RoomKind::BOX}};
    tuk::sim::SimOptions options;
    options.room = kinds.at(args.room);
    options.seed = args.seed;
    options.views = !args.noViews;
    options.boxRounds = args.rounds;
    options.bots.thinkMs = args.thinkMs;
    options.bots.thinkJitterMs = args.thinkMs;
    options.bots.level = host::local::ParseBotLevel(args.bots).value_or(host::local::BotLevel::kEasy);
    if (args.strongSeat >= 0) options.bots.strongChairs = static_cast<uint8_t>(1u << args.strongSeat);
    // A round is stuck only once it has outlasted every bot's thinking: each turn of a bot waits
    // up to twice --think (the time and its jitter), and a round has at most kMaxTurns of them.
    options.roundTimeoutSeconds = kStuckSeconds + kMaxTurns * 2.0 * args.thinkMs / 1000.0;
    if (args.report) return RunReport(args, options);
    app::ErrorCounter counter;

    std::ofstream record;
    if (!args.record.empty()) {
        record.open(args.record);
        if (!record) {
            std::cerr << "tuk sim: cannot write " << args.record << "\n";
            return 2;
        }
    }

    // With a profile folder the users' record is kept there, from one run to the next.
    std::unique_ptr<host::local::SqliteUserStore> store;
    if (!args.profile.empty()) {
        if (engine::FileUtils::instance().setWritablePath(args.profile))
            store = host::local::SqliteUserStore::OpenInWritableFolder();
        if (!store) {
            std::cerr << "tuk sim: the users' record cannot be kept in " << args.profile << "\n";
            return 2;
        }
        options.userStore = store.get();
    }

    const auto start = std::chrono::steady_clock::now();
    bool done = false;
    uint64_t messages = 0, disagreements = 0;
    std::string stop;
    {
        tuk::sim::HeadlessTable table(options);
        if (record.is_open()) table.Record(&record);
        uint64_t told = 0;
        table.SetDisagreementListener([&](const std::string& what) {
            if (told++ >= kToldDisagreements) return;
            if (args.json)
                std::cout << nlohmann::ordered_json{{"disagreement", what}}.dump() << "\n";
            else
                std::cout << "disagreement: " << what << "\n";
        });
        done = table.PlayRounds(args.rounds, [&](const tuk::sim::RoundLine& line) {
            const auto& r = line.result;
            if (args.json) {
                nlohmann::ordered_json j{{"round", line.index},
                                         {"banker", r.banker},
                                         {"black5", r.black5Holder},
                                         {"shown", r.black5Shown},
                                         {"endReason", r.endReason},
                                         {"places", r.places},
                                         {"scores", r.scores},
                                         {"messages", line.messages},
                                         {"clientAgrees", line.clientAgrees}};
                std::cout << j.dump() << "\n";
            } else {
                std::string places, scores;
                for (int c = 0; c < 5; ++c) {
                    places += fmt::format("{}{}", c ? " " : "", r.places[c]);
                    scores += fmt::format("{}{}", c ? " " : "", Signed(r.scores[c]));
                }
                std::cout << fmt::format(
                    "round {}: banker {}, black five {} {}, places [{}], scores [{}], messages {}{}\n",
                    line.index, Chair(r.banker), Chair(r.black5Holder), r.black5Shown ? "shown" : "kept",
                    places, scores, line.messages, line.clientAgrees ? "" : ", client disagrees");
            }
        });
        messages = table.Messages();
        disagreements = table.Disagreements();
        stop = table.StopReason();
        // A box that has played its rounds is dismissed: that notice is the box's end, not a fault.
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const uint64_t errors = counter.Stop();

    const double rate = seconds > 0 ? args.rounds / seconds : 0;
    const double peakMb = PeakResidentMegabytes();
    if (args.json) {
        nlohmann::ordered_json j{{"summary", true},
                                 {"room", args.room},
                                 {"views", !args.noViews},
                                 {"seed", args.seed},
                                 {"rounds", args.rounds},
                                 {"completed", done},
                                 {"seconds", seconds},
                                 {"roundsPerSecond", rate},
                                 {"messages", messages},
                                 {"errors", errors},
                                 {"disagreements", disagreements},
                                 {"peakResidentMB", peakMb}};
        if (!stop.empty()) j["stopped"] = stop;
        std::cout << j.dump() << "\n";
    } else {
        std::cout << fmt::format(
            "summary: room {}, seed {}, rounds {}{}, {:.0f} rounds per second, messages {}, error lines {}, "
            "disagreements {}, peak resident {:.1f} MB\n",
            args.room, args.seed, args.rounds, done ? "" : " (not all ended)", rate, messages, errors,
            disagreements, peakMb);
        if (!stop.empty()) std::cout << "stopped: " << stop << "\n";
    }
    if (store) PrintRecord(*store, args.json);
    return done && errors == 0 && disagreements == 0 ? 0 : 1;
}

}  // namespace

const app::Command kSim("sim", [](CLI::App& cli) {
    auto* sub =
        cli.add_subcommand("sim",
                           "Play whole rounds headless: hall, game server, bots and the table client, "
                           "its views played by taps and checked after every message");
    auto args = std::make_shared<SimArgs>();
    sub->add_option("--rounds", args->rounds, "rounds to play")->check(CLI::Range(1u, 100000000u));
    sub->add_option("--seed", args->seed, "seed of the deals");
    sub->add_option("--room", args->room, "ordinary, match or box")
        ->check(CLI::IsMember({"ordinary", "match", "box"}));
    sub->add_option("--record", args->record, "write the transcript of the user's messages (for tuk replay)");
    sub->add_option("--profile", args->profile,
                    "keep the users' record in this folder (users.sqlite3), carried on from run to run");
    sub->add_flag("--json", args->json, "JSON lines instead of text");
    sub->add_flag("--no-views", args->noViews,
                  "the controller and game client alone, in the client's automatic play (no table scene)");
    sub->add_option("--think", args->thinkMs, "the bots' thinking time in simulated milliseconds")
        ->check(CLI::Range(0u, 5000u));
    sub->add_option("--bots", args->bots, "the bots' level: easy (they play the hint) or strong (they plan)")
        ->check(CLI::IsMember({"easy", "strong"}));
    sub->add_option("--strong-seat", args->strongSeat,
                    "a strong bot in this chair (0..4, a bot's chair), the others at --bots' level")
        ->check(CLI::Range(0, 4));
    sub->add_flag("--report", args->report,
                  "with --strong-seat: play the rounds twice over the same deals, the hint bot in the "
                  "chair and then the strong bot, and print the chair's figures compared (no round lines)");
    sub->callback([args] {
        if (args->report && args->strongSeat < 0) {
            std::cerr << "tuk sim: --report needs --strong-seat\n";
            app::exitCode() = 2;
            return;
        }
        app::exitCode() = Run(*args);
        std::cout.flush();
        if (!std::cout) {
            std::cerr << "tuk sim: cannot write the rounds to standard output\n";
            app::exitCode() = 1;
        }
    });
});
