// The thinking of the strong bot: a bot that plans. At its turn it deals the cards it has not
// seen to the other chairs, many times over, in ways that agree with what it knows (the cards
// played, each chair's count, the black five's holder once shown); on each such deal it plays
// every candidate out to the round's end on a copy of the round state, by the server's own rules
// (server::ApplyPlay), with the hint for every chair after it; and it keeps the candidate whose
// finishing place scores best on average over the deals. Every candidate is tried on the same
// deals, so their differences are not drowned by the luck of the deal.
//
// The work is budgeted by a count of playouts, never by a clock, so a seed replays every choice.
// The candidates: the hint's own list (its first answer first), every single and pair that
// answers or leads, and a pass where one is allowed. Ties go to the earlier candidate: the hint
// wins unless something is seen to do better.
//
//   host::local::BotPlanner planner;
//   server::Random rng(seed);
//   tuk::CardVector play = planner.ChoosePlay(view, rng);   // empty: a pass
#pragma once

#include <array>
#include <cstdint>

#include "rules/CardVector.h"
#include "rules/GameLogic.h"
#include "server/GameServer.h"
#include "server/Random.h"
#include "wire/HostEnums.h"

namespace host::local {

// What a bot knows of the round when it decides.
struct BotView {
    ChairId me = kInvalidChairId;
    ChairId banker = kInvalidChairId;
    tuk::CardVector hand;                    // its own cards
    std::array<int, 5> counts{};             // the cards each chair holds now
    uint64_t played = 0;                     // the cards played so far, one bit a pack card (PackIndex)
    ChairId winner = kInvalidChairId;        // the circle winner; none when leading
    tuk::CardVector winnerCards;             // the play to beat
    std::array<uint8_t, 5> places{};         // finishing places so far, 0 for still playing
    ChairId black5Holder = kInvalidChairId;  // known to all once shown, else none
};

// How much one decision may think, in playouts.
struct PlanBudget {
    uint32_t playouts = 480;     // a decision's playouts, shared among its candidates
    uint32_t minDeals = 12;      // however many candidates there are
    uint32_t maxDeals = 96;      // however few
    uint32_t black5Deals = 160;  // playouts of the black-five decision
};

// What one decision cost.
struct PlanCounts {
    uint32_t candidates = 0;
    uint32_t deals = 0;
    uint32_t playouts = 0;
};

class BotPlanner {
public:
    explicit BotPlanner(const PlanBudget& budget = {}) : _budget(budget) {}

    // The play to make at the bot's turn: one of Candidates(), never an illegal play. Empty
    // means a pass, only when there is a play to beat. A view that does not add up (the unseen
    // cards are not the others' counts, as after coming back in mid-round) gets the hint.
    tuk::CardVector ChoosePlay(const BotView& view, server::Random& rng, PlanCounts* counts = nullptr);
    // Whether to show the black five, at the start of play: shown when the bot's own place,
    // played out with the hint on sampled deals, scores above nothing on average (showing
    // doubles every score of the round).
    bool WantsToShowBlack5(const BotView& view, server::Random& rng, PlanCounts* counts = nullptr);

    // The plays considered against `prev` (empty: a lead) out of `hand`: the hint's list in its
    // order, then every single and pair of the hand that leads or beats `prev` and is not in it
    // yet, then a pass when `prev` is not empty. All legal.
    static void Candidates(const tuk::CardVector& prev, const tuk::CardVector& hand, tuk::CandidateList& out);

    // A pack card's bit in BotView::played; -1 for a byte that is no pack card.
    static int PackIndex(tuk::CardByte card);

    // One sampled deal: the round as the view has it, the bot's own hand, and the unseen cards
    // dealt at random to the other chairs, each its count (the black five to its holder, once
    // shown); the circle's winner, its play and the passes since, the places so far, the bot to
    // act. False, with the round left unspecified, when the view does not add up.
    static bool Deal(const BotView& view, server::Random& rng, server::RoundState& round);

private:
    // Plays the round out with the hint for everyone; the place `me` finished in.
    uint8_t PlayOut(server::RoundState& round, ChairId me);

    PlanBudget _budget;
    tuk::GameLogic _logic;
};

}  // namespace host::local
