// The reader and writer of packet bodies. Fields follow one another with no padding; integers are
// little-endian; a Boolean is one byte, 0 for false and anything else for true. Every read is
// checked against the end of the body: a read that does not fit throws ArchiveUnderflow and leaves
// the cursor where it was, so a short or malformed message is caught by the client's error trap
// and never reads past the packet.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "wire/ClientPacket.h"
#include "wire/HostEnums.h"

namespace host {

// A read wanted more bytes than the body has left.
class ArchiveUnderflow : public ArchiveError {
public:
    ArchiveUnderflow(size_t offset, size_t wanted, size_t size);
    size_t offset() const { return _offset; }
    size_t wanted() const { return _wanted; }
    size_t size() const { return _size; }

private:
    size_t _offset;
    size_t _wanted;
    size_t _size;
};

class ByteArchive {
public:
    static constexpr TextEncoding ENCODE_UTF8 = TextEncoding::ENCODE_UTF8;
    static constexpr TextEncoding ENCODE_GB2312 = TextEncoding::ENCODE_GB2312;

    // Reads from the start of the body; the archive cannot write.
    ByteArchive(const Packet& packet, TextEncoding encoding);
    // Reads from the start of the body and appends to its end.
    ByteArchive(Packet& packet, TextEncoding encoding);
    // The archive keeps a reference: binding a temporary would leave it dangling.
    ByteArchive(Packet&& packet, TextEncoding encoding) = delete;
    ByteArchive(const Packet&& packet, TextEncoding encoding) = delete;

    // The reads are inline: every message a client or a bot handles is a handful of them.
    uint8_t ReadUInt8() { return *take(1); }
    uint16_t ReadUInt16() {
        const uint8_t* p = take(2);
        return static_cast<uint16_t>(p[0] | (p[1] << 8));
    }
    uint32_t ReadUInt32() {
        const uint8_t* p = take(4);
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
               (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
    // Two's complement is the only representation C++20 allows, so the cast is exact.
    int32_t ReadInt32() { return static_cast<int32_t>(ReadUInt32()); }
    bool ReadBoolean() { return *take(1) != 0; }
    // A view of the next n bytes, valid until the packet is written to or destroyed.
    std::span<const uint8_t> ReadBytes(size_t count) { return {take(count), count}; }

    // Writes throw PacketTooLarge past PacketBody::kMaxSize, and std::logic_error on an archive
    // bound to a const packet. Inline, like the reads: a message is written a field at a time.
    void WriteUInt8(uint8_t value) { writable().AppendBytes(std::span<const uint8_t>(&value, 1)); }
    void WriteUInt16(uint16_t value) {
        const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
        writable().AppendBytes(bytes);
    }
    void WriteUInt32(uint32_t value) {
        const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                  static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
        writable().AppendBytes(bytes);
    }
    void WriteInt32(int32_t value) { WriteUInt32(static_cast<uint32_t>(value)); }
    void WriteBoolean(bool value) { WriteUInt8(value ? 1 : 0); }
    void WriteBytes(std::span<const uint8_t> bytes) { writable().AppendBytes(bytes); }

    size_t Tell() const { return _cursor; }
    size_t Remaining() const { return _packet->GetSize() - _cursor; }
    bool AtEnd() const { return Remaining() == 0; }
    TextEncoding GetEncoding() const { return _encoding; }

private:
    // Checks that n more bytes are there and moves past them; returns where they start.
    const uint8_t* take(size_t count) {
        const size_t size = _packet->GetSize();
        if (count > size - _cursor) Underflow(count);
        const uint8_t* at = _packet->GetBytes().data() + _cursor;
        _cursor += count;
        return at;
    }
    [[noreturn]] void Underflow(size_t count) const;
    [[noreturn]] static void ReadOnly();
    Packet& writable() {
        if (_writable == nullptr) ReadOnly();
        return *_writable;
    }

    const Packet* _packet;
    Packet* _writable;
    TextEncoding _encoding;
    size_t _cursor = 0;
};

}  // namespace host
