/*
 * Rewrites text one UTF-8 sequence at a time: Decode measures and checks the sequence, Hidden
 * picks out code points that would not show, and Escaped copies the bytes or writes an escape in
 * their place.
 */
#include "engine/LogText.h"

#include <fmt/format.h>

namespace engine {

namespace {

// The length of the well-formed UTF-8 sequence at s[i], and its code point; 0 when malformed.
size_t Decode(std::string_view s, size_t i, char32_t& cp) {
    const auto c = static_cast<unsigned char>(s[i]);
    // The lead byte alone gives the length; a stray continuation byte such as 0x80 fits no pattern
    // and gives 0.
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < len; ++k) {
        const auto cc = static_cast<unsigned char>(s[i + k]);
        if ((cc >> 6) != 0x2) return 0;
        cp = (cp << 6) | (cc & 0x3F);
    }
    // The smallest code point each length may carry: C0 AF decodes to 0x2F, below 0x80, so this
    // overlong slash is refused.
    static constexpr char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

bool Hidden(char32_t cp) {
    return (cp >= 0x80 && cp <= 0x9F) || cp == 0xAD || (cp >= 0x200B && cp <= 0x200F) ||
           (cp >= 0x2028 && cp <= 0x202E) || (cp >= 0x2060 && cp <= 0x206F) || cp == 0xFEFF ||
           (cp >= 0xFFF9 && cp <= 0xFFFB);
}

}  // namespace

std::string Escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        char32_t cp = 0;
        const size_t len = Decode(text, i, cp);
        if (len == 0) {
            // Only one byte is consumed, so decoding resumes at the next one: E2 28 A1 becomes
            // \xe2(\xa1.
            out += fmt::format("\\x{:02x}", c);
            ++i;
            continue;
        }
        // Doubled so that a backslash in the text cannot be taken for the start of an escape.
        if (cp == '\\') {
            out += "\\\\";
        } else if (cp == '\n') {
            out += "\\n";
        } else if (cp == '\r') {
            out += "\\r";
        } else if (cp == '\t') {
            out += "\\t";
        } else if (cp < 0x20 || cp == 0x7F) {
            out += fmt::format("\\x{:02x}", static_cast<unsigned>(cp));
        } else if (Hidden(cp)) {
            out += fmt::format("\\u{{{:04x}}}", static_cast<unsigned>(cp));
        } else {
            out.append(text.substr(i, len));
        }
        i += len;
    }
    return out;
}

}  // namespace engine
