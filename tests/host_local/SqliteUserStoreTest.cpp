// The users' record in its SQLite file: the file is what docs/record.md says, a row the program
// could not have written is passed over, and a file that is not a record of ours is set aside
// (never overwritten) and a fresh one started. What every record does is in UserStoreTest.cpp.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>

#include "host_local/RecordTestSupport.h"
#include "local/SqliteUserStore.h"

namespace {

using host::local::SqliteUserStore;
using host::local::UserRecord;
using recordtest::Boxes;
using recordtest::ErrorWatch;
using recordtest::Folder;
using recordtest::RawDb;
using recordtest::Someone;
namespace fs = std::filesystem;

struct Record : ::testing::Test {
    Folder folder;
    std::string path = folder / SqliteUserStore::kFileName;
    std::unique_ptr<SqliteUserStore> Open() {
        auto store = SqliteUserStore::Open(path);
        EXPECT_NE(store, nullptr);
        return store;
    }
};

TEST_F(Record, TheFileIsUsersSqlite3WithItsUsersTable) {
    {
        auto store = Open();
        ASSERT_TRUE(store->Create(Someone(1, "me")));
        ASSERT_TRUE(store->ApplyRoundEnd({recordtest::AfterRound(Someone(1, "me"), +2)}));
    }
    auto store = Open();
    EXPECT_TRUE(store->SetAsidePath().empty());
    EXPECT_EQ(folder.Names().front(), "users.sqlite3");
    RawDb raw(path);
    EXPECT_EQ(raw.One("PRAGMA user_version"), "1");
    EXPECT_EQ(raw.One("SELECT score FROM users WHERE id = 1"), "1002");
    EXPECT_EQ(raw.One("SELECT room_cards FROM users WHERE id = 1"), "10");
    EXPECT_EQ(raw.One("SELECT nickname FROM users WHERE id = 1"), "me");
}

TEST_F(Record, ARowOutsideWhatAUserCanBeIsKeptAsideOnceAndItsIdStaysTaken) {
    {
        auto store = Open();
        ASSERT_TRUE(store->Create(Someone(1, "fine")));
    }
    {
        RawDb raw(path);
        raw.Exec("INSERT INTO users (id, nickname, score) VALUES (2, x'00ff', 1234)");  // a nickname that is
                                                                                        // no text
        raw.Exec("INSERT INTO users (id, nickname, face) VALUES (3, 'f', 'x')");  // a face that is no number
        raw.Exec("INSERT INTO users (id, nickname, face) VALUES (4, 'g', 9999999999)");
    }
    {
        ErrorWatch errors;
        auto store = Open();
        EXPECT_EQ(errors.count(), 3u);  // one line for each row, at opening
        EXPECT_FALSE(store->FindById(2));
        EXPECT_FALSE(store->FindById(3));
        EXPECT_FALSE(store->FindById(4));
        const auto all = store->List();
        ASSERT_EQ(all.size(), 1u);
        EXPECT_EQ(all[0].id, 1u);
        EXPECT_EQ(errors.count(), 3u);
        for (host::UserId id : {1u, 2u, 3u, 4u}) EXPECT_TRUE(store->Holds(id)) << id;
        EXPECT_FALSE(store->Holds(5));
    }
    // Said once: the next opening finds the rows aside, their figures as they were.
    ErrorWatch errors;
    auto store = Open();
    EXPECT_EQ(errors.count(), 0u);
    EXPECT_TRUE(store->Holds(2));
    RawDb raw(path);
    EXPECT_EQ(raw.One("SELECT score FROM users_aside WHERE id = 2"), "1234");
    EXPECT_EQ(raw.One("SELECT hex(nickname) FROM users_aside WHERE id = 2"), "00FF");
    EXPECT_EQ(raw.One("SELECT why FROM users_aside WHERE id = 3"), "its face is not a whole number");
    EXPECT_EQ(raw.One("SELECT count(*) FROM users"), "1");
}

TEST_F(Record, ASecretsTableOfOursAndAnotherProgramsTriggerAreNoDamage) {
    {
        auto store = Open();
        ASSERT_TRUE(store->Create(Someone(1, "me")));
    }
    RawDb(path).Exec(
        "CREATE TABLE IF NOT EXISTS secrets (user_id INTEGER PRIMARY KEY CHECK (user_id BETWEEN 1 AND "
        "4294967295), hash TEXT NOT NULL); CREATE TRIGGER noted AFTER UPDATE ON users BEGIN SELECT 1; END");
    Boxes boxes;
    ErrorWatch errors;
    auto store = Open();
    EXPECT_TRUE(store->SetAsidePath().empty());
    EXPECT_TRUE(boxes.recorder.shown().empty());
    EXPECT_EQ(errors.count(), 0u);
    EXPECT_EQ(store->FindById(1)->nickName, "me");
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
void WithoutConstraints(const std::string& path) {
    // Our columns, without the CHECKs that keep the counts in range.
    RawDb(path).Exec(
        "CREATE TABLE users (id INTEGER PRIMARY KEY, nickname TEXT NOT NULL, face INTEGER NOT NULL DEFAULT 0,"
        " custom_face TEXT NOT NULL DEFAULT '', score INTEGER NOT NULL DEFAULT 0, wealth INTEGER NOT NULL"
        " DEFAULT 0, won INTEGER NOT NULL DEFAULT 0, lost INTEGER NOT NULL DEFAULT 0, rounds INTEGER NOT NULL"
        " DEFAULT 0, fled INTEGER NOT NULL DEFAULT 0, room_cards INTEGER NOT NULL DEFAULT 10);"
        " CREATE INDEX users_by_nickname ON users (nickname);"
        " INSERT INTO users (id, nickname, won) VALUES (7, 'u7', -1); PRAGMA user_version = 1");
}
void IndexOnAnotherColumn(const std::string& path) {
    SqliteUserStore::Open(path).reset();
    RawDb(path).Exec("DROP INDEX users_by_nickname; CREATE INDEX users_by_nickname ON users (custom_face)");
}
void OtherSecrets(const std::string& path) {
    SqliteUserStore::Open(path).reset();
    RawDb(path).Exec("DROP TABLE secrets; CREATE TABLE secrets (user_id INTEGER PRIMARY KEY, password TEXT)");
}
// The nickname index says u8 where the table says u7: a lookup of u8 would find user 7's row.
// The pages themselves stay sound, so only a check of the index against its table sees it.
void IndexOutOfStep(const std::string& path) {
    {
        auto store = SqliteUserStore::Open(path);
        ASSERT_TRUE(store->Create(Someone(7, "u7")));
        ASSERT_TRUE(store->Create(Someone(8, "u8")));
    }
    int page = 0, size = 0;
    {
        RawDb raw(path);
        raw.Exec("PRAGMA journal_mode = DELETE");
        page = std::stoi(raw.One("SELECT rootpage FROM sqlite_schema WHERE name = 'users_by_nickname'"));
        size = std::stoi(raw.One("PRAGMA page_size"));
    }
    std::string bytes = recordtest::ReadFile(path);
    const size_t from = static_cast<size_t>(page - 1) * static_cast<size_t>(size);
    ASSERT_LE(from + static_cast<size_t>(size), bytes.size());
    const size_t at = bytes.find("u7", from);
    ASSERT_LT(at, from + static_cast<size_t>(size));
    bytes[at + 1] = '8';
    recordtest::WriteFile(path, bytes);
    {
        // What the quick check would have let through: the page is sound, the lookup is wrong.
        RawDb raw(path);
        ASSERT_EQ(raw.One("PRAGMA quick_check"), "ok");
        ASSERT_EQ(raw.One("SELECT id FROM users WHERE nickname = 'u8' ORDER BY id LIMIT 1"), "7");
    }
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
    {"a users table without our constraints", WithoutConstraints},
    {"a nickname index on another column", IndexOnAnotherColumn},
    {"a secrets table of other columns", OtherSecrets},
    {"a nickname index out of step with its table", IndexOutOfStep},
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
