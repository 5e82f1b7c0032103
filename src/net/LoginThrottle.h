// Failed logins counted by key (an address, a nickname), so that secrets cannot be guessed at
// speed: after `freeFailures` failures each further one makes the key wait, twice as long each
// time up to `maxWait`; while it waits every try is refused at once (and not counted). A key
// without a failure for `forgetSeconds` starts afresh. At most `maxKeys` keys are kept: past that
// the ones that failed longest ago go first, so a flood of keys costs bounded memory.
//
//   LoginThrottle t({.freeFailures = 3});
//   if (double w = t.Wait(address, now); w > 0) ...refuse: wait w seconds
//   t.Fail(address, now);
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>

namespace net {

struct ThrottleOptions {
    unsigned freeFailures = 3;
    double firstWait = 2;  // seconds, after the first failure past the free ones
    double maxWait = 300;  // seconds
    double forgetSeconds = 900;
    size_t maxKeys = 4096;
};

class LoginThrottle {
public:
    explicit LoginThrottle(ThrottleOptions options) : _options(options) {}

    // Seconds the key must still wait before it may try again; 0 when it may.
    double Wait(const std::string& key, double now) const;
    void Fail(const std::string& key, double now);
    // A success: the key starts afresh.
    void Forget(const std::string& key) { _keys.erase(key); }
    size_t Size() const { return _keys.size(); }

private:
    struct Count {
        unsigned failures = 0;
        double last = 0;   // the last failure
        double until = 0;  // no try before this
    };
    void MakeRoom(double now);

    ThrottleOptions _options;
    std::unordered_map<std::string, Count> _keys;
};

}  // namespace net
