// The frames of the network link between a table client and `tuk server`: what travels on the
// TCP stream, both ways. A frame is a 32-bit little-endian payload length and a payload: one
// message type byte and its fields, little-endian, back to back (docs/network.md gives every
// frame byte by byte). The messages are the hall's session messages (requests of a client's room
// session and game frame; deliveries of users, the table, chat, kicks, results, notices) and the
// game messages exactly as the in-process link carries them, plus a handshake.
//
// Decoding is strict: a length over kMaxFrameBytes, a payload too short or too long for its type,
// an unknown type, a value outside its enum or a text over its limit is a DecodeError with a
// reason, and the reader stops; the connection that sent it is closed. Encoding never produces a
// frame the decoder refuses (texts are cut to their limits at a character boundary).
//
// Each message's fields are listed once, in FrameFields.h; Frames.cpp writes, reads and names
// the messages from that list. None of them knows anything of sockets: the fuzz target and the
// tests use them alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "host/GameUser.h"
#include "host/RoomSession.h"
#include "wire/ClientPacket.h"
#include "wire/HostEnums.h"

namespace net {

inline constexpr uint16_t kProtocolVersion = 5;
// The largest payload: a game message of the largest body and its head fit.
inline constexpr size_t kMaxFrameBytes = 65600;
inline constexpr size_t kLengthBytes = 4;
// Text limits, in bytes of UTF-8.
inline constexpr size_t kMaxNickBytes = 32;
inline constexpr size_t kMaxFaceBytes = 64;
inline constexpr size_t kMaxPasswordBytes = 64;
// An account's secret (any bytes: a random one the client keeps, or a password a person types).
inline constexpr size_t kMaxSecretBytes = 128;
inline constexpr size_t kMaxChatBytes = 512;
inline constexpr size_t kMaxTextBytes = 1024;
// Users in one table sync: five players and the lookers.
inline constexpr size_t kMaxSyncUsers = 64;
// A game box's option string, and the players a box summary lists.
inline constexpr size_t kMaxBoxOptionsBytes = 256;
inline constexpr size_t kMaxSummaryPlayers = 16;
// A server's address as it advertises it, and the servers one SERVERS delivery lists.
inline constexpr size_t kMaxAddressBytes = 255;
inline constexpr size_t kMaxServers = 64;
// Tables one list of tables to look on at names.
inline constexpr size_t kMaxListedTables = 32;

using Token = std::array<uint8_t, 16>;

// Message type bytes. Requests (client to server) below 0x80, deliveries from 0x80.
enum class MsgType : uint8_t {
    HELLO = 0x01,
    HEARTBEAT = 0x02,  // either way: a link that had nothing else to send is alive
    SIT_DOWN = 0x10,
    MATCH_TABLE = 0x11,
    READY = 0x12,
    CHAT = 0x13,
    FORCE_STAND_UP = 0x14,
    QUIT_MATCH = 0x15,
    DISMISS_BOX = 0x16,
    FRAME_INIT = 0x17,
    GAME_UP = 0x18,
    ENTER_ROOM = 0x19,
    LEAVE_ROOM = 0x1A,
    CREATE_BOX = 0x1B,
    LOOK_ON = 0x1F,
    LOOKON_ALLOWED = 0x20,
    LIST_TABLES = 0x21,

    WELCOME = 0x80,
    REFUSED = 0x81,
    TABLE_SYNC = 0x82,
    USER_EVENT = 0x83,
    USER_CHAT = 0x84,
    KICKED_BY_USER = 0x85,
    KICKED_BY_SYSTEM = 0x86,
    GAME_DISMISS = 0x87,
    SAFE_STAND_UP = 0x88,
    FRAME_NOTIFY = 0x89,
    GAME_DOWN = 0x8A,
    GAME_SCENE = 0x8B,
    SIT_DOWN_RESULT = 0x8C,
    ROOM_MESSAGE = 0x8D,
    MATCH_TABLE_RESULT = 0x8E,
    QUIT_MATCH_RESULT = 0x8F,
    KICKED_OUT_ROOM = 0x90,
    SESSION_NOTICE = 0x91,
    BOX_ROUND = 0x92,
    ROOM_WELCOME = 0x93,
    HALL_FIGURES = 0x94,
    BOX_ANSWER = 0x95,
    BOX_SUMMARY = 0x96,
    REDIRECT = 0x97,
    HALL_ONLINE = 0x98,
    SERVERS = 0x99,
    LOOKON_SHOWN = 0x9B,
    TABLE_LIST = 0x9C,
};

// The rooms of the hall a connection can enter.
enum class RoomKindWire : uint8_t { ORDINARY = 0, MATCH = 1, BOX = 2 };
inline constexpr uint8_t kRoomKindCount = 3;

// Why the server refused a handshake (or a connection).
enum class RefuseReason : uint8_t {
    VERSION = 0,   // another protocol version
    BAD_NICK = 1,  // empty once cleaned
    NICK_IN_USE = 2,
    BAD_TOKEN = 3,      // a reconnect with a token the server did not give that user
    FULL = 4,           // the server's connection limit
    EXPIRED = 5,        // a reconnect after the user's seat was given up
    BAD_SECRET = 6,     // the nickname's account has another secret (or the hello carried none)
    SLOW_DOWN = 7,      // too many failed logins from the address or for the nickname: wait
    ADDRESS_LIMIT = 8,  // the server holds its limit of connections from the peer's address
};
inline constexpr uint8_t kRefuseReasonCount = 9;

// A user as a delivery describes it: the record and the table it is at (as the receiving
// session sees it: kInvalidTableId unless the user is the receiver or sits at its table).
struct UserWire {
    host::GameUserInfo info;
    host::TableId table = host::kInvalidTableId;
    bool operator==(const UserWire& o) const;
};

// Sent by either end when it has sent nothing else for a while; no fields. The receiving
// Connection takes it in, its owner never sees it.
struct Heartbeat {};

// --- requests
struct Hello {
    uint16_t version = kProtocolVersion;
    std::string nick;
    Token token{};  // all zero: a new login
    // The account's secret: the first login of a nickname sets it, later ones must give it.
    std::string secret{};
};
struct SitDown {
    host::TableId table = host::kInvalidTableId;
    host::ChairId chair = host::kInvalidChairId;
    std::string password;
};
struct MatchTable {};
struct Ready {};
struct Chat {
    int32_t receiver = 0;
    int32_t style = 0;
    std::string text;
};
struct ForceStandUp {};
struct QuitMatch {};
struct DismissBox {};
struct FrameInit {
    bool lookon = false;
};
// A game message of the client, with the chair the client sends it from (its own).
struct GameUp {
    host::ChairId chair = host::kInvalidChairId;
    uint16_t mainOpcode = 0;
    uint16_t route = 0;
    uint16_t code = 0;
    std::vector<uint8_t> body;
};

// Into a room from the hall: the ordinary or match room, or the game box of that number.
struct EnterRoom {
    RoomKindWire kind = RoomKindWire::ORDINARY;
    uint32_t box = 0;  // 0 unless kind is BOX
};
// Out of the room, back to the hall.
struct LeaveRoom {};
// A game box of the user's own, paid with its room cards (the room-creation dialog's request).
struct CreateBox {
    int32_t game = 0;
    int32_t rounds = 0;
    int32_t baseScore = 0;
    std::string options;
    int32_t duration = 0;
    int32_t payRule = 0;
};

// Looks on at a table of the room, behind a chair (kInvalidChairId: the first taken one);
// table kInvalidTableId stops looking on. Answered by SIT_DOWN_RESULT and the user events.
struct LookOn {
    host::TableId table = host::kInvalidTableId;
    host::ChairId chair = host::kInvalidChairId;
};
// Whether the user's lookers may see its hand.
struct LookonAllowed {
    bool allowed = false;
};
// Asks for the room's tables to look on at: answered by TABLE_LIST.
struct ListTables {};

// --- deliveries
// The login is accepted: the connection is in the hall (HALL_FIGURES follows) or, back after a
// drop, in the room it was in (ROOM_WELCOME and TABLE_SYNC follow).
struct Welcome {
    uint16_t version = kProtocolVersion;
    host::UserId user = 0;
    Token token{};
    bool inRoom = false;
};
// The room the connection is in from now on, as its game room shows it.
struct RoomWelcome {
    RoomKindWire kind = RoomKindWire::ORDINARY;
    uint32_t box = 0;
    uint32_t roomOptions = 0;
    host::ScoreType scoreType = host::ScoreType::SCORE;
    bool hasMatch = false;
    host::MatchMode matchMode = host::MatchMode::MATCH_MODE_KNOCKOUT;
    host::UserId boxOwner = 0;
    uint32_t boxRound = 0;
    std::string boxOptions;
    uint32_t boxRounds = 0;  // the box's rounds in all
};
// The user's own figures as the hall shows them: after the welcome in the hall, after leaving a
// room, after a box is paid for.
struct HallFigures {
    std::string nick;
    int32_t faceId = 0;
    std::string customFace;
    int64_t score = 0;
    int64_t wealth = 0;
    uint32_t wonRounds = 0;
    uint32_t lostRounds = 0;
    double fleeRate = 0;  // per cent, carried in hundredths
    uint32_t roomCards = 0;
};
// The answer to CREATE_BOX, or to ENTER_ROOM of a box: the box's number (its ROOM_WELCOME
// follows), or 0 and the refusal's text.
struct BoxAnswer {
    uint32_t box = 0;
    std::string text;
};
// A game box that played its rounds, as the user leaves it: the rounds and each player's total.
struct BoxSummary {
    struct Line {
        std::string nick;
        int64_t total = 0;
    };
    uint32_t box = 0;
    uint32_t rounds = 0;
    std::vector<Line> players;
};
// The answer to ENTER_ROOM of a box another server sharing this one's record holds: that
// server's address (HOST:PORT, as its directory has it) and the box's number, in place of a
// refusal. The client logs in there and enters the box.
struct Redirect {
    std::string address;
    uint32_t box = 0;
};
// The people online on every server of the hall (this one's alone without a shared record), to
// a connection in the hall: after its figures, and again when the count changes.
struct HallOnline {
    uint32_t online = 0;
    // How strong this server's bots play: 1 easy, 2 strong (host::local::BotLevel + 1); 0 unsaid.
    uint8_t bots = 0;
};
// The other servers of the hall (sharing this one's record), by the addresses they advertise:
// where a client goes on when this server is gone. At the welcome, and when the list changes.
struct ServerList {
    std::vector<std::string> addresses;
};
struct Refused {
    RefuseReason reason = RefuseReason::VERSION;
    std::string text;
};
struct TableSync {
    host::TableId table = host::kInvalidTableId;  // none: the user is at no table
    std::vector<UserWire> users;
};
struct UserEvent {
    host::GameFrameEventType type = host::GameFrameEventType::EVENT_USER_COME;  // a user event
    UserWire user;
};
struct UserChatDown {
    UserWire sender;
    std::string text;
};
struct KickedByUser {
    UserWire kicked;
    UserWire kicker;
};
struct KickedBySystem {
    host::KickedOutTableReason reason = host::KickedOutTableReason::KICKED_OUT_TABLE_BY_SYSTEM;
};
struct GameDismiss {
    host::GameDismissReason reason = host::GameDismissReason::GAME_DISMISS_SYSTEM;
};
struct SafeStandUp {
    bool success = false;
};
// FRAME_INIT_COMPLETE, EVENT_STAND_UP_REQ, EVENT_STAND_UP_ANS or EVENT_WEB_MSG.
struct FrameNotify {
    host::GameFrameEventType type = host::GameFrameEventType::FRAME_INIT_COMPLETE;
};
struct GameDown {
    uint16_t code = 0;
    std::vector<uint8_t> body;
};
struct GameScene {
    uint8_t scene = 0;
    uint16_t code = 0;
    std::vector<uint8_t> body;
};
struct SitDownAnswer {
    host::SitDownResult result = host::SitDownResult::SIT_DOWN_ERR_SUCCESS;
};
struct RoomMessageDown {
    host::RoomMessage message;
};
struct MatchTableAnswer {
    host::MatchTableResult result = host::MatchTableResult::MATCH_TABLE_ERR_SUCCESS;
};
struct QuitMatchAnswer {
    host::QuitMatchResult result = host::QuitMatchResult::QUIT_MATCH_ERR_SUCCESS;
};
struct KickedOutRoomDown {
    host::KickedOutRoom kick;
};
// EVENT_CONNECT_CLOSED or EVENT_LOGIN_OTHER_WHERE.
struct SessionNotice {
    host::RoomSessionEventType type = host::RoomSessionEventType::EVENT_CONNECT_CLOSED;
};
struct BoxRound {
    uint32_t round = 0;
};
// To a looker: the player it looks on at shows it its hand (the frame's IsAllowedLookon).
struct LookonShown {
    bool shown = false;
};
// The room's tables someone sits at, the ones being played first.
struct TableList {
    struct Entry {
        host::TableId table = host::kInvalidTableId;
        bool playing = false;
        uint16_t lookers = 0;
        std::array<std::string, 5> players;  // nicknames, "" for an empty chair
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> tables;
};

using Message = std::variant<Hello, SitDown, MatchTable, Ready, Chat, ForceStandUp, QuitMatch, DismissBox,
                             FrameInit, GameUp, EnterRoom, LeaveRoom, CreateBox, Welcome, Refused, TableSync,
                             UserEvent, UserChatDown, KickedByUser, KickedBySystem, GameDismiss, SafeStandUp,
                             FrameNotify, GameDown, GameScene, SitDownAnswer, RoomMessageDown,
                             MatchTableAnswer, QuitMatchAnswer, KickedOutRoomDown, SessionNotice, BoxRound,
                             RoomWelcome, HallFigures, BoxAnswer, BoxSummary, Redirect, HallOnline, LookOn,
                             LookonAllowed, ListTables, LookonShown, TableList, Heartbeat, ServerList>;

MsgType TypeOf(const Message& message);
// A request (client to server); the others are deliveries. HEARTBEAT goes both ways: it counts
// as a request.
bool IsRequest(const Message& message);
const char* Name(MsgType type);

// The whole frame: length and payload.
std::vector<uint8_t> Encode(const Message& message);
// Appends the frame to `out`.
void EncodeTo(const Message& message, std::vector<uint8_t>& out);

struct DecodeError {
    std::string reason;
};
using DecodeResult = std::variant<Message, DecodeError>;
// One payload (type byte and fields, without the length).
DecodeResult DecodePayload(std::span<const uint8_t> payload);

// Cuts a stream into frames. Feed it bytes as they arrive, then take frames until it has none.
// After an error it yields nothing more.
class FrameReader {
public:
    void Feed(std::span<const uint8_t> bytes);
    // A message, an error, or nothing (wait for more bytes).
    std::optional<DecodeResult> Next();
    bool Failed() const { return _failed; }
    size_t Buffered() const { return _buffer.size() - _offset; }

private:
    std::vector<uint8_t> _buffer;
    size_t _offset = 0;
    bool _failed = false;
};

// Text as a delivery or a request may carry it: bytes below 0x20 and 0x7F dropped, invalid
// UTF-8 dropped, cut to `maxBytes` at a character boundary.
std::string CleanText(std::string_view text, size_t maxBytes);
// A nickname: cleaned text without leading and trailing spaces, at most kMaxNickBytes.
std::string CleanNick(std::string_view nick);

}  // namespace net
