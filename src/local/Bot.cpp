/*
 * Follows a round from the server's messages and answers for one chair. OnGamePacket and
 * OnGameScene update the bot's picture of the table and Schedule at most one pending action; Tick
 * counts its wait down, and Act then carries it out through the hooks. A play is chosen either by
 * the hint search or by the planner, which works on a View of the same state. Sending a play does
 * not change the hand or the circle: that happens in ApplyOutCard, when the server's message about
 * the play arrives.
 */
#include "local/Bot.h"

#include <spdlog/spdlog.h>

#include <time.h>

#include <algorithm>
#include <exception>

#include "rules/Card.h"
#include "rules/GameShare.h"
#include "wire/ByteArchive.h"
#include "wire/GameOpcode.h"

namespace host::local {

namespace Op = tuk::GameOpcode;
namespace GS = tuk::GameShare;
using tuk::CardVector;
using tuk::GameLogic;
using tuk::GameWire::ClientMessage;

namespace {

// Chair numbers from this value up mean "no chair" in the tests below, which count on
// kInvalidChairId being among them.
constexpr int kChairs = GS::GAME_PLAYER;

bool Holds(const CardVector& hand, tuk::CardByte card) {
    return std::find(hand.begin(), hand.end(), card) != hand.end();
}

// The CPU time this thread has used, in microseconds: what a decision costs on one core,
// whatever else the machine runs.
double ThreadCpuMicros() {
    // Only the difference of two readings taken on the same thread means anything. For example, 2
    // s and 500000 ns give 2000500.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// Keeps the planner's seeds apart from the thinking times drawn from the same bot seed.
constexpr uint64_t kPlanSeedSalt = 0x9A7E5EEDull;

}  // namespace

// The match is exact: "Easy" or an empty text gives nullopt.
std::optional<BotLevel> ParseBotLevel(std::string_view text) {
    if (text == "easy") return BotLevel::kEasy;
    if (text == "strong") return BotLevel::kStrong;
    return std::nullopt;
}

const char* HallName(BotLevel level) {
    return level == BotLevel::kStrong ? "高手" : "简单";
}

const char* ToString(BotLevel level) {
    return level == BotLevel::kStrong ? "strong" : "easy";
}

// The chair is mixed into the seed, so bots that share a config still draw different thinking
// times. A strongChairs of 4 (binary 100) makes chair 2 strong; the chair < 8 test keeps the shift
// within the mask's eight bits.
Bot::Bot(ChairId chair, const BotConfig& config, Hooks hooks)
    : _chair(chair),
      _config(config),
      _hooks(std::move(hooks)),
      _random(server::Random::Mix(config.seed, chair)),
      _strong(config.level == BotLevel::kStrong || (chair < 8 && (config.strongChairs >> chair & 1))),
      _planner(config.budget) {}

bool Bot::WantsToShowBlack5(const CardVector& hand) {
    int strength = 0;
    for (tuk::CardByte c : hand) {
        const tuk::CardByte v = tuk::Card::value(c);
        if (v == tuk::Card::CARD_VALUE_5 || v == tuk::Card::CARD_VALUE_3 || v == tuk::Card::CARD_VALUE_2)
            ++strength;
    }
    tuk::SplitResult split;
    GameLogic::SplitCards(hand, split);
    // Cards of a set count twice over: three 5s give 3 as single cards and 2 more as a triplet,
    // which reaches 5. Two 5s, a 3 and a 2 without any set give 4, so the bot does not show.
    strength += 2 * static_cast<int>(split.Triplets.size() + split.Quads.size());
    return strength >= 5;
}

CardVector Bot::ChoosePlay(GameLogic& logic, const CardVector& prev, const CardVector& hand) {
    CardVector found;
    if (hand.empty()) return found;
    logic.SearchOutCards(prev, hand, found, true);
    // When leading, the search must have found a known card type; when following, an empty result
    // is a pass and anything else must beat `prev`.
    const bool legal = prev.empty() ? GameLogic::GetCardsType(found) != GS::CARD_TYPE_NULL
                                    : found.empty() || GameLogic::CompareCards(prev, found);
    if (legal) return found;
    // Not reached with the rules as they are; if the search ever disagreed with them, a pass (or,
    // when leading, the weakest card) is always legal.
    spdlog::error("Bot: the play search offered an illegal play; falling back");
    found.clear();
    if (prev.empty()) found.push_back(hand.back());
    return found;
}

void Bot::OnSeated() {
    if (_strong && _hooks.say) _hooks.say(kStrongGreeting);
    Schedule(Pending::kReady, _config.readyMs);
}

void Bot::Schedule(Pending what, uint32_t ms) {
    // There is one slot: a new action replaces the waiting one together with its remaining time.
    _pending = what;
    _waitMs = ms;
}

void Bot::Tick(uint32_t ms) {
    if (_pending == Pending::kNone) return;
    // With a wait of 400 and ticks of 16, 24 ticks leave 16 and the 25th acts. Time left over from
    // a tick is not carried into the next wait.
    if (ms < _waitMs) {
        _waitMs -= ms;
        return;
    }
    _waitMs = 0;
    Act();
}

void Bot::Act() {
    const Pending what = _pending;
    // Cleared before the action runs, because a hook may bring in a server message at once, and
    // what that message schedules must not be wiped out afterwards.
    _pending = Pending::kNone;
    switch (what) {
        case Pending::kReady:
            if (_hooks.sendReady) _hooks.sendReady();
            break;
        case Pending::kShowBlack5:
            Send(ClientMessage(
                Op::SUB_C_SHOW_BLACK5,
                tuk::ShowBlack5Req{.show = _strong ? PlanShowBlack5() : WantsToShowBlack5(_hand)}));
            break;
        case Pending::kPlay:
            PlayNow();
            break;
        case Pending::kNone:
            break;
    }
}

void Bot::PlayNow() {
    // The table may have changed since the play was scheduled, so the turn is checked again.
    if (_scene != GS::GAME_SCENE_PLAY || _turn != _chair || _hand.empty()) return;
    // Without a circle winner `prev` is empty, which means the bot leads.
    const CardVector prev = _winner < kChairs ? _winnerCards : CardVector{};
    const CardVector cards = _strong ? PlanPlay(prev) : ChoosePlay(_logic, prev, _hand);
    // Cards go by their positions in the hand; the cards of one hand are distinct.
    _request.cardType = GameLogic::GetCardsType(cards);
    // A pass goes out with an empty list of positions.
    _request.positions.clear();
    for (tuk::CardByte c : cards)
        _request.positions.push_back(
            static_cast<uint8_t>(std::find(_hand.begin(), _hand.end(), c) - _hand.begin()));
    Send(ClientMessage(Op::SUB_C_OUT_CARD, _request));
}

BotView Bot::View() const {
    BotView v;
    v.me = _chair;
    v.banker = _banker;
    v.hand = _hand;
    v.counts = _counts;
    v.played = _played;
    // With no winner the view keeps its defaults, so the planner sees a lead.
    if (_winner < kChairs) {
        v.winner = _winner;
        v.winnerCards = _winnerCards;
    }
    v.places = _places;
    v.black5Holder = _black5Shown;
    return v;
}

server::Random Bot::DecisionRandom() {
    // The chair fills the upper 32 bits and the decision's number, counted from 1, the lower: the
    // third decision in chair 2 mixes (2 << 32) + 3. The chair is widened first, as a shift by 32
    // needs a 64-bit value.
    return server::Random(
        server::Random::Mix(_config.seed ^ kPlanSeedSalt, (uint64_t{_chair} << 32) + ++_decisions));
}

void Bot::NoteDecision(double startMicros, uint32_t playouts) {
    // Decisions made without playouts are left out, and both lists grow together, so equal indexes
    // belong to the same decision.
    if (!_config.decisions || playouts == 0) return;
    _config.decisions->cpuMicros.push_back(ThreadCpuMicros() - startMicros);
    _config.decisions->playouts.push_back(playouts);
}

CardVector Bot::PlanPlay(const CardVector& prev) {
    const double start = _config.decisions ? ThreadCpuMicros() : 0;
    server::Random rng = DecisionRandom();
    PlanCounts counts;
    CardVector cards = _planner.ChoosePlay(View(), rng, &counts);
    const bool legal = prev.empty() ? GameLogic::GetCardsType(cards) != GS::CARD_TYPE_NULL
                                    : cards.empty() || GameLogic::CompareCards(prev, cards);
    // The planner's choice gets the same test as the hint in ChoosePlay, since an illegal play
    // must not reach the server.
    if (!legal) {
        spdlog::error("Bot {}: the planner chose an illegal play; playing the hint", _chair);
        cards = ChoosePlay(_logic, prev, _hand);
    }
    NoteDecision(start, counts.playouts);
    return cards;
}

bool Bot::PlanShowBlack5() {
    const double start = _config.decisions ? ThreadCpuMicros() : 0;
    server::Random rng = DecisionRandom();
    PlanCounts counts;
    const bool show = _planner.WantsToShowBlack5(View(), rng, &counts);
    NoteDecision(start, counts.playouts);
    return show;
}

void Bot::Send(const ClientPacket& packet) {
    // Counted even when no hook is set. Ready requests do not pass through here and are not
    // counted.
    ++_sent;
    if (_hooks.sendGamePacket) _hooks.sendGamePacket(packet);
}

void Bot::OnGamePacket(const ServerPacket& packet) {
    const uint16_t code = packet.GetSubOpcode();
    try {
        ByteArchive ar(packet, ByteArchive::ENCODE_GB2312);
        // Drawn for each message, even one that needs no answer, so replaying a seed's thinking
        // times needs the same messages in the same order. The default settings give 400 to 800
        // ms.
        const uint32_t think =
            _config.thinkMs + (_config.thinkJitterMs ? _random.Below(_config.thinkJitterMs + 1) : 0);
        switch (code) {
            case Op::SUB_S_GAME_START: {
                tuk::GameStartMsg m;
                m.Read(ar);
                // Everything known of the last round goes, including a waiting action. The banker
                // is set here because the deal needs it for the hand counts.
                _scene = GS::GAME_SCENE_FREE;
                _banker = m.banker;
                _hand.clear();
                _counts.fill(0);
                _turn = _winner = kInvalidChairId;
                _winnerCards.clear();
                _pending = Pending::kNone;
                _played = 0;
                _places.fill(0);
                _placed = 0;
                _black5Shown = kInvalidChairId;
                break;
            }
            case Op::SUB_S_DISPATCH_CARDS: {
                tuk::DispatchCardsMsg m;
                m.Read(ar);
                // Checked before the hand is touched, so a deal that comes too early changes
                // nothing but the unreadable count.
                if (_banker >= kChairs) throw tuk::MessageError("deal before the game start");
                _hand = m.cards;
                // The order play positions refer to, as the client sorts its hand.
                GameLogic::SortCards(_hand, GameLogic::SORT_TYPE_LOGIC, false);
                for (int c = 0; c < kChairs; ++c) _counts[c] = GS::HandCardCount(c, _banker);
                _scene = GS::GAME_SCENE_SENDCARD;
                break;
            }
            case Op::SUB_S_SHOW_BLACK5:
                _scene = GS::GAME_SCENE_SHOWBLACK5;
                if (Holds(_hand, tuk::Card::CARD_BLACK_FIVE)) Schedule(Pending::kShowBlack5, think);
                break;
            case Op::SUB_S_GAME_PLAY: {
                tuk::GamePlayMsg m;
                m.Read(ar);
                _scene = GS::GAME_SCENE_PLAY;
                // The banker leads the first circle, so there is no winner to beat yet.
                _turn = _banker;
                _black5Shown = m.black5 < kChairs ? static_cast<ChairId>(m.black5) : kInvalidChairId;
                _winner = kInvalidChairId;
                _winnerCards.clear();
                if (_turn == _chair)
                    Schedule(Pending::kPlay, think);
                else
                    _pending = Pending::kNone;
                break;
            }
            case Op::SUB_S_OUT_CARD: {
                tuk::OutCardMsg m;
                m.Read(ar);
                // Applied before the turn is looked at, so that a bot whose last cards just went
                // has an empty hand and schedules no play.
                ApplyOutCard(m.actor, m.cards);
                _turn = m.next;
                if (_turn == _chair && !_hand.empty())
                    Schedule(Pending::kPlay, think);
                else if (_pending == Pending::kPlay)
                    _pending = Pending::kNone;
                break;
            }
            case Op::SUB_S_GAME_END: {
                tuk::GameEndMsg m;
                m.Read(ar);
                _scene = GS::GAME_SCENE_FREE;
                _turn = kInvalidChairId;
                Schedule(Pending::kReady, _config.readyMs);
                break;
            }
            default:
                break;  // trustee changes and the rest change nothing the bot decides on
        }
    } catch (const std::exception& e) {
        // The cases read a message before they change any state, so a body that fails to read
        // leaves the round as it was.
        ++_unreadable;
        spdlog::error("Bot {}: cannot read {}({}): {}", _chair, Op::Name(code), code, e.what());
    }
}

void Bot::ApplyOutCard(ChairId actor, const CardVector& cards) {
    if (cards.empty()) {
        // A pass, followed as the client follows it: walking on over chairs without cards, meeting
        // the winner closes the circle.
        ChairId c = actor;
        for (int i = 0; i < kChairs; ++i) {
            c = static_cast<ChairId>((c + 1) % kChairs);
            // If chair 3 is winning and chair 2 passes, the walk meets 3 first and the circle
            // ends, even when 3 has no cards left and the walk goes on to find the next player. If
            // chair 1 passes and chair 2 has cards, it stops at 2 and the winner stays.
            if (c == _winner) _winner = kInvalidChairId;
            if (_counts[c] > 0) break;
        }
        if (_winner == kInvalidChairId) _winnerCards.clear();
        return;
    }
    // The first play of a circle wins it; later ones take over only if they beat the cards on the
    // table.
    if (_winner >= kChairs || GameLogic::CompareCards(_winnerCards, cards)) {
        _winner = actor;
        _winnerCards = cards;
    }
    for (tuk::CardByte c : cards)
        if (const int i = BotPlanner::PackIndex(c); i >= 0) _played |= uint64_t{1} << i;
    // A place is given only on the step from some cards to none, so no chair gets two in a round.
    // A chair with 2 cards that plays both goes to 0, and the first to do so gets place 1.
    const bool holding = _counts[actor] > 0;
    _counts[actor] = std::max(0, _counts[actor] - static_cast<int>(cards.size()));
    if (holding && _counts[actor] == 0) _places[actor] = ++_placed;
    if (actor == _chair) GameLogic::RemoveCards(_hand, cards);
}

void Bot::OnGameScene(uint8_t scene, const ServerPacket& packet) {
    try {
        ByteArchive ar(packet, ByteArchive::ENCODE_GB2312);
        tuk::SceneMessage m;
        m.Read(ar, scene);
        _scene = scene;
        // A waiting action belonged to the state before this message, so it is dropped and chosen
        // anew below.
        _pending = Pending::kNone;
        // What was played before is unknown: in play the planner finds that its view does not
        // add up and the bot plays the hint; before play nothing was played and it plans.
        _played = 0;
        _places.fill(0);
        _placed = 0;
        _black5Shown = kInvalidChairId;
        const uint32_t think = _config.thinkMs;
        if (scene == GS::GAME_SCENE_FREE) {
            _hand.clear();
            _turn = _winner = kInvalidChairId;
            Schedule(Pending::kReady, _config.readyMs);
            return;
        }
        _banker = m.banker;
        _hand.clear();
        if (_chair < kChairs) _hand = m.hands[_chair];
        // Taken from the message and not worked out from the banker as at the deal, since cards
        // may have been played already.
        for (int c = 0; c < kChairs; ++c) _counts[c] = m.cardCounts[c];
        _turn = _winner = kInvalidChairId;
        _winnerCards.clear();
        if (scene == GS::GAME_SCENE_SHOWBLACK5 && Holds(_hand, tuk::Card::CARD_BLACK_FIVE))
            Schedule(Pending::kShowBlack5, think);
        if (scene == GS::GAME_SCENE_PLAY) {
            _turn = m.turnOut;
            _winner = m.turnWin;
            // Without a winner the cards stay empty, and the bot leads if it has the turn.
            if (_winner < kChairs) _winnerCards = m.outCards[_winner];
            if (_turn == _chair && !_hand.empty()) Schedule(Pending::kPlay, think);
        }
    } catch (const std::exception& e) {
        ++_unreadable;
        spdlog::error("Bot {}: cannot read the scene message: {}", _chair, e.what());
    }
}

}  // namespace host::local
