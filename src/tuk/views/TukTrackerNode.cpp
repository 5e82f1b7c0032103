/*
 * Shows how many cards of each value are still out. Update recounts from the client's whole hand
 * and played cards each time, so nothing carries over between calls.
 */
#include "tuk/views/TukTrackerNode.h"

#include <string>

#include "engine/Director.h"
#include "engine/LayoutBinder.h"
#include "engine/LayoutLoader.h"
#include "engine/Text.h"
#include "rules/Card.h"

namespace tuk {

TukTrackerNode::TukTrackerNode() {
    setName(NAME);
    auto root =
        engine::LayoutLoader::createNode(RESOURCE_FILENAME, engine::Director::getInstance().getVisibleSize());
    const engine::LayoutBinder layout(*root, RESOURCE_FILENAME);
    auto& band = layout.find(*root, "tracker_bg");
    // Looked up only so that a layout without the value labels throws.
    layout.group<engine::ui::Text, 13>(band, "tracker_value_{}");
    const auto counts = layout.group<engine::ui::Text, 13>(band, "tracker_count_{}");
    for (size_t i = 0; i < counts.size(); ++i) _Counts[i] = counts[i];
    addChild(std::move(root));
}

std::array<int, 13> TukTrackerNode::CountOut(const CardVector& hand, const CardVector& played) {
    std::array<int, 13> out;
    out.fill(4);
    // Works on out in place, so hand and played cards add up: two cards of value 0x05 in hand and
    // one played take out[0] from 4 to 1. A count stops at 0.
    auto take = [&](const CardVector& cards) {
        for (CardByte card : cards)
            for (size_t i = 0; i < VALUES.size(); ++i)
                if ((card & Card::CARD_VALUE_MASK) == VALUES[i] && card != Card::CARD_NULL && out[i] > 0)
                    --out[i];
    };
    take(hand);
    take(played);
    return out;
}

void TukTrackerNode::Update(const GameClient& client) {
    const uint16_t me = client.MySelfChairId();
    // A chair id outside _HandCards counts as an empty hand.
    const auto out =
        CountOut(me < client._HandCards.size() ? client._HandCards[me] : CardVector{}, client._PlayedCards);
    for (size_t i = 0; i < out.size(); ++i) _Counts[i]->setString(std::to_string(out[i]));
}

}  // namespace tuk
