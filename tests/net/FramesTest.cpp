// The frame codec alone: every message survives encoding and decoding, the stream reader cuts
// frames however the bytes arrive, and each kind of bad frame is refused with its reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "net/Frames.h"

namespace {

using namespace net;

// Builds a user from an id and a chair alone, so two calls with the same arguments give equal
// users; FieldsComeBackAsSent relies on this when it compares a decoded user with a fresh one. The
// values are picked to strain the encoding: a nickname with three-byte characters, a negative
// score too large for 32 bits, and a flee rate that is exact in hundredths (12.5 travels as 1250).
UserWire SomeUser(host::UserId id, host::ChairId chair) {
    UserWire u;
    u.info.id = id;
    u.info.chairId = chair;
    u.info.lastChairId = chair;
    u.info.status = host::UserStatus::US_PLAY;
    u.info.offline = true;
    u.info.nickName = "玩家" + std::to_string(id);
    u.info.score = -12345678901LL;
    u.info.wealth = 42;
    u.info.winRound = 7;
    u.info.lostRound = 9;
    u.info.fleeRate = 12.5;
    u.info.customFace = "face.png";
    u.info.faceId = 3;
    u.table = 2;
    return u;
}

// Gives one sample of each message type to the round trip, naming and reader tests. A type added
// to Message needs a sample here, or the size check in the round trip test fails. Texts should
// stay within their limits: the encoder cuts longer ones, and a comparison of encodings would not
// show the loss.
std::vector<Message> OneOfEach() {
    Token token;
    // The bytes all differ, so a swapped or dropped one shows. They run 1, 18, 35 and so on up to
    // 239, and the last of the sixteen, 15 * 17 + 1 = 256, wraps to 0 in the cast.
    for (size_t i = 0; i < token.size(); ++i) token[i] = static_cast<uint8_t>(i * 17 + 1);
    host::RoomMessage room{host::RoomMessageType::MSG_TYPE_ADMIN,
                           host::MSG_FLAG_SHOW_POPUP | host::MSG_FLAG_URGENT, "公告"};
    // The space in Hello's secret also ends the escape before it: without it the "c" of "cret"
    // would be read as one more hex digit of \xff.
    return {
        Hello{kProtocolVersion, "me", token, "s\x01\xff cret"},
        SitDown{3, 4, "pw"},
        MatchTable{},
        Ready{},
        Heartbeat{},
        Chat{0, 1, "你好"},
        ForceStandUp{},
        QuitMatch{},
        DismissBox{},
        FrameInit{true},
        GameUp{2, 0, 0, 201, {1, 2, 3}},
        EnterRoom{RoomKindWire::BOX, 12},
        LeaveRoom{},
        CreateBox{340, 8, 5, "黑五", 0, 0},
        Welcome{kProtocolVersion, 77, token, true},
        Refused{RefuseReason::BAD_TOKEN, "no"},
        TableSync{2, {SomeUser(1, 0), SomeUser(2, 4)}},
        UserEvent{host::GameFrameEventType::EVENT_USER_OFFLINE, SomeUser(5, 1)},
        UserChatDown{SomeUser(5, 1), "hi"},
        KickedByUser{SomeUser(1, 0), SomeUser(2, 3)},
        KickedBySystem{host::KickedOutTableReason::KICKED_OUT_TABLE_BOX_PREDISMISS},
        GameDismiss{host::GameDismissReason::GAME_DISMISS_BOX_FINISHED},
        SafeStandUp{true},
        FrameNotify{host::GameFrameEventType::FRAME_INIT_COMPLETE},
        GameDown{104, std::vector<uint8_t>(300, 0xAB)},
        GameScene{3, 100, {9, 8, 7}},
        SitDownAnswer{host::SitDownResult::SIT_DOWN_ERR_TABLE_NOT_EXIST},
        RoomMessageDown{room},
        MatchTableAnswer{host::MatchTableResult::MATCH_TABLE_ERR_NO_TABLE},
        QuitMatchAnswer{host::QuitMatchResult::QUIT_MATCH_ERR_MATCHING},
        KickedOutRoomDown{{host::KickedOutRoomReason::KICKED_OUT_ROOM_CUSTOM, "bye"}},
        SessionNotice{host::RoomSessionEventType::EVENT_LOGIN_OTHER_WHERE},
        BoxRound{4},
        RoomWelcome{RoomKindWire::MATCH, 0, 5, host::ScoreType::MATCH, true, host::MatchMode::MATCH_MODE_LOOP,
                    9, 3, "opts", 8},
        HallFigures{"我", 3, "face.png", -5, 1200, 4, 6, 12.5, 9},
        BoxAnswer{0, "房卡不足"},
        BoxSummary{7, 8, {{"甲", 12}, {"乙", -12}}},
        Redirect{"[::1]:4331", 418305},
        HallOnline{3001, 2},
        ServerList{{"127.0.0.1:4331", "tls://[::1]:4332"}},
        LookOn{3, host::kInvalidChairId},
        LookonAllowed{true},
        ListTables{},
        LookonShown{true},
        TableList{{{3, true, 2, {"甲", "", "b", "c", "d"}}, {9, false, 0, {"", "", "", "", "e"}}}},
    };
}

TEST(NetFrames, EveryMessageSurvivesTheRoundTrip) {
    const auto all = OneOfEach();
    // The count alone would let a doubled sample hide a missing one; EachTypeHasItsOwnName catches
    // that, since two samples of one type repeat a name.
    ASSERT_EQ(all.size(), std::variant_size_v<Message>);
    for (const Message& m : all) {
        const auto bytes = Encode(m);
        // A frame has at least its length and a type byte. This has to hold before the four length
        // bytes are read and before kLengthBytes is subtracted below, where a shorter size would
        // wrap round.
        ASSERT_GE(bytes.size(), kLengthBytes + 1);
        // The length is little-endian and counts what follows it, type byte included but not
        // itself: 28 00 00 00 announces 40 bytes.
        const uint32_t len = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (bytes[3] << 24);
        EXPECT_EQ(len, bytes.size() - kLengthBytes) << Name(TypeOf(m));
        auto r = DecodePayload({bytes.data() + kLengthBytes, bytes.size() - kLengthBytes});
        // The error text can be fetched in the message because gtest evaluates what is streamed
        // only when the assertion fails; on a good result this std::get would throw.
        ASSERT_TRUE(std::holds_alternative<Message>(r))
            << Name(TypeOf(m)) << ": " << std::get<DecodeError>(r).reason;
        const Message& back = std::get<Message>(r);
        EXPECT_EQ(back.index(), m.index());
        // Comparing the two encodings covers whatever the encoder writes without needing equality
        // on every message type. It cannot see a field that the encoder leaves out or puts in the
        // wrong place; the fixed byte strings of the next test are there for that.
        EXPECT_EQ(Encode(back), bytes) << Name(TypeOf(m));
    }
}

// Writes two lowercase digits for a byte, high half first, in stream order, so that the
// little-endian 16-bit value 0x0164 reads "6401".
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char* kDigits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

// Frames byte by byte as docs/network.md lays them out, length first: one message for each kind
// of field (16- and 32-bit integers, signed ones, 64-bit ones, texts with a one- and a two-byte
// count, raw secret bytes, a token, flags, enums, a flee rate in hundredths, lists, a user, a
// trailing body), so that a field written out of its place or in another width shows.
TEST(NetFrames, EachMessageIsLaidOutAsDocumented) {
    Token token;
    // Rising values make the token appear as 000102...0f in the expected text, where a byte out of
    // place is easy to spot.
    for (size_t i = 0; i < token.size(); ++i) token[i] = static_cast<uint8_t>(i);
    UserWire u;
    // Four different bytes show the byte order: this id is written 04030201. The same holds for
    // the eight bytes of the wealth below.
    u.info.id = 0x01020304;
    u.info.chairId = 2;
    // The "no chair" value goes out as ffff and must not be dropped or turned into a chair; it
    // follows the real chair 0200 in the expected bytes, so mixing up the two fields shows as
    // well.
    u.info.lastChairId = host::kInvalidChairId;
    u.info.status = host::UserStatus::US_PLAY;
    u.info.offline = true;
    u.info.nickName = "ab";
    u.info.score = -2;
    u.info.wealth = 0x0102030405060708LL;
    u.info.winRound = 7;
    u.info.lostRound = 9;
    // Sent as hundredths in 16 bits: 12.5 becomes 1250, which is 0x04e2, written e204.
    u.info.fleeRate = 12.5;
    u.info.customFace = "f";
    u.info.faceId = -1;
    u.table = 3;
    struct Case {
        Message message;
        std::string hex;
    };
    // Each text is the whole frame. For Hello the length 0x19 is 25: one type byte, two for the
    // version, 1 + 2 for the counted nickname, 16 for the token and 1 + 2 for the counted secret.
    // A deliberate change of the layout has to be made in these strings by hand.
    const Case cases[] = {
        {Hello{3, "me", token, "k\x01"}, "19000000010300026d65000102030405060708090a0b0c0d0e0f026b01"},
        {CreateBox{340, 8, -5, "o", 1, 2}, "180000001b5401000008000000fbffffff01006f0100000002000000"},
        {GameScene{3, 0x0164, {9, 8}}, "060000008b0364010908"},
        {RoomWelcome{RoomKindWire::BOX, 418305, 5, host::ScoreType::MATCH, true,
                     host::MatchMode::MATCH_MODE_LOOP, 9, 3, "x", 8},
         "1c00000093020162060005000000020100090000000300000001007808000000"},
        {HallFigures{"我", 3, "", -5, 1200, 4, 6, 12.5, 9},
         "280000009403e688910300000000fbffffffffffffffb0040000000000000400000006000000e20409000000"},
        {BoxSummary{7, 8, {{"a", 12}, {"b", -12}}},
         "1e0000009607000000080000000201610c000000000000000162f4ffffffffffffff"},
        {UserEvent{host::GameFrameEventType::EVENT_USER_OFFLINE, u},
         "310000008308040302010200ffff0302026162feffffffffffffff080706050403020107000000090000"
         "00e2040166ffffffff0300"},
        {TableSync{host::kInvalidTableId, {}}, "0400000082ffff00"},
        {LookOn{0x0102, 3}, "050000001f02010300"},
        {LookOn{host::kInvalidTableId, host::kInvalidChairId}, "050000001fffffffff"},
        {LookonShown{true}, "020000009b01"},
        {TableList{{{2, true, 1, {"a", "", "", "", ""}}}}, "0d0000009c010200010100016100000000"},
        {SessionNotice{host::RoomSessionEventType::EVENT_LOGIN_OTHER_WHERE}, "020000009104"},
        {Redirect{"h:1", 418305}, "090000009703683a3101620600"},
        {HallOnline{0x01020304, 2}, "06000000980403020102"},
        {Heartbeat{}, "0100000002"},
        {ServerList{{"h:1", "ab"}}, "09000000990203683a31026162"},
    };
    for (const auto& c : cases) {
        const auto bytes = Encode(c.message);
        // This fixes the encoder to the documented bytes; decoding them and encoding again then
        // holds the decoder to the same layout.
        EXPECT_EQ(Hex(bytes), c.hex) << Name(TypeOf(c.message));
        auto r = DecodePayload({bytes.data() + kLengthBytes, bytes.size() - kLengthBytes});
        ASSERT_TRUE(std::holds_alternative<Message>(r)) << Name(TypeOf(c.message));
        EXPECT_EQ(Hex(Encode(std::get<Message>(r))), c.hex) << Name(TypeOf(c.message));
    }
}

// Every message has a name of its own, which error lines and logs show; a byte of no message
// has none.
TEST(NetFrames, EachTypeHasItsOwnName) {
    std::set<std::string> names;
    for (const Message& m : OneOfEach()) {
        const std::string name = Name(TypeOf(m));
        EXPECT_NE(name, "?") << static_cast<int>(TypeOf(m));
        // insert() reports false in second when the name is already in the set, which is how a
        // name shared by two types is found.
        EXPECT_TRUE(names.insert(name).second) << name << " names two types";
    }
    EXPECT_STREQ(Name(MsgType::KICKED_OUT_ROOM), "KICKED_OUT_ROOM");
    EXPECT_STREQ(Name(MsgType::HEARTBEAT), "HEARTBEAT");
    EXPECT_STREQ(Name(static_cast<MsgType>(0x55)), "?");
    EXPECT_STREQ(Name(MsgType::REDIRECT), "REDIRECT");
    EXPECT_STREQ(Name(static_cast<MsgType>(0xFE)), "?");
}

// Looks at the decoded values themselves, where the round trip test only compares encodings. The
// samples are a nested list of users and a message whose body runs to the end of its frame.
TEST(NetFrames, FieldsComeBackAsSent) {
    const auto sync = Encode(TableSync{2, {SomeUser(1, 0), SomeUser(2, 4)}});
    auto r = DecodePayload({sync.data() + 4, sync.size() - 4});
    ASSERT_TRUE(std::holds_alternative<Message>(r));
    const auto& back = std::get<TableSync>(std::get<Message>(r));
    EXPECT_EQ(back.table, 2);
    ASSERT_EQ(back.users.size(), 2u);
    EXPECT_EQ(back.users[1], SomeUser(2, 4));
    EXPECT_EQ(back.users[0].info.nickName, "玩家1");
    EXPECT_EQ(back.users[0].info.score, -12345678901LL);
    EXPECT_TRUE(back.users[0].info.offline);
    EXPECT_DOUBLE_EQ(back.users[0].info.fleeRate, 12.5);

    const auto up = Encode(GameUp{3, 0, 0, 201, {5, 6}});
    auto r2 = DecodePayload({up.data() + 4, up.size() - 4});
    // g refers into r2, so r2 has to stay alive while g is used. If the result held another type,
    // std::get would throw and the test would fail.
    const auto& g = std::get<GameUp>(std::get<Message>(r2));
    EXPECT_EQ(g.chair, 3);
    EXPECT_EQ(g.code, 201);
    EXPECT_EQ(g.body, (std::vector<uint8_t>{5, 6}));
}

TEST(NetFrames, TheReaderCutsFramesHoweverBytesArrive) {
    std::vector<uint8_t> stream;
    const auto all = OneOfEach();
    for (const auto& m : all) EncodeTo(m, stream);
    // Single bytes split every length and payload; 3 does not divide the four-byte length, so the
    // cuts drift through the frames; 64 can finish several small frames at once, a Heartbeat being
    // 5 bytes; the last size hands over the whole stream in one piece.
    for (size_t chunk : {size_t{1}, size_t{3}, size_t{64}, stream.size()}) {
        FrameReader reader;
        std::vector<Message> got;
        for (size_t at = 0; at < stream.size(); at += chunk) {
            // The last chunk is usually shorter than the others, and std::min keeps the view
            // inside the stream.
            reader.Feed({stream.data() + at, std::min(chunk, stream.size() - at)});
            // One chunk may complete several frames or none, so the reader is drained after every
            // Feed. Next() gives an empty result while the next frame is still incomplete.
            while (auto next = reader.Next()) {
                ASSERT_TRUE(std::holds_alternative<Message>(*next)) << std::get<DecodeError>(*next).reason;
                got.push_back(std::get<Message>(*next));
            }
        }
        ASSERT_EQ(got.size(), all.size()) << "chunks of " << chunk;
        for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(Encode(got[i]), Encode(all[i]));
        // Bytes left over would mean that a frame was cut at the wrong place even though the count
        // came out right.
        EXPECT_EQ(reader.Buffered(), 0u);
    }
}

// Puts a true length in front of a payload written by hand, so that a refusal is due to the
// payload and not to the framing. The payload itself is not checked.
std::vector<uint8_t> Frame(std::vector<uint8_t> payload) {
    std::vector<uint8_t> out;
    out.reserve(4 + payload.size());
    const auto n = static_cast<uint32_t>(payload.size());
    // Lowest byte first, as the encoder does: a payload of 300 bytes, 0x12C, gets 2c 01 00 00.
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(n >> (8 * k)));
    for (uint8_t b : payload) out.push_back(b);
    return out;
}

// HALL_FIGURES with every field empty or zero and a flee rate of 10001 hundredths.
std::vector<uint8_t> HallFleeOver() {
    // The size sum follows the fields before the flee rate: type, nickname count, face id, custom
    // face count, two 64-bit numbers and two 32-bit ones. Then come 0x11 and 0x27, which make
    // 0x2711 = 10001, one over the highest rate allowed, and four zero bytes for the last field.
    // All fields are present, so only the rate can be refused.
    std::vector<uint8_t> p = {0x94};
    p.resize(1 + 1 + 4 + 1 + 8 + 8 + 4 + 4, 0);
    p.push_back(0x11);
    p.push_back(0x27);
    p.resize(p.size() + 4, 0);
    return Frame(p);
}

TEST(NetFrames, BadFramesAreRefusedWithTheirReason) {
    auto hello = Encode(Hello{1, "me", {}, ""});
    auto trailing = hello;
    trailing.push_back(0);
    // The length grows from 23 to 24 to take in the extra byte. Left as it was, the reader would
    // return a good Hello and keep that byte as the start of the next frame.
    trailing[0] += 1;
    auto shortHello = hello;
    // Two bytes have to go: the last one is the count of the empty secret, and a Hello without it
    // is still accepted as an older client's. The second takes the token down to 15 bytes.
    shortHello.resize(shortHello.size() - 2);  // into the token
    // Without this the reader would wait for the two missing bytes instead of reporting an error.
    shortHello[0] -= 2;
    std::vector<uint8_t> longSecret = {0x01, 3, 0, 2, 'm', 'e'};
    longSecret.resize(longSecret.size() + 16, 0);
    // The count says 129, one over the limit, and 129 bytes do follow, so the refusal comes from
    // the limit and not from a frame that is too short.
    longSecret.push_back(kMaxSecretBytes + 1);
    longSecret.resize(longSecret.size() + kMaxSecretBytes + 1, 's');
    std::vector<uint8_t> longNick = {0x01, 1, 0, 200};
    // Room for the 200 bytes of nickname and the 16 of a token, so that here too only the limit is
    // broken.
    longNick.resize(longNick.size() + 200 + 16, 'a');
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* reason;
    };
    // A reason is a part of the error text, not the whole. Several frames stop right after the bad
    // value: the first promises 2147483647 bytes and brings one, and the sync claims 200 users and
    // brings none. Their errors therefore have to come from the length or count as soon as it is
    // read, before the decoder reaches for the rest.
    const Case cases[] = {
        {"over the limit", {0xFF, 0xFF, 0xFF, 0x7F, 0x01}, "over the limit"},
        {"empty", {0, 0, 0, 0}, "empty frame"},
        {"unknown type", Frame({0x55}), "unknown message type 0x55"},
        {"short", shortHello, "ends before"},
        {"trailing byte", trailing, "past the end"},
        {"bad boolean", Frame({0x17, 2}), "not 0 or 1"},
        {"bad enum", Frame({0x8C, 200}), "outside"},
        {"user event of a non-user type", Frame({0x83, 0}), "carries no user"},
        {"scene out of range", Frame({0x8B, 9, 0, 0}), "outside 0..3"},
        {"nickname over its limit", Frame(longNick), "over its limit"},
        {"secret over its limit", Frame(longSecret), "a secret of 129 bytes is over its limit of 128"},
        {"sync of too many users", Frame({0x82, 0, 0, 200}), "over 64"},
        // Two flag bits are known (matching a table, offline): the lowest unknown bit, the highest
        // and a known one beside an unknown one are each refused.
        {"user flags 0x4", Frame({0x83, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 4}),
         "user flags 0x4 carry unknown bits"},
        {"user flags 0x80", Frame({0x83, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x80}), "unknown bits"},
        {"user flags 0x9", Frame({0x83, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, 9}), "unknown bits"},
        {"sync user flags", Frame({0x82, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 6}), "unknown bits"},
        {"room kind out of range", Frame({0x19, 3, 0, 0, 0, 0}), "room kind 3 is outside 0..2"},
        {"room welcome of a bad kind", Frame({0x93, 7}), "room kind 7"},
        {"box options over their limit", Frame({0x1B, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x01}),
         "over its limit of 256"},
        {"summary of too many players", Frame({0x96, 0, 0, 0, 0, 0, 0, 0, 0, 17}), "over 16"},
        {"hall flee rate over 100%", HallFleeOver(), "over 10000"},
        {"leave with a byte", Frame({0x1A, 0}), "past the end"},
        {"redirect without its box", Frame({0x97, 3, 'h', ':', '1', 1, 2}), "ends before"},
        {"online count cut short", Frame({0x98, 1, 2, 3}), "ends before"},
        {"online count without the bots' level", Frame({0x98, 1, 2, 3, 4}), "ends before"},
        {"online count with a byte more", Frame({0x98, 1, 2, 3, 4, 5, 6}), "past the end"},
        {"list of too many servers", Frame({0x99, 65}), "a list of 65 servers is over 64"},
        {"server address cut short", Frame({0x99, 2, 1, 'a', 5, 'b'}), "ends before"},
        {"server list past its count", Frame({0x99, 1, 1, 'a', 1, 'b'}), "past the end"},
        {"look-on allowance not 0 or 1", Frame({0x20, 2}), "not 0 or 1"},
        {"shown hand not 0 or 1", Frame({0x9B, 7}), "not 0 or 1"},
        {"look-on cut short", Frame({0x1F, 1, 0, 2}), "ends before"},
        {"list of too many tables", Frame({0x9C, 33}), "over 32"},
        {"listed table cut short", Frame({0x9C, 1, 2, 0, 1, 0}), "ends before"},
        {"listed nickname over its limit", Frame({0x9C, 1, 2, 0, 1, 0, 0, 200}), "over its limit"},
    };
    for (const auto& c : cases) {
        FrameReader reader;
        reader.Feed(c.bytes);
        auto r = reader.Next();
        // An empty result would mean that the reader is waiting for more bytes, which for a bad
        // frame could go on for ever.
        ASSERT_TRUE(r.has_value()) << c.name;
        ASSERT_TRUE(std::holds_alternative<DecodeError>(*r)) << c.name;
        EXPECT_NE(std::get<DecodeError>(*r).reason.find(c.reason), std::string::npos)
            << c.name << ": " << std::get<DecodeError>(*r).reason;
        EXPECT_TRUE(reader.Failed());
        // Nothing more comes out of a failed reader, however good the bytes after.
        reader.Feed(Encode(Ready{}));
        EXPECT_FALSE(reader.Next().has_value()) << c.name;
    }
}

// A secret is bytes as given (never cleaned), cut to its limit by the encoder; an older client's
// hello, which ends at its token, reads with no secret so that the server can tell it its version.
TEST(NetFrames, AHelloCarriesItsSecretAsGiven) {
    auto decode = [](const std::vector<uint8_t>& frame) {
        auto r = DecodePayload({frame.data() + 4, frame.size() - 4});
        // EXPECT and not ASSERT, because a failing ASSERT returns without a value and this lambda
        // returns a Hello. The empty Hello below lets the test go on after the failure is
        // recorded.
        EXPECT_TRUE(std::holds_alternative<Message>(r));
        return std::holds_alternative<Message>(r) ? std::get<Hello>(std::get<Message>(r)) : Hello{};
    };
    // Holds what cleaning would take out of a nickname: control bytes, bytes that are not UTF-8.
    // Any treatment of the secret as text would change it.
    const std::string raw = "\x01\x7f\xff\xfe  pass word";
    EXPECT_EQ(decode(Encode(Hello{kProtocolVersion, "me", {}, raw})).secret, raw);
    EXPECT_EQ(decode(Encode(Hello{kProtocolVersion, "me", {}, std::string(300, 'k')})).secret,
              std::string(kMaxSecretBytes, 'k'));
    auto older = Encode(Hello{2, "me", {}, ""});
    older.pop_back();  // no secret field at all
    older[0] -= 1;
    const Hello h = decode(older);
    // Versions 2 and 3 both decode in these tests, so the codec hands the version on without
    // judging it.
    EXPECT_EQ(h.version, 2);
    EXPECT_EQ(h.nick, "me");
    EXPECT_EQ(h.secret, "");
}

TEST(NetFrames, TextsAreCleanedAndCut) {
    struct Case {
        std::string in;
        std::string nick;
    };
    // Only the escape byte of "\x1b[31m" is dropped; its printable rest stays. "\xc0\xaf" is an
    // overlong form and not valid UTF-8. The last case loses the control character U+0085 but
    // keeps U+200F, which is no control character. The literal before "bad" is split because b, a
    // and d would be read as hex digits of \xfe.
    const Case cases[] = {
        {"  me  ", "me"},
        {"a\x01\x1b[31mb\x7f", "a[31mb"},
        {"\xff\xfe"
         "bad\xc0\xaf",
         "bad"},
        {std::string(40, 'x'), std::string(32, 'x')},
        {"名字名字名字名字名字名字",
         "名字名字名字名字名字"},  // 36 bytes: cut after 30, not inside a character
        {"   ", ""},
        {"\xe2\x80\x8f\xc2\x85z", "\xe2\x80\x8fz"},
    };
    for (const auto& c : cases) EXPECT_EQ(CleanNick(c.in), c.nick) << c.in;
    // The encoder cuts what is too long, so that the other end takes the frame.
    const auto bytes = Encode(Chat{0, 0, std::string(2000, 'c')});
    auto r = DecodePayload({bytes.data() + 4, bytes.size() - 4});
    ASSERT_TRUE(std::holds_alternative<Message>(r));
    // The text is made of one-byte characters, so the cut falls exactly on the limit.
    EXPECT_EQ(std::get<Chat>(std::get<Message>(r)).text.size(), kMaxChatBytes);
}

// A room kick's text both ways: a kick frame carrying a text of n bytes is taken up to the limit
// and refused past it; a kick sent with a longer text goes out cut to the limit at a character
// boundary, and the other end takes it.
TEST(NetFrames, AKickTextIsHeldToItsLimit) {
    // Builds the frame by hand because the encoder would cut the text and never send one that is
    // too long. The count takes two bytes, low one first, so n may be at most 0xFFFF.
    const auto kickFrame = [](size_t n) {
        std::vector<uint8_t> p = {static_cast<uint8_t>(MsgType::KICKED_OUT_ROOM),
                                  static_cast<uint8_t>(host::KickedOutRoomReason::KICKED_OUT_ROOM_CUSTOM),
                                  static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8)};
        p.resize(p.size() + n, 'k');
        return Frame(p);
    };
    struct Case {
        size_t bytes;
        bool taken;
    };
    // Both sides of the limit, the empty text and the largest count the field can hold. That last
    // frame must pass the reader's own limit on frame length, or the reason would not name the
    // kick text.
    for (const Case c :
         {Case{0, true}, Case{kMaxTextBytes, true}, Case{kMaxTextBytes + 1, false}, Case{0xFFFF, false}}) {
        FrameReader reader;
        reader.Feed(kickFrame(c.bytes));
        auto r = reader.Next();
        ASSERT_TRUE(r.has_value()) << c.bytes;
        if (!c.taken) {
            ASSERT_TRUE(std::holds_alternative<DecodeError>(*r)) << c.bytes;
            EXPECT_NE(std::get<DecodeError>(*r).reason.find("a kick text of " + std::to_string(c.bytes)),
                      std::string::npos)
                << std::get<DecodeError>(*r).reason;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<Message>(*r)) << std::get<DecodeError>(*r).reason;
        EXPECT_EQ(std::get<KickedOutRoomDown>(std::get<Message>(*r)).kick.text, std::string(c.bytes, 'k'));
    }

    std::string text;
    while (text.size() <= kMaxTextBytes) text += "踢";  // three bytes: the limit falls inside one
    const auto bytes = Encode(KickedOutRoomDown{{host::KickedOutRoomReason::KICKED_OUT_ROOM_CUSTOM, text}});
    FrameReader reader;
    reader.Feed(bytes);
    auto r = reader.Next();
    ASSERT_TRUE(r.has_value());
    ASSERT_TRUE(std::holds_alternative<Message>(*r)) << std::get<DecodeError>(*r).reason;
    const std::string& sent = std::get<KickedOutRoomDown>(std::get<Message>(*r)).kick.text;
    // Whole division rounds the limit down to full three-byte characters, as a limit of 32 would
    // give 32 / 3 * 3 = 30.
    EXPECT_EQ(sent, text.substr(0, kMaxTextBytes / 3 * 3));
}

}  // namespace

namespace {

// The fuzz target's seeds are frames of the protocol as it is: each decodes whole (but the one
// that is a bad length on purpose), so the fuzzer starts from messages the server takes.
TEST(NetFrames, TheFuzzSeedsAreFramesOfThisVersion) {
    const std::filesystem::path dir =
        std::filesystem::path(TUK_TEST_DATA) / ".." / ".." / "fuzz" / "corpus" / "net_frames";
    size_t seeds = 0;
    // The iterator throws if the directory does not exist, so a moved corpus fails the test; the
    // count of seeds at the end catches one that is there but nearly empty.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        if (entry.path().filename() == "bad_length") continue;
        std::ifstream in(entry.path(), std::ios::binary);
        // Stream buffer iterators read the bytes raw, without skipping white space; the empty
        // braces stand for the end of the stream.
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        // At least one byte must follow the chunk size byte, which is not part of the protocol and
        // is left out of what the reader gets.
        ASSERT_GT(bytes.size(), 1u) << entry.path();
        FrameReader reader;
        reader.Feed({bytes.data() + 1, bytes.size() - 1});  // the first byte picks the chunk size
        size_t frames = 0;
        while (auto next = reader.Next()) {
            ASSERT_TRUE(std::holds_alternative<Message>(*next))
                << entry.path() << ": " << std::get<DecodeError>(*next).reason;
            if (auto* hello = std::get_if<Hello>(&std::get<Message>(*next))) {
                // A seed with a Hello of another version still decodes, so it is compared here:
                // raising kProtocolVersion means renewing those seeds.
                EXPECT_EQ(hello->version, kProtocolVersion) << entry.path();
            }
            ++frames;
        }
        EXPECT_GT(frames, 0u) << entry.path();
        // Next() says nothing about a frame cut short at the end of a seed, it only returns empty
        // and ends the loop, so the leftover bytes are checked here.
        EXPECT_EQ(reader.Buffered(), 0u) << entry.path();
        ++seeds;
    }
    EXPECT_GE(seeds, 7u);
}

}  // namespace
