/*
 * Drives a group of client sessions from one loop, each through its own small state machine, and
 * sums up how they fared. A pass polls the shared client loop, then each session, whose observer
 * callbacks raise the room and hall counts; a waiting phase ends once its count reaches the target
 * noted when the request was made. When the loop ends, the sessions are disconnected and polled a
 * little longer before the errors are read and the summary is printed.
 */
#include "app/SwarmChurn.h"

#include <chrono>
#include <iostream>
#include <memory>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/ErrorCounter.h"
#include "net/ClientLoop.h"
#include "net/RemoteSession.h"

namespace app {

namespace {

// The time given at the end for the last requests to be answered and the links to close.
constexpr double kDrainSeconds = 0.5;

// The observer callbacks capture this, so a Churner must keep its address for as long as its
// session lives; the vector in RunChurn holds pointers and can grow without moving one.
struct Churner {
    enum class Phase { CONNECTING, HALL, ENTERING, DROPPED, BACK, LEAVING, DONE };

    Churner(net::ConnectOptions o, std::shared_ptr<net::ClientLoop> loop)
        : session(std::move(o), std::move(loop)) {
        session.SetObserver(
            net::RemoteSession::Observer{.onRoom = [this] { ++rooms; }, .onHall = [this] { ++halls; }});
    }

    net::RemoteSession session;
    Phase phase = Phase::CONNECTING;
    int rooms = 0, halls = 0;  // told so far
    int waitFor = 0;           // the count that ends the wait of the phase
    uint64_t cycles = 0;
};

}  // namespace

int RunChurn(const ChurnArgs& a) {
    ErrorCounter counter;
    auto loop = std::make_shared<net::ClientLoop>();
    std::vector<std::unique_ptr<Churner>> churners;
    for (int i = 0; i < a.clients; ++i) {
        net::ConnectOptions o = a.server;
        o.nick = fmt::format("{}{}", a.nick, i + 1);
        o.raiseOnDrop = false;
        o.enterRoom = std::nullopt;  // the hall first: the churner enters by itself
        churners.push_back(std::make_unique<Churner>(std::move(o), loop));
        churners.back()->session.Connect();
    }
    using Phase = Churner::Phase;
    using State = net::RemoteSession::State;
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + std::chrono::duration<double>(a.seconds);
    uint64_t cycles = 0, reconnects = 0, lost = 0, refused = 0;
    auto now = start;
    // The total is tested once per pass, so several clients finishing in the same pass can carry
    // it past the number asked: at 9 of 10, two finishing together make 11.
    for (; now < deadline && cycles < a.cycles; now = std::chrono::steady_clock::now()) {
        loop->Poll();
        bool moving = false;
        for (auto& c : churners) {
            c->session.Poll();
            const State state = c->session.GetState();
            if (c->phase == Phase::DONE) continue;
            // A closed link is expected only in DROPPED, where the churner closed it itself; in
            // the other live phases it counts as lost. The client then stays in DONE and makes no
            // more cycles.
            if (state == State::REFUSED || (state == State::CLOSED && c->phase != Phase::DROPPED)) {
                state == State::REFUSED ? ++refused : ++lost;
                c->phase = Phase::DONE;
                continue;
            }
            moving = true;
            switch (c->phase) {
                case Phase::CONNECTING:
                    if (c->halls == 0) break;
                    c->phase = Phase::HALL;
                    [[fallthrough]];
                case Phase::HALL:
                    // Clients handled earlier in this pass may have just completed the total, so
                    // no new visit is begun then.
                    if (cycles >= a.cycles) break;
                    // The target is taken before the request, so a notice that comes during the
                    // call still counts: with 3 rooms told so far, the wait is for the 4th.
                    c->waitFor = c->rooms + 1;
                    c->session.EnterRoom(net::RoomKindWire::ORDINARY);
                    c->phase = Phase::ENTERING;
                    break;
                case Phase::ENTERING:
                    if (c->rooms < c->waitFor) break;
                    // The client's own count decides: cycles 0, 2 and 4 leave plainly, while 1, 3
                    // and 5 go through DROPPED and BACK first.
                    if (c->cycles % 2 == 1) {
                        // Every other time the link drops in the room, and comes back at once.
                        c->session.Disconnect();
                        c->phase = Phase::DROPPED;
                        break;
                    }
                    c->waitFor = c->halls + 1;
                    c->session.LeaveRoom();
                    c->phase = Phase::LEAVING;
                    break;
                case Phase::DROPPED:
                    if (state != State::CLOSED) break;
                    c->waitFor = c->rooms + 1;
                    c->session.Reconnect();
                    c->phase = Phase::BACK;
                    break;
                case Phase::BACK:
                    if (c->rooms < c->waitFor) break;
                    ++reconnects;
                    c->waitFor = c->halls + 1;
                    c->session.LeaveRoom();
                    c->phase = Phase::LEAVING;
                    break;
                case Phase::LEAVING:
                    if (c->halls < c->waitFor) break;
                    ++c->cycles;
                    ++cycles;
                    c->phase = Phase::HALL;
                    break;
                case Phase::DONE:
                    break;
            }
        }
        if (!moving) break;  // every client has gone
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    // The clock value is not read again after the loop, so the drain stays out of the time and the
    // rate.
    const double took = std::chrono::duration<double>(now - start).count();
    for (auto& c : churners) c->session.Disconnect();
    const auto drainEnd = std::chrono::steady_clock::now() + std::chrono::duration<double>(kDrainSeconds);
    while (std::chrono::steady_clock::now() < drainEnd) {
        loop->Poll();
        for (auto& c : churners) c->session.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const uint64_t errors = counter.Stop();
    std::cout
        << fmt::format(
               "swarm churn: {} clients, {} enter/leave cycles ({} asked) and {} reconnects in {:.1f} s "
               "({:.0f} cycles/s), {} errors, {} links lost, {} refused",
               a.clients, cycles, a.cycles, reconnects, took, took > 0 ? cycles / took : 0.0, errors, lost,
               refused)
        << std::endl;
    return errors == 0 && lost == 0 && refused == 0 && cycles > 0 ? 0 : 1;
}

}  // namespace app
