// The search on card masks against the walk over sorted copies, candidate list for candidate
// list, card for card, on seeded hands of every size from one card to the whole pack: the order
// of the candidates, the suit each run takes and the ties of equal weight must all agree. The
// property tests check what an answer is; these check that both searches give the same one,
// including on hands longer than a deal (runs of twelve values and more, the ace taken twice).
#include <array>
#include <random>

#include "RulesTestUtil.h"
#include "rules/SearchWalk.h"

namespace tuk {
namespace {

using namespace GameShare;

// Plays of every kind a seat could lead with: the lead candidates of `cards`, and every
// sub-run of its sequences and pair sequences, so that runs of every length are answered.
std::vector<CardVector> PlaysFrom(const CardVector& cards) {
    CandidateList lead;
    SearchCandidatesByWalk(CardVector{}, cards, lead);
    std::vector<CardVector> plays;
    for (const CardVector& c : lead) {
        plays.push_back(c);
        const CardType t = GameLogic::GetCardsType(c);
        const std::size_t step = t == CARD_TYPE_DOUBLE_STRAIGHT ? 2 : 1;
        if (t != CARD_TYPE_SINGLE_STRAIGHT && t != CARD_TYPE_DOUBLE_STRAIGHT) continue;
        for (std::size_t from = 0; from < c.size(); from += step)
            for (std::size_t to = from + 2 * step; to <= c.size(); to += step) {
                const CardVector part(c.begin() + from, c.begin() + to);
                if (GameLogic::GetCardsType(part) == t) plays.push_back(part);
            }
    }
    return plays;
}

void ExpectSameSearch(const CardVector& prev, const CardVector& hand) {
    CandidateList masks, walk;
    GameLogic::SearchCandidates(prev, hand, masks);
    SearchCandidatesByWalk(prev, hand, walk);
    EXPECT_EQ(Texts(masks), Texts(walk))
        << "hand " << CardText::FormatCards(hand, true) << " / prev " << CardText::FormatCards(prev, true);
    // The search for one play stops at the first candidate; it must be the walk's first, and the
    // next search must go on with the walk's second.
    GameLogic logic;
    CardVector first, second;
    EXPECT_EQ(logic.SearchOutCards(prev, hand, first, true), !walk.empty());
    EXPECT_EQ(first, walk.empty() ? CardVector{} : walk[0])
        << "hand " << CardText::FormatCards(hand, true) << " / prev " << CardText::FormatCards(prev, true);
    logic.SearchOutCards(prev, hand, second, false);
    EXPECT_EQ(second, walk.empty() ? CardVector{} : walk[walk.size() > 1 ? 1 : 0]);
}

TEST(SearchOnMasks, BuildsTheWalksListOnHandsOfEverySize) {
    std::mt19937 rng(7);
    for (int deal = 0; deal < 1500; ++deal) {
        auto pack = GameLogic::PackCards_1p;
        std::shuffle(pack.begin(), pack.end(), rng);
        const std::size_t n = 1 + static_cast<std::size_t>(deal) % pack.size();
        const CardVector hand(pack.begin(), pack.begin() + n);
        // Another seat's cards: what is left of the pack, or (for a full hand) a fresh deal.
        std::shuffle(pack.begin() + n, pack.end(), rng);
        const CardVector other = n + 4 <= pack.size() ? CardVector(pack.begin() + n, pack.end())
                                                      : CardVector(pack.begin(), pack.begin() + 20);
        ExpectSameSearch(CardVector{}, hand);
        for (const CardVector& prev : PlaysFrom(other)) ExpectSameSearch(prev, hand);
        if (HasFailure()) return;
    }
}

// Plays to beat of any cards, most of them no combination, typed from their mask by the search and
// by sorting in the walk: both answer alike.
TEST(SearchOnMasks, TypesAnyPlayToBeatAsTheWalkDoes) {
    std::mt19937 rng(11);
    for (int deal = 0; deal < 4000; ++deal) {
        auto pack = GameLogic::PackCards_1p;
        std::shuffle(pack.begin(), pack.end(), rng);
        // Few values, so that pairs and runs come often: the cards of four to seven values.
        const std::size_t n = 3 + static_cast<std::size_t>(deal) % 8;
        std::array<CardByte, 28> pool{};
        std::size_t pooled = 0;
        const int low = 1 + static_cast<int>(rng() % 7);
        for (CardByte c : pack)
            if ((c & 0x0F) >= low && (c & 0x0F) < low + 4 + deal % 4 && pooled < pool.size())
                pool[pooled++] = c;
        const CardVector prev(pool.begin(), pool.begin() + std::min(n, pooled));
        const CardVector hand(pack.begin() + 40, pack.end());
        ExpectSameSearch(prev, hand);
        // The same with the king and the ace, which may close a run above the king.
        CardVector high = prev;
        if (!high.empty()) high[0] = 0x1D, high[high.size() - 1] = 0x21;
        if (high.size() > 1 && high[0] != high[high.size() - 1]) ExpectSameSearch(high, hand);
        if (HasFailure()) return;
    }
}

// Bytes a dealt hand never holds (a repeated card, a byte outside the pack), in the hand or in the
// play to beat: a mask would drop them, so the search must take the walk, whose answer differs.
TEST(SearchOnMasks, LeavesBytesNoDealHoldsToTheWalk) {
    struct Case {
        CardVector prev, hand;
    };
    const Case cases[] = {
        {{}, {0x19, 0x19}},                              // a repeated 9: the walk leads it as a pair
        {{}, {0x5E, 0x5E}},                              // two bytes of no strength pair up
        {{}, {0x14, 0x0E, 0x24}},                        // a value beyond the king beside a pair of 4s
        {{0x45, 0x0E}, {0x25, 0x35}},                    // a 5 and a byte outside the pack are no pair of 5s
        {{0x19, 0x19}, {0x1A, 0x2A, 0x3B}},              // a repeated 9 is a pair to beat
        {{0x17, 0x17, 0x18}, {0x19, 0x2A, 0x3B, 0x4C}},  // a repeat breaks a sequence
    };
    for (const Case& c : cases) {
        CandidateList walk;
        SearchCandidatesByWalk(c.prev, c.hand, walk);
        GameLogic logic;
        CardVector first;
        EXPECT_EQ(logic.SearchOutCards(c.prev, c.hand, first, true), !walk.empty());
        EXPECT_EQ(first, walk.empty() ? CardVector{} : walk[0])
            << "hand " << CardText::FormatCards(c.hand, true) << " / prev "
            << CardText::FormatCards(c.prev, true);
        ExpectSameSearch(c.prev, c.hand);
    }
}

// Hands of many values, where runs from the ace above the king go on to the 2 and take the other
// ace, and the 5 is held or skipped.
TEST(SearchOnMasks, BuildsTheWalksListOnLongRuns) {
    const char* hands[] = {
        "Ad Ac 2s 3s 4s 5s 6s 7s 8s 9s 10s Js Qs Ks",
        "Ad Ac Ah 2s 3s 4s 6s 7s 8s 9s 10s Js Qs Ks",
        "Ad Ac 2s 2h 3s 3h 4s 4h 6s 6h 7s 7h 8s 8h Ks Kh Qs Qh",
        "As Ad Ks Kd Qs Qd 2s 2d 3h 4h 6h 7h",
        "Ah 2h 3h 4h 5h 6h 7h 8h 9h 10h Jh Qh Kh 5s 5d",
    };
    const char* prevs[] = {"",
                           "9c",
                           "9c 9d",
                           "3c 4c 5c",
                           "6d 7d 8d 9d 10d",
                           "Jc Jd Qc Qd",
                           "3c 3d 4c 4d 6c 6d",
                           "7c 7d 7h",
                           "8c 8d 8h 8s",
                           "4c 6c 7c 8c 9c 10c Jc Qc",
                           "Kc Ac 2c"};
    for (const char* h : hands)
        for (const char* p : prevs) ExpectSameSearch(Cards(p), Cards(h));
}

}  // namespace
}  // namespace tuk
