// Helpers that every part of the client uses: the module registry, operations on ordered
// lists, the card-vector reader and writer of packets, and two display helpers.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "rules/CardVector.h"
#include "tuk/common/Module.h"
#include "tuk/common/Value.h"
#include "wire/ByteArchive.h"

namespace tuk {

// ---- module registry -------------------------------------------------------------------

// Records `modname` for this visit and returns its module, building it on first load. An empty
// key (as isEmpty says) writes the error line "requireEx:modname:%s" and returns nothing,
// recording nothing. Loading errors propagate to the caller (see require()).
ModulePtr requireEx(const Value& modname);

template <class T>
std::shared_ptr<T> requireEx(const Value& modname) {
    ModulePtr m = requireEx(modname);
    if (!m) return nullptr;
    auto typed = std::dynamic_pointer_cast<T>(m);
    if (!typed) ThrowModuleType(modname.toText());
    return typed;
}

// Forgets every recorded module, so that the next load of its key builds a fresh one, then
// empties the record. Objects made from a forgotten module keep it.
void unRequireEx();

// The keys recorded since the last unRequireEx; one set for the whole process.
const std::set<std::string, std::less<>>& requireRecord();

// ---- lists ---------------------------------------------------------------------------------
//
// Positions count from 1. Whole-number arguments are rounded to the nearest whole number,
// halves upward; a missing or non-numeric one counts as 0. A list argument that is not a table
// counts as a new empty table, and the operation works on (and returns) that new table.
namespace TableEx {

// The elements at positions t_begin to t_end, both included, in a new table.
TablePtr New(const Value& t, const Value& t_begin = {}, const Value& t_end = {});
// Removes every entry, list positions and named fields, keeping the table itself.
TablePtr clear(const Value& t);
// Appends v; appending nothing changes nothing.
TablePtr push_back(const Value& t, const Value& v);
// Removes and returns the last element; nothing for an empty list.
Value pop_back(const Value& t);
// Empties t, then fills positions 1 to n with v (the same value, shared, in every position).
TablePtr assign(const Value& t, const Value& n, const Value& v);
// Grows t to n elements with v (nothing when v is nothing) or shrinks it to n.
TablePtr resize(const Value& t, const Value& n, const Value& v = {});
// The first or last element; nothing for an empty list.
Value front(const Value& t);
Value back(const Value& t);

}  // namespace TableEx

// ---- card vectors on packets ---------------------------------------------------------------

// Reads a card vector (a 16-bit count, then one byte per card) into t, replacing what t held,
// and returns t. A count over the card vector's capacity, or past the end of the body, is
// malformed input: it throws (tuk::MessageError or host::ArchiveUnderflow) and leaves t as it
// was. The game messages read their card vectors with the same reader (GameWire::ReadCards).
CardVector& ar_out_vet(host::ByteArchive& ar, CardVector& t);

// Writes t as a card vector and returns it, unchanged.
const CardVector& ar_in_vet(host::ByteArchive& ar, const CardVector& t);

// ---- text ----------------------------------------------------------------------------------

// Cuts a UTF-8 name to a display width: characters of one byte count 1, longer ones 2. A name
// wider than nMaxCount is cut right after the character that reaches nShowCount (default
// nMaxCount - 3), and ".." is appended; otherwise it is returned unchanged. Nothing for nothing.
std::optional<std::string> GetShortName(std::optional<std::string_view> sName, int nMaxCount = 12,
                                        std::optional<int> nShowCount = std::nullopt);

// A number abbreviated with 万 (ten thousand) and 亿 (hundred million), cut, never rounded up:
// 12345 gives "1.2万", 123456789 gives "1.2亿". Anything but a number counts as 0.
std::string GetSimpleNumber(const Value& number);

// The FuncEx module itself, loaded once at start-up with the plain loader.
struct FuncEx : Module {
    static constexpr const char* KEY = "tuk/common/FuncEx";
    FuncEx();
};

}  // namespace tuk
