// Card strength, sorting, combination types, beating and removing.
#include <set>

#include "RulesTestUtil.h"

namespace tuk {
namespace {

using namespace GameShare;

TEST(Ordering, LogicValueFollowsTheStrengthOrder) {
    // 4 weakest, then 6 up to K, then A, 2, 3, and the 5 strongest; no card and jokers have none.
    const std::pair<CardByte, int> cases[] = {
        {0x14, 1},  {0x36, 2},  {0x1D, 9}, {0x31, 10}, {0x22, 11}, {0x43, 12},
        {0x45, 13}, {0x15, 13}, {0x5E, 0}, {0x5F, 0},  {0x00, 0},  {0x1E, 0},
    };
    for (auto [card, logic] : cases) EXPECT_EQ(GameLogic::GetCardLogicValue(card), logic) << int(card);
    EXPECT_TRUE(GameLogic::CompareCard(0x14, 0x16));   // 4 below 6
    EXPECT_FALSE(GameLogic::CompareCard(0x45, 0x15));  // equal strength
    EXPECT_FALSE(GameLogic::CompareCard(0x45, 0x43));  // 5 above 3
}

TEST(Ordering, SortValueIsPositionTimesFourPlusSuit) {
    using G = GameLogic;
    EXPECT_EQ(G::GetCardSortValue(0x14, G::SORT_TYPE_LOGIC), 1);   // weakest card
    EXPECT_EQ(G::GetCardSortValue(0x45, G::SORT_TYPE_LOGIC), 52);  // the black five
    EXPECT_EQ(G::GetCardSortValue(0x11, G::SORT_TYPE_LINK), 1);    // ace of diamonds, lowest face
    EXPECT_EQ(G::GetCardSortValue(0x4D, G::SORT_TYPE_LINK), 52);   // king of spades
    EXPECT_EQ(G::GetCardSortValue(0x31, G::SORT_TYPE_LOGIC), 39);  // ace at strength position 9
    EXPECT_EQ(G::GetCardSortValue(0x31, 7), 39);                   // an unknown sort type sorts by strength
    EXPECT_EQ(G::GetCardSortValue(0x5E, G::SORT_TYPE_LOGIC), 0);
    EXPECT_EQ(G::GetCardSortValue(0x00, G::SORT_TYPE_LINK), 0);

    // Every card of the pack has its own sort value, 1 to 52, in both orders.
    for (int type : {G::SORT_TYPE_LOGIC, G::SORT_TYPE_LINK}) {
        std::set<int> seen;
        for (CardByte c : G::PackCards_1p) seen.insert(G::GetCardSortValue(c, type));
        EXPECT_EQ(seen.size(), 52u);
        EXPECT_EQ(*seen.begin(), 1);
        EXPECT_EQ(*seen.rbegin(), 52);
    }
}

TEST(Ordering, SortsByStrengthOrFaceInEitherDirection) {
    const CardVector hand{0x14, 0x45, 0x3D, 0x11, 0x25};
    struct Case {
        int sortType;
        bool asc;
        CardVector expected;
    };
    const Case cases[] = {
        // 5♠ 5♣ A♦ K♥ 4♦: the black five first, the 4 last.
        {GameLogic::SORT_TYPE_LOGIC, false, {0x45, 0x25, 0x11, 0x3D, 0x14}},
        {GameLogic::SORT_TYPE_LOGIC, true, {0x14, 0x3D, 0x11, 0x25, 0x45}},
        // K♥ 5♠ 5♣ 4♦ A♦: face order, the ace lowest.
        {GameLogic::SORT_TYPE_LINK, false, {0x3D, 0x45, 0x25, 0x14, 0x11}},
        {GameLogic::SORT_TYPE_LINK, true, {0x11, 0x14, 0x25, 0x45, 0x3D}},
    };
    for (const Case& c : cases) {
        CardVector cards = hand;
        GameLogic::SortCards(cards, c.sortType, c.asc);
        EXPECT_EQ(cards, c.expected) << c.sortType << c.asc;
    }
    CardVector empty;
    GameLogic::SortCards(empty, GameLogic::SORT_TYPE_LOGIC);
    EXPECT_TRUE(empty.empty());
}

TEST(Ordering, SortsAHandBySuitStrongestFirstWithinEach) {
    struct Case {
        const char* hand;
        const char* expected;
    };
    const Case cases[] = {
        // Spades, hearts, clubs, diamonds; within a suit by strength, so the 5 and 3 lead the ace.
        {"4d 5s Kh Ac 3s 9h 6d As", "5s 3s As Kh 9h Ac 6d 4d"},
        {"Qd Kd 5d 2d", "5d 2d Kd Qd"},
        {"7c 7h 7s 7d", "7s 7h 7c 7d"},
    };
    for (const Case& c : cases) {
        CardVector cards = Cards(c.hand);
        GameLogic::SortCardsBySuit(cards);
        EXPECT_EQ(cards, Cards(c.expected)) << c.hand;
    }
    // Equal bytes keep their places among themselves.
    CardVector repeated{0x14, 0x45, 0x14};
    GameLogic::SortCardsBySuit(repeated);
    EXPECT_EQ(repeated, (CardVector{0x45, 0x14, 0x14}));
}

TEST(Ordering, RecognisesCombinations) {
    struct Case {
        const char* cards;
        CardType type;
    };
    const Case cases[] = {
        {"", CARD_TYPE_NULL},
        {"7c", CARD_TYPE_SINGLE},
        {"0x5e", CARD_TYPE_SINGLE},  // any one byte is a single
        {"9s 9d", CARD_TYPE_DOUBLE},
        {"9s 9d 9c", CARD_TYPE_SMALL_BOMB},
        {"9s 9d 9c 9h", CARD_TYPE_BIG_BOMB},
        {"6s 4d", CARD_TYPE_NULL},  // two cards of different values are nothing
        // Sequences: the ace low or high, the 5 held or jumped, nothing else skipped.
        {"Qs Kh Ad", CARD_TYPE_SINGLE_STRAIGHT},
        {"Ad 2s 3h", CARD_TYPE_SINGLE_STRAIGHT},
        {"Kd Ac 2s", CARD_TYPE_NULL},
        {"6s 4h 3d", CARD_TYPE_SINGLE_STRAIGHT},
        {"8s 6h 4d", CARD_TYPE_NULL},  // only the 5 may be jumped, and only once
        {"7s 6h 5d 4c", CARD_TYPE_SINGLE_STRAIGHT},
        {"7s 6h 4d 3c", CARD_TYPE_SINGLE_STRAIGHT},
        {"7s 7h 6d", CARD_TYPE_NULL},
        {"8s 7h 7d 6c", CARD_TYPE_NULL},
        {"9s Js Qs Ks As", CARD_TYPE_NULL},  // the ten is missing
        {"As 2s 3s 4s 6s 7s 8s 9s 10s Js Qs Ks", CARD_TYPE_SINGLE_STRAIGHT},
        // Pair sequences, by the same rules.
        {"Ks Kh As Ad", CARD_TYPE_DOUBLE_STRAIGHT},
        {"6s 6h 4s 4h", CARD_TYPE_DOUBLE_STRAIGHT},
        {"7s 7h 6s 6h 4s 4h 3s 3h", CARD_TYPE_DOUBLE_STRAIGHT},
        {"7s 7h 6s 6h 5s 5h 4s 4h", CARD_TYPE_DOUBLE_STRAIGHT},
        {"Ks Kh As Ad 2s 2h", CARD_TYPE_NULL},
        {"7s 7h 7d 6s 6h 6d", CARD_TYPE_NULL},
        {"7s 7h 6s 6h 5s", CARD_TYPE_NULL},  // odd count opening with a pair
        {"7s 7h 6s", CARD_TYPE_NULL},
        {"8s 8h 6s 6h", CARD_TYPE_NULL},
        {"7s 7h 6s 5h", CARD_TYPE_NULL},  // the second item is no pair
    };
    for (const Case& c : cases) EXPECT_EQ(GameLogic::GetCardsType(Cards(c.cards)), c.type) << c.cards;
}

TEST(Ordering, DecidesWhatBeatsWhat) {
    struct Case {
        const char* left;   // the play to beat
        const char* right;  // the candidate
        bool beats;
    };
    const Case cases[] = {
        // Singles and pairs: stronger beats, equal does not, except a 5 on a 5.
        {"5s", "5h", true},
        {"5h", "5s", true},
        {"2s", "2h", false},
        {"2s", "Ah", false},
        {"Ah", "2s", true},
        {"Kd", "4s", false},
        {"9s 9h", "10s 10d", true},
        {"5s 5h", "5c 5d", true},
        {"Ks Kh", "Ac", false},  // a single never answers a pair
        {"Ks", "Ac Ad", false},
        {"3s 3h", "4s 4h 4d", true},  // any bomb beats a single or a pair
        {"3s", "4s 4h 4d 4c", true},
        // Sequences: same type, same length, higher top.
        {"Qs Kh Ad", "Js Qh Kd", false},  // Q-K-A tops at 14: only bombs beat it
        {"10s Jh Qd", "Js Qh Kd", true},
        {"Js Qh Kd", "10s Jh Qd", false},
        {"3s 2h Ad", "4s 3h 2d", true},
        {"7s 6h 4d", "7h 6d 5c", false},  // both top at 7
        {"10s Jh Qd", "Js Qh Kd Ac", false},
        {"10s Jh Qd Kc", "Js Qh Kd", false},
        {"9s 9h 8s 8h", "10s 10h 9d 9c", true},
        {"9s 9h 8s 8h", "10s 10h 9d 9c 8d 8c", false},
        {"Ks Kh As Ad", "Qs Qh Kd Kc", false},
        {"9s 9h 8s 8h", "10s Jh Qd Kc", false},  // a sequence never answers a pair sequence
        {"7s 7h 6s 6h 4s 4h 3s 3h", "4s 4h 4d", true},
        // Bombs: the small bomb falls to a stronger small bomb or any big bomb.
        {"4s 4h 4d", "6s 6h 6d", true},
        {"6s 6h 6d", "4s 4h 4d", false},
        {"5s 5h 5d", "4s 4h 4d 4c", true},
        {"4s 4h 4d 4c", "5s 5h 5d", false},
        {"4s 4h 4d 4c", "6s 6h 6d 6c", true},
        {"6s 6h 6d 6c", "4s 4h 4d 4c", false},
        {"4s 4h 4d", "5s", false},
        // Nothing against nothing: a pass or no combination on either side.
        {"", "5s", false},
        {"5s", "", false},
        {"6s 4d", "5s", false},
        {"4s", "6s 4d", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameLogic::CompareCards(Cards(c.left), Cards(c.right)), c.beats)
            << c.left << " / " << c.right;
}

// Bytes a dealt hand never holds (repeated, outside the pack, odd suit nibbles) are judged as the
// play sorted by face value reads: its type, its first card, its top.
TEST(Ordering, JudgesOddBytesAsTheirFaceSortReads) {
    struct Case {
        CardVector left, right;
        bool beats;
    };
    const Case cases[] = {
        {{0x15, 0x15}, {0x25, 0x35}, true},               // a repeated 5 is a pair of fives
        {{0x05}, {0x45}, true},                           // a 5 of no suit is still a 5
        {{0x00}, {0x14}, true},                           // a byte of no value is weaker than a 4
        {{0x14}, {0x0E}, false},                          // a value beyond the king has no strength
        {{0x0E, 0x0F}, {0x14, 0x24}, true},               // two bytes of no strength pair up
        {{0xF1, 0x12, 0x01}, {0x13, 0x23, 0x33}, true},   // sorted A 2 A: an ace bomb, below the 3s
        {{0xF1, 0x12, 0x01}, {0x1D, 0x2D, 0x3D}, false},  // and above the kings
        {{0x19, 0x19, 0x18, 0x18}, {0x1A, 0x2A, 0x19, 0x29}, true},  // repeated pairs in a run
        {{0x17, 0x16, 0x16}, {0x18, 0x27, 0x36}, false},             // a repeat breaks a sequence
        {{0x17, 0x26, 0x34}, {0x48, 0x17, 0x26}, true},              // distinct cards in any order
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GameLogic::CompareCards(c.left, c.right), c.beats)
            << CardText::FormatCards(c.left, true) << " / " << CardText::FormatCards(c.right, true);
    }
}

TEST(Ordering, RemovesTheFirstEqualCardOfEach) {
    CardVector cards{0x45, 0x25, 0x14};
    GameLogic::RemoveCards(cards, CardVector{0x45, 0x33});  // 0x33 is not there
    EXPECT_EQ(cards, (CardVector{0x25, 0x14}));

    // Repeated bytes go one for one, earliest first; the rest keep their order.
    CardVector repeated{0x11, 0x22, 0x11, 0x33, 0x11};
    GameLogic::RemoveCards(repeated, CardVector{0x11, 0x11});
    EXPECT_EQ(repeated, (CardVector{0x22, 0x33, 0x11}));
}

}  // namespace
}  // namespace tuk
