// The strong bot: the plays its planner considers, the positions where planning beats the hint,
// whole tables of strong bots at a real server, determinism for a seed, and the easy bot left
// as it was (every round of easy bots is the round the hint plays by itself).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "BotTable.h"
#include "local/BotPlanner.h"
#include "rules/Card.h"
#include "rules/CardText.h"
#include "server/Random.h"
#include "wire/ByteArchive.h"
#include "wire/GameOpcode.h"

namespace bottest {
namespace {

using host::local::Bot;
using host::local::BotLevel;
using host::local::BotPlanner;
using host::local::BotView;
using tuk::CardVector;
using tuk::GameLogic;
namespace Op = tuk::GameOpcode;
namespace GS = tuk::GameShare;

CardVector Cards(std::string_view text) {
    CardVector cards;
    std::string error;
    EXPECT_TRUE(tuk::CardText::ParseCards(text, cards, error)) << error;
    return cards;
}

std::string Text(const CardVector& cards) {
    return tuk::CardText::FormatCards(cards, true);
}

std::multiset<tuk::CardByte> Set(const CardVector& cards) {
    return {cards.begin(), cards.end()};
}

CardVector Hint(const CardVector& prev, const CardVector& hand) {
    GameLogic logic;
    CardVector found;
    logic.SearchOutCards(prev, hand, found, true);
    return found;
}

bool Legal(const CardVector& prev, const CardVector& hand, const CardVector& play) {
    std::multiset<tuk::CardByte> left = Set(hand);
    for (tuk::CardByte c : play) {
        auto at = left.find(c);
        if (at == left.end()) return false;
        left.erase(at);
    }
    if (play.empty()) return !prev.empty();
    if (GameLogic::GetCardsType(play) == GS::CARD_TYPE_NULL) return false;
    return prev.empty() || GameLogic::CompareCards(prev, play);
}

uint64_t Mask(const CardVector& cards) {
    uint64_t m = 0;
    for (tuk::CardByte c : cards) m |= uint64_t{1} << BotPlanner::PackIndex(c);
    return m;
}

// --- the candidates

TEST(StrongBotCandidates, AreLegalDistinctPlaysOfTheHandWithTheHintFirst) {
    struct Case {
        const char* prev;
        const char* hand;
    };
    std::vector<Case> cases = {
        {"", "5s 3h 3d 2c Ah Kd Qs Qc 9h 6d 4c"},  // a lead with pairs and a sequence
        {"", "7s"},                                // the last card
        {"6d", "Ks Kh Kd 9c 8c 4s"},               // a single: the triplet may be broken
        {"9s 9h", "10d 10c Jh 3s 3c 3d Ad"},       // a pair
        {"8s 7h 6d", "Ad Kd Qc Js 10h 9h 4s"},     // a sequence
        {"5h", "5s 4d"},                           // a 5 beats a 5 by its suit
        {"Ks Kh Kd", "4d 4c 4s 4h 6d"},            // a bomb: only a bigger one answers
        {"3s", "4d 6c 9h"},                        // nothing beats: a pass, the hint's answer
    };
    // And hands of seeded deals, leading and answering a card of another hand.
    server::Random rng(11);
    std::vector<std::pair<CardVector, CardVector>> dealt;
    for (int i = 0; i < 60; ++i) {
        auto pack = GameLogic::PackCards_1p;
        rng.Shuffle(pack.data(), static_cast<uint32_t>(pack.size()));
        CardVector hand(pack.begin(), pack.begin() + 1 + rng.Below(11));
        CardVector prev;
        if (i % 2) prev = Hint({}, CardVector(pack.begin() + 20, pack.begin() + 31));
        dealt.emplace_back(prev, hand);
    }
    for (const Case& c : cases) dealt.emplace_back(Cards(c.prev), Cards(c.hand));

    for (const auto& [prev, hand] : dealt) {
        SCOPED_TRACE("prev [" + Text(prev) + "], hand [" + Text(hand) + "]");
        tuk::CandidateList list;
        BotPlanner::Candidates(prev, hand, list);
        ASSERT_FALSE(list.empty());
        EXPECT_EQ(Set(list[0]), Set(Hint(prev, hand))) << "the hint's answer comes first";
        std::set<uint64_t> seen;
        bool pass = false;
        for (const CardVector& play : list) {
            EXPECT_TRUE(Legal(prev, hand, play)) << Text(play);
            EXPECT_TRUE(seen.insert(Mask(play)).second) << "twice: " << Text(play);
            pass |= play.empty();
        }
        EXPECT_EQ(pass, !prev.empty()) << "a pass exactly when there is a play to beat";
    }
}

TEST(StrongBotCandidates, OfferEverySingleThatBeatsEvenOutOfAPairOrTriplet) {
    tuk::CandidateList list;
    BotPlanner::Candidates(Cards("6d"), Cards("Ks Kh Kd 9c 9h 4s"), list);
    std::set<int> values;
    for (const CardVector& p : list)
        if (p.size() == 1) values.insert(tuk::Card::value(p[0]));
    EXPECT_EQ(values, (std::set<int>{tuk::Card::CARD_VALUE_K, tuk::Card::CARD_VALUE_9}));
}

// --- planning

// A round near its end: three chairs out, the bot (chair 0) to lead against chair 1, whose cards
// are the only ones unseen, so every sampled deal is the real one.
struct Endgame {
    const char* mine;
    const char* theirs;
};

BotView EndgameView(const Endgame& e) {
    BotView v;
    v.me = 0;
    v.banker = 0;
    v.hand = Cards(e.mine);
    GameLogic::SortCards(v.hand, GameLogic::SORT_TYPE_LOGIC, false);
    const CardVector theirs = Cards(e.theirs);
    v.played = ~(Mask(v.hand) | Mask(theirs)) & ((uint64_t{1} << 52) - 1);
    v.counts = {static_cast<int>(v.hand.size()), static_cast<int>(theirs.size()), 0, 0, 0};
    v.places = {0, 0, 1, 2, 3};
    return v;
}

// The bot's place when it leads `first` and both play the hint from then on.
uint8_t PlaceAfter(const Endgame& e, const CardVector& first) {
    server::RoundState r;
    r.scene = GS::GAME_SCENE_PLAY;
    r.hands[0] = Cards(e.mine);
    r.hands[1] = Cards(e.theirs);
    r.places = {0, 0, 1, 2, 3};
    r.placedCount = 3;
    r.turn = r.leader = 0;
    server::PlayOutcome o = server::ApplyPlay(r, 0, first);
    for (int step = 0; step < 40 && !o.roundOver; ++step) {
        const CardVector prev = r.winner < kChairs ? r.circlePlays[r.winner] : CardVector{};
        o = server::ApplyPlay(r, r.turn, Hint(prev, r.hands[r.turn]));
    }
    EXPECT_TRUE(o.roundOver);
    return r.places[0];
}

TEST(StrongBotPlanning, FindsTheLeadThatWinsWhereTheHintLoses) {
    const Endgame cases[] = {
        {"2d Jh 10d", "Ah Kh"},  // the hint spends the 2 first and is beaten on the J
        {"3h 2s 9s 7d", "Ad Js"},
        {"8c 6h", "Ks Kh Jh 7d"},
    };
    for (const Endgame& e : cases) {
        SCOPED_TRACE(std::string(e.mine) + " against " + e.theirs);
        const BotView view = EndgameView(e);
        const CardVector hint = Hint({}, view.hand);
        ASSERT_EQ(PlaceAfter(e, hint), 5) << "the hint's lead " << Text(hint) << " loses";
        BotPlanner planner;
        server::Random rng(1);
        host::local::PlanCounts counts;
        const CardVector choice = planner.ChoosePlay(view, rng, &counts);
        EXPECT_EQ(PlaceAfter(e, choice), 4) << "the planner's lead " << Text(choice);
        EXPECT_GT(counts.playouts, 0u);
    }
}

TEST(StrongBotPlanning, KeepsTheHintWhenTheViewDoesNotAddUp) {
    // One card too many for chair 1: the cards unseen are not the others' counts.
    BotView view = EndgameView({"2d Jh 10d", "Ah Kh"});
    view.counts[1] = 3;
    BotPlanner planner;
    server::Random rng(1);
    EXPECT_EQ(Set(planner.ChoosePlay(view, rng)), Set(Hint({}, view.hand)));
}

TEST(StrongBotPlanning, DealsTheUnseenCardsByTheCountsAndTheBlackFiveToItsShownHolder) {
    // Chair 1 decides; chair 3 won the circle. Which chairs still hold cards decides how many
    // passes came since (those between the winner and the bot).
    struct Case {
        std::array<int, kChairs> counts;
        int passes;
    };
    const Case cases[] = {
        {{10, 8, 8, 7, 7}, 2},   // chairs 4 and 0 passed
        {{0, 8, 15, 7, 10}, 1},  // chair 0 is out: only chair 4
        {{17, 8, 15, 0, 0}, 1},  // the winner went out with its play; chair 4 too
    };
    const CardVector hand = Cards("Ad Kd Qc Js 10h 9h 4s 6d");
    const CardVector played = Cards("8s 7h 6h 4d 4c 3s 3h 2c 9c 9d Jh Ks");
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "passes " << c.passes);
        BotView view;
        view.me = 1;
        view.banker = 0;
        view.hand = hand;
        view.played = Mask(played);
        view.counts = c.counts;
        view.winner = 3;
        view.winnerCards = Cards("9c 9d");
        view.places = {0, 0, 0, c.counts[3] == 0 ? uint8_t{1} : uint8_t{0}, 0};
        if (c.counts[4] == 0) view.places[4] = 2;
        if (c.counts[0] == 0) view.places[0] = 1;
        view.black5Holder = 2;
        std::set<std::string> deals;
        for (uint64_t seed = 1; seed <= 40; ++seed) {
            server::Random rng(seed);
            server::RoundState r;
            ASSERT_TRUE(BotPlanner::Deal(view, rng, r));
            EXPECT_EQ(r.hands[1], hand);
            uint64_t all = view.played;
            for (ChairId ch = 0; ch < kChairs; ++ch) {
                EXPECT_EQ(static_cast<int>(r.hands[ch].size()), c.counts[ch]) << "chair " << ch;
                EXPECT_EQ(all & Mask(r.hands[ch]), 0u) << "a card dealt twice, or one already played";
                all |= Mask(r.hands[ch]);
            }
            EXPECT_EQ(all, (uint64_t{1} << 52) - 1) << "every card is somewhere";
            EXPECT_TRUE(Set(r.hands[2]).count(tuk::Card::CARD_BLACK_FIVE))
                << "the shown black five stays put";
            EXPECT_EQ(r.winner, 3);
            EXPECT_EQ(r.circlePlays[3], view.winnerCards);
            EXPECT_EQ(r.passesSinceWin, c.passes);
            EXPECT_EQ(r.places, view.places);
            EXPECT_EQ(r.turn, 1);
            deals.insert(Text(r.hands[0]) + "|" + Text(r.hands[2]));
        }
        EXPECT_GT(deals.size(), 30u) << "the seeds deal differently";
        // Views that do not add up: no deal.
        const std::function<void(BotView&)> breakages[] = {
            [](BotView& v) { v.counts[2] += 1; },  // one card more than unseen
            [](BotView& v) { v.counts[1] += 1; },  // the bot's count is not its hand
            [](BotView& v) { v.places[2] = 4; },   // a place for a chair with cards
            [](BotView& v) {
                v.places = {0, 0, 0, 0, 0};
            },  // the chair out of cards has none
            [](BotView& v) {
                for (auto& p : v.places)
                    if (p) p = 3;
            },  // places not 1 to k
        };
        for (size_t i = 0; i < std::size(breakages); ++i) {
            SCOPED_TRACE(::testing::Message() << "breakage " << i);
            BotView wrong = view;
            breakages[i](wrong);
            if (wrong.places == view.places && wrong.counts == view.counts) continue;  // nobody out here
            server::Random rng(1);
            server::RoundState r;
            EXPECT_FALSE(BotPlanner::Deal(wrong, rng, r));
        }
    }
}

TEST(StrongBotPlanning, ShowsTheBlackFiveOnlyWithAHandThatPlaysWell) {
    // Four 5s, four 3s and three 2s: it finishes first on any deal.
    BotView strong;
    strong.me = 1;
    strong.banker = 0;
    strong.hand = Cards("5s 5h 5c 5d 3s 3h 3c 3d 2s 2h 2c");
    strong.counts = {10, 11, 10, 10, 11};
    // The 5 and low cards, not the banker: played by the hint, it mostly finishes late.
    BotView weak = strong;
    weak.hand = Cards("5s 4d 7c 9h Jd 4c 7h 9s Jh 6d 8c");
    BotPlanner planner;
    server::Random rng(3);
    EXPECT_TRUE(planner.WantsToShowBlack5(strong, rng));
    EXPECT_FALSE(planner.WantsToShowBlack5(weak, rng));
}

// --- whole tables

// Plays rounds at a table until `rounds` have ended; the results.
std::vector<server::RoundResult> PlayRounds(BotTable& t, size_t rounds) {
    int ticks = 0;
    while (t.results.size() < rounds && ++ticks < 200000) t.Tick(50);
    EXPECT_EQ(t.results.size(), rounds) << "rounds did not end";
    return t.results;
}

TEST(StrongBotTable, FiveStrongBotsPlayHundredsOfRoundsWithNothingRefused) {
    int rounds = 0;
    for (uint64_t seed = 1; rounds < 200; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        BotTable t({.seed = seed}, {.seed = seed, .level = BotLevel::kStrong});
        const auto results = PlayRounds(t, 20);
        for (const server::RoundResult& r : results) {
            EXPECT_EQ(r.endReason, host::GER_NORMAL);
            EXPECT_EQ(std::set<int>(r.places.begin(), r.places.end()), (std::set<int>{1, 2, 3, 4, 5}));
        }
        for (auto& [to, p] : t.toBots)
            EXPECT_NE(p.GetSubOpcode(), Op::SUB_S_TRUSTEE) << "no bot ran out of time";
        EXPECT_EQ(t.server.RefusedCount(), 0u);
        for (auto& b : t.bots) {
            EXPECT_EQ(b->Level(), BotLevel::kStrong);
            EXPECT_EQ(b->UnreadableCount(), 0u);
        }
        rounds += static_cast<int>(results.size());
        if (::testing::Test::HasFailure()) return;
    }
}

// What a table's bots sent, chair and bytes, in order.
std::vector<std::pair<ChairId, std::string>> Sent(const BotTable& t) {
    std::vector<std::pair<ChairId, std::string>> out;
    for (const auto& f : t.fromBots)
        out.emplace_back(f.chair, std::to_string(f.packet.GetSubOpcode()) + ":" +
                                      std::string(f.packet.GetBytes().begin(), f.packet.GetBytes().end()));
    return out;
}

TEST(StrongBotTable, ASeedReplaysEveryDecisionAndAnotherSeedChangesSome) {
    const host::local::BotConfig strong{.seed = 5, .level = BotLevel::kStrong};
    BotTable a({.seed = 9}, strong), b({.seed = 9}, strong);
    host::local::BotConfig other = strong;
    other.seed = 6;
    BotTable c({.seed = 9}, other);
    PlayRounds(a, 12);
    PlayRounds(b, 12);
    PlayRounds(c, 12);
    EXPECT_EQ(Sent(a), Sent(b));
    // The deals are the same; the bots' sampled deals differ, and so do some of their choices.
    EXPECT_NE(Sent(a), Sent(c));
}

// The round the hint plays by itself from the dealt hands, through the server's rules: the black
// five shown as the easy bot decides, the banker leading.
server::RoundState HintRound(const std::array<CardVector, kChairs>& dealt, ChairId banker) {
    server::RoundState r;
    r.scene = GS::GAME_SCENE_PLAY;
    r.hands = dealt;
    r.turn = r.leader = banker;
    server::PlayOutcome o;
    for (int step = 0; step < 400 && !o.roundOver; ++step) {
        const CardVector prev = r.winner < kChairs ? r.circlePlays[r.winner] : CardVector{};
        o = server::ApplyPlay(r, r.turn, Hint(prev, r.hands[r.turn]));
    }
    return r;
}

TEST(StrongBotTable, EasyBotsPlayTheHintsRoundAndAStrongSeatChangesIt) {
    struct Case {
        const char* name;
        host::local::BotConfig config;
        bool likeTheHint;
    };
    const Case cases[] = {
        {"default", {.seed = 3}, true},
        {"easy", {.seed = 3, .level = BotLevel::kEasy}, true},
        {"a strong chair 2", {.seed = 3, .strongChairs = 1u << 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BotTable t({.seed = 21}, c.config);
        const auto results = PlayRounds(t, 40);
        int differ = 0;
        for (size_t i = 0; i < results.size(); ++i) {
            const server::RoundState hint = HintRound(t.dealt[i], results[i].banker);
            differ += hint.places != results[i].places;
            if (c.likeTheHint) {
                EXPECT_EQ(results[i].black5Shown,
                          Bot::WantsToShowBlack5(t.dealt[i][results[i].black5Holder]));
            }
        }
        for (ChairId ch = 0; ch < kChairs; ++ch)
            EXPECT_EQ(t.bots[ch]->Level(), c.likeTheHint || ch != 2 ? BotLevel::kEasy : BotLevel::kStrong);
        if (c.likeTheHint)
            EXPECT_EQ(differ, 0);
        else
            EXPECT_GT(differ, 5);
    }
}

TEST(StrongBot, FollowsWhatWasPlayedAsTheServerKeepsIt) {
    BotTable t({.seed = 8}, {.seed = 8, .level = BotLevel::kStrong});
    int checked = 0;
    for (int ticks = 0; ticks < 40000 && t.results.size() < 5; ++ticks) {
        t.Tick(50);
        const server::RoundState& r = t.server.Round();
        if (r.scene != GS::GAME_SCENE_PLAY) continue;
        for (ChairId c = 0; c < kChairs; ++c) {
            // At its turn the bot has heard everything the server did.
            if (t.bots[c]->Turn() != c || r.turn != c) continue;
            const BotView v = t.bots[c]->View();
            uint64_t played = 0;
            std::array<int, kChairs> counts{};
            for (ChairId o = 0; o < kChairs; ++o) {
                played |= Mask(r.dealt[o]) & ~Mask(r.hands[o]);
                counts[o] = static_cast<int>(r.hands[o].size());
            }
            EXPECT_EQ(v.played, played);
            EXPECT_EQ(v.counts, counts);
            EXPECT_EQ(v.places, r.places);
            EXPECT_EQ(Set(v.hand), Set(r.hands[c]));
            EXPECT_EQ(v.winner, r.winner);
            EXPECT_EQ(v.black5Holder, r.black5Shown ? r.black5Holder : server::kNoChair);
            server::Random rng(1);
            server::RoundState dealt;
            EXPECT_TRUE(BotPlanner::Deal(v, rng, dealt));
            EXPECT_EQ(dealt.passesSinceWin, r.passesSinceWin);
            ++checked;
        }
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(checked, 5 * 40);
}

TEST(StrongBot, APlayNamingNoChairOfTheTableIsDroppedUnread) {
    Bot bot(1, {.level = BotLevel::kStrong}, {});
    using tuk::GameWire::ServerMessage;
    bot.OnGamePacket(ServerMessage(Op::SUB_S_GAME_START, tuk::GameStartMsg{.banker = 0}));
    bot.OnGamePacket(ServerMessage(
        Op::SUB_S_DISPATCH_CARDS, tuk::DispatchCardsMsg{.cards = Cards("5h 3h 3d 2c Ks Kh 9d 8c 7s 6h Ad")}));
    bot.OnGamePacket(ServerMessage(Op::SUB_S_GAME_PLAY, tuk::GamePlayMsg{}));
    const BotView before = bot.View();
    for (uint16_t actor : {uint16_t{5}, uint16_t{200}, uint16_t{0xFFFF}}) {
        SCOPED_TRACE(actor);
        bot.OnGamePacket(
            ServerMessage(Op::SUB_S_OUT_CARD,
                          tuk::OutCardMsg{.actor = actor, .cardType = 1, .cards = Cards("4d"), .next = 2}));
        const BotView after = bot.View();
        EXPECT_EQ(after.counts, before.counts);
        EXPECT_EQ(after.places, before.places);
        EXPECT_EQ(after.hand, before.hand);
        EXPECT_EQ(after.played, before.played);
        EXPECT_EQ(after.winner, before.winner);
    }
    EXPECT_EQ(bot.UnreadableCount(), 3u);
    // A play by a chair of the table is read.
    bot.OnGamePacket(ServerMessage(
        Op::SUB_S_OUT_CARD, tuk::OutCardMsg{.actor = 0, .cardType = 1, .cards = Cards("4d"), .next = 1}));
    EXPECT_EQ(bot.UnreadableCount(), 3u);
    EXPECT_EQ(bot.View().counts[0], before.counts[0] - 1);
    EXPECT_EQ(bot.View().winner, 0);
}

TEST(StrongBot, ARejoiningStrongBotPlaysOnWithoutAnythingRefused) {
    BotTable t({.seed = 4}, {.seed = 4, .level = BotLevel::kStrong});
    for (int ticks = 0; ticks < 20000 && t.results.size() < 6; ++ticks) {
        t.Tick(50);
        // Mid-round, now and then, chair 3's bot is replaced by one that knows only the scene.
        if (ticks % 97 == 0 && t.server.Round().scene == GS::GAME_SCENE_PLAY) {
            t.Seat(3);
            t.server.OnFrameInit(3);
        }
    }
    EXPECT_EQ(t.results.size(), 6u);
    EXPECT_EQ(t.server.RefusedCount(), 0u);
}

TEST(StrongBot, SaysItsLevelOnSittingDownAndAnEasyBotSaysNothing) {
    for (BotLevel level : {BotLevel::kEasy, BotLevel::kStrong}) {
        std::vector<std::string> said;
        Bot bot(1, {.level = level}, {.say = [&](std::string_view s) { said.emplace_back(s); }});
        bot.OnSeated();
        if (level == BotLevel::kStrong)
            EXPECT_EQ(said, std::vector<std::string>{std::string(Bot::kStrongGreeting)});
        else
            EXPECT_TRUE(said.empty());
    }
}

TEST(StrongBot, LevelsAreReadFromTheirNamesOnly) {
    const std::pair<const char*, std::optional<BotLevel>> cases[] = {
        {"easy", BotLevel::kEasy}, {"strong", BotLevel::kStrong}, {"", std::nullopt},
        {"Easy", std::nullopt},    {"hard", std::nullopt},        {"strong ", std::nullopt},
    };
    for (const auto& [text, level] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(host::local::ParseBotLevel(text), level);
        if (level) {
            EXPECT_EQ(host::local::ParseBotLevel(host::local::ToString(*level)), level);
        }
    }
}

}  // namespace
}  // namespace bottest
