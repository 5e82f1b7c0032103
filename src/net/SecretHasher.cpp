/*
 * Runs libsodium's password hashing on one worker thread fed by a bounded queue. Hash and Verify
 * both go through Push, which adds a job under _mutex and wakes Work; Work takes jobs in order,
 * computes with the lock released and posts the result to _io. The queue and _stop are shared
 * between threads, so both are touched only under _mutex.
 */
#include "net/SecretHasher.h"

#include <sodium.h>
#include <spdlog/spdlog.h>

#include <stdexcept>

namespace net {

namespace {

// The static runs sodium_init once even when threads arrive together; after a failure each later
// call throws again.
void InitSodium() {
    static const bool ok = sodium_init() >= 0;
    if (!ok) throw std::runtime_error("libsodium cannot be started");
}

}  // namespace

std::optional<HashCost> ParseHashCost(std::string_view text) {
    if (text == "min") return HashCost::MIN;
    if (text == "interactive") return HashCost::INTERACTIVE;
    return std::nullopt;
}

std::string SecretHasher::HashNow(std::string_view secret, HashCost cost) {
    InitSodium();
    const bool min = cost == HashCost::MIN;
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, secret.data(), secret.size(),
                          min ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          min ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0) {
        spdlog::error("net: a secret could not be hashed (out of memory?)");
        return {};
    }
    return out;
}

bool SecretHasher::VerifyNow(std::string_view secret, const std::string& hash) {
    InitSodium();
    return crypto_pwhash_str_verify(hash.c_str(), secret.data(), secret.size()) == 0;
}

SecretHasher::SecretHasher(asio::io_context& io, HashCost cost, size_t maxQueued)
    : _io(io), _cost(cost), _maxQueued(maxQueued) {
    // Fails here, on the creator's thread: thrown first inside Work, the exception would end the
    // process.
    InitSodium();
    _worker = std::thread([this] { Work(); });
}

SecretHasher::~SecretHasher() {
    {
        std::lock_guard lock(_mutex);
        // Set under the lock, so the worker cannot test the old value and then sleep through the
        // wake below.
        _stop = true;
        _jobs.clear();
    }
    _wake.notify_all();
    _worker.join();
}

bool SecretHasher::Hash(std::string secret, std::function<void(std::string)> done) {
    return Push({std::move(secret), {}, std::move(done), {}});
}

bool SecretHasher::Verify(std::string secret, std::string hash, std::function<void(bool)> done) {
    // Work takes an empty hash as a request to make one, and would then call the hashed handler,
    // which a check leaves unset.
    if (hash.empty()) return false;
    return Push({std::move(secret), std::move(hash), {}, std::move(done)});
}

size_t SecretHasher::Queued() const {
    std::lock_guard lock(_mutex);
    return _jobs.size();
}

bool SecretHasher::Push(Job job) {
    {
        std::lock_guard lock(_mutex);
        // The job being worked on is not counted: with _maxQueued 2, one runs, two wait and a
        // fourth is refused.
        if (_jobs.size() >= _maxQueued) return false;
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
    return true;
}

void SecretHasher::Work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _stop || !_jobs.empty(); });
            if (_stop) return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
        }
        if (job.hash.empty()) {
            std::string hash = HashNow(job.secret, _cost);
            sodium_memzero(job.secret.data(), job.secret.size());
            // The closure holds no pointer to this hasher, so a result already posted can still
            // run after the destructor.
            asio::post(_io, [done = std::move(job.hashed), hash = std::move(hash)]() mutable {
                done(std::move(hash));
            });
        } else {
            const bool right = VerifyNow(job.secret, job.hash);
            sodium_memzero(job.secret.data(), job.secret.size());
            asio::post(_io, [done = std::move(job.verified), right] { done(right); });
        }
    }
}

}  // namespace net
