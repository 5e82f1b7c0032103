// A round recorded at a live table and watched again at a replay table: at each message the
// replay shows what the live table showed (hand, rows, badges, marks) and its client holds what
// the live client held, with the table shown checked against the client as `tuk sim` checks it;
// a step back is the same table as the steps forward to there; a truncated or corrupt transcript
// is shown as far as it goes and says where it stopped; the bar's keys and buttons work the
// replay and keep the table's own keys from it.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "TableFixture.h"
#include "engine/NodePath.h"
#include "engine/Text.h"
#include "host/CardView.h"
#include "sim/HeadlessTable.h"
#include "sim/ViewCheck.h"
#include "table/ReplayTable.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/models/GameClient.h"
#include "tuk/replay/Replay.h"
#include "wire/GameOpcode.h"

namespace {

using tuk::GameClient;
using tuk::table::ReplayTable;

// What the running table shows of the round, as one line: the hand (as a multiset), each seat's
// row and pass mark, badge and banker and black-five marks.
std::string Shown() {
    engine::Scene* scene = engine::Director::getInstance().getRunningScene();
    if (!scene) return "no scene";
    // The hand less the cards on their way out (an animation other than the row's glide), as the
    // sim's view check counts it: the live user's own play leaves the hand by an animation of the
    // cards raised, which the replay's user never raised.
    auto cards = [&](const std::string& path, bool hand) {
        auto* view = dynamic_cast<host::CardView*>(engine::findByPath(*scene, path));
        if (!view) return std::string("-");
        std::vector<int> c;
        for (int i = 0; i < view->getCardCount(); ++i) {
            const host::CardSprite* sprite = view->getCardSprite(i);
            if (sprite && hand) {
                const size_t glide = sprite->getActionByTag(host::CardView::MOVE_ACTION_TAG) ? 1 : 0;
                if (sprite->getNumberOfRunningActions() > glide) continue;
            }
            c.push_back(view->getCard(i));
        }
        if (hand) std::sort(c.begin(), c.end());
        return fmt::format("{}", fmt::join(c, ","));
    };
    auto shown = [&](const std::string& path) {
        engine::Node* n = engine::findByPath(*scene, path);
        return n && n->isVisibleInTree() ? "1" : "0";
    };
    std::string s = "hand " + cards("hand_cards", true);
    for (int v = 0; v < 5; ++v) {
        const std::string id = std::to_string(v);
        s += fmt::format(" | {} row {} pass {} banker {} black5 {}", v, cards("out_cards_" + id, false),
                         shown("pass_flag_img_" + id), shown("player_node_" + id + "/banker_flag_img"),
                         shown("player_node_" + id + "/show_black5_flag_img"));
        if (v == 0) continue;
        auto* text = dynamic_cast<engine::ui::Text*>(
            engine::findByPath(*scene, "left_flag_img_" + id + "/left_num_text"));
        s += fmt::format(" badge {} {}", shown("left_flag_img_" + id), text ? text->getString() : "-");
    }
    return s;
}

// The live table at one line of its transcript: what it showed and what its client held.
struct Seen {
    std::string shown;
    std::string state;
};

class ReplayTableTest : public tabletest::TableFixture {
protected:
    void TearDown() override {
        replay.reset();
        TableFixture::TearDown();
    }

    // Plays one whole round at a live table through its views, recording its transcript and, at
    // every line, what the table showed and its client held once the message was handled.
    // With `rejoinAfter` signals the user's link drops and comes back: a scene message mid-round.
    void RecordRound(uint64_t seed, size_t rejoinAfter = 0) {
        std::ostringstream out;
        {
            tuk::sim::SimOptions o;
            o.seed = seed;
            tuk::sim::HeadlessTable live(o);
            live.Record(&out);
            live.SetSignalObserver([&](int, const tuk::SignalArgs&) {
                const std::string sofar = out.str();
                const int line = static_cast<int>(std::count(sofar.begin(), sofar.end(), '\n'));
                seen[line] = {Shown(), tuk::replay::ClientState(live.Client()).dump()};
            });
            if (rejoinAfter > 0) {
                for (int i = 0; i < 100000 && seen.size() < rejoinAfter; ++i) live.Step();
                ASSERT_EQ(seen.size(), rejoinAfter);
                live.DropLink();
                for (int i = 0; i < 40; ++i) live.Step();
                live.Rejoin();
            }
            ASSERT_TRUE(live.PlayRounds(1)) << live.StopReason();
        }
        transcript = out.str();
        ASSERT_FALSE(seen.empty());
    }

    void OpenReplay(const std::string& text) {
        std::istringstream in(text);
        replay = std::make_unique<ReplayTable>(tuk::replay::ReadTranscript(in));
        replay->OnNewController([this](tuk::GameBaseController& c) {
            check.SetController(&c);
            c._GameClient->AddSignalObserver([this](int id, const tuk::SignalArgs& a) {
                // As the sim: a scene message is checked once the host completed it.
                if (id != GameClient::SIG_EVENT_FRAME_INIT) check.Check(id, a);
                // Delivered, not yet counted: the message at Position() is the one handled.
                const auto& ms = replay->Transcript().messages;
                if (replay->Position() < ms.size())
                    replayed[ms[replay->Position()].line] = {
                        Shown(), tuk::replay::ClientState(*replay->Client()).dump()};
            });
        });
        replay->Start();
        for (int i = 0; i < 600 && !replay->Ready(); ++i) replay->Step(1.0 / 60);
        ASSERT_TRUE(replay->Ready()) << "the replayed client never asked for the table";
    }

    std::string State() { return tuk::replay::ClientState(*replay->Client()).dump(); }

    // One message forward and its pace, in the hidden replay's frames.
    void Forward() {
        ASSERT_TRUE(replay->Forward());
        replay->Advance(replay->PaceAfter(replay->Position() - 1), ReplayTable::kHiddenStep);
    }

    std::string transcript;
    std::map<int, Seen> seen, replayed;
    std::unique_ptr<ReplayTable> replay;
    std::vector<std::string> disagreements;
    tuk::sim::ViewCheck check{[this](const std::string& what) { disagreements.push_back(what); }};
};

struct LiveRound {
    uint64_t seed;
    size_t rejoinAfter;  // 0: no rejoin
};

class ReplayOfLiveRound : public ReplayTableTest, public ::testing::WithParamInterface<LiveRound> {};

INSTANTIATE_TEST_SUITE_P(Rounds, ReplayOfLiveRound,
                         ::testing::Values(LiveRound{3, 0}, LiveRound{8, 0}, LiveRound{5, 30}));

TEST_P(ReplayOfLiveRound, EachStepShowsWhatTheLiveTableShowed) {
    ASSERT_NO_FATAL_FAILURE(RecordRound(GetParam().seed, GetParam().rejoinAfter));
    OpenReplay(transcript);
    const auto& messages = replay->Transcript().messages;
    ASSERT_GT(messages.size(), 50u);
    std::set<int> scenes;
    for (const auto& m : messages)
        if (m.kind == tuk::replay::TranscriptMessage::Kind::Scene) scenes.insert(m.line);
    EXPECT_EQ(scenes.size(), GetParam().rejoinAfter > 0 ? 2u : 1u);
    while (replay->Position() < replay->Count()) ASSERT_NO_FATAL_FAILURE(Forward());
    int compared = 0;
    for (const auto& [line, live] : seen) {
        auto it = replayed.find(line);
        ASSERT_NE(it, replayed.end()) << "line " << line << " raised no signal in the replay";
        // A scene message after a comeback finds a new client at the live table and the replay's
        // own going on: the seats agree once the host completed it (the next line's comparison).
        if (!scenes.count(line)) {
            EXPECT_EQ(it->second.shown, live.shown) << "at line " << line;
        }
        EXPECT_EQ(it->second.state, live.state) << "at line " << line;
        ++compared;
    }
    EXPECT_EQ(replayed.size(), seen.size());
    EXPECT_GT(compared, 50);
    EXPECT_GT(check.Checks(), 50u);
    EXPECT_TRUE(disagreements.empty())
        << disagreements.size()
        << " disagreements, the first: " << (disagreements.empty() ? "" : disagreements[0]);
    EXPECT_EQ(replay->Round(), 1);
}

// Back one message is the table the steps forward from the start reached there: at the start,
// early, mid-round, the last message.
TEST_F(ReplayTableTest, BackIsTheSameTableAsForwardFromTheStart) {
    ASSERT_NO_FATAL_FAILURE(RecordRound(3));
    ASSERT_NO_FATAL_FAILURE(OpenReplay(transcript));
    const size_t n = replay->Count();
    std::map<size_t, Seen> forward;
    forward[0] = {Shown(), State()};
    while (replay->Position() < n) {
        ASSERT_NO_FATAL_FAILURE(Forward());
        forward[replay->Position()] = {Shown(), State()};
    }
    for (size_t k : {size_t{0}, size_t{1}, size_t{5}, n / 2, n - 1}) {
        SCOPED_TRACE(fmt::format("back to {}", k));
        replay->JumpTo(k + 1);
        ASSERT_EQ(replay->Position(), k + 1);
        ASSERT_TRUE(replay->Back());
        ASSERT_EQ(replay->Position(), k);
        EXPECT_EQ(Shown(), forward[k].shown);
        EXPECT_EQ(State(), forward[k].state);
        EXPECT_FALSE(replay->Playing());
    }
    replay->JumpTo(0);
    EXPECT_FALSE(replay->Back()) << "nothing before the start";
    EXPECT_TRUE(disagreements.empty()) << (disagreements.empty() ? "" : disagreements[0]);
}

// A transcript that stops early is replayed as far as it goes, to its end without harm, and the
// bar says on which line it stopped.
struct Broken {
    const char* what;
    int keepLines;       // the recorded lines kept before the damage
    const char* damage;  // the line put after them ("" for a line cut in its middle)
    const char* why;     // in what the replay says
};

class BrokenTranscript : public ReplayTableTest, public ::testing::WithParamInterface<Broken> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenTranscript,
    ::testing::Values(
        Broken{"cut in a line", 40, "", "not JSON"},
        Broken{"not JSON", 30, "{\"kind\":\"game\",\"co", "not JSON"},
        Broken{"odd hex", 25, "{\"kind\":\"game\",\"code\":104,\"hex\":\"abc\"}", "odd number"},
        Broken{"bad digit", 25, "{\"kind\":\"game\",\"code\":104,\"hex\":\"zz\"}", "not a hex digit"},
        Broken{"unknown kind", 10, "{\"kind\":\"chat\"}", "unknown kind"},
        Broken{"code out of range", 10, "{\"kind\":\"game\",\"code\":70000,\"hex\":\"\"}", "not 0 to 65535"},
        Broken{"a short body", 20, "{\"kind\":\"game\",\"code\":104,\"hex\":\"01\"}", ""}),
    [](const ::testing::TestParamInfo<Broken>& i) {
        std::string name = i.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST_P(BrokenTranscript, ShowsWhatItCouldAndSaysWhereItStopped) {
    ASSERT_NO_FATAL_FAILURE(RecordRound(3));
    const Broken& b = GetParam();
    std::istringstream whole(transcript);
    std::string text, line;
    for (int i = 0; i < b.keepLines && std::getline(whole, line); ++i) text += line + "\n";
    std::getline(whole, line);
    text += *b.damage ? std::string(b.damage) + "\n" : line.substr(0, line.size() / 2);
    // What follows the damage is not read.
    if (*b.why) text += "\n" + line + "\n";
    ASSERT_NO_FATAL_FAILURE(OpenReplay(text));
    if (*b.why) {
        EXPECT_EQ(replay->Transcript().stoppedLine, b.keepLines + 1);
        EXPECT_NE(replay->Stopped().find(fmt::format("line {}: ", b.keepLines + 1)), std::string::npos)
            << replay->Stopped();
        EXPECT_NE(replay->Stopped().find(b.why), std::string::npos) << replay->Stopped();
        EXPECT_EQ(replay->Count(), static_cast<size_t>(b.keepLines - 1));  // less the setup
    } else {
        // A line that reads well but whose body is short: the client's trap takes it, the
        // replay goes on.
        EXPECT_EQ(replay->Stopped(), "");
        EXPECT_EQ(replay->Count(), static_cast<size_t>(b.keepLines));
    }
    replay->JumpTo(replay->Count());
    EXPECT_EQ(replay->Position(), replay->Count());
    EXPECT_FALSE(replay->Forward());
    replay->Step(1.0 / 60);
    auto* bar =
        dynamic_cast<engine::ui::Text*>(engine::findInRunningScene("replay_bar/replay_position_text"));
    ASSERT_NE(bar, nullptr);
    const std::string said = bar->getString();
    EXPECT_NE(said.find(fmt::format("消息 {}/{}", replay->Count(), replay->Count())), std::string::npos)
        << said;
    if (*b.why)
        EXPECT_NE(said.find(fmt::format("记录止于第{}行", b.keepLines + 1)), std::string::npos) << said;
    else
        EXPECT_EQ(said.find("记录止于"), std::string::npos) << said;
}

// The bar's keys and buttons work the replay; the keys it takes do not reach the table (Space
// would raise a hint), and the table's own buttons send nothing anywhere.
TEST_F(ReplayTableTest, KeysAndButtonsWorkTheReplay) {
    ASSERT_NO_FATAL_FAILURE(RecordRound(3));
    ASSERT_NO_FATAL_FAILURE(OpenReplay(transcript));
    auto& d = engine::Director::getInstance();
    auto press = [&](engine::KeyCode k) {
        d.keyPressed(k);
        d.keyReleased(k);
        replay->Step(1.0 / 60);
    };
    using K = engine::KeyCode;
    struct Case {
        std::vector<K> keys;
        size_t position;
        double speed;
        bool playing;
    };
    // Each from a paused replay at message 20, speed x1.
    const std::vector<Case> cases = {
        {{K::Right}, 21, 1, false},
        {{K::Left}, 19, 1, false},
        {{K::Home}, 0, 1, false},
        {{K::Up, K::Up}, 20, 4, false},
        {{K::Down, K::Down, K::Down}, 20, 0.5, false},
        {{K::Up, K::Up, K::Up, K::Up, K::Up}, 20, 8, false},
        {{K::Space}, 20, 1, true},
        {{K::Space, K::Space}, 21, 1, false},             // playing, the next message is given at once
        {{K::D9, K::Backspace, K::Right}, 21, 1, false},  // Backspace clears what was typed
    };
    for (const Case& c : cases) {
        replay->SetSpeed(1);
        replay->JumpTo(20);
        replay->Step(1.0 / 60);
        for (K k : c.keys) press(k);
        SCOPED_TRACE(fmt::format("case of {} keys to message {}", c.keys.size(), c.position));
        EXPECT_EQ(replay->Position(), c.position);
        EXPECT_EQ(replay->Speed(), c.speed);
        EXPECT_EQ(replay->Playing(), c.playing);
        replay->SetPlaying(false);
    }

    // Digits and R: to that round, just after its game start.
    replay->JumpTo(20);
    press(K::D1);
    press(K::R);
    EXPECT_EQ(replay->Round(), 1);
    EXPECT_EQ(replay->Transcript().messages[replay->Position() - 1].code, tuk::GameOpcode::SUB_S_GAME_START);

    // Digits and Enter: to that play of the round.
    replay->JumpTo(20);
    press(K::D7);
    press(K::Enter);
    EXPECT_EQ(replay->Play(), 7);
    EXPECT_EQ(replay->Transcript().messages[replay->Position() - 1].code, tuk::GameOpcode::SUB_S_OUT_CARD);

    // The buttons, as a person clicks them.
    struct Click {
        const char* button;
        size_t position;
    };
    for (const Click& c :
         {Click{"replay_forward_btn", 21}, Click{"replay_back_btn", 19}, Click{"replay_start_btn", 0}}) {
        replay->JumpTo(20);
        replay->Step(1.0 / 60);
        engine::Node* b = engine::findInRunningScene(c.button);
        ASSERT_NE(b, nullptr) << c.button;
        Tap(*b);
        replay->Step(1.0 / 60);
        EXPECT_EQ(replay->Position(), c.position) << c.button;
    }

    // Space is the replay's: on the user's own turn no hint is raised in the hand.
    size_t turn = 0;
    for (size_t k = 1; k < replay->Count() && !turn; ++k) {
        replay->JumpTo(k);
        const GameClient& c = *replay->Client();
        if (c._TurnOutChairId == c.MySelfChairId() && engine::findInRunningScene("prompt_card_btn") &&
            engine::findInRunningScene("prompt_card_btn")->isVisibleInTree())
            turn = k;
    }
    ASSERT_GT(turn, 0u) << "the user never had a turn";
    press(K::Space);
    auto* hand = dynamic_cast<host::CardView*>(engine::findInRunningScene("hand_cards"));
    ASSERT_NE(hand, nullptr);
    EXPECT_EQ(hand->getShootedCardCount(), 0);
    EXPECT_TRUE(replay->Playing());
}

}  // namespace
