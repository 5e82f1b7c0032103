/*
 * Builds the dialog from its layout, fills the game list from GAMES and selects FIRST_GAME. A
 * selection runs from a button's click through OnGameBtn, which moves the disabled look to that
 * button, to ShowRule, which reuses or makes the game's panel and leaves it in `_ruleLayer`.
 * OnCreateBtn reads the chosen rules from that panel and passes them to the plaza controller.
 * `_curentGameID` changes even when no panel can be made; `_ruleLayer` is then null and create
 * asks nothing.
 */
#include "hall/uibehave_1/GameBoxLayer.h"

#include <fmt/format.h>

#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/LayoutBinder.h"
#include "engine/ListView.h"
#include "engine/LogText.h"
#include "hall/Log.h"
#include "hall/uibehave_1/rules/GameBoxRuleLayer.h"
#include "host/PlazaController.h"

namespace hall {

namespace {

constexpr const char* PANEL = "gamebox_create_panel";

}  // namespace

std::string GameBoxLayer::GameImagePath(int gameId) {
    return fmt::format("images/addin/uibehave_1/game/btn_{}", gameId);
}

GameBoxLayer::GameBoxLayer() {
    setName(std::string(host::GAMEBOX_DIALOG_NAME));
}

void GameBoxLayer::Build() {
    auto root =
        engine::LayoutLoader::createNode(RESOURCE_FILENAME, engine::Director::getInstance().getVisibleSize());
    using B = engine::LayoutBinder;
    const B layout(*root, RESOURCE_FILENAME);
    engine::ui::Button* item = nullptr;
    layout.bind({B::Checked<engine::Node>(PANEL, nullptr), B::Bound("back_btn", PANEL, _BtnBack),
                 B::Bound("create_btn", PANEL, _BtnCreate), B::Bound("create_panel", PANEL, _CreatePanel),
                 B::Bound("game_list", PANEL, _GameList), B::Bound("game_item", PANEL, item)});
    engine::Node* panel = &layout.find(*root, PANEL);
    // `item` is a raw pointer into the layout, so the template is cloned before removeAllItems,
    // which may destroy the original.
    _GameItemModel = std::static_pointer_cast<engine::ui::Button>(item->clone());
    _GameList->removeAllItems();
    // The panel is authored wider than a 4:3 screen shows: there it is shrunk to the width.
    const float visible = engine::Director::getInstance().getVisibleSize().width;
    const float width = panel->getContentSize().width * panel->getScaleX();
    // The new scale multiplies the authored one: a panel 1364 wide at scale 1 in a view 1024 wide
    // gets 1024 / 1364, about 0.75. Height shrinks with it, since one factor is set for both axes.
    if (width > visible && width > 0) panel->setScale(panel->getScaleX() * visible / width);
    addChild(std::move(root));

    _BtnBack->addClickEventListener([this](engine::ui::Widget*) { OnBackBtn(); });
    _BtnCreate->addClickEventListener([this](engine::ui::Widget*) { OnCreateBtn(); });
    // The back key closes it as the back button does, as it closes every dialog on top.
    addKeyBackListner([this] { OnBackBtn(); });
    FillGameList();
    // Must come after FillGameList, since GetGameButton searches the buttons made there.
    OnGameBtn(GetGameButton(FIRST_GAME));
}

void GameBoxLayer::FillGameList() {
    _GameList->removeAllItems();
    for (const GameEntry& game : GAMES) {
        auto button = std::static_pointer_cast<engine::ui::Button>(_GameItemModel->clone());
        const std::string image = GameImagePath(game.gameId);
        // The tag is the link from a button back to its game: GetGameButton searches by it and
        // OnGameBtn reads the new id from it.
        button->setTag(game.gameId);
        button->setName(fmt::format("game_item_{}", game.gameId));
        button->loadTextureNormal(image + "_1.png");
        if (game.selectable) {
            button->loadTextureDisabled(image + "_2.png");
            button->setEnabled(true);
            button->addClickEventListener(
                [this](engine::ui::Widget* sender) { OnGameBtn(static_cast<engine::ui::Button*>(sender)); });
        } else {
            button->loadTextureDisabled("");
            // No click listener is added here, and OnGameBtn re-enables only the game selected
            // before, so this button stays disabled.
            button->setEnabled(false);
        }
        _GameList->pushBackCustomItem(std::move(button));
    }
}

engine::ui::Button* GameBoxLayer::GetGameButton(int gameId) const {
    for (engine::ui::Widget* item : _GameList->getItems())
        if (item->getTag() == gameId) return dynamic_cast<engine::ui::Button*>(item);
    return nullptr;
}

GameBoxRuleLayer* GameBoxLayer::GetRule(int gameId) const {
    auto it = _rules.find(gameId);
    return it == _rules.end() ? nullptr : it->second;
}

void GameBoxLayer::OnGameBtn(engine::ui::Button* button) {
    if (!button) return;
    // On the first selection `_curentGameID` is NO_GAME, which no button carries as a tag, so
    // nothing is re-enabled. Enabling the previous button before disabling the new one keeps the
    // right result even if both are the same.
    if (engine::ui::Button* previous = GetGameButton(_curentGameID)) previous->setEnabled(true);
    button->setEnabled(false);
    _curentGameID = button->getTag();
    ShowRule(_curentGameID);
}

void GameBoxLayer::ShowRule(int gameId) {
    if (_ruleLayer) _ruleLayer->setVisible(false);
    // Cleared before the lookup so that each early return below leaves no panel current, rather
    // than the hidden one of the previous game.
    _ruleLayer = nullptr;
    if (GameBoxRuleLayer* made = GetRule(gameId)) {
        made->setVisible(true);
        _ruleLayer = made;
        return;
    }
    RuleModule module = FindRuleModule(RuleModuleKey(gameId));
    if (!module) {
        LogError("no this rule");
        return;
    }
    auto rule = module();
    // A module may also return no panel. Neither failure is stored in `_rules`, so selecting the
    // game again tries again.
    if (!rule) {
        LogError("no this rule");
        return;
    }
    // Both raw pointers are taken before the move below empties `rule`; `_CreatePanel` then keeps
    // the panel alive.
    _ruleLayer = rule.get();
    _rules[gameId] = rule.get();
    _CreatePanel->addChild(std::move(rule));
}

void GameBoxLayer::OnBackBtn() {
    Close();
}

void GameBoxLayer::OnCreateBtn() {
    const std::optional<CreateBoxInfo> info = _ruleLayer ? _ruleLayer->getCreateBoxInfo() : std::nullopt;
    if (!info) {
        LogError("GameBoxLayer: game {} has no rules to create a box with; nothing asked", _curentGameID);
        return;
    }
    host::PlazaController* plaza = host::HostService<host::PlazaController>::find();
    if (!plaza) {
        LogError("GameBoxLayer: {} is not installed; nothing asked", host::PlazaController::kServiceName);
        return;
    }
    // Only the logged copy of the options is escaped; the request below carries them as the panel
    // gave them.
    LogInfo("GameBoxLayer: tryCreateGameBox({}, {}, {}, \"{}\", {}, {})", _curentGameID, info->boxRound,
            info->baseScore, engine::Escaped(info->options), info->duration, info->payRule);
    plaza->tryCreateGameBox(_curentGameID, info->boxRound, info->baseScore, info->options, info->duration,
                            info->payRule);
}

}  // namespace hall
