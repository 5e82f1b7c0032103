/*
 * Turns the game messages into packet bodies and back: each struct's Write appends its fields to
 * the archive and its Read takes them out in the same order, so the two must be changed together.
 * A body carries no field names, and a scene message does not carry its scene, so its reader must
 * pass the same scene number as the writer did. The readers check chairs and counts against their
 * bounds, while the writers check nothing. A Read fills its object in place, so one that throws
 * midway leaves the fields read so far changed.
 */
#include "wire/GameOpcode.h"

#include <fmt/format.h>

namespace tuk {

// The SUB_CS_ codes can have no case here: they reuse 202 to 205, and a repeated case value does
// not compile. So 202 gives "SUB_C_TRUSTEE". The result is a string literal, which the caller may
// keep without copying.
const char* GameOpcode::Name(uint16_t code) {
    switch (code) {
        case SUB_S_GAME_START:
            return "SUB_S_GAME_START";
        case SUB_S_DISPATCH_CARDS:
            return "SUB_S_DISPATCH_CARDS";
        case SUB_S_SHOW_BLACK5:
            return "SUB_S_SHOW_BLACK5";
        case SUB_S_GAME_PLAY:
            return "SUB_S_GAME_PLAY";
        case SUB_S_OUT_CARD:
            return "SUB_S_OUT_CARD";
        case SUB_S_GAME_END:
            return "SUB_S_GAME_END";
        case SUB_S_TRUSTEE:
            return "SUB_S_TRUSTEE";
        case SUB_S_TURN_END:
            return "SUB_S_TURN_END";
        case SUB_S_SELECT_CARDS:
            return "SUB_S_SELECT_CARDS";
        case SUB_S_UPDATE_GAME_PARAMS:
            return "SUB_S_UPDATE_GAME_PARAMS";
        case SUB_S_CALL_PLAYER:
            return "SUB_S_CALL_PLAYER";
        case SUB_S_ALLOWLOOKON:
            return "SUB_S_ALLOWLOOKON";
        case SUB_S_POPWEBDLG:
            return "SUB_S_POPWEBDLG";
        case SUB_S_GAME_OPTION:
            return "SUB_S_GAME_OPTION";
        case SUB_S_SET_JUDGE:
            return "SUB_S_SET_JUDGE";
        case SUB_S_LAYOUTLIST:
            return "SUB_S_LAYOUTLIST";
        case SUB_S_SET_DELAY:
            return "SUB_S_SET_DELAY";
        case SUB_S_SCENE_HEAD:
            return "SUB_S_SCENE_HEAD";
        case SUB_C_SHOW_BLACK5:
            return "SUB_C_SHOW_BLACK5";
        case SUB_C_OUT_CARD:
            return "SUB_C_OUT_CARD";
        case SUB_C_TRUSTEE:
            return "SUB_C_TRUSTEE";
        case SUB_C_SELECT_CARDS:
            return "SUB_C_SELECT_CARDS";
        case SUB_C_SET_GAME_PARAMS:
            return "SUB_C_SET_GAME_PARAMS";
        case SUB_C_CALL_PLAYER:
            return "SUB_C_CALL_PLAYER";
        case SUB_C_LOADLAYOUT:
            return "SUB_C_LOADLAYOUT";
        case SUB_C_SELECTLAYOUT:
            return "SUB_C_SELECTLAYOUT";
        case SUB_C_GIVEUPLAYOUT:
            return "SUB_C_GIVEUPLAYOUT";
        case SUB_C_DELAY:
            return "SUB_C_DELAY";
        case SUB_C_MODIFYCARD:
            return "SUB_C_MODIFYCARD";
        default:
            return "";
    }
}

namespace GameWire {

// `what` opens the text, as in "banker: chair 7 out of range". This must not return, since
// ReadChair has no return statement after the call.
void ChairOutOfRange(const char* what, uint16_t chair) {
    throw MessageError(fmt::format("{}: chair {} out of range", what, chair));
}

void TooManyCards(uint16_t count) {
    throw MessageError(fmt::format("card vector of {} cards is longer than a pack", count));
}

// The count goes ahead of the bytes, as ReadCards expects: three cards take 2 + 3 = 5 bytes, and
// an empty vector is just its zero count.
void WriteCards(host::ByteArchive& ar, const CardVector& cards) {
    ar.WriteUInt16(static_cast<uint16_t>(cards.size()));
    ar.WriteBytes({cards.data(), cards.size()});
}

}  // namespace GameWire

using namespace GameWire;

namespace {

// Scene 0 has only the head. Any other number, even one above 3, adds the trustee flags, the card
// counts and the hands.
bool InRound(int scene) {
    return scene != 0;
}
bool DealingOrShowing(int scene) {
    return scene == 1 || scene == 2;
}
bool Playing(int scene) {
    return scene == 3;
}

}  // namespace

void SceneMessage::Write(host::ByteArchive& ar, int scene) const {
    // headSize is written as it stands in the struct. It is not computed from the fields, and Read
    // does not use it to skip ahead.
    ar.WriteUInt16(head.headSize);
    ar.WriteUInt32(head.packetVersion);
    ar.WriteUInt32(head.baseScore);
    ar.WriteUInt32(head.gameOption);
    ar.WriteBoolean(head.systemProxyPlay);
    ar.WriteBoolean(head.showStarBtn);
    ar.WriteUInt8(head.readySeconds);
    ar.WriteUInt8(head.dispatchSeconds);
    ar.WriteUInt8(head.showBlack5Seconds);
    ar.WriteUInt8(head.outCardSeconds);
    if (!InRound(scene)) return;
    for (bool t : trustee) ar.WriteBoolean(t);
    for (uint16_t n : cardCounts) ar.WriteUInt16(n);
    for (const auto& h : hands) WriteCards(ar, h);
    if (DealingOrShowing(scene)) {
        ar.WriteUInt32(elapsedMs);
        ar.WriteUInt16(banker);
    } else if (Playing(scene)) {
        ar.WriteUInt32(elapsedMs);
        ar.WriteUInt16(banker);
        ar.WriteUInt16(black5);
        for (const auto& o : outCards) WriteCards(ar, o);
        ar.WriteBoolean(fulledCircle);
        ar.WriteUInt16(turnFirst);
        ar.WriteUInt16(turnWin);
        ar.WriteUInt16(turnOut);
        // The count takes one byte. Read accepts at most MAX_RANKINGS pairs, so a longer list
        // could be written but would be refused there.
        ar.WriteUInt8(static_cast<uint8_t>(rankings.size()));
        for (auto [chair, place] : rankings) {
            ar.WriteUInt16(chair);
            ar.WriteUInt8(place);
        }
    }
}

// Parts that the scene lacks keep their earlier values: an object used for scene 3 and then for
// scene 0 still holds the old hands and rankings.
void SceneMessage::Read(host::ByteArchive& ar, int scene) {
    head.headSize = ar.ReadUInt16();
    head.packetVersion = ar.ReadUInt32();
    head.baseScore = ar.ReadUInt32();
    head.gameOption = ar.ReadUInt32();
    head.systemProxyPlay = ar.ReadBoolean();
    head.showStarBtn = ar.ReadBoolean();
    head.readySeconds = ar.ReadUInt8();
    head.dispatchSeconds = ar.ReadUInt8();
    head.showBlack5Seconds = ar.ReadUInt8();
    head.outCardSeconds = ar.ReadUInt8();
    if (!InRound(scene)) return;
    for (bool& t : trustee) t = ar.ReadBoolean();
    for (uint16_t& n : cardCounts) {
        n = ar.ReadUInt16();
        if (n > CARD_VECTOR_CAPACITY) throw MessageError(fmt::format("card count {} above a pack", n));
    }
    for (auto& h : hands) ReadCards(ar, h);
    // A scene other than 1, 2 or 3 ends with the hands. The elapsed time and the banker are read
    // once for all three, though Write has them in both of its branches.
    if (!DealingOrShowing(scene) && !Playing(scene)) return;
    elapsedMs = ar.ReadUInt32();
    banker = ReadChair(ar, "banker");
    if (!Playing(scene)) return;
    black5 = ReadChair(ar, "black five", true);
    for (auto& o : outCards) ReadCards(ar, o);
    fulledCircle = ar.ReadBoolean();
    turnFirst = ReadChair(ar, "circle leader");
    // The winner, like the black five, may be NO_CHAIR; the leader and the chair to act must be 0
    // to 4.
    turnWin = ReadChair(ar, "circle winner", true);
    turnOut = ReadChair(ar, "chair to act");
    uint8_t n = ar.ReadUInt8();
    // Checked before the old list is cleared, so too large a count leaves that list as it was.
    if (n > MAX_RANKINGS) throw MessageError(fmt::format("{} finishing places for five chairs", n));
    rankings.clear();
    for (uint8_t i = 0; i < n; ++i) {
        // The chair needs a statement of its own: C++ does not fix the order in which function
        // arguments are evaluated, so two reads inside emplace_back could swap chair and place.
        uint16_t chair = ReadChair(ar, "finished chair");
        rankings.emplace_back(chair, ar.ReadUInt8());
    }
}

void GameStartMsg::Write(host::ByteArchive& ar) const {
    ar.WriteUInt16(banker);
}
void GameStartMsg::Read(host::ByteArchive& ar) {
    banker = ReadChair(ar, "banker");
}

void DispatchCardsMsg::Write(host::ByteArchive& ar) const {
    WriteCards(ar, cards);
}
void DispatchCardsMsg::Read(host::ByteArchive& ar) {
    ReadCards(ar, cards);
}

void GamePlayMsg::Write(host::ByteArchive& ar) const {
    ar.WriteUInt16(black5);
}
void GamePlayMsg::Read(host::ByteArchive& ar) {
    // 0xFFFF is accepted here, unlike in GameEndMsg, where the black five must be a chair from 0
    // to 4.
    black5 = ReadChair(ar, "black five", true);
}

void OutCardMsg::Write(host::ByteArchive& ar) const {
    ar.WriteUInt16(actor);
    ar.WriteUInt8(cardType);
    WriteCards(ar, cards);
    ar.WriteUInt16(next);
}
void OutCardMsg::Read(host::ByteArchive& ar) {
    actor = ReadChair(ar, "actor");
    cardType = ar.ReadUInt8();
    ReadCards(ar, cards);
    next = ReadChair(ar, "next chair");
}

bool GameEndMsg::HasLeaver(uint8_t reason) {
    return reason == host::GER_USER_LEFT;
}
// Write and Read both ask this and HasLeaver, which keeps their layouts equal: GER_USER_LEFT
// brings the leaver and the scores, GER_NORMAL the scores alone, another reason neither.
bool GameEndMsg::HasScores(uint8_t reason) {
    return reason == host::GER_USER_LEFT || reason == host::GER_NORMAL;
}

void GameEndMsg::Write(host::ByteArchive& ar) const {
    ar.WriteUInt8(endReason);
    if (HasLeaver(endReason)) ar.WriteUInt16(leftChair);
    if (HasScores(endReason))
        for (int32_t s : scores) ar.WriteInt32(s);
    ar.WriteUInt16(nextBanker);
    ar.WriteUInt16(black5);
}
void GameEndMsg::Read(host::ByteArchive& ar) {
    // The reason must be read first because it decides which fields follow. Without a leaver or
    // scores in the body, those members keep their earlier values.
    endReason = ar.ReadUInt8();
    if (HasLeaver(endReason)) leftChair = ReadChair(ar, "leaver");
    if (HasScores(endReason))
        for (int32_t& s : scores) s = ar.ReadInt32();
    nextBanker = ReadChair(ar, "next banker");
    black5 = ReadChair(ar, "black five");
}

void TrusteeMsg::Write(host::ByteArchive& ar) const {
    ar.WriteUInt16(chair);
    ar.WriteBoolean(on);
}
void TrusteeMsg::Read(host::ByteArchive& ar) {
    // Both fields are read before the chair is checked, so a body that ends after the chair gives
    // the archive's error even when the chair is bad too.
    uint16_t c = ar.ReadUInt16();
    on = ar.ReadBoolean();
    if (c >= 5) throw MessageError(fmt::format("trustee: chair {} out of range", c));
    chair = c;
}

void ShowBlack5Req::Write(host::ByteArchive& ar) const {
    ar.WriteBoolean(show);
}
void ShowBlack5Req::Read(host::ByteArchive& ar) {
    show = ar.ReadBoolean();
}

void TrusteeReq::Write(host::ByteArchive& ar) const {
    ar.WriteBoolean(on);
}
void TrusteeReq::Read(host::ByteArchive& ar) {
    on = ar.ReadBoolean();
}

void OutCardReq::Write(host::ByteArchive& ar) const {
    ar.WriteUInt8(cardType);
    // The count is two bytes wide and each position one, so a play of two cards takes 1 + 2 + 2 =
    // 5 bytes.
    ar.WriteUInt16(static_cast<uint16_t>(positions.size()));
    for (uint8_t p : positions) ar.WriteUInt8(p);
}
void OutCardReq::Read(host::ByteArchive& ar) {
    cardType = ar.ReadUInt8();
    uint16_t n = ar.ReadUInt16();
    // Checking the count first keeps a bad one from reserving memory or clearing the old list. The
    // positions are not compared with a hand here, as the request does not hold one.
    if (n > CARD_VECTOR_CAPACITY) throw MessageError(fmt::format("out card: {} positions", n));
    // Read in place: a reader that keeps its request from message to message (the server) keeps
    // the capacity too. A body that ends early leaves a partial list, refused with its error.
    positions.clear();
    positions.reserve(n);
    for (uint16_t i = 0; i < n; ++i) positions.push_back(ar.ReadUInt8());
}

}  // namespace tuk
