/*
 * Stores packet bodies in an inline buffer or, once they outgrow it, in a heap block, and builds
 * and compares packets on top of that. Whether _heap is set decides which buffer is live, and
 * _capacity must always describe that one, so moves and grow change the two together.
 */
#include "wire/ClientPacket.h"

#include <fmt/format.h>
#include <algorithm>
#include <cstring>

namespace host {

PacketTooLarge::PacketTooLarge(size_t size, size_t adding)
    : ArchiveError(fmt::format("packet body of {} bytes cannot take {} more (limit {})", size, adding,
                               PacketBody::kMaxSize)) {}

PacketBody::PacketBody(const PacketBody& other) {
    assign(other.data(), other.size());
}

// A heap block changes hands by pointer, but inline bytes have to be copied. The source is left as
// an empty inline body that can be appended to again.
PacketBody::PacketBody(PacketBody&& other) noexcept
    : _heap(std::move(other._heap)), _capacity(other._capacity), _size(other._size) {
    if (!_heap) std::memcpy(_inline.data(), other._inline.data(), _size);
    other._capacity = kInlineCapacity;
    other._size = 0;
}

PacketBody& PacketBody::operator=(const PacketBody& other) {
    if (this != &other) assign(other.data(), other.size());
    return *this;
}

PacketBody& PacketBody::operator=(PacketBody&& other) noexcept {
    if (this != &other) {
        _heap = std::move(other._heap);
        _capacity = other._capacity;
        _size = other._size;
        if (!_heap) std::memcpy(_inline.data(), other._inline.data(), _size);
        other._capacity = kInlineCapacity;
        other._size = 0;
    }
    return *this;
}

// Keeps the buffer already held: a body on the heap stays there even if the new bytes would fit
// inline.
void PacketBody::assign(const uint8_t* bytes, size_t count) {
    _size = 0;
    append(bytes, count);
}

void PacketBody::grow(const uint8_t* bytes, size_t count) {
    if (count == 0) return;
    // Subtracting from the limit, which _size never passes, avoids the overflow that _size + count
    // could have with a huge count.
    if (count > kMaxSize - _size) throw PacketTooLarge(_size, count);
    const size_t need = _size + count;
    // One byte added to a full inline body needs 193 and gets 384; doubling 49152 is cut to 65535.
    if (need > _capacity) {
        // Grow geometrically so a body built field by field reallocates a handful of times at most.
        const size_t capacity = std::min(kMaxSize, std::max(need, _capacity * 2));
        auto heap = std::make_unique<uint8_t[]>(capacity);
        std::memcpy(heap.get(), data(), _size);
        // The new bytes may come from this very body: copy them before the old buffer goes.
        std::memcpy(heap.get() + _size, bytes, count);
        _heap = std::move(heap);
        _capacity = capacity;
    } else {
        std::memmove(mutableData() + _size, bytes, count);
    }
    _size = need;
}

bool Packet::operator==(const Packet& other) const {
    const auto a = GetBytes();
    const auto b = other.GetBytes();
    // The four-iterator form compares lengths too, so a body that is only the start of the other
    // is unequal.
    return _mainOpcode == other._mainOpcode && _route == other._route && _subOpcode == other._subOpcode &&
           std::equal(a.begin(), a.end(), b.begin(), b.end());
}

ServerPacket ServerPacket::FromBytes(uint16_t subOpcode, std::span<const uint8_t> body) {
    ServerPacket packet(subOpcode);
    packet.AppendBytes(body);
    return packet;
}

}  // namespace host
