// The card rules of Tuk, shared by the table client (hints, the play check, automatic play), the
// game server (which referees with them) and the bots (which play with them).
//
// The rules in brief. One pack of 52 cards, no jokers. Cards are strong in the order
//   5 > 3 > 2 > A > K > Q > J > 10 > 9 > 8 > 7 > 6 > 4
// and within one value spades > hearts > clubs > diamonds where an order is needed. The plays:
//   single          one card
//   pair            two cards of one value
//   sequence        three or more cards of consecutive face value (A 2 3 ... K)
//   pair sequence   two or more pairs of consecutive face value
//   small bomb      three of a kind
//   big bomb        four of a kind
// Sequences may skip the 5 (7-6-4-3) or hold it (7-6-5-4); the ace stands below the 2 (A-2-3) or
// above the king (Q-K-A), never both (K-A-2 is nothing). A play is beaten by a stronger play of the
// same kind and size (a single or pair by a stronger one, and also a 5 by a 5; a sequence by one
// of the same length with a higher top), and by a bomb: a small bomb beats everything but a
// stronger small bomb or a big bomb, a big bomb is beaten only by a stronger big bomb.
//
// Every operation leaves the vectors it analyses alone, works on sorted copies or on masks of the
// cards and appends its results to containers that the caller hands in empty. Nothing here touches
// the heap.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "rules/Card.h"
#include "rules/CardVector.h"
#include "rules/GameShare.h"

namespace tuk {

// A combination type code (GameShare::CARD_TYPE_...).
using CardType = std::uint8_t;

// A hand grouped by value: each list strongest group first, the cards of a group spades first.
// Groups of four or more cards go to Quads. The capacities cover any 52 bytes.
struct SplitResult {
    CardVector Singles;                     // one card per value held once
    InlineVector<CardVector, 26> Pairs;     // values held twice
    InlineVector<CardVector, 17> Triplets;  // values held three times
    InlineVector<CardVector, 13> Quads;     // values held four times or more
};

// The plays one search offers, in the order it offers them. Every candidate of a search uses
// cards no other candidate uses, except the sequences answering a sequence (at most 13 of them),
// so a pack's worth of slots is always enough.
using CandidateList = InlineVector<CardVector, CARD_VECTOR_CAPACITY>;

class GameLogic {
public:
    static constexpr int SORT_TYPE_LOGIC = 0;  // by strength
    static constexpr int SORT_TYPE_LINK = 1;   // by face value

    // The pack in dealing order: diamonds, clubs, hearts, spades, each ace to king.
    static constexpr std::array<CardByte, GameShare::FULL_CARD_COUNT_1P> PackCards_1p = {
        0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D,
        0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D,
        0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D,
        0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D,
    };
    // Values weakest first (the strength order) and lowest first (the face order).
    static constexpr std::array<CardByte, 13> _LogicArray = {0x04, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B,
                                                             0x0C, 0x0D, 0x01, 0x02, 0x03, 0x05};
    static constexpr std::array<CardByte, 13> _LinkArray = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                                            0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D};

    // Orders cards by sort value, highest first unless asc. Cards of equal sort value (only
    // repeated or malformed bytes) keep their relative order.
    static void SortCards(CardVector& cards, int sortType, bool asc = false);
    // Orders a hand by suit, as a player arranges one by suit: spades, hearts, clubs, diamonds
    // (black and red in turn), strongest first within a suit. Bytes of equal suit and strength
    // keep their order.
    static void SortCardsBySuit(CardVector& cards);
    // 4 x (position of the value in the sort type's table) + suit number; 0 for a value in neither
    // table. Any sort type other than SORT_TYPE_LINK sorts by strength.
    static int GetCardSortValue(CardByte card, int sortType);
    // Strength 1 (a 4) to 13 (a 5); 0 for no card and for jokers.
    static int GetCardLogicValue(CardByte card);

    static CardType GetCardsType(const CardVector& cards);
    // True when `right` beats `left`, the play to beat.
    static bool CompareCards(const CardVector& left, const CardVector& right);
    // True when `left` is weaker than `right`.
    static bool CompareCard(CardByte left, CardByte right);
    // Takes out the first equal card for each card of removeCards; absent cards are ignored.
    static void RemoveCards(CardVector& cards, const CardVector& removeCards);

    // Appends the groups of `cards` to `result`.
    static void SplitCards(const CardVector& cards, SplitResult& result);

    // What playing `cards` out of `handCards` costs the hand, weighed as `cardType` (single, pair,
    // sequence or pair sequence). 0 for a play that is not of that type or not in the hand, and for
    // any other type.
    static int GetCardsWeightValue(const CardVector& cards, const CardVector& handCards, int cardType);

    // Appends the ordered candidate list that one search builds: the answers to prevCards (empty
    // when leading) out of handCards, before the cursor picks one.
    static void SearchCandidates(const CardVector& prevCards, const CardVector& handCards,
                                 CandidateList& candidates);

    // Appends one play to resultCards: with bReset the first candidate, otherwise the one after the
    // last given, cycling. True when resultCards is not empty.
    bool SearchOutCards(const CardVector& prevCards, const CardVector& handCards, CardVector& resultCards,
                        bool bReset);

    // The search cursor: the candidate the next search without bReset gives.
    std::size_t SearchCursor() const { return _SearchCursor; }

private:
    std::size_t _SearchCursor = 0;
};

}  // namespace tuk
