// Every enum and flag that crosses the host interface, in one place. The numbers are ours: the
// client compares only with the names, so the embedded hall, the game server and the client agree
// by including this header. Exceptions are the values that travel inside game messages
// (GameEndReason) and the message-box styles, whose numbers the client's own constants repeat.
#pragma once

#include <cstdint>
#include <string_view>

namespace host {

// Seat and table numbers. A chair id travels as an unsigned 16-bit field; 0xFFFF is "no chair".
using ChairId = uint16_t;
using TableId = uint16_t;
using UserId = uint32_t;
inline constexpr ChairId kInvalidChairId = 0xFFFF;
inline constexpr TableId kInvalidTableId = 0xFFFF;

// What a game frame tells its script handlers. The argument shape of each is fixed
// (see GameFrame::ShapeOf): packets, nothing, a user, a chat record, a reason, two users, a flag.
enum class GameFrameEventType : uint8_t {
    EVENT_GAME_OPCODE,        // a coded game message: packet
    EVENT_GAME_SCENE_OPCODE,  // the scene message: packet (GetGameScene already set)
    FRAME_INIT_COMPLETE,      // the frame's initial data is complete: nothing
    EVENT_USER_COME,          // user
    EVENT_USER_LEFT,          // user
    EVENT_USER_SIT,           // user
    EVENT_USER_READY,         // user
    EVENT_USER_PLAY,          // user
    EVENT_USER_OFFLINE,       // user
    EVENT_USER_RECONNECTED,   // user
    EVENT_USER_UPDATE,        // user
    EVENT_USER_CHAT,          // chat record (sendUser, msg)
    EVENT_KICKED_BY_SYSTEM,   // KickedOutTableReason
    EVENT_GAME_DISMISS,       // GameDismissReason
    EVENT_KICKED_BY_MASTER,   // the kicked user
    EVENT_KICKED_BY_USER,     // the kicked user, the kicker
    EVENT_SAFE_STAND_UP,      // success flag
    EVENT_STAND_UP_REQ,       // nothing
    EVENT_STAND_UP_ANS,       // nothing
    EVENT_WEB_MSG,            // nothing
};
inline constexpr int kGameFrameEventCount = static_cast<int>(GameFrameEventType::EVENT_WEB_MSG) + 1;

// What a room session tells its script handlers. The first three are the ones the table
// controller registers for; the rest carry the hall's other notices (link closed, login elsewhere,
// kick out of the room, matching and quit-match results).
enum class RoomSessionEventType : uint8_t {
    USER_SITDOWN,             // SitDownResult
    EVENT_ROOM_MSG,           // RoomMessage
    EVENT_TABLE_UPDATE,       // the table that changed
    EVENT_CONNECT_CLOSED,     // nothing
    EVENT_LOGIN_OTHER_WHERE,  // nothing
    EVENT_KICKED_OUT_ROOM,    // KickedOutRoom
    EVENT_MATCH_TABLE,        // MatchTableResult
    EVENT_QUIT_MATCH,         // QuitMatchResult
};
inline constexpr int kRoomSessionEventCount = static_cast<int>(RoomSessionEventType::EVENT_QUIT_MATCH) + 1;

// Room options, tested one at a time with GameRoom::HasRoomOption.
enum RoomOption : uint32_t {
    ROOM_OPT_SERVER_CTRL_SIT = 1u << 0,       // the server seats users: sit down "anywhere"
    ROOM_OPT_MATCH_TABLE_FOR_USER = 1u << 1,  // the room matches users to tables
    ROOM_OPT_GAMEBOX_TABLE = 1u << 2,         // a private room (game box) with an owner
};

enum class ScoreType : uint8_t {
    SCORE,   // plain points
    WEALTH,  // the room plays for coins
    MATCH,   // a match: match points
};

enum class MatchMode : uint8_t {
    MATCH_MODE_LOOP,      // rounds go on in a loop; a player cannot drop out while playing
    MATCH_MODE_KNOCKOUT,  // players are knocked out round by round
};

// The user states of the hall. Being offline is kept apart (GameUser::IsOffLine): a dropped
// player stays in the state it had.
enum class UserStatus : uint8_t { US_FREE, US_SIT, US_READY, US_PLAY, US_LOOKON };

// Why a round ended; travels as a UInt8 in the game-end message.
enum GameEndReason : uint8_t {
    GER_NORMAL = 0,
    GER_USER_LEFT = 1,
    GER_DISMISS = 2,
};

enum class SitDownResult : uint8_t {
    SIT_DOWN_ERR_SUCCESS,
    SIT_DOWN_ERR_FAILED,
    SIT_DOWN_ERR_CHAIR_OCCUPIED,
    SIT_DOWN_ERR_GAME_ALREADY_START,
    SIT_DOWN_ERR_NOT_FIT_ROOMSCORE,
    SIT_DOWN_ERR_TABLEPASS_WRONG,
    SIT_DOWN_ERR_USER_FLEERATE_TOO_HIGH,
    SIT_DOWN_ERR_USER_WINRATE_TOO_LOW,
    SIT_DOWN_ERR_USER_SCORE_TOO_HIGH,
    SIT_DOWN_ERR_USER_SCORE_TOO_LOW,
    SIT_DOWN_ERR_USER_IP_NOTFIT,
    SIT_DOWN_ERR_YOUR_FLEERATE_TOO_HIGH,
    SIT_DOWN_ERR_YOUR_WINRATE_TOO_LOW,
    SIT_DOWN_ERR_YOUR_SCORE_TOO_HIGH,
    SIT_DOWN_ERR_YOUR_SCORE_TOO_LOW,
    SIT_DOWN_ERR_YOUR_IP_NOTFIT,
    SIT_DOWN_ERR_NOTFIT_TABLE_SCORE,
    SIT_DOWN_ERR_NOTFIT_TABLE_IP,
    SIT_DOWN_ERR_NOTFIT_TABLE_BREAKRATE,
    SIT_DOWN_ERR_NOT_ALLOWED,
    SIT_DOWN_ERR_NO_CHAIR,
    SIT_DOWN_ERR_NOT_FIT_ROOMROUND,
    SIT_DOWN_ERR_TABLE_PLAYER_FULL,
    SIT_DOWN_ERR_TABLE_LOCKED,
    SIT_DOWN_ERR_PARTY_MEMBER_ERROR,
    SIT_DOWN_ERR_PARTY_CHAIR_NOT_ENOUGH,
    SIT_DOWN_ERR_NO_PLAY_WEALTH_RIGHT,
    SIT_DOWN_ERR_NO_TABLE,
    SIT_DOWN_ERR_NO_PLAY_RIGHT,
    SIT_DOWN_ERR_NEED_VIP,
    SIT_DOWN_ERR_TABLE_NOT_EXIST,
    SIT_DOWN_ERR_YOUR_IN_BLACK_LIST,
};

enum class KickedOutTableReason : uint8_t {
    KICKED_OUT_TABLE_LESSTHANROOMMINSCORE,
    KICKED_OUT_TABLE_GREATERTHANROOMMAXSCORE,
    KICKED_OUT_TABLE_LOCK_WEALTH_FAILURE,
    KICKED_OUT_TABLE_PLAYER_LEFT,
    KICKED_OUT_TABLE_MIN_ROUND_COMPLETED,
    KICKED_OUT_TABLE_LESSTHANROOMMINROUND,
    KICKED_OUT_TABLE_GREATERTHANROOMMAXROUND,
    KICKED_OUT_TABLE_LESSTHANTABLEMINSCORE,
    KICKED_OUT_TABLE_GREATERTHANTABLEMAXSCORE,
    KICKED_OUT_TABLE_HAS_PARTY_MEMBER_CANNOT_SIT,
    KICKED_OUT_TABLE_NO_PLAY_WEALTH_RIGHT,
    KICKED_OUT_TABLE_NO_PLAY_RIGHT,
    KICKED_OUT_TABLE_LONG_TIME_NO_GAME,
    KICKED_OUT_TABLE_ROOM_CLOSED,
    KICKED_OUT_TABLE_UNKNOWN,
    KICKED_OUT_TABLE_BOX_PREDISMISS,
    KICKED_OUT_TABLE_BY_SYSTEM,  // a plain system kick, with no reason of its own
};

enum class KickedOutRoomReason : uint8_t {
    KICKED_OUT_ROOM_BYSYSTEM,
    KICKED_OUT_ROOM_BYMASTER,
    KICKED_OUT_ROOM_NOT_MEET_SETTING,
    KICKED_OUT_ROOM_NOT_TEAM_MEMBER,
    KICKED_OUT_ROOM_NOT_SPECIFIC_TEAM,
    KICKED_OUT_ROOM_FLEE,
    KICKED_OUT_ROOM_CUSTOM,
};

enum class MatchTableResult : uint8_t {
    MATCH_TABLE_ERR_SUCCESS,
    MATCH_TABLE_ERR_NOT_FIT_ROOMSCORE,
    MATCH_TABLE_ERR_NO_TABLE,
    MATCH_TABLE_ERR_NOT_FIT_ROOMROUND,
    MATCH_TABLE_ERR_NO_PLAY_WEALTH_RIGHT,
    MATCH_TABLE_ERR_NO_PLAY_RIGHT,
    MATCH_TABLE_ERR_FAILED,
};

enum class QuitMatchResult : uint8_t {
    QUIT_MATCH_ERR_SUCCESS,
    QUIT_MATCH_ERR_NOT_ALLOW,
    QUIT_MATCH_ERR_MATCHING,
    QUIT_MATCH_ERR_FAILED,
};

enum class GameDismissReason : uint8_t {
    GAME_DISMISS_ALLAGREE,
    GAME_DISMISS_MASTER,
    GAME_DISMISS_SYSTEM,
    GAME_DISMISS_BOX_FINISHED,  // a game box played all its rounds
};

// Show flags of a room message. The low nibble says where a message is shown; it is one value,
// not a set of bits, so it is compared after masking with MSG_FLAG_SHOWMASK.
enum MessageFlag : uint32_t {
    MSG_FLAG_SHOW_NONE = 0x0,
    MSG_FLAG_SHOW_CHAT = 0x1,   // the hall's chat box only
    MSG_FLAG_SHOW_POPUP = 0x2,  // a pop-up box
    MSG_FLAG_SHOW_GAME = 0x3,   // inside the running game
    MSG_FLAG_SHOWMASK = 0xF,
    MSG_FLAG_URGENT = 0x10,  // outside the mask: never changes where a message goes
};

// Room message types; the table client does not look at them.
enum class RoomMessageType : uint8_t { MSG_TYPE_SYSTEM, MSG_TYPE_ROOM, MSG_TYPE_ADMIN };

// Message-box styles and results. The client's own constants carry the same numbers.
inline constexpr uint32_t MSGBOX_TYPE_MASK = 0x0000000F;
inline constexpr uint32_t MSGBOX_DEF_MASK = 0x00000F00;
inline constexpr uint32_t MSGBOX_TYPE_OK = 0x00000001;
inline constexpr uint32_t MSGBOX_TYPE_OK_CANCEL = 0x00000002;
inline constexpr uint32_t MSGBOX_DEFBUTTON1 = 0x00000100;
inline constexpr uint32_t MSGBOX_DEFBUTTON2 = 0x00000200;
inline constexpr uint32_t MSGBOX_NO_LAYER_COLOR = 0x00010000;
inline constexpr int MSGBOX_RESULT_NONE = 0;  // not answered yet
inline constexpr int MSGBOX_RESULT_OK = 1;
inline constexpr int MSGBOX_RESULT_CANCEL = 2;

// Text encodings a ByteArchive can be bound with. Game messages carry no text; the encoding is
// kept for the hall's own messages.
enum class TextEncoding : uint8_t { ENCODE_UTF8, ENCODE_GB2312 };

// Names for logs and tests.
std::string_view ToString(GameFrameEventType type);
std::string_view ToString(RoomSessionEventType type);

}  // namespace host
