// The hall keeping its users' record: each round's end is in the file as soon as the hall has
// settled it (another connection reads it while the hall still runs), a new hall on the same file
// gives returning users and bots their figures, a flight is on record, and a store that fails
// leaves the hall playing with the old figures on file.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "host_local/RecordTestSupport.h"
#include "local/LocalHall.h"
#include "local/SqliteUserStore.h"

namespace {

using host::GameUserInfo;
using host::UserId;
using host::local::LocalHall;
using host::local::RoomConfig;
using host::local::SqliteUserStore;
using host::local::UserRecord;
using recordtest::ErrorWatch;
using recordtest::Folder;

const host::local::BotConfig kQuick{.thinkMs = 0, .thinkJitterMs = 0, .readyMs = 0, .seed = 0};

GameUserInfo Player(UserId id, int64_t score = 500) {
    GameUserInfo u;
    u.id = id;
    u.nickName = fmt::format("p{}", id);
    u.faceId = static_cast<int>(id);
    u.score = score;
    u.wealth = score;
    return u;
}

// A hall of one table whose five chairs are bots 1 to 5.
struct BotHall {
    explicit BotHall(SqliteUserStore* store, int64_t score = 500) : hall(OneTable()) {
        hall.SetUserStore(store);
        for (UserId id = 1; id <= 5; ++id) {
            EXPECT_EQ(hall.AddBot(Player(id, score), kQuick), id);
            EXPECT_EQ(hall.SeatUser(id, 0, static_cast<host::ChairId>(id - 1)),
                      host::SitDownResult::SIT_DOWN_ERR_SUCCESS);
        }
    }
    static RoomConfig OneTable() {
        RoomConfig c = RoomConfig::Ordinary();
        c.tableCount = 1;
        c.server.seed = 11;
        return c;
    }
    // Ticks until `rounds` rounds in all have ended (or a bound on hall time passes).
    bool PlayUntil(uint64_t rounds) {
        for (int i = 0; i < 40000 && hall.GetStats().roundsEnded < rounds; ++i) hall.Tick(0.05);
        return hall.GetStats().roundsEnded >= rounds;
    }
    bool PlayUntilPlaying() {
        for (int i = 0; i < 2000 && !hall.IsTablePlaying(0); ++i) hall.Tick(0.05);
        return hall.IsTablePlaying(0);
    }
    LocalHall hall;
};

// The hall's figures of a user, as the record writes them.
UserRecord Figures(const GameUserInfo& u) {
    UserRecord r;
    r.id = u.id;
    r.score = u.score;
    r.wealth = u.wealth;
    r.wonRounds = u.winRound;
    r.lostRounds = u.lostRound;
    return r;
}
UserRecord Figures(const UserRecord& s) {
    UserRecord r;
    r.id = s.id;
    r.score = s.score;
    r.wealth = s.wealth;
    r.wonRounds = s.wonRounds;
    r.lostRounds = s.lostRounds;
    return r;
}

struct HallRecord : ::testing::Test {
    Folder folder;
    std::string path = folder / SqliteUserStore::kFileName;
};

TEST_F(HallRecord, ARoundsEndIsOnFileAtOnceAndANewHallShowsTheSameFigures) {
    auto store = SqliteUserStore::Open(path);
    ASSERT_NE(store, nullptr);
    std::vector<GameUserInfo> settled;
    {
        BotHall h(store.get());
        // Entered as they came.
        EXPECT_EQ(store->List().size(), 5u);
        EXPECT_EQ(store->FindById(3)->score, 500);
        // Read through another connection the moment the hall has settled the round: what a
        // program killed right after would leave on disk.
        std::vector<UserRecord> onFile;
        h.hall.SetRoundListener([&](host::TableId, const server::RoundResult&) {
            if (onFile.empty()) onFile = SqliteUserStore::Open(path)->List();
        });
        ASSERT_TRUE(h.PlayUntil(1));
        ASSERT_EQ(onFile.size(), 5u);
        int64_t moved = 0;
        for (const UserRecord& r : onFile) {
            const GameUserInfo* u = h.hall.FindUser(r.id);
            ASSERT_NE(u, nullptr);
            EXPECT_EQ(Figures(r), Figures(*u)) << r.id;
            EXPECT_EQ(r.rounds, 1u);
            moved += r.score - 500 < 0 ? 500 - r.score : r.score - 500;
        }
        EXPECT_GT(moved, 0) << "a scored round moves someone's score";
        for (UserId id = 1; id <= 5; ++id) settled.push_back(*h.hall.FindUser(id));
    }
    store.reset();

    // The next start: the same file, a new hall, users entered with other figures.
    store = SqliteUserStore::Open(path);
    LocalHall next(BotHall::OneTable());
    next.SetUserStore(store.get());
    for (const GameUserInfo& before : settled) {
        GameUserInfo fresh = Player(before.id, 0);
        fresh.nickName = "renamed";
        ASSERT_TRUE(next.AddUser(fresh));
        const GameUserInfo* u = next.FindUser(before.id);
        EXPECT_EQ(Figures(*u), Figures(before)) << before.id;
        EXPECT_EQ(u->nickName, before.nickName) << "a returning user keeps its recorded name";
        EXPECT_EQ(u->faceId, before.faceId);
    }
    EXPECT_EQ(store->List().size(), 5u);
}

TEST_F(HallRecord, UsersAlreadyInTheRoomTakeTheirRecordWhenTheStoreIsSet) {
    auto store = SqliteUserStore::Open(path);
    UserRecord known;
    known.id = 1;
    known.nickName = "known";
    known.score = 4321;
    known.wealth = 77;
    known.rounds = 8;
    known.fledRounds = 2;
    ASSERT_TRUE(store->Create(known));
    LocalHall hall(BotHall::OneTable());
    ASSERT_TRUE(hall.AddUser(Player(1)));
    ASSERT_TRUE(hall.AddUser(Player(2)));
    EXPECT_EQ(hall.FindUser(1)->score, 500);
    hall.SetUserStore(store.get());
    EXPECT_EQ(hall.FindUser(1)->nickName, "known");
    EXPECT_EQ(hall.FindUser(1)->score, 4321);
    EXPECT_EQ(hall.FindUser(1)->wealth, 77);
    EXPECT_DOUBLE_EQ(hall.FindUser(1)->fleeRate, 25.0);
    // The one not on record is entered as it is.
    ASSERT_TRUE(store->FindById(2));
    EXPECT_EQ(store->FindById(2)->nickName, "p2");
    EXPECT_EQ(store->FindById(2)->roomCards, host::local::kNewUserRoomCards);
}

TEST_F(HallRecord, AFlightIsOnRecordWithTheRoundItEnded) {
    auto store = SqliteUserStore::Open(path);
    {
        BotHall h(store.get());
        ASSERT_TRUE(h.PlayUntilPlaying());
        ASSERT_TRUE(h.hall.BotLeave(2));
        ASSERT_TRUE(h.PlayUntil(1));
    }
    const auto fled = store->FindById(2);
    ASSERT_TRUE(fled);
    EXPECT_EQ(fled->rounds, 1u);
    EXPECT_EQ(fled->fledRounds, 1u);
    EXPECT_DOUBLE_EQ(fled->FleeRate(), 100.0);
    EXPECT_LT(fled->score, 500) << "the leaver pays";
    for (UserId id : {1u, 3u, 4u, 5u}) {
        EXPECT_EQ(store->FindById(id)->fledRounds, 0u) << id;
        EXPECT_GT(store->FindById(id)->score, 500) << id;
    }
    // Back in a new hall, its flee rate is the recorded one.
    LocalHall next(BotHall::OneTable());
    next.SetUserStore(store.get());
    ASSERT_TRUE(next.AddUser(Player(2)));
    EXPECT_DOUBLE_EQ(next.FindUser(2)->fleeRate, 100.0);
}

TEST_F(HallRecord, AStoreThatFailsLeavesTheHallPlayingAndTheOldFiguresOnFile) {
    auto store = SqliteUserStore::Open(path);
    BotHall h(store.get());
    const auto entered = store->List();
    ASSERT_EQ(entered.size(), 5u);
    store->Close();
    ErrorWatch errors;
    ASSERT_TRUE(h.PlayUntil(2));
    // The hall settled both rounds itself: four of the five chairs win or lose in each.
    uint32_t decided = 0;
    for (UserId id = 1; id <= 5; ++id)
        decided += h.hall.FindUser(id)->winRound + h.hall.FindUser(id)->lostRound;
    EXPECT_EQ(decided, 8u);
    EXPECT_GE(errors.count(), 2u) << "each unrecorded round's end is logged";
    store.reset();
    EXPECT_EQ(SqliteUserStore::Open(path)->List(), entered);
}

}  // namespace
