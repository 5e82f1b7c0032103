// What only the PostgreSQL record does: it is made once when several programs open one empty
// database at once, it leaves a users table of other columns alone, it connects again after its
// connection was lost, and its log lines never show a password.
#include <gtest/gtest.h>

#include <thread>

#include "host_local/StoreKinds.h"

namespace {

using host::local::PgUserStore;
using recordtest::ErrorWatch;
using recordtest::PgKind;
using recordtest::Someone;

struct PgRecord : ::testing::Test {
    std::optional<PgKind> kind;
    void SetUp() override {
        RECORDTEST_NEEDS(PgKind);
        kind.emplace();
    }
};

TEST_F(PgRecord, SeveralProgramsOpeningOneEmptyDatabaseAtOnceMakeTheTableOnce) {
    constexpr int kPrograms = 6;
    std::vector<std::unique_ptr<host::local::UserStore>> stores(kPrograms);
    ErrorWatch errors;
    std::vector<std::thread> threads;
    for (int i = 0; i < kPrograms; ++i) threads.emplace_back([&, i] { stores[i] = kind->Open(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(errors.count(), 0u);
    for (int i = 0; i < kPrograms; ++i) ASSERT_NE(stores[i], nullptr) << i;
    // The users', the secrets' and the bots' ranges' tables, each once.
    EXPECT_EQ(kind->Exec("SELECT count(*) FROM pg_tables WHERE schemaname = '" + kind->schema + "'")[0][0]
                  .as<int>(),
              3);
    ASSERT_TRUE(stores[0]->Create(Someone(1, "me")));
    EXPECT_EQ(stores[kPrograms - 1]->FindById(1)->nickName, "me");
}

TEST_F(PgRecord, AUsersTableOfOtherColumnsGivesNoStoreAndIsLeftAlone) {
    kind->Exec("CREATE TABLE users (id BIGINT PRIMARY KEY, name TEXT); INSERT INTO users VALUES (1, 'mine')");
    ErrorWatch errors;
    EXPECT_EQ(kind->Open(), nullptr);
    EXPECT_GE(errors.count(), 1u);
    EXPECT_EQ(kind->Exec("SELECT name FROM users WHERE id = 1")[0][0].as<std::string>(), "mine");
}

TEST_F(PgRecord, AUsersTableWithoutOurConstraintsGivesNoStoreAndIsLeftAlone) {
    // Our columns and types, without the CHECKs that keep the counts in range.
    kind->Exec(
        "CREATE TABLE users (id BIGINT PRIMARY KEY, nickname BYTEA NOT NULL, face INTEGER NOT NULL DEFAULT 0,"
        " custom_face BYTEA NOT NULL DEFAULT ''::bytea, score BIGINT NOT NULL DEFAULT 0, wealth BIGINT NOT "
        "NULL"
        " DEFAULT 0, won BIGINT NOT NULL DEFAULT 0, lost BIGINT NOT NULL DEFAULT 0, rounds BIGINT NOT NULL"
        " DEFAULT 0, fled BIGINT NOT NULL DEFAULT 0, room_cards BIGINT NOT NULL DEFAULT 10);"
        " INSERT INTO users (id, nickname, won) VALUES (7, 'u7', -1)");
    ErrorWatch errors;
    EXPECT_EQ(kind->Open(), nullptr);
    EXPECT_GE(errors.count(), 1u);
    EXPECT_EQ(kind->Exec("SELECT won FROM users WHERE id = 7")[0][0].as<int64_t>(), -1);
}

TEST_F(PgRecord, ALostConnectionIsLoggedAndTheNextCallConnectsAgain) {
    auto store = kind->Open();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->Create(Someone(1, "me")));
    kind->DropConnections();
    {
        ErrorWatch errors;
        // The call that finds the connection gone fails (logged) or, connected again, answers.
        if (!store->FindById(1)) {
            EXPECT_GE(errors.count(), 1u);
        }
    }
    ASSERT_TRUE(store->FindById(1));
    EXPECT_TRUE(store->ApplyRoundEnd({recordtest::AfterRound(Someone(1, "me"), +3)}));
    EXPECT_EQ(kind->Open()->FindById(1)->score, 1003);
    // A database that cannot be reached at all: every call fails, logged, nothing thrown.
    kind->Exec("ALTER SCHEMA " + kind->schema + " RENAME TO " + kind->schema + "_away");
    kind->DropConnections();
    {
        ErrorWatch errors;
        EXPECT_FALSE(store->FindById(1));
        EXPECT_FALSE(store->FindById(1));
        EXPECT_GE(errors.count(), 2u);
    }
    kind->Exec("ALTER SCHEMA " + kind->schema + "_away RENAME TO " + kind->schema);
    EXPECT_EQ(store->FindById(1)->score, 1003);
}

TEST(PgUrl, ThePasswordIsNeverShown) {
    struct Case {
        const char* given;
        const char* shown;
    };
    const Case cases[] = {
        {"postgresql://tuk:s3cret@db.example:5432/tuk", "postgresql://tuk:***@db.example:5432/tuk"},
        {"postgres://tuk:s3cret@/tuk?host=/tmp/x", "postgres://tuk:***@/tuk?host=/tmp/x"},
        {"postgresql://tuk@/tuk?host=/tmp/x&password=s3cret&sslmode=disable",
         "postgresql://tuk@/tuk?host=/tmp/x&password=***&sslmode=disable"},
        {"postgresql://tuk:p%40ss@host/db", "postgresql://tuk:***@host/db"},
        {"postgresql://host/db", "postgresql://host/db"},
        {"postgresql://tuk@host/db", "postgresql://tuk@host/db"},
        {"host=/tmp password=s3cret dbname=tuk", "host=/tmp password=*** dbname=tuk"},
        {"host=/tmp password = 'a b\\' c' dbname=tuk", "host=/tmp password = *** dbname=tuk"},
        {"host=/tmp dbname=tuk", "host=/tmp dbname=tuk"},
    };
    for (const Case& c : cases) EXPECT_EQ(PgUserStore::Redacted(c.given), c.shown) << c.given;
    EXPECT_TRUE(PgUserStore::IsUrl("postgresql://x"));
    EXPECT_TRUE(PgUserStore::IsUrl("postgres://x"));
    EXPECT_FALSE(PgUserStore::IsUrl("sqlite:///x"));
    EXPECT_FALSE(PgUserStore::IsUrl("host=/tmp"));
}

}  // namespace
