// The game frame: the table client's connection to its table, and the base class of the client's
// game client. The frame carries game messages both ways, reports users and table notices to the
// script handlers registered with it, and forwards the client's requests to the hall.
//
// The frame is built on a room session. Its requests go to the FramePort that the session hands
// out when the frame attaches; the hall raises events on the frame with the Raise... calls. Every
// call and every handler runs on the main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "host/GameTable.h"
#include "host/GameUser.h"
#include "host/ScriptHandlers.h"
#include "wire/ClientPacket.h"
#include "wire/HostEnums.h"

namespace host {

class RoomSession;

// A chat line as the hall delivers it.
struct UserChat {
    GameUserPtr sendUser;
    std::string msg;
};

// The hall's side of one game frame: what the frame's requests turn into.
class FramePort {
public:
    virtual ~FramePort() = default;

    virtual GameUserPtr GetMyself() const = 0;
    // The local user's chair, kInvalidChairId without one (or without a user): asked on nearly
    // every message, so a port that keeps its user at hand answers without handing out a share.
    virtual ChairId GetMyselfChairId() const {
        const GameUserPtr me = GetMyself();
        return me ? me->GetChairId() : kInvalidChairId;
    }
    // nullptr until the local user is at a table.
    virtual GameTablePtr GetTable() const = 0;
    virtual bool IsAllowedLookon() const = 0;
    // Asks for the table's state; answered by a scene message, then FRAME_INIT_COMPLETE.
    virtual void SendFrameInit(bool lookon) = 0;
    virtual void SendGamePacket(const ClientPacket& packet) = 0;
    virtual void SendGetReady() = 0;
    // receiver 0 is the whole table; style 0 is a plain line.
    virtual void SendUserChat(int receiver, std::string_view text, int style) = 0;
    virtual void SendQuitMatch() = 0;
    virtual void SendForceStandUp() = 0;
    // The owner of a game box; 0 in other rooms.
    virtual UserId GetOwnerUserId() const = 0;
    // The game box's round, 1 for the first; 0 in other rooms.
    virtual uint32_t GetCurrentRound() const = 0;
};

class GameFrame {
public:
    using EventType = GameFrameEventType;

    using NotifyHandler = std::function<void()>;
    using PacketHandler = std::function<void(const ServerPacket& packet)>;
    using UserHandler = std::function<void(const GameUserPtr& user)>;
    using ChatHandler = std::function<void(const UserChat& chat)>;
    using KickedBySystemHandler = std::function<void(KickedOutTableReason reason)>;
    using DismissHandler = std::function<void(GameDismissReason reason)>;
    using KickedByUserHandler = std::function<void(const GameUserPtr& kicked, const GameUserPtr& kicker)>;
    using SafeStandUpHandler = std::function<void(bool success)>;

    // One alternative per argument shape; Shape names them in the same order. A lambda picks its
    // alternative by its parameter list, so a generic lambda (auto parameters) is ambiguous: give
    // the parameter types.
    using Handler =
        std::variant<NotifyHandler, PacketHandler, UserHandler, ChatHandler, KickedBySystemHandler,
                     DismissHandler, KickedByUserHandler, SafeStandUpHandler>;
    enum class Shape : uint8_t {
        NOTIFY,
        PACKET,
        USER,
        CHAT,
        KICKED_BY_SYSTEM,
        DISMISS,
        KICKED_BY_USER,
        SAFE_STAND_UP
    };

    // The shape of the handler that an event takes.
    static constexpr Shape ShapeOf(EventType type) {
        switch (type) {
            case EventType::EVENT_GAME_OPCODE:
            case EventType::EVENT_GAME_SCENE_OPCODE:
                return Shape::PACKET;
            case EventType::EVENT_USER_COME:
            case EventType::EVENT_USER_LEFT:
            case EventType::EVENT_USER_SIT:
            case EventType::EVENT_USER_READY:
            case EventType::EVENT_USER_PLAY:
            case EventType::EVENT_USER_OFFLINE:
            case EventType::EVENT_USER_RECONNECTED:
            case EventType::EVENT_USER_UPDATE:
            case EventType::EVENT_KICKED_BY_MASTER:
                return Shape::USER;
            case EventType::EVENT_USER_CHAT:
                return Shape::CHAT;
            case EventType::EVENT_KICKED_BY_SYSTEM:
                return Shape::KICKED_BY_SYSTEM;
            case EventType::EVENT_GAME_DISMISS:
                return Shape::DISMISS;
            case EventType::EVENT_KICKED_BY_USER:
                return Shape::KICKED_BY_USER;
            case EventType::EVENT_SAFE_STAND_UP:
                return Shape::SAFE_STAND_UP;
            case EventType::FRAME_INIT_COMPLETE:
            case EventType::EVENT_STAND_UP_REQ:
            case EventType::EVENT_STAND_UP_ANS:
            case EventType::EVENT_WEB_MSG:
                return Shape::NOTIFY;
        }
        return Shape::NOTIFY;
    }

    // Attaches to the session, which must outlive the frame.
    explicit GameFrame(RoomSession& session);
    virtual ~GameFrame();
    GameFrame(const GameFrame&) = delete;
    GameFrame& operator=(const GameFrame&) = delete;

    // Sets the one handler of `type`, replacing an earlier one; an empty function removes it.
    // A handler whose shape does not fit the event is refused: logged, false, nothing stored.
    //   frame.RegisterScriptHandler(EventType::EVENT_USER_COME,
    //                               [this](const host::GameUserPtr& user) { HandleUserCome(user); });
    bool RegisterScriptHandler(EventType type, Handler handler);
    void RemoveScriptHandler(EventType type) { _handlers.clear(type); }
    bool HasScriptHandler(EventType type) const { return _handlers.has(type); }

    // Requests and state, forwarded to the hall.
    GameUserPtr GetMyself() const { return _port->GetMyself(); }
    ChairId GetMyselfChairId() const { return _port->GetMyselfChairId(); }
    GameTablePtr GetTable() const { return _port->GetTable(); }
    bool IsAllowedLookon() const { return _port->IsAllowedLookon(); }
    void SendFrameInit(bool lookon) { _port->SendFrameInit(lookon); }
    void SendGamePacket(const ClientPacket& packet) { _port->SendGamePacket(packet); }
    void SendGetReady() { _port->SendGetReady(); }
    void SendUserChat(int receiver, std::string_view text, int style) {
        _port->SendUserChat(receiver, text, style);
    }
    void SendQuitMatch() { _port->SendQuitMatch(); }
    void SendForceStandUp() { _port->SendForceStandUp(); }
    UserId GetOwnerUserId() const { return _port->GetOwnerUserId(); }
    uint32_t GetCurrentRound() const { return _port->GetCurrentRound(); }

    // The game scene code (0 free ... 3 play), kept by the frame. The hall sets it before it
    // hands over a scene message; the client sets it as the round moves on.
    uint8_t GetGameScene() const { return _gameScene; }
    void SetGameScene(uint8_t scene) { _gameScene = scene; }

    RoomSession& GetRoomSession() const { return _session; }

    // Called by the hall. Each returns true when a handler ran. A handler may destroy the frame;
    // nothing of the frame is touched after the handler returns. Exceptions from handlers pass
    // through to the caller.
    bool RaiseGamePacket(const ServerPacket& packet);
    bool RaiseGameScene(uint8_t scene, const ServerPacket& packet);
    bool RaiseNotify(EventType type);  // FRAME_INIT_COMPLETE and the other events without arguments
    bool RaiseUser(EventType type, const GameUserPtr& user);
    bool RaiseUserChat(const UserChat& chat);
    bool RaiseKickedBySystem(KickedOutTableReason reason);
    bool RaiseGameDismiss(GameDismissReason reason);
    bool RaiseKickedByUser(const GameUserPtr& kicked, const GameUserPtr& kicker);
    bool RaiseSafeStandUp(bool success);

private:
    template <Shape S, class... Args>
    bool raise(EventType type, Args&&... args);

    RoomSession& _session;
    FramePort* _port;
    uint8_t _gameScene = 0;
    detail::ScriptHandlers<EventType, Handler, kGameFrameEventCount> _handlers;
};

}  // namespace host
