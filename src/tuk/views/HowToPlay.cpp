/*
 * Builds the rules page as a flat list of entries, asking the game's own comparison, sorting and
 * type functions for much of its content. Entries() appends headings, text lines and card rows in
 * display order, while the helpers turn cards, types and stakes into Chinese text. The example
 * plays feed both the list of kinds and the lines on what bombs beat. The sentences on straights
 * and following and the key list are literals, to be edited by hand when those change.
 */
#include "tuk/views/HowToPlay.h"

#include <array>
#include <string_view>

#include "rules/Card.h"
#include "rules/GameLogic.h"
#include "rules/GameShare.h"

namespace tuk::HowToPlay {

namespace {

namespace GS = GameShare;

std::string SuitName(CardByte card) {
    switch (card & Card::CARD_COLOR_MASK) {
        case Card::CARD_COLOR_HEI_TAO:
            return "黑桃";
        case Card::CARD_COLOR_HONG_TAO:
            return "红桃";
        case Card::CARD_COLOR_MEI_HUA:
            return "梅花";
        case Card::CARD_COLOR_FANG_KUAI:
            return "方块";
        default:
            return "?";
    }
}

// One example of each kind of play, in the order the page lists them.
const std::array<CardVector, 6>& Examples() {
    // Entries() takes the small bomb from index 4 and the big bomb from index 5, so reordering the
    // plays means changing those indices too. The high digit of a byte is the suit and the low one
    // the value: 0x4D is suit 4, value 13.
    static const std::array<CardVector, 6> examples = {
        CardVector{0x4D},                    // K♠
        CardVector{0x39, 0x29},              // 9♥ 9♣
        CardVector{0x47, 0x38, 0x19},        // 7♠ 8♥ 9♦
        CardVector{0x46, 0x36, 0x27, 0x17},  // 6♠ 6♥ 7♣ 7♦
        CardVector{0x48, 0x38, 0x28},        // 8♠ 8♥ 8♣
        CardVector{0x4B, 0x3B, 0x2B, 0x1B},  // J♠ J♥ J♣ J♦
    };
    return examples;
}

// "单张、对子": the names of the example kinds the play beats.
std::string KindsBeatenBy(const CardVector& play) {
    std::string out;
    for (const CardVector& example : Examples()) {
        // CompareCards takes the earlier play first and is true when the second one beats it, so
        // an example is kept only if the play wins over it.
        if (example == play || !GameLogic::CompareCards(example, play)) continue;
        if (!out.empty()) out += "、";
        out += TypeName(GameLogic::GetCardsType(example));
    }
    return out;
}

std::string Stakes(int stakes) {
    // The plus sign is added by hand because to_string writes only a minus: 2 gives "+2 倍底分", -2
    // gives "-2 倍底分".
    if (stakes == 0) return "0";
    return (stakes > 0 ? "+" : "") + std::to_string(stakes) + " 倍底分";
}

}  // namespace

std::string TypeName(int cardType) {
    switch (cardType) {
        case GS::CARD_TYPE_SINGLE:
            return "单张";
        case GS::CARD_TYPE_DOUBLE:
            return "对子";
        case GS::CARD_TYPE_SINGLE_STRAIGHT:
            return "顺子";
        case GS::CARD_TYPE_DOUBLE_STRAIGHT:
            return "连对";
        case GS::CARD_TYPE_SMALL_BOMB:
            return "小炸弹";
        case GS::CARD_TYPE_BIG_BOMB:
            return "大炸弹";
        default:
            return "";
    }
}

std::vector<Entry> Entries() {
    using K = Entry::Kind;
    std::vector<Entry> page;
    auto head = [&](std::string text) { page.push_back({K::Head, std::move(text), {}}); };
    auto line = [&](std::string text) { page.push_back({K::Line, std::move(text), {}}); };
    auto cards = [&](std::string label, CardVector c) { page.push_back({K::Cards, std::move(label), c}); };

    // The values, strongest first, as spades; then one value's four suits as the rules order them.
    head("牌的大小");
    CardVector values;
    for (auto it = GameLogic::_LogicArray.rbegin(); it != GameLogic::_LogicArray.rend(); ++it)
        values.push_back(Card::make(Card::CARD_COLOR_HEI_TAO, *it));
    cards("从大到小", values);
    // All four cards share the value digit A, so the sort can tell them apart by suit alone.
    CardVector suits{0x1A, 0x3A, 0x2A, 0x4A};
    GameLogic::SortCards(suits, GameLogic::SORT_TYPE_LOGIC);
    std::string order = "同点数时：";
    for (size_t i = 0; i < suits.size(); ++i) order += (i ? " > " : "") + SuitName(suits[i]);
    line(order);

    head("牌型");
    for (const CardVector& example : Examples()) cards(TypeName(GameLogic::GetCardsType(example)), example);
    line("顺子三张起，连对两对起，都要点数相连；A 可接在 2 下或 K 上，5 可跳过");
    line("跟牌要出同样的牌型、同样的张数，并且更大；炸弹可以压其它牌型");
    const CardVector& small = Examples()[4];
    const CardVector& big = Examples()[5];
    // KindsBeatenBy knows one example of each kind and skips the play itself, so the smaller bombs
    // of the same kind are added as text.
    line("小炸弹压得过：" + KindsBeatenBy(small) + "，以及更小的小炸弹");
    line("大炸弹压得过：" + KindsBeatenBy(big) + "，以及更小的大炸弹");

    head("黑五");
    cards("黑五", CardVector{Card::CARD_BLACK_FIVE});
    line("发牌后，拿到黑桃5的玩家可以选择亮出；亮出后本局得失都乘以 " +
         std::to_string(GS::BLACK5_SHOWN_FACTOR));
    // The line appears only if the rules let a diamond 5 beat a black five already played.
    if (GameLogic::CompareCards(CardVector{Card::CARD_BLACK_FIVE}, CardVector{0x15}))
        line("5 最大，但一张 5 可以压另一张 5");

    head("计分");
    std::string places;
    for (size_t p = 0; p < GS::PLACE_STAKES.size(); ++p)
        places += (p ? "，" : "") + ("第" + std::to_string(p + 1) + "名 ") + Stakes(GS::PLACE_STAKES[p]);
    line(places);
    line("中途离开：离开的玩家付 " + std::to_string(GS::LEAVER_STAKES) + " 倍底分，其余每人得 1 倍");

    head("按键");
    line("回车 出牌，空格 提示（再按换下一个），退格 不出，右键 放下选中的牌");
    line("R 准备或继续，Tab 最近两轮出牌，M 静音，F11 或 Alt+回车 全屏，Esc 返回");
    return page;
}

}  // namespace tuk::HowToPlay
