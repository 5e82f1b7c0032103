// The server's accounts: the first login claims a nickname's account, later ones must prove its
// secret; of two first logins at once one claims it; a record that cannot be read answers so
// (never as "no secret yet"); failed logins slow the address and the nickname; the nicknames
// remembered stay within their bound, past it forgetting those nobody holds.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "local/SqliteUserStore.h"
#include "net/Accounts.h"

namespace {

using net::Accounts;
using Proof = Accounts::Proof;

struct Result {
    std::optional<Proof> proof;
    bool claimed = false;
};

class AccountsTest : public ::testing::Test {
protected:
    static net::AccountOptions Quick() {
        net::AccountOptions o;
        o.hashCost = net::HashCost::MIN;
        return o;
    }
    // Proves and runs the loop until the answer comes (five seconds at most).
    Result Prove(Accounts& a, host::UserId id, const std::string& secret) {
        Result r;
        a.Prove(id, secret, [&](Proof p, bool claimed) {
            r.proof = p;
            r.claimed = claimed;
        });
        EXPECT_FALSE(r.proof) << "the answer comes later, never inside the call";
        Run([&] { return r.proof.has_value(); });
        return r;
    }
    template <class F>
    void Run(F done) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < deadline) {
            io.restart();
            io.run_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(done());
    }
    asio::io_context io;
};

TEST_F(AccountsTest, TheFirstSecretClaimsTheAccountAndLaterOnesMustBeIt) {
    for (const bool onRecord : {false, true}) {
        SCOPED_TRACE(onRecord ? "on record" : "in memory");
        const auto dir =
            std::filesystem::temp_directory_path() /
            fmt::format("tuk-accounts-{}", std::chrono::steady_clock::now().time_since_epoch().count());
        std::filesystem::create_directories(dir);
        auto store = host::local::SqliteUserStore::Open((dir / "users.sqlite3").string());
        ASSERT_TRUE(store);
        Accounts a(io, Quick(), onRecord ? store.get() : nullptr);
        const Result first = Prove(a, 7, "mine");
        EXPECT_EQ(first.proof, Proof::RIGHT);
        EXPECT_TRUE(first.claimed);
        const Result again = Prove(a, 7, "mine");
        EXPECT_EQ(again.proof, Proof::RIGHT);
        EXPECT_FALSE(again.claimed) << "claimed once";
        EXPECT_EQ(Prove(a, 7, "not mine").proof, Proof::WRONG);
        EXPECT_EQ(Prove(a, 7, "").proof, Proof::WRONG);
        EXPECT_EQ(Prove(a, 8, "not mine").proof, Proof::RIGHT) << "another account is its own";
        if (onRecord) {
            const auto kept = store->SecretHash(7);
            ASSERT_TRUE(kept && !kept->empty());
            EXPECT_EQ(kept->find("mine"), std::string::npos) << "only the hash is kept";
            // A server started again on the record knows the account's secret.
            Accounts later(io, Quick(), store.get());
            EXPECT_EQ(Prove(later, 7, "not mine").proof, Proof::WRONG);
            EXPECT_EQ(Prove(later, 7, "mine").proof, Proof::RIGHT);
        } else {
            EXPECT_FALSE(store->SecretHash(7).value_or("x").size()) << "nothing on record without one";
        }
        store.reset();
        std::filesystem::remove_all(dir);
    }
}

// Two first logins of one new account, their hashes made at once: one claims it, the other's
// secret is then checked against the claim.
TEST_F(AccountsTest, OfTwoFirstLoginsAtOnceOneClaims) {
    Accounts a(io, Quick(), nullptr);
    std::vector<Result> got(2);
    a.Prove(3, "one", [&](Proof p, bool c) { got[0] = {p, c}; });
    a.Prove(3, "two", [&](Proof p, bool c) { got[1] = {p, c}; });
    Run([&] { return got[0].proof && got[1].proof; });
    EXPECT_EQ(got[0].proof, Proof::RIGHT);
    EXPECT_TRUE(got[0].claimed);
    EXPECT_EQ(got[1].proof, Proof::WRONG);
}

TEST_F(AccountsTest, ARecordThatCannotBeReadIsNotAnAccountWithoutSecret) {
    const auto dir =
        std::filesystem::temp_directory_path() /
        fmt::format("tuk-accounts-closed-{}", std::chrono::steady_clock::now().time_since_epoch().count());
    std::filesystem::create_directories(dir);
    auto store = host::local::SqliteUserStore::Open((dir / "users.sqlite3").string());
    ASSERT_TRUE(store);
    store->Close();
    Accounts a(io, Quick(), store.get());
    EXPECT_EQ(Prove(a, 5, "anything").proof, Proof::UNREADABLE);
    store.reset();
    std::filesystem::remove_all(dir);
}

// Logins past the hasher's queue are answered at once that the server is busy, never queued.
TEST_F(AccountsTest, PastTheQueueALoginIsToldTheServerIsBusy) {
    auto o = Quick();
    o.maxQueuedHashes = 0;
    Accounts a(io, o, nullptr);
    EXPECT_EQ(Prove(a, 9, "mine").proof, Proof::BUSY);
}

TEST_F(AccountsTest, FailuresSlowTheNicknameAndTheAddressEachByItsOwnCount) {
    auto o = Quick();
    o.byNick = {.freeFailures = 2, .firstWait = 10, .maxWait = 10, .forgetSeconds = 100, .maxKeys = 16};
    o.byAddress = {.freeFailures = 4, .firstWait = 20, .maxWait = 20, .forgetSeconds = 100, .maxKeys = 16};
    Accounts a(io, o, nullptr);
    for (int i = 0; i < 3; ++i) a.Failed("10.0.0.1", "carol", 0);
    EXPECT_DOUBLE_EQ(a.Wait("10.0.0.2", "carol", 0), 10) << "the nickname waits from any address";
    EXPECT_EQ(a.Wait("10.0.0.1", "dave", 0), 0) << "three failures are within the address's free ones";
    a.Succeeded("carol");
    EXPECT_EQ(a.Wait("10.0.0.2", "carol", 0), 0) << "the nickname's own login forgets its failures";
    for (int i = 0; i < 2; ++i) a.Failed("10.0.0.1", fmt::format("guess{}", i), 0);
    EXPECT_DOUBLE_EQ(a.Wait("10.0.0.1", "dave", 0), 20) << "the address waits for every nickname";
    EXPECT_DOUBLE_EQ(a.Wait("10.0.0.1", "carol", 0), 20);
}

TEST_F(AccountsTest, TheNicknamesRememberedStayWithinTheBoundButTheHeldOnes) {
    auto o = Quick();
    o.maxKnownNicks = 4;
    Accounts a(io, o, nullptr);
    const std::set<host::UserId> held = {1, 2};
    auto isHeld = [&](host::UserId id) { return held.contains(id); };
    // Users 1 and 2 are logged in; 3 and on come and go.
    for (host::UserId id = 1; id <= 20; ++id) {
        a.Remember(fmt::format("n{}", id), id, isHeld);
        EXPECT_LE(a.KnownCount(), 4u) << id;
        if (id == 3) {
            EXPECT_TRUE(Prove(a, 3, "first owner").claimed);
        }
    }
    EXPECT_EQ(a.Find("n1"), 1u) << "held: remembered, though seen first";
    EXPECT_EQ(a.Find("n2"), 2u);
    EXPECT_EQ(a.Find("n20"), 20u) << "the latest is remembered";
    EXPECT_EQ(a.Find("n3"), 0u) << "a user nobody holds is forgotten, the least recently seen first";
    // In memory its account went with it: the nickname is claimed afresh.
    EXPECT_TRUE(Prove(a, 3, "new owner").claimed);
}

}  // namespace
