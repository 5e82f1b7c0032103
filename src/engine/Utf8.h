// UTF-8 helpers for text lengths and limits. Text fields count characters, not bytes ("at most
// 35 characters" of Chinese is 105 bytes). Malformed bytes never throw: every byte that is not a
// continuation byte starts a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace engine::utf8 {

inline bool isContinuation(unsigned char c) {
    return (c & 0xC0) == 0x80;
}

inline size_t length(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s) n += isContinuation(c) ? 0 : 1;
    return n;
}

// The byte offset at which character number `chars` starts (or s.size()).
inline size_t offsetOf(std::string_view s, size_t chars) {
    size_t i = 0;
    for (; i < s.size(); ++i) {
        if (!isContinuation(static_cast<unsigned char>(s[i]))) {
            if (chars == 0) return i;
            --chars;
        }
    }
    return s.size();
}

// The first maxChars characters of s.
inline std::string truncate(std::string_view s, size_t maxChars) {
    return std::string(s.substr(0, offsetOf(s, maxChars)));
}

// Removes the last character (all its bytes).
inline void popBack(std::string& s) {
    while (!s.empty()) {
        const unsigned char c = static_cast<unsigned char>(s.back());
        s.pop_back();
        if (!isContinuation(c)) break;
    }
}

}  // namespace engine::utf8
