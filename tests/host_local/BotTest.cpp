// Bots: their decisions, their thinking time, and whole tables of five bots at a real server
// over many seeds, where no bot may ever send a message the server refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "BotTable.h"
#include "rules/Card.h"
#include "rules/CardText.h"
#include "server/Random.h"
#include "wire/ByteArchive.h"
#include "wire/GameOpcode.h"

namespace bottest {
namespace {

using host::local::Bot;
using tuk::CardVector;
using tuk::GameLogic;
namespace Op = tuk::GameOpcode;
namespace GS = tuk::GameShare;
using tuk::GameWire::ServerMessage;

// Parses a hand such as "5s Kh". EXPECT is used because gtest's ASSERT macros need a function that
// returns void, so after a typo the test goes on with whatever was parsed, already marked as
// failed.
CardVector Cards(std::string_view text) {
    CardVector cards;
    std::string error;
    EXPECT_TRUE(tuk::CardText::ParseCards(text, cards, error)) << error;
    return cards;
}

// Reads a message from the start of a packet's body. Msg needs a default constructor and
// Read(ByteArchive&). Bytes left over after the read are not checked.
template <typename Msg>
Msg Decode(const host::Packet& packet) {
    host::ByteArchive ar(packet, host::ByteArchive::ENCODE_GB2312);
    Msg m;
    m.Read(ar);
    return m;
}

TEST(BotBlackFive, ShowsOnlyWithAStrongHand) {
    // The cases fix a count and its threshold. Each 5, 3 or 2 adds one, a three or four of a kind
    // adds two, and the bot shows from five up. The hand with 9s and kings makes 1 + 2 + 2 = 5 and
    // shows; one triplet with the five makes 3 and does not.
    struct Case {
        const char* hand;
        bool show;
        const char* why;
    };
    const Case cases[] = {
        {"5s Kh Qd Jc 9s 8h 7d 6c 4s 4h", false, "the black five alone counts 1"},
        {"5s 5h 3d 2c 9s 8h 7d 6c 4s Jh", false, "four of 5, 3, 2"},
        {"5s 5h 3d 2c 2s 8h 7d 6c 4s Jh", true, "five of them"},
        {"5s 9h 9d 9c Ks Kh Kd 6c 4s Jh", true, "two threes of a kind count two each"},
        {"5s 9h 9d 9c 9s 8h 2d 3c 4s Jh", true, "four of a kind counts two, plus 5, 3 and 2"},
        {"5s 9h 9d 9c 8s 8h 7d 6c 4s Jh", false, "one triplet and the five: three"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Bot::WantsToShowBlack5(Cards(c.hand)), c.show) << c.hand << ": " << c.why;
}

TEST(BotPlay, ChoosesTheHintAndOnlyLegalPlays) {
    // Random hands against random plays to beat: the bot's choice is the search's first answer,
    // and it always stands under the rules; a lead is never a pass.
    server::Random rng(77);
    // The generator's seed is fixed, so a failing hand turns up again at the same i.
    GameLogic logic;
    int passes = 0, answers = 0;
    for (int i = 0; i < 3000; ++i) {
        // A fresh copy of the full pack for each hand, shuffled in place.
        std::array<tuk::CardByte, 52> pack = GameLogic::PackCards_1p;
        rng.Shuffle(pack.data(), 52);
        // Below(11) gives at most 10, so the hand has 1 to 11 cards, all from the first 11 of the
        // pack.
        CardVector hand(pack.begin(), pack.begin() + 1 + rng.Below(11));
        GameLogic::SortCards(hand, GameLogic::SORT_TYPE_LOGIC, false);
        // Stays empty when Below(3) draws 0, about one hand in three, and then the bot has to
        // lead. Otherwise it becomes a play from cards 20 to 30 of the same shuffle, which cannot
        // overlap the hand.
        CardVector prev;
        if (rng.Below(3)) {
            // Something the other hand would lead.
            CardVector other(pack.begin() + 20, pack.begin() + 31);
            tuk::CandidateList leads;
            // With nothing to beat, the search lists what this hand could lead, and one of those
            // is drawn as the play to beat.
            GameLogic::SearchCandidates({}, other, leads);
            prev = leads[rng.Below(static_cast<uint32_t>(leads.size()))];
        }
        const CardVector play = Bot::ChoosePlay(logic, prev, hand);
        CardVector hint;
        logic.SearchOutCards(prev, hand, hint, true);
        // Both searches get the same hand in the same order, so the cards must match in sequence
        // and not only as a set.
        EXPECT_EQ(play, hint);
        if (prev.empty()) {
            EXPECT_NE(GameLogic::GetCardsType(play), GS::CARD_TYPE_NULL);
        } else if (play.empty()) {
            // An empty play is a pass, which is allowed only because there is something to beat.
            ++passes;
        } else {
            ++answers;
            // The play to beat goes first and the answer second.
            EXPECT_TRUE(GameLogic::CompareCards(prev, play));
        }
        for (tuk::CardByte c : play) EXPECT_NE(std::find(hand.begin(), hand.end(), c), hand.end());
    }
    // Makes sure that both branches were really taken; a search that always passed or always
    // answered would otherwise go unnoticed.
    EXPECT_GT(passes, 100);
    EXPECT_GT(answers, 100);
}

// One bot fed by hand: it acts on its own turn after its thinking time, and at no other moment.
struct LoneBot {
    // Declared before bot so that they exist before its hooks are made and outlive it.
    std::vector<host::ClientPacket> sent;
    int readies = 0;
    // Sits in chair 2. With no jitter the times are exact: nothing at 299 ms, an answer at 300.
    // The hooks hold this, so a LoneBot must not be copied or moved.
    Bot bot{2,
            {.thinkMs = 300, .thinkJitterMs = 0, .readyMs = 200},
            {.sendGamePacket = [this](const host::ClientPacket& p) { sent.push_back(p); },
             .sendReady = [this] { ++readies; }}};
};

TEST(BotTiming, ThinksBeforeEachAnswerAndGetsReadyBetweenRounds) {
    LoneBot b;
    b.bot.OnSeated();
    // 199 + 1 makes the 200 ms of readyMs, which shows that the time adds up over ticks.
    b.bot.Tick(199);
    EXPECT_EQ(b.readies, 0);
    b.bot.Tick(1);
    EXPECT_EQ(b.readies, 1);

    // Holds the black five, so the bot is due an answer. One 5, two 3s and one 2 count four, one
    // short of showing, so that answer is a refusal.
    const CardVector hand = Cards("5s 3h 3d 2c Ks Kh 9d 8c 7s 6h 4d");
    b.bot.OnGamePacket(ServerMessage(Op::SUB_S_GAME_START, tuk::GameStartMsg{.banker = 2}));
    b.bot.OnGamePacket(ServerMessage(Op::SUB_S_DISPATCH_CARDS, tuk::DispatchCardsMsg{.cards = hand}));
    b.bot.OnGamePacket(host::ServerPacket(Op::SUB_S_SHOW_BLACK5));
    // Time is counted from the question, since the bot has not been ticked since the cards came.
    b.bot.Tick(299);
    EXPECT_TRUE(b.sent.empty());
    b.bot.Tick(1);
    ASSERT_EQ(b.sent.size(), 1u);
    EXPECT_EQ(b.sent[0].GetSubOpcode(), Op::SUB_C_SHOW_BLACK5);
    EXPECT_EQ(Decode<tuk::ShowBlack5Req>(b.sent[0]).show, Bot::WantsToShowBlack5(hand));

    // The banker leads when play starts.
    b.bot.OnGamePacket(ServerMessage(Op::SUB_S_GAME_PLAY, tuk::GamePlayMsg{.black5 = 2}));
    // A new wait of 300 ms starts with the turn; time spent on the earlier answer does not count.
    b.bot.Tick(299);
    EXPECT_EQ(b.sent.size(), 1u);
    b.bot.Tick(1);
    ASSERT_EQ(b.sent.size(), 2u);
    auto lead = Decode<tuk::OutCardReq>(b.sent[1]);
    // The request names positions, not cards, and they refer to the hand in logic order. The test
    // sorts its own copy the same way to turn them back into cards.
    CardVector sorted = hand;
    GameLogic::SortCards(sorted, GameLogic::SORT_TYPE_LOGIC, false);
    CardVector played;
    for (uint8_t pos : lead.positions) {
        // Stops the test before a bad position could index past the hand.
        ASSERT_LT(pos, sorted.size());
        played.push_back(sorted[pos]);
    }
    GameLogic logic;
    EXPECT_EQ(played, Bot::ChoosePlay(logic, {}, sorted)) << "positions in the sorted hand";
    EXPECT_EQ(lead.cardType, GameLogic::GetCardsType(played));

    // Its play comes back; others act; the turn returns after a pass closes nothing.
    b.bot.OnGamePacket(
        ServerMessage(Op::SUB_S_OUT_CARD,
                      tuk::OutCardMsg{.actor = 2, .cardType = lead.cardType, .cards = played, .next = 3}));
    // Checked after the server's message about the bot's own play has come back, which is what
    // reports the cards as played.
    EXPECT_EQ(b.bot.Hand().size(), hand.size() - played.size());
    b.bot.Tick(10000);
    EXPECT_EQ(b.sent.size(), 2u) << "not its turn";
    // Chairs 3, 4, 0 and 1 pass in turn, and the last of them names chair 2 as next.
    b.bot.OnGamePacket(ServerMessage(Op::SUB_S_OUT_CARD,
                                     tuk::OutCardMsg{.actor = 3, .cardType = 0, .cards = {}, .next = 4}));
    b.bot.OnGamePacket(ServerMessage(Op::SUB_S_OUT_CARD,
                                     tuk::OutCardMsg{.actor = 4, .cardType = 0, .cards = {}, .next = 0}));
    b.bot.OnGamePacket(ServerMessage(Op::SUB_S_OUT_CARD,
                                     tuk::OutCardMsg{.actor = 0, .cardType = 0, .cards = {}, .next = 1}));
    b.bot.OnGamePacket(ServerMessage(Op::SUB_S_OUT_CARD,
                                     tuk::OutCardMsg{.actor = 1, .cardType = 0, .cards = {}, .next = 2}));
    // Nobody holds the circle any more, so there is no play to beat and an empty answer would not
    // be allowed.
    EXPECT_EQ(b.bot.CircleWinner(), host::kInvalidChairId) << "everyone passed: the bot leads again";
    b.bot.Tick(300);
    ASSERT_EQ(b.sent.size(), 3u);
    EXPECT_NE(Decode<tuk::OutCardReq>(b.sent[2]).cardType, GS::CARD_TYPE_NULL) << "a lead is never a pass";

    b.bot.OnGamePacket(ServerMessage(
        Op::SUB_S_GAME_END, tuk::GameEndMsg{.endReason = host::GER_DISMISS, .nextBanker = 3, .black5 = 2}));
    // The end of the round starts the readyMs wait again, which brings the total to two.
    b.bot.Tick(200);
    EXPECT_EQ(b.readies, 2);
    EXPECT_EQ(b.bot.UnreadableCount(), 0u);
}

TEST(BotTiming, AnswersTheBlackFiveOnlyWhenItHoldsItAndDropsUnreadableBodies) {
    LoneBot b;
    // The banker is chair 0, so the bot has no turn either. Its hand below holds the five of
    // hearts but not the black five, and it has to leave the question alone.
    b.bot.OnGamePacket(ServerMessage(Op::SUB_S_GAME_START, tuk::GameStartMsg{.banker = 0}));
    b.bot.OnGamePacket(ServerMessage(Op::SUB_S_DISPATCH_CARDS,
                                     tuk::DispatchCardsMsg{.cards = Cards("5h 3h 3d 2c Ks Kh 9d 8c 7s 6h")}));
    b.bot.OnGamePacket(host::ServerPacket(Op::SUB_S_SHOW_BLACK5));
    b.bot.Tick(5000);
    EXPECT_TRUE(b.sent.empty());
    b.bot.OnGamePacket(host::ServerPacket::FromBytes(Op::SUB_S_OUT_CARD, std::vector<uint8_t>{2, 0}));
    b.bot.OnGamePacket(host::ServerPacket::FromBytes(Op::SUB_S_GAME_START, std::vector<uint8_t>{9, 0}));
    // A body that cannot be read is counted and dropped; neither call may throw out of
    // OnGamePacket.
    EXPECT_EQ(b.bot.UnreadableCount(), 2u);
    b.bot.Tick(5000);
    EXPECT_TRUE(b.sent.empty());
}

// Whole tables: every round ends, in time, with nothing refused and no trustee needed.
TEST(BotTable, FiveHundredRoundsOfFiveBotsNeverSendAnythingIllegal) {
    // These run over all tables. Ten rounds a table means 50 tables, with seeds 1 to 50.
    int rounds = 0, shown = 0;
    uint64_t messages = 0;
    for (uint64_t seed = 1; rounds < 500; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        BotTable t({.seed = seed, .baseScore = 2}, {.seed = seed});
        std::array<std::set<tuk::CardByte>, kChairs> played{};
        for (int round = 0; round < 10; ++round) {
            // A round is over when the server has reported one more result than this.
            const size_t ends = t.results.size();
            int ticks = 0;
            while (t.results.size() == ends) {
                t.Tick(50);
                // Bounds a round that hangs: 20000 ticks of 50 ms are 1000 seconds of table time.
                ASSERT_LT(++ticks, 20000) << "round " << round << " does not end";
                // Chair 0 hears every play.
                for (auto& [to, p] : t.toBots) {
                    // A play to all is recorded once for each chair. Looking only at chair 0's
                    // copy keeps the insert below from reporting every card as played twice.
                    if (to != 0 || p.GetSubOpcode() != Op::SUB_S_OUT_CARD) continue;
                    const auto m = Decode<tuk::OutCardMsg>(p);
                    const CardVector& dealt = t.dealt.back()[m.actor];
                    for (tuk::CardByte c : m.cards) {
                        EXPECT_NE(std::find(dealt.begin(), dealt.end(), c), dealt.end());
                        EXPECT_TRUE(played[m.actor].insert(c).second) << "played twice";
                    }
                }
                for (auto& [to, p] : t.toBots) {
                    EXPECT_NE(p.GetSubOpcode(), Op::SUB_S_TRUSTEE) << "no bot ran out of time";
                    // Counts one for each receiving chair, so a message to all five adds five.
                    ++messages;
                }
                // Emptied after each tick. Otherwise the next pass would see the same plays again
                // and call them played twice.
                t.toBots.clear();
                t.fromBots.clear();
            }
            // The same cards are dealt again in the next round, so the sets last for one round
            // only.
            for (auto& s : played) s.clear();
            const server::RoundResult& r = t.results.back();
            ASSERT_EQ(r.endReason, host::GER_NORMAL);
            // Five different places among five chairs also rules out ties and a missing place.
            std::set<int> places(r.places.begin(), r.places.end());
            EXPECT_EQ(places, (std::set<int>{1, 2, 3, 4, 5}));
            int32_t sum = 0;
            for (ChairId c = 0; c < kChairs; ++c) {
                sum += r.scores[c];
                // The 2 is the baseScore given to the table above and has to change with it.
                EXPECT_EQ(r.scores[c], server::PlaceScore(r.places[c], 2, r.black5Shown));
            }
            EXPECT_EQ(sum, 0);
            // The server's record must match what the bot would decide from the hand it was dealt,
            // so the answer arrived and was honoured.
            EXPECT_EQ(r.black5Shown, Bot::WantsToShowBlack5(t.dealt.back()[r.black5Holder]));
            shown += r.black5Shown;
            ++rounds;
        }
        EXPECT_EQ(t.server.RefusedCount(), 0u);
        for (auto& b : t.bots) EXPECT_EQ(b->UnreadableCount(), 0u);
        // An ASSERT leaves the test by itself but an EXPECT does not. This stops after the first
        // table with a failure instead of repeating it for later seeds.
        if (::testing::Test::HasFailure()) return;
    }
    // Both decisions must turn up in the 500 rounds, or the check of shown five against decision
    // would prove little.
    EXPECT_GT(shown, 20);
    EXPECT_LT(shown, 480);
    EXPECT_GT(messages, 500u * 100u);
}

TEST(BotTable, ABotThatRejoinsMidRoundPicksUpFromTheSceneMessage) {
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        BotTable t({.seed = seed}, {.seed = seed});
        server::Random rng(seed);
        // Gives 40 to 439 ticks, which at 50 ms each is about 2 to 22 seconds.
        const uint32_t at = 40 + rng.Below(400);  // ticks into the round
        for (uint32_t i = 0; i < at && t.results.empty(); ++i) t.Tick(50);
        // The round was over before the chair could change hands, so this seed has nothing to
        // test.
        if (!t.results.empty()) continue;
        const ChairId c = static_cast<ChairId>(rng.Below(kChairs));
        // The chair is still taken at the server, so Seat only swaps the bot and calls neither
        // OnUserSit nor OnSeated. Deliveries look up bots[c] when they run, so messages already
        // queued for the chair reach the new bot.
        t.Seat(c);  // a new bot in the same chair, knowing nothing
        // The scene goes through the same queue and reaches the new bot on the next tick.
        t.server.OnFrameInit(c);
        for (int i = 0; i < 20000 && t.results.empty(); ++i) t.Tick(50);
        // Has to stop the test here if the round never ended, because the next line reads the
        // first result.
        ASSERT_EQ(t.results.size(), 1u);
        EXPECT_EQ(t.results[0].endReason, host::GER_NORMAL);
        EXPECT_EQ(t.server.RefusedCount(), 0u);
        EXPECT_FALSE(t.server.Round().trustee[c]) << "the new bot played its turns itself";
    }
}

}  // namespace
}  // namespace bottest
