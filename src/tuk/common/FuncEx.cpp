/*
 * Keeps a process-wide set of requested module keys, runs list operations on tables whose
 * positions count from 1, passes card vectors to the packet reader and writer, and shortens names
 * and numbers for display. requireEx adds to the set before loading, and unRequireEx drains it to
 * forget those modules. The list operations take their arguments through whole and listOf, which
 * turn odd input into 0 or a new table instead of failing. Display text is measured by splitUtf8
 * and cut, never rounded up.
 */
#include "tuk/common/FuncEx.h"

#include "wire/GameOpcode.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "tuk/common/Log.h"

namespace tuk {

// ---- module registry -------------------------------------------------------------------

namespace {
std::set<std::string, std::less<>>& record() {
    static std::set<std::string, std::less<>> keys;
    return keys;
}
}  // namespace

FuncEx::FuncEx() {
    // Touching the set here creates it with the module rather than at the first requireEx.
    record();
}

ModulePtr requireEx(const Value& modname) {
    if (isEmpty(modname)) {
        LogError("requireEx:modname:%s", modname);
        return nullptr;
    }
    const std::string key = tostring(modname);
    // Recorded before loading, so a key whose load throws is still passed to ForgetModule later.
    record().insert(key);
    return require(key);
}

void unRequireEx() {
    // Taken out of the record before forgetting, so a release that loads again cannot disturb it.
    auto keys = std::move(record());
    // A moved-from set has no guaranteed content, so it is emptied explicitly. Keys recorded while
    // the loop runs stay for the next call.
    record().clear();
    for (const auto& key : keys) ForgetModule(key);
}

const std::set<std::string, std::less<>>& requireRecord() {
    return record();
}

// ---- lists ---------------------------------------------------------------------------------

namespace {

// Rounded to the nearest whole number, halves upward; 0 for anything but a number.
int64_t whole(const Value& v) {
    if (!v.isNumber()) return 0;
    double d = v.toNumber();
    if (std::isnan(d)) return 0;
    // Not floor(d + 0.5): that sum rounds up to 1 for the double just below one half.
    const double below = std::floor(d);
    // 2.5 has below 2 and a remainder of 0.5, giving 3; -2.5 has below -3 and the same remainder,
    // giving -2.
    d = d - below >= 0.5 ? below + 1 : below;
    // Casting a double outside the int64_t range is undefined, so larger values, infinities
    // included, are clamped just inside it.
    constexpr double lim = 9.0e18;
    if (d >= lim) return static_cast<int64_t>(lim);
    if (d <= -lim) return -static_cast<int64_t>(lim);
    return static_cast<int64_t>(d);
}

// An existing table is returned itself, so changes reach the caller's table; a new one is
// reachable only through the return value.
TablePtr listOf(const Value& t) {
    TablePtr table = t.toTable();
    return table ? table : Value::NewTable();
}

}  // namespace

namespace TableEx {

TablePtr New(const Value& t, const Value& t_begin, const Value& t_end) {
    TablePtr src = listOf(t);
    auto out = Value::NewTable();
    const int64_t len = static_cast<int64_t>(src->list.size());
    // For three elements, positions 2 to 9 become 2 to 3. A missing end counts as 0 and gives an
    // empty table. Named fields are not copied.
    const int64_t last = std::min(whole(t_end), len);
    for (int64_t pos = std::max<int64_t>(whole(t_begin), 1); pos <= last; ++pos)
        out->list.push_back(src->list[static_cast<size_t>(pos - 1)]);
    return out;
}

TablePtr clear(const Value& t) {
    TablePtr table = listOf(t);
    table->list.clear();
    table->fields.clear();
    return table;
}

TablePtr push_back(const Value& t, const Value& v) {
    TablePtr table = listOf(t);
    if (!v.isNil()) table->list.push_back(v);
    return table;
}

Value pop_back(const Value& t) {
    TablePtr table = listOf(t);
    if (table->list.empty()) return {};
    Value last = std::move(table->list.back());
    table->list.pop_back();
    return last;
}

TablePtr assign(const Value& t, const Value& n, const Value& v) {
    // clear also drops the named fields, even when no element is then added.
    TablePtr table = clear(t);
    const int64_t count = whole(n);
    if (!v.isNil() && count > 0) table->list.assign(static_cast<size_t>(count), v);
    return table;
}

TablePtr resize(const Value& t, const Value& n, const Value& v) {
    TablePtr table = listOf(t);
    const int64_t len = static_cast<int64_t>(table->list.size());
    const int64_t count = whole(n);
    if (count > len) {
        // With no value to fill in, a list of 3 asked to grow to 5 stays at 3.
        if (!v.isNil()) table->list.resize(static_cast<size_t>(count), v);
    } else if (count < len) {
        table->list.resize(static_cast<size_t>(std::max<int64_t>(count, 0)));
    }
    return table;
}

Value front(const Value& t) {
    TablePtr table = t.toTable();
    return table && !table->list.empty() ? table->list.front() : Value{};
}

Value back(const Value& t) {
    TablePtr table = t.toTable();
    return table && !table->list.empty() ? table->list.back() : Value{};
}

}  // namespace TableEx

// ---- card vectors on packets ---------------------------------------------------------------

CardVector& ar_out_vet(host::ByteArchive& ar, CardVector& t) {
    GameWire::ReadCards(ar, t);
    return t;
}

const CardVector& ar_in_vet(host::ByteArchive& ar, const CardVector& t) {
    GameWire::WriteCards(ar, t);
    return t;
}

// ---- text ----------------------------------------------------------------------------------

namespace {

// Byte offset and byte length in the text, and the display width.
struct Utf8Char {
    size_t pos;
    size_t len;
    int width;
};

// Splits by lead bytes: 0x01-0x7F one byte of width 1; 0xC0-0xDF, 0xE0-0xEF, 0xF0-0xF7 lead two,
// three and four bytes of width 2. Other bytes start no character and are passed over. A
// character cut short by the end of the text keeps the bytes that are there.
std::vector<Utf8Char> splitUtf8(std::string_view s) {
    std::vector<Utf8Char> chars;
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        size_t len = 0;
        if (c >= 0x01 && c <= 0x7F)
            len = 1;
        else if (c >= 0xC0 && c <= 0xDF)
            len = 2;
        else if (c >= 0xE0 && c <= 0xEF)
            len = 3;
        else if (c >= 0xF0 && c <= 0xF7)
            len = 4;
        if (len == 0) {
            ++i;
            continue;
        }
        // The clamp keeps a truncated last character inside the text. Following bytes are not
        // checked to be continuation bytes.
        len = std::min(len, s.size() - i);
        chars.push_back({i, len, c <= 0x7F ? 1 : 2});
        i += len;
    }
    return chars;
}

// Takes a whole, non-negative count of tenths: 12 gives "1.2" and 10 gives "1". The buffer has
// room for the roughly 309 digits of the largest double.
std::string oneDecimal(double tenths) {
    char buf[400];
    const double wholePart = std::floor(tenths / 10);
    const int digit = static_cast<int>(std::fmod(tenths, 10));
    if (digit != 0)
        std::snprintf(buf, sizeof buf, "%.0f.%d", wholePart, digit);
    else
        std::snprintf(buf, sizeof buf, "%.0f", wholePart);
    return buf;
}

}  // namespace

std::optional<std::string> GetShortName(std::optional<std::string_view> sName, int nMaxCount,
                                        std::optional<int> nShowCount) {
    if (!sName) return std::nullopt;
    const int showCount = nShowCount.value_or(nMaxCount - 3);
    const auto chars = splitUtf8(*sName);
    long total = 0;
    for (const auto& ch : chars) total += ch.width;
    if (total <= nMaxCount) return std::string(*sName);
    std::string shortName;
    long width = 0;
    for (const auto& ch : chars) {
        shortName.append(sName->substr(ch.pos, ch.len));
        width += ch.width;
        // Tested after appending, so the cut may pass showCount by one column: ten wide characters
        // with the defaults stop at the fifth, width 10 against 9.
        if (width >= showCount) break;
    }
    return shortName + "..";
}

std::string GetSimpleNumber(const Value& number) {
    double n = number.toNumber(0);
    if (!std::isfinite(n)) n = 0;
    const double a = std::fabs(n);
    std::string text;
    if (a < 1e4) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.14g", a);
        text = buf;
    } else if (a < 1e7) {
        text = oneDecimal(std::floor(a / 1e3)) + "万";
    } else if (a < 1e8) {
        // From ten million up the decimal is dropped: 12345678 gives "1234万".
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.0f", std::floor(a / 1e4));
        text = std::string(buf) + "万";
    } else {
        text = oneDecimal(std::floor(a / 1e7)) + "亿";
    }
    // The sign is added after cutting the magnitude, so negatives are cut toward zero: -12345
    // gives "-1.2万".
    return n < 0 ? "-" + text : text;
}

}  // namespace tuk
