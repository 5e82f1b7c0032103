// The how-to-play page says what the rules do, and the tracker counts what is still out.
#include <gtest/gtest.h>

#include <numeric>
#include <set>
#include <string>

#include "rules/GameLogic.h"
#include "rules/GameShare.h"
#include "tuk/views/HowToPlay.h"
#include "tuk/views/TukTrackerNode.h"

namespace {

using tuk::CardVector;
using tuk::GameLogic;
using tuk::HowToPlay::Entry;
namespace GS = tuk::GameShare;

std::string AllText(const std::vector<Entry>& page) {
    std::string all;
    for (const Entry& e : page) all += e.text + "\n";
    return all;
}

TEST(HowToPlay, TheValueRowRunsStrongestFirstThroughEveryValue) {
    const auto page = tuk::HowToPlay::Entries();
    ASSERT_FALSE(page.empty());
    const Entry* row = nullptr;
    for (const Entry& e : page)
        if (e.kind == Entry::Kind::Cards && e.cards.size() == 13) row = &e;
    ASSERT_NE(row, nullptr);
    std::set<int> values;
    for (size_t i = 0; i < row->cards.size(); ++i) {
        values.insert(row->cards[i] & 0x0F);
        // Each card beats the next one as a single, and not the other way round.
        if (i + 1 < row->cards.size()) {
            EXPECT_TRUE(GameLogic::CompareCards({row->cards[i + 1]}, {row->cards[i]})) << i;
            EXPECT_FALSE(GameLogic::CompareCards({row->cards[i]}, {row->cards[i + 1]})) << i;
        }
    }
    EXPECT_EQ(values.size(), 13u);
    EXPECT_NE(AllText(page).find("黑桃 > 红桃 > 梅花 > 方块"), std::string::npos);
}

TEST(HowToPlay, EachKindOfPlayHasOneExampleOfItsOwnKind) {
    std::vector<int> kinds;
    for (const Entry& e : tuk::HowToPlay::Entries()) {
        if (e.kind != Entry::Kind::Cards || e.cards.size() == 13) continue;
        const int type = GameLogic::GetCardsType(e.cards);
        if (type == GS::CARD_TYPE_SINGLE && e.cards[0] == tuk::Card::CARD_BLACK_FIVE) continue;
        EXPECT_EQ(e.text, tuk::HowToPlay::TypeName(type)) << "an example labelled as another kind";
        kinds.push_back(type);
    }
    const std::vector<int> all = {GS::CARD_TYPE_SINGLE,          GS::CARD_TYPE_DOUBLE,
                                  GS::CARD_TYPE_SINGLE_STRAIGHT, GS::CARD_TYPE_DOUBLE_STRAIGHT,
                                  GS::CARD_TYPE_SMALL_BOMB,      GS::CARD_TYPE_BIG_BOMB};
    EXPECT_EQ(kinds, all);
}

TEST(HowToPlay, BombsScoresAndKeysAreTheGamesOwn) {
    const std::string text = AllText(tuk::HowToPlay::Entries());
    // What a small bomb beats comes from the comparison: everything but the big bomb.
    EXPECT_NE(text.find("小炸弹压得过：单张、对子、顺子、连对，"), std::string::npos) << text;
    EXPECT_NE(text.find("大炸弹压得过：单张、对子、顺子、连对、小炸弹，"), std::string::npos) << text;
    EXPECT_NE(text.find("第1名 +2 倍底分，第2名 +1 倍底分，第3名 0，第4名 -1 倍底分，第5名 -2 倍底分"),
              std::string::npos)
        << text;
    // A round sums to nothing, also when someone leaves.
    EXPECT_EQ(std::accumulate(GS::PLACE_STAKES.begin(), GS::PLACE_STAKES.end(), 0), 0);
    EXPECT_EQ(GS::LEAVER_STAKES, GS::GAME_PLAYER - 1);
    for (const char* key : {"回车", "空格", "退格", "R ", "Tab", "M ", "F11", "Alt+回车", "Esc"})
        EXPECT_NE(text.find(key), std::string::npos) << key;
}

TEST(CardTracker, CountsWhatIsNeitherInTheHandNorPlayed) {
    struct Case {
        CardVector hand, played;
        std::array<int, 13> out;  // 5 3 2 A K Q J 10 9 8 7 6 4
    };
    const Case cases[] = {
        {{}, {}, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
        {{0x45, 0x15, 0x14}, {}, {2, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 3}},
        {{0x3D}, {0x4D, 0x2D, 0x1D, 0x11}, {4, 4, 4, 3, 0, 4, 4, 4, 4, 4, 4, 4, 4}},
        // Placeholders of a hidden hand and bytes outside the pack count for nothing.
        {{0x00, 0x00}, {0x5E}, {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}},
    };
    for (const Case& c : cases) EXPECT_EQ(tuk::TukTrackerNode::CountOut(c.hand, c.played), c.out);
}

}  // namespace
