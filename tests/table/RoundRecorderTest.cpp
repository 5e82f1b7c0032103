// The rounds a table's server sends, written one file a round: the names a person finds a round
// by (and that no nickname turns into a path), the file's lines (what the person's seat received
// from the round's start to its end, the same lines the client's own transcript holds), and a
// folder that cannot be written (logged once, the room plays on).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ErrorLines.h"
#include "TableFixture.h"
#include "engine/FileUtils.h"
#include "engine/NodePath.h"
#include "engine/Text.h"
#include "sim/HeadlessTable.h"
#include "table/ReplayTable.h"
#include "table/RoundRecorder.h"
#include "tuk/models/GameClient.h"
#include "tuk/replay/Replay.h"
#include "wire/GameOpcode.h"

namespace {

using tuk::table::RoundRecorder;

struct NickCase {
    const char* nick;
    const char* safe;
};

TEST(RoundRecorderNames, NicknamesAreReducedToSafeCharacters) {
    const NickCase cases[] = {
        {"alice", "alice"},
        {"Bot_1", "Bot_1"},
        {"../../etc/passwd", "etc_passwd"},
        {"a/b\\c", "a_b_c"},
        {"..", "player"},
        {".hidden", "hidden"},
        {"", "player"},
        {"小明", "player"},
        {"小明abc", "abc"},
        {"ab小明cd", "ab_cd"},
        {"a b\tc\nd", "a_b_c_d"},
        {"name:with*odd?chars|<>\"", "name_with_odd_ch"},
        {"averyveryverylongnickname", "averyveryverylon"},
        {"trailing...", "trailing"},
    };
    for (const auto& c : cases) EXPECT_EQ(RoundRecorder::SafeNick(c.nick), c.safe) << c.nick;
}

TEST(RoundRecorderNames, AFileNameTellsTimeRoomTableAndPlayers) {
    // 2027-01-04 08:15:02 UTC.
    const std::time_t t = 1799050502;
    EXPECT_EQ(RoundRecorder::FileName(t, "ordinary", 3, {"alice", "bob", "Bot1", "Bot2", "Bot3"}),
              "2027-01-04T08-15-02_ordinary-t3_alice-bob-Bot1-Bot2-Bot3.jsonl");
    const std::string nasty =
        RoundRecorder::FileName(t, "box418305", 0, {"../x", "a/b", std::string(300, 'z'), "小明"});
    EXPECT_EQ(nasty, "2027-01-04T08-15-02_box418305-t0_x-a_b-zzzzzzzzzzzzzzzz-player.jsonl");
    for (const char* bad : {"/", "..", "\\"}) EXPECT_EQ(nasty.find(bad), std::string::npos) << bad;
}

class RoundRecorderTest : public tabletest::TableFixture {
protected:
    std::filesystem::path Dir() const { return _tmp / "rounds"; }
    std::vector<std::filesystem::path> Files() const {
        std::vector<std::filesystem::path> out;
        if (!std::filesystem::exists(Dir())) return out;
        for (const auto& e : std::filesystem::directory_iterator(Dir())) out.push_back(e.path());
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::vector<std::string> Lines(std::istream& in) {
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }
};

// Two rounds at a table with one person: two files, each what the person's seat was sent from the
// round's game start to its end, as the client's own transcript has it, and each replays whole.
TEST_F(RoundRecorderTest, EachRoundIsWhatThePersonsSeatReceived) {
    tuk::sim::SimOptions o;
    o.seed = 4;
    tuk::sim::HeadlessTable live(o);
    std::ostringstream client;
    live.Record(&client);
    std::time_t clock = 1799050502;
    RoundRecorder::Attach(live.Hall(),
                          {.dir = Dir().string(),
                           .room = "ordinary",
                           .isPerson = [](host::UserId id) { return id == tuk::sim::HeadlessTable::kUserId; },
                           .clock = [&clock] { return clock++; }});
    ASSERT_TRUE(live.PlayRounds(2)) << live.StopReason();
    const auto files = Files();
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].filename().string(), "2027-01-04T08-15-02_ordinary-t0_me-Bot1-Bot2-Bot3-Bot4.jsonl");
    EXPECT_EQ(files[1].filename().string(), "2027-01-04T08-15-03_ordinary-t0_me-Bot1-Bot2-Bot3-Bot4.jsonl");

    // The client's own lines of each round, from its game start to its end.
    std::istringstream whole(client.str());
    const std::vector<std::string> got = Lines(whole);
    std::vector<std::vector<std::string>> rounds;
    for (const auto& l : got) {
        if (l.find("\"code\":100,") != std::string::npos) rounds.emplace_back();
        if (!rounds.empty() && rounds.back().size() < 100000) rounds.back().push_back(l);
        if (l.find("\"code\":105,") != std::string::npos && !rounds.empty()) rounds.back().push_back("end");
    }
    ASSERT_GE(rounds.size(), 2u);
    for (size_t r = 0; r < 2; ++r) {
        SCOPED_TRACE(files[r].string());
        std::ifstream in(files[r]);
        const std::vector<std::string> lines = Lines(in);
        ASSERT_GT(lines.size(), 3u);
        std::vector<std::string> want(rounds[r].begin(),
                                      std::find(rounds[r].begin(), rounds[r].end(), "end"));
        // The setup, the seat's last scene message, then the round.
        EXPECT_NE(lines[0].find("\"kind\":\"setup\""), std::string::npos);
        EXPECT_NE(lines[1].find("\"kind\":\"scene\""), std::string::npos);
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), want);

        std::ifstream again(files[r]);
        const tuk::replay::Transcript t = tuk::replay::ReadTranscript(again);
        EXPECT_EQ(t.stopped, "");
        EXPECT_EQ(t.Rounds(), 1);
        EXPECT_EQ(t.setup.myChair, live.Hall().FindUser(tuk::sim::HeadlessTable::kUserId)->chairId);
        EXPECT_TRUE(t.setup.playing);
        ASSERT_EQ(t.setup.users.size(), 5u);
        EXPECT_EQ(t.setup.users[0].nick, "me");
    }
}

// A table of bots alone is not written; a folder that cannot be made is logged once and the
// room plays its rounds.
TEST_F(RoundRecorderTest, NoPersonNoFileAndAFailureIsLoggedOnce) {
    struct Case {
        const char* what;
        bool person;
        bool blocked;  // the folder's place is taken by a file
        size_t files;
        size_t errors;
    };
    for (const Case& c : {Case{"a person", true, false, 2, 0}, Case{"bots alone", false, false, 0, 0},
                          Case{"blocked", true, true, 0, 1}}) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(Dir());
        std::filesystem::create_directories(_tmp);
        if (c.blocked) std::ofstream(Dir()) << "a file";
        testsupport::ErrorWatch errors;
        tuk::sim::SimOptions o;
        o.seed = 4;
        tuk::sim::HeadlessTable live(o);
        RoundRecorder::Attach(live.Hall(),
                              {.dir = Dir().string(), .room = "ordinary", .isPerson = [&c](host::UserId id) {
                                   return c.person && id == tuk::sim::HeadlessTable::kUserId;
                               }});
        ASSERT_TRUE(live.PlayRounds(2)) << live.StopReason();
        EXPECT_EQ(c.blocked ? 0 : Files().size(), c.files);
        EXPECT_EQ(errors.count(), c.errors);
        if (c.errors) {
            EXPECT_NE(errors.sink->lines[0].find("cannot be written"), std::string::npos)
                << errors.sink->lines[0];
        }
    }
}

// Rounds under way at several tables when the folder fails: one line in the log for them all.
TEST_F(RoundRecorderTest, RoundsUnderWayFailOnceInTheLog) {
    std::filesystem::create_directories(_tmp);
    std::ofstream(Dir()) << "a file";
    tuk::sim::SimOptions o;
    tuk::sim::HeadlessTable live(o);
    for (int i = 0;
         i < 200 && live.Hall().GetUserTable(tuk::sim::HeadlessTable::kUserId) == host::kInvalidTableId; ++i)
        live.Step();
    const host::TableId table = live.Hall().GetUserTable(tuk::sim::HeadlessTable::kUserId);
    ASSERT_NE(table, host::kInvalidTableId);
    auto failed = std::make_shared<bool>(false);
    auto options = [&] {
        return RoundRecorder::Options{
            .dir = Dir().string(),
            .room = "ordinary",
            .isPerson = [](host::UserId id) { return id == tuk::sim::HeadlessTable::kUserId; },
            .failed = failed};
    };
    RoundRecorder a(live.Hall(), options()), b(live.Hall(), options());
    const auto start = host::ServerPacket::FromBytes(tuk::GameOpcode::SUB_S_GAME_START, {});
    const auto end = host::ServerPacket::FromBytes(tuk::GameOpcode::SUB_S_GAME_END, {});
    testsupport::ErrorWatch errors;
    for (RoundRecorder* r : {&a, &b}) r->OnMessage(table, host::kInvalidChairId, -1, start);
    for (RoundRecorder* r : {&a, &b}) r->OnMessage(table, host::kInvalidChairId, -1, end);
    EXPECT_TRUE(*failed);
    EXPECT_EQ(errors.count(), 1u);
    EXPECT_EQ(a.Written() + b.Written(), 0);
}

// "Save this round" in the result's details writes the round into the profile, says where, and
// the file is the round whole: it reads to its end and replays to the round's end.
TEST_F(RoundRecorderTest, SaveThisRoundWritesTheRoundIntoTheProfile) {
    tuk::sim::SimOptions o;
    o.seed = 6;
    auto live = std::make_unique<tuk::sim::HeadlessTable>(o);
    ASSERT_TRUE(live->PlayRounds(1)) << live->StopReason();
    engine::Node* info = nullptr;
    for (int i = 0; i < 300 && !(info && info->isVisibleInTree()); ++i) {
        live->Table().Step(1.0 / 60);
        info = engine::findInRunningScene("result_info_img");
    }
    ASSERT_TRUE(info && info->isVisibleInTree()) << "no result dialog";
    Tap(*info);
    live->Table().Step(1.0 / 60);
    engine::Node* save = engine::findInRunningScene("save_round_btn");
    ASSERT_TRUE(save && save->isVisibleInTree());
    Tap(*save);
    live->Table().Step(1.0 / 60);
    auto* said = dynamic_cast<engine::ui::Text*>(engine::findInRunningScene("msgbox_text"));
    ASSERT_NE(said, nullptr);
    std::string text = said->getString();
    // The box breaks its lines (where a space was, it is gone).
    std::erase(text, '\n');
    std::erase(text, ' ');
    const std::string said0 = "本局已保存到rounds/";
    ASSERT_EQ(text.rfind(said0, 0), 0u) << text;
    const std::string path = engine::FileUtils::instance().writablePath() + text.substr(said0.size() - 7);
    EXPECT_NE(path.find("_ordinary-t0_me-Bot1-Bot2-Bot3-Bot4.jsonl"), std::string::npos) << path;
    live.reset();

    std::ifstream in(path);
    ASSERT_TRUE(in) << path;
    tuk::replay::Transcript t = tuk::replay::ReadTranscript(in);
    EXPECT_EQ(t.stopped, "");
    EXPECT_EQ(t.Rounds(), 1);
    ASSERT_FALSE(t.messages.empty());
    EXPECT_EQ(t.messages.back().code, tuk::GameOpcode::SUB_S_GAME_END);

    // Replayed, the round ends as it ended; a replay keeps no rounds: its result has no button.
    tuk::table::ReplayTable replay(std::move(t));
    replay.Start();
    for (int i = 0; i < 600 && !replay.Ready(); ++i) replay.Step(1.0 / 60);
    replay.JumpTo(replay.Count());
    ASSERT_EQ(replay.Position(), replay.Count());
    ASSERT_NE(replay.Client(), nullptr);
    EXPECT_TRUE(replay.Client()->_IsRoundOver);
    replay.Advance(3);
    EXPECT_NE(engine::findInRunningScene("result_info_img"), nullptr);
    EXPECT_EQ(engine::findInRunningScene("save_round_btn"), nullptr);
}

}  // namespace
