// The room-creation dialog (module "hall/uibehave_1/GameBoxLayer"): the list of games on the
// left, the rule panel of the selected game on the right, a back button and a create button.
//
// The list holds game 340, selected at start, and game 348, shown disabled and not selectable.
// A game's button takes its images from its id ("images/addin/uibehave_1/game/btn_<id>_1.png"
// normal, "_2.png" disabled); the selected game's button is disabled, so that its disabled
// image is the selected look. Selecting a game hides the panel shown so far and shows that
// game's, made from its rule module on first selection and kept for the dialog's life; a game
// without a rule module shows no panel ("no this rule" is logged).
//
// Create asks the hall (thePlazaController().tryCreateGameBox) with the selected game and the
// shown panel's rules, once per press; the dialog neither waits for an answer nor closes: the
// hall closes it. With no panel shown, or a panel that offers no rules, nothing is asked and an
// error is logged. Back removes the dialog. The dialog carries the name
// host::GAMEBOX_DIALOG_NAME in the scene and registers no back-key handling.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "hall/DialogBase.h"

namespace engine::ui {
class Button;
class ListView;
class Widget;
}  // namespace engine::ui

namespace hall {

class GameBoxRuleLayer;

class GameBoxLayer : public DialogBase {
public:
    static constexpr const char* RESOURCE_FILENAME = "ui/game_box_create_layer.csb";
    static constexpr int NO_GAME = 65535;

    // A game of the list: whether it can be selected.
    struct GameEntry {
        int gameId;
        bool selectable;
    };
    static constexpr GameEntry GAMES[] = {{340, true}, {348, false}};
    static constexpr int FIRST_GAME = 340;

    // "images/addin/uibehave_1/game/btn_340" for 340.
    static std::string GameImagePath(int gameId);

    GameBoxLayer();
    // The whole dialog, built. Throws engine::LayoutError when the layout cannot be loaded or
    // lacks an element.
    static std::shared_ptr<GameBoxLayer> create() { return DialogBase::New<GameBoxLayer>(); }
    const char* typeName() const override { return "GameBoxLayer"; }

    int GetCurrentGameId() const { return _curentGameID; }
    // The panel shown now, or nullptr.
    GameBoxRuleLayer* GetRuleLayer() const { return _ruleLayer; }
    // The panel made for a game, shown or not, or nullptr.
    GameBoxRuleLayer* GetRule(int gameId) const;
    // The list's button of a game, or nullptr.
    engine::ui::Button* GetGameButton(int gameId) const;

protected:
    void Build() override;

private:
    void FillGameList();
    void OnGameBtn(engine::ui::Button* button);
    void ShowRule(int gameId);
    void OnBackBtn();
    void OnCreateBtn();

    int _curentGameID = NO_GAME;
    std::map<int, GameBoxRuleLayer*> _rules;  // owned by _CreatePanel
    GameBoxRuleLayer* _ruleLayer = nullptr;

    engine::ui::Button* _BtnBack = nullptr;
    engine::ui::Button* _BtnCreate = nullptr;
    engine::ui::Widget* _CreatePanel = nullptr;
    engine::ui::ListView* _GameList = nullptr;
    std::shared_ptr<engine::ui::Button> _GameItemModel;  // the template of a game's button
};

}  // namespace hall
