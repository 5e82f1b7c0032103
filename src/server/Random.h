// The server's random numbers: a small seeded generator whose sequence is fixed by this file
// alone (not by the standard library's distributions, which differ between library versions), so
// that a seed replays the same deals on every build and every machine.
#pragma once

#include <cstdint>
#include <limits>

namespace server {

// SplitMix64: one 64-bit word of state, every seed (0 included) gives a full-period sequence.
class Random {
public:
    explicit Random(uint64_t seed) : _state(seed) {}

    uint64_t Next() {
        uint64_t z = (_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Uniform in [0, n) for n > 0, without the bias of a plain modulo: draws that fall in the
    // short last stretch of the 64-bit range are drawn again.
    uint32_t Below(uint32_t n) {
        const uint64_t limit =
            std::numeric_limits<uint64_t>::max() - std::numeric_limits<uint64_t>::max() % n;
        uint64_t x;
        do x = Next();
        while (x >= limit);
        return static_cast<uint32_t>(x % n);
    }

    // Fisher-Yates: every order of the items is equally likely.
    template <typename T>
    void Shuffle(T* items, uint32_t count) {
        for (uint32_t i = count; i > 1; --i) {
            uint32_t j = Below(i);
            T t = items[i - 1];
            items[i - 1] = items[j];
            items[j] = t;
        }
    }

    // Two words folded into one seed: the seed of round `index` of a table seeded with `seed`.
    static uint64_t Mix(uint64_t seed, uint64_t index) {
        Random r(seed ^ (index * 0xD1B54A32D192ED03ull));
        return r.Next();
    }

private:
    uint64_t _state;
};

}  // namespace server
