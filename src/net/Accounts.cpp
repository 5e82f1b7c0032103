/*
 * Remembers which user id a nickname has and decides whether a login's secret opens that account,
 * claiming it when no hash is kept yet. Prove enters Check, which has the hasher either verify the
 * secret against the stored hash or make a new hash for Claim. Hashes live in the store when there
 * is one, else in _hashes. _known and _order hold the same nicknames and must change together,
 * since each map entry keeps its list position.
 */
#include "net/Accounts.h"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace net {

Accounts::Accounts(asio::io_context& io, const AccountOptions& options, host::local::UserStore* store)
    : _io(io),
      _options(options),
      _store(store),
      _byAddress(options.byAddress),
      _byNick(options.byNick),
      _hasher(io, options.hashCost, options.maxQueuedHashes) {}

host::UserId Accounts::Find(const std::string& nick) {
    auto it = _known.find(nick);
    if (it == _known.end()) return 0;
    _order.splice(_order.begin(), _order, it->second.order);
    return it->second.id;
}

void Accounts::Remember(const std::string& nick, host::UserId id,
                        const std::function<bool(host::UserId)>& held) {
    // A known nickname takes the given id and moves to the front; the map has not grown, so
    // nothing is trimmed.
    if (auto it = _known.find(nick); it != _known.end()) {
        it->second.id = id;
        _order.splice(_order.begin(), _order, it->second.order);
        return;
    }
    _order.push_front(nick);
    _known[nick] = {id, _order.begin()};
    // From the least recently seen; one held now stays (there are never more of those than
    // people on the server).
    for (auto it = std::prev(_order.end()); _known.size() > _options.maxKnownNicks && it != _order.begin();) {
        // The walk stops at the front, so the nickname just added stays even when all older ones
        // are held and the map remains over its bound.
        auto k = _known.find(*it);
        if (held(k->second.id)) {
            --it;
            continue;
        }
        _hashes.erase(k->second.id);
        _known.erase(k);
        it = std::prev(_order.erase(it));
    }
}

double Accounts::Wait(const std::string& address, const std::string& nick, double now) const {
    return std::max(_byAddress.Wait(address, now), _byNick.Wait(nick, now));
}

void Accounts::Failed(const std::string& address, const std::string& nick, double now) {
    _byAddress.Fail(address, now);
    _byNick.Fail(nick, now);
}

std::optional<std::string> Accounts::Stored(host::UserId id) {
    if (_store) return _store->SecretHash(id);
    auto it = _hashes.find(id);
    // An empty string means no secret is set and lets Check start a claim.
    return it == _hashes.end() ? std::string() : it->second;
}

void Accounts::Later(Done done, Proof proof, bool claimed) {
    asio::post(_io, [done = std::move(done), proof, claimed] { done(proof, claimed); });
}

void Accounts::Prove(host::UserId id, std::string secret, Done done) {
    Check(id, std::move(secret), std::move(done), 0);
}

// round is 0 from Prove and 1 after a lost claim. The second pass verifies against the winner's
// hash; if there is still none, it ends as UNREADABLE instead of hashing and claiming again
// without end.
void Accounts::Check(host::UserId id, std::string secret, Done done, int round) {
    const std::optional<std::string> stored = Stored(id);
    if (!stored) return Later(std::move(done), Proof::UNREADABLE);
    if (!stored->empty()) {
        auto verified = [done](bool right) { done(right ? Proof::RIGHT : Proof::WRONG, false); };
        if (!_hasher.Verify(std::move(secret), *stored, verified)) Later(std::move(done), Proof::BUSY);
        return;
    }
    if (round > 0) {
        // A claim refused with no hash to be found: the record would not take it.
        spdlog::error("net: user {}'s secret can be neither set nor read", id);
        return Later(std::move(done), Proof::UNREADABLE);
    }
    auto hashed = [this, id, secret, done, round](std::string hash) mutable {
        if (hash.empty()) return done(Proof::BUSY, false);
        Claim(id, std::move(secret), std::move(hash), std::move(done), round + 1);
    };
    if (!_hasher.Hash(secret, std::move(hashed))) Later(std::move(done), Proof::BUSY);
}

void Accounts::Claim(host::UserId id, std::string secret, std::string hash, Done done, int round) {
    // try_emplace inserts only when the id has no hash, so the first claim wins here as well.
    const bool claimed = _store ? _store->ClaimSecret(id, hash) : _hashes.try_emplace(id, hash).second;
    if (claimed) {
        spdlog::info("net: user {} claimed its account", id);
        return done(Proof::RIGHT, true);
    }
    // Another login (here, or another server on the record) claimed it first: the secret must
    // be that one's.
    Check(id, std::move(secret), std::move(done), round);
}

}  // namespace net
