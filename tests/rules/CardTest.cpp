// The card byte, the pack, the shared constants and the card notation.
#include <set>

#include "RulesTestUtil.h"
#include "rules/Card.h"
#include "rules/GameShare.h"

namespace tuk {
namespace {

TEST(Card, SplitsTheByteIntoSuitAndValue) {
    struct Case {
        CardByte card, color, value;
    };
    const Case cases[] = {
        {0x45, 0x40, 5},   // the black five
        {0x5F, 0x50, 15},  // the big joker: a value code beyond the king
        {0x00, 0x00, 0},   // no card
        {0x1D, 0x10, 13},  // king of diamonds
        {0xFF, 0xF0, 15},  // not a card, still split bit by bit
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Card::color(c.card), c.color) << int(c.card);
        EXPECT_EQ(Card::value(c.card), c.value) << int(c.card);
        EXPECT_EQ(Card::make(c.color, c.value), c.card);
    }
}

TEST(Card, SwapIgnoresEqualAndOutOfRangePositions) {
    CardVector cards{0x11, 0x22, 0x33};
    Card::swap(cards, 1, 1);
    Card::swap(cards, 0, 3);
    Card::swap(cards, 7, 0);
    EXPECT_EQ(cards, (CardVector{0x11, 0x22, 0x33}));
    Card::swap(cards, 0, 2);
    EXPECT_EQ(cards, (CardVector{0x33, 0x22, 0x11}));
}

TEST(Card, PackHoldsEachCardOnceAndNoJoker) {
    const auto& pack = GameLogic::PackCards_1p;
    const std::set<CardByte> distinct(pack.begin(), pack.end());
    EXPECT_EQ(distinct.size(), 52u);
    int perSuit[5] = {};
    for (CardByte c : pack) {
        ASSERT_GE(Card::color(c), 0x10);
        ASSERT_LE(Card::color(c), 0x40);
        ASSERT_GE(Card::value(c), 1);
        ASSERT_LE(Card::value(c), 13);
        ++perSuit[Card::suitNumber(c)];
    }
    for (int s = 1; s <= 4; ++s) EXPECT_EQ(perSuit[s], 13);
    EXPECT_EQ(distinct.count(Card::CARD_BLACK_FIVE), 1u);
    // Dealing order: diamonds ace to king first, spades king last.
    EXPECT_EQ(pack.front(), 0x11);
    EXPECT_EQ(pack[13], 0x21);
    EXPECT_EQ(pack.back(), 0x4D);
}

TEST(GameShare, BankerAndTheChairAfterHoldElevenCards) {
    using GameShare::HandCardCount;
    // Banker 4: chairs 4 and 0 (wrapping round the table) hold 11.
    EXPECT_EQ(HandCardCount(4, 4), 11);
    EXPECT_EQ(HandCardCount(0, 4), 11);
    EXPECT_EQ(HandCardCount(1, 4), 10);
    EXPECT_EQ(HandCardCount(3, 4), 10);
    int total = 0;
    for (int chair = 0; chair < GameShare::GAME_PLAYER; ++chair) total += HandCardCount(chair, 2);
    EXPECT_EQ(total, GameShare::FULL_CARD_COUNT);
    EXPECT_EQ(HandCardCount(5, 0), 0);
    EXPECT_EQ(HandCardCount(0, -1), 0);
}

TEST(CardText, ReadsRanksSuitsSymbolsAndBytes) {
    struct Case {
        const char* text;
        int card;  // -1: not a card
    };
    const Case cases[] = {
        {"5s", 0x45},   {"10h", 0x3A}, {"Ad", 0x11}, {"Kc", 0x2D}, {"th", 0x3A},   {"qS", 0x4C},
        {"7♣", 0x27},   {"A♦", 0x11},  {"J♥", 0x3B}, {"2♠", 0x42}, {"0x45", 0x45}, {"0X5e", 0x5E},
        {"0xff", 0xFF}, {"1s", -1},    {"11h", -1},  {"K", -1},    {"Kx", -1},     {"0x100", -1},
        {"0x", -1},     {"", -1},      {"5ss", -1},
    };
    for (const Case& c : cases) {
        const auto card = CardText::ParseCard(c.text);
        if (c.card < 0)
            EXPECT_FALSE(card.has_value()) << c.text;
        else
            EXPECT_EQ(card, std::optional<CardByte>(static_cast<CardByte>(c.card))) << c.text;
    }
}

TEST(CardText, ListsAndRoundTrips) {
    CardVector cards;
    std::string error;
    ASSERT_TRUE(CardText::ParseCards("Qs, Kh  Ad,7c", cards, error));
    EXPECT_EQ(cards, (CardVector{0x4C, 0x3D, 0x11, 0x27}));
    EXPECT_EQ(CardText::FormatCards(cards), "Q♠ K♥ A♦ 7♣");
    EXPECT_EQ(CardText::FormatCards(cards, true), "Qs Kh Ad 7c");
    EXPECT_EQ(CardText::FormatCard(0x5E), "0x5e");  // no rank of the pack

    cards.clear();
    EXPECT_FALSE(CardText::ParseCards("Qs Zz", cards, error));
    EXPECT_NE(error.find("Zz"), std::string::npos);

    // A card vector holds a pack; a 53rd card is refused.
    std::string many;
    for (int i = 0; i < 53; ++i) many += "0x11 ";
    cards.clear();
    EXPECT_FALSE(CardText::ParseCards(many, cards, error));
    EXPECT_EQ(cards.size(), 52u);
}

}  // namespace
}  // namespace tuk
