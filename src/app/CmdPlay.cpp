// tuk play: the hall in a window. The user picks a room there (an ordinary room, a match room,
// or a game box made with the room-creation dialog); the embedded hall seats the user at a table
// of it with four bots, and the table client starts as a host starts it (its start-up,
// preloading behind the host's loading screen, the table scene). Leaving the table brings the
// user back to the hall; quitting in the hall ends the program. With --room KIND the user goes
// straight to a table of that kind and leaving it ends the program. With --headless --script the
// same program runs without a window on virtual time, driven by JSON lines (docs/script.md).
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <random>

#include "app/Commands.h"
#include "app/Connect.h"
#include "app/ScriptMode.h"
#include "app/VisitWindow.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/LogText.h"
#include "engine/sdl/SceneRenderer.h"
#include "engine/sdl/SdlApp.h"
#include "engine/sdl/SdlSystem.h"
#include "net/RemoteSession.h"
#include "net/RemoteTable.h"
#include "net/Tls.h"
#include "table/ReplayTable.h"
#include "table/RunningTable.h"
#include "tuk/common/Log.h"
#include "tuk/replay/Replay.h"

namespace {

struct PlayArgs {
    std::string room = "ordinary";
    bool roomGiven = false;
    uint64_t seed = 0;
    bool seedGiven = false;
    std::string nick = "me";
    int width = 1364;
    int height = 768;
    bool fullscreen = false;
    bool headless = false;
    std::string script;
    std::string profile;
    std::string record;
    std::string replay;        // a transcript to watch again at the table
    std::string recordDir;     // each round, one file a round
    std::string connect;       // [tls://]HOST:PORT of a tuk server, or empty for the embedded hall
    std::string ca;            // the CA file a TLS server is checked against
    app::ConnectArgs account;  // --password for --connect
    std::string lookOn;        // TABLE or TABLE:CHAIR to look on at, "" to sit
    host::TableId lookOnTable = host::kInvalidTableId;
    host::ChairId lookOnChair = host::kInvalidChairId;
    int debug = -1;
    std::string bots = "easy";
};

const std::map<std::string, host::local::RoomKind>& roomKinds() {
    static const std::map<std::string, host::local::RoomKind> kinds{
        {"ordinary", host::local::RoomKind::ORDINARY},
        {"match", host::local::RoomKind::MATCH},
        {"box", host::local::RoomKind::BOX}};
    return kinds;
}

tuk::table::TableOptions tableOptions(const PlayArgs& a) {
    tuk::table::TableOptions o;
    o.room = roomKinds().at(a.room);
    o.seed = a.seed;
    o.nick = a.nick;
    // A window keeps the record; a script only in a profile it was given, so that its answers
    // do not depend on earlier runs.
    o.keepRecord = !a.headless || !a.profile.empty();
    o.hall = !a.roomGiven && a.lookOn.empty();
    o.bots.level = host::local::ParseBotLevel(a.bots).value_or(host::local::BotLevel::kEasy);
    o.lookOnTable = a.lookOnTable;
    o.lookOnChair = a.lookOnChair;
    o.recordDir = a.recordDir;
    return o;
}

bool usesProfile(const PlayArgs& a) {
    if (a.profile.empty()) return true;
    if (engine::FileUtils::instance().setWritablePath(a.profile)) return true;
    std::cerr << "play: the profile folder '" << a.profile << "' cannot be used\n";
    return false;
}

// The remote client of the scripted mode, in its server's hall unless --room; null (told on
// stderr, `code` set) when the arguments are refused.
std::unique_ptr<tuk::table::Visit> remoteTable(const PlayArgs& a, int& code) {
    code = 2;
    net::RemoteTableOptions o;
    if (!net::ParseServerList(a.connect, o.connect)) {
        std::cerr << "play: --connect wants HOST:PORT or tls://HOST:PORT (or a list of them, a,b,c), not '"
                  << a.connect << "'\n";
        return nullptr;
    }
    if (const std::string bad = net::CheckCaFile(a.ca); !bad.empty()) {
        std::cerr << "play: " << bad << "\n";
        return nullptr;
    }
    o.connect.caFile = a.ca;
    o.connect.nick = a.nick;
    app::ConnectArgs account = a.account;
    account.address = a.connect;
    account.nick = a.nick;
    if (!app::ResolveSecret(account, o.connect, "play")) return nullptr;
    o.hall = !a.roomGiven && a.lookOn.empty();
    o.lookOnTable = a.lookOnTable;
    o.lookOnChair = a.lookOnChair;
    if (a.room == "match") o.connect.enterRoom = net::RoomKindWire::MATCH;
    if (a.roomGiven && a.room == "box") {
        std::cerr << "play: --connect enters a game box from the hall (or `tuk connect --box N`)\n";
        return nullptr;
    }
    code = 0;
    return std::make_unique<net::RemoteTable>(o);
}

// The transcript of --replay read whole; false (told on stderr) when it cannot be read at all.
bool readReplay(const PlayArgs& a, tuk::replay::Transcript& out) {
    std::ifstream file(a.replay, std::ios::binary);
    if (!file) {
        std::cerr << "play: the transcript '" << a.replay << "' cannot be read\n";
        return false;
    }
    out = tuk::replay::ReadTranscript(file);
    // What could be read is shown; the bar says where the rest stopped.
    // (The reason may quote the file's bytes.)
    if (!out.stopped.empty())
        std::cerr << "play: " << a.replay << ": stopped at " << engine::Escaped(out.stopped) << "\n";
    return true;
}

int runScript(const PlayArgs& a) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (a.script != "-") {
        file.open(a.script);
        if (!file) {
            std::cerr << "play: the script '" << a.script << "' cannot be read\n";
            return 1;
        }
        in = &file;
    }
    if (a.headless) engine::sdl::SdlSystem::preferHeadlessDrivers();
    engine::sdl::SdlSystem sdl;
    if (!sdl.ok()) return 1;
    if (!usesProfile(a)) return 1;
    auto& director = engine::Director::getInstance();
    director.setWindowSize(a.width, a.height);
    std::unique_ptr<engine::sdl::ScriptedWindow> window;
    if (!a.headless) {
        engine::sdl::WindowOptions w;
        w.width = a.width;
        w.height = a.height;
        window = engine::sdl::ScriptedWindow::open(w);
        if (!window) {
            std::cerr << "play: no window could be opened (no display?)\n";
            return 1;
        }
    } else {
        engine::sdl::installTextMeasurer();
    }
    std::ofstream record;
    std::unique_ptr<tuk::table::Visit> table;
    if (!a.replay.empty()) {
        tuk::replay::Transcript transcript;
        if (!readReplay(a, transcript)) return 1;
        table = std::make_unique<tuk::table::ReplayTable>(std::move(transcript));
    } else if (!a.connect.empty()) {
        int code = 0;
        table = remoteTable(a, code);
        if (!table) return code;
    } else {
        auto local = std::make_unique<tuk::table::RunningTable>(tableOptions(a));
        if (!a.record.empty()) {
            record.open(a.record);
            if (!record) {
                std::cerr << "play: the transcript '" << a.record << "' cannot be written\n";
                return 1;
            }
            local->Record(&record);
        }
        table = std::move(local);
    }
    // Unless a script sets them, noon and a full battery: answers must not follow the machine.
    table->AppDelegate().SetClockSource([] { return host::TimeOfDay{12, 0}; });
    table->AppDelegate().SetBatterySource([] { return 100; });
    app::ScriptMode script(*table, window ? window->pixelWidth() : a.width,
                           window ? window->pixelHeight() : a.height, window.get());
    table->Start();
    const bool ok = script.Run(*in, std::cout);
    if (!ok) {
        std::cerr << "play: the answers could not be written\n";
        return 1;
    }
    return 0;
}

int runWindow(const PlayArgs& a) {
    if (!usesProfile(a)) return 1;
    tuk::replay::Transcript transcript;
    if (!a.replay.empty() && !readReplay(a, transcript)) return 1;
    std::ofstream record;
    bool failed = false;
    const int code =
        app::RunVisitWindow({a.width, a.height, a.fullscreen}, [&]() -> std::unique_ptr<tuk::table::Visit> {
            if (!a.replay.empty()) return std::make_unique<tuk::table::ReplayTable>(std::move(transcript));
            auto table = std::make_unique<tuk::table::RunningTable>(tableOptions(a));
            if (!a.record.empty()) {
                record.open(a.record);
                if (record)
                    table->Record(&record);
                else
                    failed = true;
            }
            return table;
        });
    if (code != 0) {
        std::cerr << "play: no window could be opened (no display?); `tuk play --headless --script FILE` "
                     "and `tuk sim` run without one\n";
        return code;
    }
    if (failed) {
        std::cerr << "play: the transcript '" << a.record << "' cannot be written\n";
        return 1;
    }
    return 0;
}

const app::Command kPlay("play", [](CLI::App& cli) {
    auto a = std::make_shared<PlayArgs>();
    auto* sub = cli.add_subcommand("play", "Play at a table in a window (the default command)");
    sub->footer(
        "Opens the hall: pick an ordinary room, a match room or create a private room; the embedded "
        "hall seats you at a table with four bots, and leaving the table brings you back. --room goes "
        "straight to a table of that kind (leaving it ends the program). Mouse: click a card to raise or "
        "lower it, slide across cards to raise several; a right click lowers them all. Enter plays the "
        "raised cards, Space asks for a hint, Backspace passes. Escape is the back key (it closes a "
        "dialog, or asks to leave the table, or to quit in the hall). With --headless --script FILE (or - "
        "for standard input) the same runs without a window on virtual time, one JSON command a line, one "
        "JSON answer a line (docs/script.md).");
    // No default shown: without --room the hall opens, and the user picks the room there.
    auto* room = sub->add_option("--room", a->room,
                                 "Go straight to a table of this kind of room, with no hall (without it the "
                                 "hall opens)")
                     ->check(CLI::IsMember({"ordinary", "match", "box"}));
    auto* seed = sub->add_option("--seed", a->seed, "The room's seed (deals and bots follow from it)");
    sub->add_option("--nick", a->nick, "Your nickname")->capture_default_str();
    sub->add_option("--bots", a->bots,
                    "The embedded hall's bots: easy (they play the hint) or strong (they plan, and say so "
                    "at the table)")
        ->check(CLI::IsMember({"easy", "strong"}))
        ->capture_default_str();
    app::AddWindowOptions(*sub, a->width, a->height, a->fullscreen);
    auto* headless = sub->add_flag("--headless", a->headless, "No window: virtual time, driven by --script");
    auto* script = sub->add_option("--script", a->script,
                                   "JSON-lines script (- for standard input), on virtual time; without "
                                   "--headless each step is shown in a real window");
    headless->needs(script);
    sub->add_option("--profile", a->profile, "The writable folder (settings)");
    sub->add_option("--record", a->record, "Write the transcript of the messages the client received");
    sub->add_option("--record-dir", a->recordDir,
                    "Write each round played into DIR, one file a round named by time, room, table and "
                    "players (as `tuk server --record-dir`)");
    sub->add_option("--replay", a->replay,
                    "Watch a recorded round again at the table (a transcript of --record, of `tuk server "
                    "--record-dir` or of the result's 保存本局): Space plays or pauses, Left/Right step, "
                    "Up/Down change the speed, Home starts again, digits and Enter jump to a play, digits "
                    "and R to a round (docs/replay.md)");
    sub->add_option("--debug", a->debug, "Debug level (2 shows the informational lines)")
        ->check(CLI::Range(0, 2));
    sub->add_option(
        "--connect", a->connect,
        "Play at a tuk server (HOST:PORT, or tls://HOST:PORT for TLS): its hall and rooms instead "
        "of the embedded ones (docs/network.md); with --script the script drives the remote client "
        "on real time. A list a,b,c names servers of one hall: when the first is gone the client "
        "goes on at the next");
    sub->add_option(
        "--ca", a->ca,
        "With --connect tls://: trust the CA certificates of this PEM file instead of the system's "
        "store");
    sub->add_option("--look-on", a->lookOn,
                    "Look on at this table (TABLE or TABLE:CHAIR, behind that chair) of the room (--room; "
                    "the ordinary room unless told) instead of sitting: the embedded room puts five bots "
                    "there; no seat, no hand but a shown one");
    app::AddPasswordOption(*sub, a->account);
    sub->callback([a, seed, room] {
        a->roomGiven = room->count() > 0;
        if (!a->lookOn.empty() && !app::ParseLookOn(a->lookOn, a->lookOnTable, a->lookOnChair)) {
            std::cerr << "play: --look-on wants TABLE or TABLE:CHAIR (chair 0 to 4), not '" << a->lookOn
                      << "'\n";
            app::exitCode() = 2;
            return;
        }
        if (a->debug >= 0) tuk::SetDebugLevel(a->debug);
        if (!a->replay.empty() && !a->connect.empty()) {
            std::cerr << "play: --replay watches a transcript at a table of its own, not at --connect\n";
            app::exitCode() = 2;
            return;
        }
        if (!a->connect.empty() && a->script.empty()) {
            app::ConnectArgs c;
            c.address = a->connect;
            c.ca = a->ca;
            c.nick = a->nick;
            c.width = a->width;
            c.height = a->height;
            c.fullscreen = a->fullscreen;
            c.profile = a->profile;
            c.password = a->account.password;
            c.askPassword = a->account.askPassword;
            if (a->roomGiven) c.room = a->room;
            c.lookOn = a->lookOn;
            if (c.room == "box") {
                std::cerr << "play: --connect enters a game box from the hall (or `tuk connect --box N`)\n";
                app::exitCode() = 2;
                return;
            }
            app::exitCode() = app::RunConnect(c);
            return;
        }
        // Without a seed every game is new; a script is reproducible with seed 1 unless told.
        if (seed->count() == 0) a->seed = a->headless ? 1 : uint64_t(std::random_device{}());
        app::exitCode() = a->script.empty() ? runWindow(*a) : runScript(*a);
    });
});

}  // namespace
