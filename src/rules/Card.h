// The card byte.
//
//   bit  7 6 5 4   3 2 1 0
//        suit      value
//
// The suit code is the suit number times 16: 0x10 diamonds, 0x20 clubs, 0x30 hearts, 0x40 spades
// (0x50 would be the jokers, never dealt). The value code is the face rank, 0x01 ace to 0x0D king;
// it is also the card's link value in sequences. 0x00 is no card: an unknown card of another
// seat's hand, or a face-down one. 0x45, the five of spades, is the black five.
//
// The strength used for beating is a separate order (5 highest, then 3, 2, A, K ... 6, 4 lowest)
// kept by the rules in GameLogic.
#pragma once

#include <cstddef>
#include <cstdint>

#include "rules/CardVector.h"

namespace tuk::Card {

inline constexpr CardByte CARD_COLOR_MASK = 0xF0;
inline constexpr CardByte CARD_VALUE_MASK = 0x0F;

inline constexpr CardByte CARD_COLOR_NULL = 0x00;
inline constexpr CardByte CARD_COLOR_FANG_KUAI = 0x10;  // diamonds
inline constexpr CardByte CARD_COLOR_MEI_HUA = 0x20;    // clubs
inline constexpr CardByte CARD_COLOR_HONG_TAO = 0x30;   // hearts
inline constexpr CardByte CARD_COLOR_HEI_TAO = 0x40;    // spades
inline constexpr CardByte CARD_COLOR_JOKER = 0x50;

inline constexpr CardByte CARD_VALUE_NULL = 0x00;
inline constexpr CardByte CARD_VALUE_A = 0x01;
inline constexpr CardByte CARD_VALUE_2 = 0x02;
inline constexpr CardByte CARD_VALUE_3 = 0x03;
inline constexpr CardByte CARD_VALUE_4 = 0x04;
inline constexpr CardByte CARD_VALUE_5 = 0x05;
inline constexpr CardByte CARD_VALUE_6 = 0x06;
inline constexpr CardByte CARD_VALUE_7 = 0x07;
inline constexpr CardByte CARD_VALUE_8 = 0x08;
inline constexpr CardByte CARD_VALUE_9 = 0x09;
inline constexpr CardByte CARD_VALUE_10 = 0x0A;
inline constexpr CardByte CARD_VALUE_J = 0x0B;
inline constexpr CardByte CARD_VALUE_Q = 0x0C;
inline constexpr CardByte CARD_VALUE_K = 0x0D;
inline constexpr CardByte CARD_VALUE_BJOKER = 0x0E;
inline constexpr CardByte CARD_VALUE_RJOKER = 0x0F;

inline constexpr CardByte CARD_NULL = 0x00;
inline constexpr CardByte CARD_BACK = 0x00;  // a face-down card is drawn from "no card"
inline constexpr CardByte CARD_BJOKER = 0x5E;
inline constexpr CardByte CARD_RJOKER = 0x5F;
inline constexpr CardByte CARD_BLACK_FIVE = 0x45;

// Size of a pack with both jokers; the game plays one pack without them.
inline constexpr std::size_t PACK_CELL_COUNT = 54;

constexpr CardByte make(CardByte color, CardByte value) {
    return static_cast<CardByte>(color | value);
}
constexpr CardByte color(CardByte card) {
    return static_cast<CardByte>(card & CARD_COLOR_MASK);
}
constexpr CardByte value(CardByte card) {
    return static_cast<CardByte>(card & CARD_VALUE_MASK);
}
// The suit number, 1 diamonds to 4 spades (0 for no suit); the tie-break of the card sort.
constexpr int suitNumber(CardByte card) {
    return color(card) >> 4;
}

// Exchanges two cards in place; positions that are equal or outside the vector change nothing.
void swap(CardVector& cards, std::size_t i, std::size_t j);

}  // namespace tuk::Card
