// The card tracker (a switch of the hall's settings, off by default): a band at the top of the
// table with each value of the pack, strongest first, over how many of its cards are still out,
// neither in the user's hand nor played in this round. Before a deal every value reads 4. A table
// rebuilt from a scene message knows only the hand: the plays made before it count as still out.
#pragma once

#include <array>
#include <memory>

#include "engine/Node.h"
#include "tuk/models/GameClient.h"

namespace engine::ui {
class Text;
}

namespace tuk {

class TukTrackerNode : public engine::Node {
public:
    static constexpr const char* RESOURCE_FILENAME = "ui/card_tracker.csb";
    static constexpr const char* NAME = "card_tracker";
    // Card values (the low four bits of a card byte) in the order shown: strongest first.
    static constexpr std::array<uint8_t, 13> VALUES = {0x05, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B,
                                                       0x0A, 0x09, 0x08, 0x07, 0x06, 0x04};

    // Throws engine::LayoutError when the layout cannot be loaded or lacks an element.
    TukTrackerNode();
    static std::shared_ptr<TukTrackerNode> create() { return std::make_shared<TukTrackerNode>(); }
    const char* typeName() const override { return "TukTrackerNode"; }

    // The counts for the user's chair of the client's table.
    void Update(const GameClient& client);
    // How many of each value are out when these cards are known: 4 less those of the value.
    static std::array<int, 13> CountOut(const CardVector& hand, const CardVector& played);

    std::array<engine::ui::Text*, 13> _Counts{};
};

}  // namespace tuk
