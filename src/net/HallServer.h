// `tuk server`: the embedded hall served over TCP. One thread runs everything: an io_context
// whose steady timer ticks the rooms (every tickSeconds, by the real time that passed) and whose
// sockets carry the frames of docs/network.md.
//
// The hall holds an ordinary room and a match room (ServerRoom, each a LocalHall of its own) and
// the game boxes its users make, paid with their room cards by the rules the embedded plaza
// follows (BoxRules.h); a box is dismissed once it has played its rounds and its people have left
// it, or when no person is left in it. Each connection that completes the handshake is one user,
// in the hall with its figures (nickname, face, score, wealth, room cards). Entering a room logs
// the user into that room and stands a relay (a game frame and the session's handlers) on its
// LocalSession, which turns every delivery into a frame; the requests that arrive are made on
// that session, so the room checks them as it checks a local client's. Leaving the room brings
// the user back to the hall with the figures the room left it.
//
// Tables are independent: a fault on one connection closes that connection only. A connection
// that drops leaves its user offline (the game server's trustee plays a chair in a round); the
// same user coming back with its token within reconnectSeconds lands where it was, in its room
// and chair or in the hall; later, it is taken off its table as one who left.
//
//   net::HallServer server({.port = 0});     // 127.0.0.1, a free port
//   server.Port();                           // the port it took
//   server.Run();                            // until Stop(); or Poll() in a loop (tests)
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "local/Bot.h"
#include "local/Directory.h"
#include "local/LocalHall.h"
#include "local/UserStore.h"
#include "net/Accounts.h"

namespace net {

struct ServerOptions {
    std::string bind = "127.0.0.1";
    uint16_t port = 0;  // 0: any free port (read it back with Port())
    // The ordinary room and the match room. The match room's tables, and each game box's, deal
    // from seeds mixed from the ordinary room's seed.
    host::local::RoomConfig room = DefaultRoom();
    host::local::RoomConfig match = MatchRoom();
    double botWaitSeconds = 10.0;
    host::local::BotConfig bots{.thinkMs = 900, .thinkJitterMs = 900, .readyMs = 1500, .seed = 0};
    size_t maxConnections = 256;
    // Connections from one address held at once; more are refused (ADDRESS_LIMIT).
    size_t maxPerAddress = 16;
    // Each link: a HEARTBEAT to it after heartbeatSeconds without sending; closed when nothing
    // came from it for idleSeconds (the client's heartbeats count), when more than
    // maxQueuedBytes are held for it, or when it stays over its input budget for
    // overBudgetSeconds (at most framesPerTick frames a tick: past that its socket is read no
    // further until the next tick). A link closing after a refusal or a login elsewhere takes
    // nothing more in and is cut drainSeconds later, whatever it still holds.
    double heartbeatSeconds = 5;
    double idleSeconds = 60;
    size_t maxQueuedBytes = 4u << 20;
    uint32_t framesPerTick = 50;
    double overBudgetSeconds = 5;
    double drainSeconds = 3;
    double reconnectSeconds = 60.0;
    double handshakeSeconds = 10.0;
    double tickSeconds = 1.0 / 60;
    // No ticks of its own: the rooms and the server's timers move only when the caller calls
    // Advance(), so a test or a fuzz target replays the same time on every run.
    bool manualClock = false;
    // Chat: at most chatLines lines in any chatWindowSeconds, each at most chatBytes long.
    size_t chatLines = 5;
    double chatWindowSeconds = 10.0;
    size_t chatBytes = 128;
    // The users' record (not owned; it outlives the server), or none.
    host::local::UserStore* store = nullptr;
    // The servers sharing the record, when several do (not owned; it outlives the server), or
    // none: each login takes its user's lease there (a login of the user at another server
    // closes the link here), renewed every leaseRenewSeconds.
    host::local::Directory* directory = nullptr;
    double leaseRenewSeconds = 5.0;
    // The address people and other servers reach this server at (HOST:PORT), "" when not said.
    // It names the server in a record shared with others: its bots' id range is the one this
    // name claimed.
    std::string advertise;
    // TLS only on the port, with this certificate chain and key (PEM files), when both are given.
    std::string tlsCert;
    std::string tlsKey;
    // Account secrets: their hashing cost, the slowing of failed logins, the nicknames kept.
    AccountOptions accounts;
    // Game box numbers asked for that are not there, per connection: past boxFreeMisses each
    // further try waits boxMissWait seconds, doubled each time; at boxMissesToClose the
    // connection is closed.
    unsigned boxFreeMisses = 3;
    double boxMissWait = 1.0;
    unsigned boxMissesToClose = 12;
    // The numbers a new game box tries, one after another until one is free (on this server and,
    // with a directory, on every server sharing it): six random digits when not set.
    std::function<uint32_t()> boxNumbers;
    // One transcript a table a round is written here (table::RoundRecorder), when not empty.
    std::string recordDir;

    static host::local::RoomConfig DefaultRoom(uint16_t tables = 64);
    static host::local::RoomConfig MatchRoom(uint16_t tables = 64);
};

struct ServerStats {
    uint64_t accepted = 0;
    uint64_t welcomed = 0;
    uint64_t refused = 0;           // handshakes refused, and connections over a limit
    uint64_t closedForFaults = 0;   // bad frames, unknown or misplaced messages, another's chair
    uint64_t closedNotReading = 0;  // more than the output bound was held for the peer
    uint64_t closedOverBudget = 0;  // stayed over the input budget
    uint64_t closedSilent = 0;      // nothing arrived for the idle time
    // The most bytes a link closed for not reading was given in all (it read none it shows).
    uint64_t mostGivenToNonReader = 0;
    uint64_t reconnected = 0;
    uint64_t expired = 0;           // users who did not come back in time
    uint64_t movedAway = 0;         // users who logged in at another server sharing the record
    uint32_t onlineEverywhere = 0;  // people online on every server sharing the record, when last told
    uint64_t accountsClaimed = 0;
    uint64_t badSecrets = 0;  // logins refused for a wrong secret
    uint64_t slowedDown = 0;  // logins refused while their address or nickname waits
    uint64_t boxMisses = 0;   // game box numbers asked for that were not there
    uint64_t roundsEnded = 0;
    uint64_t chatDropped = 0;
    uint64_t roomsEntered = 0;
    uint64_t boxesMade = 0;
    uint64_t boxesRefused = 0;
    uint64_t boxesDismissed = 0;
    uint64_t boxRedirects = 0;  // box numbers asked for here that another server holds
    uint64_t requests = 0;      // messages from clients handled (heartbeats are the links' own)
    uint64_t ticks = 0;
    size_t connections = 0;
    size_t peakConnections = 0;
};

class HallServer {
public:
    // Binds and listens; throws std::runtime_error when the address cannot be taken, or the TLS
    // certificate and key cannot be used.
    explicit HallServer(const ServerOptions& options);
    ~HallServer();
    HallServer(const HallServer&) = delete;
    HallServer& operator=(const HallServer&) = delete;

    uint16_t Port() const;
    // Runs until Stop() (callable from a signal handler's thread: it is posted).
    void Run();
    void Stop();
    // Runs until SIGINT or SIGTERM, or for `seconds` when above 0 (tuk server).
    void RunUntilSignalled(double seconds = 0);
    // Runs what is ready without waiting; returns the handlers run. For loops that also drive
    // clients on the same thread.
    size_t Poll();
    // With manualClock: ticks the rooms and the server's timers `seconds` on, in ticks of at most
    // a quarter of a second, without running the sockets' handlers (Poll does).
    void Advance(double seconds);

    // The ordinary room, the match room, and a game box by its number (null when there is none).
    host::local::LocalHall& Hall();
    host::local::LocalHall& MatchHall();
    host::local::LocalHall* BoxHall(uint32_t box);
    size_t BoxCount() const;
    // The room cards a user holds (the record's, when there is one).
    uint32_t RoomCards(host::UserId user) const;
    void SetRoomCards(host::UserId user, uint32_t cards);
    const ServerStats& Stats() const;
    // Logins whose secret is being checked on the hashing thread (tests, tools).
    size_t LoginsBeingChecked() const;
    // Nicknames the server remembers now (bounded by options.accounts.maxKnownNicks).
    size_t KnownNicknames() const;
    // The user's connection drops at once, as a cable pulled out would (tests, tools).
    bool DropConnection(host::UserId user);

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace net
