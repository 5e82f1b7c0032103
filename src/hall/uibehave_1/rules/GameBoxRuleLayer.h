// What every rule panel of the room-creation dialog offers, and the hall's table of rule modules.
//
// A rule panel is the part of the dialog where the rules of one game's private room are chosen.
// Each game has its module, "hall/uibehave_1/rules/GameBoxRuleLayer" followed by the game id;
// the dialog makes a game's panel from its module, without arguments, the first time the game is
// selected. A game without a module has no panel.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Scene.h"

namespace hall {

// What the hall is asked to create, from the rules chosen on a panel.
struct CreateBoxInfo {
    int boxRound = 0;     // rounds the box lasts
    int baseScore = 0;    // the score one point of a round is worth
    std::string options;  // the game server's own rules, passed on unaltered
    int duration = 0;
    int payRule = 0;
};

// The images of a game's button in a game list: normal, selected and disabled.
struct GameButtonImages {
    std::string normal;
    std::string selected;
    std::string disabled;
};

class GameBoxRuleLayer : public engine::Layer {
public:
    const char* typeName() const override { return "GameBoxRuleLayer"; }

    // The rules chosen now; none while the panel has nothing to choose from (its layout is
    // missing from the package).
    virtual std::optional<CreateBoxInfo> getCreateBoxInfo() const = 0;
    virtual GameButtonImages getBtnImgs() const = 0;
};

using RuleModule = std::function<std::shared_ptr<GameBoxRuleLayer>()>;

inline constexpr std::string_view RULE_MODULE_PREFIX = "hall/uibehave_1/rules/GameBoxRuleLayer";

// "hall/uibehave_1/rules/GameBoxRuleLayer340" for 340.
std::string RuleModuleKey(int gameId);

// The module of that key, or an empty function when the hall has none.
RuleModule FindRuleModule(std::string_view key);

// Installs the module under the key (an empty function removes it) and returns the one there
// before: for rule modules added after start-up, and for tests. Main thread only.
RuleModule SetRuleModule(std::string_view key, RuleModule module);

}  // namespace hall
