/*
 * Splits the pack's card count over the chairs, the remainder going round from the banker.
 */
#include "rules/GameShare.h"

namespace tuk::GameShare {

static_assert(FULL_CARD_COUNT == 2 * 11 + 3 * 10, "two long hands and three short ones make the pack");

int HandCardCount(int chairId, int bankerChairId) {
    if (chairId < 0 || chairId >= GAME_PLAYER || bankerChairId < 0 || bankerChairId >= GAME_PLAYER) return 0;
    const int base = FULL_CARD_COUNT / GAME_PLAYER;
    const int extra = FULL_CARD_COUNT % GAME_PLAYER;  // chairs banker .. banker + extra - 1 get one more
    // Adding GAME_PLAYER keeps this non-negative: chair 0 with banker 4 has offset 1, so 11 cards.
    const int offset = (chairId - bankerChairId + GAME_PLAYER) % GAME_PLAYER;
    return base + (offset < extra ? 1 : 0);
}

}  // namespace tuk::GameShare
