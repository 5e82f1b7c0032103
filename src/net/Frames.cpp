/*
 * Turns messages into length-prefixed frames and back, driven by the field table
 * fields::kMessages. Each table entry has a function that takes a visitor and a message: with a
 * Writer it appends the fields to a buffer, with a Reader it fills them from a payload, so both
 * directions share one field order. Compile-time arrays built from the table lead from a message's
 * variant index to its type byte, name, reader and writer, and from a type byte back to the index.
 * For incoming data, FrameReader::Feed gathers stream bytes, and Next waits for a complete frame
 * and passes its payload to DecodePayload. Writer and Reader must keep matching method names and
 * argument lists, since the table calls either.
 */
#include "net/Frames.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "net/FrameFields.h"

namespace net {

namespace {

// A fault in a payload, thrown by the reader and turned into a DecodeError.
struct Bad : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Clamps to 0..10000, the range Reader::fleeRate accepts, and rounds to the nearest hundredth:
// 12.34 per cent becomes 1234.
uint16_t FleeHundredths(double rate) {
    // Written as a negation so that NaN, which compares false with everything, also gives 0 and
    // never reaches lround.
    if (!(rate > 0)) return 0;
    if (rate >= 100) return 10000;
    return static_cast<uint16_t>(std::lround(rate * 100));
}

// The visitor that writes a message's fields (FrameFields.h names the kinds).
class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : _out(out) {}
    void u8(uint8_t v) { _out.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    // The halves are taken from an unsigned copy, low half first; -1 goes out as eight 0xFF bytes.
    void i64(int64_t v) {
        const auto u = static_cast<uint64_t>(v);
        u32(static_cast<uint32_t>(u));
        u32(static_cast<uint32_t>(u >> 32));
    }
    void boolean(bool v, const char*) { u8(v ? 1 : 0); }
    // The bound and the name are unused here; they are taken so that one call in the field table
    // fits both visitors.
    template <class E>
    void byteUpTo(E v, uint8_t, const char*) {
        u8(static_cast<uint8_t>(v));
    }
    template <class E, class Allowed>
    void byteWhere(E v, uint8_t, const char*, Allowed, const char*) {
        u8(static_cast<uint8_t>(v));
    }
    // Texts are cut to their limit so that the frame is one the reader takes.
    void str8(std::string_view s, size_t limit, const char*) {
        // Cleaning can shorten the text, so the length is taken from the result. The cap of 0xFF
        // keeps that length within its single byte.
        const std::string t = CleanText(s, std::min<size_t>(limit, 0xFF));
        u8(static_cast<uint8_t>(t.size()));
        bytes({reinterpret_cast<const uint8_t*>(t.data()), t.size()});
    }
    void str16(std::string_view s, size_t limit, const char*) {
        const std::string t = CleanText(s, std::min<size_t>(limit, 0xFFFF));
        u16(static_cast<uint16_t>(t.size()));
        bytes({reinterpret_cast<const uint8_t*>(t.data()), t.size()});
    }
    // A secret is never cleaned, only cut to its limit.
    void lastBytes8(std::string_view s, size_t limit, const char*) {
        // Cut at a byte, not at a character boundary, since a secret may be any bytes.
        const size_t n = std::min({s.size(), limit, size_t{0xFF}});
        u8(static_cast<uint8_t>(n));
        bytes({reinterpret_cast<const uint8_t*>(s.data()), n});
    }
    void token(const Token& t) { bytes(t); }
    void flags(bool bit0, bool bit1, const char*) {
        u8(static_cast<uint8_t>((bit0 ? 1 : 0) | (bit1 ? 2 : 0)));
    }
    void fleeRate(double rate) { u16(FleeHundredths(rate)); }
    // Items past the limit are left out. The count is one byte, so a limit must not exceed 255.
    template <class T, class Fields>
    void list8(const std::vector<T>& items, size_t limit, const char*, Fields fields) {
        const size_t n = std::min(items.size(), limit);
        u8(static_cast<uint8_t>(n));
        for (size_t k = 0; k < n; ++k) fields(*this, items[k]);
    }
    // No length is written: Reader::body takes whatever is left of the payload, so a body has to
    // be a message's last field.
    void body(const std::vector<uint8_t>& b) {
        bytes({b.data(), std::min<size_t>(b.size(), host::PacketBody::kMaxSize)});
    }

private:
    void bytes(std::span<const uint8_t> b) { _out.insert(_out.end(), b.begin(), b.end()); }

    std::vector<uint8_t>& _out;
};

// The visitor that reads them into a fresh message, checking each against the end of the payload
// and its limits.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> in) : _in(in) {}
    void u8(uint8_t& x) { x = get8(); }
    void u16(uint16_t& x) { x = get16(); }
    void u32(uint32_t& x) { x = get32(); }
    void i32(int32_t& x) { x = static_cast<int32_t>(get32()); }
    void i64(int64_t& x) {
        // Two statements, because each call advances _pos and the operands of a single expression
        // could be evaluated in either order.
        const uint64_t lo = get32();
        const uint64_t hi = get32();
        x = static_cast<int64_t>(lo | (hi << 32));
    }
    void boolean(bool& x, const char* what) {
        const uint8_t b = get8();
        if (b > 1) throw Bad(fmt::format("{} is {}, not 0 or 1", what, b));
        x = b == 1;
    }
    template <class E>
    void byteUpTo(E& x, uint8_t last, const char* what) {
        const uint8_t b = get8();
        if (b > last) throw Bad(fmt::format("{} {} is outside 0..{}", what, b, last));
        x = static_cast<E>(b);
    }
    template <class E, class Allowed>
    void byteWhere(E& x, uint8_t last, const char* what, Allowed allowed, const char* fault) {
        // The range check comes first, so allowed is asked only about values in 0..last.
        byteUpTo(x, last, what);
        if (!allowed(x)) throw Bad(fmt::format(fmt::runtime(fault), static_cast<int>(x)));
    }
    void str8(std::string& x, size_t limit, const char* what) { x = text(get8(), limit, what); }
    void str16(std::string& x, size_t limit, const char* what) { x = text(get16(), limit, what); }
    // The field may be missing: when the payload has ended, x keeps the value it had. That works
    // only for the last field of a message.
    void lastBytes8(std::string& x, size_t limit, const char* what) {
        if (left() > 0) str8(x, limit, what);
    }
    void token(Token& t) {
        // 16 is the size of Token; the two must change together, as the copy below takes t.size()
        // bytes.
        need(16, "a token");
        std::memcpy(t.data(), _in.data() + _pos, t.size());
        _pos += t.size();
    }
    void flags(bool& bit0, bool& bit1, const char* what) {
        const uint8_t b = get8();
        // Only bits 0 and 1 have a meaning, so 3 is the largest value taken and 4 is refused.
        if (b > 3) throw Bad(fmt::format("{} 0x{:x} carry unknown bits", what, b));
        bit0 = (b & 1) != 0;
        bit1 = (b & 2) != 0;
    }
    void fleeRate(double& rate) {
        const uint16_t flee = get16();
        if (flee > 10000) throw Bad(fmt::format("flee rate {} is over 10000 hundredths", flee));
        rate = flee / 100.0;
    }
    // The count is checked before an element is made, so a payload cannot grow the list past its
    // limit. Each element is default-constructed in place, then filled by fields.
    template <class T, class Fields>
    void list8(std::vector<T>& items, size_t limit, const char* fault, Fields fields) {
        const uint8_t n = get8();
        if (n > limit) throw Bad(fmt::format(fmt::runtime(fault), n, limit));
        for (uint8_t k = 0; k < n; ++k) fields(*this, items.emplace_back());
    }
    void body(std::vector<uint8_t>& b) {
        const size_t limit = host::PacketBody::kMaxSize;
        if (left() > limit) throw Bad(fmt::format("a body of {} bytes is over {}", left(), limit));
        b.assign(_in.begin() + static_cast<ptrdiff_t>(_pos), _in.end());
        _pos = _in.size();
    }
    // Called once a message's fields are read, so that a payload longer than its type needs is
    // refused.
    void end() const {
        if (left() != 0) throw Bad(fmt::format("{} bytes past the end of the message", left()));
    }

private:
    // Cannot wrap below zero: _pos moves forward only after need has found the bytes, or is set to
    // the size by body.
    size_t left() const { return _in.size() - _pos; }
    void need(size_t n, const char* what) const {
        // _in starts after the type byte, so adding 1 gives the offset within the whole payload.
        if (left() < n) throw Bad(fmt::format("the message ends before {} (at byte {})", what, _pos + 1));
    }
    uint8_t get8() {
        need(1, "a byte");
        return _in[_pos++];
    }
    uint16_t get16() {
        need(2, "a 16-bit field");
        const auto v = static_cast<uint16_t>(_in[_pos] | (_in[_pos + 1] << 8));
        _pos += 2;
        return v;
    }
    uint32_t get32() {
        const uint32_t lo = get16();
        const uint32_t hi = get16();
        return lo | (hi << 16);
    }
    // The limit is checked before the remaining bytes, so an overlong text is reported as such
    // even when the payload is also cut short.
    std::string text(size_t n, size_t limit, const char* what) {
        if (n > limit) throw Bad(fmt::format("{} of {} bytes is over its limit of {}", what, n, limit));
        need(n, what);
        std::string s(reinterpret_cast<const char*>(_in.data() + _pos), n);
        _pos += n;
        return s;
    }

    std::span<const uint8_t> _in;
    size_t _pos = 0;
};

// What the table of FrameFields.h gives, by alternative of Message and by type byte.
constexpr size_t kMessageCount = std::variant_size_v<Message>;
static_assert(std::tuple_size_v<decltype(fields::kMessages)> == kMessageCount,
              "one entry of the field table per message");

// std::get yields a reference, and ::Type can be named only on the plain type beneath it.
template <size_t I>
using EntryAt = std::remove_cvref_t<decltype(std::get<I>(fields::kMessages))>;

// Compares the two lists place by place. The arrays below are indexed with message.index(), which
// is right only while both orders agree.
template <size_t... I>
constexpr bool InVariantOrder(std::index_sequence<I...>) {
    return (std::is_same_v<typename EntryAt<I>::Type, std::variant_alternative_t<I, Message>> && ...);
}
static_assert(InVariantOrder(std::make_index_sequence<kMessageCount>{}),
              "the field table lists the messages in the order of the Message variant");

template <size_t... I>
constexpr std::array<MsgType, kMessageCount> TypesOf(std::index_sequence<I...>) {
    return {std::get<I>(fields::kMessages).type...};
}
constexpr auto kTypes = TypesOf(std::make_index_sequence<kMessageCount>{});

// The alternative of each type byte, or kMessageCount for a byte of no message.
constexpr std::array<uint8_t, 256> IndexByByte() {
    std::array<uint8_t, 256> index{};
    index.fill(kMessageCount);
    for (size_t i = 0; i < kMessageCount; ++i)
        index[static_cast<uint8_t>(kTypes[i])] = static_cast<uint8_t>(i);
    return index;
}
constexpr auto kIndexByByte = IndexByByte();

// Two messages with the same byte would share one slot of kIndexByByte, the later overwriting the
// earlier: 45 messages with one clash would leave 44 known slots.
constexpr bool TypesDiffer() {
    size_t known = 0;
    for (uint8_t i : kIndexByByte) known += i < kMessageCount;
    return known == kMessageCount;
}
static_assert(TypesDiffer(), "each message has a type byte of its own");

template <size_t... I>
constexpr std::array<const char*, kMessageCount> NamesOf(std::index_sequence<I...>) {
    return {std::get<I>(fields::kMessages).name...};
}
constexpr auto kNames = NamesOf(std::make_index_sequence<kMessageCount>{});

template <size_t I>
Message ReadAs(Reader& r) {
    // Members the reader leaves alone, such as an absent lastBytes8, keep their defaults from the
    // struct.
    typename EntryAt<I>::Type x;
    std::get<I>(fields::kMessages).fields(r, x);
    return x;
}

// One function pointer per alternative, which lets an index known only at run time pick a template
// instance.
template <size_t... I>
constexpr std::array<Message (*)(Reader&), kMessageCount> ReadersOf(std::index_sequence<I...>) {
    return {&ReadAs<I>...};
}
constexpr auto kReaders = ReadersOf(std::make_index_sequence<kMessageCount>{});

// std::get throws when m holds another alternative, so this is to be called through kWriters at
// m.index().
template <size_t I>
void WriteAs(Writer& w, const Message& m) {
    std::get<I>(fields::kMessages).fields(w, std::get<I>(m));
}

template <size_t... I>
constexpr std::array<void (*)(Writer&, const Message&), kMessageCount> WritersOf(std::index_sequence<I...>) {
    return {&WriteAs<I>...};
}
constexpr auto kWriters = WritersOf(std::make_index_sequence<kMessageCount>{});

// Appends one UTF-8 character starting at s[i] to out when it is well formed and printable;
// returns the bytes it took (at least 1).
size_t TakeChar(std::string_view s, size_t i, std::string& out, size_t maxBytes) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
        n = 1;
        cp = c;
    } else if ((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 1;  // a stray continuation byte or an invalid lead
    }
    if (i + n > s.size()) return 1;
    for (size_t k = 1; k < n; ++k) {
        const auto d = static_cast<unsigned char>(s[i + k]);
        // Only the lead byte is given up, so what follows is looked at afresh: in E4 41 42 the E4
        // is dropped and "AB" stays.
        if ((d & 0xC0) != 0x80) return 1;
        // Each continuation byte adds six bits: E4 BD A0 goes from 0x4 to 0x13D to 0x4F60.
        cp = (cp << 6) | (d & 0x3F);
    }
    // The smallest code point for each length, indexed by n. It refuses overlong forms: C0 80
    // decodes to 0, below the 0x80 that two bytes must reach.
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = cp >= kMin[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    const bool printable = cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0);
    if (!valid || !printable) return n;
    // Claiming all the remaining bytes ends CleanText's loop, so no shorter character further on
    // can slip in after one that did not fit.
    if (out.size() + n > maxBytes) return s.size() - i;  // full: the text ends here
    out.append(s.substr(i, n));
    return n;
}

}  // namespace

// The flee rates are compared as the hundredths that travel, so 12.341 equals 12.34 and rounding
// in transit makes no difference.
bool UserWire::operator==(const UserWire& o) const {
    const auto& a = info;
    const auto& b = o.info;
    return table == o.table && a.id == b.id && a.chairId == b.chairId && a.lastChairId == b.lastChairId &&
           a.status == b.status && a.matchingTable == b.matchingTable && a.offline == b.offline &&
           a.nickName == b.nickName && a.score == b.score && a.wealth == b.wealth &&
           a.winRound == b.winRound && a.lostRound == b.lostRound &&
           FleeHundredths(a.fleeRate) == FleeHundredths(b.fleeRate) && a.customFace == b.customFace &&
           a.faceId == b.faceId;
}

MsgType TypeOf(const Message& message) {
    return kTypes[message.index()];
}

bool IsRequest(const Message& message) {
    return static_cast<uint8_t>(TypeOf(message)) < 0x80;
}

const char* Name(MsgType type) {
    const uint8_t i = kIndexByByte[static_cast<uint8_t>(type)];
    return i < kMessageCount ? kNames[i] : "?";
}

void EncodeTo(const Message& message, std::vector<uint8_t>& out) {
    const size_t start = out.size();
    // The length is known only after the fields are written, so its bytes are reserved here and
    // filled in last. Counting from start leaves frames already in out untouched.
    out.resize(start + kLengthBytes);
    Writer w(out);
    w.u8(static_cast<uint8_t>(TypeOf(message)));
    kWriters[message.index()](w, message);
    // The type byte counts, the length bytes do not: a Heartbeat, which has no fields, becomes 01
    // 00 00 00 02.
    const auto len = static_cast<uint32_t>(out.size() - start - kLengthBytes);
    for (size_t k = 0; k < kLengthBytes; ++k) out[start + k] = static_cast<uint8_t>(len >> (8 * k));
}

std::vector<uint8_t> Encode(const Message& message) {
    std::vector<uint8_t> out;
    EncodeTo(message, out);
    return out;
}

DecodeResult DecodePayload(std::span<const uint8_t> payload) {
    if (payload.empty()) return DecodeError{"an empty frame"};
    if (payload.size() > kMaxFrameBytes)
        return DecodeError{
            fmt::format("a frame of {} bytes is over the limit of {}", payload.size(), kMaxFrameBytes)};
    const uint8_t type = payload[0];
    const uint8_t index = kIndexByByte[type];
    if (index >= kMessageCount) return DecodeError{fmt::format("unknown message type 0x{:02x}", type)};
    // Only Bad becomes a DecodeError; another exception, such as std::bad_alloc, passes on to the
    // caller.
    try {
        Reader r(payload.subspan(1));
        Message m = kReaders[index](r);
        r.end();
        return m;
    } catch (const Bad& e) {
        return DecodeError{fmt::format("{}: {}", Name(static_cast<MsgType>(type)), e.what())};
    }
}

void FrameReader::Feed(std::span<const uint8_t> bytes) {
    if (_failed) return;
    // Frames already taken are dropped here, not in Next. A fully read buffer is simply cleared;
    // otherwise the unread bytes are moved to the front only once more than 65536 are spent, so
    // that small frames do not each cost a move.
    if (_offset > 0 && _offset == _buffer.size()) {
        _buffer.clear();
        _offset = 0;
    } else if (_offset > 65536) {
        _buffer.erase(_buffer.begin(), _buffer.begin() + static_cast<ptrdiff_t>(_offset));
        _offset = 0;
    }
    _buffer.insert(_buffer.end(), bytes.begin(), bytes.end());
}

std::optional<DecodeResult> FrameReader::Next() {
    if (_failed || Buffered() < kLengthBytes) return std::nullopt;
    const uint8_t* p = _buffer.data() + _offset;
    // The top byte is widened to unsigned before its shift, which could otherwise reach the sign
    // bit of an int.
    const uint32_t len = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    if (len == 0 || len > kMaxFrameBytes) {
        // Known from the length alone: no need to wait for the bytes.
        _failed = true;
        return DecodeError{
            len == 0 ? std::string("an empty frame")
                     : fmt::format("a frame of {} bytes is over the limit of {}", len, kMaxFrameBytes)};
    }
    // Nothing is consumed yet, so the next call reads the same length again. A payload of 5 bytes
    // needs 9 buffered.
    if (Buffered() < kLengthBytes + len) return std::nullopt;
    DecodeResult r = DecodePayload({p + kLengthBytes, len});
    _offset += kLengthBytes + len;
    // A bad payload is final even though its end is known: later calls return nothing and Feed
    // ignores its bytes.
    if (std::holds_alternative<DecodeError>(r)) _failed = true;
    return r;
}

std::string CleanText(std::string_view text, size_t maxBytes) {
    std::string out;
    out.reserve(std::min(text.size(), maxBytes));
    // TakeChar returns at least 1 for each call, so the loop always ends.
    for (size_t i = 0; i < text.size();) i += TakeChar(text, i, out, maxBytes);
    return out;
}

std::string CleanNick(std::string_view nick) {
    // The first pass allows four times the limit, 128 bytes, so that leading spaces do not use up
    // the nickname's room: 40 spaces and "Ann" still give "Ann". The real limit is applied after
    // trimming.
    std::string s = CleanText(nick, 4 * kMaxNickBytes);
    const size_t b = s.find_first_not_of(' ');
    // Nothing but spaces, or nothing at all, gives an empty nickname.
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(' ');
    return CleanText(std::string_view(s).substr(b, e - b + 1), kMaxNickBytes);
}

}  // namespace net
