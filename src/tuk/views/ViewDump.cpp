/*
 * Adds a card row's cards, raised indexes and touch state to its scene dump entry, through a
 * describer registered with the engine's dumper.
 */
#include "tuk/views/ViewDump.h"

#include "host/CardView.h"

namespace tuk {

void DescribeViewNode(const engine::Node& node, engine::SceneDump::Json& out) {
    // The cast gives null for a node of another type, whose entry then stays untouched.
    const auto* row = dynamic_cast<const host::CardView*>(&node);
    if (!row) return;
    auto cards = engine::SceneDump::Json::array();
    for (uint8_t card : row->getCards()) cards.push_back(card);
    auto raised = engine::SceneDump::Json::array();
    for (int index : row->getShootedCardsIndex()) raised.push_back(index);
    out["cards"] = std::move(cards);
    out["raised"] = std::move(raised);
    out["touch"] = row->isTouchEnabled();
}

void InstallViewDumpKeys() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    engine::SceneDump::addDescriber(&DescribeViewNode);
}

}  // namespace tuk
