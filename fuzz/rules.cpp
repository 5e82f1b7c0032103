// Any bytes through the card rules: nothing may crash, read out of range or allocate past a card
// vector, and what the search offers must come out of the hand it was given.
//
// Input: one byte n, then n bytes of the play to beat, then the hand (both cut to a pack).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "rules/GameLogic.h"

using tuk::CardVector;
using tuk::GameLogic;

namespace {

CardVector Take(const std::uint8_t*& data, std::size_t& size, std::size_t n) {
    CardVector v;
    while (n-- > 0 && size > 0 && !v.full()) {
        v.push_back(*data++);
        --size;
    }
    return v;
}

bool TakenFrom(const CardVector& play, CardVector hand) {
    const std::size_t before = hand.size();
    GameLogic::RemoveCards(hand, play);
    return hand.size() + play.size() == before;
}

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t n = *data++ % 16;
    --size;
    const CardVector prev = Take(data, size, n);
    const CardVector hand = Take(data, size, size);

    for (int sortType : {GameLogic::SORT_TYPE_LOGIC, GameLogic::SORT_TYPE_LINK}) {
        CardVector sorted = hand;
        GameLogic::SortCards(sorted, sortType, sortType == 1);
        Check(TakenFrom(sorted, hand) && sorted.size() == hand.size());
        // Strength descending, face value ascending.
        for (std::size_t i = 1; i < sorted.size(); ++i) {
            const int a = GameLogic::GetCardSortValue(sorted[i - 1], sortType);
            const int b = GameLogic::GetCardSortValue(sorted[i], sortType);
            Check(sortType == GameLogic::SORT_TYPE_LINK ? a <= b : a >= b);
        }
    }

    tuk::SplitResult split;
    GameLogic::SplitCards(hand, split);
    std::size_t grouped = split.Singles.size();
    for (const auto& g : split.Pairs) grouped += g.size();
    for (const auto& g : split.Triplets) grouped += g.size();
    for (const auto& g : split.Quads) grouped += g.size();
    Check(grouped == hand.size());

    tuk::CandidateList list;
    GameLogic::SearchCandidates(prev, hand, list);
    for (const CardVector& c : list) {
        Check(TakenFrom(c, hand));
        for (int type = 0; type <= 7; ++type) (void)GameLogic::GetCardsWeightValue(c, hand, type);
        (void)GameLogic::CompareCards(prev, c);
    }

    // The cursor walks the whole list and comes back to its first candidate.
    GameLogic logic;
    CardVector first;
    const bool found = logic.SearchOutCards(prev, hand, first, true);
    Check(found == !list.empty());
    for (std::size_t i = 0; i < list.size(); ++i) {
        CardVector next;
        logic.SearchOutCards(prev, hand, next, false);
        Check(next == list[(i + 1) % list.size()]);
    }
    (void)GameLogic::GetCardsType(prev);
    (void)GameLogic::GetCardsType(hand);
    return 0;
}
