#include "rules/GameLogic.h"

#include <algorithm>
#include <bit>
#include <type_traits>
#include <utility>

#include "rules/SearchWalk.h"

namespace tuk {

using namespace GameShare;

namespace {

constexpr int kAce = 1;
constexpr int kKing = 13;
constexpr int kAceHigh = 14;  // the ace counted above the king

// Per-byte tables, so that the inner loops of the search are lookups.
struct CardTables {
    std::array<std::uint8_t, 256> logic{};      // GetCardLogicValue
    std::array<std::uint8_t, 256> sortLogic{};  // GetCardSortValue, SORT_TYPE_LOGIC
    std::array<std::uint8_t, 256> sortLink{};   // GetCardSortValue, SORT_TYPE_LINK
};

constexpr CardTables MakeTables() {
    CardTables t;
    for (int c = 0; c < 256; ++c) {
        const auto card = static_cast<CardByte>(c);
        const int value = Card::value(card);
        const int suit = Card::suitNumber(card);
        for (int pos = 0; pos < 13; ++pos) {
            if (GameLogic::_LogicArray[pos] == value) {
                t.logic[c] = static_cast<std::uint8_t>(pos + 1);
                t.sortLogic[c] = static_cast<std::uint8_t>(4 * pos + suit);
            }
            if (GameLogic::_LinkArray[pos] == value)
                t.sortLink[c] = static_cast<std::uint8_t>(4 * pos + suit);
        }
    }
    return t;
}

constexpr CardTables kTables = MakeTables();

int Logic(CardByte c) {
    return kTables.logic[c];
}
int Link(CardByte c) {
    return Card::value(c);
}

// Stable insertion sort on a precomputed key: the vectors are short (a hand, a play) and a stable
// order keeps repeated bytes where they were.
void SortByKey(CardVector& cards, const std::array<std::uint8_t, 256>& key, bool asc) {
    CardByte* a = cards.data();
    const std::size_t n = cards.size();
    for (std::size_t i = 1; i < n; ++i) {
        const CardByte c = a[i];
        const int k = key[c];
        std::size_t j = i;
        while (j > 0 && (asc ? key[a[j - 1]] > k : key[a[j - 1]] < k)) {
            a[j] = a[j - 1];
            --j;
        }
        a[j] = c;
    }
}

CardVector SortedCopy(const CardVector& cards, int sortType) {
    CardVector copy = cards;
    GameLogic::SortCards(copy, sortType, false);
    return copy;
}

bool IsBomb(CardType t) {
    return t == CARD_TYPE_SMALL_BOMB || t == CARD_TYPE_BIG_BOMB;
}

// The top of a sequence sorted by face value, descending: 14 when it runs from the king to the
// ace above it, else the face value of its first card.
int SequenceTop(const CardVector& sorted) {
    if (Link(sorted.front()) == kKing && Link(sorted.back()) == kAce) return kAceHigh;
    return Link(sorted.front());
}

// Checks that the items (cards, or pairs when step is 2) of a face-sorted vector descend one face
// value at a time, allowing one jump from 6 to 4 over the 5 and a last ace above a leading king.
bool DescendsAsSequence(const CardVector& sorted, std::size_t step) {
    const std::size_t items = sorted.size() / step;
    const int first = Link(sorted[0]);
    int skip = 0;
    for (std::size_t i = 0; i < items; ++i) {
        const int v = Link(sorted[i * step]);
        const int expected = first - static_cast<int>(i) - skip;
        if (v == expected) continue;
        if (skip == 0 && v == expected - 1 && v == Card::CARD_VALUE_4) {
            skip = 1;
            continue;
        }
        if (i == items - 1 && v == kAce && first == kKing) continue;
        return false;
    }
    return true;
}

// The type of a non-empty vector already sorted by face value, descending.
CardType TypeOfSorted(const CardVector& sorted) {
    const std::size_t n = sorted.size();
    if (n == 1) return CARD_TYPE_SINGLE;
    if (Logic(sorted[0]) == Logic(sorted[n - 1])) {
        switch (n) {
            case 2:
                return CARD_TYPE_DOUBLE;
            case 3:
                return CARD_TYPE_SMALL_BOMB;
            case 4:
                return CARD_TYPE_BIG_BOMB;
            default:
                return CARD_TYPE_NULL;
        }
    }
    if (Logic(sorted[0]) == Logic(sorted[1])) {
        if (n % 2 != 0 || n < 4) return CARD_TYPE_NULL;
        for (std::size_t i = 0; i < n; i += 2)
            if (Link(sorted[i]) != Link(sorted[i + 1])) return CARD_TYPE_NULL;
        return DescendsAsSequence(sorted, 2) ? CARD_TYPE_DOUBLE_STRAIGHT : CARD_TYPE_NULL;
    }
    if (n < 3) return CARD_TYPE_NULL;
    return DescendsAsSequence(sorted, 1) ? CARD_TYPE_SINGLE_STRAIGHT : CARD_TYPE_NULL;
}

// Builds the run starting at face value s (14: the ace above the king) over a face-sorted list of
// items of `step` cards, appending items that continue it; stops at `limit` cards when limit is
// not 0. The ace item that opens a run from 14 is not taken a second time by the walk.
CardVector BuildRun(const CardVector& list, std::size_t step, int s, std::size_t limit) {
    CardVector run;
    const std::size_t items = list.size() / step;
    std::size_t openedWith = items;  // no item
    auto take = [&](std::size_t k) {
        for (std::size_t j = 0; j < step; ++j) run.push_back(list[k * step + j]);
    };
    if (s == kAceHigh && items > 0 && Link(list[(items - 1) * step]) == kAce) {
        take(items - 1);
        openedWith = items - 1;
    }
    for (std::size_t k = 0; k < items; ++k) {
        if (limit != 0 && run.size() >= limit) break;
        if (k == openedWith) continue;
        const int v = Link(list[k * step]);
        bool continues;
        if (run.empty()) {
            continues = v == s;
        } else {
            const int last = Link(run.back());
            continues = (last == kAce && v == kKing) || last - v == 1 || (last == 6 && v == 4);
        }
        if (continues) take(k);
    }
    return run;
}

void Flatten(const InlineVector<CardVector, 26>& groups, CardVector& out) {
    for (const CardVector& g : groups) out.append(g);
}

void Offer(CandidateList& list, const CardVector& play) {
    if (!list.full()) list.push_back(play);
}

// ---- weighting ----------------------------------------------------------------------------

// What the weighting needs to know of a hand G: the face values of its value list and of its pair
// list, both in face order, highest first.
struct HandProfile {
    CardVector hand;               // G as given, for the check that a play is taken from it
    InlineVector<int, 16> values;  // one entry per face value held
    InlineVector<int, 16> pairs;   // one entry per face value held exactly twice
    std::array<int, 16> count{};   // cards held per face value

    explicit HandProfile(const CardVector& g) : hand(g) {
        for (CardByte c : g) ++count[Link(c)];
        const CardVector sorted = SortedCopy(g, GameLogic::SORT_TYPE_LINK);
        std::array<bool, 16> seen{};
        for (CardByte c : sorted) {
            const int v = Link(c);
            if (seen[v]) continue;
            seen[v] = true;
            values.push_back(v);
            if (count[v] == 2) pairs.push_back(v);
        }
    }

    bool Doubled(int v) const { return count[v] == 2; }

    bool Holds(const CardVector& play) const {
        std::array<bool, CARD_VECTOR_CAPACITY> used{};
        for (CardByte c : play) {
            bool found = false;
            for (std::size_t i = 0; i < hand.size(); ++i) {
                if (!used[i] && hand[i] == c) {
                    used[i] = found = true;
                    break;
                }
            }
            if (!found) return false;
        }
        return true;
    }
};

bool Continues(int before, int v) {
    return v == before - 1 || (before == 6 && v == 4);
}

// The counted length of the run through face value v in list (v must be in it).
int CountedRun(const InlineVector<int, 16>& list, int v) {
    const std::size_t n = list.size();
    std::size_t i = 0;
    while (list[i] != v) ++i;
    std::size_t lo = i, hi = i;
    while (lo > 0 && Continues(list[lo - 1], list[lo])) --lo;
    while (hi + 1 < n && Continues(list[hi], list[hi + 1])) ++hi;
    const int length = static_cast<int>(hi - lo + 1);
    if (list[lo] == kKing && list[n - 1] == kAce) return length + 1;  // the ace above the king
    if (list[0] == kKing && list[hi] == kAce) {
        // The ace may join the king's run instead, when that run is long enough.
        std::size_t t = 0;
        while (t + 1 < n && Continues(list[t], list[t + 1])) ++t;
        const int kingRun = static_cast<int>(t + 1);
        return kingRun >= length - 1 ? kingRun + 1 : length;
    }
    return length;
}

int PairBonus(int k) {
    return k <= 1 ? 15 : 45 + 30 * (k - 2);
}
int SequenceBonus(int m) {
    return m < 3 ? 0 : 30 + 15 * (m - 3);
}

int SingleWeight(const HandProfile& g, CardByte c) {
    const int x = Link(c);
    const int base = Logic(c);
    const bool doubled = g.Doubled(x);
    const int pairWeight = doubled ? base + PairBonus(CountedRun(g.pairs, x)) : 0;
    const int m = CountedRun(g.values, x);
    const int sequenceWeight = base + SequenceBonus(m);
    // One of the two cards can go while the other keeps the sequence.
    if (doubled && m >= 3 && sequenceWeight > pairWeight) return base;
    return doubled ? std::max(pairWeight, sequenceWeight) : sequenceWeight;
}

int PairWeight(const HandProfile& g, CardByte c) {
    const int x = Link(c);
    if (!g.Doubled(x)) return 0;
    const int base = Logic(c);
    const int pairWeight = base + PairBonus(CountedRun(g.pairs, x));
    const int sequenceWeight = base + SequenceBonus(CountedRun(g.values, x));
    return std::max(pairWeight, sequenceWeight);
}

int Weigh(const HandProfile& g, const CardVector& play, int cardType) {
    if (cardType != CARD_TYPE_SINGLE && cardType != CARD_TYPE_DOUBLE &&
        cardType != CARD_TYPE_SINGLE_STRAIGHT && cardType != CARD_TYPE_DOUBLE_STRAIGHT)
        return 0;
    if (GameLogic::GetCardsType(play) != cardType || !g.Holds(play)) return 0;
    int weight = 0;
    switch (cardType) {
        case CARD_TYPE_SINGLE:
            return SingleWeight(g, play[0]);
        case CARD_TYPE_DOUBLE:
            return PairWeight(g, play[0]);
        case CARD_TYPE_SINGLE_STRAIGHT:
            for (CardByte c : play) weight = std::max(weight, SingleWeight(g, c));
            return weight;
        default:  // a pair sequence: its pairs, one card of each weighs the pair
            for (CardByte c : play) weight = std::max(weight, PairWeight(g, c));
            return weight;
    }
}

// Orders the same-type candidates [from, end) of `list` by ascending weight in the reduced hand.
// Candidates of equal weight keep the order in which the case built them.
void OrderByWeight(CandidateList& list, std::size_t from, const CardVector& reduced, int cardType) {
    const HandProfile g(reduced);
    const std::size_t n = list.size() - from;
    std::array<int, CARD_VECTOR_CAPACITY> weight{};
    std::array<std::uint8_t, CARD_VECTOR_CAPACITY> order{};
    for (std::size_t i = 0; i < n; ++i) {
        weight[i] = Weigh(g, list[from + i], cardType);
        order[i] = static_cast<std::uint8_t>(i);
        std::size_t j = i;
        while (j > 0 && weight[order[j - 1]] > weight[i]) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = static_cast<std::uint8_t>(i);
    }
    CandidateList sorted;
    for (std::size_t i = 0; i < n; ++i) sorted.push_back(list[from + order[i]]);
    for (std::size_t i = 0; i < n; ++i) list[from + i] = sorted[i];
}

void OfferBombs(CandidateList& list, const SplitResult& split) {
    for (const CardVector& t : split.Triplets) Offer(list, t);
    for (const CardVector& q : split.Quads) Offer(list, q);
}

// ---- the search on a hand of distinct pack cards ------------------------------------------
//
// A dealt hand holds each card at most once, so it is known by a mask of the cards it holds,
// read once per search: bit 4 x (face value - 1) + (suit - 1), so that each face value has a
// nibble of suits (bit 0 diamonds .. bit 3 spades) and the bits from high to low run in face
// order, highest first, spades first within a value. From that mask the search builds every list
// the walk below builds by sorting copies and taking cards out, in the same order: groups
// strongest first, runs card by card as BuildRun takes them, same-type answers by weight with ties
// in building order. A hand or a play with a repeated byte or a byte outside the pack takes the
// walk.

using CardMask = std::uint64_t;

// Face values strongest first.
constexpr std::array<int, 13> kByStrength = {5, 3, 2, 1, 13, 12, 11, 10, 9, 8, 7, 6, 4};

constexpr CardMask kNibbleLow = 0x1111111111111ull;  // bit 0 of each of the 13 nibbles

// Per byte: the card's bit, 0 for a byte outside the pack.
constexpr std::array<CardMask, 256> MakeCardBits() {
    std::array<CardMask, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const int suit = c >> 4;
        const int value = c & 0x0F;
        if (suit >= 1 && suit <= 4 && value >= kAce && value <= kKing)
            t[c] = CardMask{1} << (4 * (value - 1) + (suit - 1));
    }
    return t;
}
constexpr std::array<CardMask, 256> kCardBit = MakeCardBits();

CardMask BitOf(CardByte c) {
    return kCardBit[c];
}

CardByte CardAt(int bit) {
    return static_cast<CardByte>((((bit & 3) + 1) << 4) | ((bit >> 2) + 1));
}

// The suits held of one face value.
unsigned SuitsOf(CardMask m, int value) {
    return static_cast<unsigned>(m >> (4 * (value - 1))) & 0x0F;
}

// The cards of one value, spades first.
void AppendValue(CardVector& out, CardMask m, int value) {
    for (unsigned s = SuitsOf(m, value); s != 0; s &= ~(1u << (std::bit_width(s) - 1)))
        out.push_back(CardAt(4 * (value - 1) + std::bit_width(s) - 1));
}

CardMask MaskOf(const CardVector& cards) {
    CardMask m = 0;
    for (CardByte c : cards) m |= BitOf(c);
    return m;
}

// How many cards each nibble holds, in the nibble (0 to 4).
CardMask NibbleCounts(CardMask m) {
    m = (m & 0x5555555555555ull) + ((m >> 1) & 0x5555555555555ull);
    return (m & 0x3333333333333ull) + ((m >> 2) & 0x3333333333333ull);
}

// How many cards a mask holds, from its nibble counts.
std::size_t CountOf(CardMask nibbleCounts) {
    const CardMask c = nibbleCounts;
    const CardMask bytes = (c & 0x0F0F0F0F0F0F0F0Full) + ((c >> 4) & 0x0F0F0F0F0F0F0F0Full);
    return static_cast<std::size_t>((bytes * 0x0101010101010101ull) >> 56);
}

std::size_t CardCount(CardMask m) {
    return CountOf(NibbleCounts(m));
}

// False for a repeated byte (it sets no new bit) or one outside the pack (it has none): the
// vector holds distinct pack cards exactly when its mask has as many bits as it has bytes. One OR
// a card and one count at the end cost less than keeping both checks card by card.
bool ReadMask(const CardVector& cards, CardMask& mask) {
    CardMask m = 0;
    for (CardByte c : cards) m |= kCardBit[c];
    mask = m;
    return CardCount(m) == cards.size();
}

// The whole nibbles of the values whose flag (bit 0 of the nibble) is set.
CardMask Nibbles(CardMask flags) {
    return flags * 0x0F;
}

// Per strength (0 to 13): the flags (bit 0 of each nibble) of the values that are stronger.
constexpr std::array<CardMask, 14> MakeStrongerThan() {
    std::array<CardMask, 14> t{};
    for (int strength = 0; strength < 14; ++strength)
        for (int v = kAce; v <= kKing; ++v)
            if (kTables.logic[v] > strength) t[strength] |= CardMask{1} << (4 * (v - 1));
    return t;
}
constexpr std::array<CardMask, 14> kStrongerThan = MakeStrongerThan();

bool Flagged(CardMask flags, int value) {
    return (flags >> (4 * (value - 1))) & 1;
}

// BuildRun over the face-sorted list of the cards in `held`: items of single cards, or with
// `pairs` of the two cards of a value (held then holds values held twice only). A single-card run
// takes the first card of each value it passes, the highest suit; one opening from 14 takes the
// list's last card, the ace of the lowest suit, and may still take another ace from the 2. The
// run is appended to `run`, which the caller hands in empty.
void RunOf(CardMask held, bool pairs, int s, std::size_t limit, CardVector& run) {
    auto take = [&](int v) {
        const unsigned m = SuitsOf(held, v);
        if (m == 0) return false;
        if (pairs)
            AppendValue(run, held, v);
        else
            run.push_back(CardAt(4 * (v - 1) + std::bit_width(m) - 1));
        return true;
    };
    if (s == kAceHigh) {
        const unsigned aces = SuitsOf(held, kAce);
        if (aces == 0) return;
        if (pairs) {
            AppendValue(run, held, kAce);
            held &= ~CardMask{0x0F};
        } else {
            const int b = std::countr_zero(aces);
            run.push_back(CardAt(b));
            held &= ~(CardMask{1} << b);
        }
    } else if (!take(s)) {
        return;
    }
    int last = s;
    while (limit == 0 || run.size() < limit) {
        if (last == kAce) break;
        const int next = last == kAceHigh ? kKing : last - 1;
        if (take(next)) {
            last = next;
        } else if (last == 6 && take(Card::CARD_VALUE_4)) {
            last = Card::CARD_VALUE_4;  // over the 5 the hand does not hold
        } else {
            break;
        }
    }
}

// The face values whose flag (bit 0 of the nibble) is set, as bits 1 (ace) to 13 (king): the
// flags, four bits apart, are closed up in four shifts.
unsigned ValueBits(CardMask flags) {
    CardMask x = flags & kNibbleLow;
    x = (x | x >> 3) & 0x0303030303030303ull;
    x = (x | x >> 6) & 0x000F000F000F000Full;
    x = (x | x >> 12) & 0x000000FF000000FFull;
    x = (x | x >> 24) & 0xFFFFull;
    return unsigned(x) << 1;
}

// Per byte: the bits set in it.
constexpr std::array<std::uint8_t, 256> MakeBitCounts() {
    std::array<std::uint8_t, 256> t{};
    for (int b = 1; b < 256; ++b) t[b] = static_cast<std::uint8_t>(t[b >> 1] + (b & 1));
    return t;
}
constexpr std::array<std::uint8_t, 256> kBitCount = MakeBitCounts();

// The bits set in a value list (bits 0 to 15), without the library's popcount, which without a
// target that has the instruction is a call: two lookups side by side, where counting in the
// register is a chain of a dozen steps that the run searches wait on.
constexpr int ValueCount(unsigned x) {
    return kBitCount[x & 0xFFu] + kBitCount[(x >> 8) & 0xFFu];
}

// CountedRun on the list of the values in `held` (bits 1 to 13), for a value v it holds, by bit
// arithmetic: the list's chains are the runs of consecutive bits once a 5 missing between a 6
// and a 4 is filled in (the one jump a chain may make), and a run counts the values held in it.
constexpr int CountedRunOf(unsigned held, int v) {
    constexpr unsigned k6and4 = (1u << 6) | (1u << 4);
    const unsigned linked = (held & k6and4) == k6and4 ? held | (1u << 5) : held;
    auto runOf = [&](int value, int& lo, int& hi) {
        const unsigned below = ~linked & ((1u << value) - 1);             // bit 0 is never held
        const unsigned above = ~linked & ~((2u << value) - 1) & 0x7FFFu;  // nor is bit 14
        lo = std::bit_width(below);
        hi = std::countr_zero(above) - 1;
        return ValueCount(held & ((2u << hi) - 1) & ~((1u << lo) - 1));
    };
    int lo = 0, hi = 0;
    const int length = runOf(v, lo, hi);
    const bool aceHeld = (held >> kAce) & 1, kingHeld = (held >> kKing) & 1;
    if (hi == kKing && aceHeld) return length + 1;  // the ace above the king
    if (kingHeld && lo == kAce) {
        // The ace may join the king's run instead, when that run is long enough.
        int klo = 0, khi = 0;
        const int kingRun = runOf(kKing, klo, khi);
        return kingRun >= length - 1 ? kingRun + 1 : length;
    }
    return length;
}

// What the search asks of a list of face values (bits 1 to 13) is looked up, one entry per list
// (indexed by the list taken down one bit), a nibble per value v in nibble v - 1:
// - the counted run of each value held (CountedRunOf; 14 at most), which the weights ask for
//   several values of one hand;
// - for each value held, how many values are held from it down to the bottom of its chain (a 5
//   missing between a 6 and a 4 jumped): the most a run starting there can take, which the run
//   searches compare with the length they need.
struct ValueListFacts {
    std::uint64_t countedRuns = 0;
    std::uint64_t heldBelow = 0;
};

constexpr std::size_t kValueLists = std::size_t{1} << 13;

constexpr int HeldDownTheChain(unsigned held, int s) {
    constexpr unsigned k6and4 = (1u << 6) | (1u << 4);
    const unsigned linked = (held & k6and4) == k6and4 ? held | (1u << 5) : held;
    const int lo = std::bit_width(~linked & ((1u << s) - 1));
    return ValueCount(held & ((2u << s) - 1) & ~((1u << lo) - 1));
}

// The table is built by the compiler a row at a time: each row is a constant of its own, so that
// no one evaluation goes past the step limit a compiler sets on one constant.
constexpr std::size_t kListsPerRow = 256;
using ValueListFactsRow = std::array<ValueListFacts, kListsPerRow>;

constexpr ValueListFactsRow MakeValueListFactsRow(std::size_t row) {
    ValueListFactsRow t{};
    for (std::size_t i = 0; i < kListsPerRow; ++i) {
        const auto held = static_cast<unsigned>((row * kListsPerRow + i) << 1);
        for (int v = kAce; v <= kKing; ++v) {
            if (((held >> v) & 1) == 0) continue;
            const int shift = 4 * (v - 1);
            t[i].countedRuns |= static_cast<std::uint64_t>(CountedRunOf(held, v)) << shift;
            t[i].heldBelow |= static_cast<std::uint64_t>(HeldDownTheChain(held, v)) << shift;
        }
    }
    return t;
}
template <std::size_t Row>
constexpr ValueListFactsRow kValueListFactsRow = MakeValueListFactsRow(Row);

template <std::size_t... Rows>
constexpr std::array<ValueListFactsRow, sizeof...(Rows)> JoinValueListFacts(std::index_sequence<Rows...>) {
    return {kValueListFactsRow<Rows>...};
}
constexpr std::array<ValueListFactsRow, kValueLists / kListsPerRow> kValueListFacts =
    JoinValueListFacts(std::make_index_sequence<kValueLists / kListsPerRow>{});

const ValueListFacts& FactsOf(unsigned held) {
    const std::size_t list = (held >> 1) & (kValueLists - 1);
    return kValueListFacts[list / kListsPerRow][list % kListsPerRow];
}

// The counted runs of every value of a list (bits 1 to 13), and the one of a value it holds.
std::uint64_t CountedRuns(unsigned held) {
    return FactsOf(held).countedRuns;
}
int CountedRunIn(std::uint64_t runs, int v) {
    return static_cast<int>(runs >> (4 * (v - 1))) & 0x0F;
}

// The highest face value below `above` and not below `lowest` from which a run of at least
// `items` values can be built out of the values in `held` (bits 1 to 13), or 0 when there is
// none: a run from s takes at most the values held from s to the bottom of its chain. All
// thirteen counts are compared with `items` at once, a byte each for the even and the odd values,
// where adding 128 - items sets the byte's top bit exactly when the count reaches items.
// The ace above the king (14) is no start here: its run may take a second ace at the end.
// Kept in line in the run searches: a call for every start tried cost more than the copies.
[[gnu::always_inline]] inline int NextRunStart(unsigned held, int above, int items, int lowest = kAce) {
    constexpr std::uint64_t kLowNibbles = 0x0F0F0F0F0F0F0F0Full, kTopBits = 0x8080808080808080ull;
    const std::uint64_t counts = FactsOf(held).heldBelow;
    const std::uint64_t add = static_cast<std::uint64_t>(0x80 - items) * 0x0101010101010101ull;
    const std::uint64_t even = (((counts & kLowNibbles) + add) & kTopBits) >> 7;
    const std::uint64_t odd = ((((counts >> 4) & kLowNibbles) + add) & kTopBits) >> 7;
    // A flag at bit 4 (v - 1) for each value that starts a run long enough, from lowest to below above.
    std::uint64_t starts = even | (odd << 4);
    starts &= (std::uint64_t{1} << (4 * (std::min(above, kAceHigh) - 1))) - 1;
    starts &= ~((std::uint64_t{1} << (4 * (lowest - 1))) - 1);
    return starts == 0 ? 0 : (63 - std::countl_zero(starts)) / 4 + 1;
}

// The face values a mask holds any card of, as bits 1 to 13.
unsigned HeldValues(CardMask m) {
    return ValueBits(m | m >> 1 | m >> 2 | m >> 3);
}

// The face values whose flag is set, as bits of their strength (1: a 4, to 13: a 5), so that the
// strongest is the highest bit: a walk over the values strongest first is a walk down the bits,
// with no test per value whose outcome the data decides. Faces 6 to 13 are strengths 2 to 9.
unsigned StrengthBitsOfValues(unsigned faces) {
    auto bit = [&](int face, int strength) { return ((faces >> face) & 1u) << strength; };
    return ((faces >> 4) & 0x3FCu) | bit(Card::CARD_VALUE_4, 1) | bit(kAce, 10) | bit(2, 11) | bit(3, 12) |
           bit(Card::CARD_VALUE_5, 13);
}
unsigned StrengthBits(CardMask flags) {
    return StrengthBitsOfValues(ValueBits(flags));
}

// Per strength: the face value.
constexpr std::array<int, 14> MakeFaceOfStrength() {
    std::array<int, 14> t{};
    for (int v = kAce; v <= kKing; ++v) t[kTables.logic[v]] = v;
    return t;
}
constexpr std::array<int, 14> kFaceOfStrength = MakeFaceOfStrength();

// The strongest value left in strength bits, taken out of them.
int TakeStrongest(unsigned& strengths) {
    const int strength = std::bit_width(strengths) - 1;
    strengths &= ~(1u << strength);
    return kFaceOfStrength[strength];
}

// TypeOfSorted and SequenceTop for three or more distinct pack cards of two values or more, from
// their mask:
// a sequence holds each of its values once, a pair sequence (four cards or more) twice, and its
// values form one chain (a 5 missing between a 6 and a 4 jumped), or the king's chain down from
// the king and the ace above it. The top: 14 when the king and the ace are both held, else the
// highest value.
// Kept in line in the search and in beating, which type one play each: the call cost more than
// the copies.
[[gnu::always_inline]] inline CardType TypeOfMixedMask(CardMask m, int& top) {
    const CardMask counts = NibbleCounts(m);
    const CardMask held = (counts | counts >> 1 | counts >> 2) & kNibbleLow;
    const CardMask once = counts & ~(counts >> 1) & ~(counts >> 2) & kNibbleLow;
    const CardMask twice = (counts >> 1) & ~counts & ~(counts >> 2) & kNibbleLow;
    CardType type;
    if (once == held)
        type = CARD_TYPE_SINGLE_STRAIGHT;
    else if (twice == held)
        type = CARD_TYPE_DOUBLE_STRAIGHT;
    else
        return CARD_TYPE_NULL;
    const unsigned values = ValueBits(held);
    constexpr unsigned k6and4 = (1u << 6) | (1u << 4);
    auto oneChain = [&](unsigned v) {
        const unsigned linked = (v & k6and4) == k6and4 ? v | (1u << 5) : v;
        return ((linked + (linked & (0u - linked))) & linked) == 0;
    };
    constexpr unsigned kAceBit = 1u << kAce, kKingBit = 1u << kKing;
    const bool kingAndAce = (values & (kAceBit | kKingBit)) == (kAceBit | kKingBit);
    if (!oneChain(values) && !(kingAndAce && oneChain(values & ~kAceBit))) return CARD_TYPE_NULL;
    top = kingAndAce ? kAceHigh : std::bit_width(values) - 1;
    return type;
}

// SingleWeight and PairWeight in the reduced hand (its pairs flagged in `doubled`) for every value
// it holds, from the counted runs of its value list and pair list (face values as bits 1 to 13).
class ValueWeights {
public:
    ValueWeights(unsigned values, unsigned pairValues, CardMask doubled)
        : _values(values), _pairValues(pairValues), _doubled(doubled) {}
    int Single(int v) {
        Prepare();
        const int base = kTables.logic[v];
        const bool doubled = Flagged(_doubled, v);
        const int pairWeight = doubled ? base + PairBonus(CountedRunIn(_pairRuns, v)) : 0;
        const int m = CountedRunIn(_valueRuns, v);
        const int sequenceWeight = base + SequenceBonus(m);
        if (doubled && m >= 3 && sequenceWeight > pairWeight) return base;
        return doubled ? std::max(pairWeight, sequenceWeight) : sequenceWeight;
    }
    int Pair(int v) {
        if (!Flagged(_doubled, v)) return 0;
        Prepare();
        const int base = kTables.logic[v];
        return std::max(base + PairBonus(CountedRunIn(_pairRuns, v)),
                        base + SequenceBonus(CountedRunIn(_valueRuns, v)));
    }
    int Run(const CardVector& run, bool pairs) {
        int w = 0;
        for (CardByte c : run) w = std::max(w, pairs ? Pair(c & 0x0F) : Single(c & 0x0F));
        return w;
    }

private:
    // The counted runs, looked up the first time a weight is asked for.
    void Prepare() {
        if (_ready) return;
        _ready = true;
        _valueRuns = CountedRuns(_values);
        _pairRuns = CountedRuns(_pairValues);
    }
    unsigned _values;
    unsigned _pairValues;
    CardMask _doubled;
    bool _ready = false;
    std::uint64_t _valueRuns = 0;  // the counted runs of the face values held
    std::uint64_t _pairRuns = 0;   // and of those held twice
};

// Where the search puts what it offers: every candidate in order (ListSink), or only the first
// (FirstSink), for a search that gives the first candidate and stops as soon as it is known.
// The search builds each play in the sink's Slot and then commits it: with Offer, or for
// same-type answers with Weighed and the function that weighs them, which come out in ascending
// weight, ties in building order; the first sink weighs only when there are two.
class ListSink {
public:
    explicit ListSink(CandidateList& list) : _list(list) {}
    bool Done() const { return false; }
    CardVector& Slot() {
        _slot.clear();
        return _slot;
    }
    void Offer() {
        if (!_list.full()) _list.push_back(_slot);
    }
    void BeginWeighed() { _from = _list.size(); }
    template <typename Weigh>
    void Weighed(Weigh&& weigh) {
        if (_list.full()) return;
        const int w = weigh(_slot);
        std::size_t j = _list.size();
        _list.push_back(_slot);
        _weight[j - _from] = w;
        // Insertion by ascending weight; an equal weight stays behind the earlier ones.
        while (j > _from && _weight[j - 1 - _from] > w) {
            std::swap(_list[j], _list[j - 1]);
            std::swap(_weight[j - _from], _weight[j - 1 - _from]);
            --j;
        }
    }
    void EndWeighed() {}

private:
    CandidateList& _list;
    CardVector _slot;
    std::size_t _from = 0;
    std::array<int, CARD_VECTOR_CAPACITY> _weight;
};

// The first candidate is built straight into the vector the caller hands in (a play built byte by
// byte and then copied whole stalls on the copy); a lighter same-type answer is built beside it,
// and the two trade places.
class FirstSink {
public:
    explicit FirstSink(CardVector& out) : _out(&out), _best(&out), _spare(&_other) {}
    bool Done() const { return _found; }
    CardVector& Slot() {
        CardVector& slot = (_found || _weighed) ? *_spare : *_best;
        slot.clear();
        return slot;
    }
    void Offer() { _found = true; }  // once found, later plays were built in the spare
    void BeginWeighed() {}
    template <typename Weigh>
    void Weighed(Weigh&& weigh) {
        if (!_weighed) {
            _weighed = true;  // the play was built in _best
            return;
        }
        if (!_bestKnown) {
            _bestWeight = weigh(*_best);
            _bestKnown = true;
        }
        const int w = weigh(*_spare);
        if (w >= _bestWeight) return;
        _bestWeight = w;
        std::swap(_best, _spare);
    }
    void EndWeighed() { _found = _weighed; }
    // Leaves the first candidate in the caller's vector, or that vector empty when there is none.
    void Finish() {
        if (!_found)
            _out->clear();
        else if (_best != _out)
            *_out = *_best;
    }

private:
    CardVector* _out;
    CardVector* _best;   // the candidate kept
    CardVector* _spare;  // where the next same-type answer is built
    CardVector _other;
    bool _found = false;
    bool _weighed = false;
    bool _bestKnown = false;  // _bestWeight is the weight of *_best
    int _bestWeight = 0;
};

// True when a single or pair of value v beats the one whose first card is `led`.
bool BeatsAlike(CardByte led, int v) {
    if (Card::value(led) == Card::CARD_VALUE_5 && v == Card::CARD_VALUE_5) return true;
    return kTables.logic[v] > Logic(led);
}

// What the search on masks needs to know of the play to beat: its length (0 when leading), its
// first card (the value of a single, pair or bomb), its type and, for a sequence, its top.
struct PlayToBeat {
    std::size_t n = 0;
    CardByte first = 0;
    CardType type = CARD_TYPE_NULL;
    int top = 0;
};

// The play to beat, of distinct pack cards, from its mask. Cards of one value are a single, a
// pair or a bomb, two values are no play; anything longer is typed from its mask as the walk types
// it sorted by face value.
[[gnu::always_inline]] inline PlayToBeat PlayOfMask(const CardVector& prevCards, CardMask prev) {
    PlayToBeat play;
    play.n = prevCards.size();
    if (play.n == 0) return play;
    play.first = prevCards[0];
    const CardMask firstValue = CardMask{0x0F} << (4 * (Link(play.first) - 1));
    if (play.n <= 4 && (prev & ~firstValue) == 0) {
        constexpr CardType kOfOneValue[5] = {CARD_TYPE_NULL, CARD_TYPE_SINGLE, CARD_TYPE_DOUBLE,
                                             CARD_TYPE_SMALL_BOMB, CARD_TYPE_BIG_BOMB};
        play.type = kOfOneValue[play.n];
    } else if (play.n != 2) {
        play.type = TypeOfMixedMask(prev, play.top);
    }
    return play;
}

// The search for a hand read as a card mask and a play to beat (of length 0: a lead).
template <typename Sink>
[[gnu::always_inline]] inline void SearchOnMasks(const PlayToBeat play, CardMask hand, Sink& sink) {
    const CardMask counts = NibbleCounts(hand);
    const CardMask bombFlags = ((counts >> 2) | ((counts >> 1) & counts)) & kNibbleLow;  // 3 or 4 cards
    const CardMask pairFlags = (counts >> 1) & ~counts & ~(counts >> 2) & kNibbleLow;    // 2 cards
    const CardMask reduced = hand & ~Nibbles(bombFlags);
    CardMask pairs = hand & Nibbles(pairFlags);
    // The face values of the reduced hand and of its pairs, which the weights and the runs ask
    // for: worked out in the cases that need them (answering a bomb does not).
    auto valueLists = [&] { return std::pair{HeldValues(reduced), ValueBits(pairFlags)}; };

    // The groups of a mask of one size each, strongest first.
    auto offerGroups = [&](CardMask suits, CardMask flags) {
        if (flags == 0) return;
        for (int v : kByStrength) {
            if (!Flagged(flags, v)) continue;
            AppendValue(sink.Slot(), suits, v);
            sink.Offer();
            if (sink.Done()) return;
        }
    };
    const CardMask tripletFlags = counts & (counts >> 1) & kNibbleLow;
    const CardMask quadFlags = (counts >> 2) & kNibbleLow;
    auto offerBombs = [&] {
        if (bombFlags == 0 || sink.Done()) return;
        offerGroups(hand, tripletFlags);
        if (!sink.Done()) offerGroups(hand, quadFlags);
    };
    // Whether a run from s can start: its first value is held.
    auto opens = [](CardMask held, int s) { return SuitsOf(held, s == kAceHigh ? kAce : s) != 0; };

    if (play.n == 0) {
        CardMask rest = reduced;
        auto [restValues, pairsLeft] = valueLists();  // the face values of rest and of pairs
        if ((pairsLeft & (pairsLeft - 1)) != 0) {     // two pairs at least
            for (int s = kAceHigh; s != 0; s = NextRunStart(pairsLeft, s, 2)) {
                if (!opens(pairs, s)) continue;
                CardVector& run = sink.Slot();
                RunOf(pairs, true, s, 0, run);
                if (run.size() < 4) continue;
                sink.Offer();
                if (sink.Done()) return;
                const CardMask taken = MaskOf(run);
                pairs &= ~taken;
                rest &= ~taken;
                pairsLeft = HeldValues(pairs);
                restValues = HeldValues(rest);
            }
        }
        if (ValueCount(restValues) >= 3) {  // else no sequence is left to find
            for (int s = kAceHigh; s != 0; s = NextRunStart(restValues, s, 3)) {
                if (!opens(rest, s)) continue;
                CardVector& run = sink.Slot();
                RunOf(rest, false, s, 0, run);
                if (run.size() < 3) continue;
                sink.Offer();
                if (sink.Done()) return;
                rest &= ~MaskOf(run);
                restValues = HeldValues(rest);
            }
        }
        // What is left, pair by pair and card by card: values anywhere in the strength order, so
        // walked down their strength bits.
        auto offerLeft = [&](CardMask flags) {
            for (unsigned strengths = StrengthBits(flags); strengths != 0;) {
                AppendValue(sink.Slot(), rest, TakeStrongest(strengths));
                sink.Offer();
                if (sink.Done()) return;
            }
        };
        if constexpr (std::is_same_v<Sink, FirstSink>) {
            // No run was found, so nothing was taken out: the strongest pair of the reduced hand,
            // else its strongest card.
            const unsigned pairStrengths = StrengthBitsOfValues(pairsLeft);
            const unsigned strengths = pairStrengths != 0 ? pairStrengths : StrengthBitsOfValues(restValues);
            if (strengths != 0) {
                unsigned left = strengths;
                AppendValue(sink.Slot(), rest, TakeStrongest(left));
                sink.Offer();
                return;
            }
            offerBombs();
            return;
        }
        const CardMask restCounts = NibbleCounts(rest);
        offerLeft((restCounts >> 1) & ~restCounts & kNibbleLow);  // two cards left
        if (sink.Done()) return;
        offerLeft(restCounts & ~(restCounts >> 1) & kNibbleLow);  // one card left
        offerBombs();
        return;
    }

    const std::size_t n = play.n;
    const CardByte first = play.first;
    const int ledTop = play.top;
    const CardType prevType = play.type;

    switch (prevType) {
        case CARD_TYPE_SINGLE: {
            const auto [reducedValues, pairValues] = valueLists();
            ValueWeights weights(reducedValues, pairValues, pairFlags);
            if constexpr (std::is_same_v<Sink, FirstSink>) {
                // Only the first candidate: the lightest single that beats, picked from a mask of
                // the values that beat instead of a walk over all thirteen. The order they are
                // weighed in does not matter: a weight is the value's strength (1 to 13) plus
                // bonuses in steps of 15, so two values never weigh the same.
                const CardMask held = (reduced | reduced >> 1 | reduced >> 2 | reduced >> 3) & kNibbleLow;
                CardMask beating = held & kStrongerThan[Logic(first)];
                if (Link(first) == Card::CARD_VALUE_5)
                    beating |= held & (CardMask{1} << (4 * (Card::CARD_VALUE_5 - 1)));
                if (beating == 0) {
                    offerBombs();
                    return;
                }
                int best = std::countr_zero(beating) / 4 + 1;
                if ((beating & (beating - 1)) != 0) {
                    int bestWeight = weights.Single(best);
                    for (CardMask b = beating & (beating - 1); b != 0; b &= b - 1) {
                        const int v = std::countr_zero(b) / 4 + 1;
                        const int w = weights.Single(v);
                        if (w < bestWeight) {
                            best = v;
                            bestWeight = w;
                        }
                    }
                }
                sink.Slot().push_back(CardAt(4 * (best - 1) + std::bit_width(SuitsOf(reduced, best)) - 1));
                sink.Offer();
                return;
            }
            sink.BeginWeighed();
            for (int v : kByStrength) {
                const unsigned m = SuitsOf(reduced, v);
                if (m && BeatsAlike(first, v)) {
                    sink.Slot().push_back(CardAt(4 * (v - 1) + std::bit_width(m) - 1));
                    sink.Weighed([&](const CardVector& c) { return weights.Single(Link(c[0])); });
                }
            }
            sink.EndWeighed();
            offerBombs();
            return;
        }
        case CARD_TYPE_DOUBLE: {
            const auto [reducedValues, pairValues] = valueLists();
            ValueWeights weights(reducedValues, pairValues, pairFlags);
            // The strengths that beat the pair: above its own, or a 5 against a 5.
            const unsigned beating = Link(first) == Card::CARD_VALUE_5
                                         ? 1u << kTables.logic[Card::CARD_VALUE_5]
                                         : ~((2u << Logic(first)) - 1);
            if constexpr (std::is_same_v<Sink, FirstSink>) {
                // Only the first candidate: the lightest pair that beats, weighed by value and
                // built once (pairs, like singles, never weigh the same).
                unsigned strengths = pairFlags != 0 ? StrengthBits(pairFlags) & beating : 0;
                if (strengths == 0) {
                    offerBombs();
                    return;
                }
                int best = TakeStrongest(strengths);
                if (strengths != 0) {
                    int bestWeight = weights.Pair(best);
                    while (strengths != 0) {
                        const int v = TakeStrongest(strengths);
                        const int w = weights.Pair(v);
                        if (w < bestWeight) {
                            best = v;
                            bestWeight = w;
                        }
                    }
                }
                AppendValue(sink.Slot(), pairs, best);
                sink.Offer();
                return;
            }
            sink.BeginWeighed();
            if (pairFlags != 0) {
                for (unsigned strengths = StrengthBits(pairFlags) & beating; strengths != 0;) {
                    const int v = TakeStrongest(strengths);
                    AppendValue(sink.Slot(), pairs, v);
                    sink.Weighed([&](const CardVector& c) { return weights.Pair(Link(c[0])); });
                }
            }
            sink.EndWeighed();
            offerBombs();
            return;
        }
        case CARD_TYPE_SINGLE_STRAIGHT:
        case CARD_TYPE_DOUBLE_STRAIGHT: {
            const auto [reducedValues, pairValues] = valueLists();
            ValueWeights weights(reducedValues, pairValues, pairFlags);
            const bool ofPairs = prevType == CARD_TYPE_DOUBLE_STRAIGHT;
            const CardMask list = ofPairs ? pairs : reduced;
            const int top = ledTop;
            sink.BeginWeighed();
            const unsigned listValues = ofPairs ? pairValues : reducedValues;
            const int items = static_cast<int>(ofPairs ? n / 2 : n);
            if (top != kAceHigh && ValueCount(listValues) >= items) {
                for (int s = kAceHigh; s >= top + 1; s = NextRunStart(listValues, s, items, top + 1)) {
                    if (!opens(list, s)) continue;
                    CardVector& run = sink.Slot();
                    RunOf(list, ofPairs, s, n, run);
                    if (run.size() == n)
                        sink.Weighed([&](const CardVector& c) { return weights.Run(c, ofPairs); });
                }
            }
            sink.EndWeighed();
            offerBombs();
            return;
        }
        case CARD_TYPE_SMALL_BOMB: {
            const CardMask stronger = kStrongerThan[Logic(first)];
            offerGroups(hand, tripletFlags & stronger);
            if (!sink.Done()) offerGroups(hand, quadFlags);
            return;
        }
        case CARD_TYPE_BIG_BOMB: {
            const CardMask stronger = kStrongerThan[Logic(first)];
            offerGroups(hand, quadFlags & stronger);
            return;
        }
        default:  // the play to beat is no combination
            return;
    }
}

// What beating needs to know of a play: its type, as TypeOfSorted gives it on the play sorted by
// face value, and of that sorted play the strength and value of the first card and, for a
// sequence, its top.
struct PlayShape {
    CardType type = CARD_TYPE_NULL;
    int logic = 0;
    bool five = false;
    int top = 0;
};

// The shape without sorting where that gives the same answer: cards of one strength are typed by
// their count (the sort would put them end to end), distinct pack cards from their mask; only
// other bytes are sorted.
PlayShape ShapeOf(const CardVector& cards) {
    PlayShape s;
    const std::size_t n = cards.size();
    if (n == 0) return s;
    const int first = Logic(cards[0]);
    std::size_t same = 1;
    while (same < n && Logic(cards[same]) == first) ++same;
    if (same == n) {
        constexpr CardType kOfOneValue[5] = {CARD_TYPE_NULL, CARD_TYPE_SINGLE, CARD_TYPE_DOUBLE,
                                             CARD_TYPE_SMALL_BOMB, CARD_TYPE_BIG_BOMB};
        s.type = n <= 4 ? kOfOneValue[n] : CARD_TYPE_NULL;
        s.logic = first;
        s.five = Card::value(cards[0]) == Card::CARD_VALUE_5;
        return s;
    }
    if (n < 3) return s;  // two cards of two strengths
    CardMask mask = 0;
    if (ReadMask(cards, mask)) {
        s.type = TypeOfMixedMask(mask, s.top);  // no sequence of them is of one value
        return s;
    }
    CardVector sorted = cards;
    GameLogic::SortCards(sorted, GameLogic::SORT_TYPE_LINK);
    s.type = TypeOfSorted(sorted);
    s.logic = Logic(sorted[0]);
    s.five = Card::value(sorted[0]) == Card::CARD_VALUE_5;
    if (s.type == CARD_TYPE_SINGLE_STRAIGHT || s.type == CARD_TYPE_DOUBLE_STRAIGHT)
        s.top = SequenceTop(sorted);
    return s;
}

}  // namespace

// ---- ordering and types ---------------------------------------------------------------------

void GameLogic::SortCards(CardVector& cards, int sortType, bool asc) {
    if (cards.empty()) return;
    SortByKey(cards, sortType == SORT_TYPE_LINK ? kTables.sortLink : kTables.sortLogic, asc);
}

void GameLogic::SortCardsBySuit(CardVector& cards) {
    // The suit's code, spades highest, then the strength (at most 13) below it.
    auto key = [](CardByte c) { return (c & Card::CARD_COLOR_MASK) + Logic(c); };
    std::stable_sort(cards.begin(), cards.end(), [&](CardByte a, CardByte b) { return key(a) > key(b); });
}

int GameLogic::GetCardSortValue(CardByte card, int sortType) {
    return sortType == SORT_TYPE_LINK ? kTables.sortLink[card] : kTables.sortLogic[card];
}

int GameLogic::GetCardLogicValue(CardByte card) {
    return Logic(card);
}

CardType GameLogic::GetCardsType(const CardVector& cards) {
    if (cards.size() < 2) return cards.empty() ? CARD_TYPE_NULL : CARD_TYPE_SINGLE;
    return TypeOfSorted(SortedCopy(cards, SORT_TYPE_LINK));
}

bool GameLogic::CompareCards(const CardVector& left, const CardVector& right) {
    const PlayShape l = ShapeOf(left);
    if (l.type == CARD_TYPE_NULL) return false;
    const PlayShape r = ShapeOf(right);
    const CardType lt = l.type, rt = r.type;
    if (rt == CARD_TYPE_NULL) return false;
    switch (lt) {
        case CARD_TYPE_SINGLE:
        case CARD_TYPE_DOUBLE:
            if (rt == lt) {
                if (l.five && r.five) return true;
                return r.logic > l.logic;
            }
            return IsBomb(rt);
        case CARD_TYPE_SMALL_BOMB:
            if (rt == CARD_TYPE_SMALL_BOMB) return r.logic > l.logic;
            return rt == CARD_TYPE_BIG_BOMB;
        case CARD_TYPE_BIG_BOMB:
            return rt == CARD_TYPE_BIG_BOMB && r.logic > l.logic;
        default:  // a sequence of singles or of pairs
            if (rt == lt && right.size() == left.size()) return r.top > l.top;
            return IsBomb(rt);
    }
}

bool GameLogic::CompareCard(CardByte left, CardByte right) {
    return Logic(left) < Logic(right);
}

void GameLogic::RemoveCards(CardVector& cards, const CardVector& removeCards) {
    for (CardByte c : removeCards) {
        for (std::size_t i = 0; i < cards.size(); ++i) {
            if (cards[i] == c) {
                cards.erase(i);
                break;
            }
        }
    }
}

// ---- splitting and searching ------------------------------------------------------------------

void GameLogic::SplitCards(const CardVector& cards, SplitResult& result) {
    if (cards.empty()) return;
    const CardVector sorted = SortedCopy(cards, SORT_TYPE_LOGIC);
    auto file = [&](std::size_t from, std::size_t to) {
        const CardVector group(sorted.begin() + from, sorted.begin() + to);
        switch (group.size()) {
            case 1:
                result.Singles.push_back(group[0]);
                break;
            case 2:
                result.Pairs.push_back(group);
                break;
            case 3:
                result.Triplets.push_back(group);
                break;
            default:
                result.Quads.push_back(group);
                break;
        }
    };
    std::size_t start = 0;
    for (std::size_t i = 1; i < sorted.size(); ++i) {
        if (Logic(sorted[i]) != Logic(sorted[i - 1])) {
            file(start, i);
            start = i;
        }
    }
    file(start, sorted.size());
}

int GameLogic::GetCardsWeightValue(const CardVector& cards, const CardVector& handCards, int cardType) {
    return Weigh(HandProfile(handCards), cards, cardType);
}

void GameLogic::SearchCandidates(const CardVector& prevCards, const CardVector& handCards,
                                 CandidateList& candidates) {
    CardMask prev = 0, hand = 0;
    if (ReadMask(prevCards, prev) && ReadMask(handCards, hand)) {
        ListSink sink(candidates);
        SearchOnMasks(PlayOfMask(prevCards, prev), hand, sink);
        return;
    }
    SearchCandidatesByWalk(prevCards, handCards, candidates);
}

void SearchCandidatesByWalk(const CardVector& prevCards, const CardVector& handCards,
                            CandidateList& candidates) {
    const CardType prevType = GameLogic::GetCardsType(prevCards);
    SplitResult split;
    GameLogic::SplitCards(handCards, split);

    // The reduced hand: values held once or twice only, so no answer breaks a triplet or a quad.
    CardVector reduced = handCards;
    for (const CardVector& t : split.Triplets) GameLogic::RemoveCards(reduced, t);
    for (const CardVector& q : split.Quads) GameLogic::RemoveCards(reduced, q);
    GameLogic::SortCards(reduced, GameLogic::SORT_TYPE_LOGIC);

    CardVector pairCards;
    Flatten(split.Pairs, pairCards);
    GameLogic::SortCards(pairCards, GameLogic::SORT_TYPE_LINK);

    const std::size_t from = candidates.size();

    if (prevCards.empty()) {
        // Leading: pair sequences highest first, then sequences, each taken out of the hand as it
        // is found, then what is left pair by pair and card by card, then the bombs.
        CardVector rest = reduced;
        if (!pairCards.empty()) {
            for (int s = kAceHigh; s >= kAce; --s) {
                const CardVector run = BuildRun(pairCards, 2, s, 0);
                if (run.size() < 4) continue;
                Offer(candidates, run);
                GameLogic::RemoveCards(pairCards, run);
                GameLogic::RemoveCards(rest, run);
            }
        }
        if (!rest.empty()) {
            GameLogic::SortCards(rest, GameLogic::SORT_TYPE_LINK);
            for (int s = kAceHigh; s >= kAce; --s) {
                const CardVector run = BuildRun(rest, 1, s, 0);
                if (run.size() < 3) continue;
                Offer(candidates, run);
                GameLogic::RemoveCards(rest, run);
            }
        }
        SplitResult left;
        GameLogic::SplitCards(rest, left);
        for (const CardVector& p : left.Pairs) Offer(candidates, p);
        for (CardByte c : left.Singles) Offer(candidates, CardVector{c});
        OfferBombs(candidates, split);
        return;
    }

    switch (prevType) {
        case CARD_TYPE_SINGLE: {
            for (std::size_t i = 0; i < reduced.size(); ++i) {
                // One card per value, the one of the highest suit.
                if (i > 0 && Logic(reduced[i]) == Logic(reduced[i - 1])) continue;
                const CardVector single{reduced[i]};
                if (GameLogic::CompareCards(prevCards, single)) Offer(candidates, single);
            }
            OrderByWeight(candidates, from, reduced, CARD_TYPE_SINGLE);
            OfferBombs(candidates, split);
            return;
        }
        case CARD_TYPE_DOUBLE: {
            for (const CardVector& p : split.Pairs)
                if (GameLogic::CompareCards(prevCards, p)) Offer(candidates, p);
            OrderByWeight(candidates, from, reduced, CARD_TYPE_DOUBLE);
            OfferBombs(candidates, split);
            return;
        }
        case CARD_TYPE_SINGLE_STRAIGHT:
        case CARD_TYPE_DOUBLE_STRAIGHT: {
            const bool pairs = prevType == CARD_TYPE_DOUBLE_STRAIGHT;
            const int top = SequenceTop(SortedCopy(prevCards, GameLogic::SORT_TYPE_LINK));
            const std::size_t n = prevCards.size();
            CardVector list = pairs ? pairCards : reduced;
            if (!pairs) GameLogic::SortCards(list, GameLogic::SORT_TYPE_LINK);
            if (top != kAceHigh && list.size() >= n) {
                // Candidates may share cards: nothing is taken out between runs.
                for (int s = kAceHigh; s >= top + 1; --s) {
                    const CardVector run = BuildRun(list, pairs ? 2 : 1, s, n);
                    if (run.size() == n) Offer(candidates, run);
                }
            }
            OrderByWeight(candidates, from, reduced, prevType);
            OfferBombs(candidates, split);
            return;
        }
        case CARD_TYPE_SMALL_BOMB:
            for (const CardVector& t : split.Triplets)
                if (GameLogic::CompareCards(prevCards, t)) Offer(candidates, t);
            for (const CardVector& q : split.Quads) Offer(candidates, q);
            return;
        case CARD_TYPE_BIG_BOMB:
            for (const CardVector& q : split.Quads)
                if (GameLogic::CompareCards(prevCards, q)) Offer(candidates, q);
            return;
        default:  // the play to beat is no combination
            return;
    }
}

bool GameLogic::SearchOutCards(const CardVector& prevCards, const CardVector& handCards,
                               CardVector& resultCards, bool bReset) {
    if (bReset) _SearchCursor = 0;
    // ReadMask's check of the hand, written out so that its nibble counts are the ones the search
    // goes on with; the play to beat is read by its length, so that a lead, a single and two
    // cards are known without a loop over them.
    const CardMask hand = MaskOf(handCards);
    if (_SearchCursor == 0 && CountOf(NibbleCounts(hand)) == handCards.size()) {
        // The first candidate only: the search stops as soon as it is known. It is built in
        // resultCards itself unless that holds cards already.
        CardVector appended;
        const bool inPlace = resultCards.empty();
        FirstSink first(inPlace ? resultCards : appended);
        bool searched = true;
        switch (prevCards.size()) {
            case 0:
                SearchOnMasks(PlayToBeat{}, hand, first);
                break;
            case 1:
                if (BitOf(prevCards[0]) != 0)
                    SearchOnMasks(PlayToBeat{1, prevCards[0], CARD_TYPE_SINGLE, 0}, hand, first);
                else
                    searched = false;
                break;
            case 2: {
                const CardMask a = BitOf(prevCards[0]), b = BitOf(prevCards[1]);
                if (a == 0 || b == 0 || a == b)
                    searched = false;
                else if (Link(prevCards[0]) == Link(prevCards[1]))
                    SearchOnMasks(PlayToBeat{2, prevCards[0], CARD_TYPE_DOUBLE, 0}, hand, first);
                break;  // two values are no play: nothing answers them
            }
            default: {
                const CardMask prev = MaskOf(prevCards);
                if (CardCount(prev) == prevCards.size())
                    SearchOnMasks(PlayOfMask(prevCards, prev), hand, first);
                else
                    searched = false;
                break;
            }
        }
        if (searched) {
            first.Finish();
            if (first.Done()) {
                if (!inPlace)
                    for (CardByte c : appended)
                        if (!resultCards.full()) resultCards.push_back(c);
                _SearchCursor = 1;
            }
            return !resultCards.empty();
        }
    }
    CandidateList candidates;
    SearchCandidates(prevCards, handCards, candidates);
    if (!candidates.empty()) {
        if (_SearchCursor > candidates.size() - 1) _SearchCursor = 0;
        for (CardByte c : candidates[_SearchCursor])
            if (!resultCards.full()) resultCards.push_back(c);
        ++_SearchCursor;
    }
    return !resultCards.empty();
}

}  // namespace tuk
