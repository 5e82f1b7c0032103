// The rule panel of game 340 in the room-creation dialog (module
// "hall/uibehave_1/rules/GameBoxRuleLayer340"): two rows of three check boxes that act as radio
// buttons, one for the score of the game's special hand (the option string the game server
// reads) and one for the number of rounds, and the label with the room cards those rounds cost.
//
//     score   "score_checkBox_0" "QingLongTimes=20" (at start) | _1 "...=60" | _2 "...=100"
//     rounds  "round_checkBox_0" 4 rounds, 1 card (at start)   | _1 8, 2    | _2 12, 3
//
// Any event of a box selects it and, if another box of its row was selected, unselects that one;
// tapping the selected box therefore leaves it selected and changes nothing. The layout
// "ui/game_box_rule_340.csb" is added as it is authored (unscaled); without it the panel stays
// empty and offers no rules.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "hall/uibehave_1/rules/GameBoxRuleLayer.h"

namespace engine::ui {
class CheckBox;
class Text;
}  // namespace engine::ui

namespace hall {

class GameBoxRuleLayer340 : public GameBoxRuleLayer {
public:
    static constexpr std::string_view KEY = "hall/uibehave_1/rules/GameBoxRuleLayer340";
    static constexpr const char* RESOURCE_FILENAME = "ui/game_box_rule_340.csb";
    static constexpr int GROUP_SIZE = 3;

    // Throws engine::ElementError naming the element when the layout lacks one.
    GameBoxRuleLayer340();
    static std::shared_ptr<GameBoxRuleLayer340> create() { return std::make_shared<GameBoxRuleLayer340>(); }
    const char* typeName() const override { return "GameBoxRuleLayer340"; }

    std::optional<CreateBoxInfo> getCreateBoxInfo() const override;
    GameButtonImages getBtnImgs() const override;

    bool HasLayout() const { return _SettingBg != nullptr; }
    // The selected box of each row, 0 to 2.
    int GetScoreIndex() const { return _ScoreIndex; }
    int GetRoundIndex() const { return _RoundIndex; }

private:
    enum class Group { SCORE, ROUND };
    void OnCheckBox(Group group, int index);
    void SetScore(int index);
    void SetRound(int index);

    engine::Node* _SettingBg = nullptr;
    std::array<engine::ui::CheckBox*, GROUP_SIZE> _ScoreBoxes{};
    std::array<engine::ui::CheckBox*, GROUP_SIZE> _RoundBoxes{};
    engine::ui::Text* _RoomCardLabel = nullptr;
    int _ScoreIndex = 0;
    int _RoundIndex = 0;
    std::string _Options;
    int _BoxRound = 0;
};

}  // namespace hall
