#include "tuk/views/PlayerInfoNode.h"

#include <cmath>

#include <fmt/format.h>

#include "engine/LayoutBinder.h"
#include "engine/Text.h"

namespace tuk {

PlayerInfoNode::PlayerInfoNode(engine::Color4B color) : DiaLogLayer(color) {
    setName("PlayerInfoNode");
    // The dialog covers the screen around its origin, so that a tap anywhere off the panel falls
    // on it (and closes it) whatever point it is placed at.
    setAnchorPoint({0.5f, 0.5f});
    const engine::Size size = getContentSize();
    auto layout = engine::LayoutLoader::createNode(RESOURCE_FILENAME);
    layout->setPosition(size.width / 2, size.height / 2);
    using B = engine::LayoutBinder;
    B(*layout, RESOURCE_FILENAME)
        .bind({B::Bound("nick", nullptr, _Nick), B::Bound("wealth", nullptr, _Wealth),
               B::Bound("win_round", nullptr, _WinRound), B::Bound("lose_round", nullptr, _LoseRound),
               B::Bound("flee_rate", nullptr, _FleeRate)});
    for (engine::ui::Text* text : {_Nick, _Wealth, _WinRound, _LoseRound, _FleeRate}) text->setString("");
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
    _Nick->setString(gameUser->GetNickName());
    _Wealth->setString(std::to_string(gameUser->GetWealth()));
    _WinRound->setString(std::to_string(gameUser->GetWinRound()));
    _LoseRound->setString(std::to_string(gameUser->GetLostRound()));
    _FleeRate->setString(WholeNumberText(gameUser->GetFleeRate()) + "%");
}

}  // namespace tuk
