// The game table view: the layer of the table scene on which the round is played. It shows the
// user's hand, one row of played cards per seat, the play buttons, the pass and finishing-place
// marks, the counts of cards left, the base score, the double-score mark, the animations of
// strong combinations and the turn clock; it follows the round from the game client's signals
// and sends the user's moves through the game client.
//
// The scene manager sets the module's `_BaseController` and creates the view after the base
// layer: `ViewLayer::New<TukSceneGame>(module)`. Init() is the table's constructor: it takes the
// game client and the user's own game user from the controller, registers the ten signals,
// binds "ui/game_main.csb", builds the card rows and the animations, registers the four bus
// events and the keys, and clears the table.
//
// One move per turn. The user's turn is offered once (the play buttons, or the cannot-beat
// button) and answered once: by a button, a key, or the automatic play of trusteeship. A move
// sent is remembered until the next turn begins, so a trusteeship notice, a scene message or a
// key arriving while the server has not yet echoed the move neither offers nor sends a second
// one. When no more than one seat still holds cards the round is over on the server even before
// its end message arrives: nothing is offered or sent from then on.
//
// Keys (window): Enter plays the raised cards, Space asks for a hint, Backspace passes, each
// only where the matching button is shown and enabled, through the button's own handler; a right
// click on the table lowers every raised card.
//
// Names of what the view makes, for the scene dump: "hand_cards", "out_cards_0" to
// "out_cards_4" (by view id), "turn_clock", "card_tracker" (when the settings show it), and the
// six animations by their file's stem.

// The hand is shown by value or by suit as the settings say; the hint asked again in one turn
// moves on to the search's next answer, the first again after the last.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Event.h"
#include "engine/Types.h"
#include "host/GameUser.h"
#include "rules/CardVector.h"
#include "tuk/common/Module.h"
#include "tuk/common/ViewLayer.h"
#include "tuk/views/TukClockNode.h"

namespace engine {
class Timeline;
class EventListenerKeyboard;
class EventListenerMouse;
}  // namespace engine

namespace tuk {

class CardViewEx;
class GameBaseController;
class GameClient;
struct GameResult;

struct TukSceneGameModule : Module {
    static constexpr const char* KEY = "tuk/views/TukSceneGame";
    std::shared_ptr<GameBaseController> _BaseController;
};

class TukSceneGame : public ViewLayer {
public:
    static constexpr const char* RESOURCE_FILENAME = "ui/game_main.csb";
    static constexpr int PALYER_COUNT = 5;
    static constexpr uint16_t MYSELF_VIEWID = 0;
    // The top seats stand at these shares of the visible width (tools/gen_layouts.py, TOP_X), their
    // rows at this height, below the faces.
    static constexpr float TOP_SEAT_SHARE = 0.315f;
    static constexpr float TOP_ROW_Y = 555.f;
    // Between a row's end and the place's medal beside it.
    static constexpr float RANK_GAP = 10.f;

    // Finishing-place images, for places 1 to 3.
    static constexpr const char* RANK_IMAGES[3] = {"images/game_main/rank_first.png",
                                                   "images/game_main/rank_second.png",
                                                   "images/game_main/rank_third.png"};

    // Stores the module; Init() builds the view (use ViewLayer::New).
    explicit TukSceneGame(std::shared_ptr<TukSceneGameModule> module);
    ~TukSceneGame() override;
    const char* typeName() const override { return "TukSceneGame"; }

    // --- the table and its controls
    void Reset();
    void onCardViewChangeEvent();
    void OnOutCardClickBtn();
    void OnPassClickBtn();
    void OnPromptCardClickBtn();
    void OnShowBlack5ClickBtn();
    void OnHideBlack5ClickBtn();
    void OnCancelDelegateClickBtn();
    void OnAutoOutCard();
    void HandleResetGame();

    // --- the round
    void HandleFrameInit();
    void HandleGameStart();
    void HandleDispatchCards();
    void HandleShowBlack5();
    void HandleSetBlack5(int black5ChairId);
    void HandleGamePlay();
    void HandleOutCard(int outCardChairId, int cardsType);
    void HandleTurnEnd();
    void HandleGameEnd(const GameResult& gameResult);
    void HandleGameDelagate(int chairId, bool delegate);
    void HandleSitDownSuccess();
    void HandleUserReady(const engine::EventPayload& viewId);
    void ShowClockNode(engine::Vec2 pos, double time, TukClockNode::EndCallback backCallFunc = nullptr);

    // --- input of the window
    void OnKeyPressed(engine::KeyCode key);
    void OnRightClick();

    // Members as the table names them. Elements are owned by the layout, card views and
    // animations by the layout too, the clock by the view.
    std::shared_ptr<TukSceneGameModule> _Module;
    std::shared_ptr<GameBaseController> _BaseController;
    GameClient* _GameClient = nullptr;
    host::GameUserPtr _MySelf;

    engine::ui::Text* _TextHelpInfo = nullptr;
    engine::ui::ImageView* _FlagCancelDelegate = nullptr;
    engine::ui::TextAtlas* _TaBaseScore = nullptr;
    engine::ui::Text* _TextRoomRound = nullptr;
    engine::ui::Text* _TextLookers = nullptr;  // "N人观战", made with the first looker
    bool _ClockIsMine = false;                 // the clock counts for the user's own decision or play
    engine::ui::ImageView* _FlagDoubleScore = nullptr;
    engine::ui::ImageView* _FlagNoBigCards = nullptr;
    engine::ui::Button* _BtnOutCard = nullptr;
    engine::ui::Button* _BtnPass = nullptr;
    engine::ui::Button* _BtnPrompt = nullptr;
    engine::ui::Button* _BtnNoBigCards = nullptr;
    engine::ui::Button* _BtnShowBlack5 = nullptr;
    engine::ui::Button* _BtnHideBlack5 = nullptr;
    std::array<engine::ui::ImageView*, PALYER_COUNT> _FlagPass{};
    std::array<engine::ui::ImageView*, PALYER_COUNT> _FlagRank{};
    std::array<engine::ui::ImageView*, PALYER_COUNT> _BgLeftCardNum{};  // view 0 has none
    std::array<engine::ui::Text*, PALYER_COUNT> _TextLeftCardNum{};     // view 0 has none

    // Seat positions by view id, and the user's own play clock.
    std::array<engine::Vec2, PALYER_COUNT> _PosClock{};
    engine::Vec2 _PosMyPlayClock;

    CardViewEx* _HandCardView = nullptr;
    std::array<CardViewEx*, PALYER_COUNT> _OutCardView{};

    struct Animation {
        engine::Node* node = nullptr;
        std::shared_ptr<engine::Timeline> timeline;
    };
    Animation _NodeAniShowBlack5;
    Animation _NodeAniDoubleScore;
    Animation _NodeAniBomb;
    Animation _NodeAniDoubleStaight;
    Animation _NodeAniSingleStraight;
    Animation _NodeAniRocket;

    std::vector<int> _ShootedIndex;
    TukClockNode* _TukClockNode = nullptr;
    class TukTrackerNode* _Tracker = nullptr;  // only when the settings show the tracker

protected:
    friend class ViewLayer;  // New() runs Init()
    void Init() override;

private:
    void BuildLayout();
    void BuildAnimations();
    Animation MakeAnimation(const char* file, engine::Vec2 pos);
    static void PlayOnce(Animation& ani);
    void RegisterSignals();
    void RegisterEvents();
    void RegisterInput();

    uint16_t MyChair() const;
    uint16_t ChairToView(int chair) const;
    uint16_t ViewToChair(int view) const;
    engine::Vec2 PlayClockPos(uint16_t viewId) const;
    void ShowReadyClock();
    bool UserLeads() const;
    // The user may move now: play scene, the user's turn, the user playing, no move sent for
    // this turn yet, and the round not over.
    bool MayMoveNow() const;
    // No more than one seat holds cards: the server has ended the round.
    bool OnlyOneHolderLeft() const;
    void ShowSeatPlay(uint16_t viewId, uint16_t chair);
    void ShowRank(uint16_t viewId, int place);
    // Puts a shown medal beside its seat's row as the row now stands.
    void PlaceRank(uint16_t viewId);
    void OfferPlayButtons();
    // The help line says why a raised selection cannot be played (no play, or too small); it is
    // empty once the selection can be played or is gone.
    void ShowSelectionFault(const CardVector& raised, bool playable);
    // Under the base score: "第1/8局" in a game box, the title in the match room.
    void ShowRoomRound();
    // Under it: how many look on at the table, while any do.
    void ShowLookers();
    // The user's turn has come: the play buttons or the cannot-beat button, then automatic play
    // in trusteeship.
    void BeginMyTurn();
    void HidePlayButtons();
    void HideAllPlayControls();
    void NewTurn() {
        _MoveSent = false;
        _HintAsked = false;
    }
    // The user's hand from the game client, in the order the settings choose.
    void ShowHand();
    void UpdateTracker();

    bool _MoveSent = false;   // the user's move of the current turn has gone out
    bool _HintAsked = false;  // the hint was asked in the current turn
    bool _RoundOver = false;
    std::shared_ptr<engine::EventListenerKeyboard> _KeyListener;
    std::shared_ptr<engine::EventListenerMouse> _MouseListener;
};

}  // namespace tuk
