#include "local/BotPlanner.h"

#include <algorithm>

#include "rules/Card.h"
#include "rules/GameShare.h"

namespace host::local {

namespace GS = tuk::GameShare;
using tuk::CardVector;
using tuk::GameLogic;

namespace {

constexpr int kPlanChairs = GS::GAME_PLAYER;
// A round has at most 52 plays and four passes after each: a playout past this is a fault.
constexpr int kMaxSteps = 52 * 5 + 5;

uint64_t MaskOf(const CardVector& cards) {
    uint64_t m = 0;
    for (tuk::CardByte c : cards)
        if (const int i = BotPlanner::PackIndex(c); i >= 0) m |= uint64_t{1} << i;
    return m;
}

int32_t Stake(uint8_t place) {
    return place >= 1 && place <= kPlanChairs ? GS::PLACE_STAKES[place - 1] : 0;
}

// The first answer of the hint, as the easy bot plays it.
CardVector HintPlay(GameLogic& logic, const CardVector& prev, const CardVector& hand) {
    CardVector found;
    logic.SearchOutCards(prev, hand, found, true);
    return found;
}

}  // namespace

int BotPlanner::PackIndex(tuk::CardByte card) {
    const int suit = tuk::Card::color(card) >> 4;
    const int value = tuk::Card::value(card);
    if (suit < 1 || suit > 4 || value < 1 || value > 13) return -1;
    return (suit - 1) * 13 + value - 1;
}

void BotPlanner::Candidates(const CardVector& prev, const CardVector& hand, tuk::CandidateList& out) {
    const size_t first = out.size();
    GameLogic::SearchCandidates(prev, hand, out);
    // Candidates are told apart by their cards, whatever their order.
    tuk::InlineVector<uint64_t, tuk::CARD_VECTOR_CAPACITY> masks;
    for (size_t i = first; i < out.size(); ++i) masks.push_back(MaskOf(out[i]));
    auto add = [&](const CardVector& play) {
        const uint64_t m = MaskOf(play);
        if (out.full() || std::find(masks.begin(), masks.end(), m) != masks.end()) return;
        if (prev.empty() ? GameLogic::GetCardsType(play) == GS::CARD_TYPE_NULL
                         : !GameLogic::CompareCards(prev, play))
            return;
        out.push_back(play);
        masks.push_back(m);
    };
    if (!prev.empty() && out.size() == first) {
        // The hint passes here: the pass comes first, as the hint's own answer.
        out.push_back(CardVector{});
        masks.push_back(0);
    }
    // Weakest first, so that each value is offered by its weakest cards. Of the 5s, which beat
    // one another by suit, every one.
    CardVector sorted = hand;
    GameLogic::SortCards(sorted, GameLogic::SORT_TYPE_LOGIC, true);
    for (size_t i = 0; i < sorted.size(); ++i) {
        const tuk::CardByte v = tuk::Card::value(sorted[i]);
        const bool firstOfValue = i == 0 || tuk::Card::value(sorted[i - 1]) != v;
        if (firstOfValue || v == tuk::Card::CARD_VALUE_5) add(CardVector{sorted[i]});
        if (firstOfValue && i + 1 < sorted.size() && tuk::Card::value(sorted[i + 1]) == v)
            add(CardVector{sorted[i], sorted[i + 1]});
    }
    if (!prev.empty() && !out.full() && std::find(masks.begin(), masks.end(), 0) == masks.end())
        out.push_back(CardVector{});
}

bool BotPlanner::Deal(const BotView& view, server::Random& rng, server::RoundState& round) {
    const ChairId me = view.me;
    if (me >= kPlanChairs || view.hand.empty() || view.counts[me] != static_cast<int>(view.hand.size()))
        return false;
    const uint64_t known = view.played | MaskOf(view.hand);
    std::array<tuk::CardByte, GS::FULL_CARD_COUNT> unseen{};
    uint32_t n = 0;
    for (tuk::CardByte c : GameLogic::PackCards_1p)
        if (!(known >> PackIndex(c) & 1)) unseen[n++] = c;
    uint32_t need = 0;
    for (int c = 0; c < kPlanChairs; ++c) {
        if (view.counts[c] < 0) return false;
        if (c != me) need += static_cast<uint32_t>(view.counts[c]);
    }
    if (need != n) return false;
    // Exactly the chairs out of cards have places, 1 to k, and at least two chairs still play:
    // the round rules rely on it.
    uint32_t placed = 0, placesSeen = 0;
    for (int c = 0; c < kPlanChairs; ++c) {
        const uint8_t p = view.places[c];
        if ((view.counts[c] == 0) != (p != 0) || p > kPlanChairs || (p != 0 && (placesSeen >> p & 1)))
            return false;
        if (p != 0) {
            placesSeen |= 1u << p;
            ++placed;
        }
    }
    if (placed > kPlanChairs - 2 || placesSeen != ((1u << (placed + 1)) - 2)) return false;

    round = server::RoundState{};
    round.scene = GS::GAME_SCENE_PLAY;
    round.banker = view.banker;
    round.hands[me] = view.hand;
    // The black five, once shown, is in its holder's hand until it is played.
    const ChairId holder = view.black5Holder;
    if (holder < kPlanChairs && holder != me && view.counts[holder] > 0) {
        auto at = std::find(unseen.begin(), unseen.begin() + n, tuk::Card::CARD_BLACK_FIVE);
        if (at != unseen.begin() + n) {
            std::swap(*at, unseen[n - 1]);
            --n;
            round.hands[holder].push_back(tuk::Card::CARD_BLACK_FIVE);
        }
    }
    rng.Shuffle(unseen.data(), n);
    uint32_t at = 0;
    for (int c = 0; c < kPlanChairs; ++c) {
        if (c == me) continue;
        CardVector& h = round.hands[c];
        while (static_cast<int>(h.size()) < view.counts[c]) h.push_back(unseen[at++]);
        // As the server keeps hands: the hint reads the same cards in any order, but this is
        // the order the real players search in.
        GameLogic::SortCards(h, GameLogic::SORT_TYPE_LOGIC, false);
    }

    round.places = view.places;
    for (uint8_t p : view.places)
        if (p != 0) ++round.placedCount;
    if (view.winner < kPlanChairs && !view.winnerCards.empty()) {
        round.winner = view.winner;
        round.leader = view.winner;
        round.circlePlays[view.winner] = view.winnerCards;
        round.acted[view.winner] = true;
        // Every chair holding cards between the winner and the bot has passed since.
        for (ChairId c = static_cast<ChairId>((view.winner + 1) % kPlanChairs); c != me;
             c = static_cast<ChairId>((c + 1) % kPlanChairs))
            if (view.counts[c] > 0) {
                ++round.passesSinceWin;
                round.acted[c] = true;
            }
    } else {
        round.leader = me;
    }
    round.turn = me;
    return true;
}

uint8_t BotPlanner::PlayOut(server::RoundState& round, ChairId me) {
    static const CardVector kLead{};
    CardVector found;
    // Nothing after the bot's own finish changes its score.
    for (int step = 0; step < kMaxSteps && round.places[me] == 0; ++step) {
        const ChairId c = round.turn;
        if (c >= kPlanChairs) break;
        const CardVector& prev = round.winner < kPlanChairs ? round.circlePlays[round.winner] : kLead;
        found.clear();
        _logic.SearchOutCards(prev, round.hands[c], found, true);
        if (found.empty() && prev.empty()) break;  // a lead always finds a play; a fault otherwise
        if (server::ApplyPlay(round, c, found).roundOver) break;
    }
    return round.places[me];
}

CardVector BotPlanner::ChoosePlay(const BotView& view, server::Random& rng, PlanCounts* counts) {
    const CardVector prev = view.winner < kPlanChairs ? view.winnerCards : CardVector{};
    tuk::CandidateList cands;
    Candidates(prev, view.hand, cands);
    if (counts) *counts = PlanCounts{.candidates = static_cast<uint32_t>(cands.size())};
    if (cands.size() <= 1) return cands.empty() ? HintPlay(_logic, prev, view.hand) : cands[0];

    const uint32_t n = static_cast<uint32_t>(cands.size());
    const uint32_t deals = std::clamp(_budget.playouts / n, _budget.minDeals, _budget.maxDeals);
    std::array<int32_t, tuk::CARD_VECTOR_CAPACITY> sums{};
    server::RoundState dealt;
    for (uint32_t d = 0; d < deals; ++d) {
        if (!Deal(view, rng, dealt)) return HintPlay(_logic, prev, view.hand);
        for (uint32_t i = 0; i < n; ++i) {
            server::RoundState r = dealt;
            if (!server::ApplyPlay(r, view.me, cands[i]).roundOver && r.places[view.me] == 0)
                PlayOut(r, view.me);
            sums[i] += Stake(r.places[view.me]);
        }
        if (counts) {
            ++counts->deals;
            counts->playouts += n;
        }
    }
    uint32_t best = 0;
    for (uint32_t i = 1; i < n; ++i)
        if (sums[i] > sums[best]) best = i;
    return cands[best];
}

bool BotPlanner::WantsToShowBlack5(const BotView& view, server::Random& rng, PlanCounts* counts) {
    if (view.banker >= kPlanChairs) return false;
    int64_t sum = 0;
    server::RoundState r;
    for (uint32_t d = 0; d < _budget.black5Deals; ++d) {
        if (!Deal(view, rng, r)) return false;
        // The banker leads the first circle.
        r.turn = r.leader = view.banker;
        sum += Stake(PlayOut(r, view.me));
    }
    if (counts)
        *counts = PlanCounts{.candidates = 2, .deals = _budget.black5Deals, .playouts = _budget.black5Deals};
    return sum > 0;
}

}  // namespace host::local
