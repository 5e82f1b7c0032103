// The server's accounts: whoever proved a nickname first holds it. Each account has a secret the
// client gives in its HELLO; the first login of a nickname (or of a user on record from before
// secrets were kept) claims the account with it, later logins must prove it. Only a slow salted
// hash is kept (SecretHasher), in the users' record's `secrets` table when the server keeps one,
// else in memory for the run. Failed logins are slowed per address and per nickname
// (LoginThrottle). The nicknames the server has seen, to their user ids, are remembered up to a
// bound: past it, the least recently seen that nobody holds now are forgotten (on record they
// are found again; without a record such a user is new next time).
//
// Main (I/O) thread only; hashing happens on the hasher's worker.
#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <string>
#include <unordered_map>

#include "local/UserStore.h"
#include "net/LoginThrottle.h"
#include "net/SecretHasher.h"
#include "wire/HostEnums.h"

namespace net {

struct AccountOptions {
    HashCost hashCost = HashCost::INTERACTIVE;
    // Many people may share an address (a house, a school): it gets more tries than one nickname.
    ThrottleOptions byAddress{.freeFailures = 10};
    ThrottleOptions byNick{.freeFailures = 3};
    size_t maxKnownNicks = 20000;
    size_t maxQueuedHashes = 64;  // at interactive cost (~0.12 s a hash), within the handshake time
};

class Accounts {
public:
    enum class Proof {
        RIGHT,       // the secret is the account's (or has just claimed it)
        WRONG,       // the account has another secret
        BUSY,        // too many logins are being checked: try later
        UNREADABLE,  // the record could not be read or written
    };

    Accounts(asio::io_context& io, const AccountOptions& options, host::local::UserStore* store);

    // The user id a nickname had this run (0: none known); it counts as seen now.
    host::UserId Find(const std::string& nick);
    // The nickname is the user's; past the bound the least recently seen nickname whose user
    // `held` says nobody holds is forgotten.
    void Remember(const std::string& nick, host::UserId id, const std::function<bool(host::UserId)>& held);
    size_t KnownCount() const { return _known.size(); }

    // Seconds a login of the nickname from the address must still wait (0: it may try).
    double Wait(const std::string& address, const std::string& nick, double now) const;
    void Failed(const std::string& address, const std::string& nick, double now);
    void Succeeded(const std::string& nick) { _byNick.Forget(nick); }

    // Checks the secret against user id's account, claiming the account when it has none yet;
    // `done` runs later on the io_context's thread (never inside this call), `claimed` true when
    // this login set the account's secret.
    void Prove(host::UserId id, std::string secret, std::function<void(Proof, bool claimed)> done);

private:
    using Done = std::function<void(Proof, bool)>;
    void Check(host::UserId id, std::string secret, Done done, int round);
    void Claim(host::UserId id, std::string secret, std::string hash, Done done, int round);
    // The stored hash: "" none, nothing when unreadable.
    std::optional<std::string> Stored(host::UserId id);
    // Later, on the io thread: a handler never runs inside the call that asked for it.
    void Later(Done done, Proof proof, bool claimed = false);

    asio::io_context& _io;
    AccountOptions _options;
    host::local::UserStore* _store;
    LoginThrottle _byAddress;
    LoginThrottle _byNick;
    struct Known {
        host::UserId id = 0;
        std::list<std::string>::iterator order;
    };
    std::map<std::string, Known> _known;
    std::list<std::string> _order;                          // most recently seen first
    std::unordered_map<host::UserId, std::string> _hashes;  // without a record
    SecretHasher _hasher;                                   // last: stopped first
};

}  // namespace net
