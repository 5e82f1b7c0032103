// Whole rounds over many seeds with players that choose at random among the legal moves, let
// their time run out, hand their chair to the trustee, rejoin through the scene message, send
// illegal messages, leave and dismiss the table. Five game clients follow every message the
// server sends, and after every message each must agree with the server's round: counts, its own
// hand, the plays of the circle, winner, leader, turn, places, trustee flags, banker and the black
// five. Each round is then checked whole: it ends, places 1 to 5 are taken once each, every card
// played was in its player's hand exactly once, and the scores are what the rules say.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>

#include "ServerHarness.h"
#include "host/testing/FakeHost.h"
#include "rules/Card.h"
#include "server/Random.h"
#include "tuk/models/GameClient.h"

namespace servertest {
namespace {

using host::fake::FakeRoomSession;
using host::fake::FakeTable;
using tuk::GameClient;
using tuk::GameLogic;

// The five clients of the table, one per chair, each on a session of its own.
class Followers {
public:
    Followers() : _table(std::make_shared<FakeTable>()) {
        for (ChairId c = 0; c < kChairs; ++c) {
            host::GameUserInfo info;
            info.id = 100 + c;
            info.nickName = "p" + std::to_string(c);
            info.chairId = info.lastChairId = c;
            info.status = host::UserStatus::US_PLAY;
            _users[c] = std::make_shared<host::GameUserRecord>(info);
            _table->chairs[c] = _users[c];
            Rejoin(c);
        }
    }

    // A fresh client for the chair, as when its user comes back: it knows nothing until a scene.
    void Rejoin(ChairId c) {
        _seats[c].client.reset();
        _seats[c].session = std::make_unique<FakeRoomSession>();
        _seats[c].session->myself = _users[c];
        _seats[c].session->table = _table;
        _seats[c].client = std::make_unique<GameClient>(*_seats[c].session);
        _seats[c].fromScene = false;
    }

    GameClient& Client(ChairId c) { return *_seats[c].client; }

    void Deliver(const Delivery& d, const std::vector<server::RoundResult>& results) {
        for (ChairId c = 0; c < kChairs; ++c) {
            if (d.to != kNoChair && d.to != c) continue;
            Seat& s = _seats[c];
            SCOPED_TRACE(::testing::Message() << "chair " << c << " after "
                                              << (d.scene ? "a scene" : Op::Name(d.packet.GetSubOpcode())));
            if (d.scene) {
                s.client->RaiseGameScene(d.sceneCode, d.packet);
                if (d.sceneCode == GS::GAME_SCENE_PLAY) s.fromScene = true;
            } else {
                s.client->RaiseGamePacket(d.packet);
                if (d.packet.GetSubOpcode() == Op::SUB_S_GAME_START) s.fromScene = false;
            }
            Check(c, d, results);
        }
    }

private:
    struct Seat {
        std::unique_ptr<FakeRoomSession> session;
        std::unique_ptr<GameClient> client;
        bool fromScene = false;  // has read a play scene since the round began
    };

    void Check(ChairId me, const Delivery& d, const std::vector<server::RoundResult>& results) {
        const GameClient& cl = *_seats[me].client;
        const RoundState& s = d.state;
        const uint16_t code = d.scene ? 0 : d.packet.GetSubOpcode();
        if (code == Op::SUB_S_GAME_END) {
            ASSERT_FALSE(results.empty());
            const server::RoundResult& r = results.back();
            EXPECT_EQ(cl.GetGameScene(), GS::GAME_SCENE_FREE);
            EXPECT_EQ(cl.gameResult.endReason, r.endReason);
            EXPECT_EQ(cl.gameResult.leftChairId, r.leftChair);
            for (ChairId c = 0; c < kChairs; ++c) {
                EXPECT_EQ(cl.gameResult.entries[c].score, r.scores[c]);
                if (r.endReason == host::GER_NORMAL) {
                    EXPECT_EQ(cl.gameResult.entries[c].rank, r.places[c]);
                }
            }
            EXPECT_EQ(cl._BankerChairId, r.nextBanker);
            EXPECT_EQ(cl._Black5ChairId, r.black5Holder);
            return;
        }
        if (code == Op::SUB_S_GAME_START) {
            EXPECT_EQ(cl._BankerChairId, s.banker);
            return;
        }
        if (s.scene == GS::GAME_SCENE_FREE) return;
        // Every scene of a round: counts, the chair's own hand, placeholders, trustee, banker.
        for (ChairId c = 0; c < kChairs; ++c) {
            EXPECT_EQ(cl._LeftCardNum[c], static_cast<int>(s.hands[c].size())) << "count of chair " << c;
            if (c == me)
                EXPECT_EQ(cl._HandCards[c], s.hands[c])
                    << Text(cl._HandCards[c]) << " / " << Text(s.hands[c]);
            else
                EXPECT_EQ(cl._HandCards[c].size(), s.hands[c].size()) << "placeholders of chair " << c;
        }
        EXPECT_EQ(cl._Delegated, s.trustee);
        EXPECT_EQ(cl._BankerChairId, s.banker);
        if (s.scene != GS::GAME_SCENE_PLAY) {
            // Until the game play message the client's frame stays free, unless a scene said more.
            if (d.scene) {
                EXPECT_EQ(cl.GetGameScene(), d.sceneCode);
            }
            return;
        }
        EXPECT_EQ(cl.GetGameScene(), GS::GAME_SCENE_PLAY);
        EXPECT_EQ(cl._TurnOutChairId, s.turn);
        EXPECT_EQ(cl._TurnWinChairId, s.winner);
        // Following messages, a client learns the leader only when a circle closes; a scene tells it.
        const bool leaderKnown = _seats[me].fromScene || s.circleIndex > 0;
        EXPECT_EQ(cl._TurnFirstChairId, leaderKnown ? s.leader : kNoChair);
        for (ChairId c = 0; c < kChairs; ++c) {
            if (s.acted[c]) {
                EXPECT_EQ(cl._OutCards[c], s.circlePlays[c]) << "play of chair " << c;
            }
            if (s.hands[c].empty()) {
                EXPECT_EQ(cl._MapRanking[c], std::optional<int>(s.places[c])) << "place of chair " << c;
            } else {
                EXPECT_FALSE(cl._MapRanking[c].has_value()) << "chair " << c << " still plays";
            }
        }
        const ChairId black5 = _seats[me].fromScene && me == s.black5Holder ? me : s.PublicBlack5();
        EXPECT_EQ(cl._Black5ChairId, black5);
        if (d.scene) {
            EXPECT_EQ(cl._FulledCircle, s.FulledCircle());
        }
    }

    std::shared_ptr<FakeTable> _table;
    std::array<std::shared_ptr<host::GameUserRecord>, kChairs> _users;
    std::array<Seat, kChairs> _seats;
};

// What one round looked like on the wire, checked when it ends.
class RoundAudit {
public:
    void Begin(const RoundState& s) {
        _dealt = s.dealt;
        _played = {};
        std::multiset<tuk::CardByte> all;
        for (const CardVector& h : s.dealt) all.insert(h.begin(), h.end());
        EXPECT_EQ(all, std::multiset<tuk::CardByte>(GameLogic::PackCards_1p.begin(),
                                                    GameLogic::PackCards_1p.end()));
    }
    void Play(const tuk::OutCardMsg& m) {
        EXPECT_EQ(m.cardType, GameLogic::GetCardsType(m.cards));
        for (tuk::CardByte c : m.cards) {
            const CardVector& dealt = _dealt[m.actor];
            EXPECT_NE(std::find(dealt.begin(), dealt.end(), c), dealt.end())
                << "chair " << m.actor << " played " << int(c) << ", never dealt to it";
            EXPECT_TRUE(_played[m.actor].insert(c).second) << "card " << int(c) << " played twice";
        }
    }
    void End(const server::RoundResult& r, const RoundState& s, uint32_t base) {
        const int32_t sum = [&] {
            int32_t v = 0;
            for (int32_t x : r.scores) v += x;
            return v;
        }();
        EXPECT_EQ(sum, 0) << "every round sums to zero";
        if (r.endReason == host::GER_DISMISS) {
            EXPECT_EQ(r.scores, (std::array<int32_t, 5>{}));
        }
        if (r.endReason != host::GER_NORMAL) return;
        std::set<int> places(r.places.begin(), r.places.end());
        EXPECT_EQ(places, (std::set<int>{1, 2, 3, 4, 5}));
        for (ChairId c = 0; c < kChairs; ++c) {
            EXPECT_EQ(r.scores[c], server::PlaceScore(r.places[c], base, r.black5Shown));
            // What was played and what is left make up the hand that was dealt.
            std::multiset<tuk::CardByte> whole(_played[c].begin(), _played[c].end());
            whole.insert(s.hands[c].begin(), s.hands[c].end());
            EXPECT_EQ(whole, std::multiset<tuk::CardByte>(_dealt[c].begin(), _dealt[c].end()));
            EXPECT_EQ(s.hands[c].empty(), r.places[c] != 5);
        }
    }

private:
    std::array<CardVector, kChairs> _dealt{};
    std::array<std::set<tuk::CardByte>, kChairs> _played{};
};

class Playout {
public:
    explicit Playout(uint64_t seed)
        : t({.seed = seed, .baseScore = 1 + static_cast<uint32_t>(seed % 3), .trusteeDelayMs = 800}),
          rng(seed) {}

    Table t;
    Followers followers;
    RoundAudit audit;
    server::Random rng;
    size_t delivered = 0;
    size_t endsSeen = 0;

    // Hands everything the server sent to the clients, checking each message on the way.
    void Pump() {
        while (delivered < t.out.size()) {
            const Delivery& d = t.out[delivered++];
            if (!d.scene) {
                switch (d.packet.GetSubOpcode()) {
                    case Op::SUB_S_GAME_START:
                        audit.Begin(d.state);
                        break;
                    case Op::SUB_S_OUT_CARD: {
                        auto m = Decode<tuk::OutCardMsg>(d.packet);
                        audit.Play(m);
                        EXPECT_FALSE(d.state.hands[m.next].empty()) << "the turn goes to a chair with cards";
                        break;
                    }
                    case Op::SUB_S_GAME_END:
                        audit.End(t.results.at(endsSeen++), d.state, t.server.Config().baseScore);
                        break;
                    default:
                        break;
                }
            }
            followers.Deliver(d, t.results);
        }
    }

    bool Chance(uint32_t percent) { return rng.Below(1000) < percent * 10; }

    // One thing happens at the table.
    void Step() {
        const RoundState& r = t.R();
        switch (r.scene) {
            case GS::GAME_SCENE_FREE:
                for (ChairId c = 0; c < kChairs; ++c)
                    if (!t.server.IsSeated(c)) t.server.OnUserSit(c);
                t.ReadyAll();
                break;
            case GS::GAME_SCENE_SENDCARD:
                if (Chance(30)) FrameInit();
                t.server.Tick(rng.Below(1500));
                break;
            case GS::GAME_SCENE_SHOWBLACK5:
                if (Chance(10)) FrameInit();
                if (Chance(10)) Illegal();
                if (Chance(20))
                    t.server.Tick(t.server.Config().showBlack5Seconds * 1000u);
                else
                    EXPECT_EQ(t.Send(r.black5Holder, ShowPacket(Chance(50))), Refusal::kAccepted);
                break;
            case GS::GAME_SCENE_PLAY: {
                const uint32_t roll = rng.Below(1000);
                if (roll < 40)
                    Illegal();
                else if (roll < 80)
                    FrameInit();
                else if (roll < 110)
                    EXPECT_EQ(t.Send(rng.Below(5), TrusteePacket(Chance(50))), Refusal::kAccepted);
                else if (roll < 140)
                    t.server.Tick(t.server.Config().outCardSeconds * 1000u);
                else if (roll < 142)
                    t.server.OnUserLeft(static_cast<ChairId>(rng.Below(5)));
                else if (roll < 143)
                    t.server.Dismiss();
                else
                    Move();
                break;
            }
        }
        Pump();
    }

    // The chair to act plays one of the search's candidates, or passes.
    void Move() {
        t.server.Tick(rng.Below(3000));  // some thinking, which may run into the trustee
        if (t.R().scene != GS::GAME_SCENE_PLAY) return;
        const ChairId me = t.R().turn;
        if (t.R().winner != kNoChair && Chance(25)) {
            EXPECT_EQ(t.Pass(), Refusal::kAccepted);
            return;
        }
        tuk::CandidateList list;
        GameLogic::SearchCandidates(t.Prev(), t.R().hands[me], list);
        if (list.empty()) {
            EXPECT_EQ(t.Pass(), Refusal::kAccepted);
            return;
        }
        const CardVector& pick = list[rng.Below(static_cast<uint32_t>(list.size()))];
        EXPECT_EQ(t.Send(me, t.PlayPacket(me, pick)), Refusal::kAccepted) << Text(pick);
    }

    void FrameInit() {
        const ChairId c = static_cast<ChairId>(rng.Below(5));
        if (Chance(50)) followers.Rejoin(c);
        const size_t before = t.out.size();
        t.server.OnFrameInit(c);
        EXPECT_EQ(t.out.size(), before + 1);
        EXPECT_TRUE(t.Last().scene);
    }

    // A message that breaks a rule: refused, and nothing changes or is sent.
    void Illegal() {
        const RoundState before = t.R();
        const size_t sent = t.out.size();
        const ChairId turn = before.turn;
        const ChairId other = static_cast<ChairId>((turn + 1 + rng.Below(4)) % kChairs);
        host::ClientPacket p = Raw(Op::SUB_C_SHOW_BLACK5, {});
        ChairId from = turn;
        const CardVector& hand = before.hands[turn < kChairs ? turn : 0];
        switch (rng.Below(6)) {
            case 0:  // out of turn
                from = other;
                p = before.hands[other].empty() ? OutCardPacket(0, {})
                                                : t.PlayPacket(other, {before.hands[other][0]});
                break;
            case 1:
                p = OutCardPacket(1, {static_cast<uint8_t>(hand.size())});
                break;  // past the hand
            case 2:
                p = Raw(Op::SUB_C_OUT_CARD, {1, 3, 0, 0});
                break;  // short
            case 3:
                from = static_cast<ChairId>(5 + rng.Below(100));
                break;  // bad chair
            case 4:     // a single sent as a pair
                p = hand.empty() ? Raw(Op::SUB_C_TRUSTEE, {}) : OutCardPacket(2, {0});
                break;
            case 5:  // the weakest single against the winner, when it does not beat
                if (before.scene != GS::GAME_SCENE_PLAY || before.winner == kNoChair ||
                    GameLogic::CompareCards(t.Prev(), {hand.back()}))
                    p = Raw(Op::SUB_C_GIVEUPLAYOUT, {});
                else
                    p = t.PlayPacket(turn, {hand.back()});
                break;
        }
        if (from == kNoChair) from = 0;  // showing scene: no turn yet
        EXPECT_NE(t.Send(from, p), Refusal::kAccepted);
        EXPECT_EQ(t.out.size(), sent);
        EXPECT_EQ(t.R().hands, before.hands);
        EXPECT_EQ(t.R().turn, before.turn);
        EXPECT_EQ(t.R().winner, before.winner);
        EXPECT_EQ(t.R().circlePlays, before.circlePlays);
    }
};

TEST(GameServerPlayout, RandomTablesAgreeWithTheirClientsAfterEveryMessage) {
    LogLines quiet;  // the illegal messages log their refusals
    int rounds = 0, normal = 0, shown = 0;
    for (uint64_t seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        Playout p(seed);
        for (int round = 0; round < 5; ++round) {
            const size_t ends = p.t.results.size();
            int steps = 0;
            do {
                p.Step();
                ASSERT_LT(++steps, 3000) << "round " << round << " does not end";
            } while (p.t.results.size() == ends);
            ++rounds;
            normal += p.t.results.back().endReason == host::GER_NORMAL;
            shown += p.t.results.back().black5Shown;
            if (::testing::Test::HasFailure()) return;
        }
    }
    EXPECT_EQ(rounds, 300);
    EXPECT_GT(normal, 200) << "most rounds are played to the end";
    EXPECT_GT(shown, 50);
}

}  // namespace
}  // namespace servertest
