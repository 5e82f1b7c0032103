#include "tuk/views/PlayerInfoNode.h"

#include <cmath>
#include <exception>

#include <fmt/format.h>

#include "engine/LayoutLoader.h"
#include "engine/Text.h"
#include "tuk/common/Log.h"

namespace tuk {

PlayerInfoNode::PlayerInfoNode(engine::Color4B color) : DiaLogLayer(color) {
    setName("PlayerInfoNode");
    // The dialog covers the screen around its origin, so that a tap anywhere off the panel falls
    // on it (and closes it) whatever point it is placed at.
    setAnchorPoint({0.5f, 0.5f});
    const engine::Size size = getContentSize();
    std::shared_ptr<engine::Node> layout;
    try {
        layout = engine::LayoutLoader::createNode(RESOURCE_FILENAME);
    } catch (const std::exception& e) {
        LogError("PlayerInfoNode: %s", e.what());
        return;
    }
    layout->setPosition(size.width / 2, size.height / 2);
    struct Slot {
        const char* name;
        engine::ui::Text** member;
    };
    for (const Slot& slot : {Slot{"nick", &_Nick}, Slot{"wealth", &_Wealth}, Slot{"win_round", &_WinRound},
                             Slot{"lose_round", &_LoseRound}, Slot{"flee_rate", &_FleeRate}}) {
        *slot.member = layout->findByName<engine::ui::Text>(slot.name);
        if (*slot.member)
            (*slot.member)->setString("");
        else
            LogError("PlayerInfoNode: %s has no text \"%s\"", RESOURCE_FILENAME, slot.name);
    }
    addChild(std::move(layout));
}

std::string PlayerInfoNode::WholeNumberText(double value) {
    if (std::isnan(value)) return "0";
    const double r = std::floor(value + 0.5);
    // Beyond 2^63 a double has no fractional part left to round; write it as it is.
    if (std::fabs(r) >= 9.2e18) return fmt::format("{:.0f}", r);
    return std::to_string(static_cast<long long>(r));
}

void PlayerInfoNode::SetPlayerInfo(const host::GameUserPtr& gameUser) {
    if (!gameUser) return;
    auto set = [](engine::ui::Text* text, std::string value) {
        if (text) text->setString(std::move(value));
    };
    set(_Nick, gameUser->GetNickName());
    set(_Wealth, std::to_string(gameUser->GetWealth()));
    set(_WinRound, std::to_string(gameUser->GetWinRound()));
    set(_LoseRound, std::to_string(gameUser->GetLostRound()));
    set(_FleeRate, WholeNumberText(gameUser->GetFleeRate()) + "%");
}

}  // namespace tuk
