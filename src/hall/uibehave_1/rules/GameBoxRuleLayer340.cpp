/*
 * Loads the panel's layout, runs two rows of check boxes as radio groups and packs the choice into
 * a CreateBoxInfo. Each box event goes to OnCheckBox, which settles the ticks and then calls
 * SetScore or SetRound to store what getCreateBoxInfo later returns. A box's index is also its
 * index in the choice table, so both must keep the same order. Without the layout the constructor
 * returns early and `_SettingBg` stays null, which is what HasLayout tests.
 */
#include "hall/uibehave_1/rules/GameBoxRuleLayer340.h"

#include "engine/CheckBox.h"
#include "engine/FileUtils.h"
#include "engine/LayoutBinder.h"
#include "engine/Text.h"

namespace hall {

namespace {

constexpr const char* BTN_IMAGE_NORMAL = "images/addin/uibehave_1/CreateBox/rvka_1.btn";
constexpr const char* BTN_IMAGE_SELECTED = "images/addin/uibehave_1/CreateBox/rvka_2.btn";
constexpr const char* BTN_IMAGE_DISABLED = "images/addin/uibehave_1/CreateBox/rvka_3.btn";

struct ScoreChoice {
    const char* box;
    const char* options;
};
// GROUP_SIZE fixes the length: an extra entry does not compile, but a missing one does and leaves
// a null box name for the constructor's lookup.
constexpr ScoreChoice SCORE_CHOICES[GameBoxRuleLayer340::GROUP_SIZE] = {
    {"score_checkBox_0", "QingLongTimes=20"},
    {"score_checkBox_1", "QingLongTimes=60"},
    {"score_checkBox_2", "QingLongTimes=100"},
};

struct RoundChoice {
    const char* box;
    int rounds;
    // Text for the label only; the request carries the rounds, not the card count.
    const char* roomCards;
};
constexpr RoundChoice ROUND_CHOICES[GameBoxRuleLayer340::GROUP_SIZE] = {
    {"round_checkBox_0", 4, "1"},
    {"round_checkBox_1", 8, "2"},
    {"round_checkBox_2", 12, "3"},
};

constexpr int BASE_SCORE = 1;

}  // namespace

GameBoxRuleLayer340::GameBoxRuleLayer340() {
    if (!engine::FileUtils::instance().isFileExist(RESOURCE_FILENAME)) return;
    auto root = engine::LayoutLoader::createNode(RESOURCE_FILENAME);
    const engine::LayoutBinder layout(*root, RESOURCE_FILENAME);
    engine::Node& settingBg = layout.find(*root, "setting_bg");
    for (int i = 0; i < GROUP_SIZE; ++i) {
        _ScoreBoxes[i] = &layout.find<engine::ui::CheckBox>(settingBg, SCORE_CHOICES[i].box);
        _RoundBoxes[i] = &layout.find<engine::ui::CheckBox>(settingBg, ROUND_CHOICES[i].box);
    }
    _RoomCardLabel = &layout.find<engine::ui::Text>(settingBg, "roomcard_label");
    _SettingBg = &settingBg;
    addChild(std::move(root));

    // The boxes are the panel's children: their handlers never outlive it.
    for (int i = 0; i < GROUP_SIZE; ++i) {
        _ScoreBoxes[i]->addEventListener([this, i](engine::ui::CheckBox*, engine::ui::CheckBox::EventType) {
            OnCheckBox(Group::SCORE, i);
        });
        _RoundBoxes[i]->addEventListener([this, i](engine::ui::CheckBox*, engine::ui::CheckBox::EventType) {
            OnCheckBox(Group::ROUND, i);
        });
        _ScoreBoxes[i]->setSelected(i == 0);
        _RoundBoxes[i]->setSelected(i == 0);
    }
    // `_Options` and `_BoxRound` start empty and 0; these calls fill them, so that create pressed
    // before any box is touched sends 4 rounds and "QingLongTimes=20".
    SetScore(0);
    SetRound(0);
}

void GameBoxRuleLayer340::OnCheckBox(Group group, int index) {
    auto& boxes = group == Group::SCORE ? _ScoreBoxes : _RoundBoxes;
    int& selected = group == Group::SCORE ? _ScoreIndex : _RoundIndex;
    // Ticked again whatever the event was, because a tap on the selected box may just have
    // unticked it.
    boxes[index]->setSelected(true);
    // With box 0 selected, a tap on box 2 unticks 0 and stores 2. Without this test, a tap on the
    // selected box would untick it and leave the row empty.
    if (index != selected) {
        boxes[selected]->setSelected(false);
        selected = index;
    }
    if (group == Group::SCORE) {
        SetScore(index);
    } else {
        SetRound(index);
    }
}

void GameBoxRuleLayer340::SetScore(int index) {
    _ScoreIndex = index;
    _Options = SCORE_CHOICES[index].options;
}

void GameBoxRuleLayer340::SetRound(int index) {
    _RoundIndex = index;
    _BoxRound = ROUND_CHOICES[index].rounds;
    _RoomCardLabel->setString(ROUND_CHOICES[index].roomCards);
}

std::optional<CreateBoxInfo> GameBoxRuleLayer340::getCreateBoxInfo() const {
    if (!HasLayout()) return std::nullopt;
    // For example, score box 2 with round box 1 gives 8 rounds, base score 1 and
    // "QingLongTimes=100".
    return CreateBoxInfo{_BoxRound, BASE_SCORE, _Options, 0, 0};
}

GameButtonImages GameBoxRuleLayer340::getBtnImgs() const {
    return {BTN_IMAGE_NORMAL, BTN_IMAGE_SELECTED, BTN_IMAGE_DISABLED};
}

}  // namespace hall
