#include "net/Frames.h"

#include <fmt/format.h>

#include <cmath>
#include <cstring>
#include <stdexcept>

namespace net {

namespace {

// The type byte of each alternative of Message, in the variant's order.
constexpr std::array<MsgType, std::variant_size_v<Message>> kTypes = {
    MsgType::HELLO,
    MsgType::SIT_DOWN,
    MsgType::MATCH_TABLE,
    MsgType::READY,
    MsgType::CHAT,
    MsgType::FORCE_STAND_UP,
    MsgType::QUIT_MATCH,
    MsgType::DISMISS_BOX,
    MsgType::FRAME_INIT,
    MsgType::GAME_UP,
    MsgType::ENTER_ROOM,
    MsgType::LEAVE_ROOM,
    MsgType::CREATE_BOX,
    MsgType::WELCOME,
    MsgType::REFUSED,
    MsgType::TABLE_SYNC,
    MsgType::USER_EVENT,
    MsgType::USER_CHAT,
    MsgType::KICKED_BY_USER,
    MsgType::KICKED_BY_SYSTEM,
    MsgType::GAME_DISMISS,
    MsgType::SAFE_STAND_UP,
    MsgType::FRAME_NOTIFY,
    MsgType::GAME_DOWN,
    MsgType::GAME_SCENE,
    MsgType::SIT_DOWN_RESULT,
    MsgType::ROOM_MESSAGE,
    MsgType::MATCH_TABLE_RESULT,
    MsgType::QUIT_MATCH_RESULT,
    MsgType::KICKED_OUT_ROOM,
    MsgType::SESSION_NOTICE,
    MsgType::BOX_ROUND,
    MsgType::ROOM_WELCOME,
    MsgType::HALL_FIGURES,
    MsgType::BOX_ANSWER,
    MsgType::BOX_SUMMARY,
    MsgType::HEARTBEAT,
};

// A fault in a payload, thrown by the reader and turned into a DecodeError.
struct Bad : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Writer {
public:
    explicit Writer(std::vector<uint8_t>& out) : _out(out) {}
    void u8(uint8_t v) { _out.push_back(v); }
    void u16(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void i32(int32_t v) { u32(static_cast<uint32_t>(v)); }
    void i64(int64_t v) {
        const auto u = static_cast<uint64_t>(v);
        u32(static_cast<uint32_t>(u));
        u32(static_cast<uint32_t>(u >> 32));
    }
    void boolean(bool v) { u8(v ? 1 : 0); }
    void bytes(std::span<const uint8_t> b) { _out.insert(_out.end(), b.begin(), b.end()); }
    // Texts are cut to their limit so that the frame is one the reader takes.
    void str8(std::string_view s, size_t limit) {
        const std::string t = CleanText(s, std::min<size_t>(limit, 0xFF));
        u8(static_cast<uint8_t>(t.size()));
        bytes({reinterpret_cast<const uint8_t*>(t.data()), t.size()});
    }
    void str16(std::string_view s, size_t limit) {
        const std::string t = CleanText(s, std::min<size_t>(limit, 0xFFFF));
        u16(static_cast<uint16_t>(t.size()));
        bytes({reinterpret_cast<const uint8_t*>(t.data()), t.size()});
    }
    // Raw bytes with a one-byte count (a secret: never cleaned, only cut to its limit).
    void bytes8(std::string_view s, size_t limit) {
        const size_t n = std::min({s.size(), limit, size_t{0xFF}});
        u8(static_cast<uint8_t>(n));
        bytes({reinterpret_cast<const uint8_t*>(s.data()), n});
    }
    void token(const Token& t) { bytes(t); }

private:
    std::vector<uint8_t>& _out;
};

class Reader {
public:
    explicit Reader(std::span<const uint8_t> in) : _in(in) {}
    uint8_t u8() {
        need(1, "a byte");
        return _in[_pos++];
    }
    uint16_t u16() {
        need(2, "a 16-bit field");
        uint16_t v = static_cast<uint16_t>(_in[_pos] | (_in[_pos + 1] << 8));
        _pos += 2;
        return v;
    }
    uint32_t u32() {
        const uint32_t lo = u16();
        const uint32_t hi = u16();
        return lo | (hi << 16);
    }
    int32_t i32() { return static_cast<int32_t>(u32()); }
    int64_t i64() {
        const uint64_t lo = u32();
        const uint64_t hi = u32();
        return static_cast<int64_t>(lo | (hi << 32));
    }
    bool boolean(const char* what) {
        const uint8_t b = u8();
        if (b > 1) throw Bad(fmt::format("{} is {}, not 0 or 1", what, b));
        return b == 1;
    }
    template <class E>
    E enumeration(uint8_t last, const char* what) {
        const uint8_t b = u8();
        if (b > last) throw Bad(fmt::format("{} {} is outside 0..{}", what, b, last));
        return static_cast<E>(b);
    }
    std::string str8(size_t limit, const char* what) { return text(u8(), limit, what); }
    std::string str16(size_t limit, const char* what) { return text(u16(), limit, what); }
    Token token() {
        need(16, "a token");
        Token t;
        std::memcpy(t.data(), _in.data() + _pos, t.size());
        _pos += t.size();
        return t;
    }
    // The rest of the payload, a packet body.
    std::vector<uint8_t> rest(size_t limit) {
        if (left() > limit) throw Bad(fmt::format("a body of {} bytes is over {}", left(), limit));
        std::vector<uint8_t> out(_in.begin() + static_cast<ptrdiff_t>(_pos), _in.end());
        _pos = _in.size();
        return out;
    }
    size_t left() const { return _in.size() - _pos; }
    void end() const {
        if (left() != 0) throw Bad(fmt::format("{} bytes past the end of the message", left()));
    }

private:
    void need(size_t n, const char* what) const {
        if (left() < n) throw Bad(fmt::format("the message ends before {} (at byte {})", what, _pos + 1));
    }
    std::string text(size_t n, size_t limit, const char* what) {
        if (n > limit) throw Bad(fmt::format("{} of {} bytes is over its limit of {}", what, n, limit));
        need(n, what);
        std::string s(reinterpret_cast<const char*>(_in.data() + _pos), n);
        _pos += n;
        return s;
    }

    std::span<const uint8_t> _in;
    size_t _pos = 0;
};

uint16_t FleeHundredths(double rate) {
    if (!(rate > 0)) return 0;
    if (rate >= 100) return 10000;
    return static_cast<uint16_t>(std::lround(rate * 100));
}

void WriteUser(Writer& w, const UserWire& u) {
    const auto& i = u.info;
    w.u32(i.id);
    w.u16(i.chairId);
    w.u16(i.lastChairId);
    w.u8(static_cast<uint8_t>(i.status));
    w.u8(static_cast<uint8_t>((i.matchingTable ? 1 : 0) | (i.offline ? 2 : 0)));
    w.str8(i.nickName, kMaxNickBytes);
    w.i64(i.score);
    w.i64(i.wealth);
    w.u32(i.winRound);
    w.u32(i.lostRound);
    w.u16(FleeHundredths(i.fleeRate));
    w.str8(i.customFace, kMaxFaceBytes);
    w.i32(i.faceId);
    w.u16(u.table);
}

UserWire ReadUser(Reader& r) {
    UserWire u;
    auto& i = u.info;
    i.id = r.u32();
    i.chairId = r.u16();
    i.lastChairId = r.u16();
    i.status =
        r.enumeration<host::UserStatus>(static_cast<uint8_t>(host::UserStatus::US_LOOKON), "user status");
    const uint8_t flags = r.u8();
    if (flags > 3) throw Bad(fmt::format("user flags 0x{:x} carry unknown bits", flags));
    i.matchingTable = (flags & 1) != 0;
    i.offline = (flags & 2) != 0;
    i.nickName = r.str8(kMaxNickBytes, "a nickname");
    i.score = r.i64();
    i.wealth = r.i64();
    i.winRound = r.u32();
    i.lostRound = r.u32();
    const uint16_t flee = r.u16();
    if (flee > 10000) throw Bad(fmt::format("flee rate {} is over 10000 hundredths", flee));
    i.fleeRate = flee / 100.0;
    i.customFace = r.str8(kMaxFaceBytes, "a custom face");
    i.faceId = r.i32();
    u.table = r.u16();
    return u;
}

bool IsUserEvent(host::GameFrameEventType t) {
    using E = host::GameFrameEventType;
    return (t >= E::EVENT_USER_COME && t <= E::EVENT_USER_UPDATE) || t == E::EVENT_KICKED_BY_MASTER;
}

bool IsFrameNotify(host::GameFrameEventType t) {
    using E = host::GameFrameEventType;
    return t == E::FRAME_INIT_COMPLETE || t == E::EVENT_STAND_UP_REQ || t == E::EVENT_STAND_UP_ANS ||
           t == E::EVENT_WEB_MSG;
}

template <class... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

void WriteBody(Writer& w, const Message& m) {
    std::visit(Overloaded{
                   [&](const Hello& x) {
                       w.u16(x.version);
                       w.str8(x.nick, kMaxNickBytes);
                       w.token(x.token);
                       w.bytes8(x.secret, kMaxSecretBytes);
                   },
                   [&](const SitDown& x) {
                       w.u16(x.table);
                       w.u16(x.chair);
                       w.str8(x.password, kMaxPasswordBytes);
                   },
                   [&](const MatchTable&) {},
                   [&](const Ready&) {},
                   [&](const Heartbeat&) {},
                   [&](const ForceStandUp&) {},
                   [&](const QuitMatch&) {},
                   [&](const DismissBox&) {},
                   [&](const Chat& x) {
                       w.i32(x.receiver);
                       w.i32(x.style);
                       w.str16(x.text, kMaxChatBytes);
                   },
                   [&](const FrameInit& x) { w.boolean(x.lookon); },
                   [&](const GameUp& x) {
                       w.u16(x.chair);
                       w.u16(x.mainOpcode);
                       w.u16(x.route);
                       w.u16(x.code);
                       w.bytes({x.body.data(), std::min<size_t>(x.body.size(), host::PacketBody::kMaxSize)});
                   },
                   [&](const EnterRoom& x) {
                       w.u8(static_cast<uint8_t>(x.kind));
                       w.u32(x.box);
                   },
                   [&](const LeaveRoom&) {},
                   [&](const CreateBox& x) {
                       w.i32(x.game);
                       w.i32(x.rounds);
                       w.i32(x.baseScore);
                       w.str16(x.options, kMaxBoxOptionsBytes);
                       w.i32(x.duration);
                       w.i32(x.payRule);
                   },
                   [&](const Welcome& x) {
                       w.u16(x.version);
                       w.u32(x.user);
                       w.token(x.token);
                       w.boolean(x.inRoom);
                   },
                   [&](const RoomWelcome& x) {
                       w.u8(static_cast<uint8_t>(x.kind));
                       w.u32(x.box);
                       w.u32(x.roomOptions);
                       w.u8(static_cast<uint8_t>(x.scoreType));
                       w.boolean(x.hasMatch);
                       w.u8(static_cast<uint8_t>(x.matchMode));
                       w.u32(x.boxOwner);
                       w.u32(x.boxRound);
                       w.str16(x.boxOptions, kMaxBoxOptionsBytes);
                       w.u32(x.boxRounds);
                   },
                   [&](const HallFigures& x) {
                       w.str8(x.nick, kMaxNickBytes);
                       w.i32(x.faceId);
                       w.str8(x.customFace, kMaxFaceBytes);
                       w.i64(x.score);
                       w.i64(x.wealth);
                       w.u32(x.wonRounds);
                       w.u32(x.lostRounds);
                       w.u16(FleeHundredths(x.fleeRate));
                       w.u32(x.roomCards);
                   },
                   [&](const BoxAnswer& x) {
                       w.u32(x.box);
                       w.str16(x.text, kMaxTextBytes);
                   },
                   [&](const BoxSummary& x) {
                       w.u32(x.box);
                       w.u32(x.rounds);
                       const size_t n = std::min(x.players.size(), kMaxSummaryPlayers);
                       w.u8(static_cast<uint8_t>(n));
                       for (size_t k = 0; k < n; ++k) {
                           w.str8(x.players[k].nick, kMaxNickBytes);
                           w.i64(x.players[k].total);
                       }
                   },
                   [&](const Refused& x) {
                       w.u8(static_cast<uint8_t>(x.reason));
                       w.str16(x.text, kMaxTextBytes);
                   },
                   [&](const TableSync& x) {
                       w.u16(x.table);
                       const size_t n = std::min(x.users.size(), kMaxSyncUsers);
                       w.u8(static_cast<uint8_t>(n));
                       for (size_t k = 0; k < n; ++k) WriteUser(w, x.users[k]);
                   },
                   [&](const UserEvent& x) {
                       w.u8(static_cast<uint8_t>(x.type));
                       WriteUser(w, x.user);
                   },
                   [&](const UserChatDown& x) {
                       WriteUser(w, x.sender);
                       w.str16(x.text, kMaxChatBytes);
                   },
                   [&](const KickedByUser& x) {
                       WriteUser(w, x.kicked);
                       WriteUser(w, x.kicker);
                   },
                   [&](const KickedBySystem& x) { w.u8(static_cast<uint8_t>(x.reason)); },
                   [&](const GameDismiss& x) { w.u8(static_cast<uint8_t>(x.reason)); },
                   [&](const SafeStandUp& x) { w.boolean(x.success); },
                   [&](const FrameNotify& x) { w.u8(static_cast<uint8_t>(x.type)); },
                   [&](const GameDown& x) {
                       w.u16(x.code);
                       w.bytes({x.body.data(), std::min<size_t>(x.body.size(), host::PacketBody::kMaxSize)});
                   },
                   [&](const GameScene& x) {
                       w.u8(x.scene);
                       w.u16(x.code);
                       w.bytes({x.body.data(), std::min<size_t>(x.body.size(), host::PacketBody::kMaxSize)});
                   },
                   [&](const SitDownAnswer& x) { w.u8(static_cast<uint8_t>(x.result)); },
                   [&](const RoomMessageDown& x) {
                       w.u8(static_cast<uint8_t>(x.message.type));
                       w.u32(x.message.flags);
                       w.str16(x.message.text, kMaxTextBytes);
                   },
                   [&](const MatchTableAnswer& x) { w.u8(static_cast<uint8_t>(x.result)); },
                   [&](const QuitMatchAnswer& x) { w.u8(static_cast<uint8_t>(x.result)); },
                   [&](const KickedOutRoomDown& x) {
                       w.u8(static_cast<uint8_t>(x.kick.reason));
                       w.str16(x.kick.text, kMaxTextBytes);
                   },
                   [&](const SessionNotice& x) { w.u8(static_cast<uint8_t>(x.type)); },
                   [&](const BoxRound& x) { w.u32(x.round); },
               },
               m);
}

Message ReadBody(MsgType type, Reader& r) {
    using host::GameFrameEventType;
    switch (type) {
        case MsgType::HELLO: {
            Hello x;
            x.version = r.u16();
            x.nick = r.str8(kMaxNickBytes, "a nickname");
            x.token = r.token();
            // An older client's hello ends at its token: read with no secret, so that the server
            // can tell it its version.
            if (r.left() > 0) x.secret = r.str8(kMaxSecretBytes, "a secret");
            return x;
        }
        case MsgType::SIT_DOWN: {
            SitDown x;
            x.table = r.u16();
            x.chair = r.u16();
            x.password = r.str8(kMaxPasswordBytes, "a password");
            return x;
        }
        case MsgType::MATCH_TABLE:
            return MatchTable{};
        case MsgType::READY:
            return Ready{};
        case MsgType::HEARTBEAT:
            return Heartbeat{};
        case MsgType::FORCE_STAND_UP:
            return ForceStandUp{};
        case MsgType::QUIT_MATCH:
            return QuitMatch{};
        case MsgType::DISMISS_BOX:
            return DismissBox{};
        case MsgType::CHAT: {
            Chat x;
            x.receiver = r.i32();
            x.style = r.i32();
            x.text = r.str16(kMaxChatBytes, "a chat line");
            return x;
        }
        case MsgType::FRAME_INIT:
            return FrameInit{r.boolean("the look-on flag")};
        case MsgType::GAME_UP: {
            GameUp x;
            x.chair = r.u16();
            x.mainOpcode = r.u16();
            x.route = r.u16();
            x.code = r.u16();
            x.body = r.rest(host::PacketBody::kMaxSize);
            return x;
        }
        case MsgType::ENTER_ROOM: {
            EnterRoom x;
            x.kind = r.enumeration<RoomKindWire>(kRoomKindCount - 1, "room kind");
            x.box = r.u32();
            return x;
        }
        case MsgType::LEAVE_ROOM:
            return LeaveRoom{};
        case MsgType::CREATE_BOX: {
            CreateBox x;
            x.game = r.i32();
            x.rounds = r.i32();
            x.baseScore = r.i32();
            x.options = r.str16(kMaxBoxOptionsBytes, "a box's options");
            x.duration = r.i32();
            x.payRule = r.i32();
            return x;
        }
        case MsgType::WELCOME: {
            Welcome x;
            x.version = r.u16();
            x.user = r.u32();
            x.token = r.token();
            x.inRoom = r.boolean("the in-room flag");
            return x;
        }
        case MsgType::ROOM_WELCOME: {
            RoomWelcome x;
            x.kind = r.enumeration<RoomKindWire>(kRoomKindCount - 1, "room kind");
            x.box = r.u32();
            x.roomOptions = r.u32();
            x.scoreType =
                r.enumeration<host::ScoreType>(static_cast<uint8_t>(host::ScoreType::MATCH), "score type");
            x.hasMatch = r.boolean("the match flag");
            x.matchMode = r.enumeration<host::MatchMode>(
                static_cast<uint8_t>(host::MatchMode::MATCH_MODE_KNOCKOUT), "match mode");
            x.boxOwner = r.u32();
            x.boxRound = r.u32();
            x.boxOptions = r.str16(kMaxBoxOptionsBytes, "a box's options");
            x.boxRounds = r.u32();
            return x;
        }
        case MsgType::HALL_FIGURES: {
            HallFigures x;
            x.nick = r.str8(kMaxNickBytes, "a nickname");
            x.faceId = r.i32();
            x.customFace = r.str8(kMaxFaceBytes, "a custom face");
            x.score = r.i64();
            x.wealth = r.i64();
            x.wonRounds = r.u32();
            x.lostRounds = r.u32();
            const uint16_t flee = r.u16();
            if (flee > 10000) throw Bad(fmt::format("flee rate {} is over 10000 hundredths", flee));
            x.fleeRate = flee / 100.0;
            x.roomCards = r.u32();
            return x;
        }
        case MsgType::BOX_ANSWER: {
            BoxAnswer x;
            x.box = r.u32();
            x.text = r.str16(kMaxTextBytes, "a box answer");
            return x;
        }
        case MsgType::BOX_SUMMARY: {
            BoxSummary x;
            x.box = r.u32();
            x.rounds = r.u32();
            const uint8_t n = r.u8();
            if (n > kMaxSummaryPlayers)
                throw Bad(fmt::format("a box summary of {} players is over {}", n, kMaxSummaryPlayers));
            for (uint8_t k = 0; k < n; ++k) {
                BoxSummary::Line line;
                line.nick = r.str8(kMaxNickBytes, "a nickname");
                line.total = r.i64();
                x.players.push_back(std::move(line));
            }
            return x;
        }
        case MsgType::REFUSED: {
            Refused x;
            x.reason = r.enumeration<RefuseReason>(kRefuseReasonCount - 1, "refusal reason");
            x.text = r.str16(kMaxTextBytes, "a refusal text");
            return x;
        }
        case MsgType::TABLE_SYNC: {
            TableSync x;
            x.table = r.u16();
            const uint8_t n = r.u8();
            if (n > kMaxSyncUsers)
                throw Bad(fmt::format("a table sync of {} users is over {}", n, kMaxSyncUsers));
            for (uint8_t k = 0; k < n; ++k) x.users.push_back(ReadUser(r));
            return x;
        }
        case MsgType::USER_EVENT: {
            UserEvent x;
            x.type = r.enumeration<GameFrameEventType>(static_cast<uint8_t>(host::kGameFrameEventCount - 1),
                                                       "event type");
            if (!IsUserEvent(x.type))
                throw Bad(fmt::format("event {} carries no user", static_cast<int>(x.type)));
            x.user = ReadUser(r);
            return x;
        }
        case MsgType::USER_CHAT: {
            UserChatDown x;
            x.sender = ReadUser(r);
            x.text = r.str16(kMaxChatBytes, "a chat line");
            return x;
        }
        case MsgType::KICKED_BY_USER: {
            KickedByUser x;
            x.kicked = ReadUser(r);
            x.kicker = ReadUser(r);
            return x;
        }
        case MsgType::KICKED_BY_SYSTEM:
            return KickedBySystem{r.enumeration<host::KickedOutTableReason>(
                static_cast<uint8_t>(host::KickedOutTableReason::KICKED_OUT_TABLE_BY_SYSTEM), "kick reason")};
        case MsgType::GAME_DISMISS:
            return GameDismiss{r.enumeration<host::GameDismissReason>(
                static_cast<uint8_t>(host::GameDismissReason::GAME_DISMISS_BOX_FINISHED),
                "dismissal reason")};
        case MsgType::SAFE_STAND_UP:
            return SafeStandUp{r.boolean("the stand-up flag")};
        case MsgType::FRAME_NOTIFY: {
            FrameNotify x;
            x.type = r.enumeration<GameFrameEventType>(static_cast<uint8_t>(host::kGameFrameEventCount - 1),
                                                       "event type");
            if (!IsFrameNotify(x.type))
                throw Bad(fmt::format("event {} is not a plain notice", static_cast<int>(x.type)));
            return x;
        }
        case MsgType::GAME_DOWN: {
            GameDown x;
            x.code = r.u16();
            x.body = r.rest(host::PacketBody::kMaxSize);
            return x;
        }
        case MsgType::GAME_SCENE: {
            GameScene x;
            x.scene = r.u8();
            if (x.scene > 3) throw Bad(fmt::format("game scene {} is outside 0..3", x.scene));
            x.code = r.u16();
            x.body = r.rest(host::PacketBody::kMaxSize);
            return x;
        }
        case MsgType::SIT_DOWN_RESULT:
            return SitDownAnswer{r.enumeration<host::SitDownResult>(
                static_cast<uint8_t>(host::SitDownResult::SIT_DOWN_ERR_YOUR_IN_BLACK_LIST),
                "sit-down result")};
        case MsgType::ROOM_MESSAGE: {
            RoomMessageDown x;
            x.message.type = r.enumeration<host::RoomMessageType>(
                static_cast<uint8_t>(host::RoomMessageType::MSG_TYPE_ADMIN), "room message type");
            x.message.flags = r.u32();
            x.message.text = r.str16(kMaxTextBytes, "a room message");
            return x;
        }
        case MsgType::MATCH_TABLE_RESULT:
            return MatchTableAnswer{r.enumeration<host::MatchTableResult>(
                static_cast<uint8_t>(host::MatchTableResult::MATCH_TABLE_ERR_FAILED), "match-table result")};
        case MsgType::QUIT_MATCH_RESULT:
            return QuitMatchAnswer{r.enumeration<host::QuitMatchResult>(
                static_cast<uint8_t>(host::QuitMatchResult::QUIT_MATCH_ERR_FAILED), "quit-match result")};
        case MsgType::KICKED_OUT_ROOM: {
            KickedOutRoomDown x;
            x.kick.reason = r.enumeration<host::KickedOutRoomReason>(
                static_cast<uint8_t>(host::KickedOutRoomReason::KICKED_OUT_ROOM_CUSTOM), "room kick reason");
            x.kick.text = r.str16(kMaxTextBytes, "a kick text");
            return x;
        }
        case MsgType::SESSION_NOTICE: {
            const uint8_t b = r.u8();
            using R = host::RoomSessionEventType;
            if (b != static_cast<uint8_t>(R::EVENT_CONNECT_CLOSED) &&
                b != static_cast<uint8_t>(R::EVENT_LOGIN_OTHER_WHERE))
                throw Bad(fmt::format("session notice {} is neither closed link nor login elsewhere", b));
            return SessionNotice{static_cast<R>(b)};
        }
        case MsgType::BOX_ROUND:
            return BoxRound{r.u32()};
    }
    throw Bad(fmt::format("unknown message type 0x{:02x}", static_cast<uint8_t>(type)));
}

bool KnownType(uint8_t b) {
    for (MsgType t : kTypes)
        if (static_cast<uint8_t>(t) == b) return true;
    return false;
}

// Appends one UTF-8 character starting at s[i] to out when it is well formed and printable;
// returns the bytes it took (at least 1).
size_t TakeChar(std::string_view s, size_t i, std::string& out, size_t maxBytes) {
    const auto c = static_cast<unsigned char>(s[i]);
    size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
        n = 1;
        cp = c;
    } else if ((c & 0xE0) == 0xC0) {
        n = 2;
        cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
        n = 3;
        cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 1;  // a stray continuation byte or an invalid lead
    }
    if (i + n > s.size()) return 1;
    for (size_t k = 1; k < n; ++k) {
        const auto d = static_cast<unsigned char>(s[i + k]);
        if ((d & 0xC0) != 0x80) return 1;
        cp = (cp << 6) | (d & 0x3F);
    }
    static constexpr uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
    const bool valid = cp >= kMin[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    const bool printable = cp >= 0x20 && cp != 0x7F && !(cp >= 0x80 && cp < 0xA0);
    if (!valid || !printable) return n;
    if (out.size() + n > maxBytes) return s.size() - i;  // full: the text ends here
    out.append(s.substr(i, n));
    return n;
}

}  // namespace

bool UserWire::operator==(const UserWire& o) const {
    const auto& a = info;
    const auto& b = o.info;
    return table == o.table && a.id == b.id && a.chairId == b.chairId && a.lastChairId == b.lastChairId &&
           a.status == b.status && a.matchingTable == b.matchingTable && a.offline == b.offline &&
           a.nickName == b.nickName && a.score == b.score && a.wealth == b.wealth &&
           a.winRound == b.winRound && a.lostRound == b.lostRound &&
           FleeHundredths(a.fleeRate) == FleeHundredths(b.fleeRate) && a.customFace == b.customFace &&
           a.faceId == b.faceId;
}

MsgType TypeOf(const Message& message) {
    return kTypes[message.index()];
}

bool IsRequest(const Message& message) {
    return static_cast<uint8_t>(TypeOf(message)) < 0x80;
}

const char* Name(MsgType type) {
    switch (type) {
        case MsgType::HELLO:
            return "HELLO";
        case MsgType::SIT_DOWN:
            return "SIT_DOWN";
        case MsgType::MATCH_TABLE:
            return "MATCH_TABLE";
        case MsgType::READY:
            return "READY";
        case MsgType::HEARTBEAT:
            return "HEARTBEAT";
        case MsgType::CHAT:
            return "CHAT";
        case MsgType::FORCE_STAND_UP:
            return "FORCE_STAND_UP";
        case MsgType::QUIT_MATCH:
            return "QUIT_MATCH";
        case MsgType::DISMISS_BOX:
            return "DISMISS_BOX";
        case MsgType::FRAME_INIT:
            return "FRAME_INIT";
        case MsgType::GAME_UP:
            return "GAME_UP";
        case MsgType::ENTER_ROOM:
            return "ENTER_ROOM";
        case MsgType::LEAVE_ROOM:
            return "LEAVE_ROOM";
        case MsgType::CREATE_BOX:
            return "CREATE_BOX";
        case MsgType::WELCOME:
            return "WELCOME";
        case MsgType::REFUSED:
            return "REFUSED";
        case MsgType::TABLE_SYNC:
            return "TABLE_SYNC";
        case MsgType::USER_EVENT:
            return "USER_EVENT";
        case MsgType::USER_CHAT:
            return "USER_CHAT";
        case MsgType::KICKED_BY_USER:
            return "KICKED_BY_USER";
        case MsgType::KICKED_BY_SYSTEM:
            return "KICKED_BY_SYSTEM";
        case MsgType::GAME_DISMISS:
            return "GAME_DISMISS";
        case MsgType::SAFE_STAND_UP:
            return "SAFE_STAND_UP";
        case MsgType::FRAME_NOTIFY:
            return "FRAME_NOTIFY";
        case MsgType::GAME_DOWN:
            return "GAME_DOWN";
        case MsgType::GAME_SCENE:
            return "GAME_SCENE";
        case MsgType::SIT_DOWN_RESULT:
            return "SIT_DOWN_RESULT";
        case MsgType::ROOM_MESSAGE:
            return "ROOM_MESSAGE";
        case MsgType::MATCH_TABLE_RESULT:
            return "MATCH_TABLE_RESULT";
        case MsgType::QUIT_MATCH_RESULT:
            return "QUIT_MATCH_RESULT";
        case MsgType::KICKED_OUT_ROOM:
            return "KICKED_OUT_ROOM";
        case MsgType::SESSION_NOTICE:
            return "SESSION_NOTICE";
        case MsgType::BOX_ROUND:
            return "BOX_ROUND";
        case MsgType::ROOM_WELCOME:
            return "ROOM_WELCOME";
        case MsgType::HALL_FIGURES:
            return "HALL_FIGURES";
        case MsgType::BOX_ANSWER:
            return "BOX_ANSWER";
        case MsgType::BOX_SUMMARY:
            return "BOX_SUMMARY";
    }
    return "?";
}

void EncodeTo(const Message& message, std::vector<uint8_t>& out) {
    const size_t start = out.size();
    out.resize(start + kLengthBytes);
    Writer w(out);
    w.u8(static_cast<uint8_t>(TypeOf(message)));
    WriteBody(w, message);
    const auto len = static_cast<uint32_t>(out.size() - start - kLengthBytes);
    for (size_t k = 0; k < kLengthBytes; ++k) out[start + k] = static_cast<uint8_t>(len >> (8 * k));
}

std::vector<uint8_t> Encode(const Message& message) {
    std::vector<uint8_t> out;
    EncodeTo(message, out);
    return out;
}

DecodeResult DecodePayload(std::span<const uint8_t> payload) {
    if (payload.empty()) return DecodeError{"an empty frame"};
    if (payload.size() > kMaxFrameBytes)
        return DecodeError{
            fmt::format("a frame of {} bytes is over the limit of {}", payload.size(), kMaxFrameBytes)};
    const uint8_t type = payload[0];
    if (!KnownType(type)) return DecodeError{fmt::format("unknown message type 0x{:02x}", type)};
    try {
        Reader r(payload.subspan(1));
        Message m = ReadBody(static_cast<MsgType>(type), r);
        r.end();
        return m;
    } catch (const Bad& e) {
        return DecodeError{fmt::format("{}: {}", Name(static_cast<MsgType>(type)), e.what())};
    }
}

void FrameReader::Feed(std::span<const uint8_t> bytes) {
    if (_failed) return;
    if (_offset > 0 && _offset == _buffer.size()) {
        _buffer.clear();
        _offset = 0;
    } else if (_offset > 65536) {
        _buffer.erase(_buffer.begin(), _buffer.begin() + static_cast<ptrdiff_t>(_offset));
        _offset = 0;
    }
    _buffer.insert(_buffer.end(), bytes.begin(), bytes.end());
}

std::optional<DecodeResult> FrameReader::Next() {
    if (_failed || Buffered() < kLengthBytes) return std::nullopt;
    const uint8_t* p = _buffer.data() + _offset;
    const uint32_t len = p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
    if (len == 0 || len > kMaxFrameBytes) {
        // Known from the length alone: no need to wait for the bytes.
        _failed = true;
        return DecodeError{
            len == 0 ? std::string("an empty frame")
                     : fmt::format("a frame of {} bytes is over the limit of {}", len, kMaxFrameBytes)};
    }
    if (Buffered() < kLengthBytes + len) return std::nullopt;
    DecodeResult r = DecodePayload({p + kLengthBytes, len});
    _offset += kLengthBytes + len;
    if (std::holds_alternative<DecodeError>(r)) _failed = true;
    return r;
}

std::string CleanText(std::string_view text, size_t maxBytes) {
    std::string out;
    out.reserve(std::min(text.size(), maxBytes));
    for (size_t i = 0; i < text.size();) i += TakeChar(text, i, out, maxBytes);
    return out;
}

std::string CleanNick(std::string_view nick) {
    std::string s = CleanText(nick, 4 * kMaxNickBytes);
    const size_t b = s.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    const size_t e = s.find_last_not_of(' ');
    return CleanText(std::string_view(s).substr(b, e - b + 1), kMaxNickBytes);
}

}  // namespace net
