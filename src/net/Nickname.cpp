/*
 * Turns a raw nickname into its stored form, or into a refusal with one text for the client and
 * one for the log. Cleaning and normalising come first, so the checks that follow judge the very
 * string that is returned.
 */
#include "net/Nickname.h"

#include <utf8proc.h>

#include <cstdlib>

#include "net/Frames.h"

namespace net {

namespace {

constexpr const char* STRING_NICK_EMPTY = "昵称不可用。";
constexpr const char* STRING_NICK_HIDDEN = "昵称不能含有控制字符或不可见字符。";
constexpr const char* STRING_NICK_SPACES = "昵称不能只有空格。";
constexpr const char* STRING_NICK_BOT = "该昵称属于机器人，请换一个。";

// utf8proc_NFC reads up to the terminating NUL and returns a malloc'd string, hence std::free. It
// gives null on invalid UTF-8; that becomes an empty string here, which CheckNick refuses as an
// empty nickname.
std::string Nfc(const std::string& text) {
    utf8proc_uint8_t* out = utf8proc_NFC(reinterpret_cast<const utf8proc_uint8_t*>(text.c_str()));
    if (!out) return {};
    std::string s(reinterpret_cast<const char*>(out));
    std::free(out);
    return s;
}

// Characters that do not show as themselves: controls, format characters (zero-width joiners,
// direction marks and overrides), surrogates, private use, unassigned, line and paragraph breaks.
bool Hidden(utf8proc_category_t c) {
    switch (c) {
        case UTF8PROC_CATEGORY_CC:
        case UTF8PROC_CATEGORY_CF:
        case UTF8PROC_CATEGORY_CS:
        case UTF8PROC_CATEGORY_CO:
        case UTF8PROC_CATEGORY_CN:
        case UTF8PROC_CATEGORY_ZL:
        case UTF8PROC_CATEGORY_ZP:
            return true;
        default:
            return false;
    }
}

}  // namespace

NickCheck CheckNick(std::string_view raw) {
    std::string nick = Nfc(CleanNick(raw));
    // The normal form may be longer than the cleaned text; cut, it is normalised again.
    if (nick.size() > kMaxNickBytes) nick = Nfc(CleanText(nick, kMaxNickBytes));
    if (nick.empty()) return {{}, STRING_NICK_EMPTY, "an empty nickname"};
    bool onlySpaces = true;
    const auto* p = reinterpret_cast<const utf8proc_uint8_t*>(nick.data());
    for (size_t i = 0; i < nick.size();) {
        utf8proc_int32_t cp = 0;
        const auto n = utf8proc_iterate(p + i, static_cast<utf8proc_ssize_t>(nick.size() - i), &cp);
        // A negative n means bad UTF-8. Stopping at 0 as well ensures that i advances on each
        // pass.
        if (n <= 0) return {{}, STRING_NICK_EMPTY, "a nickname that is not UTF-8"};
        i += static_cast<size_t>(n);
        const utf8proc_category_t c = utf8proc_category(cp);
        if (Hidden(c)) return {{}, STRING_NICK_HIDDEN, "a nickname with a control or format character"};
        // ZS is Unicode's space separator category, so an ideographic space counts like an ASCII
        // one. A single other character clears the flag for good.
        onlySpaces = onlySpaces && c == UTF8PROC_CATEGORY_ZS;
    }
    if (onlySpaces) return {{}, STRING_NICK_SPACES, "a nickname of spaces only"};
    if (IsBotNick(nick)) return {{}, STRING_NICK_BOT, "a bot's nickname"};
    return {nick, {}, {}};
}

// Four bytes is the shortest match: "Bot7" and "BOT12" are bot names, "bot" and "bot1a" are not.
bool IsBotNick(std::string_view nick) {
    if (nick.size() < 4) return false;
    // Setting bit 0x20 turns an ASCII capital into its small letter, so either case matches.
    for (size_t i = 0; i < 3; ++i)
        if ((nick[i] | 0x20) != "bot"[i]) return false;
    for (size_t i = 3; i < nick.size(); ++i)
        if (nick[i] < '0' || nick[i] > '9') return false;
    return true;
}

}  // namespace net
