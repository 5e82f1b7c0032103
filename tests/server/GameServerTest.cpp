// The game server against scripted clients: the messages of a round and their order, the deal,
// the black five, circles, trustee, leaving, dismissal, scores, and the refusal of every kind of
// illegal client message.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "ServerHarness.h"
#include "rules/Card.h"
#include "server/Random.h"

namespace servertest {
namespace {

using tuk::GameLogic;

// Plays hints until the round is over; the number of plays made.
int PlayOut(Table& t) {
    int n = 0;
    while (t.R().scene == GS::GAME_SCENE_PLAY) {
        EXPECT_EQ(t.PlayHint(), Refusal::kAccepted);
        // The cap turns a round that never leaves the play scene into a reported failure instead
        // of a hung test. Both checks in the loop are non-fatal, so the break is what actually
        // stops it.
        if (++n > 500) {
            ADD_FAILURE() << "round does not end";
            break;
        }
    }
    return n;
}

// The last missing condition is supplied in two steps: the fifth chair sits while four are already
// ready, then becomes ready. The round must start on the second step, which shows that a taken
// seat does not count as readiness.
TEST(GameServerRound, StartsWhenAllFiveAreSeatedAndReady) {
    Table t;
    t.server.OnUserReady(0);  // not seated: ignored
    for (ChairId c = 0; c < 4; ++c) t.server.OnUserSit(c);
    for (ChairId c = 0; c < 4; ++c) t.server.OnUserReady(c);
    EXPECT_TRUE(t.out.empty());
    t.server.OnUserSit(4);
    EXPECT_TRUE(t.out.empty()) << "seated is not ready";
    t.server.OnUserReady(4);
    EXPECT_EQ(t.started, 1);
    EXPECT_EQ(t.startedAt, 0u) << "the hall hears of the round before any client does";
    // One start message comes first, then five deals, one per chair. Later tests rely on this
    // layout when they read the deal of chair c from out[1 + c].
    EXPECT_EQ(t.Codes(), (std::vector<uint16_t>{100, 101, 101, 101, 101, 101}));
}

TEST(GameServerRound, DealsEachChairOnlyItsOwnSortedHandAndThenAsksForTheBlackFive) {
    Table t;
    t.SitAll();
    t.ReadyAll();
    const RoundState& r = t.R();
    ASSERT_EQ(t.out.size(), 6u);
    EXPECT_EQ(t.out[0].to, kNoChair);
    EXPECT_EQ(Decode<tuk::GameStartMsg>(t.out[0].packet).banker, r.banker);

    // The five hands are pooled in a multiset and compared with the full pack. A plain set would
    // hide a card dealt twice, while here both a duplicate and a missing card break the equality.
    std::multiset<tuk::CardByte> all;
    for (ChairId c = 0; c < kChairs; ++c) {
        const Delivery& d = t.out[1 + c];
        EXPECT_EQ(d.to, c) << "each deal goes to its own chair only";
        CardVector hand = Decode<tuk::DispatchCardsMsg>(d.packet).cards;
        EXPECT_EQ(hand, r.hands[c]);
        EXPECT_EQ(static_cast<int>(hand.size()), GS::HandCardCount(c, r.banker));
        // Sorting a copy and comparing it with the original proves that the hand arrived sorted.
        // The order matters because a client plays cards by their position in the hand, so server
        // and client must index the same sequence.
        CardVector sorted = hand;
        GameLogic::SortCards(sorted, GameLogic::SORT_TYPE_LOGIC, false);
        EXPECT_EQ(hand, sorted) << "sent in the order play positions refer to";
        all.insert(hand.begin(), hand.end());
        if (std::count(hand.begin(), hand.end(), tuk::Card::CARD_BLACK_FIVE)) {
            EXPECT_EQ(r.black5Holder, c);
        }
    }
    EXPECT_EQ(all,
              std::multiset<tuk::CardByte>(GameLogic::PackCards_1p.begin(), GameLogic::PackCards_1p.end()));
    EXPECT_EQ(r.scene, GS::GAME_SCENE_SENDCARD);

    // The two ticks bracket the deadline: at 999 ms nothing may be sent, and at exactly 1000 ms
    // the deal gives way to the black-five question. The same pattern of a tick just short, then
    // one more millisecond, is used for the other timers below.
    t.server.Tick(999);
    EXPECT_EQ(t.out.size(), 6u) << "the deal lasts one second";
    t.server.Tick(1);
    ASSERT_EQ(t.out.size(), 7u);
    EXPECT_EQ(t.Last().packet.GetSubOpcode(), Op::SUB_S_SHOW_BLACK5);
    // The empty body means that the question itself does not tell the table who holds the card.
    EXPECT_EQ(t.Last().packet.GetSize(), 0u);
    EXPECT_EQ(r.scene, GS::GAME_SCENE_SHOWBLACK5);
}

TEST(GameServerRound, ASeedReplaysTheTableAndOtherSeedsDealOtherHands) {
    // Plays three rounds from one seed, with the black five shown in the first and third, and
    // returns all messages as bytes. Several rounds are needed so that later deals and bankers,
    // not just the first shuffle, are covered by the comparison.
    auto run = [](uint64_t seed) {
        Table t({.seed = seed});
        std::vector<std::vector<uint8_t>> bytes;
        for (int round = 0; round < 3; ++round) {
            t.ToPlay(round % 2 == 0);
            PlayOut(t);
        }
        for (const Delivery& d : t.out) {
            auto b = d.packet.GetBytes();
            bytes.emplace_back(b.begin(), b.end());
            // The code is appended because two messages with equal bodies but different codes
            // would otherwise compare equal. The cast keeps the low byte, which is enough for the
            // codes seen here, 100 to 106.
            bytes.back().push_back(static_cast<uint8_t>(d.packet.GetSubOpcode()));
        }
        return bytes;
    };
    EXPECT_EQ(run(42), run(42));
    std::set<std::vector<uint8_t>> firstDeals;
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        Table t({.seed = seed});
        t.SitAll();
        t.ReadyAll();
        // out[1] is the deal to chair 0, so twenty distinct entries mean that no two of the twenty
        // seeds gave that chair the same hand message.
        auto b = t.out[1].packet.GetBytes();
        firstDeals.emplace(b.begin(), b.end());
    }
    EXPECT_EQ(firstDeals.size(), 20u);
}

TEST(GameServerRound, TheBankMovesRoundTheTable) {
    Table t({.seed = 9});
    ChairId first = kNoChair;
    // Six rounds are one more than the five chairs, so the bank is seen to wrap and return. If the
    // first banker is 3, the rounds expect 3, 4, 0, 1, 2, 3, and the end message of each round
    // must already name the banker that the next one uses.
    for (int round = 0; round < 6; ++round) {
        t.ToPlay();
        if (round == 0) first = t.R().banker;
        EXPECT_EQ(t.R().banker, (first + round) % kChairs);
        EXPECT_EQ(t.R().turn, t.R().banker) << "the banker leads";
        PlayOut(t);
        EXPECT_EQ(Decode<tuk::GameEndMsg>(t.Last().packet).nextBanker, (first + round + 1) % kChairs);
    }
    std::set<ChairId> firstBankers;
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        Table u({.seed = seed});
        u.SitAll();
        u.ReadyAll();
        firstBankers.insert(u.R().banker);
    }
    EXPECT_EQ(firstBankers.size(), 5u) << "the first banker is drawn";
}

// How the black-five decision is made, and what it does to the score.
TEST(GameServerBlackFive, ShownDoublesTheScoresKeptOrSilentDoesNot) {
    enum Answer { kShow, kKeep, kSilent };
    for (Answer answer : {kShow, kKeep, kSilent}) {
        SCOPED_TRACE(answer);
        Table t({.seed = 5, .baseScore = 3});
        t.ToShowing();
        const ChairId holder = t.R().black5Holder;
        // Silence has to run out the whole 10000 ms default before the server decides by itself.
        // It then counts as keeping the card, so kSilent and kKeep share all expectations below.
        if (answer == kSilent) {
            t.server.Tick(9999);
            EXPECT_EQ(t.R().scene, GS::GAME_SCENE_SHOWBLACK5);
            t.server.Tick(1);
        } else {
            EXPECT_EQ(t.Send(holder, ShowPacket(answer == kShow)), Refusal::kAccepted);
        }
        ASSERT_EQ(t.Last().packet.GetSubOpcode(), Op::SUB_S_GAME_PLAY);
        // The play message names the holder only when the card was shown. The end message further
        // down names the holder in all three cases, so a kept card stays hidden just until the
        // round is over.
        EXPECT_EQ(Decode<tuk::GamePlayMsg>(t.Last().packet).black5, answer == kShow ? holder : kNoChair);
        PlayOut(t);
        ASSERT_EQ(t.results.size(), 1u);
        const auto& res = t.results[0];
        EXPECT_EQ(res.black5Shown, answer == kShow);
        auto end = Decode<tuk::GameEndMsg>(t.Last().packet);
        EXPECT_EQ(end.endReason, host::GER_NORMAL);
        EXPECT_EQ(end.black5, holder);
        EXPECT_EQ(end.scores, res.scores);
        // With a base score of 3, a shown black five makes the stake 6 and places 1 to 5 earn 12,
        // 6, 0, -6 and -12. Kept or silent, the same places earn 6, 3, 0, -3 and -6. Both rows sum
        // to zero.
        const int stake = answer == kShow ? 6 : 3;
        const int perPlace[] = {2 * stake, stake, 0, -stake, -2 * stake};
        std::set<int> places;
        for (ChairId c = 0; c < kChairs; ++c) {
            places.insert(res.places[c]);
            // Places count from 1, hence the minus one in the index.
            EXPECT_EQ(res.scores[c], perPlace[res.places[c] - 1]) << "chair " << c;
        }
        EXPECT_EQ(places, (std::set<int>{1, 2, 3, 4, 5}));
    }
}

TEST(GameServerBlackFive, OnlyTheHolderAnswersAndOnlyWhileAsked) {
    Table t;
    t.SitAll();
    t.ReadyAll();
    const ChairId holder = t.R().black5Holder;
    // The holder is already known to the server during the deal, but the answer is refused by
    // phase until the question has been asked.
    EXPECT_EQ(t.Send(holder, ShowPacket(true)), Refusal::kWrongPhase) << "still dealing";
    t.server.Tick(1000);
    EXPECT_EQ(t.Send((holder + 1) % kChairs, ShowPacket(true)), Refusal::kNotYourTurn);
    // The answer's body is exactly one byte: both an empty body and a two-byte body are malformed.
    // Neither may use up the holder's chance, which is why the scene is checked before the proper
    // answer is sent.
    EXPECT_EQ(t.Send(holder, Raw(Op::SUB_C_SHOW_BLACK5, {})), Refusal::kMalformed);
    EXPECT_EQ(t.Send(holder, Raw(Op::SUB_C_SHOW_BLACK5, {1, 1})), Refusal::kMalformed);
    EXPECT_EQ(t.R().scene, GS::GAME_SCENE_SHOWBLACK5);
    EXPECT_EQ(t.Send(holder, ShowPacket(false)), Refusal::kAccepted);
    EXPECT_EQ(t.Send(holder, ShowPacket(true)), Refusal::kWrongPhase) << "decided once";
    EXPECT_FALSE(t.R().black5Shown);
}

TEST(GameServerBlackFive, AHolderInTrusteeshipKeepsItAfterTheTrusteeDelay) {
    Table t({.trusteeDelayMs = 700});
    t.ToShowing();
    const ChairId holder = t.R().black5Holder;
    // The trustee is switched on 2000 ms into the question, already longer than its 700 ms delay.
    // That the card is kept only 700 ms later shows that the delay counts from the switch and not
    // from the start of the question.
    t.server.Tick(2000);
    ASSERT_EQ(t.Send(holder, TrusteePacket(true)), Refusal::kAccepted);
    t.server.Tick(699);
    EXPECT_EQ(t.R().scene, GS::GAME_SCENE_SHOWBLACK5);
    t.server.Tick(1);
    EXPECT_EQ(t.R().scene, GS::GAME_SCENE_PLAY);
    EXPECT_FALSE(t.R().black5Shown);
}

// Every illegal message is refused, logged, and changes nothing: neither the round nor what the
// table is told.
struct Illegal {
    const char* what;
    Refusal expected;
    // The message is built when the case runs, from the table passed in, so positions and turn are
    // taken from the round as it stands at that moment.
    std::function<Refusal(Table&)> send;
};

// Compares the state that play depends on, field by field so that a failure names the field. Time
// spent in the phase, the banker and the circle number are not compared; a new field of RoundState
// is covered only once it is added here.
void ExpectSameRound(const RoundState& a, const RoundState& b) {
    EXPECT_EQ(a.scene, b.scene);
    EXPECT_EQ(a.hands, b.hands);
    EXPECT_EQ(a.circlePlays, b.circlePlays);
    EXPECT_EQ(a.acted, b.acted);
    EXPECT_EQ(a.leader, b.leader);
    EXPECT_EQ(a.winner, b.winner);
    EXPECT_EQ(a.turn, b.turn);
    EXPECT_EQ(a.places, b.places);
    EXPECT_EQ(a.trustee, b.trustee);
    EXPECT_EQ(a.passesSinceWin, b.passesSinceWin);
    EXPECT_EQ(a.black5Shown, b.black5Shown);
}

// Runs the cases one after another on the same table. This works because a refusal leaves the
// round as it was, so each case starts from the position the caller set up and the order of the
// cases does not matter.
void ExpectAllRefused(Table& t, const std::vector<Illegal>& cases) {
    LogLines log;
    for (const Illegal& c : cases) {
        SCOPED_TRACE(c.what);
        // This has to be a copy. A reference would follow the server's round, and the comparison
        // after the send would then compare the state with itself.
        const RoundState before = t.R();
        const size_t sent = t.out.size();
        const uint64_t refused = t.server.RefusedCount();
        EXPECT_EQ(c.send(t), c.expected) << ToString(c.expected);
        ExpectSameRound(before, t.R());
        EXPECT_EQ(t.out.size(), sent);
        EXPECT_EQ(t.server.RefusedCount(), refused + 1);
        // Expecting exactly one line per case relies on Take handing over each captured line once,
        // so lines of earlier cases are not counted again.
        auto errors = log.Take(spdlog::level::err);
        // Fatal, because errors[0] is read next. If it fails, the remaining cases of the list are
        // not run.
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].find(ToString(c.expected)), std::string::npos) << errors[0];
    }
}

// A chair that repeats a refused message costs a line an interval: each is refused and counted,
// and the next line logged tells how many it stands for.
TEST(GameServerRefusal, ARepeatedRefusalIsLoggedALineAnInterval) {
    Table t({.seed = 3, .refusalLogSeconds = 0.05}, false);
    t.ToPlay();
    const ChairId other = (t.R().turn + 1) % kChairs;
    LogLines log;
    const uint64_t refused = t.server.RefusedCount();
    // The packet names a card the chair really holds, so the turn is the one thing wrong with it
    // and all the refusals are of the same kind.
    auto outOfTurn = [&] { return t.Send(other, t.PlayPacket(other, {t.R().hands[other].back()})); };
    // Of these 100 refusals the first is logged and 99 are held back, provided the loop finishes
    // within the 50 ms interval. RefusedCount still rises by the full 100, since holding back a
    // line does not affect the count.
    for (int i = 0; i < 100; ++i) ASSERT_EQ(outOfTurn(), Refusal::kNotYourTurn);
    EXPECT_EQ(t.server.RefusedCount(), refused + 100);
    EXPECT_EQ(log.Take(spdlog::level::err).size(), 1u);
    // The log interval runs on real time and not on Tick, hence the sleep, 60 ms against an
    // interval of 50. The next refusal is then logged and reports the 99 held back before it.
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    ASSERT_EQ(outOfTurn(), Refusal::kNotYourTurn);
    const auto later = log.Take(spdlog::level::err);
    ASSERT_EQ(later.size(), 1u);
    EXPECT_NE(later[0].find("and 99 more like it"), std::string::npos) << later[0];
}

TEST(GameServerRefusal, IllegalLeadsAndMalformedBodies) {
    Table t({.seed = 3});
    t.ToPlay();
    const ChairId me = t.R().turn;
    const ChairId other = (me + 1) % kChairs;
    // A reference into the server's round stays usable through all the cases because none of them
    // changes a hand.
    const CardVector& hand = t.R().hands[me];
    // Valid positions are 0 to n - 1, so n itself is the smallest position past the end.
    const uint8_t n = static_cast<uint8_t>(hand.size());
    // Two cards of different values: no combination (the hand is sorted strongest first).
    uint8_t odd = 1;
    while (GameLogic::GetCardLogicValue(hand[odd]) == GameLogic::GetCardLogicValue(hand[0])) ++odd;

    ExpectAllRefused(
        t,
        {
            {"out of turn", Refusal::kNotYourTurn,
             [&](Table& t) { return t.Send(other, t.PlayPacket(other, {t.R().hands[other].back()})); }},
            {"position past the hand", Refusal::kBadPosition,
             [&](Table& t) { return t.Send(me, OutCardPacket(1, {n})); }},
            {"position 255", Refusal::kBadPosition,
             [&](Table& t) { return t.Send(me, OutCardPacket(1, {255})); }},
            {"one position twice", Refusal::kBadPosition,
             [&](Table& t) {
                 // The type byte 2 is the one for a pair, so a repeated position would pass for
                 // two equal cards if positions were not checked for duplicates. The refusal must
                 // name the position and not the type.
                 return t.Send(me, OutCardPacket(2, {0, 0}));
             }},
            {"type byte of a pair for a single", Refusal::kWrongType,
             [&](Table& t) { return t.Send(me, OutCardPacket(2, {0})); }},
            {"no combination", Refusal::kWrongType,
             [&](Table& t) {
                 // Both positions are valid and distinct, so the message gets past the position
                 // checks and is refused for the cards themselves.
                 return t.Send(me, OutCardPacket(0, {0, odd}));
             }},
            {"pass while leading", Refusal::kCannotPassLead, [&](Table& t) { return t.Pass(); }},
            {"chair 7", Refusal::kBadChair, [&](Table& t) { return t.Send(7, t.PlayPacket(me, {hand[0]})); }},
            {"no chair", Refusal::kBadChair,
             [&](Table& t) { return t.Send(kNoChair, t.PlayPacket(me, {hand[0]})); }},
            {"body ends before the count", Refusal::kMalformed,
             [&](Table& t) {
                 // A play's body is a type byte, a two-byte count with the low byte first, then
                 // one byte per position. Here the body stops in the middle of the count.
                 return t.Send(me, Raw(Op::SUB_C_OUT_CARD, {1, 1}));
             }},
            {"body ends before the positions", Refusal::kMalformed,
             [&](Table& t) {
                 // The count says two positions but one follows.
                 return t.Send(me, Raw(Op::SUB_C_OUT_CARD, {2, 2, 0, 0}));
             }},
            {"byte after the positions", Refusal::kMalformed,
             [&](Table& t) {
                 // The count of one is satisfied by position 0, and the 9 is left over. The body
                 // must be used up exactly.
                 return t.Send(me, Raw(Op::SUB_C_OUT_CARD, {1, 1, 0, 0, 9}));
             }},
            {"more positions than cards", Refusal::kMalformed,
             [&](Table& t) {
                 // The list runs from 0 to n, so its last position is also out of range. Expecting
                 // kMalformed and not kBadPosition fixes the order: the count is checked against
                 // the hand before any position is looked at.
                 std::vector<uint8_t> pos(n + 1u);
                 for (size_t i = 0; i < pos.size(); ++i) pos[i] = static_cast<uint8_t>(i);
                 return t.Send(me, OutCardPacket(0, pos));
             }},
            {"count of 60000", Refusal::kMalformed,
             [&](Table& t) {
                 // 0x60, 0xEA is 0xEA60, or 60000, with the low byte first. A single position
                 // follows, so the count must be refused without being trusted as a length to
                 // read.
                 return t.Send(me, Raw(Op::SUB_C_OUT_CARD, {1, 0x60, 0xEA, 0}));
             }},
            {"empty trustee body", Refusal::kMalformed,
             [&](Table& t) { return t.Send(me, Raw(Op::SUB_C_TRUSTEE, {})); }},
            {"black five answer during play", Refusal::kWrongPhase,
             [&](Table& t) { return t.Send(t.R().black5Holder, ShowPacket(true)); }},
            {"code never sent by a client", Refusal::kUnknownCode,
             [&](Table& t) { return t.Send(me, Raw(Op::SUB_C_SELECT_CARDS, {})); }},
            {"server code from a client", Refusal::kUnknownCode,
             [&](Table& t) { return t.Send(me, Raw(Op::SUB_S_OUT_CARD, {})); }},
        });
    // And the chair to act can still play.
    EXPECT_EQ(t.PlayHint(), Refusal::kAccepted);
}

TEST(GameServerRefusal, AnswersThatDoNotBeatTheCircleWinner) {
    Table t({.seed = 11});
    t.ToPlay();
    const ChairId lead = t.R().turn;
    // Lead the strongest single, so that the next chair's weakest card does not beat it.
    ASSERT_EQ(t.Send(lead, t.PlayPacket(lead, {t.R().hands[lead][0]})), Refusal::kAccepted);
    const ChairId me = t.R().turn;
    const CardVector& hand = t.R().hands[me];
    // Guards the setup: if the weakest card did beat the lead, the "weaker single" case below
    // would be a legal play. The last card is the weakest because hands are sorted strongest
    // first.
    ASSERT_FALSE(GameLogic::CompareCards(t.Prev(), {hand.back()}));
    // A pair (if the hand holds one below its bombs) is the wrong kind against a single.
    tuk::SplitResult split;
    GameLogic::SplitCards(hand, split);
    // Whether a pair exists depends on the seed. The check is fatal because split.Pairs[0] is read
    // below.
    ASSERT_FALSE(split.Pairs.empty()) << "pick a seed whose second hand holds a pair";

    ExpectAllRefused(t,
                     {
                         {"weaker single", Refusal::kDoesNotBeat,
                          [&](Table& t) { return t.Send(me, t.PlayPacket(me, {hand.back()})); }},
                         {"a pair on a single", Refusal::kDoesNotBeat,
                          [&](Table& t) { return t.Send(me, t.PlayPacket(me, split.Pairs[0])); }},
                         {"the leader again", Refusal::kNotYourTurn,
                          [&](Table& t) { return t.Send(lead, t.PlayPacket(lead, {t.R().hands[lead][0]})); }},
                     });
    // Passing is possible here because there is a winner to answer, unlike on a lead. It also
    // shows that the refused answers did not cost the chair its turn.
    EXPECT_EQ(t.Pass(), Refusal::kAccepted) << "a pass answers anything";
}

TEST(GameServerRefusal, MessagesOutsideARoundAndFromEmptyChairs) {
    Table t;
    for (ChairId c = 0; c < 4; ++c) t.server.OnUserSit(c);
    // Chair 4 fails on two counts, being empty and having no round. The expected code shows that
    // the chair is checked before the round; the seated chair 0 gets as far as kNoRound.
    EXPECT_EQ(t.Send(4, TrusteePacket(true)), Refusal::kBadChair) << "nobody sits there";
    EXPECT_EQ(t.Send(0, TrusteePacket(true)), Refusal::kNoRound);
    EXPECT_EQ(t.Send(0, OutCardPacket(0, {})), Refusal::kNoRound);
    // A scene request from an empty chair or from a chair number out of range is dropped silently.
    // The count of three below comes from the three messages alone.
    t.server.OnFrameInit(4);
    t.server.OnFrameInit(9);
    EXPECT_TRUE(t.out.empty());
    EXPECT_EQ(t.server.RefusedCount(), 3u);
}

TEST(GameServerCircle, EveryoneElsePassingGivesTheLeadBackToTheWinner) {
    Table t({.seed = 2});
    t.ToPlay();
    const ChairId banker = t.R().banker;
    ASSERT_EQ(t.PlayHint(), Refusal::kAccepted);
    // With banker 2, chairs 3, 4, 0 and 1 pass in turn. The banker stays winner until the last of
    // them passes, and that pass already names chair 2 as next.
    for (int i = 1; i < kChairs; ++i) {
        EXPECT_EQ(t.R().turn, (banker + i) % kChairs);
        EXPECT_EQ(t.R().winner, banker);
        ASSERT_EQ(t.Pass(), Refusal::kAccepted);
    }
    const auto last = Decode<tuk::OutCardMsg>(t.Last().packet);
    EXPECT_EQ(last.actor, (banker + 4) % kChairs);
    EXPECT_EQ(last.cardType, 0);
    EXPECT_TRUE(last.cards.empty()) << "a pass carries no cards";
    EXPECT_EQ(last.next, banker);
    // Closing the circle clears the winner and the plays and raises the circle number, while the
    // old winner becomes leader. With no winner there is nothing to answer, so the new leader may
    // not pass, as the last check shows.
    EXPECT_EQ(t.R().winner, kNoChair);
    EXPECT_EQ(t.R().leader, banker);
    EXPECT_EQ(t.R().circleIndex, 1u);
    EXPECT_FALSE(t.R().FulledCircle());
    for (const CardVector& p : t.R().circlePlays) EXPECT_TRUE(p.empty());
    EXPECT_EQ(t.Pass(), Refusal::kCannotPassLead);
}

TEST(GameServerCircle, APlayIsEchoedWithItsTypeAndTheNextChair) {
    Table t({.seed = 8});
    t.ToPlay();
    const ChairId me = t.R().turn;
    const CardVector hint = t.Hint();
    // The hint and the hand are copied before the play, because the play takes the cards out of
    // the server's hand.
    const CardVector before = t.R().hands[me];
    ASSERT_EQ(t.PlayHint(), Refusal::kAccepted);
    const auto m = Decode<tuk::OutCardMsg>(t.Last().packet);
    EXPECT_EQ(t.Last().to, kNoChair);
    EXPECT_EQ(m.actor, me);
    EXPECT_EQ(m.cardType, GameLogic::GetCardsType(hint));
    EXPECT_EQ(m.cards, hint);
    EXPECT_EQ(m.next, (me + 1) % kChairs);
    EXPECT_EQ(t.R().hands[me].size(), before.size() - hint.size());
    CardVector rest = before;
    GameLogic::RemoveCards(rest, hint);
    EXPECT_EQ(t.R().hands[me], rest) << "the rest keeps the client's order";
}

TEST(GameServerTrustee, ATurnThatRunsOutIsPlayedByTheTrusteeFromThenOn) {
    Table t({.seed = 4, .outCardSeconds = 15, .trusteeDelayMs = 800});
    t.ToPlay();
    const ChairId me = t.R().turn;
    const CardVector hint = t.Hint();
    const size_t mark = t.out.size();
    // When the 15 seconds run out, the first thing sent is the trusteeship and not a play. The
    // turn stays with the chair for another 800 ms, which makes 15800 ms in all for this one turn.
    t.server.Tick(14999);
    EXPECT_EQ(t.out.size(), mark);
    t.server.Tick(1);
    ASSERT_EQ(t.Codes(mark), (std::vector<uint16_t>{106}));
    const auto tr = Decode<tuk::TrusteeMsg>(t.out[mark].packet);
    EXPECT_EQ(tr.chair, me);
    EXPECT_TRUE(tr.on);
    EXPECT_TRUE(t.R().trustee[me]);
    // The trustee leaves the chair's own client the trustee delay to answer, then plays.
    t.server.Tick(799);
    EXPECT_EQ(t.out.size(), mark + 1);
    t.server.Tick(1);
    ASSERT_EQ(t.Codes(mark), (std::vector<uint16_t>{106, 104}));
    EXPECT_EQ(Decode<tuk::OutCardMsg>(t.out[mark + 1].packet).cards, hint) << "the trustee plays the hint";

    // Round the table to the same chair again; its trustee now waits only the trustee delay.
    while (t.R().turn != me && t.R().scene == GS::GAME_SCENE_PLAY)
        ASSERT_EQ(t.PlayHint(), Refusal::kAccepted);
    // The loop above also stops if the round ends, so this check makes sure that it stopped
    // because the turn came back to the chair.
    ASSERT_EQ(t.R().turn, me);
    const size_t mark2 = t.out.size();
    t.server.Tick(799);
    EXPECT_EQ(t.out.size(), mark2);
    t.server.Tick(1);
    EXPECT_EQ(t.Codes(mark2), (std::vector<uint16_t>{104}));
    EXPECT_EQ(t.server.RefusedCount(), 0u);
}

TEST(GameServerTrustee, TheClientAnswersTheTurnThatRanOutAndATrusteeRaceIsNoError) {
    LogLines log;
    Table t({.seed = 4, .outCardSeconds = 15, .trusteeDelayMs = 1000});
    t.ToPlay();
    const ChairId me = t.R().turn;
    // Exactly the turn time, with nothing left over, so the trustee is on but its 1000 ms delay
    // has only begun.
    t.server.Tick(15000);
    ASSERT_TRUE(t.R().trustee[me]);
    ASSERT_EQ(t.R().turn, me) << "the turn waits for the client that has just been told";
    // The client, told of its trusteeship, plays its hint at once: the one play of the turn.
    const CardVector hint = t.Hint();
    const size_t mark = t.out.size();
    ASSERT_EQ(t.PlayHint(), Refusal::kAccepted);
    EXPECT_EQ(t.Codes(mark), (std::vector<uint16_t>{104}));
    EXPECT_EQ(Decode<tuk::OutCardMsg>(t.out[mark].packet).cards, hint);
    // This is the trustee's full delay. Nothing may follow, since the turn has moved to a chair
    // that is not in trusteeship and still has most of its 15 seconds.
    t.server.Tick(1000);
    EXPECT_EQ(t.out.size(), mark + 1) << "the trustee does not play the same turn again";

    // A later turn of the chair: its trustee plays after the delay; the client's own play,
    // crossing it on the link, arrives out of turn and is refused with a warning only.
    while (t.R().turn != me && t.R().scene == GS::GAME_SCENE_PLAY)
        ASSERT_EQ(t.PlayHint(), Refusal::kAccepted);
    ASSERT_EQ(t.R().turn, me);
    // The packet is built while the turn is still the chair's, so its positions fit the hand of
    // that moment. It is sent only after the tick has let the trustee play, which reproduces the
    // crossing on the link.
    const auto late = t.PlayPacket(me, t.Hint());
    t.server.Tick(1000);
    ASSERT_NE(t.R().turn, me);
    EXPECT_EQ(t.Send(me, late), Refusal::kNotYourTurn);
    // The same refusal code is logged as an error for a chair that is not in trusteeship. For one
    // that is, the late play is an expected race and gives a warning.
    EXPECT_EQ(log.Take(spdlog::level::err), std::vector<std::string>{});
    EXPECT_EQ(log.Take(spdlog::level::warn).size(), 1u);
}

TEST(GameServerTrustee, TheClientTurnsItOnAndOffAndMayStillPlayItself) {
    Table t({.seed = 6, .trusteeDelayMs = 1000});
    t.ToPlay();
    const ChairId me = t.R().turn;
    size_t mark = t.out.size();
    ASSERT_EQ(t.Send(me, TrusteePacket(true)), Refusal::kAccepted);
    ASSERT_EQ(t.Codes(mark), (std::vector<uint16_t>{106}));
    // Asking for the state already in force is accepted, not refused, but the table is not told
    // again.
    ASSERT_EQ(t.Send(me, TrusteePacket(true)), Refusal::kAccepted);
    EXPECT_EQ(t.out.size(), mark + 1) << "no change, nothing sent";
    t.server.Tick(500);
    // The client in trusteeship plays at once by itself; its own play comes first and stands.
    ASSERT_EQ(t.PlayHint(), Refusal::kAccepted);
    while (t.R().turn != me) ASSERT_EQ(t.PlayHint(), Refusal::kAccepted);
    mark = t.out.size();
    ASSERT_EQ(t.Send(me, TrusteePacket(false)), Refusal::kAccepted);
    EXPECT_FALSE(Decode<tuk::TrusteeMsg>(t.out[mark].packet).on);
    // The trustee's delay is 1000 ms, so with the trustee still on this tick would have played the
    // turn.
    t.server.Tick(1000);
    EXPECT_EQ(t.R().turn, me) << "back to the full turn time";
    EXPECT_FALSE(t.R().trustee[me]);
}

TEST(GameServerTrustee, ADroppedPlayerIsPlayedByItsTrustee) {
    Table t;
    t.SitAll();
    t.server.OnUserOffline(2, true);
    size_t mark = t.out.size();
    t.ReadyAll();
    // Dropped before the round: marked right after the deal.
    EXPECT_EQ(t.Codes(mark), (std::vector<uint16_t>{100, 101, 101, 101, 101, 101, 106}));
    EXPECT_TRUE(t.R().trustee[2]);
    // Chair 2 returns while chair 3 drops in mid-round. Dropping sets the flag and tells the table
    // at once, whereas returning sends nothing that clears it.
    t.server.OnUserOffline(2, false);
    t.server.OnUserOffline(3, true);
    EXPECT_TRUE(t.R().trustee[2]) << "coming back leaves the trustee on until the user ends it";
    EXPECT_TRUE(t.R().trustee[3]);
    EXPECT_EQ(Decode<tuk::TrusteeMsg>(t.Last().packet).chair, 3);
}

TEST(GameServerEnd, AUserLeavingMidRoundEndsItAndPaysTheOthers) {
    for (bool shown : {false, true}) {
        Table t({.seed = 12, .baseScore = 2});
        t.ToPlay(shown);
        ASSERT_EQ(t.PlayHint(), Refusal::kAccepted);
        const ChairId banker = t.R().banker;
        t.server.OnUserLeft(3);
        const auto end = Decode<tuk::GameEndMsg>(t.Last().packet);
        EXPECT_EQ(end.endReason, host::GER_USER_LEFT);
        EXPECT_EQ(end.leftChair, 3);
        // The leaver pays one stake to each of the four others. With base 2 that is -8 against +2
        // each, and with the black five shown -16 against +4 each, so the scores sum to zero in
        // both cases.
        const int stake = shown ? 4 : 2;
        for (ChairId c = 0; c < kChairs; ++c) EXPECT_EQ(end.scores[c], c == 3 ? -4 * stake : stake);
        EXPECT_EQ(end.nextBanker, (banker + 1) % kChairs);
        EXPECT_EQ(t.R().scene, GS::GAME_SCENE_FREE);
        ASSERT_EQ(t.results.size(), 1u);
        EXPECT_EQ(t.results[0].leftChair, 3);
        EXPECT_EQ(t.Send(3, TrusteePacket(true)), Refusal::kBadChair) << "the chair is empty now";
        t.server.OnUserLeft(4);
        EXPECT_EQ(t.results.size(), 1u) << "leaving between rounds ends nothing";
    }
}

TEST(GameServerEnd, DismissalEndsARoundWithoutScores) {
    Table t;
    t.ToShowing();
    t.server.Dismiss();
    ASSERT_EQ(t.Last().packet.GetSubOpcode(), Op::SUB_S_GAME_END);
    const auto end = Decode<tuk::GameEndMsg>(t.Last().packet);
    EXPECT_EQ(end.endReason, host::GER_DISMISS);
    // The five bytes leave no room for scores, so the zero scores are found only in the result
    // given to the hall.
    EXPECT_EQ(t.Last().packet.GetSize(), 1u + 2u + 2u) << "reason, next banker, black five: no scores";
    EXPECT_EQ(t.results.at(0).scores, (std::array<int32_t, 5>{}));
    const size_t mark = t.out.size();
    t.server.Dismiss();
    t.server.Tick(100000);
    EXPECT_EQ(t.out.size(), mark) << "nothing to dismiss between rounds";
    // The chairs are still taken after a dismissal, so being ready is enough and nobody has to sit
    // again.
    t.ReadyAll();
    EXPECT_EQ(t.started, 2) << "the next round starts when all are ready again";
}

TEST(GameServerEnd, TheLastPlayNamesTheLastHolderThenTheRoundEnds) {
    Table t({.seed = 21});
    t.ToPlay();
    PlayOut(t);
    ASSERT_GE(t.out.size(), 2u);
    // The last message is the end of the round, so the one before it is the final play. Its
    // recorded state is the round as it stood when that message was sent, with the last holder's
    // cards still in hand.
    const auto& lastPlay = t.out[t.out.size() - 2];
    ASSERT_EQ(lastPlay.packet.GetSubOpcode(), Op::SUB_S_OUT_CARD);
    const auto m = Decode<tuk::OutCardMsg>(lastPlay.packet);
    EXPECT_EQ(lastPlay.state.places[m.next], 5);
    EXPECT_FALSE(lastPlay.state.hands[m.next].empty());
    // A play that arrives after the end changes nothing.
    EXPECT_EQ(t.Send(m.next, OutCardPacket(1, {0})), Refusal::kNoRound);
}

TEST(GameServerScene, FreeDealingAndShowingScenes) {
    // The four durations all differ, so a scene head that swaps two of them fails the comparison.
    Table t({.seed = 14,
             .baseScore = 7,
             .readySeconds = 20,
             .dispatchSeconds = 2,
             .showBlack5Seconds = 8,
             .outCardSeconds = 12});
    t.SitAll();
    t.server.OnFrameInit(1);
    ASSERT_TRUE(t.Last().scene);
    EXPECT_EQ(t.Last().to, 1);
    EXPECT_EQ(t.Last().sceneCode, GS::GAME_SCENE_FREE);
    EXPECT_EQ(t.Last().packet.GetSize(), 20u) << "the head only";
    auto head = DecodeScene(t.Last()).head;
    EXPECT_EQ(head.baseScore, 7u);
    EXPECT_EQ(
        std::tuple(head.readySeconds, head.dispatchSeconds, head.showBlack5Seconds, head.outCardSeconds),
        std::tuple(20, 2, 8, 12));

    t.ReadyAll();
    t.server.Tick(300);
    // The same moment is viewed from each chair. All counts are public, but the other four hands
    // must come out empty, so a scene does not reveal cards to a client that rejoins.
    for (ChairId viewer = 0; viewer < kChairs; ++viewer) {
        t.server.OnFrameInit(viewer);
        ASSERT_EQ(t.Last().sceneCode, GS::GAME_SCENE_SENDCARD);
        const auto m = DecodeScene(t.Last());
        EXPECT_EQ(m.elapsedMs, 300u);
        EXPECT_EQ(m.banker, t.R().banker);
        for (ChairId c = 0; c < kChairs; ++c) {
            EXPECT_EQ(m.cardCounts[c], t.R().hands[c].size());
            EXPECT_EQ(m.hands[c], c == viewer ? t.R().hands[c] : CardVector{})
                << "only the viewer's own hand";
        }
    }
    // One tick crosses a phase: 1700 ms complete the 2000 ms deal begun with 300, and the other
    // 2500 ms carry over into the question. The elapsed time below must therefore be 2500 and not
    // 0 or 4200.
    t.server.Tick(1700 + 2500);
    t.server.OnFrameInit(0);
    EXPECT_EQ(t.Last().sceneCode, GS::GAME_SCENE_SHOWBLACK5);
    EXPECT_EQ(DecodeScene(t.Last()).elapsedMs, 2500u);
}

TEST(GameServerScene, APlaySceneCarriesTheCircleAsTheServerHoldsIt) {
    Table t({.seed = 17});
    t.ToPlay(true);
    // Three actions into the round: a lead, an answer or pass, another.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(i == 1 ? t.Pass() : t.PlayHint(), Refusal::kAccepted);
    // The elapsed time sent in a play scene counts from the latest turn change, so it equals this
    // tick alone.
    t.server.Tick(4200);
    const ChairId viewer = t.R().turn;
    t.server.OnFrameInit(viewer);
    ASSERT_EQ(t.Last().sceneCode, GS::GAME_SCENE_PLAY);
    const auto m = DecodeScene(t.Last());
    const RoundState& r = t.R();
    EXPECT_EQ(m.elapsedMs, 4200u);
    EXPECT_EQ(m.black5, r.black5Holder) << "shown";
    EXPECT_EQ(m.outCards, r.circlePlays);
    EXPECT_FALSE(m.outCards[(r.banker + 1) % kChairs].size()) << "the pass is an empty play";
    EXPECT_EQ(m.fulledCircle, false);
    EXPECT_EQ(m.turnFirst, r.banker);
    EXPECT_EQ(m.turnWin, r.winner);
    EXPECT_EQ(m.turnOut, viewer);
    EXPECT_TRUE(m.rankings.empty());
    EXPECT_EQ(m.hands[viewer], r.hands[viewer]);
}

TEST(GameServerHooks, CallsFromInsideAHookAreRefused) {
    // The hook needs the server that is constructed with it, so it goes through a pointer set
    // right after construction. That is soon enough, since the hook first runs when the fifth
    // chair becomes ready.
    server::GameServer* self = nullptr;
    Refusal inner = Refusal::kAccepted;
    int sends = 0;
    server::GameServer srv({}, {.sendToAll = [&](const host::ServerPacket&) {
                               ++sends;
                               inner = self->OnGameMessage(0, TrusteePacket(true));
                               // Had this tick run, the deal would have been over long before the
                               // outer call returned. The scene is still dealing below, so the
                               // call had no effect.
                               self->Tick(100000);  // ignored
                           }});
    self = &srv;
    for (ChairId c = 0; c < kChairs; ++c) srv.OnUserSit(c);
    for (ChairId c = 0; c < kChairs; ++c) srv.OnUserReady(c);
    EXPECT_EQ(inner, Refusal::kReentrant);
    EXPECT_EQ(srv.Round().scene, GS::GAME_SCENE_SENDCARD) << "the inner Tick did not run";
    EXPECT_FALSE(srv.Round().trustee[0]);
    // Only the start message goes through this hook during the deal. A trusteeship accepted from
    // inside it would have been announced to all as well and raised the count.
    EXPECT_EQ(sends, 1);
}

TEST(GameServerRandom, ShufflesWithoutBias) {
    // Each of the 52 cards lands in each of the first five slots about equally often.
    std::array<std::array<int, 5>, 52> seen{};
    // A fresh generator is made for each of 20000 consecutive seeds, so the check covers how seeds
    // spread as well as the shuffle. Each card is expected about 384 times in a slot, and counts
    // from 294 to 474 pass. The seeds are fixed, so the outcome does not vary between runs.
    for (uint64_t s = 0; s < 20000; ++s) {
        std::array<int, 52> v;
        for (int i = 0; i < 52; ++i) v[i] = i;
        server::Random(s).Shuffle(v.data(), 52);
        for (int slot = 0; slot < 5; ++slot) ++seen[v[slot]][slot];
    }
    for (auto& card : seen)
        for (int n : card) EXPECT_NEAR(n, 20000 / 52, 90);  // about 5 standard deviations
}

}  // namespace
}  // namespace servertest
