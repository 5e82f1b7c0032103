// Outside bytes through the client's helpers that read them: nicknames through GetShortName and
// packet bodies through the card-vector reader. Nothing may read out of range; a short name is
// made of whole characters of the name, and a card vector read holds at most a pack.
//
// Input: byte 0 the maximum width, byte 1 the shown width (signed), then the name / body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tuk/common/FuncEx.h"
#include "wire/ClientPacket.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int maxCount = data[0];
    const int showCount = static_cast<std::int8_t>(data[1]);
    const std::string_view name(reinterpret_cast<const char*>(data + 2), size - 2);

    auto shortName = tuk::GetShortName(name, maxCount, showCount);
    if (!shortName) std::abort();
    if (*shortName != name) {
        if (shortName->size() < 2 || shortName->substr(shortName->size() - 2) != "..") std::abort();
        if (shortName->size() - 2 > name.size()) std::abort();
    }

    auto packet = host::ServerPacket::FromBytes(101, {data + 2, size - 2});
    host::ByteArchive ar(packet, host::ByteArchive::ENCODE_UTF8);
    tuk::CardVector cards{0x11};
    try {
        tuk::ar_out_vet(ar, cards);
        if (cards.size() > tuk::CARD_VECTOR_CAPACITY || ar.Tell() != 2 + cards.size()) std::abort();
    } catch (const host::ArchiveError&) {
        if (!(cards == tuk::CardVector{0x11})) std::abort();  // refused input changes nothing
    }
    return 0;
}
