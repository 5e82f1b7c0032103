// tuk swarm --churn: clients that come and go instead of playing. Each client enters the ordinary
// room and leaves it again, over and over, and every other time drops its link while in the room
// and comes back with its token before leaving, until the clients have made CYCLES enter/leave
// cycles between them (or the time is up). What it measures is what the server keeps of people
// who have gone: `tuk server`'s closing line gives its resident memory (docs/performance.md).
#pragma once

#include <cstdint>
#include <string>

#include "net/RemoteSession.h"

namespace app {

struct ChurnArgs {
    net::ConnectOptions server;  // the address (and TLS) every client connects with
    int clients = 20;
    uint64_t cycles = 0;
    double seconds = 10;
    std::string nick = "swarm";
};

// Runs the churn and prints its summary line; the exit code (1 on an error line, a lost link or a
// refusal, or when no cycle was made).
int RunChurn(const ChurnArgs& args);

}  // namespace app
