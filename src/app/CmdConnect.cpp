// tuk connect [tls://]HOST:PORT: the hall and the table client in a window, their host a `tuk server`
// over the network (docs/network.md) instead of the embedded hall: the hall scene with the
// server's figures, its rooms, game boxes made through the room-creation dialog; leaving a table
// brings the user back to the hall, the back key there ends the program. --room or --box goes
// straight to that room instead (leaving the table ends the program), --new-box to a game box it
// makes (its number printed). A box another server of the hall holds is reached there. With --headless the
// client runs without a window or views for --seconds in the ordinary room (or --room, --box, --new-box; a
// box's run ends with its last round), its seat playing by the client's own hint as in `tuk sim`, and prints
// one line: rounds played, visits, the table. Given a list of servers of one hall (a,b,c), the client goes
// on at the next one when the server of its link is gone (net::RemoteTable).
#include <spdlog/spdlog.h>

#include <charconv>
#include <chrono>
#include <iostream>
#include <memory>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "app/Commands.h"
#include "app/Connect.h"
#include "app/VisitWindow.h"
#include "engine/Director.h"
#include "engine/FileUtils.h"
#include "engine/sdl/SdlSystem.h"
#include "local/BoxRules.h"
#include "net/ClientSecret.h"
#include "net/RemoteTable.h"
#include "net/Tls.h"

namespace {

using app::ConnectArgs;

int runHeadless(const net::RemoteTableOptions& o, double seconds) {
    engine::sdl::SdlSystem::preferHeadlessDrivers();
    int code = 0;
    {
        net::RemoteTable table(o);
        table.Start();
        const auto start = std::chrono::steady_clock::now();
        auto last = start;
        uint32_t toldBox = 0;
        while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds &&
               !table.VisitEnded() && !table.Failed()) {
            const auto now = std::chrono::steady_clock::now();
            table.Step(std::chrono::duration<double>(now - last).count());
            last = now;
            // A box made here: its number, at once, for friends to come in by.
            const net::RemoteSession& s = table.Session();
            const bool inBox = s.InRoom() && s.GetRoomKind() == net::RoomKindWire::BOX;
            if (o.connect.createBox && inBox && s.GetBoxNumber() != toldBox) {
                toldBox = s.GetBoxNumber();
                std::cout << "connect: game box " << toldBox << std::endl;
            }
            // A box that played its rounds has let its players go: the run is over.
            if (inBox && s.GetRoundCount() > 0 && s.GetCurrentRound() >= s.GetRoundCount() && !s.GetTable() &&
                table.RoundsEnded() > 0)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        auto t = table.Session().GetTable();
        const auto& session = table.Session();
        std::cout << fmt::format("connect: user {} ({}), {} visits, {} rounds played, table {}{}{}",
                                 session.GetUserId(), o.connect.nick, table.Visits(), table.RoundsEnded(),
                                 t ? fmt::format("{}", t->GetTableId()) : std::string("none"),
                                 session.Moves() > 0 ? fmt::format(", went on at {} ({} moves)",
                                                                   session.Server().Label(), session.Moves())
                                                     : std::string(),
                                 table.Failed() ? ", failed: " + table.FailReason() : std::string())
                  << std::endl;
        code = table.Failed() || table.RoundsEnded() == 0 ? 1 : 0;
    }
    engine::Director::resetInstance();
    return code;
}

int runWindow(const net::RemoteTableOptions& o, const ConnectArgs& a) {
    net::RemoteTable* remote = nullptr;
    bool failed = false;
    const int code = app::RunVisitWindow(
        {a.width, a.height, a.fullscreen},
        [&] {
            auto table = std::make_unique<net::RemoteTable>(o);
            remote = table.get();
            return table;
        },
        [&](tuk::table::Visit&) {
            failed = remote->Failed();
            if (failed) std::cerr << "connect: " << remote->FailReason() << "\n";
        });
    if (code != 0) {
        std::cerr << "connect: no window could be opened (no display?); `tuk connect --headless` runs "
                     "without one\n";
        return code;
    }
    return failed ? 1 : 0;
}

}  // namespace

bool app::ParseLookOn(const std::string& text, host::TableId& table, host::ChairId& chair) {
    const size_t colon = text.find(':');
    auto number = [](std::string_view s, unsigned limit, unsigned& out) {
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        return !s.empty() && ec == std::errc() && end == s.data() + s.size() && out <= limit;
    };
    unsigned t = 0, c = host::kInvalidChairId;
    if (!number(std::string_view(text).substr(0, colon), 0xFFFE, t)) return false;
    if (colon != std::string::npos && !number(std::string_view(text).substr(colon + 1), 4, c)) return false;
    table = static_cast<host::TableId>(t);
    chair = static_cast<host::ChairId>(c);
    return true;
}

bool app::ResolveSecret(const ConnectArgs& a, net::ConnectOptions& o, const char* command) {
    std::string password = a.password;
    if (a.askPassword && password.empty())
        password = net::AskPassword(fmt::format("password for {} at {}: ", a.nick, a.address));
    if (a.askPassword && password.empty()) {
        std::cerr << command << ": --password without a value asks for it on the terminal; none was typed\n";
        return false;
    }
    if (password.size() > net::kMaxSecretBytes) {
        std::cerr << command << ": a password is at most " << net::kMaxSecretBytes << " bytes\n";
        return false;
    }
    o.secret = password.empty() ? net::ProfileSecret(o.host, o.port) : password;
    // A box at another server of the hall: the profile's secret for that one, the first time
    // the one this server took (the servers share the account); a password goes as it is.
    if (password.empty())
        o.secretFor = [](const std::string& host, uint16_t port, const std::string& taken) {
            return net::ProfileSecret(host, port, taken);
        };
    return true;
}

void app::AddPasswordOption(CLI::App& sub, ConnectArgs& a) {
    sub.add_option_function<std::vector<std::string>>(
           "--password",
           [&a](const std::vector<std::string>& v) {
               a.askPassword = true;
               a.password = v.empty() ? std::string() : v.back();
           },
           "Log in with a password you can remember (on another machine too) instead of the random "
           "secret the profile keeps for the server. Without a value it is asked for on the terminal and "
           "never shown; --password=VALUE works too, but others on the machine can see it in the process "
           "list")
        ->expected(0, 1);
}

int app::RunConnect(const ConnectArgs& a) {
    net::RemoteTableOptions o;
    if (!net::ParseServerList(a.address, o.connect)) {
        std::cerr << "connect: wants HOST:PORT or tls://HOST:PORT (or a list of them, a,b,c), not '"
                  << a.address << "'\n";
        return 2;
    }
    if (const std::string bad = net::CheckCaFile(a.ca); !bad.empty()) {
        std::cerr << "connect: " << bad << "\n";
        return 2;
    }
    o.connect.caFile = a.ca;
    o.connect.nick = a.nick;
    if (a.newBox != 0) {
        o.connect.enterRoom = net::RoomKindWire::BOX;
        o.connect.createBox = net::CreateBox{host::local::kBoxGameId, a.newBox, 1, "", 0, 0};
    } else if (a.box != 0) {
        o.connect.enterRoom = net::RoomKindWire::BOX;
        o.connect.enterBox = a.box;
    } else if (a.room == "match") {
        o.connect.enterRoom = net::RoomKindWire::MATCH;
    }
    o.hall = a.room.empty() && a.box == 0 && a.newBox == 0 && a.lookOn.empty();
    if (!a.lookOn.empty() && !app::ParseLookOn(a.lookOn, o.lookOnTable, o.lookOnChair)) {
        std::cerr << "connect: --look-on wants TABLE or TABLE:CHAIR (chair 0 to 4), not '" << a.lookOn
                  << "'\n";
        return 2;
    }
    if (!a.profile.empty() && !engine::FileUtils::instance().setWritablePath(a.profile)) {
        std::cerr << "connect: the profile folder '" << a.profile << "' cannot be used\n";
        return 2;
    }
    if (!app::ResolveSecret(a, o.connect, "connect")) return 2;
    if (a.headless) {
        o.views = false;
        o.autoPlay = true;
        return runHeadless(o, a.seconds);
    }
    return runWindow(o, a);
}

namespace {

const app::Command kConnect("connect", [](CLI::App& cli) {
    auto a = std::make_shared<ConnectArgs>();
    auto* sub = cli.add_subcommand(
        "connect",
        "The hall and its tables in a window, their host a tuk server over the network "
        "(docs/network.md). With --headless: no window, the ordinary room (or --room, --box), "
        "the seat plays by the hint for --seconds.");
    sub->add_option("address", a->address,
                    "HOST:PORT of the server, or tls://HOST:PORT for TLS (its certificate checked "
                    "against HOST); a list a,b,c names servers of one hall, tried in turn when the one "
                    "of the link is gone (besides those the server names)")
        ->required();
    sub->add_option("--ca", a->ca,
                    "With tls://: trust the CA certificates of this PEM file instead of the system's store");
    sub->add_option("--nick", a->nick, "Your nickname")->capture_default_str();
    app::AddWindowOptions(*sub, a->width, a->height, a->fullscreen);
    sub->add_flag("--headless", a->headless, "No window and no views; the seat plays by itself");
    sub->add_option("--seconds", a->seconds, "How long --headless plays")
        ->check(CLI::Range(0.1, 3600.0))
        ->capture_default_str();
    sub->add_option("--profile", a->profile, "The writable folder (settings)");
    auto* room = sub->add_option("--room", a->room,
                                 "Straight to a table of this room, no hall (--headless: ordinary "
                                 "unless told)")
                     ->check(CLI::IsMember({"ordinary", "match"}));
    sub->add_option(
           "--box", a->box,
           "Straight to the game box of this number (a friend's, at any server of the hall), no hall")
        ->check(CLI::Range(1u, 4294967295u))
        ->excludes(room);
    sub->add_option(
           "--new-box", a->newBox,
           "Straight to a game box of this many rounds made at once with your room cards (base score "
           "1), no hall; its number is printed (connect: game box N) for friends' --box")
        ->check(CLI::IsMember({4, 8, 12}))
        ->excludes(room)
        ->excludes("--box");
    sub->add_option("--look-on", a->lookOn,
                    "Look on at this table (TABLE or TABLE:CHAIR, behind that chair) of the room (--room, "
                    "--box; the ordinary room unless told) instead of sitting: no seat, the player's hand "
                    "only if that player shows it to onlookers");
    app::AddPasswordOption(*sub, *a);
    sub->callback([a] { app::exitCode() = app::RunConnect(*a); });
});

}  // namespace
