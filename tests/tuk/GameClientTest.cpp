// The game client, driven through short transcripts by the replay: each test feeds server
// messages and calls as a recording would, and reads the signals, packets and state back.
#include <gtest/gtest.h>

#include "TranscriptDriver.h"
#include "host/testing/FakeHost.h"
#include "tuk/models/GameClient.h"
#include "tuk/replay/SampleRound.h"
#include "wire/HostEnums.h"

namespace {

using namespace tuk;
using tuktest::Json;
using tuktest::Transcript;
constexpr int NONE = 0xFFFF;

Json Cards(std::initializer_list<int> cards) {
    return Json(std::vector<int>(cards));
}

// A table in the middle of play, as a scene message describes it: every chair has `counts`
// cards, the local chair 0 holds `myHand`, and `out` are the plays of the current circle.
SceneMessage PlayScene(std::array<uint16_t, 5> counts, CardVector myHand, std::array<CardVector, 5> out,
                       uint16_t winner, uint16_t first) {
    SceneMessage m;
    m.cardCounts = counts;
    m.hands[0] = myHand;
    m.banker = 0;
    m.black5 = NONE;
    m.outCards = out;
    m.turnFirst = first;
    m.turnWin = winner;
    m.turnOut = 0;
    for (uint16_t c = 0; c < 5; ++c)
        if (counts[c] == 0) m.rankings.emplace_back(c, static_cast<uint8_t>(m.rankings.size() + 1));
    return m;
}

TEST(GameClientDeal, HandSizesFollowTheBankerAndTheLocalHandIsSortedByStrength) {
    struct Case {
        uint16_t banker;
        std::vector<int> counts;
    };
    for (const Case& c :
         {Case{3, {10, 10, 10, 11, 11}}, Case{4, {11, 10, 10, 10, 11}}, Case{0, {11, 11, 10, 10, 10}}}) {
        SCOPED_TRACE(c.banker);
        Transcript t(2);
        t.Send(GameOpcode::SUB_S_GAME_START, GameStartMsg{c.banker});
        EXPECT_EQ(t.SignalIds(), std::vector<int>{GameClient::SIG_EVENT_GAME_START});
        t.Send(GameOpcode::SUB_S_DISPATCH_CARDS, DispatchCardsMsg{CardVector{0x14, 0x45, 0x3D, 0x11, 0x25}});
        EXPECT_EQ(t.SignalIds(), std::vector<int>{GameClient::SIG_EVENT_DISPATCH_CARDS});
        EXPECT_EQ(t.State()["leftCardNum"], Json(c.counts));
        EXPECT_EQ(t.State()["handCards"][2], Cards({0x45, 0x25, 0x11, 0x3D, 0x14}));
        EXPECT_EQ(t.State()["black5"], 2);  // the local hand holds the black five
        for (int chair : {0, 1, 3, 4})
            EXPECT_EQ(t.State()["handCards"][chair], Json(std::vector<int>(c.counts[chair], 0))) << chair;
        EXPECT_EQ(t.State()["scene"], 0);  // stays free until game play
    }
}

TEST(GameClientDeal, AUserNeitherPlayingNorAllowedToLookOnGetsNoHand) {
    Transcript t(1, /*playing=*/false, /*lookon=*/false);
    t.Send(GameOpcode::SUB_S_GAME_START, GameStartMsg{3});
    // The body is not read at all: even a broken one is no error.
    t.Game(GameOpcode::SUB_S_DISPATCH_CARDS, {0xFF});
    EXPECT_TRUE(t.last["error"].is_null());
    EXPECT_EQ(t.State()["leftCardNum"], Json({0, 0, 0, 0, 0}));
    EXPECT_EQ(t.State()["visible"], Json({false, false, false, false, false}));
    EXPECT_EQ(t.State()["handCards"][3].size(), 11u);
    EXPECT_EQ(t.State()["handCards"][1].size(), 10u);

    // With every count unknown (all 0) the walk of a pass finds no chair with cards; it stops at
    // the chair after the passer instead of going round for ever.
    t.Send(GameOpcode::SUB_S_GAME_PLAY, GamePlayMsg{NONE});
    t.Send(GameOpcode::SUB_S_OUT_CARD, OutCardMsg{4, 0, CardVector{}, 0});
    EXPECT_EQ(t.State()["turnFirst"], 0);
    EXPECT_EQ(t.State()["turnWin"], NONE);
    // A lead empties the rows of chairs with no cards, but never the leader's own.
    t.Send(GameOpcode::SUB_S_OUT_CARD, OutCardMsg{3, 1, CardVector{0x19}, 4});
    EXPECT_EQ(t.State()["outCards"][3], Cards({0x19}));
    EXPECT_EQ(t.State()["handCards"][3].size(), 10u);
    EXPECT_EQ(t.State()["turnWin"], 3);
    EXPECT_TRUE(t.last["error"].is_null());

    // Allowed to look on at the next round: the hand is dealt and shown.
    t.User(false, true);
    t.Send(GameOpcode::SUB_S_GAME_START, GameStartMsg{0});
    EXPECT_EQ(t.State()["visible"][1], true);
}

TEST(GameClientCircle, APassThatReachesTheWinnerClosesTheCircle) {
    struct Case {
        const char* what;
        std::array<uint16_t, 5> counts;
        uint16_t winner, passer;
        int winnerAfter, firstAfter;
    };
    const Case cases[] = {
        {"next chair is the winner", {3, 4, 5, 6, 7}, 0, 4, NONE, 0},
        {"winner finished: the lead passes on to a chair with cards", {3, 0, 5, 6, 7}, 1, 0, NONE, 2},
        {"winner and the chair after it finished", {3, 0, 0, 6, 7}, 1, 0, NONE, 3},
        {"finished chairs are skipped without closing", {3, 0, 5, 6, 7}, 3, 0, 3, 1},
        {"the winner is further on", {3, 4, 5, 6, 7}, 3, 0, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Transcript t;
        std::array<CardVector, 5> out{};
        out[c.winner] = CardVector{0x19};
        t.Scene(GameShare::GAME_SCENE_PLAY,
                PlayScene(c.counts, CardVector{0x11, 0x12, 0x13}, out, c.winner, c.winner));
        t.Send(GameOpcode::SUB_S_OUT_CARD, OutCardMsg{c.passer, 0, CardVector{}, 2});
        EXPECT_EQ(t.State()["turnWin"], c.winnerAfter);
        EXPECT_EQ(t.State()["turnFirst"], c.winnerAfter == NONE ? c.firstAfter : c.winner);
        EXPECT_EQ(t.State()["turnOut"], 2);
        EXPECT_EQ(t.State()["leftCardNum"], Json(c.counts));  // a pass changes no count
        EXPECT_EQ(t.last["signals"], Json::parse(fmt::format(R"([{{"id":7,"args":[{},0]}}])", c.passer)));
    }
}

TEST(GameClientCircle, TheFirstPlayOfACircleClearsFinishedChairsAndLaterPlaysMustBeat) {
    Transcript t;
    std::array<CardVector, 5> out{};
    out[1] = CardVector{0x1D};  // chair 1 went out with this king
    out[3] = CardVector{0x22};
    t.Scene(GameShare::GAME_SCENE_PLAY,
            PlayScene({3, 0, 5, 6, 7}, CardVector{0x11, 0x21, 0x13}, out, NONE, 2));
    t.Send(GameOpcode::SUB_S_OUT_CARD, OutCardMsg{2, 1, CardVector{0x1A}, 3});
    EXPECT_EQ(t.State()["outCards"], Json::parse("[[],[],[26],[34],[]]"));
    EXPECT_EQ(t.State()["turnWin"], 2);
    EXPECT_EQ(t.State()["leftCardNum"][2], 4);
    // A weaker single does not take the circle, a stronger one does.
    t.Send(GameOpcode::SUB_S_OUT_CARD, OutCardMsg{3, 1, CardVector{0x19}, 4});
    EXPECT_EQ(t.State()["turnWin"], 2);
    t.Send(GameOpcode::SUB_S_OUT_CARD, OutCardMsg{4, 1, CardVector{0x12}, 0});
    EXPECT_EQ(t.State()["turnWin"], 4);
    // The local hand loses the cards it plays; others lose placeholders from the end.
    t.Send(GameOpcode::SUB_S_OUT_CARD, OutCardMsg{0, 2, CardVector{0x11, 0x21}, 2});
    EXPECT_EQ(t.State()["handCards"][0], Cards({0x13}));
    EXPECT_EQ(t.State()["handCards"][4].size(), 6u);
}

TEST(GameClientBlack5, ShownAtGamePlayItIsSignalledOnceAndHiddenItIsRevealedByItsPlay) {
    {
        Transcript t(0);
        t.Send(GameOpcode::SUB_S_GAME_START, GameStartMsg{2});
        t.Send(GameOpcode::SUB_S_DISPATCH_CARDS, DispatchCardsMsg{CardVector{0x11}});
        t.Game(GameOpcode::SUB_S_SHOW_BLACK5);
        EXPECT_EQ(t.SignalIds(), std::vector<int>{GameClient::SIG_EVENT_SHOW_BLACK5});
        EXPECT_EQ(t.State()["black5"], NONE);
        t.Send(GameOpcode::SUB_S_GAME_PLAY, GamePlayMsg{3});
        EXPECT_EQ(t.last["signals"], Json::parse(R"([{"id":4,"args":[3]},{"id":5,"args":[]}])"));
        EXPECT_EQ(t.State()["scene"], 3);
        EXPECT_EQ(t.State()["turnOut"], 2);  // the banker leads
        t.Send(GameOpcode::SUB_S_OUT_CARD, OutCardMsg{3, 1, CardVector{0x45}, 4});
        EXPECT_EQ(t.SignalIds(), std::vector<int>{GameClient::SIG_EVENT_OUT_CARD});
    }
    {
        Transcript t(0);
        t.Send(GameOpcode::SUB_S_GAME_START, GameStartMsg{2});
        t.Send(GameOpcode::SUB_S_DISPATCH_CARDS, DispatchCardsMsg{CardVector{0x11}});
        t.Send(GameOpcode::SUB_S_GAME_PLAY, GamePlayMsg{NONE});
        EXPECT_EQ(t.SignalIds(), std::vector<int>{GameClient::SIG_EVENT_GAME_PLAY});
        t.Send(GameOpcode::SUB_S_OUT_CARD, OutCardMsg{2, 1, CardVector{0x14}, 3});
        t.Send(GameOpcode::SUB_S_OUT_CARD, OutCardMsg{3, 1, CardVector{0x45}, 4});
        EXPECT_EQ(t.last["signals"], Json::parse(R"([{"id":4,"args":[3]},{"id":7,"args":[3,1]}])"));
        EXPECT_EQ(t.State()["black5"], 3);
    }
}

TEST(GameClientEnd, UnfinishedChairsTakeTheRemainingPlacesInChairOrder) {
    Transcript t(0, true, false, /*empty=*/{4});
    // Chair 3 went out first, then chair 1.
    SceneMessage m = PlayScene({3, 0, 5, 0, 7}, CardVector{0x11, 0x12, 0x13}, {}, NONE, 0);
    m.rankings = {{3, 1}, {1, 2}};
    m.black5 = 2;
    t.Scene(GameShare::GAME_SCENE_PLAY, m);
    GameEndMsg end;
    end.endReason = host::GER_NORMAL;
    end.scores = {-1, 2, 0, 3, -4};
    end.nextBanker = 3;
    end.black5 = 4;
    t.Send(GameOpcode::SUB_S_GAME_END, end);
    EXPECT_EQ(t.last["signals"], Json::parse(R"([{"id":8,"args":[{"entries":[
        {"chairId":0,"score":-1,"rank":3,"nickName":"p0"},{"chairId":1,"score":2,"rank":2,"nickName":"p1"},
        {"chairId":2,"score":0,"rank":4,"nickName":"p2"},{"chairId":3,"score":3,"rank":1,"nickName":"p3"},
        {"chairId":4,"score":-4,"rank":5,"nickName":""}],
        "bankerChairId":0,"black5ChairId":2,"mySelfChairId":0,"leftChairId":65535,"endReason":0}]}])"));
    EXPECT_EQ(t.State()["ranking"], Json({3, 2, 4, 1, 5}));
    EXPECT_EQ(t.State()["banker"], 3);
    EXPECT_EQ(t.State()["black5"], 4);
    EXPECT_EQ(t.State()["scene"], 0);
    EXPECT_EQ(t.State()["leftCardNum"], Json({3, 0, 5, 0, 7}));  // hands and counts stay until the next start
}

TEST(GameClientEnd, ALeaverZeroesEveryRankAndOtherReasonsCarryNoScores) {
    {
        Transcript t;
        t.Scene(GameShare::GAME_SCENE_PLAY,
                PlayScene({3, 0, 5, 6, 7}, CardVector{0x11, 0x12, 0x13}, {}, NONE, 0));
        GameEndMsg end;
        end.endReason = host::GER_USER_LEFT;
        end.leftChair = 2;
        end.scores = {5, 5, -20, 5, 5};
        t.Send(GameOpcode::SUB_S_GAME_END, end);
        const Json& r = t.last["signals"][0]["args"][0];
        EXPECT_EQ(r["leftChairId"], 2);
        EXPECT_EQ(r["endReason"], 1);
        for (int c = 0; c < 5; ++c) EXPECT_EQ(r["entries"][c]["rank"], 0);
        EXPECT_EQ(r["entries"][2]["score"], -20);
        EXPECT_EQ(t.State()["ranking"], Json({0, 0, 0, 0, 0}));
    }
    {
        Transcript t;
        GameEndMsg end;
        end.endReason = host::GER_DISMISS;
        end.scores = {9, 9, 9, 9, 9};  // not written for this reason
        t.Send(GameOpcode::SUB_S_GAME_END, end);
        EXPECT_EQ(tuktest::Body(end).size(), 5u);
        const Json& r = t.last["signals"][0]["args"][0];
        EXPECT_EQ(r["leftChairId"], NONE);
        EXPECT_EQ(r["bankerChairId"], NONE);
        for (int c = 0; c < 5; ++c) {
            EXPECT_EQ(r["entries"][c]["score"], 0);
            EXPECT_EQ(r["entries"][c]["rank"], c + 1);
        }
    }
}

TEST(GameClientRequests, OutCardsTravelAsHandPositionsEachUsedOnce) {
    Transcript t(0);
    t.Send(GameOpcode::SUB_S_GAME_START, GameStartMsg{0});
    // Sorted by strength the hand is 45 25 15 21 11 3D 14 (positions 0 to 6): clubs above diamonds.
    t.Send(GameOpcode::SUB_S_DISPATCH_CARDS,
           DispatchCardsMsg{CardVector{0x14, 0x45, 0x3D, 0x11, 0x25, 0x15, 0x21}});
    struct Case {
        const char* what;
        Json cards;
        Json sent;
    };
    const Case cases[] = {
        {"a pass", Cards({}), Json::parse(R"([{"code":201,"hex":"000000"}])")},
        {"a pair, positions in the order chosen", Cards({0x11, 0x21}),
         Json::parse(R"([{"code":201,"hex":"0202000403"}])")},
        {"three fives match three positions", Cards({0x15, 0x45, 0x25}),
         Json::parse(R"([{"code":201,"hex":"050300020001"}])")},
        {"a card not in the hand", Cards({0x11, 0x33}), Json::array()},
        {"one card chosen twice", Cards({0x11, 0x11}), Json::array()},
        {"no card is not in a dealt hand", Cards({0x00}), Json::array()},
        {"no card never matches a slot already taken", Cards({0x11, 0x00}), Json::array()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t.Call("SendOutCards", {{"cards", c.cards}});
        EXPECT_EQ(t.last["sent"], c.sent);
        EXPECT_TRUE(t.last["result"].is_null());
    }
    t.Call("SendShowBlack5", {{"show", true}});
    EXPECT_EQ(t.last["sent"], Json::parse(R"([{"code":200,"hex":"01"}])"));
    t.Call("SendGameDelegate", {{"on", false}});
    EXPECT_EQ(t.last["sent"], Json::parse(R"([{"code":202,"hex":"00"}])"));
}

// The positions are found in a copy of the hand as the client holds it, whatever it holds: a
// user who cannot see the hand holds 0x00 placeholders, and "no card" then matches them, one
// untaken position after another. A slot already taken is never matched again, so 0x00 does not
// match a slot blanked by an earlier card.
TEST(GameClientRequests, PlaceholderSlotsMatchNoCardOncePerPosition) {
    Transcript t(0, /*playing=*/false, /*lookon=*/false);
    t.Send(GameOpcode::SUB_S_GAME_START, GameStartMsg{0});
    t.Game(GameOpcode::SUB_S_DISPATCH_CARDS);
    ASSERT_EQ(t.State()["handCards"][0], Json(std::vector<int>(11, 0)));
    struct Case {
        const char* what;
        Json cards;
        Json sent;
    };
    const Case cases[] = {
        {"one placeholder", Cards({0x00}), Json::parse(R"([{"code":201,"hex":"01010000"}])")},
        // GetCardsType of two 0x00 bytes is a pair (both have logic value 0).
        {"two placeholders take two positions", Cards({0x00, 0x00}),
         Json::parse(R"([{"code":201,"hex":"0202000001"}])")},
        {"a real card is not among the placeholders", Cards({0x00, 0x11}), Json::array()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t.Call("SendOutCards", {{"cards", c.cards}});
        EXPECT_EQ(t.last["sent"], c.sent);
    }
}

TEST(GameClientRequests, HintsAndThePlayCheckFollowTheCircleWinner) {
    Transcript t(0);
    std::array<CardVector, 5> out{};
    out[3] = CardVector{0x19};
    // Hand: 10♦ 10♣ J♥ and three 3s; answering a single 9 the hint is J♥ (Part of the rules' search).
    t.Scene(GameShare::GAME_SCENE_PLAY,
            PlayScene({6, 4, 5, 6, 7}, CardVector{0x1A, 0x2A, 0x3B, 0x43, 0x33, 0x13}, out, 3, 3));
    t.Call("GetSimpleOutCards");
    EXPECT_EQ(t.last["result"], Json::parse(R"({"type":1,"cards":[59]})"));
    t.Call("CanOutCards", {{"cards", Cards({0x1A})}});
    EXPECT_EQ(t.last["result"], true);
    t.Call("CanOutCards", {{"cards", Cards({0x1A, 0x2A})}});  // a pair does not answer a single
    EXPECT_EQ(t.last["result"], false);
    t.Call("AutoOutCard");
    EXPECT_EQ(t.last["sent"], Json::parse(R"([{"code":201,"hex":"01010002"}])"));  // J♥ at position 2

    // With no circle winner any combination may lead.
    t.Send(GameOpcode::SUB_S_OUT_CARD, OutCardMsg{4, 0, CardVector{}, 0});
    t.Send(GameOpcode::SUB_S_OUT_CARD, OutCardMsg{0, 0, CardVector{}, 1});
    t.Send(GameOpcode::SUB_S_OUT_CARD, OutCardMsg{1, 0, CardVector{}, 2});
    t.Send(GameOpcode::SUB_S_OUT_CARD, OutCardMsg{2, 0, CardVector{}, 3});
    ASSERT_EQ(t.State()["turnWin"], NONE);
    t.Call("CanOutCards", {{"cards", Cards({0x1A, 0x3B})}});
    EXPECT_EQ(t.last["result"], false);
    t.Call("CanOutCards", {{"cards", Cards({0x43, 0x33, 0x13})}});
    EXPECT_EQ(t.last["result"], true);
    t.Call("GetSimpleOutCards");
    EXPECT_EQ(t.last["result"]["type"], 2);  // the pair of tens leads before singles and bombs
}

TEST(GameClientScene, EachSceneReadsItsOwnLayout) {
    {
        // Free: the head only; whatever follows is not read.
        Transcript t;
        SceneMessage m;
        m.head.baseScore = 7;
        m.head.showStarBtn = false;
        m.head.readySeconds = 20;
        m.head.outCardSeconds = 25;
        auto body = tuktest::SceneBody(m, 0);
        EXPECT_EQ(body.size(), 2u + 4 + 4 + 4 + 1 + 1 + 4);
        body.push_back(0x01);
        t.Scene(0, body);
        EXPECT_TRUE(t.last["error"].is_null());
        EXPECT_EQ(t.SignalIds(), std::vector<int>{GameClient::SIG_EVENT_FRAME_INIT});
        EXPECT_EQ(t.State()["baseScore"], 7);
        EXPECT_EQ(t.State()["showStarBtn"], false);
        EXPECT_EQ(t.State()["readySeconds"], 20);
        EXPECT_EQ(t.State()["outCardSeconds"], 25);
        EXPECT_EQ(t.State()["delegated"], Json({false, false, false, false, false}));
    }
    {
        // Showing: no black-five field; the signal says no holder is known.
        Transcript t(1);
        SceneMessage m;
        m.trustee = {false, true, false, false, false};
        m.cardCounts = {11, 11, 10, 10, 10};
        m.hands[1] = CardVector{0x45, 0x11};
        m.elapsedMs = 4000;
        m.banker = 0;
        t.Scene(2, m);
        EXPECT_EQ(t.last["signals"], Json::parse(R"([{"id":4,"args":[65535]},{"id":11,"args":[]}])"));
        EXPECT_EQ(t.State()["black5"], 1);                          // found in the local hand
        EXPECT_EQ(t.State()["handCards"][1], Cards({0x45, 0x11}));  // kept in the server's order
        EXPECT_EQ(t.State()["handCards"][0].size(), 11u);
        EXPECT_EQ(t.State()["delegated"][1], true);
        EXPECT_EQ(t.State()["sceneTimerPassed"], 0);
        EXPECT_EQ(t.State()["visible"][1], true);
    }
    {
        // Play, with no black-five holder known and two chairs finished.
        Transcript t;
        SceneMessage m = PlayScene({3, 0, 5, 0, 7}, CardVector{0x11, 0x12, 0x13}, {}, NONE, 2);
        m.fulledCircle = true;
        t.Scene(3, m);
        EXPECT_EQ(t.last["signals"][0], Json::parse(R"({"id":4,"args":[65535]})"));
        EXPECT_EQ(t.State()["black5"], NONE);
        EXPECT_EQ(t.State()["ranking"], Json::parse("[null,1,null,2,null]"));
        EXPECT_EQ(t.State()["fulledCircle"], true);
        EXPECT_EQ(t.State()["turnFirst"], 2);
    }
}

TEST(GameClientScene, FrameInitHandlersSeeTheElapsedTimeWhichIsThenCleared) {
    host::fake::FakeHost fake;
    fake.session.myself = fake.AddUser(1, "me", 0, host::UserStatus::US_PLAY);
    GameClient client(fake.session);
    uint32_t seen = 0;
    client.RegisterGameEventHandler(GameClient::SIG_EVENT_FRAME_INIT, [&](const SignalArgs& args) {
        EXPECT_EQ(args.size(), 0u);
        seen = client._SceneTimerPassed;
    });
    SceneMessage m;
    m.cardCounts = {11, 11, 10, 10, 10};
    m.elapsedMs = 4321;
    m.banker = 0;
    auto body = tuktest::SceneBody(m, 1);
    EXPECT_TRUE(fake.frame()->RaiseGameScene(1, host::ServerPacket::FromBytes(0, body)));
    EXPECT_EQ(seen, 4321u);
    EXPECT_EQ(client._SceneTimerPassed, 0u);
    EXPECT_FALSE(client.IsCardVisible(5));
    EXPECT_FALSE(client.IsCardVisible(0xFFFF));
    EXPECT_TRUE(client.IsCardVisible(0));
}

TEST(GameClientMessages, TrusteeTurnEndAndUnhandledCodes) {
    Transcript t;
    t.Send(GameOpcode::SUB_S_TRUSTEE, TrusteeMsg{3, true});
    EXPECT_EQ(t.last["signals"], Json::parse(R"([{"id":9,"args":[3,true]}])"));
    EXPECT_EQ(t.State()["delegated"][3], true);
    for (uint16_t code : {GameOpcode::SUB_S_TURN_END, GameOpcode::SUB_S_SELECT_CARDS,
                          GameOpcode::SUB_S_SCENE_HEAD, uint16_t{99}, uint16_t{201}, uint16_t{60000}}) {
        SCOPED_TRACE(code);
        Json before = t.State();
        t.Game(code, {0xFF, 0xFF});
        EXPECT_TRUE(t.last["signals"].empty());
        EXPECT_TRUE(t.last["error"].is_null());
        EXPECT_EQ(t.State(), before);
    }
}

// A trustee message for a chair outside the table ends its handling quietly: nothing changes, no
// signal is raised, and it is no error (the trap stays silent), unlike a body that is too short.
TEST(GameClientMessages, ATrusteeMessageForAChairOutsideTheTableIsDroppedWithoutAnError) {
    struct Case {
        const char* what;
        std::vector<uint8_t> body;
    };
    const Case cases[] = {
        {"chair 5", {0x05, 0x00, 0x01}},
        {"chair none", {0xFF, 0xFF, 0x01}},
        {"chair 300", {0x2C, 0x01, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Transcript t;
        t.Send(GameOpcode::SUB_S_TRUSTEE, TrusteeMsg{0, true});
        Json before = t.State();
        t.Game(GameOpcode::SUB_S_TRUSTEE, c.body);
        EXPECT_TRUE(t.last["error"].is_null()) << t.last["error"];
        EXPECT_TRUE(t.last["signals"].empty());
        EXPECT_EQ(t.State(), before);
    }
}

// Malformed bodies: each is dropped with an error naming its code; a bounded value is checked
// before it changes anything, and changes made by the fields before it stay.
TEST(GameClientMessages, MalformedBodiesAreDroppedWithAnErrorAndNeverReachOutsideAList) {
    struct Case {
        const char* what;
        uint16_t code;
        std::vector<uint8_t> body;
        const char* name;
        std::function<void(const Json& before, const Json& after)> check;
    };
    auto unchanged = [](const Json& before, const Json& after) { EXPECT_EQ(after, before); };
    auto card53 = std::vector<uint8_t>{0x00, 0x00, 0x01, 0x35, 0x00};
    card53.resize(5 + 53, 0x11);
    const Case cases[] = {
        {"game start banker 5",
         100,
         {0x05, 0x00},
         "SUB_S_GAME_START",
         [](const Json&, const Json& a) { EXPECT_EQ(a["banker"], NONE); }},  // Reset came first
        {"game start short", 100, {0x01}, "SUB_S_GAME_START", nullptr},
        {"trustee short", 106, {0x01, 0x00}, "SUB_S_TRUSTEE", unchanged},
        {"game play chair 9",
         103,
         {0x09, 0x00},
         "SUB_S_GAME_PLAY",
         [](const Json& b, const Json& a) {
             EXPECT_EQ(a["black5"], NONE);  // cleared before the read
             EXPECT_EQ(a["scene"], b["scene"]);
         }},
        {"out card actor 5", 104, tuktest::Body(OutCardMsg{5, 1, CardVector{0x11}, 1}), "SUB_S_OUT_CARD",
         unchanged},
        {"out card 53 cards", 104, card53, "SUB_S_OUT_CARD", unchanged},
        {"out card vector beyond the body",
         104,
         {0x01, 0x00, 0x01, 0x03, 0x00, 0x11},
         "SUB_S_OUT_CARD",
         unchanged},
        {"out card next chair 7", 104, tuktest::Body(OutCardMsg{1, 1, CardVector{0x22}, 7}), "SUB_S_OUT_CARD",
         [](const Json& b, const Json& a) {
             EXPECT_EQ(a["outCards"][1], Cards({0x22}));  // read before the bad field
             EXPECT_EQ(a["turnWin"], b["turnWin"]);
             EXPECT_EQ(a["leftCardNum"], b["leftCardNum"]);
         }},
        {"game end leaver 5", 105, {0x01, 0x05, 0x00}, "SUB_S_GAME_END", unchanged},
        {"game end short scores", 105, {0x00, 0x01, 0x00, 0x00, 0x00}, "SUB_S_GAME_END", unchanged},
        {"game end next banker none", 105, {0x02, 0xFF, 0xFF, 0x00, 0x00}, "SUB_S_GAME_END", unchanged},
        {"game end black five 5",
         105,
         {0x02, 0x01, 0x00, 0x05, 0x00},
         "SUB_S_GAME_END",
         [](const Json& b, const Json& a) {
             EXPECT_EQ(a["banker"], 1);  // stored before the bad field
             EXPECT_EQ(a["scene"], b["scene"]);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Transcript t;
        std::array<CardVector, 5> out{};
        out[2] = CardVector{0x19};
        t.Scene(3, PlayScene({3, 4, 5, 6, 7}, CardVector{0x11, 0x12, 0x13}, out, 2, 2));
        t.Send(GameOpcode::SUB_S_GAME_PLAY, GamePlayMsg{4});
        Json before = t.State();
        t.Game(c.code, c.body);
        ASSERT_TRUE(t.last["error"].is_string());
        EXPECT_NE(t.last["error"].get<std::string>().find(c.name), std::string::npos) << t.last["error"];
        EXPECT_TRUE(t.last["signals"].empty());
        if (c.check) c.check(before, t.State());
    }
}

TEST(GameClientMessages, ADealBeforeAnyBankerIsDropped) {
    Transcript t;
    t.Send(GameOpcode::SUB_S_DISPATCH_CARDS, DispatchCardsMsg{CardVector{0x11}});
    ASSERT_TRUE(t.last["error"].is_string());
    EXPECT_EQ(t.State()["handCards"][0], Json::array());
}

TEST(GameClientScene, MalformedSceneMessagesFailWithoutReachingOutsideAList) {
    struct Case {
        const char* what;
        std::function<void(SceneMessage&)> edit;
        std::function<void(std::vector<uint8_t>&)> patch;
        size_t signalsBefore;  // SIG_EVENT_SET_BLACK5 comes before the played lists
    };
    const Case cases[] = {
        {"six finishing places", nullptr, [](auto& b) { b[b.size() - 3 * 2 - 1] = 6; }, 1},
        {"a card count above a pack", [](SceneMessage& m) { m.cardCounts[2] = 53; }, nullptr, 0},
        {"a hand longer than the body", nullptr, [](auto& b) { b.resize(40); }, 0},
        {"a banker of 5", [](SceneMessage& m) { m.banker = 5; }, nullptr, 0},
        {"a circle leader of none", [](SceneMessage& m) { m.turnFirst = NONE; }, nullptr, 1},
        {"a finished chair of 7", [](SceneMessage& m) { m.rankings[0].first = 7; }, nullptr, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Transcript t;
        SceneMessage m = PlayScene({3, 0, 5, 0, 7}, CardVector{0x11, 0x12, 0x13}, {}, NONE, 2);
        if (c.edit) c.edit(m);
        auto body = tuktest::SceneBody(m, 3);
        if (c.patch) c.patch(body);
        t.Scene(3, body);
        ASSERT_TRUE(t.last["error"].is_string());
        EXPECT_EQ(t.last["signals"].size(), c.signalsBefore) << t.last["signals"];
        EXPECT_EQ(t.State()["ranking"], Json::parse("[null,null,null,null,null]"));
    }
}

TEST(GameClientRound, WholeScriptedRoundsReplayWithoutErrorAndTrackTheCircle) {
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        for (uint16_t viewer : {0, 3}) {
            SCOPED_TRACE(fmt::format("seed {} viewer {}", seed, viewer));
            replay::SampleRoundOptions o{seed, viewer, static_cast<uint16_t>(seed % 5), seed % 2 == 0};
            Transcript t(viewer);
            int plays = 0;
            for (const auto& m : replay::ScriptRound(o)) {
                t.Line(replay::TranscriptLine(m));
                ASSERT_TRUE(t.last["error"].is_null()) << t.last["error"];
                if (m.code == GameOpcode::SUB_S_OUT_CARD) {
                    ++plays;
                    EXPECT_EQ(t.State()["turnWin"], m.winnerAfter) << "play " << plays;
                    // The local count and hand agree all round.
                    EXPECT_EQ(t.State()["leftCardNum"][viewer], t.State()["handCards"][viewer].size());
                }
            }
            EXPECT_GT(plays, 10);
            const Json& r = t.last["signals"].at(0).at("args").at(0);
            std::vector<int> ranks;
            for (const auto& e : r["entries"]) ranks.push_back(e["rank"].get<int>());
            std::sort(ranks.begin(), ranks.end());
            EXPECT_EQ(ranks, (std::vector<int>{1, 2, 3, 4, 5}));
            EXPECT_EQ(r["mySelfChairId"], viewer);
            EXPECT_EQ(r["black5ChairId"],
                      t.State()["black5"]);  // the holder became known by its play at the latest
        }
    }
}

}  // namespace
