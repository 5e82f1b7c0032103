/*
 * Appends integers, booleans and raw bytes to the end of a packet, integers low byte first. An
 * archive made from a const packet has no write target, so writable(), which every write passes
 * through, throws instead. Underflow turns the cursor, the wanted count and the body size into an
 * ArchiveUnderflow.
 */
#include "host/ByteArchive.h"

#include <fmt/format.h>

namespace host {

ArchiveUnderflow::ArchiveUnderflow(size_t offset, size_t wanted, size_t size)
    : ArchiveError(fmt::format("packet read of {} bytes at offset {} passes the end of a {}-byte body",
                               wanted, offset, size)),
      _offset(offset),
      _wanted(wanted),
      _size(size) {}

ByteArchive::ByteArchive(const Packet& packet, TextEncoding encoding)
    : _packet(&packet), _writable(nullptr), _encoding(encoding) {}

ByteArchive::ByteArchive(Packet& packet, TextEncoding encoding)
    : _packet(&packet), _writable(&packet), _encoding(encoding) {}

void ByteArchive::Underflow(size_t count) const {
    throw ArchiveUnderflow(_cursor, count, _packet->GetSize());
}

Packet& ByteArchive::writable() {
    if (_writable == nullptr) throw std::logic_error("write to a ByteArchive bound to a const packet");
    return *_writable;
}

void ByteArchive::WriteUInt8(uint8_t value) {
    writable().AppendBytes(std::span<const uint8_t>(&value, 1));
}

void ByteArchive::WriteUInt16(uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
    writable().AppendBytes(bytes);
}

void ByteArchive::WriteUInt32(uint32_t value) {
    // Shifting makes the byte order independent of the machine: 0x11223344 goes out as 44 33 22
    // 11.
    const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                              static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    writable().AppendBytes(bytes);
}

void ByteArchive::WriteInt32(int32_t value) {
    // The cast keeps the bit pattern, so -1 goes out as FF FF FF FF.
    WriteUInt32(static_cast<uint32_t>(value));
}

void ByteArchive::WriteBoolean(bool value) {
    WriteUInt8(value ? 1 : 0);
}

void ByteArchive::WriteBytes(std::span<const uint8_t> bytes) {
    writable().AppendBytes(bytes);
}

}  // namespace host
