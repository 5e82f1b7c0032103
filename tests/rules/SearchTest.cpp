// Splitting a hand, the candidate lists of the play search, its cursor, and play weights.
#include "RulesTestUtil.h"

namespace tuk {
namespace {

using namespace GameShare;
using Strings = std::vector<std::string>;

Strings CandidatesOf(const char* prev, const char* hand) {
    CandidateList list;
    GameLogic::SearchCandidates(Cards(prev), Cards(hand), list);
    return Texts(list);
}

TEST(Split, GroupsByValueStrongestFirstSpadesFirst) {
    SplitResult s;
    GameLogic::SplitCards(Cards("4s 9d Ad 5h 3d 9s Ac 9c 5s Ah 9h"), s);
    EXPECT_EQ(CardText::FormatCards(s.Singles, true), "3d 4s");
    ASSERT_EQ(s.Pairs.size(), 1u);
    EXPECT_EQ(CardText::FormatCards(s.Pairs[0], true), "5s 5h");
    ASSERT_EQ(s.Triplets.size(), 1u);
    EXPECT_EQ(CardText::FormatCards(s.Triplets[0], true), "Ah Ac Ad");
    ASSERT_EQ(s.Quads.size(), 1u);
    EXPECT_EQ(CardText::FormatCards(s.Quads[0], true), "9s 9h 9c 9d");

    SplitResult empty;
    GameLogic::SplitCards(CardVector{}, empty);
    EXPECT_TRUE(empty.Singles.empty() && empty.Pairs.empty() && empty.Triplets.empty() &&
                empty.Quads.empty());

    // Five equal bytes are one group of "four or more".
    SplitResult five;
    GameLogic::SplitCards(CardVector{0x17, 0x17, 0x17, 0x17, 0x17}, five);
    ASSERT_EQ(five.Quads.size(), 1u);
    EXPECT_EQ(five.Quads[0].size(), 5u);
}

TEST(Search, LeadOffersPairSequencesSequencesPairsSinglesThenBombs) {
    struct Case {
        const char* hand;
        Strings candidates;
    };
    const Case cases[] = {
        // No run reaches three cards: single cards, strongest first.
        {"Ad Kd 10d 9d", {"Ad", "Kd", "10d", "9d"}},
        // The ace above the king opens the run A-K-Q.
        {"Qs Kh Ad 7c", {"Ad Kh Qs", "7c"}},
        // Aces above kings make a pair sequence.
        {"Ks Kh As Ad 9c", {"As Ad Ks Kh", "9c"}},
        {"7s 7h 7d", {"7s 7h 7d"}},
        // 8-8-7-7 goes first; of the pair of 5s one card joins 6-5-4-3, the other stays a single.
        {"8s 8h 7s 7h 6d 5c 5d 4s 3h 3d 10s", {"8s 8h 7s 7h", "6d 5c 4s 3h", "5d", "3d", "10s"}},
        // The pair run jumps from 6 to 4; the ace stands low below the 2.
        {"6s 6h 4s 4h 3s 3h Kd", {"6s 6h 4s 4h 3s 3h", "Kd"}},
        {"As Ad 2s 2h 3s 3h", {"3s 3h 2s 2h As Ad"}},
        // The triplet stays whole: only 9-8-6 remains for a run, which misses the 7.
        {"9s 8h 7s 7h 7d 6c Qs Qd", {"Qs Qd", "9s", "8h", "6c", "7s 7h 7d"}},
        // Remaining pairs strongest first, then singles, then triplets, then quads.
        {"2s 2h Ks Kd 4c 4c 4c 4c 6s 6h 6d Jh", {"2s 2h", "Ks Kd", "Jh", "6s 6h 6d", "4c 4c 4c 4c"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(CandidatesOf("", c.hand), c.candidates) << c.hand;
}

TEST(Search, AnswersBySameTypeOfLeastWeightThenBombs) {
    struct Case {
        const char* prev;
        const char* hand;
        Strings candidates;
    };
    const Case cases[] = {
        // J weighs 7, 10c weighs 21 (a lone pair); 10d is the second ten and is passed over.
        {"9s", "10d 10c Jh 3s 3c 3d", {"Jh", "10c", "3s 3c 3d"}},
        // Playing one 7 keeps 9-8-7 (weight 3); 8 and 9 would break the sequence (34, 35).
        {"6s", "9d 8c 7s 7h", {"7s", "8c", "9d"}},
        // A 5 beats the black five.
        {"5s", "5h 3d", {"5h"}},
        // Nothing stronger, no bomb: no answer.
        {"2s", "Ah Kd 9c", {}},
        // A pair of 4s is beaten by every other pair; the quad is not broken, the triplet comes last.
        {"4s 4h", "Qs Qd 9s 9h 9d 7c 7d 6h", {"7c 7d", "Qs Qd", "9s 9h 9d"}},
        // Runs from 14 down to 10 against a sequence topped by 9: only K-Q-J-10 is long enough.
        {"6s 7h 8d 9c", "10d Jh Qs Kc", {"Kc Qs Jh 10d"}},
        // Q-J-10-9 weighs 68, K-Q-J-10 69.
        {"6s 7h 8d 9c", "9d 10d Jh Qs Kc", {"Qs Jh 10d 9d", "Kc Qs Jh 10d"}},
        // Equal weights (53: the queen's) keep the order of building, the higher run first.
        {"8s 9h 10d", "Ks Kh Qd Jc 10s", {"Ks Qd Jc", "Qd Jc 10s"}},
        // The run from 14 starts with the ace above the king.
        {"10s Jh Qd", "As Kh Qc Jd 4s 4h 4c", {"Kh Qc Jd", "As Kh Qc", "4s 4h 4c"}},
        // Q-K-A tops at 14, and so does K-K-A-A: only bombs answer.
        {"Qs Kh Ad", "Js Qh Kd 10c 9c 4s 4h 4d", {"4s 4h 4d"}},
        {"Ks Kh As Ad", "Qs Qh Js Jh 10s 10h 7s 7h 7c 7d", {"7s 7h 7c 7d"}},
        // Pair sequences against a pair sequence topped by 8.
        {"7s 7h 8s 8h", "10s 10h 9s 9h Js Jh 4d", {"10s 10h 9s 9h", "Js Jh 10s 10h"}},
        // Bombs: a stronger triplet and every quad beat a triplet; only a stronger quad a quad.
        {"6s 6h 6d", "4s 4h 4d 7s 7h 7d 9s 9h 9d 9c", {"7s 7h 7d", "9s 9h 9c 9d"}},
        {"6s 6h 6d 6c", "4s 4h 4d 4c 7s 7h 7d", {}},
        {"6s 6h 6d 6c", "Ks Kh Kd Kc 5s", {"Ks Kh Kc Kd"}},
        // No combination to beat: nothing.
        {"6s 4d", "5s 5h 5d", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CandidatesOf(c.prev, c.hand), c.candidates) << c.prev << " / " << c.hand;
}

TEST(Search, CursorCyclesThroughTheCandidates) {
    GameLogic logic;
    const CardVector hand = Cards("Ad Kd 10d 9d");
    auto next = [&](bool reset) {
        CardVector result;
        EXPECT_TRUE(logic.SearchOutCards(CardVector{}, hand, result, reset));
        return CardText::FormatCards(result, true);
    };
    EXPECT_EQ(next(true), "Ad");
    EXPECT_EQ(next(false), "Kd");
    EXPECT_EQ(next(false), "10d");
    EXPECT_EQ(next(false), "9d");
    EXPECT_EQ(next(false), "Ad");  // past the last, back to the first
    EXPECT_EQ(next(false), "Kd");
    EXPECT_EQ(next(true), "Ad");

    // A shorter list than the cursor points into starts again at its first candidate.
    next(false);
    next(false);
    EXPECT_EQ(logic.SearchCursor(), 3u);
    CardVector result;
    EXPECT_TRUE(logic.SearchOutCards(Cards("9s"), Cards("10d 10c Jh"), result, false));
    EXPECT_EQ(CardText::FormatCards(result, true), "Jh");
    EXPECT_EQ(logic.SearchCursor(), 1u);

    // An empty hand, or nothing to answer with, gives nothing and leaves the cursor.
    result.clear();
    EXPECT_FALSE(logic.SearchOutCards(CardVector{}, CardVector{}, result, false));
    EXPECT_FALSE(logic.SearchOutCards(Cards("2s"), Cards("Ah"), result, false));
    EXPECT_TRUE(result.empty());
    EXPECT_EQ(logic.SearchCursor(), 1u);
}

TEST(Search, LeavesItsInputsAloneAndAppendsOnce) {
    GameLogic logic;
    const CardVector prev = Cards("9s");
    const CardVector hand = Cards("10d 10c Jh 3s 3c 3d");
    CardVector prevCopy = prev, handCopy = hand, result;
    EXPECT_TRUE(logic.SearchOutCards(prevCopy, handCopy, result, true));
    EXPECT_EQ(prevCopy, prev);
    EXPECT_EQ(handCopy, hand);
    EXPECT_EQ(result, Cards("Jh"));

    // Cards already in the result stay in front of the answer.
    result = Cards("4d");
    EXPECT_TRUE(logic.SearchOutCards(prev, hand, result, true));
    EXPECT_EQ(result, Cards("4d Jh"));

    // A run begun and found too short is no answer: the result stays empty.
    result.clear();
    EXPECT_FALSE(logic.SearchOutCards(Cards("9s 8s 7s"), Cards("Ad 10d 9d"), result, true));
    EXPECT_TRUE(result.empty());
}

TEST(Weight, WeighsWhatThePlayBreaks) {
    struct Case {
        const char* play;
        const char* hand;
        CardType type;
        int weight;
    };
    const Case cases[] = {
        // Base 7; J-10 is only two values.
        {"Jh", "Jh 10c 10d", CARD_TYPE_SINGLE, 7},
        // Base 6 plus 15 for the lone pair.
        {"10c", "Jh 10c 10d", CARD_TYPE_SINGLE, 21},
        // One 7 can go and the other keeps 9-8-7 (33 beats the pair's 18): base only.
        {"7s", "9d 8c 7s 7h", CARD_TYPE_SINGLE, 3},
        {"8c", "9d 8c 7s 7h", CARD_TYPE_SINGLE, 34},
        {"9d", "9d 8c 7s 7h", CARD_TYPE_SINGLE, 35},
        // Two pairs in a run: 45; the pair sequence weighs its heaviest pair.
        {"9s 9h", "9s 9h 8s 8h 7c", CARD_TYPE_DOUBLE, 50},
        {"8s 8h", "9s 9h 8s 8h 7c", CARD_TYPE_DOUBLE, 49},
        {"9s 9h 8s 8h", "9s 9h 8s 8h 7c", CARD_TYPE_DOUBLE_STRAIGHT, 50},
        {"9s", "9s 9h 8s 8h 7c", CARD_TYPE_SINGLE, 50},  // the pair run outweighs 9-8-7
        {"7c", "9s 9h 8s 8h 7c", CARD_TYPE_SINGLE, 33},
        // K-Q counts three with the ace above the king; the ace joins K-Q.
        {"Ks", "Ks Qh Ad 5c", CARD_TYPE_SINGLE, 39},
        {"Ad", "Ks Qh Ad 5c", CARD_TYPE_SINGLE, 40},
        // 3-2-A may count as K-Q-A instead when K-Q is long enough: 3 either way.
        {"2c", "Ks Qh 3d 2c Ad", CARD_TYPE_SINGLE, 41},
        // The king's run (K) is too short to take the ace from 4-3-2-A: that run counts 4.
        {"2h", "Ks 4d 3c 2h Ad", CARD_TYPE_SINGLE, 56},
        {"Ks", "Ks 4d 3c 2h Ad", CARD_TYPE_SINGLE, 9},
        // And when the king's run is long, 2-A counts as K-Q-J-A: 4.
        {"2c", "Ks Qh Jd 2c Ad", CARD_TYPE_SINGLE, 56},
        // The pair of kings counts two with the aces above; the aces join the kings.
        {"Ks Kh", "Ks Kh As Ad 9c", CARD_TYPE_DOUBLE, 54},
        {"As Ad", "Ks Kh As Ad 9c", CARD_TYPE_DOUBLE, 55},
        // The jump over the absent 5, and the 5 held.
        {"4s", "7c 6d 4s", CARD_TYPE_SINGLE, 31},
        {"4s", "6d 5h 4s", CARD_TYPE_SINGLE, 31},
        // Alone: the base.
        {"4s", "4s Kd", CARD_TYPE_SINGLE, 1},
        {"5s", "5s", CARD_TYPE_SINGLE, 13},
        // A doubled queen in Q-J-10-9-8 (68) weighs its base; its pair run Q-J gives only 53.
        {"Qs", "Qs Qh Js Jh 10c 9d 8c", CARD_TYPE_SINGLE, 8},
        // Sequences weigh their heaviest card.
        {"Kc Qs Jh 10d", "9d 10d Jh Qs Kc", CARD_TYPE_SINGLE_STRAIGHT, 69},
        {"Qs Jh 10d 9d", "9d 10d Jh Qs Kc", CARD_TYPE_SINGLE_STRAIGHT, 68},
        // Nothing to weigh: not in the hand, not of the type, no pair in the hand, other types.
        {"9s 9h", "9s 8h", CARD_TYPE_DOUBLE, 0},
        {"9s 9h", "9s 9h", CARD_TYPE_SINGLE, 0},
        {"9s 9h", "9s 9h 9d", CARD_TYPE_DOUBLE, 0},
        {"9s 9h 9d", "9s 9h 9d", CARD_TYPE_SMALL_BOMB, 0},
        {"Js", "10d Jh", CARD_TYPE_SINGLE, 0},
        {"", "10d Jh", CARD_TYPE_NULL, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameLogic::GetCardsWeightValue(Cards(c.play), Cards(c.hand), c.type), c.weight)
            << c.play << " in " << c.hand;
}

}  // namespace
}  // namespace tuk
