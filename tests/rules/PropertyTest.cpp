// Properties of the play search on many seeded random deals, checked against a brute-force
// reference that enumerates every subset of the hand.
#include <map>
#include <random>

#include "RulesTestUtil.h"

namespace tuk {
namespace {

using namespace GameShare;

struct Deal {
    CardVector hand;
    CardVector prev;  // empty: the hand leads
};

// Every subset of `cards` (up to 11 of them), as card vectors in the cards' order.
std::vector<CardVector> Subsets(const CardVector& cards) {
    std::vector<CardVector> out;
    const unsigned n = static_cast<unsigned>(cards.size());
    for (unsigned mask = 1; mask < (1u << n); ++mask) {
        CardVector s;
        for (unsigned i = 0; i < n; ++i)
            if (mask & (1u << i)) s.push_back(cards[i]);
        out.push_back(s);
    }
    return out;
}

// Deals a hand of 1 to 11 cards and a play to beat: a lead, or a play of a random kind made of
// cards that another seat could hold.
std::vector<Deal> RandomDeals(unsigned seed, int count) {
    std::mt19937 rng(seed);
    std::vector<Deal> deals;
    while (static_cast<int>(deals.size()) < count) {
        auto pack = GameLogic::PackCards_1p;
        for (std::size_t i = pack.size() - 1; i > 0; --i) std::swap(pack[i], pack[rng() % (i + 1)]);
        Deal d;
        const std::size_t n = 1 + rng() % 11;
        d.hand = CardVector(pack.begin(), pack.begin() + n);
        const CardVector other(pack.begin() + n, pack.begin() + n + 10);
        std::map<int, std::vector<CardVector>> byType;
        for (const CardVector& s : Subsets(other)) byType[GameLogic::GetCardsType(s)].push_back(s);
        byType.erase(CARD_TYPE_NULL);
        const int kind = static_cast<int>(rng() % 7);  // 0 leads, 1..6 a type, when the other seat has one
        if (kind != 0) {
            auto it = byType.find(kind);
            if (it == byType.end()) continue;
            d.prev = it->second[rng() % it->second.size()];
        }
        deals.push_back(d);
    }
    return deals;
}

bool TakenFrom(const CardVector& play, const CardVector& hand) {
    CardVector rest = hand;
    for (CardByte c : play) {
        const std::size_t before = rest.size();
        GameLogic::RemoveCards(rest, CardVector{c});
        if (rest.size() == before) return false;
    }
    return true;
}

int CountValue(const CardVector& cards, CardByte like) {
    int n = 0;
    for (CardByte c : cards) n += Card::value(c) == Card::value(like);
    return n;
}

CardVector ReducedHand(const CardVector& hand) {
    CardVector reduced;
    for (CardByte c : hand)
        if (CountValue(hand, c) <= 2) reduced.push_back(c);
    return reduced;
}

// The order in which a lead offers its kinds of play.
int LeadRank(CardType t) {
    switch (t) {
        case CARD_TYPE_DOUBLE_STRAIGHT:
            return 0;
        case CARD_TYPE_SINGLE_STRAIGHT:
            return 1;
        case CARD_TYPE_DOUBLE:
            return 2;
        case CARD_TYPE_SINGLE:
            return 3;
        case CARD_TYPE_SMALL_BOMB:
            return 4;
        default:
            return 5;
    }
}

bool IsBomb(CardType t) {
    return t == CARD_TYPE_SMALL_BOMB || t == CARD_TYPE_BIG_BOMB;
}

class SearchProperties : public ::testing::TestWithParam<unsigned> {};

TEST_P(SearchProperties, HoldOnRandomDeals) {
    for (const Deal& d : RandomDeals(GetParam(), 400)) {
        SCOPED_TRACE("hand " + CardText::FormatCards(d.hand, true) + " / prev " +
                     CardText::FormatCards(d.prev, true));
        const CardType prevType = GameLogic::GetCardsType(d.prev);
        const CardVector reduced = ReducedHand(d.hand);
        CandidateList list;
        GameLogic::SearchCandidates(d.prev, d.hand, list);

        // Every candidate comes out of the hand and beats the play (or, leading, is a play); none
        // but a bomb uses a card of a value held three or four times.
        for (const CardVector& c : list) {
            const CardType t = GameLogic::GetCardsType(c);
            EXPECT_TRUE(TakenFrom(c, d.hand)) << CardText::FormatCards(c, true);
            if (d.prev.empty())
                EXPECT_NE(t, CARD_TYPE_NULL) << CardText::FormatCards(c, true);
            else
                EXPECT_TRUE(GameLogic::CompareCards(d.prev, c)) << CardText::FormatCards(c, true);
            if (!IsBomb(t)) {
                for (CardByte card : c)
                    EXPECT_LE(CountValue(d.hand, card), 2) << CardText::FormatCards(c, true);
            }
        }

        // The brute-force reference: every answer the hand holds, and those of the play's own type
        // made of the reduced hand only.
        bool anyAnswer = false, sameTypeInReduced = false;
        for (const CardVector& s : Subsets(d.hand)) {
            const bool answers = d.prev.empty() ? GameLogic::GetCardsType(s) != CARD_TYPE_NULL
                                                : GameLogic::CompareCards(d.prev, s);
            if (!answers) continue;
            anyAnswer = true;
            if (GameLogic::GetCardsType(s) == prevType && TakenFrom(s, reduced)) sameTypeInReduced = true;
        }
        // The search answers exactly when some answer exists, and prefers the play's own type.
        GameLogic logic;
        CardVector result;
        EXPECT_EQ(logic.SearchOutCards(d.prev, d.hand, result, true), anyAnswer);
        if (!list.empty()) {
            EXPECT_EQ(result, list[0]);
        }
        if (sameTypeInReduced) {
            ASSERT_FALSE(list.empty());
            EXPECT_EQ(GameLogic::GetCardsType(list[0]), prevType);
        }

        if (d.prev.empty()) {
            // A lead offers every card of the hand exactly once, kind after kind.
            CardVector all;
            for (std::size_t i = 0; i < list.size(); ++i) {
                all.append(list[i]);
                if (i > 0) {
                    EXPECT_LE(LeadRank(GameLogic::GetCardsType(list[i - 1])),
                              LeadRank(GameLogic::GetCardsType(list[i])));
                }
            }
            GameLogic::SortCards(all, GameLogic::SORT_TYPE_LOGIC);
            CardVector hand = d.hand;
            GameLogic::SortCards(hand, GameLogic::SORT_TYPE_LOGIC);
            EXPECT_EQ(all, hand);
        } else if (!IsBomb(prevType)) {
            // Answers of the play's type by non-decreasing weight, then the bombs.
            bool inBombs = false;
            int lastWeight = -1;
            for (const CardVector& c : list) {
                const CardType t = GameLogic::GetCardsType(c);
                if (IsBomb(t)) {
                    inBombs = true;
                    continue;
                }
                EXPECT_FALSE(inBombs) << "same-type answer after a bomb";
                EXPECT_EQ(t, prevType);
                const int w = GameLogic::GetCardsWeightValue(c, reduced, t);
                EXPECT_GE(w, lastWeight) << CardText::FormatCards(c, true);
                lastWeight = w;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, SearchProperties, ::testing::Values(1u, 2u, 3u, 4u, 5u));

// An independent reading of the combinations, to check GetCardsType on every subset of random
// hands: a run of distinct face values may leave out the 5 (and nothing else), and the ace stands
// either below the 2 or above the king.
bool IsChain(std::vector<int> values) {
    auto consecutive = [](std::vector<int> v) {
        std::sort(v.begin(), v.end());
        for (std::size_t i = 1; i < v.size(); ++i) {
            const int gap = v[i] - v[i - 1];
            if (gap == 1) continue;
            if (gap == 2 && v[i - 1] == 4) continue;  // 4 .. 6 over the absent 5
            return false;
        }
        return true;
    };
    if (consecutive(values)) return true;
    for (int& v : values)
        if (v == 1) v = 14;
    return consecutive(values);
}

CardType ReferenceType(const CardVector& cards) {
    std::map<int, int> count;
    for (CardByte c : cards) ++count[Card::value(c)];
    std::vector<int> values;
    for (auto [v, n] : count) values.push_back(v);
    const std::size_t n = cards.size();
    if (n == 0) return CARD_TYPE_NULL;
    if (n == 1) return CARD_TYPE_SINGLE;
    if (values.size() == 1)
        return n == 2 ? CARD_TYPE_DOUBLE : n == 3 ? CARD_TYPE_SMALL_BOMB : CARD_TYPE_BIG_BOMB;
    const bool allOnce = values.size() == n,
               allTwice = values.size() * 2 == n &&
                          std::all_of(count.begin(), count.end(), [](auto&p) { return p.second == 2; });
    if (allOnce && n >= 3 && IsChain(values)) return CARD_TYPE_SINGLE_STRAIGHT;
    if (allTwice && IsChain(values)) return CARD_TYPE_DOUBLE_STRAIGHT;
    return CARD_TYPE_NULL;
}

TEST(TypeProperties, AgreeWithAnIndependentReadingOnEverySubset) {
    std::mt19937 rng(7);
    for (int deal = 0; deal < 60; ++deal) {
        auto pack = GameLogic::PackCards_1p;
        for (std::size_t i = pack.size() - 1; i > 0; --i) std::swap(pack[i], pack[rng() % (i + 1)]);
        // Half the deals from few values, so that pairs, bombs and pair sequences come up often.
        CardVector hand;
        for (CardByte c : pack) {
            if (hand.size() == 11) break;
            if (deal % 2 == 0 || Card::value(c) <= 7) hand.push_back(c);
        }
        for (const CardVector& s : Subsets(hand))
            ASSERT_EQ(GameLogic::GetCardsType(s), ReferenceType(s)) << CardText::FormatCards(s, true);
    }
}

}  // namespace
}  // namespace tuk
