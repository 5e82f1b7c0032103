/*
 * Keeps one failure record per key, on a clock the caller supplies as now. A record whose last
 * failure is forgetSeconds old counts as absent, even while it still takes up a place in the map.
 */
#include "net/LoginThrottle.h"

#include <algorithm>
#include <cmath>

namespace net {

double LoginThrottle::Wait(const std::string& key, double now) const {
    auto it = _keys.find(key);
    if (it == _keys.end() || now - it->second.last >= _options.forgetSeconds) return 0;
    return std::max(0.0, it->second.until - now);
}

void LoginThrottle::Fail(const std::string& key, double now) {
    auto it = _keys.find(key);
    if (it == _keys.end()) {
        MakeRoom(now);
        it = _keys.emplace(key, Count{}).first;
    } else if (now - it->second.last >= _options.forgetSeconds) {
        it->second = {};
    }
    Count& c = it->second;
    ++c.failures;
    c.last = now;
    if (c.failures > _options.freeFailures) {
        // With the default options the fourth failure waits 2 s (steps 0), the fifth 4 s, and the
        // twelfth reaches maxWait. The cap of 30 keeps exp2 small however many failures pile up.
        const double steps = std::min(30.0, double(c.failures - _options.freeFailures - 1));
        c.until = now + std::min(_options.maxWait, _options.firstWait * std::exp2(steps));
    }
}

void LoginThrottle::MakeRoom(double now) {
    if (_keys.size() < _options.maxKeys) return;
    std::erase_if(_keys, [&](const auto& k) { return now - k.second.last >= _options.forgetSeconds; });
    // Goes below maxKeys so that the insert Fail makes next still fits; the empty test ends the
    // loop when maxKeys is 0.
    while (!_keys.empty() && _keys.size() >= _options.maxKeys) {
        auto oldest = std::min_element(_keys.begin(), _keys.end(), [](const auto& a, const auto& b) {
            return a.second.last < b.second.last;
        });
        _keys.erase(oldest);
    }
}

}  // namespace net
