/*
 * Runs the rounds of one five-chair table and referees its plays. The hall's calls, the client
 * messages and the passing of time all change one shared round state, and the hooks carry the
 * results out. A round goes through dealing, showing the black five and playing, then back to
 * free; Tick moves it on when a phase or a turn runs out of time. A client's play and a trustee's
 * both go through Play, which checks the rules, lets ApplyPlay change the state and then tells the
 * table. While a hook runs, calls back into the server are turned away, so a hook cannot change a
 * round halfway through a step.
 */
#include "server/GameServer.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cassert>
#include <exception>
#include <limits>
#include <optional>
#include <string>

#include "rules/Card.h"
#include "rules/CardText.h"
#include "server/Random.h"
#include "wire/GameOpcode.h"

namespace server {

namespace Op = tuk::GameOpcode;
using tuk::GameLogic;
namespace GS = tuk::GameShare;
using tuk::GameWire::ServerMessage;

namespace {

// Deadline's answer when no clock is running. Tick tests for it by name, because a tick of this
// very length would otherwise count as reaching it.
constexpr uint32_t kNever = std::numeric_limits<uint32_t>::max();
// Large enough for any table, small enough that eight times it fits a signed 32-bit score.
constexpr uint32_t kMaxBaseScore = 100'000'000;
// The reference names an array of exactly kChairs entries, so a stakes table of another length
// does not compile.
constexpr const std::array<int32_t, kChairs>& kPlaceStakes = GS::PLACE_STAKES;
// Paid by a chair that leaves mid-round, one to each other chair.
constexpr int32_t kLeaverStakes = GS::LEAVER_STAKES;

bool HasBlack5(const CardVector& cards) {
    return std::find(cards.begin(), cards.end(), tuk::Card::CARD_BLACK_FIVE) != cards.end();
}

// Reads a request that must fill its body exactly: what is wrong with it, or nothing.
template <typename Req>
std::optional<std::string> ReadWhole(host::ByteArchive& ar, Req& req) {
    try {
        req.Read(ar);
    } catch (const std::exception& e) {
        return e.what();
    }
    // Bytes left over are refused as well, so a longer body is not taken for a valid request with
    // something behind it.
    if (!ar.AtEnd()) return fmt::format("{} bytes too many", ar.Remaining());
    return std::nullopt;
}

}  // namespace

// The switch has no default, which lets a compiler warn about a reason without a text; the
// question mark after it answers only for a value outside the enumeration.
const char* ToString(Refusal r) {
    switch (r) {
        case Refusal::kAccepted:
            return "accepted";
        case Refusal::kReentrant:
            return "called from inside a server hook";
        case Refusal::kBadChair:
            return "no such chair";
        case Refusal::kNoRound:
            return "no round is being played";
        case Refusal::kNotInRound:
            return "the chair is not in this round";
        case Refusal::kUnknownCode:
            return "unknown message code";
        case Refusal::kMalformed:
            return "malformed body";
        case Refusal::kWrongPhase:
            return "not in this phase";
        case Refusal::kNotYourTurn:
            return "not the chair's turn";
        case Refusal::kBadPosition:
            return "bad hand position";
        case Refusal::kWrongType:
            return "wrong card type";
        case Refusal::kDoesNotBeat:
            return "does not beat the circle winner";
        case Refusal::kCannotPassLead:
            return "the leader cannot pass";
    }
    return "?";
}

namespace {
// One stake: the base score, doubled when the black five was shown.
int32_t Stake(uint32_t baseScore, bool black5Shown) {
    // The clamp comes before the cast, since a base above the signed range would turn negative.
    // PlaceScore takes its base from the caller, so the clamp in the constructor does not cover
    // this path. The largest amount is the leaver's: 4 x 2 x 100,000,000 = 800,000,000.
    return static_cast<int32_t>(std::min(baseScore, kMaxBaseScore)) *
           (black5Shown ? GS::BLACK5_SHOWN_FACTOR : 1);
}
}  // namespace

// With a base of 10 and the black five shown a stake is 20, so place 1 wins 40, place 3 gets 0 and
// place 5 pays 40. Place 0, a chair not placed yet, scores 0.
int32_t PlaceScore(int place, uint32_t baseScore, bool black5Shown) {
    if (place < 1 || place > kChairs) return 0;
    return kPlaceStakes[place - 1] * Stake(baseScore, black5Shown);
}

// A chair without cards counts as done, since its turn never comes. ApplyPlay clears the acted
// marks when a circle closes, so the answer turns false again for the next one.
bool RoundState::FulledCircle() const {
    for (int c = 0; c < kChairs; ++c)
        if (!hands[c].empty() && !acted[c]) return false;
    return true;
}

// Marks the server as being inside a hook for as long as the object lives. It puts back the
// earlier value instead of false, so an inner scope would not lift the mark of an outer one, and
// the destructor does so even when a hook throws.
class GameServer::HookScope {
public:
    explicit HookScope(GameServer& s) : _s(s), _was(s._inHook) { s._inHook = true; }
    ~HookScope() { _s._inHook = _was; }

private:
    GameServer& _s;
    bool _was;
};

GameServer::GameServer(const ServerConfig& config, Hooks hooks)
    : _config(config), _hooks(std::move(hooks)), _refusalLog(config.refusalLogSeconds) {
    // Clamped in the stored configuration, so the base score that SceneFor reports is the one the
    // stakes are worked out from.
    if (_config.baseScore > kMaxBaseScore) {
        spdlog::error("GameServer: base score {} above {}; clamped", _config.baseScore, kMaxBaseScore);
        _config.baseScore = kMaxBaseScore;
    }
}

// ---------------------------------------------------------------------------------------------
// The hall's calls

#define TUK_SERVER_NOT_FROM_HOOK(what)                                                       \
    do {                                                                                     \
        if (_inHook) {                                                                       \
            spdlog::error("GameServer: {} called from inside a server hook; ignored", what); \
            return;                                                                          \
        }                                                                                    \
    } while (0)

void GameServer::OnUserSit(ChairId chair) {
    TUK_SERVER_NOT_FROM_HOOK("OnUserSit");
    // Sitting again where one already sits changes nothing (a round keeps its player).
    if (chair >= kChairs || _seats[chair].seated) return;
    _seats[chair] = Seat{.seated = true};
}

void GameServer::OnUserReady(ChairId chair) {
    TUK_SERVER_NOT_FROM_HOOK("OnUserReady");
    if (chair >= kChairs || !_seats[chair].seated || InRound()) return;
    _seats[chair].ready = true;
    // The round starts inside the call of the last chair to get ready; one empty or unready chair
    // holds it back.
    for (const Seat& s : _seats)
        if (!s.seated || !s.ready) return;
    StartRound();
}

void GameServer::OnUserLeft(ChairId chair) {
    TUK_SERVER_NOT_FROM_HOOK("OnUserLeft");
    if (chair >= kChairs || !_seats[chair].seated) return;
    // Read before the seat is reset, because the reset wipes inRound.
    const bool wasPlaying = InRound() && _seats[chair].inRound;
    _seats[chair] = Seat{};
    if (wasPlaying) EndRound(host::GER_USER_LEFT, chair);
}

void GameServer::OnUserOffline(ChairId chair, bool offline) {
    TUK_SERVER_NOT_FROM_HOOK("OnUserOffline");
    if (chair >= kChairs || !_seats[chair].seated) return;
    // Kept outside a round too: StartRound reads it and puts a dropped chair into trusteeship from
    // the deal on. Coming back clears only this flag; the trusteeship lasts until the player
    // switches it off or the round ends.
    _seats[chair].offline = offline;
    // Nobody waits for a dropped player: its trustee plays from now on.
    if (offline && InRound() && _seats[chair].inRound) SetTrustee(chair, true);
}

void GameServer::Dismiss() {
    TUK_SERVER_NOT_FROM_HOOK("Dismiss");
    if (InRound()) EndRound(host::GER_DISMISS, kNoChair);
    // EndRound clears the ready marks itself, but it runs only when a round is on; this covers
    // players waiting for one.
    for (Seat& s : _seats) s.ready = false;
}

void GameServer::OnFrameInit(ChairId chair) {
    TUK_SERVER_NOT_FROM_HOOK("OnFrameInit");
    if (chair >= kChairs || !_seats[chair].seated) {
        spdlog::error("GameServer: frame init from chair {}, where nobody sits; ignored", chair);
        return;
    }
    SceneReply reply = SceneFor(chair);
    if (!_hooks.sendScene) return;
    HookScope scope(*this);
    _hooks.sendScene(chair, reply.scene, reply.packet);
}

void GameServer::Tick(uint32_t ms) {
    TUK_SERVER_NOT_FROM_HOOK("Tick");
    uint32_t left = ms;
    // One long tick may cross several deadlines. With 1 s for dealing, 10 s for showing and no
    // trustee, a tick of 12,000 ms spends 1,000 on the deal and 10,000 on the showing, and the
    // last 1,000 count towards the banker's first turn. The loop ends when the next deadline lies
    // beyond what is left, or when the round is over and Deadline gives kNever.
    for (;;) {
        const uint32_t due = Deadline();
        if (due == kNever || due > left) {
            if (InRound()) _round.elapsedMs += left;
            return;
        }
        // The clock is brought up to the deadline before the timeout is handled, because
        // SetTrustee takes the start of the trustee's delay from it.
        _round.elapsedMs += due;
        left -= due;
        OnTimeout();
    }
}

#undef TUK_SERVER_NOT_FROM_HOOK

// ---------------------------------------------------------------------------------------------
// Client messages

Refusal GameServer::Refuse(ChairId chair, uint16_t code, Refusal why, const std::string& detail) {
    // Counted before the log limiter is asked, so refusals that leave no line in the log are
    // counted too.
    ++_refused;
    const char* name = Op::Name(code);
    // A message that arrives after its round ended is a client that had not yet seen the end, an
    // expected race: told for the record, no warning. A chair in trusteeship whose own play
    // crossed its trustee's on the link is worth a warning, not an error.
    const bool raceWithTrustee = why == Refusal::kNotYourTurn && code == Op::SUB_C_OUT_CARD &&
                                 chair < kChairs && _round.trustee[chair];
    auto level = why == Refusal::kNoRound ? spdlog::level::info
                 : raceWithTrustee        ? spdlog::level::warn
                                          : spdlog::level::err;
    // A line a chair an interval: a client that repeats a refused message costs no more.
    if (auto n = _refusalLog.Admit(chair))
        spdlog::log(level, "GameServer: refused {}({}) from chair {}: {}{}{}{}", *name ? name : "?", code,
                    chair, ToString(why), detail.empty() ? "" : ": ", detail, _refusalLog.Repeats(n));
    return why;
}

Refusal GameServer::OnGameMessage(ChairId chair, const host::Packet& packet) {
    const uint16_t code = packet.GetSubOpcode();
    if (_inHook) return Refuse(chair, code, Refusal::kReentrant);
    // This test comes before anything indexes the seats or the round by chair, as the chair number
    // arrives from outside.
    if (chair >= kChairs || !_seats[chair].seated) return Refuse(chair, code, Refusal::kBadChair);
    if (code != Op::SUB_C_SHOW_BLACK5 && code != Op::SUB_C_OUT_CARD && code != Op::SUB_C_TRUSTEE)
        return Refuse(chair, code, Refusal::kUnknownCode);
    if (!InRound()) return Refuse(chair, code, Refusal::kNoRound);
    if (!_seats[chair].inRound) return Refuse(chair, code, Refusal::kNotInRound);

    host::ByteArchive ar(packet, host::ByteArchive::ENCODE_GB2312);
    switch (code) {
        case Op::SUB_C_SHOW_BLACK5:
            return OnShowBlack5(chair, ar);
        case Op::SUB_C_OUT_CARD:
            return OnOutCard(chair, ar);
        // Only SUB_C_TRUSTEE gets here, since the test above lets three codes through. A code
        // added to that test needs its own case, or its body would be read as a trustee request.
        default:
            return OnTrustee(chair, ar);
    }
}

Refusal GameServer::OnShowBlack5(ChairId chair, host::ByteArchive& ar) {
    const uint16_t code = Op::SUB_C_SHOW_BLACK5;
    tuk::ShowBlack5Req req;
    if (auto bad = ReadWhole(ar, req)) return Refuse(chair, code, Refusal::kMalformed, *bad);
    if (_round.scene != GS::GAME_SCENE_SHOWBLACK5) return Refuse(chair, code, Refusal::kWrongPhase);
    if (chair != _round.black5Holder)
        return Refuse(chair, code, Refusal::kNotYourTurn,
                      fmt::format("the black five is chair {}'s", _round.black5Holder));
    // Either answer starts the play at once; a no does not wait for the rest of the showing time.
    BeginPlay(req.show);
    return Refusal::kAccepted;
}

Refusal GameServer::OnTrustee(ChairId chair, host::ByteArchive& ar) {
    const uint16_t code = Op::SUB_C_TRUSTEE;
    tuk::TrusteeReq req;
    if (auto bad = ReadWhole(ar, req)) return Refuse(chair, code, Refusal::kMalformed, *bad);
    SetTrustee(chair, req.on);
    return Refusal::kAccepted;
}

Refusal GameServer::OnOutCard(ChairId chair, host::ByteArchive& ar) {
    const uint16_t code = Op::SUB_C_OUT_CARD;
    tuk::OutCardReq req;
    // The request borrows the member's buffer so that its memory serves again for the next
    // message. The guard is declared after the request and is therefore destroyed first, while the
    // vector it swaps back still exists.
    req.positions.swap(_outCardPositions);
    struct GiveBack {  // whichever way this returns (a play may, in some host, read another)
        std::vector<uint8_t>& from;
        std::vector<uint8_t>& to;
        ~GiveBack() { to.swap(from); }
    } giveBack{req.positions, _outCardPositions};
    if (auto bad = ReadWhole(ar, req)) return Refuse(chair, code, Refusal::kMalformed, *bad);
    if (_round.scene != GS::GAME_SCENE_PLAY) return Refuse(chair, code, Refusal::kWrongPhase);
    if (chair != _round.turn)
        return Refuse(chair, code, Refusal::kNotYourTurn, fmt::format("chair {} is to act", _round.turn));

    const CardVector& hand = _round.hands[chair];
    // More positions than cards must hold a repeat or a position outside the hand, so the message
    // is refused before the loop. An empty list is fine here: it makes an empty play, which is a
    // pass.
    if (req.positions.size() > hand.size())
        return Refuse(chair, code, Refusal::kMalformed,
                      fmt::format("{} positions for a hand of {}", req.positions.size(), hand.size()));
    // The cards are copied out, because hand refers to the live hand, from which ApplyPlay takes
    // them.
    CardVector cards;
    std::array<bool, tuk::CARD_VECTOR_CAPACITY> taken{};
    for (uint8_t pos : req.positions) {
        // Tested before taken is indexed; the hand never exceeds a CardVector's capacity, so a
        // position inside the hand is also inside that array.
        if (pos >= hand.size())
            return Refuse(chair, code, Refusal::kBadPosition,
                          fmt::format("position {} in a hand of {}", pos, hand.size()));
        if (taken[pos])
            return Refuse(chair, code, Refusal::kBadPosition, fmt::format("position {} twice", pos));
        taken[pos] = true;
        cards.push_back(hand[pos]);
    }
    return Play(chair, cards, req.cardType);
}

Refusal GameServer::Play(ChairId chair, const CardVector& cards, uint8_t typeByte) {
    const uint16_t code = Op::SUB_C_OUT_CARD;
    RoundState& r = _round;
    // The type is worked out from the cards, and the sender's byte only has to agree with it.
    // Everything after this, the message to the table included, uses the computed type.
    const tuk::CardType type = GameLogic::GetCardsType(cards);
    if (typeByte != type)
        return Refuse(chair, code, Refusal::kWrongType,
                      fmt::format("type {} said for [{}], which is type {}", typeByte,
                                  tuk::CardText::FormatCards(cards, true), type));
    if (cards.empty()) {
        if (r.winner == kNoChair) return Refuse(chair, code, Refusal::kCannotPassLead);
    } else {
        // Reached when the sender itself said type 0 for cards that form nothing. Without this
        // test a leader could put down such cards, as nothing has to be beaten then.
        if (type == GS::CARD_TYPE_NULL)
            return Refuse(chair, code, Refusal::kWrongType,
                          fmt::format("[{}] is no combination", tuk::CardText::FormatCards(cards, true)));
        // Without a winner the chair leads, and any combination will do. The play to beat goes in
        // as the first argument, the new one as the second.
        if (r.winner != kNoChair && !GameLogic::CompareCards(r.circlePlays[r.winner], cards))
            return Refuse(chair, code, Refusal::kDoesNotBeat,
                          fmt::format("[{}] against [{}]", tuk::CardText::FormatCards(cards, true),
                                      tuk::CardText::FormatCards(r.circlePlays[r.winner], true)));
    }

    // Legal: apply it, then tell the table.
    const PlayOutcome outcome = ApplyPlay(r, chair, cards);
    const ChairId next = outcome.next;
    const bool roundOver = outcome.roundOver;
    // The new turn and its clock stand before the message goes out, so whatever the hook triggers
    // finds the round already moved on.
    BeginTurn(next);
    SendToAll(ServerMessage(Op::SUB_S_OUT_CARD,
                            tuk::OutCardMsg{.actor = chair, .cardType = type, .cards = cards, .next = next}));
    // The last play is announced before the end of the round. Its next field then names the one
    // chair still holding cards, although that chair gets no turn.
    if (roundOver) EndRound(host::GER_NORMAL, kNoChair);
    return Refusal::kAccepted;
}

// Changes the state only: no checks, no clocks, no messages. The caller must have found the play
// legal; in particular a pass needs a circle winner, because closing the circle looks up the
// winner's hand.
PlayOutcome ApplyPlay(RoundState& r, ChairId chair, const CardVector& cards) {
    r.circlePlays[chair] = cards;
    r.acted[chair] = true;
    PlayOutcome out;
    if (cards.empty()) {
        ++r.passesSinceWin;
        // The winner is left out whether or not it still holds cards. With one chair finished
        // earlier and a winner who has cards left, others is 3, so the third pass in a row closes
        // the circle. A play that beats the winner sets the count back to 0.
        int others = 0;
        for (int c = 0; c < kChairs; ++c)
            if (c != r.winner && !r.hands[c].empty()) ++others;
        if (r.passesSinceWin >= others) {
            // Everyone else still holding cards has passed: the winner leads the next circle, or,
            // when it has finished, the first chair after it that still holds cards.
            const ChairId lead = r.hands[r.winner].empty() ? NextHolder(r, r.winner) : r.winner;
            ++r.circleIndex;
            r.leader = lead;
            r.winner = kNoChair;
            r.passesSinceWin = 0;
            for (auto& p : r.circlePlays) p.clear();
            r.acted.fill(false);
            out.next = lead;
        } else {
            out.next = NextHolder(r, chair);
            // Between a win and the winner's next turn each other holder has had a turn and
            // passed, which closes the circle above first.
            assert(out.next != r.winner && "the turn reached the winner without closing the circle");
        }
    } else {
        GameLogic::RemoveCards(r.hands[chair], cards);
        r.winner = chair;
        r.passesSinceWin = 0;
        if (HasBlack5(cards)) r.black5Played = true;
        // Places are given in finishing order from 1. The hand has to be reduced before this test
        // and before NextHolder, which would otherwise still see the played cards.
        if (r.hands[chair].empty()) r.places[chair] = ++r.placedCount;
        out.next = NextHolder(r, chair);
        // When the fourth chair goes out it takes place 4, and NextHolder can find only the fifth,
        // which gets place 5 without playing its cards.
        if (r.placedCount == kChairs - 1) {
            // One chair is left holding cards: it takes the last place and the round is over.
            r.places[out.next] = ++r.placedCount;
            out.roundOver = true;
        }
    }
    r.turn = out.next;
    return out;
}

// Looks round the table from the chair after the given one and comes to that chair itself last:
// after 3 it tries 4, 0, 1, 2, 3. It gives kNoChair only when all hands are empty.
ChairId NextHolder(const RoundState& r, ChairId after) {
    for (int i = 1; i <= kChairs; ++i) {
        const ChairId c = static_cast<ChairId>((after + i) % kChairs);
        if (!r.hands[c].empty()) return c;
    }
    return kNoChair;
}

// ---------------------------------------------------------------------------------------------
// The round

void GameServer::StartRound() {
    RoundState& r = _round;
    r = RoundState{};
    r.roundIndex = ++_roundsStarted;
    r.roundSeed = Random::Mix(_config.seed, r.roundIndex);
    Random rng(r.roundSeed);
    // Without a banker handed on, one is drawn from the generator that then shuffles the pack.
    // That draw moves the generator on, so dealing a round again from its seed must repeat the
    // draw exactly when it was made here.
    r.banker = _nextBanker == kNoChair ? static_cast<ChairId>(rng.Below(kChairs)) : _nextBanker;

    std::array<tuk::CardByte, GS::FULL_CARD_COUNT> pack = GameLogic::PackCards_1p;
    rng.Shuffle(pack.data(), static_cast<uint32_t>(pack.size()));
    size_t at = 0;
    for (int c = 0; c < kChairs; ++c) {
        // The counts are 11, 11, 10, 10 and 10, so the slices use up the 52 cards whichever chair
        // is the banker.
        const int n = GS::HandCardCount(c, r.banker);
        CardVector& hand = r.hands[c];
        hand.append(pack.begin() + at, pack.begin() + at + n);
        at += static_cast<size_t>(n);
        // Kept in the order the client sorts its hand into: play positions refer to it.
        GameLogic::SortCards(hand, GameLogic::SORT_TYPE_LOGIC, false);
        if (HasBlack5(hand)) r.black5Holder = static_cast<ChairId>(c);
        r.dealt[c] = hand;
    }
    assert(at == pack.size());
    for (int c = 0; c < kChairs; ++c) {
        _seats[c].inRound = true;
        r.trustee[c] = _seats[c].offline;
    }
    r.scene = GS::GAME_SCENE_SENDCARD;
    r.turn = kNoChair;
    r.elapsedMs = 0;

    // The hall hears of the round first, so that its users are playing before any client reads
    // the game start.
    if (_hooks.roundStarted) {
        HookScope scope(*this);
        _hooks.roundStarted(r.banker);
    }
    SendToAll(ServerMessage(Op::SUB_S_GAME_START, tuk::GameStartMsg{.banker = r.banker}));
    // Each hand goes to its own chair only; the table as a whole gets no message with hands.
    for (int c = 0; c < kChairs; ++c)
        SendToChair(static_cast<ChairId>(c),
                    ServerMessage(Op::SUB_S_DISPATCH_CARDS, tuk::DispatchCardsMsg{.cards = r.hands[c]}));
    // The flags were already set before the first message, so SetTrustee would see no change and
    // stay silent. They are announced here, after the game start.
    for (int c = 0; c < kChairs; ++c)
        if (r.trustee[c])
            SendToAll(ServerMessage(Op::SUB_S_TRUSTEE,
                                    tuk::TrusteeMsg{.chair = static_cast<ChairId>(c), .on = true}));
}

void GameServer::BeginShowing() {
    _round.scene = GS::GAME_SCENE_SHOWBLACK5;
    // Making the holder the one to act lets Deadline apply the trustee's shorter wait to it.
    _round.turn = _round.black5Holder;
    _round.elapsedMs = 0;
    _trusteeSince = 0;
    // The message has no body, so the table learns that the phase began but not who holds the
    // black five.
    SendToAll(host::ServerPacket(Op::SUB_S_SHOW_BLACK5));
}

void GameServer::BeginPlay(bool shown) {
    RoundState& r = _round;
    r.black5Shown = shown;
    r.scene = GS::GAME_SCENE_PLAY;
    r.leader = r.banker;
    r.winner = kNoChair;
    BeginTurn(r.banker);
    // A hidden black five is reported as kNoChair, which keeps its holder unknown to the table.
    SendToAll(
        ServerMessage(Op::SUB_S_GAME_PLAY, tuk::GamePlayMsg{.black5 = shown ? r.black5Holder : kNoChair}));
}

void GameServer::BeginTurn(ChairId chair) {
    _round.turn = chair;
    _round.elapsedMs = 0;
    // Cleared together with the clock it is measured on. A mark of 15,000 left from the turn
    // before would make a chair already in trusteeship wait that much longer.
    _trusteeSince = 0;
}

void GameServer::EndRound(uint8_t reason, ChairId leaver) {
    RoundState& r = _round;
    RoundResult result;
    result.roundIndex = r.roundIndex;
    result.roundSeed = r.roundSeed;
    result.endReason = reason;
    result.leftChair = reason == host::GER_USER_LEFT ? leaver : kNoChair;
    result.places = r.places;
    result.banker = r.banker;
    result.black5Holder = r.black5Holder;
    result.black5Shown = r.black5Shown;
    const int32_t stake = Stake(_config.baseScore, r.black5Shown);
    if (reason == host::GER_NORMAL) {
        for (int c = 0; c < kChairs; ++c)
            result.scores[c] = PlaceScore(r.places[c], _config.baseScore, r.black5Shown);
    } else if (reason == host::GER_USER_LEFT) {
        // With a base of 10 and the black five shown a stake is 20: the leaver pays 80 and the
        // four others get 20 each, which sums to 0. A dismissed round takes neither branch, so no
        // scores are worked out for it.
        for (int c = 0; c < kChairs; ++c) result.scores[c] = c == leaver ? -kLeaverStakes * stake : stake;
    }
    // The bank moves round the table, so every chair leads in turn.
    result.nextBanker = static_cast<ChairId>((r.banker + 1) % kChairs);
    _nextBanker = result.nextBanker;

    // The round is closed and the seats are released before the end is sent, so the hooks meet a
    // table that is already free.
    r.scene = GS::GAME_SCENE_FREE;
    r.turn = kNoChair;
    r.elapsedMs = 0;
    for (Seat& s : _seats) {
        s.ready = false;
        s.inRound = false;
    }
    // The end message names the holder of the black five even when it was kept hidden.
    _lastRoundEnd = ServerMessage(Op::SUB_S_GAME_END, tuk::GameEndMsg{.endReason = reason,
                                                                      .leftChair = result.leftChair,
                                                                      .scores = result.scores,
                                                                      .nextBanker = result.nextBanker,
                                                                      .black5 = r.black5Holder});
    SendToAll(_lastRoundEnd);
    if (_hooks.roundEnded) {
        HookScope scope(*this);
        _hooks.roundEnded(result);
    }
}

void GameServer::SetTrustee(ChairId chair, bool on) {
    // Switching to the state already in force does nothing, so repeated requests cause no messages
    // and cannot push the trustee's move further away.
    if (_round.trustee[chair] == on) return;
    _round.trustee[chair] = on;
    // For the chair to act the delay counts from now, not from the start of its turn; for other
    // chairs BeginTurn sets the mark when their turn comes.
    if (on && chair == _round.turn) _trusteeSince = _round.elapsedMs;
    SendToAll(ServerMessage(Op::SUB_S_TRUSTEE, tuk::TrusteeMsg{.chair = chair, .on = on}));
}

// Gives the milliseconds left before OnTimeout is due, not a point in time.
uint32_t GameServer::Deadline() const {
    const RoundState& r = _round;
    // A limit already passed gives 0; the bare unsigned subtraction would wrap to a huge wait.
    auto until = [&](uint32_t at) { return at > r.elapsedMs ? at - r.elapsedMs : 0; };
    const bool trustee = r.turn < kChairs && r.trustee[r.turn];
    switch (r.scene) {
        case GS::GAME_SCENE_SENDCARD:
            return until(_config.dispatchSeconds * 1000u);
        case GS::GAME_SCENE_SHOWBLACK5: {
            uint32_t at = _config.showBlack5Seconds * 1000u;
            // The earlier of the two limits counts, so a trusteeship switched on late does not
            // lengthen the showing.
            if (trustee) at = std::min(at, _trusteeSince + _config.trusteeDelayMs);
            return until(at);
        }
        case GS::GAME_SCENE_PLAY:
            // Here the trustee's limit replaces the turn's instead of being capped by it. With a
            // 15 s turn and a delay of 1,000 ms, the timeout sets the mark to 15,000 and the
            // trustee moves at 16,000; the smaller of the two would have it move at once.
            return until(trustee ? _trusteeSince + _config.trusteeDelayMs : _config.outCardSeconds * 1000u);
        default:
            return kNever;
    }
}

void GameServer::OnTimeout() {
    switch (_round.scene) {
        case GS::GAME_SCENE_SENDCARD:
            BeginShowing();
            break;
        // Silence keeps the black five hidden, whether the holder or its trustee kept silent.
        case GS::GAME_SCENE_SHOWBLACK5:
            BeginPlay(false);
            break;
        case GS::GAME_SCENE_PLAY:
            if (!_round.trustee[_round.turn]) {
                // Time ran out: the chair's trustee takes over, from this turn on. It waits the
                // trustee delay like on every later turn, so the chair's own client, which plays
                // at once when told of its trusteeship, is the one that answers this turn; a
                // trustee playing now would make that answer arrive out of turn.
                SetTrustee(_round.turn, true);
                break;
            }
            TrusteeAct();
            break;
        default:
            break;
    }
}

void GameServer::TrusteeAct() {
    RoundState& r = _round;
    const ChairId chair = r.turn;
    // Stays empty when the chair leads, which tells the search that there is nothing to beat.
    CardVector prev;
    if (r.winner != kNoChair) prev = r.circlePlays[r.winner];
    CardVector found;
    // Asking for the first candidate makes the choice independent of where earlier searches left
    // the cursor. When nothing is found the play stays empty, which is a pass.
    _logic.SearchOutCards(prev, r.hands[chair], found, true);
    if (Play(chair, found, GameLogic::GetCardsType(found)) == Refusal::kAccepted) return;
    // The search answers only with legal plays; should it not, the trustee still moves the round
    // on: a pass when allowed, else the weakest card as a lead.
    spdlog::error("GameServer: the trustee of chair {} found no legal play in [{}]", chair,
                  tuk::CardText::FormatCards(r.hands[chair], true));
    CardVector fallback;
    // The hand is sorted strongest first, so its last card is the weakest. A single card is a
    // combination, and a lead has nothing to beat.
    if (r.winner == kNoChair) fallback.push_back(r.hands[chair].back());
    Refusal again = Play(chair, fallback, GameLogic::GetCardsType(fallback));
    assert(again == Refusal::kAccepted);
    (void)again;
}

ChairId GameServer::NextHolder(ChairId after) const {
    return server::NextHolder(_round, after);
}

SceneReply GameServer::SceneFor(ChairId viewer) const {
    const RoundState& r = _round;
    tuk::SceneMessage m;
    m.head.headSize = 20;  // bytes of the head below
    m.head.packetVersion = 1;
    m.head.baseScore = _config.baseScore;
    m.head.gameOption = 0;
    m.head.systemProxyPlay = true;  // the server's trustee plays for a chair that runs out of time
    m.head.showStarBtn = true;
    m.head.readySeconds = _config.readySeconds;
    m.head.dispatchSeconds = _config.dispatchSeconds;
    m.head.showBlack5Seconds = _config.showBlack5Seconds;
    m.head.outCardSeconds = _config.outCardSeconds;
    if (r.scene != GS::GAME_SCENE_FREE) {
        for (int c = 0; c < kChairs; ++c) {
            m.trustee[c] = r.trustee[c];
            m.cardCounts[c] = static_cast<uint16_t>(r.hands[c].size());
        }
        // Only the viewer's own cards go in; for the other chairs the scene gives just the counts.
        if (viewer < kChairs) m.hands[viewer] = r.hands[viewer];
        m.elapsedMs = r.elapsedMs;
        m.banker = r.banker;
    }
    if (r.scene == GS::GAME_SCENE_PLAY) {
        m.black5 = r.PublicBlack5();
        m.outCards = r.circlePlays;
        m.fulledCircle = r.FulledCircle();
        m.turnFirst = r.leader;
        m.turnWin = r.winner;
        m.turnOut = r.turn;
        // The list runs in chair order, not by place, and leaves out chairs that have not
        // finished.
        for (int c = 0; c < kChairs; ++c)
            if (r.places[c] != 0) m.rankings.emplace_back(static_cast<uint16_t>(c), r.places[c]);
    }
    SceneReply reply;
    reply.scene = r.scene;
    host::ByteArchive ar(reply.packet, host::ByteArchive::ENCODE_GB2312);
    m.Write(ar, r.scene);
    return reply;
}

void GameServer::SendToChair(ChairId chair, const host::ServerPacket& packet) {
    // A hook that was not supplied makes sending do nothing; the round goes on without it.
    if (!_hooks.sendToChair) return;
    HookScope scope(*this);
    _hooks.sendToChair(chair, packet);
}

void GameServer::SendToAll(const host::ServerPacket& packet) {
    if (!_hooks.sendToAll) return;
    HookScope scope(*this);
    _hooks.sendToAll(packet);
}

}  // namespace server
