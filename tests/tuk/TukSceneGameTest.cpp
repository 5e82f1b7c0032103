// The game table view driven as a person and a server would: rounds fed as game messages and
// scene messages, taps on buttons and cards, keys and a right click; checked by what the table
// shows, what the client sent, what was posted on the bus and which sounds were asked for.
#include <gtest/gtest.h>

#include "GameTableFixture.h"
#include "engine/FileUtils.h"
#include "engine/ImageView.h"
#include "rules/GameShare.h"
#include "tuk/views/CardViewEx.h"

namespace {

using namespace tabletest;
using engine::KeyCode;
namespace GS = tuk::GameShare;

// The user's hand in most rounds: eleven singles, no pair, no 5 and no 3, so a 5 led by
// another seat cannot be beaten, and 4♦ with K♦ is no combination.
const CardVector kHand = {0x14, 0x26, 0x17, 0x28, 0x39, 0x1A, 0x2B, 0x3C, 0x1D, 0x21, 0x12};

// ShownControls reports names in the order of this array, so an expected list has to follow it
// too: {"out_card_btn", "pass_btn", "prompt_card_btn"} matches, the same names in another order do
// not. The button that cancels trusteeship is not in the list, so tests that care about it ask for
// it by name.
const char* const kPlayControls[] = {"out_card_btn",     "pass_btn",          "prompt_card_btn",
                                     "no_big_cards_btn", "no_big_cards_flag", "show_black5_btn",
                                     "hide_black5_btn"};

// Comparing the whole list of visible controls catches a control that should have gone as well as
// one that is missing. A table that offers no move gives an empty list, written Names{} in the
// tests.
std::vector<std::string> ShownControls() {
    std::vector<std::string> shown;
    for (const char* name : kPlayControls)
        if (GameTableTest::Shown(name)) shown.push_back(name);
    return shown;
}

using Names = std::vector<std::string>;

// ------------------------------------------------------------------------------------------------
// What the view makes, and where

TEST_F(GameTableTest, TheRowsTheClockAndTheAnimationsStandAtTheirSeatsUnderTheirNames) {
    // gtest has already run SetUp once when the body starts, so each pass first tears that table
    // down and sets up a fresh one. The last pass leaves a table standing for gtest's own
    // TearDown. The other looping tests use the same order for the same reason.
    for (int width : {1364, 1024, 1792}) {
        SCOPED_TRACE(width);
        TearDown();
        SetUp();
        Build(0, host::UserStatus::US_SIT, width);
        // Worked for the 1364 window: the middle is 682, row 1 stands at 1364 - 260 = 1104, row 2
        // at 0.685 * 1364 = 934.34 and row 3 at 0.315 * 1364 = 429.66. The side rows keep a fixed
        // 260 from their edge while the top rows move with the width.
        const float W = float(width);  // 768 high: the visible width is the window's
        struct Case {
            const char* name;
            engine::Vec2 pos;
            engine::Vec2 anchor;
        };
        // Row 1 is anchored at its right end and row 4 at its left, so a longer play at either
        // side seat grows towards the middle of the table and not out of the window. The other
        // rows are anchored at their centre and grow both ways.
        const Case cases[] = {
            {"hand_cards", {W / 2, 150}, {0.5f, 0.5f}},
            {"out_cards_0", {W / 2, 310}, {0.5f, 0.5f}},
            // The top rows below the top seats' faces, at a share of the width (0.315 W).
            {"out_cards_1", {W - 260, 418}, {1, 0.5f}},
            {"out_cards_2", {(1 - 0.315f) * W, 555}, {0.5f, 0.5f}},
            {"out_cards_3", {0.315f * W, 555}, {0.5f, 0.5f}},
            {"out_cards_4", {260, 418}, {0, 0.5f}},
            {"show_black5", {W / 2, 434}, {0, 0}},
            {"doubleScore", {W / 2, 434}, {0, 0}},
            {"rocket", {W / 2, 250}, {0, 0}},
        };
        for (const Case& c : cases) {
            engine::Node* n = Find(c.name);
            ASSERT_NE(n, nullptr) << c.name;
            EXPECT_EQ(n->getPosition(), c.pos) << c.name;
            // Anchors are compared for the card rows alone. The {0, 0} given for the animations in
            // the table above just fills the field and is not an expectation.
            if (std::string(c.name).rfind("out_cards", 0) == 0 || std::string(c.name) == "hand_cards") {
                EXPECT_EQ(n->getAnchorPoint(), c.anchor) << c.name;
            }
        }
        for (const char* ani :
             {"show_black5", "doubleScore", "bomb", "double_straight", "single_straight", "rocket"})
            EXPECT_FALSE(Shown(ani)) << ani << " is hidden until it plays";
        // The user is seated but no round has started, so no move may be on offer.
        EXPECT_EQ(ShownControls(), Names{});
        // The clock comes with its first use: sitting down shows the ready clock at the user's place.
        EXPECT_EQ(engine::Director::getInstance().getRunningScene()->findByName("turn_clock"), nullptr);
        // The event goes over the bus, as the frame around the table would post it. The clock then
        // has to appear at {W / 2, 310}, the same point as the user's own row out_cards_0, with 30
        // seconds on it.
        engine::Director::getInstance().getEventDispatcher().dispatchCustomEvent(
            std::string(tuk::FrameEvent::HANDLE_SIT_DOWN_SUCCESS));
        ASSERT_TRUE(Shown("turn_clock"));
        EXPECT_EQ(Find("turn_clock")->getPosition(), (engine::Vec2{W / 2, 310}));
        EXPECT_EQ(ClockText(), "30");
    }
}

// Checks the layout as world boxes, phase by phase, because the clock's place depends on the
// phase. It runs at two widths since a gap that is wide enough at 1364 could close at 1024.
TEST_F(GameTableTest, NoControlLiesUnderTheClockOfItsPhase) {
    for (int width : {1364, 1024}) {
        SCOPED_TRACE(width);
        TearDown();
        SetUp();
        Build(0, host::UserStatus::US_PLAY, width);
        // The user holds the black five: the decision's buttons and clock.
        CardVector hand = kHand;
        // The last card of the hand, the 2 (0x12), gives way to the black five (0x45): the low
        // digit of a card is its rank and the high digit its suit. The hand keeps its eleven
        // cards.
        hand[10] = 0x45;
        StartRound(0, hand, NONE, /*toPlay=*/false);
        ASSERT_TRUE(Shown("show_black5_btn"));
        // The box is taken now, while the decision is on. The same clock is measured again after
        // play starts, when it may stand somewhere else.
        const engine::Rect black5Clock = WorldBox("clock_bg");
        for (const char* b : {"show_black5_btn", "hide_black5_btn"})
            EXPECT_FALSE(Overlap(WorldBox(b), black5Clock)) << b;
        // Play: the user's own play clock, with the play buttons, then with the cannot-beat button.
        Send(Op::SUB_S_GAME_PLAY, tuk::GamePlayMsg{.black5 = NONE});
        ASSERT_TRUE(Shown("out_card_btn"));
        const engine::Rect playClock = WorldBox("clock_bg");
        // The user's play clock stands 90 to the left of the centre of the user's row. Both sides
        // are world centres, so the check holds whatever parents the two nodes have.
        EXPECT_EQ(WorldCentre(*Find("turn_clock")).x, WorldCentre(*Find("out_cards_0")).x - 90);
        // Some of these are not visible at this moment, for instance the cannot-beat button while
        // the user leads. Their boxes are checked all the same, because they come up in a turn
        // that uses the same clock.
        for (const char* b : {"out_card_btn", "pass_btn", "prompt_card_btn", "no_big_cards_btn",
                              "no_big_cards_flag", "cancel_delagate_img"})
            EXPECT_FALSE(Overlap(WorldBox(b), playClock)) << b;
    }
}

// Each case renames one element in the layout text and builds a second view on the module of a
// table that was built normally. The build has to stop with a PackagingError instead of giving a
// view that lacks a control.
TEST_F(GameTableTest, APackageWithoutAnElementOfTheTableIsAPackagingErrorNamingIt) {
    struct Case {
        const char* element;   // renamed away in the layout
        const char* replaced;  // its occurrence, as written in the file
    };
    const Case cases[] = {
        {"out_card_btn", "\"name\": \"out_card_btn\""},
        {"rank_flag_3", "\"name\": \"rank_flag_3\""},
        {"left_num_text", "\"name\": \"left_num_text\""},  // the first badge's
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        TearDown();
        SetUp();
        Build();
        std::string text = engine::FileUtils::instance().getStringFromFile("ui/game_main.csb");
        const size_t at = text.find(c.replaced);
        // Asserted before the replace, which throws out_of_range when it is given npos. A layout
        // written with other spacing around the colon would stop here, with the cause in sight.
        ASSERT_NE(at, std::string::npos);
        text.replace(at, std::string(c.replaced).size(), "\"name\": \"renamed\"");
        // The reader is a hook shared by the whole process. The replacement serves the changed
        // text for this one layout and hands other files to the saved reader, so images and other
        // layouts load as usual.
        auto engineRead = engine::ResourceHooks::readText;
        engine::ResourceHooks::readText = [&](const std::string& f) -> std::optional<std::string> {
            if (f == "ui/game_main.csb") return text;
            return engineRead(f);
        };
        auto module = tuk::requireEx<tuk::TukSceneGameModule>(tuk::TukSceneGameModule::KEY);
        try {
            tuk::ViewLayer::New<tuk::TukSceneGame>(module);
            ADD_FAILURE() << "built without " << c.element;
        } catch (const tuk::PackagingError& e) {
            // The message has to carry both the layout's path and the missing element's name, so
            // that whoever packed the resources can find the spot from the text alone.
            EXPECT_NE(std::string(e.what()).find("ui/game_main.csb"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.element), std::string::npos) << e.what();
        }
        // The replacement holds references to text and engineRead, which end with this pass of the
        // loop. The hook has to be put back before then, or the next read would use dead objects.
        engine::ResourceHooks::readText = engineRead;
    }
}

// ------------------------------------------------------------------------------------------------
// The play controls

TEST_F(GameTableTest, TheOutCardButtonFollowsTheRaisedCardsOnTheUsersTurnOnly) {
    Build();
    StartRound(/*banker=*/0, kHand);
    // The banker's first play: offered, with nothing raised the button is not enabled.
    EXPECT_EQ(ShownControls(), (Names{"out_card_btn", "pass_btn", "prompt_card_btn"}));
    // Visible and enabled are separate states here: on the user's turn the button is up from the
    // start, and the raised cards decide whether it takes a tap.
    EXPECT_FALSE(Enabled("out_card_btn"));
    EXPECT_FALSE(Enabled("pass_btn")) << "a leader may not pass";
    TapCard(0x1D);
    EXPECT_TRUE(Enabled("out_card_btn")) << "a single may lead";
    TapCard(0x14);
    EXPECT_FALSE(Enabled("out_card_btn")) << "4 and K are no combination";
    TapCard(0x14);
    TapCard(0x1D);
    // A second tap on a raised card lowers it again, so after both cards have been tapped twice
    // nothing is raised and the button goes back to grey.
    EXPECT_EQ(Raised(), std::vector<int>{});
    EXPECT_FALSE(Enabled("out_card_btn"));

    // Play the K: sent by its position, the buttons go, the hand keeps it until the echo.
    TapCard(0x1D);
    Tap("out_card_btn");
    // TakePlays hands over what was sent and empties the record, so each later call in a test
    // tells just the plays made since. The size is asserted before plays[0] is read.
    auto plays = TakePlays();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].positions.size(), 1u);
    EXPECT_EQ(ShownControls(), Names{});
    // Nothing in this test has taken the sounds since the round started, so earlier ones may still
    // be listed. The play's own sound is looked for at the end.
    EXPECT_EQ(TakeEffects().back(), "sound/outed_card.mp3");
    EXPECT_EQ(Cards("hand_cards").size(), 11u);
    Play(0, GS::CARD_TYPE_SINGLE, {0x1D}, 1);
    // Gives the view time to finish taking the card out. The hand goes from 11 to 10 on the
    // server's echo, not on the tap, which is why it was still 11 above.
    Tick(0.4f);
    EXPECT_EQ(Cards("hand_cards").size(), 10u) << "the echo takes the card out of the hand";
    EXPECT_EQ(Cards("out_cards_0"), std::vector<uint8_t>{0x1D});

    // Another seat's turn: whatever is raised, the button stays hidden and disabled.
    TapCard(0x21);
    EXPECT_FALSE(Shown("out_card_btn"));
    EXPECT_FALSE(Enabled("out_card_btn"));
    // Enter is the key for the out-card button and must obey the same state. A raised ace on chair
    // 1's turn sends nothing.
    Key(KeyCode::Enter);
    EXPECT_EQ(TakePlays().size(), 0u);
}

// A raised selection that cannot be played says why on the help line, beside the grey button.
TEST_F(GameTableTest, TheHelpLineSaysWhyASelectionCannotBePlayed) {
    struct Case {
        const char* what;
        int leader;                  // the seat that leads the circle: 0 is the user's own lead
        std::vector<uint8_t> raise;  // tapped in this order
        const char* help;
    };
    const Case cases[] = {
        {"a single leads", 0, {0x1D}, ""},
        {"4 and K are no play", 0, {0x14, 0x1D}, "牌型不对"},
        {"no play answering a 4 either", 4, {0x14, 0x1D}, "牌型不对"},
        {"a 4 does not beat a 4", 4, {0x14}, "打不过"},
        {"a 6 beats it", 4, {0x26}, ""},
        {"raised and lowered again", 4, {0x14, 0x14}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Build();
        StartRound(uint16_t(c.leader), kHand);
        // Seat 4 opens with a 4 and names chair 0 next, so the user has to answer it. With leader
        // 0 this step is left out and the user is free to lead.
        if (c.leader != 0) Play(uint16_t(c.leader), GS::CARD_TYPE_SINGLE, {0x24}, 0);
        for (uint8_t card : c.raise) TapCard(card);
        EXPECT_EQ(Text("help_info_text"), c.help);
        // An empty help line is not enough to enable the button. In the last case the 4 is raised
        // and lowered again: the help is empty and nothing is raised, so the button has to be off.
        EXPECT_EQ(Enabled("out_card_btn"), std::string(c.help).empty() && !Raised().empty());
    }
    // The fault goes as soon as the selection is mended.
    TapCard(0x14);
    // The table is still that of the last case: seat 4's 4 is to be beaten and nothing was raised
    // before the tap above. So the 4 alone gives the fault, and swapping it for the 6 clears it.
    EXPECT_EQ(Text("help_info_text"), "打不过");
    TapCard(0x14);
    TapCard(0x26);
    EXPECT_EQ(Text("help_info_text"), "");
    EXPECT_TRUE(Enabled("out_card_btn"));
}

// Beside the base score a game box shows its round, the match room that it is one; an ordinary
// room shows nothing there. The round follows the box from one round's start to the next.
TEST_F(GameTableTest, BesideTheBaseScoreTheBoxsRoundOrTheMatchRoom) {
    struct Case {
        const char* what;
        uint32_t options;
        host::ScoreType scoreType;
        uint32_t round, rounds;
        const char* line;  // "" for none shown
    };
    // A box table carries both option bits. The ordinary room and the match room have just the
    // first, so what tells those two apart is the score type.
    const uint32_t box = host::ROOM_OPT_SERVER_CTRL_SIT | host::ROOM_OPT_GAMEBOX_TABLE;
    const Case cases[] = {
        {"an ordinary room", host::ROOM_OPT_SERVER_CTRL_SIT, host::ScoreType::SCORE, 0, 0, ""},
        {"the match room", host::ROOM_OPT_SERVER_CTRL_SIT, host::ScoreType::MATCH, 0, 0, "比赛场"},
        {"a box of 8", box, host::ScoreType::SCORE, 1, 8, "第1/8局"},
        {"a box whose host does not tell the rounds", box, host::ScoreType::SCORE, 3, 0, "第3局"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // Options, score type and round numbers are set before Build, so the line is checked as
        // the view first draws it, with no message from the server yet.
        fake.room->options = c.options;
        fake.room->scoreType = c.scoreType;
        fake.session.currentRound = c.round;
        fake.session.roundCount = c.rounds;
        Build();
        // The first character of an empty text is the terminating zero, so an empty expected line
        // means that the node must be hidden and any other line that it must be shown.
        EXPECT_EQ(Shown("room_round_text"), *c.line != 0);
        EXPECT_EQ(Text("room_round_text"), c.line);
    }
    // The next round of the box: its start shows it.
    fake.session.currentRound = 4;
    // The table left by the last case is the box whose total is 0, so the line has no "/": with
    // currentRound at 4 it reads 第4局 after this round start.
    StartRound(0, kHand);
    EXPECT_EQ(Text("room_round_text"), "第4局");
}

// Whether the user may pass depends on who holds the winning play of the circle. Each case brings
// the user's turn by another road, live or by rejoining, and the pass button and its key must
// agree on the answer.
TEST_F(GameTableTest, ThePassButtonIsOffForTheLeaderAndOnForEveryAnswer) {
    struct Case {
        const char* what;
        std::function<void(GameTableTest&)> reach;  // brings the user's turn
        bool passEnabled;
    };
    const Case cases[] = {
        {"the banker's first play", [](GameTableTest& t) { t.StartRound(0, kHand); }, false},
        {"an answer to a lead",
         [](GameTableTest& t) {
             // Seat 4 leads a 4 and the turn comes to chair 0. The winning play is another seat's,
             // so a pass is a legal answer.
             t.StartRound(4, kHand);
             t.Play(4, GS::CARD_TYPE_SINGLE, {0x24}, 0);
         },
         true},
        {"everyone passed back to the user's play: a new circle it leads",
         [](GameTableTest& t) {
             t.StartRound(4, kHand);
             t.Play(4, GS::CARD_TYPE_SINGLE, {0x24}, 0);
             t.TapCard(0x26);
             t.Tap("out_card_btn");
             t.Play(0, GS::CARD_TYPE_SINGLE, {0x26}, 1);
             // Chairs 1 to 4 pass in turn, and (4 + 1) % 5 brings the turn back to chair 0. The
             // user's 6 was not beaten, so the user leads anew and a leader has to play.
             for (uint16_t c : {1, 2, 3, 4}) t.Pass(c, (c + 1) % 5);
         },
         false},
        {"rejoined on the user's turn with the user's own play winning the circle",
         [](GameTableTest& t) {
             tuk::SceneMessage m;
             m.cardCounts = {10, 10, 10, 10, 10};
             // The hand is cut to ten cards, without the 2, to agree with cardCounts[0]. A scene
             // message states both, and they have to tell the same story.
             m.hands[0] = CardVector(kHand.begin(), kHand.begin() + 10);
             m.banker = 0;
             m.outCards[0] = {0x11};
             m.turnFirst = 3;
             // The winner and the seat to play are both chair 0, which marks a new lead even
             // though the user's old ace is still in outCards and seat 3 opened the circle.
             m.turnWin = 0;
             m.turnOut = 0;
             t.Scene(GS::GAME_SCENE_PLAY, m);
         },
         false},
        {"rejoined on the user's turn answering another seat",
         [](GameTableTest& t) {
             tuk::SceneMessage m;
             m.cardCounts = {10, 10, 10, 10, 10};
             m.hands[0] = CardVector(kHand.begin(), kHand.begin() + 10);
             m.banker = 0;
             m.outCards[4] = {0x24};
             m.turnFirst = 4;
             // Here the winner is seat 4 and the seat to play is chair 0. They differ, so the user
             // is answering the 4 and may pass.
             m.turnWin = 4;
             m.turnOut = 0;
             t.Scene(GS::GAME_SCENE_PLAY, m);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Build();
        c.reach(*this);
        // One of the cases plays the user's 6 on its way here. Clearing the packets keeps that
        // play out of the count taken after Backspace.
        fake.session.sentPackets.clear();
        ASSERT_TRUE(Shown("pass_btn"));
        EXPECT_EQ(Enabled("pass_btn"), c.passEnabled);
        // Backspace passes exactly where the button would take a tap.
        Key(KeyCode::Backspace);
        auto plays = TakePlays();
        if (c.passEnabled) {
            ASSERT_EQ(plays.size(), 1u);
            EXPECT_TRUE(plays[0].positions.empty()) << "a pass";
            EXPECT_FALSE(Shown("pass_btn"));
        } else {
            EXPECT_EQ(plays.size(), 0u);
            EXPECT_TRUE(Shown("pass_btn"));
        }
    }
}

// When no card in the hand can answer, the three usual buttons give way to one that passes. Tap
// and key are run apart because either of them uses up the turn.
TEST_F(GameTableTest, NothingToBeatShowsOnlyTheCannotBeatButtonWhichPasses) {
    for (bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Backspace" : "tap");
        TearDown();
        SetUp();
        Build();
        StartRound(4, kHand);
        Play(4, GS::CARD_TYPE_SINGLE, {0x35}, 0);  // a 5: nothing in the hand beats it
        EXPECT_EQ(ShownControls(), (Names{"no_big_cards_btn", "no_big_cards_flag"}));
        if (byKey)
            Key(KeyCode::Backspace);
        else
            Tap("no_big_cards_btn");
        auto plays = TakePlays();
        // A pass goes out as a play with no positions and the null card type, so it is counted by
        // TakePlays like any other move.
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_TRUE(plays[0].positions.empty());
        EXPECT_EQ(plays[0].cardType, GS::CARD_TYPE_NULL);
        EXPECT_EQ(ShownControls(), Names{});
        Key(KeyCode::Backspace);
        EXPECT_EQ(TakePlays().size(), 0u) << "one move per turn";
    }
}

// The prompt must replace the selection, not add to it. The test raises cards by hand before each
// prompt and then compares what is raised with the suggestion alone.
TEST_F(GameTableTest, APromptStartsFromALoweredHandAndWithNothingToSuggestLeavesItLowered) {
    Build();
    StartRound(0, kHand);
    TapCard(0x14);
    TapCard(0x2B);
    Tap("prompt_card_btn");
    const std::vector<uint8_t> hint = RaisedCards();
    ASSERT_FALSE(hint.empty());
    // The expected cards come from the client's own search and not from a fixed list, so the test
    // holds the view to whatever the search suggests for this hand.
    tuk::CardVector expected;
    Client().GetSimpleOutCards(expected);
    EXPECT_EQ(hint, std::vector<uint8_t>(expected.begin(), expected.end())) << "exactly the hint";
    EXPECT_TRUE(Enabled("out_card_btn")) << "the button follows the raised hint";
    TapCard(0x21);
    Key(KeyCode::Space);  // the second prompt, by key: the search's next answer, alone
    const std::vector<uint8_t> next = RaisedCards();
    EXPECT_FALSE(next.empty());
    EXPECT_NE(next, hint) << "the hint asked again moves on";
    // The ace was raised by hand between the two prompts. Had the second prompt left it up, it
    // would be mixed with the suggestion and the play could turn into no combination.
    EXPECT_EQ(std::count(next.begin(), next.end(), 0x21), 0) << "the card raised by hand was lowered";

    // Rejoined on a turn that nothing in the hand answers: the buttons are offered, the prompt
    // lowers what was raised and raises nothing.
    TearDown();
    SetUp();
    Build();
    tuk::SceneMessage m;
    m.cardCounts = {10, 10, 10, 10, 10};
    m.hands[0] = CardVector(kHand.begin(), kHand.begin() + 10);
    m.banker = 0;
    m.outCards[4] = {0x35};
    m.turnFirst = 4;
    m.turnWin = 4;
    m.turnOut = 0;
    Scene(GS::GAME_SCENE_PLAY, m);
    // A 5 played live brings the cannot-beat button instead. Rejoining on the same 5 shows the
    // usual buttons, so the prompt can be tapped with no answer in the hand, which is the case
    // wanted here.
    ASSERT_TRUE(Shown("prompt_card_btn"));
    TapCard(0x21);
    Tap("prompt_card_btn");
    EXPECT_EQ(Raised(), std::vector<int>{});
    EXPECT_FALSE(Enabled("out_card_btn"));
}

// The keyboard and the right click have to follow the same rules as the buttons. Enter is tried on
// a bad selection, on a good one, and again after the turn has been used.
TEST_F(GameTableTest, EnterPlaysTheRaisedCardsAndARightClickLowersThem) {
    Build();
    StartRound(0, kHand);
    TapCard(0x14);
    TapCard(0x1D);
    Key(KeyCode::Enter);
    EXPECT_EQ(TakePlays().size(), 0u) << "the out-card button is not enabled";
    // The click lands at (10, 700), far from the hand row, whose centre is at height 150. Lowering
    // the cards therefore does not depend on hitting one of them.
    engine::Director::getInstance().rightClick({10, 700});
    Tick();
    EXPECT_EQ(Raised(), std::vector<int>{});
    TapCard(0x21);
    Key(KeyCode::Enter);
    auto plays = TakePlays();
    ASSERT_EQ(plays.size(), 1u);
    EXPECT_EQ(plays[0].positions.size(), 1u);
    // The message carries places in the hand, not card values. The hand keeps its cards until the
    // echo, so the place sent can still be looked up and must give the ace.
    EXPECT_EQ(Client()._HandCards[0][plays[0].positions[0]], 0x21);
    Key(KeyCode::Enter);
    EXPECT_EQ(TakePlays().size(), 0u);
}

// The window's attention is asked for once when the turn comes to the user, and the user's own
// echo or another seat's play must not ask again.
TEST_F(GameTableTest, TheUsersTurnAsksForTheWindowsAttention) {
    Build();
    auto& d = engine::Director::getInstance();
    StartRound(4, kHand);
    // The counter belongs to the shared Director, so the test compares with a reading taken just
    // before the turn instead of expecting a fixed number.
    const uint64_t before = d.getAttentionRequests();
    Play(4, GS::CARD_TYPE_SINGLE, {0x24}, 0);
    EXPECT_EQ(d.getAttentionRequests(), before + 1);
    TapCard(0x26);
    Tap("out_card_btn");
    Play(0, GS::CARD_TYPE_SINGLE, {0x26}, 1);
    Play(1, GS::CARD_TYPE_SINGLE, {0x27}, 2);
    EXPECT_EQ(d.getAttentionRequests(), before + 1) << "other seats' turns ask nothing";
}

// The same two requests are posted during a round and after it. During the round the cards on the
// table must survive; after it the rows, the hand and the marks have to go.
TEST_F(GameTableTest, AResetRequestClearsTheTableOnlyWhenNoRoundIsOn) {
    for (auto name : {tuk::ClickEvent::RESET_GAME_VIEW, tuk::ClickEvent::MATCH_TABLE}) {
        SCOPED_TRACE(std::string(name));
        TearDown();
        SetUp();
        Build();
        StartRound(4, kHand);
        Play(4, GS::CARD_TYPE_SINGLE, {0x24}, 0);
        auto& bus = engine::Director::getInstance().getEventDispatcher();
        // The round start itself posts SET_ALL_PLAYER. Without clearing here, the check that the
        // refused request posted none would fail.
        posted.clear();
        bus.dispatchCustomEvent(std::string(name));
        EXPECT_EQ(Cards("out_cards_4"), std::vector<uint8_t>{0x24}) << "a round is on";
        EXPECT_EQ(Cards("hand_cards").size(), 11u);
        EXPECT_FALSE(PostedName(tuk::FrameEvent::SET_ALL_PLAYER));

        TapCard(0x26);
        Tap("out_card_btn");
        Play(0, GS::CARD_TYPE_SINGLE, {0x26}, 1);
        Pass(1, 2);
        EndRound();
        // The last plays and marks stay behind the result.
        EXPECT_EQ(Cards("out_cards_0"), std::vector<uint8_t>{0x26});
        EXPECT_TRUE(Shown("pass_flag_img_1"));
        bus.dispatchCustomEvent(std::string(name));
        for (int v = 0; v < 5; ++v)
            EXPECT_EQ(Cards("out_cards_" + std::to_string(v)), std::vector<uint8_t>{});
        EXPECT_EQ(Cards("hand_cards"), std::vector<uint8_t>{});
        EXPECT_FALSE(Shown("pass_flag_img_1"));
        EXPECT_FALSE(Shown("left_flag_img_2"));
        EXPECT_TRUE(PostedName(tuk::FrameEvent::SET_ALL_PLAYER));
    }

    // Asking for another table: the seats are cleared for it, the table too, and the old seats
    // are not drawn again.
    TearDown();
    SetUp();
    Build();
    StartRound(4, kHand);
    Play(4, GS::CARD_TYPE_SINGLE, {0x24}, 0);
    EndRound();
    // The user is back to merely seated before the request for another table. The order after that
    // matters: SendMatchTable runs first, and the event that clears the view follows it.
    me->info().status = host::UserStatus::US_SIT;
    posted.clear();
    ctrl->SendMatchTable(0);
    engine::Director::getInstance().getEventDispatcher().dispatchCustomEvent(
        std::string(tuk::ClickEvent::MATCH_TABLE));
    EXPECT_EQ(Cards("out_cards_4"), std::vector<uint8_t>{});
    EXPECT_EQ(Cards("hand_cards"), std::vector<uint8_t>{});
    EXPECT_FALSE(PostedName(tuk::FrameEvent::SET_ALL_PLAYER));
}

// ------------------------------------------------------------------------------------------------
// The round flow

TEST_F(GameTableTest, ARoundStartAnnouncesItselfAndTheDealShowsCountsAndHand) {
    // Views are counted from the user's own chair. Seen from chair 2, chairs 3, 4, 0 and 1 are
    // views 1, 2, 3 and 4, so banker chair 3 is posted as view 1.
    Build(2);  // chair 2: view 1 is chair 3
    posted.clear();
    Send(Op::SUB_S_GAME_START, tuk::GameStartMsg{.banker = 3});
    // Three is the least needed to index the events below. Their order is part of the check:
    // seats, then start, then banker.
    ASSERT_GE(posted.size(), 3u);
    EXPECT_EQ(posted[0].name, tuk::FrameEvent::SET_ALL_PLAYER);
    EXPECT_EQ(posted[1].name, tuk::GameEvent::GAME_START);
    EXPECT_EQ(posted[2].name, tuk::GameEvent::SET_BANKER);
    EXPECT_EQ(posted[2].values, std::vector<long long>{1});
    EXPECT_EQ(TakeEffects(), Names{"sound/game_start.mp3"});
    // The counts make 52 cards: ten for each of the five seats, and one more for the banker, chair
    // 3, and for chair 4 after it. The user in chair 2 therefore gets ten, which is why the hand
    // is cut.
    Send(Op::SUB_S_DISPATCH_CARDS,
         tuk::DispatchCardsMsg{.cards = CardVector(kHand.begin(), kHand.begin() + 10)});
    // Chairs 3 and 4 (views 1, 2) have 11 cards, chairs 0 and 1 (views 3, 4) 10.
    const char* counts[] = {nullptr, "11", "11", "10", "10"};
    for (int v = 1; v < 5; ++v) {
        EXPECT_TRUE(Shown("left_flag_img_" + std::to_string(v)));
        auto* badge = Find("left_flag_img_" + std::to_string(v));
        // The badges use the same name for their number, so it is looked up inside the badge of
        // this view. A search of the whole scene could return another seat's number.
        EXPECT_EQ(engine::SceneDump::dumpNode(*badge->findByName("left_num_text"))["text"], counts[v]) << v;
    }
    EXPECT_EQ(Cards("hand_cards").size(), 10u);
    EXPECT_EQ(Cards("hand_cards")[0], 0x21) << "strongest first: the ace";
}

TEST_F(GameTableTest, TheBlackFiveDecisionAndTheDoubleScore) {
    // The holder gets the two buttons and the clock; showing it doubles the score.
    Build();
    // As above, the 2 is replaced by the black five, which makes the user the holder. The plain
    // kHand used further down has none, so there the holder must be another seat.
    CardVector hand = kHand;
    hand[10] = 0x45;
    posted.clear();
    StartRound(1, hand, NONE, /*toPlay=*/false);
    EXPECT_EQ(ShownControls(), (Names{"show_black5_btn", "hide_black5_btn"}));
    EXPECT_FALSE(Shown("show_black5"));
    EXPECT_EQ(ClockText(), "10");
    Tap("show_black5_btn");
    EXPECT_EQ(TakeCodes(), std::vector<uint16_t>{Op::SUB_C_SHOW_BLACK5});
    EXPECT_EQ(ShownControls(), Names{});
    // Takes away the sounds of the start and of the tap, so that the list compared after the play
    // message has the black five's sound alone.
    TakeEffects();
    // The play message names the chair that showed the black five, here the user's 0. With NONE,
    // as in the second half, play starts without the doubled score and its marks.
    Send(Op::SUB_S_GAME_PLAY, tuk::GamePlayMsg{.black5 = 0});
    EXPECT_TRUE(Shown("doubleScore"));
    EXPECT_TRUE(Shown("score_x2_flag"));
    EXPECT_EQ(TakeEffects(), Names{"sound/black5.mp3"});
    EXPECT_TRUE(PostedName(tuk::GameEvent::SET_BLACK5));

    // Another seat holds it: the waiting animation loops until play starts.
    TearDown();
    SetUp();
    Build();
    StartRound(1, kHand, NONE, /*toPlay=*/false);
    EXPECT_TRUE(Shown("show_black5"));
    EXPECT_EQ(ShownControls(), Names{});
    Send(Op::SUB_S_GAME_PLAY, tuk::GamePlayMsg{.black5 = NONE});
    EXPECT_FALSE(Shown("show_black5"));
    EXPECT_FALSE(Shown("doubleScore"));
    EXPECT_FALSE(Shown("score_x2_flag"));
}

// A play is checked on four points at once: which animation shows, where it stands, which sound is
// asked for and what lies in the actor's row. The user sits in chair 0, so chair and view numbers
// are the same here.
TEST_F(GameTableTest, PlaysShowTheirAnimationAtTheirPlaceAndTheirSound) {
    Build();
    // Build is called without a width in this test, and the expected places are worked out for
    // 1364. Bombs of three and the straights show at the actor's row, while the big bomb's rocket
    // shows at the middle, whoever plays it.
    const float W = 1364;
    struct Case {
        uint16_t actor;
        uint8_t type;
        CardVector cards;
        const char* animation;  // nullptr: none
        engine::Vec2 at;
        Names sounds;
    };
    const Case cases[] = {
        {2,
         GS::CARD_TYPE_SMALL_BOMB,
         {0x47, 0x37, 0x27},
         "bomb",
         {(1 - 0.315f) * W, 555},
         {"sound/bomb.mp3"}},
        {3, GS::CARD_TYPE_BIG_BOMB, {0x47, 0x37, 0x27, 0x17}, "rocket", {W / 2, 250}, {"sound/bomb.mp3"}},
        {4,
         GS::CARD_TYPE_SINGLE_STRAIGHT,
         {0x48, 0x37, 0x26},
         "single_straight",
         {260, 418},
         {"sound/oneline.mp3"}},
        {1,
         GS::CARD_TYPE_DOUBLE_STRAIGHT,
         {0x48, 0x38, 0x47, 0x37},
         "double_straight",
         {W - 260, 418},
         {"sound/doubleline.mp3"}},
        {2, GS::CARD_TYPE_DOUBLE, {0x4A, 0x3A}, nullptr, {}, {"sound/m2_a.mp3"}},
        {3, GS::CARD_TYPE_NULL, {}, nullptr, {}, {"sound/pass2.mp3"}},
        {0, GS::CARD_TYPE_NULL, {}, nullptr, {}, {"sound/pass1.mp3"}},
    };
    for (const Case& c : cases) {
        // The animation's name is null for a pair or a pass, so another label is chosen instead of
        // building a trace from a null pointer.
        SCOPED_TRACE(c.animation ? c.animation : (c.cards.empty() ? "pass" : "pair"));
        TearDown();
        SetUp();
        Build();
        if (c.cards.empty()) {
            // A pass answers a lead of the seat before.
            const uint16_t leader = static_cast<uint16_t>((c.actor + 4) % 5);
            // The seat before the actor leads, since nobody may pass on their own lead: for actor
            // 3 that is (3 + 4) % 5 = 2, and for actor 0 it is 4.
            StartRound(leader, kHand);
            Play(leader, GS::CARD_TYPE_SINGLE, {0x24}, c.actor);
            // The user's own pass starts with a tap, as it would in play. Sounds up to here are
            // dropped below, so the one compared comes from the server's echo.
            if (c.actor == 0) Tap("pass_btn");
        } else {
            StartRound(c.actor, kHand);
        }
        TakeEffects();
        Play(c.actor, c.type, c.cards, (c.actor + 1) % 5);
        for (const char* ani : {"bomb", "double_straight", "single_straight", "rocket"}) {
            // The null test has to come first, because comparing a std::string with a null pointer
            // is undefined.
            const bool expected = c.animation && std::string(ani) == c.animation;
            EXPECT_EQ(Shown(ani), expected) << ani;
            if (expected) {
                EXPECT_EQ(Find(ani)->getPosition(), c.at);
            }
        }
        EXPECT_EQ(TakeEffects(), c.sounds);
        const std::string row = "out_cards_" + std::to_string(c.actor);
        EXPECT_EQ(Cards(row), std::vector<uint8_t>(c.cards.begin(), c.cards.end()));
        // The pass mark and the cards exclude each other: a pass leaves the row empty and shows
        // the mark, a play fills the row and shows no mark.
        EXPECT_EQ(Shown("pass_flag_img_" + std::to_string(c.actor)), c.cards.empty());
    }
}

// Follows one circle to its end. The flag has to move from chair 1's 4 to chair 2's 6, and when
// the turn returns to chair 2 the rows and the pass marks go together.
TEST_F(GameTableTest, BigFlagsMarkTheCircleWinnerAndAPassedRoundCircleClearsEveryRow) {
    Build();
    StartRound(1, kHand);
    Play(1, GS::CARD_TYPE_SINGLE, {0x24}, 2);
    Play(2, GS::CARD_TYPE_SINGLE, {0x36}, 3);
    auto flagShown = [](int v) {
        auto* row = dynamic_cast<host::CardView*>(Find("out_cards_" + std::to_string(v)));
        // The flag hangs on the sprite of the row's last card. An empty row has no last card, and
        // the index count - 1 would be out of range, so it answers false at once.
        if (row->getCardCount() == 0) return false;
        engine::Node* flag =
            row->getCardSprite(row->getCardCount() - 1)->getChildByTag(tuk::CardViewEx::BIG_TAG);
        return flag && flag->isVisible();
    };
    EXPECT_FALSE(flagShown(1));
    EXPECT_TRUE(flagShown(2));
    Pass(3, 4);
    Pass(4, 0);
    ASSERT_TRUE(Shown("pass_btn"));
    Tap("pass_btn");
    Pass(0, 1);
    // Makes sure that a mark was up before the circle closes. Without this, the loop below could
    // pass on marks that had not been shown at all.
    EXPECT_TRUE(Shown("pass_flag_img_0"));
    Pass(1, 2);  // back to the winner: a new circle that chair 2 leads
    for (int v = 0; v < 5; ++v) {
        EXPECT_EQ(Cards("out_cards_" + std::to_string(v)), std::vector<uint8_t>{}) << v;
        EXPECT_FALSE(Shown("pass_flag_img_" + std::to_string(v))) << v;
    }
}

// A play scene of small hands: the user (chair 0) holds `mine`, the others `counts` cards.
tuk::SceneMessage Endgame(CardVector mine, std::array<uint16_t, 5> counts, uint16_t turn) {
    tuk::SceneMessage m;
    m.cardCounts = counts;
    // The first entry of counts is replaced by the real size of the user's hand, so callers may
    // write 0 there: {0, 1, 1, 1, 2} with one card in hand becomes {1, 1, 1, 1, 2}.
    m.cardCounts[0] = static_cast<uint16_t>(mine.size());
    m.hands[0] = mine;
    m.banker = 1;
    m.turnFirst = turn;
    // No winner, and the same seat as opener and as the one to play: nobody has played in this
    // circle yet, so that seat is free to lead.
    m.turnWin = NONE;
    m.turnOut = turn;
    return m;
}

// Chairs 0 to 3 hold one card each and chair 4 holds two. The ace, 2, 3 and 5 go out in turn, so
// chair n finishes in place n + 1 and the round reaches a fourth finisher.
TEST_F(GameTableTest, FinishingPlacesOneToThreeShowAndAFourthStaysHidden) {
    Build();
    Scene(GS::GAME_SCENE_PLAY, Endgame({0x21}, {0, 1, 1, 1, 2}, 0));
    TapCard(0x21);
    Tap("out_card_btn");
    ASSERT_EQ(TakePlays().size(), 1u);
    Play(0, GS::CARD_TYPE_SINGLE, {0x21}, 1);
    Play(1, GS::CARD_TYPE_SINGLE, {0x22}, 2);
    Play(2, GS::CARD_TYPE_SINGLE, {0x23}, 3);
    Play(3, GS::CARD_TYPE_SINGLE, {0x35}, 4);
    const char* images[] = {"images/game_main/rank_first.png", "images/game_main/rank_second.png",
                            "images/game_main/rank_third.png"};
    for (int v = 0; v < 3; ++v) {
        const std::string mark = "rank_flag_" + std::to_string(v);
        EXPECT_TRUE(Shown(mark)) << mark;
        // The image is read from the node's dump, so a mark that shows at the right seat with
        // another place's picture is caught too.
        EXPECT_EQ(engine::SceneDump::dumpNode(*Find(mark))["image"], images[v]) << mark;
    }
    EXPECT_FALSE(Shown("rank_flag_3")) << "a fourth place has no mark";
    EXPECT_FALSE(Shown("rank_flag_4"));
}

// The round can end in the middle of any of these states. Controls, keys and the view's own
// automatic play must then be dead, whether or not the game end message has arrived.
TEST_F(GameTableTest, AtTheRoundEndEveryPlayControlGoesAndNothingIsOfferedOrSentAfter) {
    struct Case {
        const char* what;
        std::function<void(GameTableTest&)> before;  // leaves the table where the round ends
        bool endMessage;                             // the game end message follows
    };
    const Case cases[] = {
        {"during the user's turn",
         [](GameTableTest& t) {
             t.StartRound(4, kHand);
             t.Play(4, GS::CARD_TYPE_SINGLE, {0x24}, 0);
             t.TapCard(0x26);
         },
         true},
        {"during the cannot-beat turn",
         [](GameTableTest& t) {
             t.StartRound(4, kHand);
             t.Play(4, GS::CARD_TYPE_SINGLE, {0x35}, 0);
         },
         true},
        {"during the black-five decision, the user holding it",
         [](GameTableTest& t) {
             CardVector hand = kHand;
             hand[10] = 0x45;
             t.StartRound(1, hand, NONE, false);
         },
         true},
        {"during the black-five decision of another seat",
         [](GameTableTest& t) { t.StartRound(1, kHand, NONE, false); }, true},
        {"the user the last one holding cards",
         [](GameTableTest& t) {
             // The user holds two aces and seat 3 one last card. When it is played the turn is
             // passed to the user, but nobody is left to play against, so no buttons may come up
             // even before the end message.
             t.Scene(GS::GAME_SCENE_PLAY, Endgame({0x21, 0x31}, {0, 0, 0, 1, 0}, 3));
             t.Play(3, GS::CARD_TYPE_SINGLE, {0x14}, 0);  // the fourth finisher names the user next
         },
         false},
        {"the user the last one holding cards, in trusteeship",
         [](GameTableTest& t) {
             auto m = Endgame({0x21, 0x31}, {0, 0, 0, 1, 0}, 3);
             // In trusteeship the view plays by itself on the user's turn, so this case guards
             // against an automatic play sent after the fourth finisher.
             m.trustee[0] = true;
             t.Scene(GS::GAME_SCENE_PLAY, m);
             t.Play(3, GS::CARD_TYPE_SINGLE, {0x14}, 0);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Build();
        c.before(*this);
        // Each case ends the round exactly once. Where endMessage is false the checks on controls,
        // keys and taps run first, and the message follows further down.
        if (c.endMessage) EndRound();
        EXPECT_EQ(ShownControls(), Names{});
        EXPECT_FALSE(Shown("show_black5")) << "the waiting animation goes too";
        for (KeyCode k : {KeyCode::Enter, KeyCode::Space, KeyCode::Backspace}) Key(k);
        Tap("out_card_btn");
        Tap("no_big_cards_btn");
        if (!c.endMessage) EndRound();
        // No case sends a play while it is being set up, so the count covers the whole time since
        // Build: automatic plays as well as the keys and taps above.
        EXPECT_EQ(TakePlays().size(), 0u);
        EXPECT_EQ(ShownControls(), Names{});
        EXPECT_TRUE(PostedName(tuk::GameEvent::GAME_END));
        EXPECT_EQ(ClockText(), "30") << "the ready clock";
    }
}

// A rejoining client gets the last cards of each seat and has to decide which of them belong to
// the circle under way. Both cases use the same cards and differ in the full-circle flag and the
// opener.
TEST_F(GameTableTest, RejoiningRestoresTheRowsAndTheTimeLeftInTheTurn) {
    struct Case {
        const char* what;
        bool fulled;
        uint16_t first;
        std::vector<std::vector<uint8_t>> rows;  // by view (= chair: the user sits in chair 0)
        std::vector<bool> passMarks;
    };
    // Chair 1 is to play. Chairs 3 and 4 played, chair 0 passed, chair 2 played before them.
    const Case cases[] = {
        {"a full circle: every row, empty ones as passes",
         true,
         2,
         {{}, {}, {0x24}, {0x26}, {0x17}},
         {true, false, false, false, false}},
        {"from the circle leader up to the turn holder",
         false,
         3,
         {{}, {}, {}, {0x26}, {0x17}},
         {true, false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Build();
        tuk::SceneMessage m;
        m.cardCounts = {10, 9, 9, 9, 9};
        m.hands[0] = CardVector(kHand.begin(), kHand.begin() + 10);
        m.banker = 2;
        // Chair 1's 9 must not appear in either case, because chair 1 is to play and its row is
        // kept free. Without a full circle the rows run from chair 3 over 4 to 0, so chair 2's 4
        // is left out. Chair 0 has no cards inside that range, which makes it a pass.
        m.outCards = {CardVector{}, CardVector{0x29}, CardVector{0x24}, CardVector{0x26}, CardVector{0x17}};
        m.fulledCircle = c.fulled;
        m.turnFirst = c.first;
        m.turnWin = 4;
        m.turnOut = 1;
        m.elapsedMs = 3400;
        Scene(GS::GAME_SCENE_PLAY, m);
        for (int v = 0; v < 5; ++v) {
            EXPECT_EQ(Cards("out_cards_" + std::to_string(v)), c.rows[v]) << v;
            EXPECT_EQ(Shown("pass_flag_img_" + std::to_string(v)), c.passMarks[v]) << v;
        }
        // 11.6 seconds are left, and the clock rounds a started second up to 12.
        EXPECT_EQ(ClockText(), "12") << "15 - 3.4 seconds";
        // Rejoining has to put the clock at the seat that is to play, chair 1, and so the user is
        // offered no controls.
        EXPECT_EQ(Find("turn_clock")->getPosition(), Find("out_cards_1")->getPosition());
        EXPECT_EQ(Cards("hand_cards").size(), 10u);
        EXPECT_EQ(ShownControls(), Names{});
    }
}

// ------------------------------------------------------------------------------------------------
// Trusteeship

// The clock warns in its last five seconds: its face pulses each second, and the user's own
// clock ticks; another seat's clock only pulses.
TEST_F(GameTableTest, TheClockWarnsInItsLastFiveSecondsAndTicksForTheUsersOwnTurn) {
    Build();
    StartRound(4, kHand);
    Play(4, GS::CARD_TYPE_SINGLE, {0x24}, 0);
    ASSERT_TRUE(Shown("out_card_btn"));
    ASSERT_EQ(ClockText(), "15");
    engine::Node* face = Find("turn_clock")->findByName("clock_bg");
    ASSERT_NE(face, nullptr);
    TakeEffects();
    // Leaves 15 - 9.5 = 5.5 seconds, shown as 6. The next step of 0.6 goes to 4.9, shown as 5,
    // just inside the warning.
    Tick(9.5f);
    EXPECT_EQ(ClockText(), "6");
    EXPECT_EQ(TakeEffects(), std::vector<std::string>{}) << "no warning before the last five seconds";
    EXPECT_EQ(face->getScaleX(), 1.f);
    for (const char* shown : {"5", "4", "3"}) {
        SCOPED_TRACE(shown);
        // This step and the 0.4 below make one whole second, so each pass looks at the same two
        // moments: 4.9 and 4.5 seconds left, then 3.9 and 3.5, then 2.9 and 2.5. The pulse has to
        // be running at the first and over at the second.
        Tick(0.6f);  // just past the second's start, inside its pulse
        EXPECT_EQ(ClockText(), shown);
        EXPECT_GT(face->getScaleX(), 1.f) << "the face pulses";
        EXPECT_EQ(TakeEffects(), std::vector<std::string>{"sound/clock_tick.mp3"});
        Tick(0.4f);
        EXPECT_EQ(face->getScaleX(), 1.f) << "and comes back";
    }

    // The user passes: the next seat's clock warns with its face alone.
    Key(KeyCode::Backspace);
    Pass(0, 1);
    // Drops the sounds of the user's pass, so that a tick from chair 1's clock would be the one
    // thing left to find.
    TakeEffects();
    Tick(10.1f);  // just inside the pulse of its "5"
    ASSERT_EQ(ClockText(), "5");
    EXPECT_GT(Find("turn_clock")->findByName("clock_bg")->getScaleX(), 1.f);
    EXPECT_EQ(TakeEffects(), std::vector<std::string>{}) << "another seat's clock makes no sound";
}

// When the server's trustee takes the user's seat, the table says so at once, over the way back.
TEST_F(GameTableTest, ATrusteeTakingTheSeatIsToldOverTheWayBack) {
    Build();
    StartRound(4, kHand);
    Play(4, GS::CARD_TYPE_SINGLE, {0x24}, 0);
    // The turn is the user's and no trustee has taken over, so the notice must still be down. It
    // has to come with the server's mark and go with it.
    EXPECT_FALSE(Shown("trustee_notice_text"));
    Trustee(0, true);
    EXPECT_TRUE(Shown("cancel_delagate_img"));
    EXPECT_TRUE(Shown("trustee_notice_text"));
    EXPECT_EQ(Text("trustee_notice_text"), "超时未出牌，已由系统托管，点击下方取消托管");
    Trustee(0, false);
    EXPECT_FALSE(Shown("cancel_delagate_img"));
    EXPECT_FALSE(Shown("trustee_notice_text"));
}

// The five roads into a turn under trusteeship must each lead to a single play. Two triggers can
// meet in one turn, the turn itself and the trustee mark, and the second must not send another
// move.
TEST_F(GameTableTest, InTrusteeshipTheViewPlaysOnceOnEachTurnOfTheUser) {
    struct Case {
        const char* what;
        std::function<void(GameTableTest&)> reach;
    };
    const Case cases[] = {
        {"at the banker's first play",
         [](GameTableTest& t) {
             // The start is sent message by message, not through StartRound, so that the trustee
             // mark can arrive between the deal and the start of play.
             t.Send(Op::SUB_S_GAME_START, tuk::GameStartMsg{.banker = 0});
             t.Send(Op::SUB_S_DISPATCH_CARDS, tuk::DispatchCardsMsg{.cards = kHand});
             t.Trustee(0, true);
             t.SendEmpty(Op::SUB_S_SHOW_BLACK5);
             // The turn is not open while the black five is being decided, so the mark alone must
             // send nothing. The one play expected comes after the GAME_PLAY message.
             EXPECT_EQ(t.TakePlays().size(), 0u) << "no play before play starts";
             t.Send(Op::SUB_S_GAME_PLAY, tuk::GamePlayMsg{.black5 = NONE});
         }},
        {"on a turn, the trusteeship known before",
         [](GameTableTest& t) {
             t.StartRound(4, kHand);
             t.Trustee(0, true);
             t.Play(4, GS::CARD_TYPE_SINGLE, {0x24}, 0);
         }},
        {"when the turn runs out and the server marks the trusteeship",
         [](GameTableTest& t) {
             t.StartRound(4, kHand);
             t.Play(4, GS::CARD_TYPE_SINGLE, {0x24}, 0);
             EXPECT_TRUE(t.Shown("out_card_btn"));
             // The turn is already open with its buttons up, so here it is the mark that has to
             // set off the play and take the buttons away.
             t.Trustee(0, true);
         }},
        {"with nothing that beats: a pass",
         [](GameTableTest& t) {
             t.StartRound(4, kHand);
             t.Trustee(0, true);
             // Nothing in the hand beats the 5. The automatic move is a pass, which TakePlays
             // counts as one play like the others.
             t.Play(4, GS::CARD_TYPE_SINGLE, {0x35}, 0);
         }},
        {"rejoining on the user's turn",
         [](GameTableTest& t) {
             tuk::SceneMessage m;
             // Rejoining brings the trusteeship and the open turn in the same message, with no
             // separate trustee message to set off the play.
             m.trustee[0] = true;
             m.cardCounts = {10, 10, 10, 10, 10};
             m.hands[0] = CardVector(kHand.begin(), kHand.begin() + 10);
             m.banker = 4;
             m.outCards[4] = {0x24};
             m.turnFirst = 4;
             m.turnWin = 4;
             m.turnOut = 0;
             t.Scene(GS::GAME_SCENE_PLAY, m);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        Build();
        c.reach(*this);
        auto plays = TakePlays();
        ASSERT_EQ(plays.size(), 1u);
        EXPECT_EQ(ShownControls(), Names{}) << "no second move is offered";
        EXPECT_TRUE(Shown("cancel_delagate_img"));
        // Whatever else arrives before the echo, nothing more goes out for this turn.
        Trustee(0, true);
        // The mark has been sent a second time above. Together with the two keys, this tries both
        // ways a second move could go out before the echo.
        for (KeyCode k : {KeyCode::Enter, KeyCode::Backspace}) Key(k);
        EXPECT_EQ(TakePlays().size(), 0u);
        EXPECT_EQ(ShownControls(), Names{});
    }
}

// The cancel button is a request to the server. The view keeps showing trusteeship until the
// answer, and from then on a turn must wait for the user.
TEST_F(GameTableTest, EndingTrusteeshipWaitsForTheServerAndLeavesTheTurnToTheUser) {
    Build();
    StartRound(4, kHand);
    Trustee(0, true);
    posted.clear();
    Tap("cancel_delagate_img");
    EXPECT_EQ(TakeCodes(), std::vector<uint16_t>{Op::SUB_C_TRUSTEE});
    EXPECT_TRUE(Shown("cancel_delagate_img")) << "until the server confirms";
    Trustee(0, false);
    EXPECT_FALSE(Shown("cancel_delagate_img"));
    // The tap itself must post nothing: the one event comes from the server's confirmation, which
    // tells the seats that the trusteeship is over.
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, tuk::GameEvent::DELEGATE);
    EXPECT_EQ(posted[0].values, (std::vector<long long>{0, 0}));
    Play(4, GS::CARD_TYPE_SINGLE, {0x24}, 0);
    EXPECT_EQ(TakePlays().size(), 0u) << "the user plays again";
    // The 4 of seat 4 opens the user's turn after the trusteeship has ended, so the buttons come
    // up and no card goes out by itself.
    EXPECT_TRUE(Shown("out_card_btn"));
}

// ------------------------------------------------------------------------------------------------
// The scene dump

TEST_F(GameTableTest, TheSceneDumpTellsEachCardRowsCardsRaisedIndexesAndTouch) {
    tuk::InstallViewDumpKeys();
    tuk::InstallViewDumpKeys();  // once is enough; a second call adds nothing
    Build();
    StartRound(0, kHand);
    TapCard(0x21);
    TapCard(0x1D);
    auto find = [](const engine::SceneDump::Json& n, const std::string& name,
                   auto& self) -> engine::SceneDump::Json {
        // Searches depth first and gives a null value when the name is not found. The lambda is
        // passed to itself as self, because a lambda declared with auto cannot name itself in its
        // own body. Nodes without a name count as "".
        if (n.value("name", "") == name) return n;
        for (const auto& c : n["children"]) {
            auto f = self(c, name, self);
            if (!f.is_null()) return f;
        }
        return nullptr;
    };
    const auto dump = engine::SceneDump::dumpRunningScene();
    const auto hand = find(dump["scene"], "hand_cards", find);
    ASSERT_FALSE(hand.is_null());
    const std::vector<uint8_t> cards = Cards("hand_cards");
    // The dump holds plain numbers, so the byte-sized cards are widened to int for the comparison.
    // Order counts as well as content.
    EXPECT_EQ(hand["cards"].get<std::vector<int>>(), std::vector<int>(cards.begin(), cards.end()));
    EXPECT_EQ(hand["raised"].get<std::vector<int>>(), Raised());
    EXPECT_EQ(hand["raised"].size(), 2u);
    EXPECT_EQ(hand["touch"], true);
    const auto row = find(dump["scene"], "out_cards_3", find);
    // An empty row still writes its keys: an empty list of cards, and touch as false since another
    // seat's row takes no taps. A node that is not a card row must not have the cards key.
    EXPECT_EQ(row["cards"], engine::SceneDump::Json::array());
    EXPECT_EQ(row["touch"], false);
    EXPECT_FALSE(find(dump["scene"], "pass_btn", find).contains("cards"));
}

}  // namespace

// The last circle dialog's source: the moves of the circle before and of the one under way.
TEST_F(GameTableTest, TheClientKeepsTheMovesOfTheLastTwoCircles) {
    Build();
    StartRound(/*banker=*/0, kHand);
    // Circle 1: the user leads the 4, chairs 1 and 2 answer, 3 and 4 pass, the user passes:
    // chair 2 won it. Circle 2: chair 2 leads, chair 3 passes.
    Play(0, tuk::GameShare::CARD_TYPE_SINGLE, {0x14}, 1);
    Play(1, tuk::GameShare::CARD_TYPE_SINGLE, {0x36}, 2);
    Play(2, tuk::GameShare::CARD_TYPE_SINGLE, {0x47}, 3);
    Pass(3, 4);
    Pass(4, 0);
    Pass(0, 1);
    // With this pass the turn is back at chair 2, whose card was not beaten. That closes the
    // circle, and its seven moves become the previous one when chair 2 leads again.
    Pass(1, 2);
    Play(2, tuk::GameShare::CARD_TYPE_SINGLE, {0x48}, 3);
    Pass(3, 4);
    auto chairs = [](const std::vector<tuk::CirclePlay>& moves) {
        std::vector<int> out;
        // The added 1 keeps chair 0 apart: a plain minus sign would turn its pass into 0, the same
        // as its play. So the user's pass reads -1 and chair 3's reads -4.
        for (const auto& m : moves) out.push_back(m.cards.empty() ? -(m.chairId + 1) : m.chairId);
        return out;
    };
    // Chair c as c for a play, -(c + 1) for a pass.
    EXPECT_EQ(chairs(Client()._PreviousCircle), (std::vector<int>{0, 1, 2, -4, -5, -1, -2}));
    EXPECT_EQ(chairs(Client()._CurrentCircle), (std::vector<int>{2, -4}));
    EXPECT_EQ(Client()._CurrentCircle[0].cards, (CardVector{0x48}));
    // The played cards run through both circles in the order they fell. Passes add nothing, so
    // nine moves leave four cards.
    EXPECT_EQ(Client()._PlayedCards, (CardVector{0x14, 0x36, 0x47, 0x48}));
    // A new round starts with none.
    StartRound(/*banker=*/1, kHand, NONE, false);
    // No end message came before this start, so the start of a round must clear the three records
    // by itself.
    EXPECT_TRUE(Client()._PreviousCircle.empty());
    EXPECT_TRUE(Client()._CurrentCircle.empty());
    EXPECT_TRUE(Client()._PlayedCards.empty());
}
