/*
 * Pins down the bytes that host::ByteArchive writes, how it fails on short or oversized input, and
 * how PacketBody stores, copies and grows what is written. A test writes through an archive bound
 * to a ClientPacket, then reads through one bound to a const packet, either the same packet or a
 * ServerPacket rebuilt from its bytes. Written bytes land in the packet at once, while the read
 * cursor belongs to the archive, so a second archive starts at byte 0. The bytes carry no type
 * marks, so reads have to follow the order and widths of the writes.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <limits>
#include <vector>

#include "wire/ByteArchive.h"
#include "wire/ClientPacket.h"

namespace {

using host::ArchiveUnderflow;
using host::ByteArchive;
using host::ClientPacket;
using host::PacketBody;
using host::ServerPacket;

// The result is the body alone: the codes given to a packet's constructor do not show up in it.
std::vector<uint8_t> bytesOf(const host::Packet& p) {
    return {p.GetBytes().begin(), p.GetBytes().end()};
}

// The sub-opcode only fills the argument; the tests that call this helper look at nothing but the
// body.
ServerPacket incoming(std::vector<uint8_t> body, uint16_t sub = 104) {
    return ServerPacket::FromBytes(sub, body);
}

TEST(ByteArchive, EveryFieldTypeRoundTripsAtItsLimits) {
    ClientPacket out(0, 0, 201);
    {
        // The scope ends the archive before the packet is read. Nothing depends on that: the next
        // test compares the bytes while its archive is still alive.
        ByteArchive ar(out, ByteArchive::ENCODE_GB2312);
        ar.WriteUInt8(0);
        ar.WriteUInt8(0xFF);
        ar.WriteUInt16(0);
        ar.WriteUInt16(0xFFFF);
        ar.WriteUInt32(0);
        ar.WriteUInt32(0xFFFFFFFFu);
        ar.WriteInt32(INT32_MIN);
        ar.WriteInt32(-1);
        ar.WriteInt32(INT32_MAX);
        ar.WriteBoolean(true);
        ar.WriteBoolean(false);
    }
    // Two UInt8, two UInt16, two UInt32, three Int32 and two Booleans make 28 bytes, which leaves
    // no room for padding or length fields.
    EXPECT_EQ(out.GetSize(), 2u + 4 + 8 + 12 + 2);

    // Read it back as the other side would, from a packet made of the bytes alone.
    const ServerPacket in = ServerPacket::FromBytes(out.GetSubOpcode(), out.GetBytes());
    ByteArchive ar(in, ByteArchive::ENCODE_GB2312);
    EXPECT_EQ(ar.ReadUInt8(), 0);
    EXPECT_EQ(ar.ReadUInt8(), 0xFF);
    EXPECT_EQ(ar.ReadUInt16(), 0);
    EXPECT_EQ(ar.ReadUInt16(), 0xFFFF);
    EXPECT_EQ(ar.ReadUInt32(), 0u);
    EXPECT_EQ(ar.ReadUInt32(), 0xFFFFFFFFu);
    EXPECT_EQ(ar.ReadInt32(), INT32_MIN);
    EXPECT_EQ(ar.ReadInt32(), -1);
    EXPECT_EQ(ar.ReadInt32(), INT32_MAX);
    EXPECT_TRUE(ar.ReadBoolean());
    EXPECT_FALSE(ar.ReadBoolean());
    // All 28 bytes are used up; a read of the wrong width would leave some over or throw.
    EXPECT_TRUE(ar.AtEnd());
}

TEST(ByteArchive, IntegersAreLittleEndianAndABooleanIsOneByte) {
    ClientPacket out(0, 0, 200);
    ByteArchive ar(out, ByteArchive::ENCODE_GB2312);
    ar.WriteUInt16(0x1234);
    ar.WriteUInt32(0x01020304);
    // In two's complement -2 is 0xFFFFFFFE, so it goes out as FE FF FF FF, low byte first.
    ar.WriteInt32(-2);
    ar.WriteBoolean(true);
    ar.WriteBoolean(false);
    ar.WriteUInt8(0x45);
    EXPECT_EQ(bytesOf(out), (std::vector<uint8_t>{0x34, 0x12, 0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF,
                                                  0x01, 0x00, 0x45}));

    // Fixed bytes check the reader on its own: a round trip would also pass if both sides shared
    // the same wrong byte order.
    const ServerPacket in = incoming({0x34, 0x12, 0x04, 0x03, 0x02, 0x01, 0xFE, 0xFF, 0xFF, 0xFF});
    ByteArchive rd(in, ByteArchive::ENCODE_GB2312);
    EXPECT_EQ(rd.ReadUInt16(), 0x1234);
    EXPECT_EQ(rd.ReadUInt32(), 0x01020304u);
    EXPECT_EQ(rd.ReadInt32(), -2);
}

TEST(ByteArchive, AnyNonZeroBooleanByteIsTrue) {
    const ServerPacket in = incoming({0x00, 0x01, 0x02, 0x80, 0xFF});
    ByteArchive ar(in, ByteArchive::ENCODE_GB2312);
    EXPECT_FALSE(ar.ReadBoolean());
    // Reads bytes 1 to 4 of the body, hence i + 1 in the message. A reader that compared with 1
    // would fail at 0x02.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(ar.ReadBoolean()) << "byte " << i + 1;
}

// A short body: each read that does not fit throws, reports where, and leaves the cursor alone,
// so the bytes that are there can still be read.
TEST(ByteArchive, AReadPastTheEndThrowsAndKeepsTheCursor) {
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
        size_t readFirst;  // UInt8 reads that succeed before the failing read
        int failing;       // 16 or 32 bits, 1 for a Boolean, 8 for a UInt8, -32 for an Int32
    };
    const Case cases[] = {
        {"empty body, UInt8", {}, 0, 8},
        {"empty body, Boolean", {}, 0, 1},
        {"one byte, UInt16", {0xAA}, 0, 16},
        {"three bytes, UInt32", {1, 2, 3}, 0, 32},
        {"three bytes, Int32", {1, 2, 3}, 0, -32},
        {"five bytes, UInt32 after two", {1, 2, 3, 4, 5}, 2, 32},
        {"two bytes, UInt16 after one", {1, 2}, 1, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const ServerPacket in = incoming(c.body);
        ByteArchive ar(in, ByteArchive::ENCODE_GB2312);
        for (size_t i = 0; i < c.readFirst; ++i) ar.ReadUInt8();
        // For "five bytes, UInt32 after two" this is 2: three bytes are left and four are wanted,
        // so the read must fail with offset 2 and size 5.
        const size_t before = ar.Tell();
        try {
            switch (c.failing) {
                case 8:
                    ar.ReadUInt8();
                    break;
                case 1:
                    ar.ReadBoolean();
                    break;
                case 16:
                    ar.ReadUInt16();
                    break;
                case 32:
                    ar.ReadUInt32();
                    break;
                case -32:
                    ar.ReadInt32();
                    break;
            }
            // Reached only if the read returned. The failure is not fatal, so the cursor checks
            // below still run.
            ADD_FAILURE() << "no throw";
        } catch (const ArchiveUnderflow& e) {
            EXPECT_EQ(e.offset(), before);
            EXPECT_EQ(e.size(), c.body.size());
            EXPECT_GT(e.wanted(), c.body.size() - before);
        }
        // Stands outside the handler so that it is checked whether or not the read threw.
        EXPECT_EQ(ar.Tell(), before);
        // What is left is still readable byte by byte.
        for (size_t i = before; i < c.body.size(); ++i) EXPECT_EQ(ar.ReadUInt8(), c.body[i]);
        EXPECT_TRUE(ar.AtEnd());
    }
}

TEST(ByteArchive, UnderflowIsARuntimeErrorForTheErrorTrap) {
    const ServerPacket in = incoming({});
    ByteArchive ar(in, ByteArchive::ENCODE_GB2312);
    // Handlers for either base type must see an underflow, so a change to the exception hierarchy
    // has to keep both.
    EXPECT_THROW(ar.ReadUInt16(), std::runtime_error);
    EXPECT_THROW(ar.ReadUInt16(), host::ArchiveError);
}

// The card-vector shape: a UInt16 count, then that many card bytes.
TEST(ByteArchive, CountedByteRunsIncludingEmptyOnes) {
    // Three runs: count 0 with no bytes, count 2 with 45 31, and count 3 followed by only 11 22.
    const ServerPacket in = incoming({0x00, 0x00, 0x02, 0x00, 0x45, 0x31, 0x03, 0x00, 0x11, 0x22});
    ByteArchive ar(in, ByteArchive::ENCODE_GB2312);

    const uint16_t none = ar.ReadUInt16();
    EXPECT_EQ(none, 0);
    // A run of zero bytes is valid and does not move the cursor, which stands at 2 from reading
    // the count alone.
    EXPECT_TRUE(ar.ReadBytes(none).empty());
    EXPECT_EQ(ar.Tell(), 2u);

    const uint16_t two = ar.ReadUInt16();
    const auto cards = ar.ReadBytes(two);
    EXPECT_EQ(std::vector<uint8_t>(cards.begin(), cards.end()), (std::vector<uint8_t>{0x45, 0x31}));

    // A count larger than the bytes that follow: the run is refused as a whole.
    const uint16_t three = ar.ReadUInt16();
    // This is 8: two bytes for the first count, four for the second run and two for the third
    // count.
    const size_t at = ar.Tell();
    EXPECT_THROW(ar.ReadBytes(three), ArchiveUnderflow);
    EXPECT_EQ(ar.Tell(), at);
    // Guards the bounds check against wrapping: cursor 8 plus the largest size_t gives 7, which
    // would seem to fit in a body of 10. The count has to be compared with what remains.
    EXPECT_THROW(ar.ReadBytes(std::numeric_limits<size_t>::max()), ArchiveUnderflow);
    EXPECT_EQ(ar.Remaining(), 2u);
}

TEST(ByteArchive, GamePacketsCarryTheirCodesAndAreReadFromTheStart) {
    ClientPacket out(0, 0, 202);
    // The archive is a temporary, gone at the end of this statement; the byte it wrote stays in
    // the packet.
    ByteArchive(out, ByteArchive::ENCODE_GB2312).WriteBoolean(true);
    EXPECT_EQ(out.GetMainOpcode(), 0);
    EXPECT_EQ(out.GetRoute(), 0);
    EXPECT_EQ(out.GetSubOpcode(), 202);

    // A second archive on the same packet starts reading at the first byte again.
    ByteArchive again(static_cast<const host::Packet&>(out), ByteArchive::ENCODE_GB2312);
    EXPECT_EQ(again.GetEncoding(), host::TextEncoding::ENCODE_GB2312);
    EXPECT_TRUE(again.ReadBoolean());
    EXPECT_THROW(again.WriteUInt8(1), std::logic_error);  // bound const: read only
    // Still the single Boolean byte: the refused write added nothing.
    EXPECT_EQ(out.GetSize(), 1u);
}

TEST(PacketBody, LongBodiesMoveToTheHeapIntactAndCopiesAreEqual) {
    ClientPacket out(0, 0, 1);
    ByteArchive ar(out, ByteArchive::ENCODE_GB2312);
    for (uint16_t i = 0; i < 1000; ++i) ar.WriteUInt16(i);
    ASSERT_EQ(out.GetSize(), 2000u);

    ClientPacket copy = out;
    EXPECT_EQ(copy, out);
    ClientPacket moved = std::move(copy);
    // The moved packet is compared with out, which was never moved from; copy is not looked at
    // again.
    EXPECT_EQ(moved, out);

    ByteArchive rd(static_cast<const host::Packet&>(moved), ByteArchive::ENCODE_GB2312);
    for (uint16_t i = 0; i < 1000; ++i) ASSERT_EQ(rd.ReadUInt16(), i);

    // Has the same codes as out, so the inequality has to come from the body.
    ClientPacket shortOne(0, 0, 1);
    ByteArchive(shortOne, ByteArchive::ENCODE_GB2312).WriteUInt8(7);
    EXPECT_NE(shortOne, out);
}

TEST(PacketBody, AppendingABodyToItselfAcrossAGrowthKeepsTheBytes) {
    PacketBody body;
    // Two bytes short of the inline capacity, so the body starts inline and doubling it must move
    // it to the heap.
    std::vector<uint8_t> first(PacketBody::kInlineCapacity - 2);
    // Steps of 7 modulo 256 repeat only after 256 bytes, so bytes that end up shifted do not match
    // by chance.
    for (size_t i = 0; i < first.size(); ++i) first[i] = static_cast<uint8_t>(i * 7);
    body.append(first.data(), first.size());
    ASSERT_FALSE(body.onHeap());

    // Twice: inline to heap, then heap to a bigger heap, where the source is the buffer being freed.
    body.append(body.data(), body.size());
    ASSERT_TRUE(body.onHeap());
    // Kept to prove that the second append really reallocated; without growth the case of a freed
    // source buffer would go untested.
    const size_t capacity = body.capacity();
    body.append(body.data(), body.size());
    ASSERT_GT(body.capacity(), capacity);
    ASSERT_EQ(body.size(), 4 * first.size());
    // Two doublings leave four copies of first in a row, so the index wraps at its size.
    for (size_t i = 0; i < body.size(); ++i) ASSERT_EQ(body.data()[i], first[i % first.size()]) << i;
}

TEST(PacketBody, ABodyNeverPassesItsLimit) {
    ClientPacket out(0, 0, 1);
    // Leaves room for exactly one byte: a UInt16 must be refused whole, while the UInt8 after it
    // still fits.
    const std::vector<uint8_t> block(PacketBody::kMaxSize - 1, 0xAB);
    out.AppendBytes(block);
    ByteArchive ar(out, ByteArchive::ENCODE_GB2312);
    EXPECT_THROW(ar.WriteUInt16(1), host::PacketTooLarge);
    EXPECT_EQ(out.GetSize(), PacketBody::kMaxSize - 1);  // nothing half-written
    ar.WriteUInt8(1);
    EXPECT_EQ(out.GetSize(), PacketBody::kMaxSize);

    const std::vector<uint8_t> tooLong(PacketBody::kMaxSize + 1);
    EXPECT_THROW(ServerPacket::FromBytes(104, tooLong), host::PacketTooLarge);
}

}  // namespace
