/*
 * Holds the throwing ends of the archive's checks, which the inline take and writable reach when a
 * read does not fit or no writable packet is bound.
 */
#include "wire/ByteArchive.h"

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

// take calls this before moving _cursor, so the offset reported is where the refused read began.
void ByteArchive::Underflow(size_t count) const {
    throw ArchiveUnderflow(_cursor, count, _packet->GetSize());
}

void ByteArchive::ReadOnly() {
    throw std::logic_error("write to a ByteArchive bound to a const packet");
}

}  // namespace host
