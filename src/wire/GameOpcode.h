// The game messages exchanged with the game server through the host's game frame: their codes
// and the layout of every body, written and read one field after another in a fixed order.
//
// Bodies are little-endian (the host's ByteArchive). The client's GameClient reads the server's
// bodies field by field while it applies them, using the field readers below; the whole-body
// structs serve the other side of the wire (the game server, tests, tools) and the client's own
// requests. Every reader bounds-checks what it reads: a chair id of 5 or more (0xFFFF only where a
// field allows no chair), a card vector longer than a pack or than the body, or more than five
// finishing places is a MessageError; a read past the end of the body throws the archive's error.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "rules/CardVector.h"
#include "wire/ByteArchive.h"
#include "wire/ClientPacket.h"
#include "wire/HostEnums.h"

namespace tuk {

namespace GameOpcode {

// Server to client.
inline constexpr uint16_t SUB_S_GAME_START = 100;
inline constexpr uint16_t SUB_S_DISPATCH_CARDS = 101;
inline constexpr uint16_t SUB_S_SHOW_BLACK5 = 102;
inline constexpr uint16_t SUB_S_GAME_PLAY = 103;
inline constexpr uint16_t SUB_S_OUT_CARD = 104;
inline constexpr uint16_t SUB_S_GAME_END = 105;
inline constexpr uint16_t SUB_S_TRUSTEE = 106;
inline constexpr uint16_t SUB_S_TURN_END = 107;
inline constexpr uint16_t SUB_S_SELECT_CARDS = 108;
inline constexpr uint16_t SUB_S_UPDATE_GAME_PARAMS = 109;
inline constexpr uint16_t SUB_S_CALL_PLAYER = 110;
inline constexpr uint16_t SUB_S_ALLOWLOOKON = 111;
inline constexpr uint16_t SUB_S_POPWEBDLG = 112;
inline constexpr uint16_t SUB_S_GAME_OPTION = 113;
inline constexpr uint16_t SUB_S_SET_JUDGE = 114;
inline constexpr uint16_t SUB_S_LAYOUTLIST = 115;
inline constexpr uint16_t SUB_S_SET_DELAY = 116;
inline constexpr uint16_t SUB_S_SCENE_HEAD = 117;

// Client to server. Only the first three are ever sent.
inline constexpr uint16_t SUB_C_SHOW_BLACK5 = 200;
inline constexpr uint16_t SUB_C_OUT_CARD = 201;
inline constexpr uint16_t SUB_C_TRUSTEE = 202;
inline constexpr uint16_t SUB_C_SELECT_CARDS = 203;
inline constexpr uint16_t SUB_C_SET_GAME_PARAMS = 204;
inline constexpr uint16_t SUB_C_CALL_PLAYER = 205;
inline constexpr uint16_t SUB_C_LOADLAYOUT = 206;
inline constexpr uint16_t SUB_C_SELECTLAYOUT = 207;
inline constexpr uint16_t SUB_C_GIVEUPLAYOUT = 208;
inline constexpr uint16_t SUB_C_DELAY = 209;
inline constexpr uint16_t SUB_C_MODIFYCARD = 210;

// Shared by both directions; their values collide with client codes and they are never used.
inline constexpr uint16_t SUB_CS_GM_MODIFYTIME = 202;
inline constexpr uint16_t SUB_CS_GM_MODIFYPREFIXNAME = 203;
inline constexpr uint16_t SUB_CS_REQUESTLOOKON = 204;
inline constexpr uint16_t SUB_CS_JUDGESHOWCARD = 205;

// The name of a code as written in log lines ("SUB_S_OUT_CARD"), or "" for an unknown code.
// Client codes win over the shared SUB_CS_ names that reuse their values.
const char* Name(uint16_t code);

}  // namespace GameOpcode

// A body whose content breaks a bound of its layout. Thrown before the offending value changes
// anything, and caught by the client's error trap like a short body; like the archive's own
// errors it is a fault in reading a packet body.
class MessageError : public host::ArchiveError {
public:
    using host::ArchiveError::ArchiveError;
};

// Field readers and writers shared by every body.
namespace GameWire {

inline constexpr uint16_t NO_CHAIR = 0xFFFF;
inline constexpr size_t MAX_RANKINGS = 5;

// The faults of the two readers below, kept out of line so that the readers inline.
[[noreturn]] void ChairOutOfRange(const char* what, uint16_t chair);
[[noreturn]] void TooManyCards(uint16_t count);

// A chair id: 0 to 4, or 0xFFFF when allowNone. Anything else is a MessageError naming `what`.
// Inline: every play is read by the client and four bots, two chairs and a card vector each.
inline uint16_t ReadChair(host::ByteArchive& ar, const char* what, bool allowNone = false) {
    const uint16_t chair = ar.ReadUInt16();
    if (chair < 5 || (allowNone && chair == NO_CHAIR)) return chair;
    ChairOutOfRange(what, chair);
}

// A card vector: UInt16 count then that many card bytes. The count is checked against a pack and
// against the bytes left in the body before `out` is touched, so a bad vector leaves it as it was.
inline void ReadCards(host::ByteArchive& ar, CardVector& out) {
    const uint16_t count = ar.ReadUInt16();
    if (count > CARD_VECTOR_CAPACITY) TooManyCards(count);
    // ReadBytes throws, reading nothing, when the body ends early: `out` changes only on success.
    const auto cards = ar.ReadBytes(count);
    out.clear();
    out.append(cards.begin(), cards.end());
}
void WriteCards(host::ByteArchive& ar, const CardVector& cards);

// A whole body written into a fresh packet in the game's text encoding: a message of the server,
// or a request of a client (made, like every game message, as ClientPacket(0, 0, code)).
template <typename Msg>
host::ServerPacket ServerMessage(uint16_t code, const Msg& msg) {
    host::ServerPacket packet(code);
    host::ByteArchive ar(packet, host::ByteArchive::ENCODE_GB2312);
    msg.Write(ar);
    return packet;
}

template <typename Msg>
host::ClientPacket ClientMessage(uint16_t code, const Msg& msg) {
    host::ClientPacket packet(0, 0, code);
    host::ByteArchive ar(packet, host::ByteArchive::ENCODE_GB2312);
    msg.Write(ar);
    return packet;
}

}  // namespace GameWire

// Scene message head, present in every scene.
struct SceneHead {
    uint16_t headSize = 0;
    uint32_t packetVersion = 0;
    uint32_t baseScore = 1;
    uint32_t gameOption = 0;
    bool systemProxyPlay = false;
    bool showStarBtn = true;
    uint8_t readySeconds = 30;
    uint8_t dispatchSeconds = 1;
    uint8_t showBlack5Seconds = 10;
    uint8_t outCardSeconds = 15;
};

// The whole scene message; which parts are present depends on the frame's game scene.
struct SceneMessage {
    SceneHead head;
    // Every scene but free.
    std::array<bool, 5> trustee{};
    std::array<uint16_t, 5> cardCounts{};
    std::array<CardVector, 5> hands{};
    // Dealing, showing and play.
    uint32_t elapsedMs = 0;
    uint16_t banker = GameWire::NO_CHAIR;
    // Play only.
    uint16_t black5 = GameWire::NO_CHAIR;
    std::array<CardVector, 5> outCards{};
    bool fulledCircle = false;
    uint16_t turnFirst = 0;
    uint16_t turnWin = GameWire::NO_CHAIR;
    uint16_t turnOut = 0;
    std::vector<std::pair<uint16_t, uint8_t>> rankings;  // (chair, place)

    void Write(host::ByteArchive& ar, int scene) const;
    void Read(host::ByteArchive& ar, int scene);
};

struct GameStartMsg {  // 100
    uint16_t banker = 0;
    void Write(host::ByteArchive& ar) const;
    void Read(host::ByteArchive& ar);
};

struct DispatchCardsMsg {  // 101
    CardVector cards;
    void Write(host::ByteArchive& ar) const;
    void Read(host::ByteArchive& ar);
};

struct GamePlayMsg {  // 103
    uint16_t black5 = GameWire::NO_CHAIR;
    void Write(host::ByteArchive& ar) const;
    void Read(host::ByteArchive& ar);
};

struct OutCardMsg {  // 104
    uint16_t actor = 0;
    uint8_t cardType = 0;
    CardVector cards;
    uint16_t next = 0;
    void Write(host::ByteArchive& ar) const;
    void Read(host::ByteArchive& ar);
};

struct GameEndMsg {  // 105
    uint8_t endReason = 0;
    uint16_t leftChair = GameWire::NO_CHAIR;  // only with GER_USER_LEFT
    std::array<int32_t, 5> scores{};          // only with GER_USER_LEFT and GER_NORMAL
    uint16_t nextBanker = 0;
    uint16_t black5 = 0;
    void Write(host::ByteArchive& ar) const;
    void Read(host::ByteArchive& ar);
    static bool HasLeaver(uint8_t reason);
    static bool HasScores(uint8_t reason);
};

struct TrusteeMsg {  // 106
    uint16_t chair = 0;
    bool on = false;
    void Write(host::ByteArchive& ar) const;
    void Read(host::ByteArchive& ar);
};

struct ShowBlack5Req {  // 200
    bool show = false;
    void Write(host::ByteArchive& ar) const;
    void Read(host::ByteArchive& ar);
};

struct TrusteeReq {  // 202
    bool on = false;
    void Write(host::ByteArchive& ar) const;
    void Read(host::ByteArchive& ar);
};

struct OutCardReq {  // 201: cards travel by their positions in the sender's hand
    uint8_t cardType = 0;
    std::vector<uint8_t> positions;
    void Write(host::ByteArchive& ar) const;
    void Read(host::ByteArchive& ar);
};

}  // namespace tuk
