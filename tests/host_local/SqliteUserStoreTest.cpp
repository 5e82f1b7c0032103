// The users' record in its SQLite file: what is written is there after the file is opened again,
// a round's end is written whole or not at all, a file that is not a record of ours is set aside
// (never overwritten) and a fresh one started, and nicknames are kept exactly as given.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>

#include "host/local/SqliteUserStore.h"
#include "host_local/RecordTestSupport.h"

namespace {

using host::local::kNewUserRoomCards;
using host::local::SqliteUserStore;
using host::local::UserRecord;
using recordtest::Boxes;
using recordtest::ErrorWatch;
using recordtest::Folder;
using recordtest::RawDb;
namespace fs = std::filesystem;

UserRecord Someone(host::UserId id, std::string nick, int64_t score = 1000) {
    UserRecord r;
    r.id = id;
    r.nickName = std::move(nick);
    r.faceId = static_cast<int>(id % 10);
    r.score = score;
    r.wealth = score + 5;
    return r;
}

// The same player after a round: new figures, and (to show they are not taken) another name,
// face and room cards.
UserRecord AfterRound(UserRecord r, int32_t delta, bool fled = false) {
    r.score += delta;
    r.wealth += delta;
    if (delta > 0) ++r.wonRounds;
    if (delta < 0) ++r.lostRounds;
    ++r.rounds;
    if (fled) ++r.fledRounds;
    r.nickName += "-renamed";
    r.faceId += 1;
    r.roomCards = 99;
    return r;
}

struct Record : ::testing::Test {
    Folder folder;
    std::string path = folder / SqliteUserStore::kFileName;
    std::unique_ptr<SqliteUserStore> Open() {
        auto store = SqliteUserStore::Open(path);
        EXPECT_NE(store, nullptr);
        return store;
    }
};

TEST_F(Record, WhatIsWrittenIsThereWhenTheFileIsOpenedAgain) {
    const UserRecord me = Someone(1, "me");
    const UserRecord bot = Someone(1000000, "Bot1", 200);
    {
        auto store = Open();
        ASSERT_TRUE(store->Create(me));
        ASSERT_TRUE(store->Create(bot));
        EXPECT_FALSE(store->Create(Someone(1, "someone else"))) << "an id is entered once";
        EXPECT_FALSE(store->Create(Someone(0, "nobody"))) << "id 0 is no user";
        ASSERT_TRUE(store->ApplyRoundEnd({AfterRound(me, +2, false), AfterRound(bot, -2, true)}));
    }
    auto store = Open();
    EXPECT_TRUE(store->SetAsidePath().empty());
    auto got = store->FindById(1);
    ASSERT_TRUE(got);
    // The round's figures; the name, face and room cards as entered.
    UserRecord want = me;
    want.score = 1002;
    want.wealth = 1007;
    want.wonRounds = 1;
    want.rounds = 1;
    EXPECT_EQ(*got, want);
    EXPECT_EQ(got->roomCards, kNewUserRoomCards);
    auto b = store->FindByNickName("Bot1");
    ASSERT_TRUE(b);
    EXPECT_EQ(b->id, 1000000u);
    EXPECT_EQ(b->score, 198);
    EXPECT_EQ(b->lostRounds, 1u);
    EXPECT_EQ(b->fledRounds, 1u);
    EXPECT_DOUBLE_EQ(b->FleeRate(), 100.0);
    EXPECT_FALSE(store->FindById(2));
    EXPECT_FALSE(store->FindByNickName("Bot1-renamed"));
    const auto all = store->List();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, 1u);
    EXPECT_EQ(all[1].id, 1000000u);
    // The file is what the documentation says: users.sqlite3 with its users table.
    RawDb raw(path);
    EXPECT_EQ(raw.One("PRAGMA user_version"), "1");
    EXPECT_EQ(raw.One("SELECT score FROM users WHERE id = 1"), "1002");
    EXPECT_EQ(raw.One("SELECT room_cards FROM users WHERE id = 1"), "10");
}

TEST_F(Record, RoomCardsSpentAreKeptAndARoundsEndLeavesThem) {
    const UserRecord me = Someone(1, "me");
    {
        auto store = Open();
        ASSERT_TRUE(store->Create(me));
        EXPECT_TRUE(store->SetRoomCards(1, 7));
        EXPECT_FALSE(store->SetRoomCards(2, 7)) << "no such user";
        ASSERT_TRUE(store->ApplyRoundEnd({AfterRound(me, +2, false)}));
    }
    auto store = Open();
    auto got = store->FindById(1);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->roomCards, 7);
    EXPECT_EQ(got->score, me.score + 2);
    EXPECT_FALSE(store->FindById(2));
}

TEST_F(Record, APlayerNotYetOnRecordIsEnteredWholeAtARoundsEnd) {
    auto store = Open();
    UserRecord stranger = Someone(7, "stranger");
    stranger.roomCards = 4;
    ASSERT_TRUE(store->ApplyRoundEnd({stranger}));
    auto got = store->FindById(7);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, stranger);
}

TEST_F(Record, ARoundsEndFailingMidwayLeavesEveryPlayersOldFigures) {
    std::vector<UserRecord> before;
    for (host::UserId id = 1; id <= 5; ++id) before.push_back(Someone(id, fmt::format("p{}", id), 100 * id));
    auto store = Open();
    for (const auto& r : before) ASSERT_TRUE(store->Create(r));
    std::vector<UserRecord> after;
    for (size_t i = 0; i < before.size(); ++i) after.push_back(AfterRound(before[i], i < 2 ? +1 : -1));
    {
        // The fourth player's write fails, after three have been written in the transaction.
        RawDb raw(path);
        raw.Exec(
            "CREATE TRIGGER refuse BEFORE UPDATE ON users WHEN NEW.id = 4 BEGIN SELECT RAISE(ABORT, 'disk "
            "refused'); END");
        ErrorWatch errors;
        EXPECT_FALSE(store->ApplyRoundEnd(after));
        EXPECT_GE(errors.count(), 1u);
        EXPECT_EQ(store->List(), before);
        raw.Exec("DROP TRIGGER refuse");
    }
    // The store carries on: the next round's end goes through whole.
    ASSERT_TRUE(store->ApplyRoundEnd(after));
    EXPECT_EQ(store->FindById(5)->score, 499);
    EXPECT_EQ(store->FindById(1)->score, 101);
}

TEST_F(Record, AClosedStoreRefusesEverythingWithALoggedErrorAndTheFileKeepsItsFigures) {
    auto store = Open();
    const UserRecord me = Someone(1, "me");
    ASSERT_TRUE(store->Create(me));
    store->Close();
    ErrorWatch errors;
    EXPECT_FALSE(store->ApplyRoundEnd({AfterRound(me, +2)}));
    EXPECT_FALSE(store->Create(Someone(2, "two")));
    EXPECT_FALSE(store->FindById(1));
    EXPECT_FALSE(store->FindByNickName("me"));
    EXPECT_TRUE(store->List().empty());
    EXPECT_EQ(errors.count(), 5u);
    store.reset();
    auto again = Open();
    ASSERT_TRUE(again->FindById(1));
    EXPECT_EQ(*again->FindById(1), me);
    EXPECT_FALSE(again->FindById(2));
}

TEST_F(Record, NicknamesAreStoredExactlyAsGiven) {
    const std::vector<std::string> nicks = {
        "O'Brien",
        "\"quoted\"",
        "Robert'); DROP TABLE users;--",
        "' OR '1'='1",
        "%",
        "_",
        "a;b",
        "玩家一",
        std::string("nul\0inside", 10),
        "",
        "trailing space ",
    };
    {
        auto store = Open();
        for (size_t i = 0; i < nicks.size(); ++i)
            ASSERT_TRUE(store->Create(Someone(static_cast<host::UserId>(i + 1), nicks[i]))) << i;
    }
    auto store = Open();
    ASSERT_EQ(store->List().size(), nicks.size());
    for (size_t i = 0; i < nicks.size(); ++i) {
        auto byNick = store->FindByNickName(nicks[i]);
        ASSERT_TRUE(byNick) << i;
        EXPECT_EQ(byNick->id, i + 1) << i;
        EXPECT_EQ(store->FindById(static_cast<host::UserId>(i + 1))->nickName, nicks[i]) << i;
    }
    // No pattern matching: only the exact name finds a user.
    EXPECT_FALSE(store->FindByNickName("o'brien"));
    EXPECT_FALSE(store->FindByNickName("nul"));
    EXPECT_FALSE(store->FindByNickName("trailing space"));
}

TEST_F(Record, OfTwoUsersOfOneNicknameTheLowerIdIsFound) {
    auto store = Open();
    ASSERT_TRUE(store->Create(Someone(9, "twin")));
    ASSERT_TRUE(store->Create(Someone(3, "twin")));
    EXPECT_EQ(store->FindByNickName("twin")->id, 3u);
}

TEST_F(Record, ARowOutsideWhatAUserCanBeIsDroppedWithALoggedError) {
    {
        auto store = Open();
        ASSERT_TRUE(store->Create(Someone(1, "fine")));
    }
    {
        RawDb raw(path);
        raw.Exec("INSERT INTO users (id, nickname) VALUES (2, x'00ff')");  // a nickname that is no text
        raw.Exec("INSERT INTO users (id, nickname, face) VALUES (3, 'f', 'x')");  // a face that is no number
        raw.Exec("INSERT INTO users (id, nickname, face) VALUES (4, 'g', 9999999999)");
    }
    auto store = Open();
    ErrorWatch errors;
    EXPECT_FALSE(store->FindById(2));
    EXPECT_FALSE(store->FindById(3));
    EXPECT_FALSE(store->FindById(4));
    const auto all = store->List();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, 1u);
    EXPECT_EQ(errors.count(), 6u);
}

TEST_F(Record, AnEmptyFileIsAFreshRecord) {
    recordtest::WriteFile(path, "");
    Boxes boxes;
    ErrorWatch errors;
    auto store = Open();
    EXPECT_TRUE(store->SetAsidePath().empty());
    EXPECT_TRUE(boxes.recorder.shown().empty());
    EXPECT_EQ(errors.count(), 0u);
    EXPECT_TRUE(store->Create(Someone(1, "me")));
    EXPECT_EQ(folder.Names().front(), "users.sqlite3");
}

TEST_F(Record, AFolderThatCannotBeWrittenGivesNoStoreAndSetsNothingAside) {
    ErrorWatch errors;
    Boxes boxes;
    EXPECT_EQ(SqliteUserStore::Open(folder / "missing/users.sqlite3"), nullptr);
    EXPECT_GE(errors.count(), 1u);
    EXPECT_TRUE(boxes.recorder.shown().empty());
    EXPECT_TRUE(folder.Names().empty());
}

// Each way the file can fail to be our record. `make` damages the file at `path`.
struct Damage {
    const char* what;
    void (*make)(const std::string& path);
};

void OtherTables(const std::string& path) {
    RawDb(path).Exec("CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('mine')");
}
void OtherVersion(const std::string& path) {
    SqliteUserStore::Open(path).reset();
    RawDb(path).Exec("PRAGMA user_version = 7");
}
void OtherColumns(const std::string& path) {
    RawDb(path).Exec("CREATE TABLE users (id INTEGER PRIMARY KEY, name TEXT); PRAGMA user_version = 1");
}
void Truncated(const std::string& path) {
    {
        auto store = SqliteUserStore::Open(path);
        std::vector<UserRecord> many;
        for (host::UserId id = 1; id <= 400; ++id) many.push_back(Someone(id, std::string(200, 'x')));
        ASSERT_TRUE(store->ApplyRoundEnd(many));
    }
    const std::string bytes = recordtest::ReadFile(path);
    ASSERT_GT(bytes.size(), 16384u);
    recordtest::WriteFile(path, bytes.substr(0, bytes.size() / 2));
}

const Damage kDamages[] = {
    {"garbage bytes",
     [](const std::string& p) { recordtest::WriteFile(p, std::string(3000, '\x5a') + "not sqlite"); }},
    {"a text file", [](const std::string& p) { recordtest::WriteFile(p, "score=1000\n"); }},
    {"a folder in its place", [](const std::string& p) { fs::create_directories(p + "/inside"); }},
    {"another program's tables", OtherTables},
    {"another schema version", OtherVersion},
    {"a users table of other columns", OtherColumns},
    {"a file cut in half", Truncated},
};

TEST_F(Record, AFileThatIsNotOurRecordIsSetAsideAndAFreshOneStarted) {
    for (const Damage& d : kDamages) {
        SCOPED_TRACE(d.what);
        Folder here;
        const std::string file = here / "users.sqlite3";
        d.make(file);
        const bool isFile = fs::is_regular_file(file);
        const std::string bytes = isFile ? recordtest::ReadFile(file) : "";
        Boxes boxes;
        ErrorWatch errors;
        auto store = SqliteUserStore::Open(file);
        ASSERT_NE(store, nullptr);
        EXPECT_EQ(store->SetAsidePath(), file + ".damaged-1");
        EXPECT_GE(errors.count(), 1u);
        ASSERT_EQ(boxes.recorder.shown().size(), 1u);
        EXPECT_EQ(boxes.recorder.shown()[0]->getText(), "用户记录已损坏，已另存并重新开始。");
        // Set aside unchanged...
        if (isFile)
            EXPECT_EQ(recordtest::ReadFile(file + ".damaged-1"), bytes);
        else
            EXPECT_TRUE(fs::is_directory(file + ".damaged-1/inside"));
        // ...and a fresh record in its place.
        EXPECT_TRUE(store->List().empty());
        EXPECT_TRUE(store->Create(Someone(1, "me")));
        store.reset();
        EXPECT_EQ(SqliteUserStore::Open(file)->FindById(1)->nickName, "me");
    }
}

TEST_F(Record, ASecondDamagedFileIsSetAsideUnderTheNextName) {
    recordtest::WriteFile(path, "first damage");
    recordtest::WriteFile(path + "-wal", "its journal");
    Boxes boxes;
    ErrorWatch errors;
    ASSERT_NE(SqliteUserStore::Open(path), nullptr);
    recordtest::WriteFile(path, "second damage");
    auto store = SqliteUserStore::Open(path);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->SetAsidePath(), path + ".damaged-2");
    EXPECT_EQ(recordtest::ReadFile(path + ".damaged-1"), "first damage");
    EXPECT_EQ(recordtest::ReadFile(path + ".damaged-1-wal"), "its journal");
    EXPECT_EQ(recordtest::ReadFile(path + ".damaged-2"), "second damage");
    EXPECT_EQ(boxes.recorder.shown().size(), 2u);
}

}  // namespace
