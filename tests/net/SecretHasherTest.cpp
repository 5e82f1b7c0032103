// Secrets hashed and checked on the hasher's worker, the results handled on the thread that runs
// the io_context: a right secret passes, any other fails, the hash never holds the secret, and a
// full queue refuses at once.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include "net/SecretHasher.h"

namespace {

using net::HashCost;
using net::SecretHasher;

// Runs the io_context until `done` or five seconds pass.
template <class F>
bool RunUntil(asio::io_context& io, F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        io.restart();
        io.run_for(std::chrono::milliseconds(10));
    }
    return done();
}

TEST(NetSecretHasher, AHashIsMadeAwayAndCheckedOnTheLoopsThread) {
    asio::io_context io;
    SecretHasher hasher(io, HashCost::MIN);
    std::optional<std::string> hash;
    std::thread::id ranOn;
    ASSERT_TRUE(hasher.Hash("open sesame", [&](std::string h) {
        ranOn = std::this_thread::get_id();
        hash = std::move(h);
    }));
    EXPECT_FALSE(hash) << "the handler runs later, never inside the call";
    ASSERT_TRUE(RunUntil(io, [&] { return hash.has_value(); }));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(hash->rfind("$argon2id$", 0), 0u) << *hash;
    EXPECT_EQ(hash->find("open sesame"), std::string::npos);
    EXPECT_NE(*hash, SecretHasher::HashNow("open sesame", HashCost::MIN)) << "each hash has its own salt";

    struct Case {
        std::string secret;
        bool right;
    };
    const Case cases[] = {
        {"open sesame", true}, {"open sesame ", false}, {"", false}, {"Open sesame", false}};
    for (const Case& c : cases) {
        std::optional<bool> got;
        ASSERT_TRUE(hasher.Verify(c.secret, *hash, [&](bool right) { got = right; }));
        ASSERT_TRUE(RunUntil(io, [&] { return got.has_value(); })) << c.secret;
        EXPECT_EQ(*got, c.right) << "'" << c.secret << "'";
    }
    EXPECT_FALSE(SecretHasher::VerifyNow("open sesame", "not a hash"));
}

TEST(NetSecretHasher, AFullQueueRefusesAtOnce) {
    asio::io_context io;
    // Interactive hashes take long enough that the loop below fills the queue while the first
    // is at work.
    SecretHasher hasher(io, HashCost::INTERACTIVE, 2);
    int done = 0;
    int accepted = 0;
    for (int i = 0; i < 50; ++i) accepted += hasher.Hash("x", [&](std::string) { ++done; });
    EXPECT_LT(accepted, 50) << "the queue holds at most two waiting jobs (and one at work)";
    EXPECT_LE(hasher.Queued(), 2u);
    ASSERT_TRUE(RunUntil(io, [&] { return done == accepted; }));
}

TEST(NetSecretHasher, TheCostNamesAreTheOptionsWords) {
    EXPECT_EQ(net::ParseHashCost("min"), HashCost::MIN);
    EXPECT_EQ(net::ParseHashCost("interactive"), HashCost::INTERACTIVE);
    EXPECT_EQ(net::ParseHashCost("fast"), std::nullopt);
}

}  // namespace
