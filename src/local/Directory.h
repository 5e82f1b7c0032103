// What the servers sharing one users' record tell each other, through that record: which server
// holds each person (a lease) and each game box, how many people each has online, and a notice to
// a server whose person logged in at another one. One interface, whatever holds it (PgDirectory: the
// PostgreSQL record's tables, and its LISTEN/NOTIFY for the notices).
//
// A lease is the server's for a term (leaseSeconds), renewed while the person's link lives; a
// server that stops renewing (it died) loses its leases a term later, and its people can log in
// elsewhere. A server is known by its name (`tuk server --advertise HOST:PORT`).
//
// A game box's number is the server's while the box lives, unique across the servers: claimed
// when the box is made, given up when it is dismissed or the server stops, and no longer anyone's
// once its server's leases have lapsed (it died).
//
// Failures are logged by the directory and answered with nothing or false; they never throw.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "wire/HostEnums.h"

namespace host::local {

class Directory {
public:
    virtual ~Directory() = default;

    // The user's lease, taken for this server: the name of the server that held it, unexpired,
    // before ("" when none did, or this one); nothing when the record could not be written.
    virtual std::optional<std::string> TakeLease(UserId user) = 0;
    // Every lease of this server, for another term, and this server's count of people online:
    // the count across every server whose leases are alive; nothing on a failure.
    virtual std::optional<uint32_t> Renew(uint32_t peopleHere) = 0;
    // The user's lease, given up (the person left this server for good).
    virtual void DropLease(UserId user) = 0;
    // Tells `server` that its person `user` has logged in here.
    virtual bool TellMoved(const std::string& server, UserId user) = 0;
    // The names of the other servers whose last word is less than a lease term old (where their
    // clients may go on when one of them stops), sorted; nothing on a failure.
    virtual std::optional<std::vector<std::string>> OtherServers() { return std::vector<std::string>{}; }

    // A descriptor that turns readable when a notice may have come (-1 when there is none), and
    // the users the notices that came name: people of this server who logged in elsewhere.
    virtual int NoticeSocket() = 0;
    virtual std::vector<UserId> TakeMoved() = 0;

    // The box number, claimed for this server: true when it is now this server's, false when a
    // live box of any server has it; nothing when the record could not be written.
    virtual std::optional<bool> ClaimBox(uint32_t box) = 0;
    // The box number, given up (the box was dismissed, or the server stops).
    virtual void DropBox(uint32_t box) = 0;
    // The name of the live server that holds the box ("" when none does); nothing on a failure.
    virtual std::optional<std::string> BoxHolder(uint32_t box) = 0;
};

}  // namespace host::local
