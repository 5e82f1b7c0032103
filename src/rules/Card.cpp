/*
 * Swaps by position, testing both indices before operator[] could assert on them.
 */
#include "rules/Card.h"

#include <utility>

namespace tuk::Card {

void swap(CardVector& cards, std::size_t i, std::size_t j) {
    if (i == j || i >= cards.size() || j >= cards.size()) return;
    std::swap(cards[i], cards[j]);
}

}  // namespace tuk::Card
