// The round result dialog: how the round ended for the user (a win, loss or tie title with its
// sound), each seat's score beside the seat, and, behind the information image, the table of the
// five players ordered by score with their finishing places and the banker and black-five marks.
// Its buttons get the user ready, ask for another table, or just clear the table; taps elsewhere
// do nothing (the dialog stays), the back key closes it, and R, once it is shown, is the continue
// button (the table's ready button then takes the next R).
//
// Scores are digit labels over a glyph strip that starts at ".": a score of 0 or more is "."
// then the score on the strip num_custom_6, a negative one "/" then its magnitude on
// num_custom_5, so 12 reads .12 and -12 reads /12.
//
// The rows: sorted by score, highest first; when the user's own score is 0 the banker's camp is
// brought to the top, the banker on the first row and the black-five holder on the next. A chair
// that is not there (the invalid chair id, or any chair outside the table) takes no row move and
// no mark; a result with no scores (a dismissal) reads as a tie; a round that a player left gives
// no places, and the place column stays empty rather than showing 0.
#pragma once

#include <array>
#include <memory>
#include <string>

#include "engine/Types.h"
#include "tuk/common/DialogLayer.h"
#include "tuk/common/Module.h"
#include "tuk/models/GameClient.h"

namespace engine {
class LayoutBinder;
}
namespace engine::ui {
class Button;
class ImageView;
class Text;
class TextAtlas;
class Widget;
}  // namespace engine::ui

namespace tuk {

class GameBaseController;
struct TukResultLayerModule;

class TukResultLayer : public DiaLogLayer {
public:
    static constexpr const char* RESOURCE_FILENAME = "ui/game_result.csb";
    static constexpr int PLAYER_COUNT = 5;
    static constexpr engine::Color4B ORANGE{255, 165, 0, 255};
    static constexpr engine::Color4B SEAT_NAME_COLOR{255, 240, 200, 255};
    static constexpr int SEAT_NAME_SIZE = 22;
    static constexpr engine::Color3B SAVE_COLOR{200, 120, 30};

    static constexpr const char* NUM_POSITIVE = "images/common/num_custom_6.png";
    static constexpr const char* NUM_NEGATIVE = "images/common/num_custom_5.png";
    static constexpr int NUM_WIDTH = 26;
    static constexpr int NUM_HEIGHT = 35;

    static constexpr const char* TITLE_WIN = "images/game_result/win_flag.png";
    static constexpr const char* TITLE_TIE = "images/game_result/tie_flag.png";
    static constexpr const char* TITLE_FAIL = "images/game_result/fail_flag.png";
    static constexpr const char* TABLE_WIN = "images/game_result/bg_result_win.png";
    static constexpr const char* TABLE_TIE = "images/game_result/bg_result_tie.png";
    static constexpr const char* TABLE_FAIL = "images/game_result/bg_result_fail.png";

    // Made from the module, whose _BaseController is the controller the dialog works with. Loads
    // the layout and resets it. Throws engine::LayoutError when the layout cannot be loaded or
    // lacks an element.
    explicit TukResultLayer(std::shared_ptr<TukResultLayerModule> module);
    static std::shared_ptr<TukResultLayer> create(std::shared_ptr<TukResultLayerModule> module) {
        return std::make_shared<TukResultLayer>(std::move(module));
    }
    const char* typeName() const override { return "TukResultLayer"; }

    // Fills the dialog from the record and plays the result sound once. A dialog filled again
    // shows only the new record: what the last one set is put back as the layout has it first.
    void SetResultInfo(const GameResult& gameResult);
    // For a closed dialog shown again: as it was when made (the layout's look, its handlers the
    // newest, so that it answers the back key before the listeners registered since).
    void Reopen();
    // The class it was made from.
    const TukResultLayerModule* Class() const { return _Module.get(); }

    // The digit text and glyph image of a score: ".12" on num_custom_6, "/12" on num_custom_5.
    static std::string ScoreText(int32_t score);
    static const char* ScoreImage(int32_t score);
    // The rows' order: which entry of the record stands on each row (see the header).
    static std::array<int, PLAYER_COUNT> OrderRows(const GameResult& gameResult);

    // Buttons and the information image.
    void OnReadyBtn(engine::ui::Widget* sender);
    void OnMatchTableBtn(engine::ui::Widget* sender);
    // "Save this round" (保存本局) in the details, where the host keeps rounds: the round's
    // transcript goes into the profile, and a notice says where.
    void AddSaveButton();
    static void OnSaveRoundBtn();
    void OnContinueBtn(engine::ui::Widget* sender);
    void OnResultInfoClick(engine::ui::Widget* sender);

    // A score label's glyphs as the layout gives them.
    struct ScoreLook {
        engine::ui::TextAtlas* label = nullptr;
        std::string charMap;
        int width = 0, height = 0;
        char start = '.';
    };

    struct Row {
        engine::ui::Text* name = nullptr;
        engine::ui::Text* ranking = nullptr;
        engine::ui::TextAtlas* score = nullptr;
        engine::ui::ImageView* flagBanker = nullptr;
        engine::ui::ImageView* flagBlack5 = nullptr;
        engine::Vec2 bankerPlace;                 // where the layout puts the banker mark
        engine::Color4B nameColor, rankingColor;  // the layout's text colours
    };

    engine::Node* _PanelBg = nullptr;
    engine::ui::ImageView* _ResultTitle = nullptr;
    engine::ui::Button* _ContinueBtn = nullptr;
    engine::ui::ImageView* _ResultInfoImg = nullptr;
    std::array<engine::ui::TextAtlas*, PLAYER_COUNT> _SeatScores{};  // by view id
    // The nickname under each seat's score ("seat_name_{view}"), so the first view says whose
    // score is whose.
    std::array<engine::ui::Text*, PLAYER_COUNT> _SeatNames{};
    engine::ui::ImageView* _ResultBg = nullptr;
    engine::ui::Button* _ReadyBtn = nullptr;
    engine::ui::Button* _MatchTableBtn = nullptr;
    std::array<Row, PLAYER_COUNT> _Rows{};

protected:
    void onKeyReleased(engine::KeyCode key, engine::Event* event) override;

private:
    void Bind(const engine::LayoutBinder& layout);
    void Reset();
    static ScoreLook LookOf(engine::ui::TextAtlas* label);
    static void Clear(const ScoreLook& look);
    static void ShowScore(engine::ui::TextAtlas* label, int32_t score);
    GameBaseController* Controller() const;

    std::shared_ptr<TukResultLayerModule> _Module;
    std::array<ScoreLook, PLAYER_COUNT * 2> _ScoreLooks{};  // the seats' labels, then the rows'
};

// The module of "tuk/views/TukResultLayer": the class-level controller, set by the scene manager
// before it creates a dialog. Loaded through the registry, so each visit starts with none.
struct TukResultLayerModule : Module, std::enable_shared_from_this<TukResultLayerModule> {
    static constexpr const char* KEY = "tuk/views/TukResultLayer";
    std::shared_ptr<GameBaseController> _BaseController;

    std::shared_ptr<TukResultLayer> New() { return TukResultLayer::create(shared_from_this()); }
};

}  // namespace tuk
