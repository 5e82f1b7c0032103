// The table frame controller: ties the table client to the hall. It takes the room session,
// creates the game client on it, registers for the hall's room and frame events, sends the first
// request that puts the user at a table, follows users coming, sitting, getting ready, playing,
// dropping and leaving and turns them into seat events on the bus, and owns the mapping between
// chairs (seats at the table) and views (places on screen, 0 being the user's own).
//
// It also explains every refusal, kick and dismissal in the host's message box, and offers the
// views the user's requests: ready, another table, and leaving in the way the room requires.
//
// Notices are of three kinds: an ending notice (OK returns to the hall), a confirmation (OK sends
// the request) and a plain notice. A confirmation's callback reaches the controller through a
// weak pointer, so the controller is held by shared_ptr (the scene manager holds it) and a box
// answered after the controller is gone does nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/Scheduler.h"
#include "host/GameFrame.h"
#include "host/GameRoom.h"
#include "host/GameTable.h"
#include "host/GameUser.h"
#include "host/RoomSession.h"
#include "tuk/common/Module.h"
#include "tuk/models/GameClient.h"

namespace tuk {

// The controller's module, loaded through the registry when the table scene is built. It holds
// nothing of its own: every controller keeps all its state, and the game client's module is
// recorded by the scene manager's.
struct GameBaseControllerModule : Module {
    static constexpr const char* KEY = "tuk/common/GameBaseController";
};

class GameBaseController : public std::enable_shared_from_this<GameBaseController> {
public:
    static constexpr uint16_t MYSELF_VIEWID = 0;

    // Takes the room session from the runtime, creates the game client and sends the first
    // request. The runtime must have a room session.
    GameBaseController();
    ~GameBaseController();
    GameBaseController(const GameBaseController&) = delete;
    GameBaseController& operator=(const GameBaseController&) = delete;

    void SetRoomSession();
    void SetGameFrame();
    void Init();

    // Chair and view ids; GameTable::INVALID_CHAIR_ID when there is no mapping (no client, no
    // table, the local user at no chair, no chairs, or an argument out of 0..count-1).
    uint16_t ChairToView(int chairId) const;
    uint16_t ViewToChair(int viewId) const;

    void SetViewUser(const host::GameUserPtr& gameUser);
    void ClearUserByChairId(int chairId);

    // Frame events.
    void HandleFrameInitComplete();
    void HandleUserCome(const host::GameUserPtr& gameUser);
    void HandleUserLeft(const host::GameUserPtr& gameUser);
    void HandleUserSit(const host::GameUserPtr& gameUser);
    void HandleUserReady(const host::GameUserPtr& gameUser);
    void HandleUserPlay(const host::GameUserPtr& gameUser);
    void HandleUserOffline(const host::GameUserPtr& gameUser);
    void HandleUserReconnected(const host::GameUserPtr& gameUser);
    void HandleUserChat(const host::UserChat& chat);

    // Room and table notices.
    void HandleSitDownResult(host::SitDownResult result);
    void HandleRoomMessage(const host::RoomMessage& message);
    void HandleKickedoutBySystem(host::KickedOutTableReason reason);
    void HandleDismiss(host::GameDismissReason reason);
    void HandleKickedoutByMaster(const host::GameUserPtr& gameUser);
    void HandleKickedoutByUser(const host::GameUserPtr& kicked, const host::GameUserPtr& kicker);
    void HandleSafeStandUp(bool success);
    void HandleConnectClosed();
    void HandleLoginOtherWhere();
    void HandleKickedOutRoom(host::KickedOutRoomReason reason, std::string_view text = {});
    void HandleMatchTable(host::MatchTableResult result);
    void HandleQuitMatch(host::QuitMatchResult result);

    // The user's requests.
    void SendReady();
    // Another table after `delay` seconds (0: at the next frame). A second request while one is
    // pending replaces it: the pending timer is cancelled and the new delay counts from now.
    void SendMatchTable(double delay = 0);
    // A user who looks on leaves at once (it holds no seat to give up).
    void ExitGame();
    void ExitBox();
    void ExitMatch();

    // The room is a game box (ROOM_OPT_GAMEBOX_TABLE): no other table is offered there.
    bool IsGameBoxRoom() const;
    // The local user looks on at the table (in no chair, behind one).
    bool IsLookingOn() const { return _MySelf && _MySelf->InLookon(); }

    // The texts of the notices, by result (empty where the notice has no text of its own).
    // `shown` is false where the reaction shows no notice at all.
    static std::string_view SitDownText(host::SitDownResult result);
    static std::string_view KickedOutTableText(host::KickedOutTableReason reason, bool gameBoxRoom,
                                               bool& shown);
    static std::string_view KickedOutRoomText(host::KickedOutRoomReason reason, bool& shown);
    static std::string_view MatchTableText(host::MatchTableResult result);
    static std::string_view QuitMatchText(host::QuitMatchResult result);
    static std::string_view DismissText(host::GameDismissReason reason);

    host::RoomSession* _RoomSession = nullptr;
    std::unique_ptr<GameClient> _GameClient;
    host::GameRoomPtr _Room;
    host::GameTablePtr _Table;
    host::GameUserPtr _MySelf;
    int _UserChairCount = 0;
    bool _IsShowMessageBox = false;
    bool _IsMatchingTable = false;
    engine::TimerHandle _SchedulerMatchTable = 0;

private:
    bool IsMySelf(const host::GameUserPtr& user) const;
    void RefreshTable();
    void ShowEndingNotice(std::string_view text);
    void ShowConfirmation(std::string_view text, void (GameBaseController::*request)());
    void SendForceStandUp();
    void SendDismissBox();
    void DismissBoxUnlessPlaying();
    void SendQuitMatch();
    void FireMatchTable();
};

}  // namespace tuk
