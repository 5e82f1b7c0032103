// The server's side of one remote client: a game frame standing on the user's LocalSession in
// the hall, with the session's own handlers, turning every delivery into a frame for the
// connection. The client's RemoteSession applies the same deliveries in the same order, so its
// copies of the users and the table agree with the LocalSession's at every message.
//
// Table syncs: the hall changes a session's table copy without an event of its own (a sync on
// sitting down, a new table when the user moves); the relay notices the change before the next
// delivery and after each hall tick, and sends the table as the session has it.
#pragma once

#include <functional>
#include <memory>

#include "host/GameFrame.h"
#include "local/LocalSession.h"
#include "net/Frames.h"

namespace net {

// The user as a session with this table sees it.
UserWire DescribeUser(const host::GameUser& user, const host::GameTablePtr& table, host::UserId self);

class Relay final : public host::GameFrame {
public:
    using Sender = std::function<void(const Message&)>;

    Relay(host::local::LocalSession& session, Sender send);
    ~Relay() override;

    // The table sync and box round, when they changed since last sent.
    void Flush();
    // The table as it stands, whether or not it changed (a new connection's first frames).
    void SendSync();

private:
    void Send(const Message& m);
    UserWire Describe(const host::GameUserPtr& user) const;

    host::local::LocalSession& _local;
    Sender _send;
    const host::GameTable* _sentTable = nullptr;
    bool _sentAny = false;
    uint32_t _sentRound = 0;
    bool _sentShown = false;  // the looker's shown-hand flag, as last sent
};

}  // namespace net
