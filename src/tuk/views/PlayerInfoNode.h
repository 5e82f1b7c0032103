// The player info dialog: one seated player's record (nickname, wealth, rounds won and lost, flee
// rate) as it stood when the user clicked the player's face. It has no buttons: a tap anywhere
// outside its panel, or the back key, closes it.
//
// The dialog is a fully transparent modal layer over the whole screen whose origin (its anchor
// point) is where the scene manager places it, the middle of the screen; the layout stands there
// unscaled, so its panel is centred. The values are written once and never refreshed.
#pragma once

#include <memory>
#include <string>

#include "host/GameUser.h"
#include "tuk/common/DialogLayer.h"
#include "tuk/common/Module.h"

namespace engine::ui {
class Text;
}

namespace tuk {

class PlayerInfoNode : public DiaLogLayer {
public:
    static constexpr const char* RESOURCE_FILENAME = "ui/player_info.csb";
    static constexpr engine::Color4B BACKDROP{0, 0, 0, 0};

    // Loads the layout. Throws engine::LayoutError when it cannot be loaded or lacks one of the
    // five texts.
    explicit PlayerInfoNode(engine::Color4B color = BACKDROP);
    static std::shared_ptr<PlayerInfoNode> create(engine::Color4B color = BACKDROP) {
        return std::make_shared<PlayerInfoNode>(color);
    }
    const char* typeName() const override { return "PlayerInfoNode"; }

    // Fills the five texts from the user: numbers rounded to the nearest whole number (halves
    // upward) in full decimal digits, the flee rate followed by "%". A null user leaves them empty.
    void SetPlayerInfo(const host::GameUserPtr& gameUser);

    // Whole number, halves upward, in decimal ("13" for 12.5, "-12" for -12.5).
    static std::string WholeNumberText(double value);

    engine::ui::Text* _Nick = nullptr;
    engine::ui::Text* _Wealth = nullptr;
    engine::ui::Text* _WinRound = nullptr;
    engine::ui::Text* _LoseRound = nullptr;
    engine::ui::Text* _FleeRate = nullptr;
};

// The module object of "tuk/views/PlayerInfoNode". The dialog is not given the controller.
struct PlayerInfoNodeModule : Module {
    static constexpr const char* KEY = "tuk/views/PlayerInfoNode";
};

}  // namespace tuk
