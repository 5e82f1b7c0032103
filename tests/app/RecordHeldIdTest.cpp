// A user's row that the record could not read is kept aside with its id: `tuk server` gives a
// new nickname the next free id, never that one.
#include <gtest/gtest.h>

#include "host_local/RecordTestSupport.h"
#include "local/SqliteUserStore.h"
#include "net/NetFixture.h"

namespace {

using host::local::SqliteUserStore;

struct HeldId : nettest::NetFixture {};

TEST_F(HeldId, ANewNicknameIsNotGivenTheIdOfARowKeptAside) {
    recordtest::Folder folder;
    const std::string path = folder / SqliteUserStore::kFileName;
    SqliteUserStore::Open(path).reset();
    // User 1's nickname is no text: the row cannot be read.
    recordtest::RawDb(path).Exec("INSERT INTO users (id, nickname, score) VALUES (1, x'00ff', 4321)");
    auto store = SqliteUserStore::Open(path);
    ASSERT_NE(store, nullptr);
    net::ServerOptions options = nettest::FastServer();
    options.store = store.get();
    Start(options);
    nettest::Client& newcomer = Join("newcomer");
    ASSERT_TRUE(Welcomed(newcomer));
    EXPECT_EQ(newcomer.session.GetUserId(), 2u);
    EXPECT_EQ(store->FindById(2)->nickName, "newcomer");
    recordtest::RawDb raw(path);
    EXPECT_EQ(raw.One("SELECT score FROM users_aside WHERE id = 1"), "4321");
    EXPECT_EQ(raw.One("SELECT count(*) FROM users WHERE id = 1"), "0");
    clients.clear();
    server.reset();
}

}  // namespace
