/*
 * Turns callbacks from the room session and the game client into posted seat events, message boxes
 * and new requests. The constructor wires the session first, then the client built on it, then
 * sends the opening request, and each step relies on the one before. Seat events pass through
 * ChairToView, which depends on the table, the cached chair count and the local user's chair, so
 * these must be refreshed before seats are posted. Two flags link otherwise separate handlers:
 * _IsMatchingTable and _IsShowMessageBox decide whether the local user's leaving the table also
 * ends the visit. Requests to leave start in ExitGame, which picks the rule for the room and
 * mostly asks for confirmation before sending.
 */
#include "tuk/common/GameBaseController.h"

#include "engine/Director.h"
#include "host/GameAppRuntime.h"
#include "host/MessageBoxLayer.h"
#include "tuk/common/EventEx.h"
#include "tuk/common/GameDefine.h"
#include "tuk/common/GameString.h"
#include "tuk/common/Log.h"
#include "tuk/controller/EventDefine.h"
#include "tuk/models/TablePrefs.h"

namespace tuk {

namespace {

using host::GameTable;
using EventType = host::GameFrame::EventType;
using SessionEvent = host::RoomSession::EventType;
namespace S = GameString;

// Gives the numeric value of an enum for the %d log formats, with an explicit cast so that scoped
// enums work too.
template <class E>
int Code(E e) {
    return static_cast<int>(e);
}

}  // namespace

// --- construction

GameBaseController::GameBaseController() {
    LogInfo("GameBaseController:ctor()");
    // The order is fixed: SetGameFrame dereferences _RoomSession, and Init uses both the session
    // and the client.
    SetRoomSession();
    SetGameFrame();
    Init();
}

GameBaseController::~GameBaseController() {
    // Zero means no timer is pending. The timer's callback holds a plain pointer to this
    // controller, so one left running would call into a destroyed object. The director is asked
    // for with instanceIfAlive because at shutdown it may be gone before the controller, and then
    // there is no scheduler to cancel on.
    if (_SchedulerMatchTable != 0)
        if (auto* director = engine::Director::instanceIfAlive())
            director->getScheduler().cancel(_SchedulerMatchTable);
    // The list below must name every event registered in SetRoomSession; an event added there and
    // not here would keep a callback with a dangling pointer. The frame events need no such list,
    // as they are registered on the client this controller owns.
    if (_RoomSession) {
        // The session outlives the visit: leave no handler behind that points at this controller.
        for (auto type : {SessionEvent::USER_SITDOWN, SessionEvent::EVENT_ROOM_MSG,
                          SessionEvent::EVENT_TABLE_UPDATE, SessionEvent::EVENT_CONNECT_CLOSED,
                          SessionEvent::EVENT_LOGIN_OTHER_WHERE, SessionEvent::EVENT_KICKED_OUT_ROOM,
                          SessionEvent::EVENT_MATCH_TABLE, SessionEvent::EVENT_QUIT_MATCH})
            _RoomSession->RemoveScriptHandler(type);
    }
}

void GameBaseController::SetRoomSession() {
    _RoomSession = host::theGameAppRuntime().GetRoomSession();
    // The check comes before the first registration, so a failed construction leaves no handler
    // behind. That matters because the destructor does not run when the constructor throws.
    if (!_RoomSession) throw std::runtime_error("GameBaseController: the runtime has no room session");
    auto& s = *_RoomSession;
    // The handlers capture a plain `this`, which is valid only because the destructor takes each
    // of them off the session again.
    s.RegisterScriptHandler(SessionEvent::USER_SITDOWN,
                            [this](host::SitDownResult r) { HandleSitDownResult(r); });
    s.RegisterScriptHandler(SessionEvent::EVENT_ROOM_MSG,
                            [this](const host::RoomMessage& m) { HandleRoomMessage(m); });
    s.RegisterScriptHandler(SessionEvent::EVENT_TABLE_UPDATE, [](const host::GameTablePtr&) {});
    // The hall's other notices drive the reactions that have no event of their own.
    s.RegisterScriptHandler(SessionEvent::EVENT_CONNECT_CLOSED, [this] { HandleConnectClosed(); });
    s.RegisterScriptHandler(SessionEvent::EVENT_LOGIN_OTHER_WHERE, [this] { HandleLoginOtherWhere(); });
    // The notice is split into its reason and its text, since HandleKickedOutRoom prefers the
    // host's text when there is one.
    s.RegisterScriptHandler(SessionEvent::EVENT_KICKED_OUT_ROOM,
                            [this](const host::KickedOutRoom& k) { HandleKickedOutRoom(k.reason, k.text); });
    s.RegisterScriptHandler(SessionEvent::EVENT_MATCH_TABLE,
                            [this](host::MatchTableResult r) { HandleMatchTable(r); });
    s.RegisterScriptHandler(SessionEvent::EVENT_QUIT_MATCH,
                            [this](host::QuitMatchResult r) { HandleQuitMatch(r); });
}

void GameBaseController::SetGameFrame() {
    // The client is given a reference to the session, so _RoomSession must be set by now.
    _GameClient = std::make_unique<GameClient>(*_RoomSession);
    // The local user is fetched once and kept for the visit; RefreshTable renews the table and the
    // room but not this pointer. Later checks of chair and state all read through it, and most of
    // them allow for null.
    _MySelf = _GameClient->GetMyself();
    auto& f = *_GameClient;
    using U = const host::GameUserPtr&;
    // Registration comes before Init sends anything, so the answers to the first request find
    // their handlers in place.
    f.RegisterScriptHandler(EventType::FRAME_INIT_COMPLETE, [this] { HandleFrameInitComplete(); });
    f.RegisterScriptHandler(EventType::EVENT_USER_COME, [this](U u) { HandleUserCome(u); });
    f.RegisterScriptHandler(EventType::EVENT_USER_LEFT, [this](U u) { HandleUserLeft(u); });
    f.RegisterScriptHandler(EventType::EVENT_USER_SIT, [this](U u) { HandleUserSit(u); });
    f.RegisterScriptHandler(EventType::EVENT_USER_READY, [this](U u) { HandleUserReady(u); });
    f.RegisterScriptHandler(EventType::EVENT_USER_PLAY, [this](U u) { HandleUserPlay(u); });
    f.RegisterScriptHandler(EventType::EVENT_USER_OFFLINE, [this](U u) { HandleUserOffline(u); });
    f.RegisterScriptHandler(EventType::EVENT_USER_RECONNECTED, [this](U u) { HandleUserReconnected(u); });
    f.RegisterScriptHandler(EventType::EVENT_USER_UPDATE, [](U) {});
    f.RegisterScriptHandler(EventType::EVENT_USER_CHAT,
                            [this](const host::UserChat& c) { HandleUserChat(c); });
    f.RegisterScriptHandler(EventType::EVENT_KICKED_BY_SYSTEM,
                            [this](host::KickedOutTableReason r) { HandleKickedoutBySystem(r); });
    f.RegisterScriptHandler(EventType::EVENT_GAME_DISMISS,
                            [this](host::GameDismissReason r) { HandleDismiss(r); });
    f.RegisterScriptHandler(EventType::EVENT_KICKED_BY_MASTER, [this](U u) { HandleKickedoutByMaster(u); });
    f.RegisterScriptHandler(EventType::EVENT_KICKED_BY_USER,
                            [this](U a, U b) { HandleKickedoutByUser(a, b); });
    f.RegisterScriptHandler(EventType::EVENT_SAFE_STAND_UP, [this](bool ok) { HandleSafeStandUp(ok); });
    // These three events are registered with empty handlers: they cause no reaction in this
    // controller.
    f.RegisterScriptHandler(EventType::EVENT_STAND_UP_REQ, [] {});
    f.RegisterScriptHandler(EventType::EVENT_STAND_UP_ANS, [] {});
    f.RegisterScriptHandler(EventType::EVENT_WEB_MSG, [] {});
}

void GameBaseController::Init() {
    // Sends at most one opening request, chosen by the user's state. A free user asks to be
    // matched or seated if the room has the option for it, and otherwise sends nothing; a user who
    // is not free is already placed and asks for the frame's state instead.
    _Room = _RoomSession->GetGameRoom();
    _Table = _GameClient->GetTable();
    // With no table yet the count stays 0, which makes both chair mappings answer INVALID_CHAIR_ID
    // until HandleUserCome or HandleUserSit finds a table.
    if (_Table) _UserChairCount = _Table->GetChairCount();
    // Without a local user there is no state to choose a request by, so nothing is sent.
    if (!_MySelf) return;
    // The user's choice for its onlookers goes to the host before any seat is taken (the host
    // hides the hand unless told).
    if (TablePrefs::ShowHandToLookers()) _RoomSession->SendLookonAllowed(true);
    if (_Room && _MySelf->InFree()) {
        // Matching is tested first, so a room with both options gets a match request and no
        // sit-down request. Neither request sets _IsMatchingTable, which stands for a change of
        // table asked for through SendMatchTable.
        if (_Room->HasRoomOption(host::ROOM_OPT_MATCH_TABLE_FOR_USER)) {
            _RoomSession->SendMatchTable();
        } else if (_Room->HasRoomOption(host::ROOM_OPT_SERVER_CTRL_SIT)) {
            _RoomSession->SendSitdown(GameTable::INVALID_TABLE_ID, GameTable::INVALID_CHAIR_ID, "");
        }
    } else if (!_MySelf->InFree()) {
        // This branch does not need a room: a user already at a table asks for the frame even when
        // _Room is null. The argument tells the host whether the user looks on or plays.
        _GameClient->SendFrameInit(_MySelf->InLookon());
    }
}

// --- chairs and views

uint16_t GameBaseController::ChairToView(int chairId) const {
    // Rotates the chairs so that the local user's own comes out as MYSELF_VIEWID. Every input is
    // checked first, because a bad chair or a count of 0 would give a false seat or a division by
    // zero.
    if (!_GameClient || !_Table || !_MySelf) return GameTable::INVALID_CHAIR_ID;
    const int c = _UserChairCount;
    const int m = _MySelf->GetChairId();
    if (chairId == GameTable::INVALID_CHAIR_ID || m == GameTable::INVALID_CHAIR_ID || c <= 0 || chairId < 0 ||
        chairId >= c || m >= c)
        return GameTable::INVALID_CHAIR_ID;
    // Adding c keeps the left side from going negative, as C++ would then give a negative
    // remainder. With 4 chairs and the local user in chair 3, chair 1 gives (1 - 3 + 0 + 4) % 4 =
    // 2, and chair 3 gives 4 % 4 = 0, the user's own view.
    return static_cast<uint16_t>((chairId - m + MYSELF_VIEWID + c) % c);
}

// The inverse of ChairToView under the same checks, so a valid chair mapped to a view and back
// gives the same chair while the local user stays seated where it is.
uint16_t GameBaseController::ViewToChair(int viewId) const {
    if (!_GameClient || !_Table || !_MySelf) return GameTable::INVALID_CHAIR_ID;
    const int c = _UserChairCount;
    const int m = _MySelf->GetChairId();
    if (viewId == GameTable::INVALID_CHAIR_ID || m == GameTable::INVALID_CHAIR_ID || c <= 0 || viewId < 0 ||
        viewId >= c || m >= c)
        return GameTable::INVALID_CHAIR_ID;
    // Continuing the example with 4 chairs and the local user in chair 3, view 2 gives (2 - 0 + 3
    // + 4) % 4 = 9 % 4 = 1, the chair it came from.
    return static_cast<uint16_t>((viewId - MYSELF_VIEWID + m + c) % c);
}

// Asks for one seat to be redrawn. Null users and onlookers are dropped here, so callers can pass
// on what the host gave them without checking. The event carries just the view number, not the
// user.
void GameBaseController::SetViewUser(const host::GameUserPtr& gameUser) {
    if (!gameUser || gameUser->InLookon()) return;
    const uint16_t view = ChairToView(gameUser->GetChairId());
    if (view != GameTable::INVALID_CHAIR_ID)
        EventEx::PostEvent(FrameEvent::SET_PLAYER, static_cast<int>(view));
}

// Takes a chair number instead of a user, because the chair may already be empty when it has to be
// cleared. A chair that maps to no view posts nothing.
void GameBaseController::ClearUserByChairId(int chairId) {
    const uint16_t view = ChairToView(chairId);
    if (view != GameTable::INVALID_CHAIR_ID)
        EventEx::PostEvent(FrameEvent::CLEAR_PLAYER, static_cast<int>(view));
}

bool GameBaseController::IsMySelf(const host::GameUserPtr& user) const {
    // Compares ids, not pointers, so another object for the same user still matches. A null on
    // either side gives false.
    return user && _MySelf && user->GetId() == _MySelf->GetId();
}

bool GameBaseController::IsGameBoxRoom() const {
    return _Room && _Room->HasRoomOption(host::ROOM_OPT_GAMEBOX_TABLE);
}

void GameBaseController::RefreshTable() {
    // Either pointer may come back null, so callers test _Table after this. The chair count is not
    // renewed here; a caller that goes on to map chairs must copy it from the new table, or the
    // mapping works with the old size.
    _Table = _GameClient->GetTable();
    _Room = _RoomSession->GetGameRoom();
}

// --- frame events

void GameBaseController::HandleFrameInitComplete() {
    // This is where the seats get drawn after the local user's arrival: HandleUserCome sends the
    // frame request without posting any seat for that user.
    EventEx::PostEvent(FrameEvent::HANDLE_INIT_COMPLETE);
    EventEx::PostEvent(FrameEvent::SET_ALL_PLAYER);
    EventEx::PostEvent(FrameEvent::LOOKERS_CHANGED);
}

// The local user's arrival changes the table itself, while another user's arrival touches one seat
// at most.
void GameBaseController::HandleUserCome(const host::GameUserPtr& gameUser) {
    if (!gameUser) return;
    LogInfo("GameBaseController:HandleUserCome:gameUser:Id:%d", gameUser->GetId());
    if (IsMySelf(gameUser)) {
        // Arriving at a table ends the search begun by SendMatchTable; from here on, leaving
        // counts as leaving the game again.
        _IsMatchingTable = false;
        RefreshTable();
        if (!_Table) return;
        // The count must follow the new table before any chair is mapped, since tables may differ
        // in size.
        _UserChairCount = _Table->GetChairCount();
        _GameClient->SendFrameInit(gameUser->InLookon());
    } else {
        // For an onlooker this posts nothing, and the LOOKERS_CHANGED event below is the whole
        // reaction.
        SetViewUser(gameUser);
    }
    if (gameUser->InLookon()) EventEx::PostEvent(FrameEvent::LOOKERS_CHANGED);
}

void GameBaseController::HandleUserSit(const host::GameUserPtr& gameUser) {
    if (!gameUser) return;
    LogInfo("GameBaseController:HandleUserSit:gameUser:Id:%d", gameUser->GetId());
    // The test is on the chair, not the id. When the local user takes a chair, each view shifts,
    // because views are counted from that chair; redrawing a single seat would leave the others in
    // their old places.
    if (_MySelf && gameUser->GetChairId() == _MySelf->GetChairId()) {
        RefreshTable();
        if (!_Table) return;
        _UserChairCount = _Table->GetChairCount();
        // Goes through empty chairs as well, so that a player drawn under the previous mapping is
        // wiped from a view that is now vacant.
        for (int chair = 0; chair < _UserChairCount; ++chair) {
            if (auto user = _Table->GetChair(static_cast<host::ChairId>(chair)))
                SetViewUser(user);
            else
                ClearUserByChairId(chair);
        }
    } else {
        SetViewUser(gameUser);
    }
}

void GameBaseController::HandleUserLeft(const host::GameUserPtr& gameUser) {
    if (!gameUser) return;
    if (gameUser->InLookon()) {
        // A looker leaving clears no seat: it sat in none.
        EventEx::PostEvent(FrameEvent::LOOKERS_CHANGED);
        return;
    }
    LogInfo("GameBaseController:HandleUserLeft:gameUser:Id:%d", gameUser->GetId());
    // Uses the last chair, since a user who has left may no longer report a current one.
    ClearUserByChairId(gameUser->GetLastChairId());
    if (!IsMySelf(gameUser)) return;
    // The local user's leaving ends the visit unless something else is still to happen. After an
    // ending notice the exit is left to its OK button, so the user can read it; during a change of
    // table the leaving is just the step between two tables. In both cases the seats are cleared
    // and the game stays open.
    if (!_IsShowMessageBox && !gameUser->IsMatchingTable() && !_IsMatchingTable) {
        host::theGameAppRuntime().Exit();
    } else {
        EventEx::PostEvent(FrameEvent::CLEAR_ALL_PLAYER);
    }
}

void GameBaseController::HandleUserReady(const host::GameUserPtr& gameUser) {
    if (!gameUser) return;
    // The seat is refreshed before the ready event goes out for the same view.
    SetViewUser(gameUser);
    const uint16_t view = ChairToView(gameUser->GetChairId());
    if (view != GameTable::INVALID_CHAIR_ID)
        EventEx::PostEvent(FrameEvent::HANDLE_USER_READY, static_cast<int>(view));
}

void GameBaseController::HandleUserPlay(const host::GameUserPtr& gameUser) {
    // A round starting for the local user means a table was found, so the search is over even if
    // no arrival cleared the flag.
    if (IsMySelf(gameUser)) _IsMatchingTable = false;
}

void GameBaseController::HandleUserOffline(const host::GameUserPtr& gameUser) {
    // Being offline does not free the seat: it is redrawn, not cleared, and HandleUserReconnected
    // redraws it in the same way.
    SetViewUser(gameUser);
}

void GameBaseController::HandleUserReconnected(const host::GameUserPtr& gameUser) {
    SetViewUser(gameUser);
}

void GameBaseController::HandleUserChat(const host::UserChat& chat) {
    if (!chat.sendUser) return;
    // A message is passed on only if its sender's chair maps to a view, so that there is a place
    // on screen to show it. The event carries the whole chat record, not the view.
    if (ChairToView(chat.sendUser->GetChairId()) != GameTable::INVALID_CHAIR_ID)
        EventEx::PostEvent(FrameEvent::HANDLE_USER_CHAT, chat);
}

// --- notices

void GameBaseController::ShowEndingNotice(std::string_view text) {
    // A notice outliving its visit (the user came back on a new link meanwhile) ends nothing when
    // answered: the visit it would end is gone, and the runtime's exit would end the new one.
    std::weak_ptr<GameBaseController> self = weak_from_this();
    // The callback uses no member, so it asks whether the controller still exists without locking
    // it.
    host::MessageBoxLayer::show(std::string(text), GameDefine::MSGBOX_TYPE_OK, [self](host::MessageBox& box) {
        if (box.getResult() == GameDefine::MSGBOX_RESULT_OK && !self.expired())
            host::theGameAppRuntime().Exit();
    });
    // From now on HandleUserLeft does not exit by itself. Confirmations and plain notices leave
    // this flag alone, so a user who leaves while one of those is open still exits at once.
    _IsShowMessageBox = true;
}

void GameBaseController::ShowConfirmation(std::string_view text, void (GameBaseController::*request)()) {
    std::weak_ptr<GameBaseController> self = weak_from_this();
    // The request is passed as a member function pointer and called through the locked pointer,
    // which keeps the controller alive until the call returns. Any answer but OK sends nothing.
    // The state may have changed while the box was open, so a request that depends on it has to
    // check again, as DismissBoxUnlessPlaying does.
    host::MessageBoxLayer::show(std::string(text), GameDefine::MSGBOX_TYPE_OK_CANCEL,
                                [self, request](host::MessageBox& box) {
                                    if (box.getResult() != GameDefine::MSGBOX_RESULT_OK) return;
                                    if (auto c = self.lock()) ((*c).*request)();
                                });
}

std::string_view GameBaseController::SitDownText(host::SitDownResult result) {
    using R = host::SitDownResult;
    // The result is a view that owns no characters, so a new case must return a literal or a
    // constant that outlives the call. The same holds for the other text functions below.
    switch (result) {
        case R::SIT_DOWN_ERR_CHAIR_OCCUPIED:
            return S::STRING_FRAME_SIT_DOWN_ERR_CHAIR_OCCUPIED;
        case R::SIT_DOWN_ERR_GAME_ALREADY_START:
            return S::STRING_FRAME_SIT_DOWN_ERR_GAME_ALREADY_START;
        case R::SIT_DOWN_ERR_NOT_FIT_ROOMSCORE:
            return S::STRING_FRAME_SIT_DOWN_ERR_NOT_FIT_ROOMSCORE;
        case R::SIT_DOWN_ERR_TABLEPASS_WRONG:
            return S::STRING_FRAME_SIT_DOWN_ERR_TABLEPASS_WRONG;
        case R::SIT_DOWN_ERR_USER_FLEERATE_TOO_HIGH:
            return S::STRING_FRAME_SIT_DOWN_ERR_USER_FLEERATE_TOO_HIGH;
        case R::SIT_DOWN_ERR_USER_WINRATE_TOO_LOW:
            return S::STRING_FRAME_SIT_DOWN_ERR_USER_WINRATE_TOO_LOW;
        case R::SIT_DOWN_ERR_USER_SCORE_TOO_HIGH:
            return S::STRING_FRAME_SIT_DOWN_ERR_USER_SCORE_TOO_HIGH;
        case R::SIT_DOWN_ERR_USER_SCORE_TOO_LOW:
            return S::STRING_FRAME_SIT_DOWN_ERR_USER_SCORE_TOO_LOW;
        case R::SIT_DOWN_ERR_USER_IP_NOTFIT:
            return S::STRING_FRAME_SIT_DOWN_ERR_USER_IP_NOTFIT;
        case R::SIT_DOWN_ERR_YOUR_FLEERATE_TOO_HIGH:
            return S::STRING_FRAME_SIT_DOWN_ERR_YOUR_FLEERATE_TOO_HIGH;
        case R::SIT_DOWN_ERR_YOUR_WINRATE_TOO_LOW:
            return S::STRING_FRAME_SIT_DOWN_ERR_YOUR_WINRATE_TOO_LOW;
        case R::SIT_DOWN_ERR_YOUR_SCORE_TOO_HIGH:
            return S::STRING_FRAME_SIT_DOWN_ERR_YOUR_SCORE_TOO_HIGH;
        case R::SIT_DOWN_ERR_YOUR_SCORE_TOO_LOW:
            return S::STRING_FRAME_SIT_DOWN_ERR_YOUR_SCORE_TOO_LOW;
        case R::SIT_DOWN_ERR_YOUR_IP_NOTFIT:
            return S::STRING_FRAME_SIT_DOWN_ERR_YOUR_IP_NOTFIT;
        case R::SIT_DOWN_ERR_NOTFIT_TABLE_SCORE:
            return S::STRING_FRAME_SIT_DOWN_ERR_NOTFIT_TABLE_SCORE;
        case R::SIT_DOWN_ERR_NOTFIT_TABLE_IP:
            return S::STRING_FRAME_SIT_DOWN_ERR_NOTFIT_TABLE_IP;
        case R::SIT_DOWN_ERR_NOTFIT_TABLE_BREAKRATE:
            return S::STRING_FRAME_SIT_DOWN_ERR_NOTFIT_TABLE_BREAKRATE;
        case R::SIT_DOWN_ERR_NOT_ALLOWED:
            return S::STRING_FRAME_SIT_DOWN_ERR_NOT_ALLOWED;
        case R::SIT_DOWN_ERR_NO_CHAIR:
            return S::STRING_FRAME_SIT_DOWN_ERR_NO_CHAIR;
        case R::SIT_DOWN_ERR_NOT_FIT_ROOMROUND:
            return S::STRING_FRAME_SIT_DOWN_ERR_NOT_FIT_ROOMROUND;
        case R::SIT_DOWN_ERR_TABLE_PLAYER_FULL:
            return S::STRING_FRAME_SIT_DOWN_ERR_TABLE_PLAYER_FULL;
        case R::SIT_DOWN_ERR_TABLE_LOCKED:
            return S::STRING_FRAME_SIT_DOWN_ERR_TABLE_LOCKED;
        case R::SIT_DOWN_ERR_PARTY_MEMBER_ERROR:
            return S::STRING_FRAME_SIT_DOWN_ERR_PARTY_MEMBER_ERROR;
        case R::SIT_DOWN_ERR_PARTY_CHAIR_NOT_ENOUGH:
            return S::STRING_FRAME_SIT_DOWN_ERR_PARTY_CHAIR_NOT_ENOUGH;
        case R::SIT_DOWN_ERR_NO_PLAY_WEALTH_RIGHT:
            return S::STRING_FRAME_SIT_DOWN_ERR_NO_PLAY_WEALTH_RIGHT;
        case R::SIT_DOWN_ERR_NO_TABLE:
            return S::STRING_FRAME_SIT_DOWN_ERR_NO_TABLE;
        case R::SIT_DOWN_ERR_NO_PLAY_RIGHT:
            return S::STRING_FRAME_SIT_DOWN_ERR_NO_PLAY_RIGHT;
        default:
            return "";  // SIT_DOWN_ERR_FAILED, NEED_VIP, TABLE_NOT_EXIST, IN_BLACK_LIST, any other
    }
}

std::string_view GameBaseController::KickedOutTableText(host::KickedOutTableReason reason, bool gameBoxRoom,
                                                        bool& shown) {
    using R = host::KickedOutTableReason;
    // Set first, so only the silent cases have to change it. It is kept apart from the text
    // because an empty text alone does not suppress a notice.
    shown = true;
    switch (reason) {
        case R::KICKED_OUT_TABLE_LESSTHANROOMMINSCORE:
            return S::STRING_FRAME_TABLE_LESSTHANROOMMINSCORE;
        case R::KICKED_OUT_TABLE_GREATERTHANROOMMAXSCORE:
            return S::STRING_FRAME_TABLE_GREATERTHANROOMMAXSCORE;
        case R::KICKED_OUT_TABLE_LOCK_WEALTH_FAILURE:
            return S::STRING_FRAME_TABLE_LOCK_WEALTH_FAILURE;
        case R::KICKED_OUT_TABLE_PLAYER_LEFT:
            shown = false;
            return "";
        case R::KICKED_OUT_TABLE_MIN_ROUND_COMPLETED:
            return S::STRING_FRAME_TABLE_MIN_ROUND_COMPLETED;
        case R::KICKED_OUT_TABLE_LESSTHANROOMMINROUND:
            return S::STRING_FRAME_TABLE_LESSTHANROOMMINROUND;
        case R::KICKED_OUT_TABLE_GREATERTHANROOMMAXROUND:
            return S::STRING_FRAME_TABLE_GREATERTHANROOMMAXROUND;
        case R::KICKED_OUT_TABLE_LESSTHANTABLEMINSCORE:
            return S::STRING_FRAME_TABLE_LESSTHANTABLEMINSCORE;
        case R::KICKED_OUT_TABLE_GREATERTHANTABLEMAXSCORE:
            return S::STRING_FRAME_TABLE_GREATERTHANTABLEMAXSCORE;
        case R::KICKED_OUT_TABLE_HAS_PARTY_MEMBER_CANNOT_SIT:
            return "您的队友不符合入座条件，请您重新选择！";
        case R::KICKED_OUT_TABLE_NO_PLAY_WEALTH_RIGHT:
            // Shares the sit-down text, as the same missing right can refuse a user a seat or cost
            // the user one.
            return S::STRING_FRAME_SIT_DOWN_ERR_NO_PLAY_WEALTH_RIGHT;
        case R::KICKED_OUT_TABLE_NO_PLAY_RIGHT:
            return S::STRING_FRAME_TABLE_NO_PLAY_RIGHT;
        case R::KICKED_OUT_TABLE_LONG_TIME_NO_GAME:
            return "您长时间未开始游戏，系统请你离开座位，休息一下！";
        case R::KICKED_OUT_TABLE_ROOM_CLOSED:
            return "游戏房间关闭，请您选择其他房间进行游戏，谢谢！";
        case R::KICKED_OUT_TABLE_UNKNOWN:
            return "未知原因,您被踢出房间";
        case R::KICKED_OUT_TABLE_BOX_PREDISMISS:
            // A game box says so in its own way; only elsewhere is there a notice.
            if (gameBoxRoom) {
                shown = false;
                return "";
            }
            return S::STRING_FRAME_BOX_TABLE_PREDISMISS;
        default:
            // Unlike the other text functions, an unlisted reason here gets a general text instead
            // of an empty one.
            return S::STRING_FRAME_KICKED_OUT_BY_SYSTEM;
    }
}

std::string_view GameBaseController::KickedOutRoomText(host::KickedOutRoomReason reason, bool& shown) {
    using R = host::KickedOutRoomReason;
    shown = true;
    switch (reason) {
        case R::KICKED_OUT_ROOM_BYSYSTEM:
            return S::STRING_FRAME_KICKED_OUT_ROOM_BY_SYSTEM;
        case R::KICKED_OUT_ROOM_BYMASTER:
            return S::STRING_FRAME_KICKED_OUT_ROOM_BY_MASTER;
        case R::KICKED_OUT_ROOM_NOT_MEET_SETTING:
            return S::STRING_FRAME_KICKED_OUT_ROOM_NOT_MEET_SETTING;
        case R::KICKED_OUT_ROOM_NOT_TEAM_MEMBER:
            return S::STRING_FRAME_KICKED_OUT_ROOM_NOT_TEAM_MEMBER;
        case R::KICKED_OUT_ROOM_NOT_SPECIFIC_TEAM:
            return S::STRING_FRAME_KICKED_OUT_ROOM_NOT_SPECIFIC_TEAM;
        case R::KICKED_OUT_ROOM_FLEE:
            // Silent only when the host sent no text: HandleKickedOutRoom shows a host text before
            // it ever asks this function.
            shown = false;
            return "";
        default:
            return "";  // KICKED_OUT_ROOM_CUSTOM, any other
    }
}

std::string_view GameBaseController::MatchTableText(host::MatchTableResult result) {
    using R = host::MatchTableResult;
    switch (result) {
        case R::MATCH_TABLE_ERR_NOT_FIT_ROOMSCORE:
            return S::STRING_FRAME_MATCH_TABLE_ERR_NOT_FIT_ROOMSCORE;
        case R::MATCH_TABLE_ERR_NO_TABLE:
            return S::STRING_FRAME_MATCH_TABLE_ERR_NO_TABLE;
        case R::MATCH_TABLE_ERR_NOT_FIT_ROOMROUND:
            return S::STRING_FRAME_MATCH_TABLE_ERR_NOT_FIT_ROOMROUND;
        case R::MATCH_TABLE_ERR_NO_PLAY_WEALTH_RIGHT:
            return S::STRING_FRAME_MATCH_TABLE_ERR_NO_PLAY_WEALTH_RIGHT;
        case R::MATCH_TABLE_ERR_NO_PLAY_RIGHT:
            return S::STRING_FRAME_MATCH_TABLE_ERR_NO_PLAY_RIGHT;
        default:
            return "";  // MATCH_TABLE_ERR_FAILED, any other
    }
}

std::string_view GameBaseController::QuitMatchText(host::QuitMatchResult result) {
    using R = host::QuitMatchResult;
    switch (result) {
        case R::QUIT_MATCH_ERR_NOT_ALLOW:
            return S::STRING_FRAME_QUIT_MATCH_NOT_ALLOW;
        case R::QUIT_MATCH_ERR_MATCHING:
            return S::STRING_FRAME_QUIT_MATCH_MATCHING;
        default:
            return "";
    }
}

std::string_view GameBaseController::DismissText(host::GameDismissReason reason) {
    using R = host::GameDismissReason;
    switch (reason) {
        case R::GAME_DISMISS_ALLAGREE:
            return S::STRING_FRAME_GAME_DISMISS_ALLAGREE;
        case R::GAME_DISMISS_MASTER:
            return S::STRING_FRAME_GAME_DISMISS_MASTER;
        case R::GAME_DISMISS_SYSTEM:
            return S::STRING_FRAME_GAME_DISMISS_SYSTEM;
        default:
            return "";
    }
}

void GameBaseController::HandleSitDownResult(host::SitDownResult result) {
    LogInfo("GameBaseController:HandleSitDownResult:resultId:%d", Code(result));
    // Success does not draw the seat; that is left to the user events. Every other result ends the
    // visit once the notice is answered.
    if (result == host::SitDownResult::SIT_DOWN_ERR_SUCCESS) {
        EventEx::PostEvent(FrameEvent::HANDLE_SIT_DOWN_SUCCESS);
        return;
    }
    ShowEndingNotice(SitDownText(result));
}

void GameBaseController::HandleRoomMessage(const host::RoomMessage& message) {
    // The flags are masked before the comparison, so bits outside the display part do not affect
    // it. The masked value must equal one of the two codes below; other messages, and those
    // without text, are dropped.
    const uint32_t where = message.flags & host::MSG_FLAG_SHOWMASK;
    if (message.text.empty()) return;
    if (where == host::MSG_FLAG_SHOW_POPUP || where == host::MSG_FLAG_SHOW_GAME)
        host::MessageBoxLayer::show(message.text);
}

void GameBaseController::HandleKickedoutBySystem(host::KickedOutTableReason reason) {
    LogInfo("GameBaseController:HandleKickedoutBySystem:resultId:%d", Code(reason));
    bool shown = true;
    // The room matters for one reason: KICKED_OUT_TABLE_BOX_PREDISMISS is silent in a game box and
    // shows a notice elsewhere.
    std::string_view text = KickedOutTableText(reason, IsGameBoxRoom(), shown);
    if (shown) ShowEndingNotice(text);
}

void GameBaseController::HandleDismiss(host::GameDismissReason reason) {
    ShowEndingNotice(DismissText(reason));
}

void GameBaseController::HandleKickedoutByMaster(const host::GameUserPtr& gameUser) {
    if (!gameUser || !_MySelf) return;
    const auto mine = _MySelf->GetChairId();
    // The event may concern another player, so chairs are compared. The invalid chair is ruled out
    // first, because otherwise two users without a chair would count as sitting in the same one.
    if (mine != GameTable::INVALID_CHAIR_ID && gameUser->GetChairId() == mine)
        ShowEndingNotice(S::STRING_FRAME_KICKED_OUT_ROOM_BY_MASTER);
}

void GameBaseController::HandleKickedoutByUser(const host::GameUserPtr& kicked,
                                               const host::GameUserPtr& kicker) {
    // The kicker has to be present but is not used further: the text does not say who it was.
    if (!kicked || !kicker || !_MySelf) return;
    const auto mine = _MySelf->GetChairId();
    if (mine != GameTable::INVALID_CHAIR_ID && kicked->GetChairId() == mine)
        ShowEndingNotice(S::STRING_FRAME_KICKED_OUT_ROOM_BY_USER);
}

void GameBaseController::HandleSafeStandUp(bool success) {
    // Standing up in order to change tables must not close the game, so the event is ignored while
    // a match is wanted.
    if (!success || _IsMatchingTable) return;
    host::theGameAppRuntime().Exit();
    EventEx::PostEvent(FrameEvent::EXIT_GAME_SCENE);
}

void GameBaseController::HandleConnectClosed() {
    ShowEndingNotice(S::STRING_FRAME_DISCONNECT);
}

void GameBaseController::HandleLoginOtherWhere() {
    ShowEndingNotice(S::STRING_FRAME_LOGIN_OTHER_WHERE);
}

void GameBaseController::HandleKickedOutRoom(host::KickedOutRoomReason reason, std::string_view text) {
    LogInfo("GameBaseController:HandleKickedOutRoom:resultId:%d", Code(reason));
    // The host's own text wins over the built-in one, whatever the reason. KICKED_OUT_ROOM_FLEE
    // with a text therefore shows a notice, while the same reason without one shows nothing.
    if (!text.empty()) {
        ShowEndingNotice(text);
        return;
    }
    bool shown = true;
    std::string_view own = KickedOutRoomText(reason, shown);
    if (shown) ShowEndingNotice(own);
}

void GameBaseController::HandleMatchTable(host::MatchTableResult result) {
    EventEx::PostEvent(FrameEvent::HANDLE_MATCH_TABLE);
    // On success the flag stays set, as the user is still between tables; HandleUserCome clears it
    // on arrival.
    if (result == host::MatchTableResult::MATCH_TABLE_ERR_SUCCESS) return;
    // The request is over: nothing else would clear the flag, and while it stands the seats view
    // offers neither the ready nor the match-table button.
    if (_IsMatchingTable) {
        _IsMatchingTable = false;
        // Posted after the flag has dropped, so a view that reads the flag while redrawing the
        // user's seat sees the search as ended.
        EventEx::PostEvent(FrameEvent::SET_PLAYER, MYSELF_VIEWID);
    }
    ShowEndingNotice(MatchTableText(result));
}

void GameBaseController::HandleQuitMatch(host::QuitMatchResult result) {
    if (result == host::QuitMatchResult::QUIT_MATCH_ERR_SUCCESS) {
        host::theGameAppRuntime().Exit();
        return;
    }
    // A refusal is a plain notice: the user is still in the match, so OK must not leave the game.
    host::MessageBoxLayer::show(std::string(QuitMatchText(result)));
}

// --- the user's requests

void GameBaseController::SendReady() {
    _GameClient->SendGetReady();
}

void GameBaseController::SendMatchTable(double delay) {
    // Only a free, seated or ready user may ask, which keeps a user from leaving a running round
    // this way.
    if (!_MySelf || !(_MySelf->InFree() || _MySelf->InSit() || _MySelf->InReady())) return;
    if (IsGameBoxRoom()) return;  // a session with no room is no game box: the request goes out
    EventEx::PostEvent(FrameEvent::CLEAR_ALL_PLAYER);
    if (!(delay > 0)) delay = 0;  // missing, negative or not a number: at the next frame
    // Set when the request is made, not when the timer fires, so that leaving the old table during
    // the delay does not exit the game.
    _IsMatchingTable = true;
    auto& scheduler = engine::Director::getInstance().getScheduler();
    // One request at a time: a newer one takes the place of a pending one.
    if (_SchedulerMatchTable != 0) scheduler.cancel(_SchedulerMatchTable);
    // A request with a delay of 5 seconds, followed one second later by one with a delay of 2, is
    // sent once, at second 3; the timer due at second 5 has been cancelled. The callback holds a
    // plain `this`, covered by the cancel in the destructor.
    _SchedulerMatchTable =
        scheduler.scheduleOnce([this](float) { FireMatchTable(); }, static_cast<float>(delay));
}

void GameBaseController::FireMatchTable() {
    // The timer has fired, so its handle is spent. Clearing it first keeps a later request or the
    // destructor from cancelling a handle that no longer belongs to a pending timer.
    _SchedulerMatchTable = 0;
    // The room is read when the timer fires, not when the request was made. Unlike Init, every
    // room without the matching option gets a sit-down request, and so does a session with no
    // room.
    if (_Room && _Room->HasRoomOption(host::ROOM_OPT_MATCH_TABLE_FOR_USER)) {
        _RoomSession->SendMatchTable();
    } else {
        _RoomSession->SendSitdown(GameTable::INVALID_TABLE_ID, GameTable::INVALID_CHAIR_ID, "");
    }
}

void GameBaseController::ExitGame() {
    // The order of the tests decides the rule. Looking on comes first because an onlooker holds no
    // seat, whatever the room; a game box comes before the score type, so a box with match scoring
    // follows the box rules.
    if (IsLookingOn()) {
        _RoomSession->SendLookOn(GameTable::INVALID_TABLE_ID, GameTable::INVALID_CHAIR_ID);
    } else if (IsGameBoxRoom()) {
        ExitBox();
    } else if (_Room && _Room->GetScoreType() == host::ScoreType::MATCH) {
        ExitMatch();
    } else if (_MySelf && _MySelf->InPlay()) {
        // Both this branch and the next send the same forced stand-up. Only the question differs,
        // to warn a user who is in the middle of a round.
        ShowConfirmation(S::STRING_FRAME_PLAYING_FORCE_STANDUP, &GameBaseController::SendForceStandUp);
    } else {
        ShowConfirmation(S::STRING_FRAME_TABLE_STANDUP, &GameBaseController::SendForceStandUp);
    }
}

void GameBaseController::ExitBox() {
    // ExitBox and ExitMatch are public and can be called without ExitGame, so each checks its own
    // kind of room again and does nothing elsewhere.
    if (!IsGameBoxRoom() || !_MySelf) return;
    if (_MySelf->GetId() == _GameClient->GetOwnerUserId()) {
        if (_MySelf->InPlay()) {
            host::MessageBoxLayer::show(std::string(S::STRING_FRAME_BOX_PLAYING_UN_DISMISS));
        } else {
            // The owner is told what dismissing costs: nothing before the first round has ended,
            // the cards once it has.
            const bool spent = _GameClient->GetCurrentRound() > 1;
            ShowConfirmation(spent ? S::STRING_FRAME_BOX_TIP_DISMISS_SPENT : S::STRING_FRAME_BOX_TIP_DISMISS,
                             &GameBaseController::DismissBoxUnlessPlaying);
        }
    } else if (_GameClient->GetCurrentRound() > 1) {
        host::MessageBoxLayer::show(std::string(S::STRING_FRAME_BOX_TIP_USER_LEFT));
    } else {
        ShowConfirmation(S::STRING_FRAME_TIP_GO_BACK_HALL, &GameBaseController::SendDismissBox);
    }
}

void GameBaseController::ExitMatch() {
    if (!_Room || _Room->GetScoreType() != host::ScoreType::MATCH || !_MySelf) return;
    auto match = _Room->GetMatch();
    const bool loopPlaying =
        match && match->GetMode() == host::MatchMode::MATCH_MODE_LOOP && _MySelf->InPlay();
    // In loop mode a user in play cannot quit, while in other modes the same user is asked and may
    // leave. A seated user who is not yet ready is refused in every mode.
    if (loopPlaying || _MySelf->InSit()) {
        host::MessageBoxLayer::show(std::string(S::STRING_FRAME_MATCH_NOT_QUIT));
    } else {
        ShowConfirmation(S::STRING_FRAME_MATCH_PLAYING_LEAVE, &GameBaseController::SendQuitMatch);
    }
}

void GameBaseController::SendForceStandUp() {
    _GameClient->SendForceStandUp();
}

void GameBaseController::SendDismissBox() {
    _RoomSession->SendDismissBox();
}

// The owner's OK may come after a round started behind the open confirmation: then the box stays,
// and the owner is told why, as when asking during a round.
void GameBaseController::DismissBoxUnlessPlaying() {
    // This repeats the check made in ExitBox, because the user's state was read there before the
    // box opened and the answer can come much later.
    if (_MySelf && _MySelf->InPlay()) {
        host::MessageBoxLayer::show(std::string(S::STRING_FRAME_BOX_PLAYING_UN_DISMISS));
        return;
    }
    SendDismissBox();
}

void GameBaseController::SendQuitMatch() {
    _GameClient->SendQuitMatch();
}

}  // namespace tuk
