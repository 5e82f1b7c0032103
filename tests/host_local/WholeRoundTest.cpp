// Whole rounds headless: the hall, its servers, four bots and the user's real client over many
// seeds in the three kinds of room, with the invariants a round must keep, both with the views
// (the user's seat played by taps, the table shown checked after every message) and with the
// client alone; and a user whose link drops mid-round and who comes back to the same table
// through the scene message.
#include <gtest/gtest.h>

#include "ErrorLines.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <sstream>

#include "engine/Director.h"
#include "host/MessageBoxLayer.h"
#include "rules/GameShare.h"
#include "sim/HeadlessTable.h"
#include "tuk/common/GameBaseController.h"
#include "tuk/models/GameClient.h"

namespace {

using host::local::RoomKind;
using tuk::GameClient;
using tuk::sim::HeadlessTable;

using testsupport::ErrorWatch;

// The server's state at the moment each message for the user left it, in order; popped as the
// client finishes handling each message, and compared with what the client made of it.
class Mirror {
public:
    explicit Mirror(HeadlessTable& t) : _t(t) {
        t.Hall().SetServerTap([this](host::TableId table, host::ChairId to, int, const host::ServerPacket&) {
            if (table != _t.Hall().GetUserTable(HeadlessTable::kUserId) || !_open) return;
            const auto* me = _t.Hall().FindUser(HeadlessTable::kUserId);
            if (to != host::kInvalidChairId && to != me->chairId) return;
            _sent.push_back(_t.Hall().GetServer(table)->Round());
        });
        Hook();
    }
    void Hook() {
        _t.SetSignalObserver([this](int id, const tuk::SignalArgs&) { Check(id); });
    }
    // While the link is down nothing reaches the user.
    void SetOpen(bool open) {
        _open = open;
        _sent.clear();
    }
    int checked = 0;
    int sceneChecks = 0;
    std::vector<std::string> faults;

private:
    void Fault(const std::string& what) {
        if (faults.size() < 20) faults.push_back(what);
    }
    void Check(int signal) {
        if (!_open) return;  // the old client finishing what was already on its link
        if (_sent.empty()) return Fault("a message the server never sent");
        const server::RoundState s = _sent.front();
        _sent.pop_front();
        if (signal != GameClient::SIG_EVENT_OUT_CARD && signal != GameClient::SIG_EVENT_FRAME_INIT &&
            signal != GameClient::SIG_EVENT_GAME_PLAY)
            return;
        if (signal == GameClient::SIG_EVENT_FRAME_INIT) ++sceneChecks;
        if (s.scene != tuk::GameShare::GAME_SCENE_PLAY) return;
        ++checked;
        GameClient& c = _t.Client();
        const uint16_t me = c.MySelfChairId();
        for (int ch = 0; ch < 5; ++ch) {
            if (c._LeftCardNum[ch] != static_cast<int>(s.hands[ch].size()))
                Fault("count of chair " + std::to_string(ch));
            // The server gives the last place with the play that ends the round; the client
            // gives it with the game end that follows.
            const bool placed = s.places[ch] != 0 && !(s.placedCount == 5 && !s.hands[ch].empty());
            if (c._MapRanking[ch].has_value() != placed || (placed && *c._MapRanking[ch] != s.places[ch]))
                Fault("place of chair " + std::to_string(ch) + ": client " +
                      std::to_string(c._MapRanking[ch].value_or(0)) + " server " +
                      std::to_string(s.places[ch]) + " placed " + std::to_string(s.placedCount));
        }
        if (me < 5) {
            auto a = c._HandCards[me], b = s.hands[me];
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            if (!std::equal(a.begin(), a.end(), b.begin(), b.end())) Fault("the user's hand");
        }
        if (c._TurnOutChairId != s.turn) Fault("turn");
        if (c._TurnWinChairId != s.winner) Fault("circle winner");
        // The client learns the leader when a circle closes; through the round's first circle it
        // has none (a game-play message names only the banker to act).
        const bool leaderKnown = !(s.circleIndex == 0 && c._TurnFirstChairId == 0xFFFF);
        if (leaderKnown && c._TurnFirstChairId != s.leader)
            Fault("circle leader: client " + std::to_string(c._TurnFirstChairId) + " server " +
                  std::to_string(s.leader) + " circle " + std::to_string(s.circleIndex) + " signal " +
                  std::to_string(signal));
        if (c._BankerChairId != s.banker) Fault("banker");
        if (s.winner < 5) {
            auto a = c._OutCards[s.winner], b = s.circlePlays[s.winner];
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            if (!std::equal(a.begin(), a.end(), b.begin(), b.end())) Fault("the winning play");
        }
    }

    HeadlessTable& _t;
    bool _open = true;
    std::deque<server::RoundState> _sent;
};

struct RoomCase {
    RoomKind room;
    bool views;
    const char* name;
};

class WholeRounds : public ::testing::TestWithParam<RoomCase> {
protected:
    void SetUp() override { engine::Director::resetInstance(); }
    void TearDown() override { engine::Director::resetInstance(); }
};

TEST_P(WholeRounds, EveryRoundEndsWithEachPlaceOnceAndTheClientAgreeingWithTheServer) {
    ErrorWatch errors;
    for (uint64_t seed : {1u, 2u, 3u, 17u, 4242u}) {
        SCOPED_TRACE(seed);
        tuk::sim::SimOptions o;
        o.room = GetParam().room;
        o.views = GetParam().views;
        o.seed = seed;
        o.boxRounds = 40;
        o.bots.thinkMs = static_cast<uint32_t>(seed % 3) * 100;  // some bots think, some do not
        HeadlessTable table(o);
        Mirror mirror(table);
        int rounds = 0, shown = 0;
        ASSERT_TRUE(table.PlayRounds(40, [&](const tuk::sim::RoundLine& line) {
            ++rounds;
            const auto& r = line.result;
            EXPECT_EQ(r.endReason, host::GER_NORMAL);
            EXPECT_TRUE(line.clientAgrees) << "round " << line.index;
            std::array<uint8_t, 5> places = r.places;
            std::sort(places.begin(), places.end());
            EXPECT_EQ(places, (std::array<uint8_t, 5>{1, 2, 3, 4, 5})) << "round " << line.index;
            int32_t sum = 0;
            for (int32_t s : r.scores) sum += s;
            EXPECT_EQ(sum, 0);
            EXPECT_LT(r.banker, 5);
            EXPECT_LT(r.black5Holder, 5);
            shown += r.black5Shown ? 1 : 0;
        })) << table.StopReason();
        EXPECT_EQ(rounds, 40);
        EXPECT_EQ(table.Disagreements(), 0u);
        // With views the table shown was checked after every message (no disagreement above).
        if (GetParam().views) {
            EXPECT_GT(table.ViewChecks(), 40u * 50);
        }
        EXPECT_GT(mirror.checked, 40 * 20);
        EXPECT_TRUE(mirror.faults.empty()) << mirror.faults.front();
        // Every card dealt was played once: the server refused nothing.
        EXPECT_EQ(table.Hall().GetServer(0)->RefusedCount(), 0u);
        EXPECT_EQ(table.Hall().GetStats().droppedRequests, 0u);
        const auto* me = table.Hall().FindUser(HeadlessTable::kUserId);
        EXPECT_EQ(me->winRound + me->lostRound <= 40u, true);
    }
    EXPECT_EQ(errors.count(), 0u) << (errors.sink->lines.empty() ? "" : errors.sink->lines.front());
}

INSTANTIATE_TEST_SUITE_P(Rooms, WholeRounds,
                         ::testing::Values(RoomCase{RoomKind::ORDINARY, true, "ordinary"},
                                           RoomCase{RoomKind::MATCH, true, "match"},
                                           RoomCase{RoomKind::BOX, true, "box"},
                                           RoomCase{RoomKind::ORDINARY, false, "ordinary_no_views"},
                                           RoomCase{RoomKind::MATCH, false, "match_no_views"},
                                           RoomCase{RoomKind::BOX, false, "box_no_views"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WholeRoundsBox, TheBoxIsDismissedAfterItsRoundsAndTheUserIsToldWithAnEndingNotice) {
    engine::Director::resetInstance();
    host::MessageBoxRecorder boxes;
    host::ScopedHostService<host::MessageBoxPresenter> install(boxes);
    tuk::sim::SimOptions o;
    o.room = RoomKind::BOX;
    o.boxRounds = 3;
    o.views = false;  // the notice is answered here, by hand, not by the user's tap
    HeadlessTable table(o);
    testsupport::ErrorWatch warnings(spdlog::level::warn);
    ASSERT_TRUE(table.PlayRounds(3));
    for (int i = 0; i < 10; ++i) table.Step();
    EXPECT_EQ(table.Hall().GetBoxRoundsPlayed(), 3u);
    // The bots do not get ready for a fourth round that will never come.
    for (const std::string& line : warnings.sink->lines) ADD_FAILURE() << line;
    ASSERT_NE(boxes.last(), nullptr);
    EXPECT_EQ(boxes.last()->getText(), "");  // a box that played out has no text of its own
    EXPECT_TRUE(table.Controller()._IsShowMessageBox);
    // The user has left the box, but the game ends only when the notice is confirmed.
    EXPECT_EQ(table.Hall().GetUserTable(HeadlessTable::kUserId), host::kInvalidTableId);
    EXPECT_EQ(table.Runtime().GetExitCount(), 0);
    boxes.answerLast(host::MSGBOX_RESULT_OK);
    EXPECT_EQ(table.Runtime().GetExitCount(), 1);
    engine::Director::resetInstance();
}

TEST(WholeRoundsRejoin, AUserWhoseLinkDropsMidRoundGetsTheSameTableBackThroughTheSceneMessage) {
    ErrorWatch errors;
    for (uint64_t seed : {5u, 6u, 7u}) {
        SCOPED_TRACE(seed);
        engine::Director::resetInstance();
        host::MessageBoxRecorder boxes;
        host::ScopedHostService<host::MessageBoxPresenter> install(boxes);
        tuk::sim::SimOptions o;
        o.seed = seed;
        o.bots.thinkMs = 200;
        o.views = false;  // the client is read at once after the rejoin, before any scene is built
        HeadlessTable table(o);
        Mirror mirror(table);
        ASSERT_TRUE(table.PlayRounds(1));
        // Into the next round's play.
        auto inPlay = [&] {
            const auto& r = table.Hall().GetServer(0)->Round();
            return r.roundIndex == 2 && r.scene == tuk::GameShare::GAME_SCENE_PLAY && r.circleIndex >= 2;
        };
        for (int i = 0; i < 2000 && !inPlay(); ++i) table.Step();
        ASSERT_EQ(table.Hall().GetServer(0)->Round().scene, tuk::GameShare::GAME_SCENE_PLAY);
        mirror.SetOpen(false);
        table.DropLink();
        for (int i = 0; i < 40; ++i) table.Step();  // two seconds offline
        EXPECT_TRUE(table.Hall().FindUser(HeadlessTable::kUserId)->offline);
        mirror.SetOpen(true);
        table.Rejoin();
        mirror.Hook();
        const int before = mirror.sceneChecks;
        // The new client asks; the scene comes back two ticks later.
        for (int i = 0; i < 4; ++i) table.Step();
        EXPECT_EQ(mirror.sceneChecks, before + 1);
        EXPECT_EQ(table.Client().GetGameScene(), tuk::GameShare::GAME_SCENE_PLAY);
        EXPECT_TRUE(mirror.faults.empty()) << mirror.faults.front();
        // And the round goes on to its end with the user playing again.
        ASSERT_TRUE(table.PlayRounds(2)) << table.StopReason();
        EXPECT_TRUE(mirror.faults.empty()) << mirror.faults.front();
        EXPECT_EQ(table.Disagreements(), 0u);
        EXPECT_FALSE(table.Client()._Delegated[table.Client().MySelfChairId()]);
        // The old client was told once that its link had closed.
        ASSERT_FALSE(boxes.shown().empty());
        EXPECT_EQ(boxes.shown().front()->getText(), "网络断开连接!");
    }
    engine::Director::resetInstance();
    EXPECT_EQ(errors.count(), 0u) << (errors.sink->lines.empty() ? "" : errors.sink->lines.front());
}

TEST(WholeRoundsRecord, TheTranscriptStartsWithTheSetupAndCarriesEveryMessageTheUserReceived) {
    engine::Director::resetInstance();
    std::ostringstream out;
    HeadlessTable table(tuk::sim::SimOptions{});
    table.Record(&out);
    ASSERT_TRUE(table.PlayRounds(2));
    std::istringstream in(out.str());
    std::string line;
    int lines = 0, games = 0, ends = 0, users = 0;
    while (std::getline(in, line)) {
        if (lines++ == 0) {
            EXPECT_EQ(line.rfind(R"({"kind":"setup","myChair":)", 0), 0u) << line;
        }
        if (line.find(R"("kind":"game")") != std::string::npos) ++games;
        if (line.find(R"("code":105,)") != std::string::npos) ++ends;
        if (line.find(R"("kind":"user")") != std::string::npos) ++users;
    }
    EXPECT_EQ(ends, 2);
    EXPECT_GT(games, 2 * 30);
    EXPECT_GE(users, 3);  // playing, seated, playing
    engine::Director::resetInstance();
}

}  // namespace
