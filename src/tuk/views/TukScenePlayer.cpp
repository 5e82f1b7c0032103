/*
 * Draws the five seats of the card table and reacts to table events by updating them. Init binds
 * the layout, records home positions, subscribes to the bus and then clears the table. From there
 * seat events lead to SetPlayerByViewId, which reads the user from the host's table through the
 * controller and passes on to SetMarks and, for the user's own seat, to SetButtons. Chat,
 * trusteeship and flag events touch their own elements directly and do not redraw the seat. View
 * ids index _Seats, while chair numbers are converted through the controller first.
 */
#include "tuk/views/TukScenePlayer.h"

#include <algorithm>
#include <string_view>

#include "engine/Action.h"
#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/ImageView.h"
#include "engine/SkeletonNode.h"
#include "engine/Text.h"
#include "engine/Utf8.h"
#include "host/AppDelegateBase.h"
#include "host/GameFrame.h"
#include "tuk/common/EventEx.h"
#include "tuk/common/FuncEx.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/controller/EventDefine.h"
#include "tuk/models/GameClient.h"

namespace tuk {

namespace ui = engine::ui;

namespace {

// Stands both for a view that has no chair and for a banker or black-five chair not yet known.
constexpr uint16_t NO_CHAIR = host::GameTable::INVALID_CHAIR_ID;

// Other seats' names are cut past 8 width units, right after 6.
constexpr int NAME_MAX_COUNT = 8;
constexpr int NAME_SHOW_COUNT = 6;

// No bubble shows more than this many characters; a longer message is cut before it is
// measured, so a flood of text costs no more than a full bubble.
constexpr size_t CHAT_MAX_CHARS = 120;

// The text cut so that it is at most maxWidth wide in the text's font, ending in ".." when cut.
std::string FitChatText(const ui::Text& text, std::string_view msg, float maxWidth) {
    const auto measure = [&](const std::string& s) {
        return ui::Text::measure(s, text.getFontName(), text.getFontSize()).width;
    };
    // Length and cutting are counted in characters, not bytes, so a multi-byte character is
    // dropped whole and never split.
    std::string whole = engine::utf8::sanitize(msg);
    const bool tooLong = engine::utf8::length(whole) > CHAT_MAX_CHARS;
    if (tooLong) whole = engine::utf8::truncate(whole, CHAT_MAX_CHARS);
    // A message past the character limit skips this return even if it would fit, because it has
    // already lost text and must show the "..".
    if (!tooLong && measure(whole) <= maxWidth) return whole;
    // Characters go from the end until the text fits together with its dots, at most 120 rounds.
    // If not even one character fits, the result is just "..".
    std::string cut = whole;
    while (!cut.empty() && measure(cut + "..") > maxWidth) engine::utf8::popBack(cut);
    return cut + "..";
}

}  // namespace

void TukScenePlayer::Init() {
    _BaseController = _Module->_BaseController;
    const engine::LayoutBinder layout =
        BindLayout(RESOURCE_FILENAME, {
                                          Bound("banker_flag", nullptr, _BankerFlag),
                                          Bound("black5_flag", nullptr, _Black5Flag),
                                          Bound("middle_node", nullptr, _MiddleNode),
                                          Bound("ready_btn", "middle_node", _ReadyBtn),
                                          Bound("match_table_btn", "middle_node", _MatchTableBtn),
                                      });

    // The five seats repeat one group of elements, each found inside its own seat node.
    const auto seats = layout.group<engine::Node, PLAYER_COUNT>(layout.root(), "player_node_{}");
    for (int v = 0; v < PLAYER_COUNT; ++v) {
        Seat& seat = _Seats[static_cast<size_t>(v)];
        engine::Node& node = *seats[static_cast<size_t>(v)];
        seat._Node = &node;
        seat._FaceImg = &layout.find<ui::ImageView>(node, "face_img");
        seat._FaceNormalBg = &layout.find<ui::ImageView>(node, "face_normal_bg");
        seat._FaceBankerBg = &layout.find<ui::ImageView>(node, "face_banker_bg");
        seat._NameText = &layout.find<ui::Text>(node, "player_name_text");
        seat._ScoreText = &layout.find<ui::Text>(node, "score_value_text");
        seat._ScoreImg = &layout.find<ui::ImageView>(node, "score_img");
        seat._GoldImg = &layout.find<ui::ImageView>(node, "gold_img");
        seat._BankerFlag = &layout.find<ui::ImageView>(node, "banker_flag_img");
        seat._Black5Flag = &layout.find<ui::ImageView>(node, "show_black5_flag_img");
        seat._OfflineFlag = &layout.find<ui::ImageView>(node, "offline_flag_img");
        seat._ChatBg = &layout.find<ui::ImageView>(node, "chat_msg_bg");
        seat._ChatText = &layout.find<ui::Text>(node, "msg_text");
        // The user's own ready mark stands at the root, above the user's hand.
        seat._ReadyFlag = v == 0 ? &layout.find<ui::ImageView>(layout.root(), "ready_flag_img_0")
                                 : &layout.find<ui::ImageView>(node, "ready_flag_img");
        seat._FaceImg->addClickEventListener([this](ui::Widget* w) { OnFaceClick(w); });
    }
    _ReadyBtn->addClickEventListener([this](ui::Widget* w) { OnReadyClickBtn(w); });
    _ReadyKey = engine::EventListenerKeyboard::create();
    // The key obeys the same conditions as a click. Since OnReadyClickBtn hides the button, a
    // second release of R does nothing until the button is shown again.
    _ReadyKey->onKeyReleased = [this](engine::KeyCode key, engine::Event*) {
        if (key == engine::KeyCode::R && _ReadyBtn->isVisibleInTree() && _ReadyBtn->isEnabled())
            OnReadyClickBtn(_ReadyBtn);
    };
    engine::Director::getInstance().getEventDispatcher().addEventListenerWithSceneGraphPriority(_ReadyKey,
                                                                                                this);
    _MatchTableBtn->addClickEventListener([this](ui::Widget* w) { OnMatchTableClickBtn(w); });

    // Home positions must be read before anything moves these elements: SetButtons and
    // HandleClearAllPlayer put them back to the values stored here.
    _MatchTableBtnPos = _MatchTableBtn->getPosition();
    // The button's parent is the middle node, so x 0 is that node's own centre line; the height is
    // kept. A button laid out at (120, 30) would go to (0, 30).
    _MatchTableBtnMiddlePos = {0.f, _MatchTableBtnPos.y};
    _ReadyBtnPos = _ReadyBtn->getPosition();
    _BankerFlagPos = _BankerFlag->getPosition();
    _Black5FlagPos = _Black5Flag->getPosition();

    // The waiting animation above the table's middle, from the skeleton the preloader cached.
    auto ani = engine::SkeletonNode::create(MATCH_TABLE_SKELETON);
    ani->setName(MATCH_TABLE_NODE_NAME);
    ani->setPosition(engine::Director::getInstance().getVisibleSize().width / 2, MATCH_TABLE_Y);
    ani->setVisible(false);
    // The plain pointer is taken before addChild receives ownership; after the move `ani` is
    // empty.
    _MatchTableAni = ani.get();
    addChild(std::move(ani));

    // Subscribed only once all elements are bound, because the handlers use them without null
    // checks.
    Listen(FrameEvent::SET_PLAYER, &TukScenePlayer::HandleSetPlayer);
    Listen(FrameEvent::SET_ALL_PLAYER, &TukScenePlayer::HandleSetAllPlayer);
    Listen(FrameEvent::CLEAR_PLAYER, &TukScenePlayer::HandleClearPlayer);
    Listen(FrameEvent::CLEAR_ALL_PLAYER, &TukScenePlayer::HandleClearAllPlayer);
    Listen(FrameEvent::HANDLE_USER_CHAT, &TukScenePlayer::HandleUserChat);
    Listen(FrameEvent::HANDLE_INIT_COMPLETE, &TukScenePlayer::HandleInitComplete);
    Listen(GameEvent::GAME_START, &TukScenePlayer::HandleGameStart);
    Listen(GameEvent::DELEGATE, &TukScenePlayer::HandleDelegate);
    Listen(GameEvent::SET_BANKER, &TukScenePlayer::HandleSetBanker);
    Listen(GameEvent::SET_BLACK5, &TukScenePlayer::HandleSetBlack5);

    // Needs the flags' home positions recorded above, as it moves both flags there; run earlier,
    // it would send them to unset positions.
    HandleClearAllPlayer();
}

// Cancels the pending bubble hides, whose callbacks hold this view. The director is asked for only
// if it still exists, since the scene may be left while the program shuts down.
void TukScenePlayer::OnExitScene() {
    if (auto* director = engine::Director::instanceIfAlive()) {
        for (auto& seat : _Seats) {
            if (seat._ChatTimer != 0) director->getScheduler().cancel(seat._ChatTimer);
            seat._ChatTimer = 0;
        }
    }
}

// ---- seats ----

std::shared_ptr<host::GameUser> TukScenePlayer::UserOfView(int viewId) const {
    // Gives nullptr both for a view without a chair and for an empty chair. SetPlayerByViewId has
    // to tell these two apart, so it does its own lookup.
    if (!_BaseController || !ValidViewId(viewId)) return nullptr;
    const uint16_t chair = _BaseController->ViewToChair(viewId);
    if (chair == NO_CHAIR || !_BaseController->_Table) return nullptr;
    return _BaseController->_Table->GetChair(chair);
}

// Gives an empty string when no app delegate is registered; callers then keep the texture the face
// already shows.
std::string TukScenePlayer::FaceImageOf(const host::GameUser& user) {
    auto* app = host::HostService<host::AppDelegateBase>::find();
    return app ? app->loadFace(user.GetCustomFace(), user.GetFaceId()) : std::string();
}

void TukScenePlayer::SetPlayerByViewId(int viewId) {
    if (!_BaseController || !ValidViewId(viewId)) return;
    const uint16_t chair = _BaseController->ViewToChair(viewId);
    // Without a chair there is nothing to compare the seat with, so it stays as drawn. A known but
    // empty chair goes on to be cleared below.
    if (chair == NO_CHAIR) return;
    host::GameUserPtr user = _BaseController->_Table ? _BaseController->_Table->GetChair(chair) : nullptr;
    if (!user) {
        ClearPlayerByViewId(viewId);
        return;
    }
    Seat& seat = _Seats[static_cast<size_t>(viewId)];
    seat._Node->setVisible(true);

    // Wealth and score share one text, so exactly one of the two icons is shown to tell which it
    // is. Without a room the score is used.
    const bool wealth =
        _BaseController->_Room && _BaseController->_Room->GetScoreType() == host::ScoreType::WEALTH;
    seat._GoldImg->setVisible(wealth);
    seat._ScoreImg->setVisible(!wealth);
    seat._ScoreText->setString(GetSimpleNumber(Value(wealth ? user->GetWealth() : user->GetScore())));

    seat._OfflineFlag->setVisible(user->IsOffLine());
    seat._ReadyFlag->setVisible(user->InReady());

    // This is the one place that refreshes the buttons, so a change of the user's ready, playing
    // or looking-on state reaches them when view 0 is redrawn.
    if (viewId == GameBaseController::MYSELF_VIEWID) {
        SetButtons();
        seat._NameText->setString(user->GetNickName());
    } else {
        seat._NameText->setString(
            GetShortName(user->GetNickName(), NAME_MAX_COUNT, NAME_SHOW_COUNT).value_or(""));
    }

    const std::string face = FaceImageOf(*user);
    if (!face.empty()) seat._FaceImg->loadTexture(face);

    SetMarks(viewId, chair);
}

// Expects a valid view id and a controller that is set, both checked by SetPlayerByViewId. Exactly
// one of the two face backgrounds ends up visible, while both flags can show at once if the banker
// also holds the black five.
void TukScenePlayer::SetMarks(int viewId, uint16_t chairId) {
    Seat& seat = _Seats[static_cast<size_t>(viewId)];
    const GameClient* client = _BaseController->_GameClient.get();
    // The marks belong to the round being played: none while the user neither plays nor looks on,
    // and none once the round is over, when the client already holds the next round's banker.
    const auto& me = _BaseController->_MySelf;
    const bool playing = client && !client->_IsRoundOver && me && (me->InPlay() || me->InLookon());
    const bool banker = playing && client->_BankerChairId != NO_CHAIR && client->_BankerChairId == chairId;
    const bool black5 = playing && client->_Black5ChairId != NO_CHAIR && client->_Black5ChairId == chairId;
    // The banker and the known holder of the black five are the banker's camp.
    seat._FaceNormalBg->setVisible(!banker && !black5);
    seat._FaceBankerBg->setVisible(banker || black5);
    seat._BankerFlag->setVisible(banker);
    seat._Black5Flag->setVisible(black5);
}

// Chooses between three states: both buttons hidden (no user, playing, looking on or matching),
// the table-change button alone in the middle (ready), or both at their layout places (not ready).
// Expects the controller to be set.
void TukScenePlayer::SetButtons() {
    const host::GameUserPtr& me = _BaseController->_MySelf;
    // A looker can neither get ready nor change tables: it can leave.
    if (me && me->InLookon() && !_LookonLeaveBtn) {
        // Made for the first looker: a player's table is as it always was.
        auto leave = ui::Button::create("images/game_base/btn_exit_n.png", "images/game_base/btn_exit_p.png",
                                        "images/game_base/btn_exit_d.png");
        leave->setName(LOOKON_LEAVE_NAME);
        // Bottom right, clear of the hand and of the played cards.
        leave->setPosition({engine::Director::getInstance().getVisibleSize().width - 150.f, 70.f});
        leave->setTouchEnabled(true);
        leave->addClickEventListener([this](ui::Widget*) {
            if (_BaseController) _BaseController->ExitGame();
        });
        // Kept for the life of the view: the null check above makes the button once, and later
        // calls only show or hide it.
        _LookonLeaveBtn = leave.get();
        addChild(std::move(leave));
    }
    if (_LookonLeaveBtn) _LookonLeaveBtn->setVisible(me && me->InLookon());
    if (!me || me->InPlay() || me->InLookon() || _BaseController->_IsMatchingTable) {
        _ReadyBtn->setVisible(false);
        _MatchTableBtn->setVisible(false);
        return;
    }
    // A game box keeps its players: no other table is offered there, and the ready button keeps
    // its place beside the ready clock; the table-change button left alone stands in the middle
    // (no clock runs once the user is ready).
    const bool offerMatch = !_BaseController->IsGameBoxRoom();
    if (me->InReady()) {
        _ReadyBtn->setVisible(false);
        _MatchTableBtn->setPosition(_MatchTableBtnMiddlePos);
        _MatchTableBtn->setVisible(offerMatch);
    } else {
        // Undoes the move to the middle made while the user was ready; otherwise the button would
        // stay there after the ready state is withdrawn.
        _MatchTableBtn->setPosition(_MatchTableBtnPos);
        _MatchTableBtn->setVisible(offerMatch);
        _ReadyBtn->setPosition(_ReadyBtnPos);
        _ReadyBtn->setVisible(true);
    }
}

// Hides the parts one by one as well as the node, because view 0's ready mark hangs at the root
// and would stay visible if only the node were hidden. The ready and table-change buttons are not
// touched here; HandleClearAllPlayer hides those.
void TukScenePlayer::ClearPlayerByViewId(int viewId) {
    if (!ValidViewId(viewId)) return;
    Seat& seat = _Seats[static_cast<size_t>(viewId)];
    seat._Node->setVisible(false);
    seat._FaceBankerBg->setVisible(false);
    seat._BankerFlag->setVisible(false);
    seat._Black5Flag->setVisible(false);
    seat._OfflineFlag->setVisible(false);
    seat._ReadyFlag->setVisible(false);
    seat._GoldImg->setVisible(false);
    seat._ScoreImg->setVisible(false);
    HideChat(viewId);
    seat._NameText->setString("");
    seat._ScoreText->setString("0");
}

void TukScenePlayer::HandleSetPlayer(const engine::EventPayload& payload) {
    const auto viewId = payload.asInt();
    // The range is checked on the wide value before it is narrowed. A value such as 4294967296 is
    // thus refused, where a cast to int first would turn it into seat 0.
    if (viewId && ValidViewId(*viewId)) SetPlayerByViewId(static_cast<int>(*viewId));
}

void TukScenePlayer::HandleSetAllPlayer() {
    // Also clears the views whose chair has become empty, so no separate clear is needed before
    // it.
    for (int v = 0; v < PLAYER_COUNT; ++v) SetPlayerByViewId(v);
}

void TukScenePlayer::HandleClearPlayer(const engine::EventPayload& payload) {
    const auto viewId = payload.asInt();
    if (viewId && ValidViewId(*viewId)) ClearPlayerByViewId(static_cast<int>(*viewId));
}

void TukScenePlayer::HandleClearAllPlayer() {
    for (int v = 0; v < PLAYER_COUNT; ++v) ClearPlayerByViewId(v);
    // The waiting animation is left alone, as clearing the seats can be part of changing tables.
    // It ends with HandleInitComplete or HandleGameStart.
    _ReadyBtn->setVisible(false);
    _MatchTableBtn->setVisible(false);
    // A flag still on its way goes home hidden.
    _BankerFlag->stopAllActions();
    // Set after the actions are stopped; a move still running would carry the flag away from home
    // again on the next frame.
    _BankerFlag->setPosition(_BankerFlagPos);
    _BankerFlag->setVisible(false);
    _Black5Flag->stopAllActions();
    _Black5Flag->setPosition(_Black5FlagPos);
    _Black5Flag->setVisible(false);
}

// ---- chat ----

float TukScenePlayer::ChatMaxWidth(int viewId) const {
    const Seat& seat = GetSeat(viewId);
    const float visibleWidth = engine::Director::getInstance().getVisibleSize().width;
    // The bubble's origin is its tail; a mirrored bubble (the right-hand seats) grows leftwards.
    const engine::Vec2 origin = seat._ChatBg->convertToWorldSpace({0.f, 0.f});
    // A second point one unit along the bubble's own x axis shows its direction on screen: if it
    // lands left of the origin, the bubble is mirrored.
    const engine::Vec2 across = seat._ChatBg->convertToWorldSpace({1.f, 0.f});
    const bool growsLeft = across.x < origin.x;
    const float room = (growsLeft ? origin.x : visibleWidth - origin.x) - CHAT_SCREEN_MARGIN;
    // The minimum wins over the room. A left-growing bubble with its origin at 440 has 430 points
    // of room and may be 430 wide; at 100 it has 90, and 150 is returned; at 1000 the cap of 520
    // applies.
    return std::max(CHAT_MIN_WIDTH, std::min(CHAT_MAX_WIDTH, room));
}

void TukScenePlayer::HandleUserChat(const engine::EventPayload& payload) {
    const auto* chat = payload.tryAt<host::UserChat>();
    if (!chat || !chat->sendUser || !_BaseController) return;
    // The sender is known by chair; a chair that maps to no seat on screen gives an id outside 0
    // to 4, and the message is dropped.
    const uint16_t viewId = _BaseController->ChairToView(chat->sendUser->GetChairId());
    if (!ValidViewId(viewId)) return;
    Seat& seat = _Seats[viewId];
    seat._ChatBg->setVisible(true);
    seat._ChatText->setString(
        FitChatText(*seat._ChatText, chat->msg, ChatMaxWidth(viewId) - CHAT_TEXT_PADDING));
    // The padding taken off before fitting is added back here, so the bubble keeps to
    // ChatMaxWidth: a limit of 520 leaves 440 for the text. A very short text still gets a bubble
    // 150 wide.
    const float width =
        std::max(seat._ChatText->getAutoRenderSize().width + CHAT_TEXT_PADDING, CHAT_MIN_WIDTH);
    seat._ChatBg->setContentSize({width, seat._ChatBg->getContentSize().height});

    // One hide per seat: a newer message restarts it, so it too stays its full time.
    auto& scheduler = engine::Director::getInstance().getScheduler();
    if (seat._ChatTimer != 0) scheduler.cancel(seat._ChatTimer);
    seat._ChatTimer = scheduler.scheduleOnce(
        [this, viewId](float) {
            // The handle is forgotten as soon as the timer has fired, so that neither HideChat nor
            // the next message cancels a finished timer.
            _Seats[viewId]._ChatTimer = 0;
            _Seats[viewId]._ChatBg->setVisible(false);
        },
        CHAT_SHOW_SECONDS, this);
}

void TukScenePlayer::HideChat(int viewId) {
    Seat& seat = _Seats[static_cast<size_t>(viewId)];
    if (seat._ChatTimer != 0) {
        if (auto* director = engine::Director::instanceIfAlive())
            director->getScheduler().cancel(seat._ChatTimer);
        // Cleared together with the cancel to keep the rule that 0 means no pending hide. Without
        // the cancel, an old timer could hide the bubble of the next user on this seat.
        seat._ChatTimer = 0;
    }
    seat._ChatBg->setVisible(false);
}

// ---- round ----

void TukScenePlayer::HandleInitComplete() {
    _MatchTableAni->setVisible(false);
}

void TukScenePlayer::HandleGameStart() {
    _MatchTableAni->setVisible(false);
}

void TukScenePlayer::HandleDelegate(const engine::EventPayload& payload) {
    // The payload is a list of chair and on/off state. Unlike the banker and black-five events,
    // which carry a view id, it needs converting from chair to view.
    if (!_BaseController || !payload.isList() || payload.size() < 2) return;
    const auto chair = payload.asInt(0);
    const auto delegated = payload.asBool(1);
    if (!chair || !delegated || *chair < 0) return;
    const uint16_t viewId = _BaseController->ChairToView(static_cast<int>(*chair));
    if (!ValidViewId(viewId)) return;
    ui::ImageView* face = _Seats[viewId]._FaceImg;
    if (*delegated) {
        // Only the picture changes; the user's own face is loaded again when trusteeship ends. If
        // the chair is empty by then, or no image is found, the picture stays as it is.
        face->loadTexture(TRUSTEESHIP_FACE);
    } else if (host::GameUserPtr user = UserOfView(viewId)) {
        const std::string image = FaceImageOf(*user);
        if (!image.empty()) face->loadTexture(image);
    }
}

void TukScenePlayer::FlyFlag(ui::ImageView* flag, engine::Vec2 home, ui::ImageView* target) {
    // Ends an earlier flight first, so that two sequences never move the same flag. The position
    // is then reset because a finished flight leaves the flag hidden at its target.
    flag->stopAllActions();
    flag->setPosition(home);
    flag->setVisible(true);
    // Flag and target have different parents, so the target's position goes through world space
    // into the flag's parent space. The target mark may itself be hidden; only its position is
    // used.
    const engine::Vec2 onScreen = target->getParent()->convertToWorldSpace(target->getPosition());
    const engine::Vec2 to = flag->getParent()->convertToNodeSpace(onScreen);
    // The flag waits 0.8 seconds at home, flies for 0.4 and disappears on arrival, 1.2 seconds in
    // all.
    flag->runAction(
        engine::Sequence::create({engine::DelayTime::create(FLAG_WAIT_SECONDS),
                                  engine::MoveTo::create(FLAG_MOVE_SECONDS, to), engine::Hide::create()}));
}

void TukScenePlayer::HandleSetBanker(const engine::EventPayload& payload) {
    const auto viewId = payload.asInt();
    if (!viewId || !ValidViewId(*viewId)) return;
    // Only the announcement is played here. The seat's lasting mark is switched by SetMarks when
    // the seat is drawn.
    FlyFlag(_BankerFlag, _BankerFlagPos, _Seats[static_cast<size_t>(*viewId)]._BankerFlag);
}

void TukScenePlayer::HandleSetBlack5(const engine::EventPayload& payload) {
    const auto viewId = payload.asInt();
    if (!viewId || !ValidViewId(*viewId)) return;
    FlyFlag(_Black5Flag, _Black5FlagPos, _Seats[static_cast<size_t>(*viewId)]._Black5Flag);
}

// ---- buttons and faces ----

void TukScenePlayer::OnFaceClick(ui::Widget* sender) {
    if (!sender) return;
    // The layout tags the faces from 1, so tags 1 to 5 give views 0 to 4; an untagged widget with
    // tag 0 gives -1 and is ignored.
    const int viewId = sender->getTag() - 1;
    if (!ValidViewId(viewId)) return;
    // For an empty chair the event still goes out, carrying a null user.
    EventEx::PostEvent(ClickEvent::SHOW_PLAYER_LAYER, UserOfView(viewId));
}

void TukScenePlayer::OnReadyClickBtn(ui::Widget*) {
    if (_BaseController) _BaseController->SendReady();
    // Hidden at once, without waiting for the server, so the request is not sent twice. The next
    // drawing of the user's own seat decides again whether it shows.
    _ReadyBtn->setVisible(false);
}

void TukScenePlayer::OnMatchTableClickBtn(ui::Widget* sender) {
    // A game box keeps its table: nothing is asked there, and nothing is waited for.
    if (!_BaseController || _BaseController->IsGameBoxRoom()) return;
    // May clear every seat at once (CLEAR_ALL_PLAYER) before it returns.
    _BaseController->SendMatchTable(0);
    // Set after the request, so that whatever the seat events did to the buttons during that call,
    // they end hidden while the search runs.
    _ReadyBtn->setVisible(false);
    _MatchTableBtn->setVisible(false);
    _MatchTableAni->setVisible(true);
    _MatchTableAni->play(0);
    EventEx::PostEvent(ClickEvent::MATCH_TABLE, sender);
}

}  // namespace tuk
