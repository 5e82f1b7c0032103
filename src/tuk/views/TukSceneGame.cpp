/*
 * Draws a round on the table and takes the user's moves. Signals of the game client arrive at the
 * Handle methods, which read the client's state afresh and update hand, played rows, marks,
 * buttons and the one shared clock; button clicks, keys and the trustee's automatic play go back
 * to the client as sends. A played card leaves the hand when the client reports the play, not at
 * the click. Two flags guard the sending: _MoveSent, for a move already made in this turn, and
 * _RoundOver. Seats are chairs in the client and views on screen, so a chair is converted before
 * it indexes a widget array.
 */
#include "tuk/views/TukSceneGame.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/EventDispatcher.h"
#include "engine/ImageView.h"
#include "engine/LayoutLoader.h"
#include "engine/Text.h"
#include "engine/Timeline.h"
#include "host/GameTable.h"
#include "rules/GameLogic.h"
#include "rules/GameShare.h"
#include "tuk/common/EventEx.h"
#include "tuk/common/FuncEx.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/common/GameString.h"
#include "tuk/common/Log.h"
#include "tuk/controller/EventDefine.h"
#include "tuk/models/GameClient.h"
#include "tuk/models/GameSound.h"
#include "tuk/models/TablePrefs.h"
#include "tuk/views/CardViewEx.h"
#include "tuk/views/TukTrackerNode.h"
#include "tuk/views/ViewDump.h"

namespace tuk {

namespace {

namespace ui = engine::ui;
constexpr uint16_t INVALID_CHAIR = host::GameTable::INVALID_CHAIR_ID;

constexpr const char* HAND_CARD_IMAGE = "images/card/card-29602.png";
constexpr const char* OUT_CARD_IMAGE = "images/card/card-29601.png";

// The room's line beside the base score: a game box's round, or the match room's title.
constexpr const char* ROOM_ROUND_NAME = "room_round_text";
constexpr const char* LOOKON_COUNT_NAME = "lookon_count_text";
constexpr const char* MATCH_ROOM_TITLE = "比赛场";

// Over the cancel-delegation image while the server's trustee plays the user's seat.
constexpr const char* TRUSTEE_NOTICE = "超时未出牌，已由系统托管，点击下方取消托管";
// How far above the way back its notice stands: clear of the hand's cards under it.
constexpr float kTrusteeNoticeRise = 60;

// Why the raised cards cannot be played, on the help line.
constexpr const char* SELECTION_NO_PLAY = "牌型不对";
constexpr const char* SELECTION_TOO_SMALL = "打不过";

// Cards beyond the fixed capacity of a CardVector are dropped, and the order of the rest is kept.
CardVector ToCardVector(const std::vector<uint8_t>& cards) {
    CardVector out;
    for (uint8_t c : cards) {
        if (out.full()) break;
        out.push_back(c);
    }
    return out;
}

void SetShown(engine::Node* node, bool shown) {
    if (node) node->setVisible(shown);
}

}  // namespace

// Keeps the module without looking into it; Init is where a missing controller or client is
// refused.
TukSceneGame::TukSceneGame(std::shared_ptr<TukSceneGameModule> module) : _Module(std::move(module)) {}

TukSceneGame::~TukSceneGame() = default;

// The order matters: BuildAnimations places its nodes with the seat positions and the layout root
// that BuildLayout prepares, and Reset comes last because it touches the bound widgets, the card
// rows and the tracker. The signal handlers use the same widgets, so no signal may reach them
// before the layout is built.
void TukSceneGame::Init() {
    if (!_Module || !_Module->_BaseController || !_Module->_BaseController->_GameClient)
        throw std::logic_error("TukSceneGame: the module has no table frame controller");
    _BaseController = _Module->_BaseController;
    // A plain pointer for short access; the controller holds the client, so the pointer is good
    // only while the controller keeps that same client.
    _GameClient = _BaseController->_GameClient.get();
    _MySelf = _BaseController->_MySelf;
    // Scene dumps tell what the card rows hold from the moment the table has them.
    InstallViewDumpKeys();
    RegisterSignals();
    BuildLayout();
    BuildAnimations();
    // The preference is read once, here. With the tracker off, _Tracker stays null and
    // UpdateTracker does nothing.
    if (TablePrefs::TrackerOn()) {
        auto tracker = TukTrackerNode::create();
        _Tracker = tracker.get();
        addChild(std::move(tracker));
    }
    RegisterEvents();
    RegisterInput();
    Reset();
}

// ------------------------------------------------------------------------------------------------
// Building

void TukSceneGame::RegisterSignals() {
    // The numbers given to the argument getters are positions in the signal's argument list, so
    // they must match the order in which the client emits them.
    GameClient& c = *_GameClient;
    HandleSignal(c, GameClient::SIG_EVENT_FRAME_INIT, [this](const SignalArgs&) { HandleFrameInit(); });
    HandleSignal(c, GameClient::SIG_EVENT_GAME_START, [this](const SignalArgs&) { HandleGameStart(); });
    HandleSignal(c, GameClient::SIG_EVENT_DISPATCH_CARDS,
                 [this](const SignalArgs&) { HandleDispatchCards(); });
    HandleSignal(c, GameClient::SIG_EVENT_SHOW_BLACK5, [this](const SignalArgs&) { HandleShowBlack5(); });
    HandleSignal(c, GameClient::SIG_EVENT_GAME_PLAY, [this](const SignalArgs&) { HandleGamePlay(); });
    HandleSignal(c, GameClient::SIG_EVENT_OUT_CARD,
                 [this](const SignalArgs& a) { HandleOutCard(a.GetInt(0), a.GetInt(1)); });
    HandleSignal(c, GameClient::SIG_EVENT_SET_BLACK5,
                 [this](const SignalArgs& a) { HandleSetBlack5(a.GetInt(0)); });
    HandleSignal(c, GameClient::SIG_EVENT_TURN_END, [this](const SignalArgs&) { HandleTurnEnd(); });
    HandleSignal(c, GameClient::SIG_EVENT_GAME_END,
                 [this](const SignalArgs& a) { HandleGameEnd(a.GetResult(0)); });
    HandleSignal(c, GameClient::SIG_EVENT_DELEGATE,
                 [this](const SignalArgs& a) { HandleGameDelagate(a.GetInt(0), a.GetBool(1)); });
}

void TukSceneGame::BuildLayout() {
    const engine::LayoutBinder layout =
        BindLayout(RESOURCE_FILENAME, {
                                          Bound("help_info_text", nullptr, _TextHelpInfo),
                                          Bound("cancel_delagate_img", nullptr, _FlagCancelDelegate),
                                          Bound("base_score_ta", nullptr, _TaBaseScore),
                                          Bound("score_x2_flag", nullptr, _FlagDoubleScore),
                                          Bound("no_big_cards_flag", nullptr, _FlagNoBigCards),
                                          Bound("out_card_btn", "paly_btns_node", _BtnOutCard),
                                          Bound("pass_btn", "paly_btns_node", _BtnPass),
                                          Bound("prompt_card_btn", "paly_btns_node", _BtnPrompt),
                                          Bound("no_big_cards_btn", "paly_btns_node", _BtnNoBigCards),
                                          Bound("show_black5_btn", "paly_btns_node", _BtnShowBlack5),
                                          Bound("hide_black5_btn", "paly_btns_node", _BtnHideBlack5),
                                      });
    // The elements repeated per seat; the user's seat shows no count of cards left.
    engine::Node* root = &layout.root();
    _FlagPass = layout.group<ui::ImageView, PALYER_COUNT>(*root, "pass_flag_img_{}");
    _FlagRank = layout.group<ui::ImageView, PALYER_COUNT>(*root, "rank_flag_{}");
    // The user's own slot in both arrays stays null, so code that goes through them has to pass
    // over that view.
    for (int v = 0; v < PALYER_COUNT; ++v) {
        if (v == MYSELF_VIEWID) continue;
        auto& bg = layout.find<ui::ImageView>(*root, "left_flag_img_" + std::to_string(v));
        _BgLeftCardNum[v] = &bg;
        _TextLeftCardNum[v] = &layout.find<ui::Text>(bg, "left_num_text");
    }

    _BtnOutCard->addClickEventListener([this](ui::Widget*) { OnOutCardClickBtn(); });
    _BtnShowBlack5->addClickEventListener([this](ui::Widget*) { OnShowBlack5ClickBtn(); });
    _BtnHideBlack5->addClickEventListener([this](ui::Widget*) { OnHideBlack5ClickBtn(); });
    _BtnPass->addClickEventListener([this](ui::Widget*) { OnPassClickBtn(); });
    _BtnNoBigCards->addClickEventListener([this](ui::Widget*) { OnPassClickBtn(); });
    _BtnPrompt->addClickEventListener([this](ui::Widget*) { OnPromptCardClickBtn(); });
    // This image works as a button, so touch is switched on together with its listener.
    _FlagCancelDelegate->setTouchEnabled(true);
    _FlagCancelDelegate->addClickEventListener([this](ui::Widget*) { OnCancelDelegateClickBtn(); });
    // Over the way back, shown with it: why the seat plays by itself, above the tops of the
    // hand's cards (the way back stands on them).
    auto trustee = ui::Text::create(TRUSTEE_NOTICE, "", 22);
    trustee->setName("trustee_notice_text");
    trustee->setTextColor({255, 240, 200, 255});
    trustee->setAnchorPoint({0.5f, 0});
    trustee->setPosition(_FlagCancelDelegate->getContentSize().width / 2,
                         _FlagCancelDelegate->getContentSize().height + kTrusteeNoticeRise);
    _FlagCancelDelegate->addChild(std::move(trustee));

    // Under the base score: the top seats' faces are on either side of it.
    auto& baseScoreBg = layout.find<ui::ImageView>(*root, "base_score_bg");
    auto roomRound = ui::Text::create("", "", 22);
    roomRound->setName(ROOM_ROUND_NAME);
    roomRound->setTextColor({255, 240, 200, 255});
    roomRound->setAnchorPoint({0.5f, 1});
    roomRound->setPosition(baseScoreBg.getContentSize().width / 2, -4);
    _TextRoomRound = roomRound.get();
    baseScoreBg.addChild(std::move(roomRound));

    // Seat positions, W being the visible design width; the top seats' rows stand below their
    // faces, at the share of W the seats layout gives them.
    const engine::Size visible = engine::Director::getInstance().getVisibleSize();
    // The width follows the window while the height is the fixed design height, so x positions are
    // derived from W and y positions are constants or offsets from H.
    const float W = visible.width, H = engine::Director::DESIGN_HEIGHT;
    // Indexed by view id, and used three ways: for the clock, for the played row of the seat, and
    // for the animations moved to a seat. The side seats mirror each other, 260 from either edge,
    // and so do the two top seats: a share of 0.3 would put them at 0.7 W and 0.3 W.
    _PosClock = {engine::Vec2{W / 2, 310}, engine::Vec2{W - 260, H - 350},
                 engine::Vec2{(1 - TOP_SEAT_SHARE) * W, TOP_ROW_Y},
                 engine::Vec2{TOP_SEAT_SHARE * W, TOP_ROW_Y}, engine::Vec2{260, H - 350}};
    // During play the user's clock stands 90 to the left of the usual place; with W = 1280 that is
    // x = 550 instead of 640. ShowClockNode counts both places as the user's.
    _PosMyPlayClock = {W / 2 - 90, 310};

    // When the module cannot be had, the card views are created directly instead.
    auto cards = requireEx<CardViewExModule>(CardViewExModule::KEY);
    auto hand = cards ? cards->New() : CardViewEx::create();
    hand->CreateHandCards(HAND_CARD_IMAGE);
    hand->setName("hand_cards");
    hand->setPosition({W / 2, 150});
    hand->setMinHoriSpace(50);
    hand->setTouchEnabled(true);
    hand->setMoveAnimationEnable(true);
    // Connected before the first cards are set, so the state of the play button and the help line
    // follow the hand from the start.
    hand->addEventListener([this] { onCardViewChangeEvent(); });
    _HandCardView = hand.get();
    root->addChild(hand);
    for (int v = 0; v < PALYER_COUNT; ++v) {
        auto row = cards ? cards->New() : CardViewEx::create();
        row->CreateOutCards(OUT_CARD_IMAGE);
        row->setName("out_cards_" + std::to_string(v));
        row->setMinHoriSpace(30);
        // The side rows are anchored at the end next to their seat: view 1 grows to the left from
        // its point and view 4 to the right, so a long play extends towards the middle and not off
        // the screen.
        if (v == 1) row->setAnchorPoint({1, 0.5f});
        if (v == 4) row->setAnchorPoint({0, 0.5f});
        row->setPosition(_PosClock[v]);
        _OutCardView[v] = row.get();
        root->addChild(row);
    }

    // Drawing order: above the hand, and each place above its seat's row.
    const int handZ = _HandCardView->getLocalZOrder();
    // Taken relative to the hand's own order, so these two images stay above the cards whatever
    // that order is.
    _FlagCancelDelegate->setLocalZOrder(handZ + 1);
    _FlagNoBigCards->setLocalZOrder(handZ + 1);
    for (int v = 0; v < PALYER_COUNT; ++v)
        _FlagRank[v]->setLocalZOrder(_OutCardView[v]->getLocalZOrder() + 1);
}

// Loads a node with its timeline, adds it hidden to the layout root and returns plain access to
// both. The root owns the node from then on, so the returned struct must not be used after the
// layout is gone.
TukSceneGame::Animation TukSceneGame::MakeAnimation(const char* file, engine::Vec2 pos) {
    std::shared_ptr<engine::Node> node;
    std::shared_ptr<engine::Timeline> timeline;
    try {
        node = engine::LayoutLoader::createNode(file);
        timeline = engine::LayoutLoader::createTimeline(file);
    } catch (const engine::LayoutError&) {
        // A layout error passes on unchanged; this handler has to stand before the general one,
        // which turns other failures into a PackagingError.
        throw;
    } catch (const std::exception& e) {
        throw PackagingError(e.what());
    }
    // The node is named after its file's stem ("animation/bomb/bomb.csb" -> "bomb").
    std::string stem = file;
    stem = stem.substr(stem.find_last_of('/') + 1);
    stem = stem.substr(0, stem.find('.'));
    node->setName(stem);
    node->setPosition(pos);
    node->setVisible(false);
    // The pointer is taken before the node is moved into the root, after which the local one is
    // empty.
    Animation ani{node.get(), timeline};
    GetLayoutRoot()->addChild(std::move(node));
    // The timeline is attached once, here; later calls just restart or pause it.
    ani.node->runAction(timeline);
    return ani;
}

// The bomb and the two straights start at the user's place and are moved to the acting seat by
// HandleOutCard before they play. The others keep the position given here.
void TukSceneGame::BuildAnimations() {
    const float W = engine::Director::getInstance().getVisibleSize().width;
    const float H = engine::Director::DESIGN_HEIGHT;
    _NodeAniShowBlack5 = MakeAnimation("animation/show_black5/show_black5.csb", {W / 2, H / 2 + 50});
    _NodeAniDoubleScore = MakeAnimation("animation/doubleScore/doubleScore.csb", {W / 2, H / 2 + 50});
    _NodeAniBomb = MakeAnimation("animation/bomb/bomb.csb", _PosClock[0]);
    _NodeAniDoubleStaight = MakeAnimation("animation/double_straight/double_straight.csb", _PosClock[0]);
    _NodeAniSingleStraight = MakeAnimation("animation/single_straight/single_straight.csb", _PosClock[0]);
    _NodeAniRocket = MakeAnimation("animation/rocket/rocket.csb", {W / 2, 250});
}

// Starts again from frame 0 even if the last run has not finished, and does not loop. The node is
// made visible here and is not hidden again by this method.
void TukSceneGame::PlayOnce(Animation& ani) {
    ani.node->setVisible(true);
    ani.timeline->gotoFrameAndPlay(0, false);
}

void TukSceneGame::RegisterEvents() {
    // Clearing the table and asking for another one share a handler, which tells them apart by the
    // controller's matching flag.
    Listen(ClickEvent::RESET_GAME_VIEW, &TukSceneGame::HandleResetGame);
    Listen(ClickEvent::MATCH_TABLE, &TukSceneGame::HandleResetGame);
    Listen(FrameEvent::HANDLE_SIT_DOWN_SUCCESS, &TukSceneGame::HandleSitDownSuccess);
    Listen(FrameEvent::HANDLE_USER_READY, &TukSceneGame::HandleUserReady);
    Listen(FrameEvent::LOOKERS_CHANGED, &TukSceneGame::ShowLookers);
}

void TukSceneGame::RegisterInput() {
    auto& dispatcher = engine::Director::getInstance().getEventDispatcher();
    _KeyListener = engine::EventListenerKeyboard::create();
    _KeyListener->onKeyPressed = [this](engine::KeyCode key, engine::Event*) { OnKeyPressed(key); };
    dispatcher.addEventListenerWithSceneGraphPriority(_KeyListener, this);
    _MouseListener = engine::EventListenerMouse::create();
    _MouseListener->onMouseDown = [this](engine::EventMouse* e) {
        if (e->getButton() == engine::MouseButton::Right) OnRightClick();
    };
    dispatcher.addEventListenerWithSceneGraphPriority(_MouseListener, this);
}

// ------------------------------------------------------------------------------------------------
// Small helpers

uint16_t TukSceneGame::MyChair() const {
    return _GameClient->MySelfChairId();
}
uint16_t TukSceneGame::ChairToView(int chair) const {
    return _BaseController->ChairToView(chair);
}
uint16_t TukSceneGame::ViewToChair(int view) const {
    return _BaseController->ViewToChair(view);
}

// A view outside the table, such as that of an invalid chair, falls back to the user's ordinary
// clock place, so callers may pass a converted chair unchecked.
engine::Vec2 TukSceneGame::PlayClockPos(uint16_t viewId) const {
    if (viewId == MYSELF_VIEWID) return _PosMyPlayClock;
    return viewId < PALYER_COUNT ? _PosClock[viewId] : _PosClock[MYSELF_VIEWID];
}

void TukSceneGame::ShowReadyClock() {
    // A looker is never asked to get ready.
    if (_BaseController->IsLookingOn()) return;
    ShowClockNode(_PosClock[MYSELF_VIEWID], _GameClient->_ReadySeconds);
}

// True when nobody has won the circle yet and the user opens it, or when the turn has come back
// with the user's play still the highest. The caller must know that the user has a chair, because
// an invalid chair would match an unset winner; both users of OfferPlayButtons make sure of it
// through MayMoveNow.
bool TukSceneGame::UserLeads() const {
    const uint16_t me = MyChair();
    const GameClient& c = *_GameClient;
    return (c._TurnWinChairId == INVALID_CHAIR && c._TurnFirstChairId == me) || c._TurnWinChairId == me;
}

// Counts seats that still hold cards: 0,0,5,0,0 has one and gives true, 3,0,5,0,0 has two and
// gives false. No cards anywhere gives true as well, so this is meaningful only during play.
bool TukSceneGame::OnlyOneHolderLeft() const {
    int holding = 0;
    for (int n : _GameClient->_LeftCardNum) holding += n > 0 ? 1 : 0;
    return holding < 2;
}

// The gate in front of a card send. It holds while the scene is play, the turn is the user's, the
// user takes part, the round is not over and no move of this turn has gone out. Clicks, keys and
// the trustee may compete for one turn, and this lets a single move through.
bool TukSceneGame::MayMoveNow() const {
    const GameClient& c = *_GameClient;
    const uint16_t me = MyChair();
    return !_RoundOver && !_MoveSent && me < PALYER_COUNT && c.GetGameScene() == GameShare::GAME_SCENE_PLAY &&
           c._TurnOutChairId == me && _MySelf && _MySelf->InPlay();
}

void TukSceneGame::HidePlayButtons() {
    SetShown(_BtnOutCard, false);
    SetShown(_BtnPass, false);
    SetShown(_BtnPrompt, false);
    SetShown(_BtnNoBigCards, false);
    SetShown(_FlagNoBigCards, false);
}

void TukSceneGame::HideAllPlayControls() {
    HidePlayButtons();
    SetShown(_BtnShowBlack5, false);
    SetShown(_BtnHideBlack5, false);
    // Hiding the node does not stop its looping timeline, so that is paused too.
    _NodeAniShowBlack5.node->setVisible(false);
    _NodeAniShowBlack5.timeline->pause();
}

// Restores one seat's play of the current circle when a running table is joined. An empty play is
// shown as a pass, so the caller must ask only for seats that have already acted; a seat still to
// act would look as if it had passed.
void TukSceneGame::ShowSeatPlay(uint16_t viewId, uint16_t chair) {
    if (viewId >= PALYER_COUNT || chair >= PALYER_COUNT) return;
    const CardVector& out = _GameClient->_OutCards[chair];
    CardViewEx* row = _OutCardView[viewId];
    if (out.empty()) {
        _FlagPass[viewId]->setVisible(true);
        row->clearCards();
        return;
    }
    // The cards go in before the big flag and the rank mark, because the mark is placed by the
    // width of the finished row.
    row->setCards({out.data(), out.size()});
    if (viewId == MYSELF_VIEWID) row->ShowCardsAni();
    row->ShowBigFlag(true);
    PlaceRank(viewId);
}

// Places 1 to 3 have an image, at index place - 1; another place, say 4 or 0, hides the mark.
void TukSceneGame::ShowRank(uint16_t viewId, int place) {
    if (viewId >= PALYER_COUNT) return;
    ui::ImageView* mark = _FlagRank[viewId];
    if (place >= 1 && place <= 3) {
        mark->loadTexture(RANK_IMAGES[place - 1]);
        // Shown before it is placed, since PlaceRank leaves a hidden mark alone.
        mark->setVisible(true);
        PlaceRank(viewId);
    } else {
        mark->setVisible(false);
    }
}

// Puts the mark beside the seat's played row, level with its middle. It depends on the row's
// present width, so it has to be called again after new cards are set; for a hidden mark it does
// nothing.
void TukSceneGame::PlaceRank(uint16_t viewId) {
    if (viewId >= PALYER_COUNT || !_FlagRank[viewId]->isVisible()) return;
    ui::ImageView* mark = _FlagRank[viewId];
    const CardViewEx* row = _OutCardView[viewId];
    // The row's ends in the scene; an empty row is its anchor point alone.
    const engine::Size size = row->getContentSize();
    // Two opposite corners in world coordinates take in the row's anchor and scale. Which one is
    // further left is settled below with min and max.
    const engine::Vec2 low = row->convertToWorldSpace({0, 0});
    const engine::Vec2 high = row->convertToWorldSpace({size.width, size.height});
    // Half the width as drawn; the absolute value keeps it positive for a mirrored mark. A width
    // of 80 at scale -0.5 gives 20.
    const float half = mark->getContentSize().width * std::fabs(mark->getScaleX()) / 2;
    // Left of the row for the top left seat (towards its edge, clear of the top right row) and for
    // the right-hand side seat (whose row ends at its seat); right of it for the others.
    const bool before = viewId == 1 || viewId == 3;
    // The mark is positioned by its centre here. For a row from x = 300 to 500 and a half width of
    // 20, the centre comes to 280 less the gap on the left side, or 520 plus the gap on the right.
    const float x =
        before ? std::min(low.x, high.x) - RANK_GAP - half : std::max(low.x, high.x) + RANK_GAP + half;
    const engine::Vec2 at{x, (low.y + high.y) / 2};
    // The point is in world coordinates, and a node's position counts from its parent, hence the
    // conversion.
    mark->setPosition(mark->getParent()->convertToNodeSpace(at));
}

// Refreshes the play button from the cards already raised, since the user may have picked them
// before the turn came. Passing is disabled for the one who leads, as there is nothing to pass on.
void TukSceneGame::OfferPlayButtons() {
    onCardViewChangeEvent();
    _BtnOutCard->setVisible(true);
    _BtnPrompt->setVisible(true);
    _BtnPass->setVisible(true);
    _BtnPass->setEnabled(!UserLeads());
    _BtnNoBigCards->setVisible(false);
    _FlagNoBigCards->setVisible(false);
}

// Opens the user's turn. If the search finds no playable cards, the single no-big-cards button,
// which passes, replaces the usual three. For a delegated seat the move follows at once and hides
// the buttons again; otherwise the window asks for the user's attention.
void TukSceneGame::BeginMyTurn() {
    if (!MayMoveNow()) return;
    CardVector found;
    if (_GameClient->GetSimpleOutCards(found) == GameShare::CARD_TYPE_NULL) {
        _BtnOutCard->setVisible(false);
        _BtnPass->setVisible(false);
        _BtnPrompt->setVisible(false);
        _BtnNoBigCards->setVisible(true);
        _FlagNoBigCards->setVisible(true);
    } else {
        OfferPlayButtons();
    }
    const uint16_t me = MyChair();
    if (_GameClient->_Delegated[me])
        OnAutoOutCard();
    else
        engine::Director::getInstance().requestAttention();
}

// ------------------------------------------------------------------------------------------------
// The table and its controls

void TukSceneGame::UpdateTracker() {
    if (_Tracker) _Tracker->Update(*_GameClient);
}

// Brings the view back to an empty table. The turn and round flags are not touched, and neither is
// the clock, so callers that begin a new round set the flags themselves, as HandleGameStart does.
void TukSceneGame::Reset() {
    UpdateTracker();
    _BtnOutCard->setVisible(false);
    _BtnPass->setVisible(false);
    _BtnShowBlack5->setVisible(false);
    _BtnPrompt->setVisible(false);
    _BtnNoBigCards->setVisible(false);
    _BtnHideBlack5->setVisible(false);
    _FlagCancelDelegate->setVisible(false);
    _TextHelpInfo->setString("");
    // Between rounds the box shows the round to come.
    ShowRoomRound();
    _FlagDoubleScore->setVisible(false);
    _FlagNoBigCards->setVisible(false);
    for (int v = 0; v < PALYER_COUNT; ++v) {
        _FlagPass[v]->setVisible(false);
        _FlagRank[v]->setVisible(false);
        _OutCardView[v]->clearCards();
        if (v == MYSELF_VIEWID) continue;
        _BgLeftCardNum[v]->setVisible(false);
        _TextLeftCardNum[v]->setString("0");
    }
    _HandCardView->clearCards();
}

// Decides whether the raised cards may be played now. The list is filled only when the user could
// move, so cards raised ahead of the turn leave the button disabled without a complaint on the
// help line. BeginMyTurn and HandleGamePlay call this directly or through OfferPlayButtons, since
// a new turn changes the answer without the hand changing.
void TukSceneGame::onCardViewChangeEvent() {
    bool enabled = false;
    CardVector raised;
    const GameClient& c = *_GameClient;
    if (_MySelf && _MySelf->InPlay() && c.GetGameScene() == GameShare::GAME_SCENE_PLAY &&
        c._TurnOutChairId == MyChair() && !_MoveSent && !_RoundOver &&
        _HandCardView->getShootedCardCount() > 0) {
        raised = ToCardVector(_HandCardView->getShootedCardsByOrder());
        enabled = c.CanOutCards(raised);
    }
    _BtnOutCard->setEnabled(enabled);
    ShowSelectionFault(raised, enabled);
}

// In a game box, round 3 of 8 reads 第3/8局, and 第3局 when the number of rounds is unknown (0).
// Before the first round, or in another kind of room, the line is the match title or is hidden.
void TukSceneGame::ShowRoomRound() {
    std::string line;
    const auto& room = _BaseController->_Room;
    const uint32_t round = _GameClient->GetCurrentRound();
    const uint32_t rounds = _GameClient->GetRoundCount();
    if (_BaseController->IsGameBoxRoom() && round > 0) {
        line = rounds > 0 ? fmt::format("第{}/{}局", round, rounds) : fmt::format("第{}局", round);
    } else if (room && room->GetScoreType() == host::ScoreType::MATCH) {
        line = MATCH_ROOM_TITLE;
    }
    _TextRoomRound->setString(line);
    _TextRoomRound->setVisible(!line.empty());
}

void TukSceneGame::ShowLookers() {
    const auto table = _GameClient->GetTable();
    // No table counts as nobody looking on. Once made, the label is kept and merely hidden when
    // the count returns to 0.
    const uint16_t n = table ? table->GetLookonCount() : 0;
    if (!_TextLookers) {
        // Made when the first looker comes: a table nobody looks on at is as it always was.
        if (n == 0) return;
        auto lookers = ui::Text::create("", "", 24);
        lookers->setName(LOOKON_COUNT_NAME);
        lookers->setTextColor({255, 240, 200, 255});
        lookers->setAnchorPoint({0.5f, 0});
        // Bottom right, above a looker's way out.
        lookers->setPosition(engine::Director::getInstance().getVisibleSize().width - 150.f, 112.f);
        _TextLookers = lookers.get();
        addChild(std::move(lookers));
    }
    _TextLookers->setString(n > 0 ? fmt::format(fmt::runtime(GameString::STRING_FRAME_LOOKON_COUNT), n) : "");
    _TextLookers->setVisible(n > 0);
}

// Names one of two reasons: the cards form no known type, or they do but cannot be played now. An
// empty selection or a playable one clears the line.
void TukSceneGame::ShowSelectionFault(const CardVector& raised, bool playable) {
    const char* fault = "";
    if (!raised.empty() && !playable)
        fault = GameLogic::GetCardsType(raised) == GameShare::CARD_TYPE_NULL ? SELECTION_NO_PLAY
                                                                             : SELECTION_TOO_SMALL;
    _TextHelpInfo->setString(fault);
}

// The cards stay in the hand after the send; HandleOutCard takes them out when the play is
// reported. If the turn has gone in the meantime, the leftover buttons are just hidden.
void TukSceneGame::OnOutCardClickBtn() {
    if (_HandCardView->getShootedCardCount() == 0) return;
    if (!MayMoveNow()) {
        HidePlayButtons();
        return;
    }
    const CardVector cards = ToCardVector(_HandCardView->getShootedCardsByOrder());
    // The places of the raised cards are noted before the send, because HandleOutCard needs them
    // for the removal animation when the play comes back.
    _ShootedIndex = _HandCardView->getShootedCardsIndex();
    // Takes the result of the send, so a move that was not sent does not count as this turn's
    // move.
    _MoveSent = _GameClient->SendOutCards(cards);
    _BtnOutCard->setVisible(false);
    _BtnPass->setVisible(false);
    _BtnPrompt->setVisible(false);
    GameSound::PlayEffect(GameSound::GAME_OUT_CARD);
}

// An empty set of cards is the pass. The cards are lowered and the buttons hidden even if the turn
// is already gone, so a late click still tidies up. The no-big-cards button comes here too.
void TukSceneGame::OnPassClickBtn() {
    if (MayMoveNow()) _MoveSent = _GameClient->SendOutCards(CardVector{});
    _HandCardView->setAllCardsShoot(false);
    HidePlayButtons();
}

void TukSceneGame::OnPromptCardClickBtn() {
    // Lowered first, so that just the hinted cards stand raised and can be played as they are. If
    // the search finds nothing, the hand stays lowered.
    _HandCardView->setAllCardsShoot(false);
    CardVector found;
    // Asked again in the same turn, the hint moves on to the search's next answer.
    const bool again = _HintAsked;
    _HintAsked = true;
    const uint8_t type = again ? _GameClient->GetNextOutCards(found) : _GameClient->GetSimpleOutCards(found);
    if (type == GameShare::CARD_TYPE_NULL) return;
    for (uint8_t card : found) _HandCardView->setCardShoot(card, true);
}

// Both buttons go at once, so the question is answered a single time. The mark at the seat is not
// set here; it comes with HandleSetBlack5.
void TukSceneGame::OnShowBlack5ClickBtn() {
    _GameClient->SendShowBlack5(true);
    _BtnShowBlack5->setVisible(false);
    _BtnHideBlack5->setVisible(false);
}

void TukSceneGame::OnHideBlack5ClickBtn() {
    _GameClient->SendShowBlack5(false);
    _BtnShowBlack5->setVisible(false);
    _BtnHideBlack5->setVisible(false);
}

void TukSceneGame::OnCancelDelegateClickBtn() {
    // The image stays up until the client reports the end of the trusteeship and
    // HandleGameDelagate hides it.
    _GameClient->SendGameDelegate(false);
}

void TukSceneGame::OnAutoOutCard() {
    // Once per turn, and never once the round is over: a trusteeship notice, a scene message and
    // the turn itself may all ask for it.
    if (!MayMoveNow()) return;
    CardVector found;
    if (_GameClient->GetSimpleOutCards(found) != GameShare::CARD_TYPE_NULL) {
        // Earlier raised cards are lowered, so the hand shows the trustee's choice and not a mix
        // with the user's own.
        _HandCardView->setAllCardsShoot(false);
        for (uint8_t card : found) _HandCardView->setCardShoot(card, true);
    }
    HidePlayButtons();
    // Marks the turn as used, which makes a further request in the same turn end at the check
    // above.
    _MoveSent = _GameClient->SendOutCards(found);
}

void TukSceneGame::HandleResetGame() {
    // A request that arrives once the next round is under way must not wipe its cards.
    if (_GameClient->GetGameScene() != GameShare::GAME_SCENE_FREE) return;
    Reset();
    // While another table is being matched the seats were just cleared for it, and the new
    // table's users arrive with its frame init: redrawing them now would bring back the old ones.
    if (!_BaseController->_IsMatchingTable) EventEx::PostEvent(FrameEvent::SET_ALL_PLAYER);
}

// ------------------------------------------------------------------------------------------------
// The round

void TukSceneGame::ShowClockNode(engine::Vec2 pos, double time, TukClockNode::EndCallback backCallFunc) {
    // One clock serves the whole table. It is made on first use, and later calls move it and start
    // it anew, which replaces whatever it was counting before.
    if (!_TukClockNode) {
        requireEx(TukClockNodeModule::KEY);
        auto clock = TukClockNode::create();
        clock->setName("turn_clock");
        // The user's own clock ticks in its last seconds; another seat's only pulses.
        clock->SetWarning([this](int) {
            // Read when the warning fires, not when the clock is made, so it follows the clock as
            // it moves between seats.
            if (_ClockIsMine) GameSound::PlayEffect(GameSound::CLOCK_TICK);
        });
        _TukClockNode = clock.get();
        addChild(std::move(clock));
    }
    // Positions are compared exactly, which works because callers hand over the stored places and
    // do not compute their own.
    _ClockIsMine = pos == _PosClock[MYSELF_VIEWID] || pos == PlayClockPos(MYSELF_VIEWID);
    _TukClockNode->setPosition(pos);
    _TukClockNode->setClockTime(Value(time), std::move(backCallFunc));
}

void TukSceneGame::ShowHand() {
    const uint16_t me = MyChair();
    if (me >= PALYER_COUNT) return;
    // A copy, so that sorting by suit changes the display and leaves the client's order alone.
    CardVector hand = _GameClient->_HandCards[me];
    if (TablePrefs::HandBySuit()) GameLogic::SortCardsBySuit(hand);
    _HandCardView->setCards({hand.data(), hand.size()});
}

// Rebuilds the view from the client's state, for a fresh table as well as one joined in the middle
// of a round. Hand and counts come first, then trusteeship, then whatever the scene needs: the
// black-five question, or the plays of the current circle, the clock, the buttons and the places.
void TukSceneGame::HandleFrameInit() {
    GameClient& c = *_GameClient;
    const uint8_t scene = c.GetGameScene();
    const uint16_t me = MyChair();
    NewTurn();
    // Set before the trusteeship is restored below, because that can lead to an automatic play,
    // which must not happen in a decided round. Limited to the play scene, since a table without
    // cards would pass the count as well.
    _RoundOver = scene == GameShare::GAME_SCENE_PLAY && OnlyOneHolderLeft();
    _TaBaseScore->setString(std::to_string(c._BaseScore));
    ShowRoomRound();

    if (scene != GameShare::GAME_SCENE_FREE) {
        ShowHand();
        for (int v = 1; v < PALYER_COUNT; ++v) {
            // A view without a valid chair is skipped, as the chair indexes the client's arrays.
            const uint16_t chair = ViewToChair(v);
            if (chair >= PALYER_COUNT) continue;
            _BgLeftCardNum[v]->setVisible(true);
            _TextLeftCardNum[v]->setString(std::to_string(c._LeftCardNum[chair]));
        }
        // Sent for each chair, whether delegated or not, so that listeners also drop a trusteeship
        // left over from before. For the user's own chair this may play the turn straight away.
        for (int chair = 0; chair < PALYER_COUNT; ++chair) HandleGameDelagate(chair, c._Delegated[chair]);
    }

    if (scene == GameShare::GAME_SCENE_SENDCARD || scene == GameShare::GAME_SCENE_SHOWBLACK5) {
        HandleShowBlack5();
    } else if (scene == GameShare::GAME_SCENE_PLAY) {
        const uint16_t turn = c._TurnOutChairId;
        // After a full circle each seat has a play to show. Before that, only the seats from the
        // first one up to the one whose turn it is have acted: with first 3 and turn 1, chairs 3,
        // 4 and 0 are drawn. The counter ends the loop even if the turn names no chair of the
        // table.
        if (c._FulledCircle) {
            for (int v = 0; v < PALYER_COUNT; ++v) ShowSeatPlay(v, ViewToChair(v));
        } else if (c._TurnFirstChairId < PALYER_COUNT) {
            uint16_t chair = c._TurnFirstChairId;
            for (int i = 0; i < PALYER_COUNT && chair != turn; ++i) {
                ShowSeatPlay(ChairToView(chair), chair);
                chair = static_cast<uint16_t>((chair + 1) % PALYER_COUNT);
            }
        }
        const uint16_t turnView = ChairToView(turn);
        // The limit is in seconds and the passed time in milliseconds: with 20 allowed and 5500
        // gone, the clock starts at 14.5.
        ShowClockNode(PlayClockPos(turnView), c._OutCardSeconds - c._SceneTimerPassed / 1000.0);
        if (turnView < PALYER_COUNT) {
            // The seat to move has its earlier play taken away, the same as in HandleOutCard.
            _FlagPass[turnView]->setVisible(false);
            _OutCardView[turnView]->clearCards();
        }
        // The automatic play of trusteeship, restored above, may already have answered the turn.
        if (turn == me && MayMoveNow()) {
            OfferPlayButtons();
            engine::Director::getInstance().requestAttention();
        }
        for (int chair = 0; chair < PALYER_COUNT; ++chair) {
            if (!c._MapRanking[chair]) continue;
            const uint16_t v = ChairToView(chair);
            ShowRank(v, *c._MapRanking[chair]);
            // A seat that has finished has no play in the circle and may have been drawn as a pass
            // above; its place replaces that.
            if (v < PALYER_COUNT) _FlagPass[v]->setVisible(false);
        }
    }

    if (_MySelf && _MySelf->InSit()) ShowReadyClock();
    UpdateTracker();
}

// The flags are cleared before the view, then the seats are asked to redraw before the round's
// start and the banker are announced. The banker is sent as a view id, not as a chair.
void TukSceneGame::HandleGameStart() {
    NewTurn();
    _RoundOver = false;
    Reset();
    EventEx::PostEvent(FrameEvent::SET_ALL_PLAYER);
    EventEx::PostEvent(GameEvent::GAME_START);
    EventEx::PostEvent(GameEvent::SET_BANKER, static_cast<int>(ChairToView(_GameClient->_BankerChairId)));
    GameSound::PlayEffect(GameSound::GAME_START);
}

void TukSceneGame::HandleDispatchCards() {
    const GameClient& c = *_GameClient;
    for (int v = 1; v < PALYER_COUNT; ++v) {
        const uint16_t chair = ViewToChair(v);
        if (chair >= PALYER_COUNT) continue;
        _BgLeftCardNum[v]->setVisible(true);
        _TextLeftCardNum[v]->setString(std::to_string(c._LeftCardNum[chair]));
    }
    // Emptied first, so nothing of an earlier hand remains if ShowHand finds no valid chair and
    // returns.
    _HandCardView->clearCards();
    ShowHand();
    UpdateTracker();
}

void TukSceneGame::HandleShowBlack5() {
    const GameClient& c = *_GameClient;
    // The first test matters for a client without a chair, whose invalid id would otherwise equal
    // that of an unset holder. The holder gets the two buttons and the clock; the others see a
    // looping animation, which runs until HandleGamePlay or the end of the round stops it.
    if (c._Black5ChairId != INVALID_CHAIR && c._Black5ChairId == MyChair()) {
        _BtnShowBlack5->setVisible(true);
        _BtnHideBlack5->setVisible(true);
        ShowClockNode(_PosClock[MYSELF_VIEWID], c._ShowBlack5Seconds - c._SceneTimerPassed / 1000.0);
        engine::Director::getInstance().requestAttention();
    } else {
        _NodeAniShowBlack5.node->setVisible(true);
        _NodeAniShowBlack5.timeline->gotoFrameAndPlay(0, true);
    }
}

void TukSceneGame::HandleSetBlack5(int black5ChairId) {
    // Without a holder there is nothing to mark. The events that follow carry the view id: first
    // the seat's redraw, then the mark.
    if (black5ChairId == INVALID_CHAIR) return;
    const int v = ChairToView(black5ChairId);
    EventEx::PostEvent(FrameEvent::SET_PLAYER, v);
    GameSound::PlayEffect(GameSound::CARD_BLACK5);
    EventEx::PostEvent(GameEvent::SET_BLACK5, v);
}

// Closes the black-five question and opens the play with the banker's turn. A holder known to the
// client at this point means that the score is doubled.
void TukSceneGame::HandleGamePlay() {
    const GameClient& c = *_GameClient;
    NewTurn();
    _NodeAniShowBlack5.node->setVisible(false);
    _NodeAniShowBlack5.timeline->pause();
    _TextHelpInfo->setString("");
    _BtnShowBlack5->setVisible(false);
    _BtnHideBlack5->setVisible(false);
    if (c._Black5ChairId != INVALID_CHAIR) {
        PlayOnce(_NodeAniDoubleScore);
        _FlagDoubleScore->setVisible(true);
    }
    const uint16_t me = MyChair();
    // The hand as dealt, every card lowered, before the banker's buttons take their state from it.
    ShowHand();
    // The banker leads the first circle, so passing is disabled outright. With trusteeship on, the
    // move is sent here and the buttons disappear again.
    if (c._BankerChairId == me && MayMoveNow()) {
        onCardViewChangeEvent();
        _BtnOutCard->setVisible(true);
        _BtnPrompt->setVisible(true);
        _BtnPass->setVisible(true);
        _BtnPass->setEnabled(false);
        if (c._Delegated[me])
            OnAutoOutCard();
        else
            engine::Director::getInstance().requestAttention();
    }
    ShowClockNode(PlayClockPos(ChairToView(c._BankerChairId)), c._OutCardSeconds);
}

// Shows one play or pass and moves on to the next turn. The client has already advanced when this
// runs: _TurnOutChairId names the next to act, while the cards and the count left are those of the
// actor. So the actor's seat is drawn first, then the turn flags are renewed, then old plays are
// cleared and the clock is moved.
void TukSceneGame::HandleOutCard(int outCardChairId, int cardsType) {
    const GameClient& c = *_GameClient;
    if (outCardChairId < 0 || outCardChairId >= PALYER_COUNT) return;
    UpdateTracker();
    const uint16_t actor = static_cast<uint16_t>(outCardChairId);
    const uint16_t me = MyChair();
    const uint16_t a = ChairToView(actor);
    const uint16_t n = ChairToView(c._TurnOutChairId);
    const uint16_t win = ChairToView(c._TurnWinChairId);
    const uint16_t first = ChairToView(c._TurnFirstChairId);
    const CardVector& played = c._OutCards[actor];
    LogInfo("上家:%d, 当前:%d, 最大:%d, 第一:%d, 出牌:%d", a, n, win, first, static_cast<int>(played.size()));

    // Shown before the row gets its cards, so the PlaceRank call after them moves the mark to the
    // new row's end.
    if (c._LeftCardNum[actor] == 0 && c._MapRanking[actor]) ShowRank(a, *c._MapRanking[actor]);

    if (a < PALYER_COUNT) {
        if (cardsType == GameShare::CARD_TYPE_NULL) {
            _FlagPass[a]->setVisible(true);
        } else {
            CardViewEx* row = _OutCardView[a];
            row->setCards({played.data(), played.size()});
            if (a == MYSELF_VIEWID) row->ShowCardsAni();
            row->ShowBigFlag(true);
            PlaceRank(a);
            if (actor == me && _BaseController->IsLookingOn() && !c.IsCardVisible(me)) {
                ShowHand();  // a hidden hand is its count of backs: one fewer for each card played
            } else if (actor == me) {
                // Takes the played cards out with the places noted at the click, which are then
                // cleared so that the next play does not reuse them.
                _HandCardView->RemoveCardsAni(played, _ShootedIndex);
                _ShootedIndex.clear();
            }
            if (a != MYSELF_VIEWID) _TextLeftCardNum[a]->setString(std::to_string(c._LeftCardNum[actor]));
            Animation* ani = nullptr;
            switch (cardsType) {
                case GameShare::CARD_TYPE_SINGLE_STRAIGHT:
                    ani = &_NodeAniSingleStraight;
                    break;
                case GameShare::CARD_TYPE_DOUBLE_STRAIGHT:
                    ani = &_NodeAniDoubleStaight;
                    break;
                case GameShare::CARD_TYPE_SMALL_BOMB:
                    ani = &_NodeAniBomb;
                    break;
                default:
                    break;
            }
            if (ani) {
                // These three share one node each for the whole table, so the node is first moved
                // to the acting seat. The big bomb's animation has a fixed place.
                ani->node->setPosition(_PosClock[a]);
                PlayOnce(*ani);
            } else if (cardsType == GameShare::CARD_TYPE_BIG_BOMB) {
                PlayOnce(_NodeAniRocket);
            }
        }
    }

    // Exactly the row of the circle's highest play keeps the flag; with no winner, no view matches
    // and each row loses it.
    for (int v = 0; v < PALYER_COUNT; ++v) _OutCardView[v]->ShowBigFlag(v == win);

    // The next turn begins: whatever the user sent before belongs to the turn that ended.
    NewTurn();
    // Worked out before the buttons are decided, since MayMoveNow, and with it BeginMyTurn,
    // depends on it.
    _RoundOver = OnlyOneHolderLeft();
    if (n < PALYER_COUNT) {
        // What the next seat showed was its play in the previous pass round the table, so it goes
        // before the seat acts again.
        _FlagPass[n]->setVisible(false);
        _OutCardView[n]->clearCards();
    }
    if (_RoundOver) {
        HideAllPlayControls();
    } else if (c._TurnOutChairId == me) {
        BeginMyTurn();
    } else {
        HidePlayButtons();
    }

    // The next seat opens a new circle and nobody has won it yet, so the whole last circle is
    // cleared, including the play just drawn.
    if (c._TurnOutChairId == c._TurnFirstChairId && c._TurnWinChairId == INVALID_CHAIR) {
        for (int v = 0; v < PALYER_COUNT; ++v) {
            _OutCardView[v]->clearCards();
            _FlagPass[v]->setVisible(false);
        }
    }

    // Seats after the actor that have run out of cards are passed over by the turn, so their old
    // plays are cleared here. If chair 1 acts and chairs 2 and 3 are out, both are cleared and the
    // loop stops at chair 4. It goes through the four other seats at most and never reaches the
    // actor.
    uint16_t chair = static_cast<uint16_t>((actor + 1) % PALYER_COUNT);
    for (int i = 0; i < PALYER_COUNT - 1 && c._LeftCardNum[chair] == 0; ++i) {
        const uint16_t v = ChairToView(chair);
        if (v < PALYER_COUNT) {
            _OutCardView[v]->clearCards();
            _FlagPass[v]->setVisible(false);
        }
        chair = static_cast<uint16_t>((chair + 1) % PALYER_COUNT);
    }

    ShowClockNode(PlayClockPos(n), c._OutCardSeconds);

    // A pass has no first card, so an empty value goes to the sound instead of an index into an
    // empty play.
    const Value firstCard = played.empty() ? Value() : Value(static_cast<int>(played[0]));
    GameSound::PlayOutCardSounds(Value(cardsType), firstCard, actor == me);
}

void TukSceneGame::HandleTurnEnd() {}

void TukSceneGame::HandleGameEnd(const GameResult& gameResult) {
    // Set first, so that a trusteeship notice arriving later cannot send another move. The last
    // plays stay on the table until a reset or the next start.
    _RoundOver = true;
    HideAllPlayControls();
    ShowReadyClock();
    EventEx::PostEvent(GameEvent::GAME_END, gameResult);
}

void TukSceneGame::HandleGameDelagate(int chairId, bool delegate) {
    // Behind a chair, a looker does not take the trusteeship of the player it watches.
    if (chairId >= 0 && chairId == MyChair() && !_BaseController->IsLookingOn()) {
        // The way back is shown for the user's own seat only, while the event below goes out for
        // any chair, so the seats' views can follow it.
        _FlagCancelDelegate->setVisible(delegate);
        if (delegate) OnAutoOutCard();
    }
    EventEx::PostEvent(GameEvent::DELEGATE, chairId, delegate);
}

void TukSceneGame::HandleSitDownSuccess() {
    ShowReadyClock();
}

void TukSceneGame::HandleUserReady(const engine::EventPayload& viewId) {
    // Another seat's readiness must not stop the user's clock. A payload without a number does not
    // equal the view id and is ignored as well.
    if (viewId.asInt() != static_cast<long long>(GameBaseController::MYSELF_VIEWID)) return;
    if (_TukClockNode) _TukClockNode->Reset();
}

// ------------------------------------------------------------------------------------------------
// Input of the window: the same handlers as the buttons, where the buttons would take a tap.

void TukSceneGame::OnKeyPressed(engine::KeyCode key) {
    // A key counts only where a tap would: the button and the nodes above it must be visible, and
    // the button enabled. So Backspace does nothing for a user who leads, whose pass button is
    // disabled.
    auto takes = [](ui::Button* b) { return b->isVisibleInTree() && b->isEnabled(); };
    switch (key) {
        case engine::KeyCode::Enter:
            if (takes(_BtnOutCard)) OnOutCardClickBtn();
            break;
        case engine::KeyCode::Space:
            if (takes(_BtnPrompt)) OnPromptCardClickBtn();
            break;
        case engine::KeyCode::Backspace:
            if (takes(_BtnPass) || takes(_BtnNoBigCards)) OnPassClickBtn();
            break;
        default:
            break;
    }
}

void TukSceneGame::OnRightClick() {
    // Not while a play leaves the hand: the hand hands itself back lowered when it is done.
    if (_HandCardView->isTouchEnabled() && _HandCardView->getShootedCardCount() > 0)
        _HandCardView->setAllCardsShoot(false);
}

}  // namespace tuk
