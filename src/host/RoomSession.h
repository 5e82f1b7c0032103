// The room session: the client's standing in one room of the hall. It reports the results of
// sitting down and table matching, room messages and the hall's other notices to the script
// handlers registered with it, carries the room-level requests, and hands each game frame the
// FramePort through which the frame's own requests reach the hall.
//
// The hall derives from it and implements the requests; the handler table and the Raise... calls
// are shared by every implementation. Main thread only.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "host/GameRoom.h"
#include "host/GameTable.h"
#include "host/ScriptHandlers.h"
#include "wire/HostEnums.h"

namespace host {

class FramePort;
class GameFrame;

// A message of the room; shown by the client when its masked flags say popup or game.
struct RoomMessage {
    RoomMessageType type = RoomMessageType::MSG_TYPE_SYSTEM;
    uint32_t flags = MSG_FLAG_SHOW_NONE;
    std::string text;
};

// A kick out of the room; `text`, when not empty, replaces the client's own text for the reason.
struct KickedOutRoom {
    KickedOutRoomReason reason = KickedOutRoomReason::KICKED_OUT_ROOM_BYSYSTEM;
    std::string text;
};

class RoomSession {
public:
    using EventType = RoomSessionEventType;

    using NotifyHandler = std::function<void()>;
    using SitDownHandler = std::function<void(SitDownResult result)>;
    using RoomMessageHandler = std::function<void(const RoomMessage& message)>;
    using TableUpdateHandler = std::function<void(const GameTablePtr& table)>;
    using KickedOutRoomHandler = std::function<void(const KickedOutRoom& kick)>;
    using MatchTableHandler = std::function<void(MatchTableResult result)>;
    using QuitMatchHandler = std::function<void(QuitMatchResult result)>;

    using Handler = std::variant<NotifyHandler, SitDownHandler, RoomMessageHandler, TableUpdateHandler,
                                 KickedOutRoomHandler, MatchTableHandler, QuitMatchHandler>;
    enum class Shape : uint8_t {
        NOTIFY,
        SIT_DOWN,
        ROOM_MESSAGE,
        TABLE_UPDATE,
        KICKED_OUT_ROOM,
        MATCH_TABLE,
        QUIT_MATCH
    };

    static constexpr Shape ShapeOf(EventType type) {
        switch (type) {
            case EventType::USER_SITDOWN:
                return Shape::SIT_DOWN;
            case EventType::EVENT_ROOM_MSG:
                return Shape::ROOM_MESSAGE;
            case EventType::EVENT_TABLE_UPDATE:
                return Shape::TABLE_UPDATE;
            case EventType::EVENT_CONNECT_CLOSED:
            case EventType::EVENT_LOGIN_OTHER_WHERE:
                return Shape::NOTIFY;
            case EventType::EVENT_KICKED_OUT_ROOM:
                return Shape::KICKED_OUT_ROOM;
            case EventType::EVENT_MATCH_TABLE:
                return Shape::MATCH_TABLE;
            case EventType::EVENT_QUIT_MATCH:
                return Shape::QUIT_MATCH;
        }
        return Shape::NOTIFY;
    }

    RoomSession() = default;
    virtual ~RoomSession() = default;
    RoomSession(const RoomSession&) = delete;
    RoomSession& operator=(const RoomSession&) = delete;

    // As on the game frame: one handler per event, replaced by a later one, refused (logged,
    // false) when its shape does not fit the event; an empty function removes it.
    bool RegisterScriptHandler(EventType type, Handler handler);
    void RemoveScriptHandler(EventType type) { _handlers.clear(type); }
    bool HasScriptHandler(EventType type) const { return _handlers.has(type); }

    // nullptr while the session is in no room.
    virtual GameRoomPtr GetGameRoom() const = 0;
    // Asks the room to find the user a table; answered by EVENT_MATCH_TABLE and the user events.
    virtual void SendMatchTable() = 0;
    // Sits down; (INVALID_TABLE_ID, INVALID_CHAIR_ID, "") is "any free seat". Answered by USER_SITDOWN.
    virtual void SendSitdown(TableId tableId, ChairId chairId, std::string_view password) = 0;
    // Dismisses (the owner) or leaves (a member) the game box.
    virtual void SendDismissBox() = 0;
    // Looks on at a table without a seat, behind one of its chairs (kInvalidChairId: the first
    // chair taken): the onlooker sees what that chair's player sees, its hand only when the player
    // allows it. Answered by USER_SITDOWN and the user events; (kInvalidTableId, ...) stops looking
    // on. Refused to a user in a chair.
    virtual void SendLookOn(TableId tableId, ChairId chairId) = 0;
    // Whether the onlookers behind the user's chair may see its hand (not until the user says so);
    // a change during a round applies from the next one.
    virtual void SendLookonAllowed(bool allowed) = 0;

    // Called by GameFrame's constructor and destructor. The port stays valid until DetachFrame.
    // AttachFrame must not raise events on the frame: the frame's derived class is not built yet.
    virtual FramePort& AttachFrame(GameFrame& frame) = 0;
    virtual void DetachFrame(GameFrame& frame) noexcept = 0;

    // Called by the hall. Each returns true when a handler ran; as on the frame, a handler may
    // destroy the session's users, and exceptions pass through.
    bool RaiseSitDownResult(SitDownResult result);
    bool RaiseRoomMessage(const RoomMessage& message);
    bool RaiseTableUpdate(const GameTablePtr& table);
    bool RaiseConnectClosed();
    bool RaiseLoginOtherWhere();
    bool RaiseKickedOutRoom(const KickedOutRoom& kick);
    bool RaiseMatchTable(MatchTableResult result);
    bool RaiseQuitMatch(QuitMatchResult result);

private:
    template <Shape S, class... Args>
    bool raise(EventType type, Args&&... args) const {
        return _handlers.template call<static_cast<size_t>(S)>(type, std::forward<Args>(args)...);
    }

    detail::ScriptHandlers<EventType, Handler, kRoomSessionEventCount> _handlers;
};

}  // namespace host
