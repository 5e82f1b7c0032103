/*
 * Turns the two event enums of the host interface into readable text. Each overload is a plain
 * switch from an enumerator to a literal spelled like the enumerator itself, and the argument's
 * type alone decides which overload runs. The returned views point at string literals, which live
 * as long as the program, so a caller may keep them without copying. Nothing is stored or
 * allocated, and a value without a case comes back as "?" instead of failing.
 */
#include "wire/HostEnums.h"

namespace host {

std::string_view ToString(GameFrameEventType type) {
    // With no default label, a compiler that warns about unhandled enumerators can point here when
    // one is added to the enum.
    switch (type) {
        case GameFrameEventType::EVENT_GAME_OPCODE:
            return "EVENT_GAME_OPCODE";
        case GameFrameEventType::EVENT_GAME_SCENE_OPCODE:
            return "EVENT_GAME_SCENE_OPCODE";
        case GameFrameEventType::FRAME_INIT_COMPLETE:
            return "FRAME_INIT_COMPLETE";
        case GameFrameEventType::EVENT_USER_COME:
            return "EVENT_USER_COME";
        case GameFrameEventType::EVENT_USER_LEFT:
            return "EVENT_USER_LEFT";
        case GameFrameEventType::EVENT_USER_SIT:
            return "EVENT_USER_SIT";
        case GameFrameEventType::EVENT_USER_READY:
            return "EVENT_USER_READY";
        case GameFrameEventType::EVENT_USER_PLAY:
            return "EVENT_USER_PLAY";
        case GameFrameEventType::EVENT_USER_OFFLINE:
            return "EVENT_USER_OFFLINE";
        case GameFrameEventType::EVENT_USER_RECONNECTED:
            return "EVENT_USER_RECONNECTED";
        case GameFrameEventType::EVENT_USER_UPDATE:
            return "EVENT_USER_UPDATE";
        case GameFrameEventType::EVENT_USER_CHAT:
            return "EVENT_USER_CHAT";
        case GameFrameEventType::EVENT_KICKED_BY_SYSTEM:
            return "EVENT_KICKED_BY_SYSTEM";
        case GameFrameEventType::EVENT_GAME_DISMISS:
            return "EVENT_GAME_DISMISS";
        case GameFrameEventType::EVENT_KICKED_BY_MASTER:
            return "EVENT_KICKED_BY_MASTER";
        case GameFrameEventType::EVENT_KICKED_BY_USER:
            return "EVENT_KICKED_BY_USER";
        case GameFrameEventType::EVENT_SAFE_STAND_UP:
            return "EVENT_SAFE_STAND_UP";
        case GameFrameEventType::EVENT_STAND_UP_REQ:
            return "EVENT_STAND_UP_REQ";
        case GameFrameEventType::EVENT_STAND_UP_ANS:
            return "EVENT_STAND_UP_ANS";
        case GameFrameEventType::EVENT_WEB_MSG:
            return "EVENT_WEB_MSG";
    }
    // Reached by a value that matches no enumerator, for instance 20 cast to the type, since the
    // named ones run from 0 to 19.
    return "?";
}

std::string_view ToString(RoomSessionEventType type) {
    switch (type) {
        case RoomSessionEventType::USER_SITDOWN:
            return "USER_SITDOWN";
        case RoomSessionEventType::EVENT_ROOM_MSG:
            return "EVENT_ROOM_MSG";
        case RoomSessionEventType::EVENT_TABLE_UPDATE:
            return "EVENT_TABLE_UPDATE";
        case RoomSessionEventType::EVENT_CONNECT_CLOSED:
            return "EVENT_CONNECT_CLOSED";
        case RoomSessionEventType::EVENT_LOGIN_OTHER_WHERE:
            return "EVENT_LOGIN_OTHER_WHERE";
        case RoomSessionEventType::EVENT_KICKED_OUT_ROOM:
            return "EVENT_KICKED_OUT_ROOM";
        case RoomSessionEventType::EVENT_MATCH_TABLE:
            return "EVENT_MATCH_TABLE";
        case RoomSessionEventType::EVENT_QUIT_MATCH:
            return "EVENT_QUIT_MATCH";
    }
    // The same fallback as for frame events; here the named values end at 7.
    return "?";
}

}  // namespace host
