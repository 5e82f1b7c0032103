// Game packets as they travel between the table client and the game server: a main opcode, a
// route and a sub-opcode (the message code), then a body of little-endian fields written and read
// with a ByteArchive. Bodies up to kInlineCapacity bytes live inside the packet, so the messages
// of a round are built, queued and read without touching the heap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

namespace host {

// Every fault in reading or building a packet body derives from this.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A body would grow past PacketBody::kMaxSize.
class PacketTooLarge : public ArchiveError {
public:
    PacketTooLarge(size_t size, size_t adding);
};

// The body bytes of a packet: a small inline buffer that moves to the heap only when a body
// grows past it. Never longer than kMaxSize (the link frames a body with a 16-bit length).
class PacketBody {
public:
    static constexpr size_t kInlineCapacity = 192;
    static constexpr size_t kMaxSize = 0xFFFF;

    PacketBody() = default;
    PacketBody(const PacketBody& other);
    PacketBody(PacketBody&& other) noexcept;
    PacketBody& operator=(const PacketBody& other);
    PacketBody& operator=(PacketBody&& other) noexcept;
    ~PacketBody() = default;

    const uint8_t* data() const { return _heap ? _heap.get() : _inline.data(); }
    size_t size() const { return _size; }
    size_t capacity() const { return _capacity; }
    bool onHeap() const { return _heap != nullptr; }

    // Throws PacketTooLarge (and appends nothing) when the body would pass kMaxSize. Inline for
    // what fits the buffer already (a message is written a field at a time).
    void append(const uint8_t* bytes, size_t count) {
        if (count <= _capacity - _size) {
            if (count != 0) std::memmove(mutableData() + _size, bytes, count);
            _size += count;
            return;
        }
        grow(bytes, count);
    }
    void clear() { _size = 0; }

private:
    uint8_t* mutableData() { return _heap ? _heap.get() : _inline.data(); }
    // append, for bytes that do not fit the buffer as it is.
    void grow(const uint8_t* bytes, size_t count);
    void assign(const uint8_t* bytes, size_t count);

    // Only the first _size bytes are ever read: the buffer is not cleared when a packet is made,
    // and a copy or a move takes the bytes in use, not the whole buffer.
    std::array<uint8_t, kInlineCapacity> _inline;
    std::unique_ptr<uint8_t[]> _heap;
    size_t _capacity = kInlineCapacity;
    size_t _size = 0;
};

// What both directions share. Made only as a ClientPacket or a ServerPacket.
class Packet {
public:
    uint16_t GetMainOpcode() const { return _mainOpcode; }
    uint16_t GetRoute() const { return _route; }
    uint16_t GetSubOpcode() const { return _subOpcode; }

    std::span<const uint8_t> GetBytes() const { return {_body.data(), _body.size()}; }
    size_t GetSize() const { return _body.size(); }

    // Raw append, for the archive and for the link; throws PacketTooLarge past PacketBody::kMaxSize.
    void AppendBytes(std::span<const uint8_t> bytes) { _body.append(bytes.data(), bytes.size()); }

    // Same codes and the same body bytes.
    bool operator==(const Packet& other) const;

protected:
    Packet(uint16_t mainOpcode, uint16_t route, uint16_t subOpcode)
        : _mainOpcode(mainOpcode), _route(route), _subOpcode(subOpcode) {}

private:
    uint16_t _mainOpcode;
    uint16_t _route;
    uint16_t _subOpcode;
    PacketBody _body;
};

// A packet from the client to its game server. Game messages are made as ClientPacket(0, 0, code):
// main opcode 0 is "game message", route 0 is "the table's game server".
class ClientPacket : public Packet {
public:
    ClientPacket(uint16_t mainOpcode, uint16_t route, uint16_t subOpcode)
        : Packet(mainOpcode, route, subOpcode) {}
};

// A packet handed to the client: a coded game message or the scene message.
class ServerPacket : public Packet {
public:
    explicit ServerPacket(uint16_t subOpcode) : Packet(0, 0, subOpcode) {}

    // A packet with the given body, for the link, the transcript player and tests. Bytes from
    // outside: a body longer than PacketBody::kMaxSize throws PacketTooLarge.
    static ServerPacket FromBytes(uint16_t subOpcode, std::span<const uint8_t> body);
};

}  // namespace host
