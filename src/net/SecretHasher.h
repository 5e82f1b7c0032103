// Account secrets hashed and checked away from the server's I/O thread. A hash is libsodium's
// crypto_pwhash_str (argon2id, salted, with its costs written into it), slow on purpose: a
// worker thread of its own makes and checks them, and each result is posted back to the
// io_context, whose thread runs the caller's handler. Other connections are served meanwhile.
//
// The cost: INTERACTIVE (libsodium's interactive limits: a fraction of a second and 64 MiB a
// hash) for people; MIN (the least it allows) for tests and swarms. A check follows the costs
// written in the hash it checks. At most `maxQueued` jobs wait: past that a job is refused at
// once, so a flood of logins cannot grow the queue without bound.
//
//   SecretHasher hasher(io, HashCost::INTERACTIVE);
//   hasher.Hash(secret, [](std::string hash) { ... });          // on io's thread; "" if it failed
//   hasher.Verify(secret, hash, [](bool right) { ... });
#pragma once

#include <asio.hpp>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace net {

enum class HashCost { MIN, INTERACTIVE };

// "min" or "interactive"; nothing for another word.
std::optional<HashCost> ParseHashCost(std::string_view text);

class SecretHasher {
public:
    SecretHasher(asio::io_context& io, HashCost cost, size_t maxQueued = 256);
    // Stops the worker after the job it is on; handlers of jobs not done never run.
    ~SecretHasher();
    SecretHasher(const SecretHasher&) = delete;
    SecretHasher& operator=(const SecretHasher&) = delete;

    // False when the queue is full (the handler never runs).
    bool Hash(std::string secret, std::function<void(std::string hash)> done);
    bool Verify(std::string secret, std::string hash, std::function<void(bool right)> done);
    size_t Queued() const;

    // The same on the calling thread (tests, tools).
    static std::string HashNow(std::string_view secret, HashCost cost);
    static bool VerifyNow(std::string_view secret, const std::string& hash);

private:
    struct Job {
        std::string secret;
        std::string hash;  // empty: make one
        std::function<void(std::string)> hashed;
        std::function<void(bool)> verified;
    };
    bool Push(Job job);
    void Work();

    asio::io_context& _io;
    const HashCost _cost;
    const size_t _maxQueued;
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Job> _jobs;
    bool _stop = false;
    std::thread _worker;
};

}  // namespace net
