// The client's secrets: one random secret per server, kept in the profile from run to run, and
// at most kMaxKeptSecrets servers' (the least recently used dropped first).
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <filesystem>
#include <set>

#include "engine/FileUtils.h"
#include "engine/UserDefault.h"
#include "net/ClientSecret.h"
#include "net/Frames.h"

namespace {

class ClientSecret : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              fmt::format("tuk-secret-{}", std::chrono::steady_clock::now().time_since_epoch().count());
        std::filesystem::create_directories(dir);
        engine::UserDefault::resetInstance();
        ASSERT_TRUE(engine::FileUtils::instance().setWritablePath(dir.string()));
    }
    void TearDown() override {
        engine::UserDefault::resetInstance();
        std::filesystem::remove_all(dir);
    }
    std::filesystem::path dir;
};

TEST_F(ClientSecret, EachServerHasItsOwnSecretKeptFromRunToRun) {
    const std::string first = net::ProfileSecret("127.0.0.1", 4330);
    EXPECT_EQ(first.size(), 64u);
    EXPECT_EQ(net::ProfileSecret("127.0.0.1", 4330), first);
    const std::string other = net::ProfileSecret("127.0.0.1", 4331);
    EXPECT_NE(other, first);
    engine::UserDefault::resetInstance();  // as the next run of the program reads the file
    EXPECT_EQ(net::ProfileSecret("127.0.0.1", 4330), first);
    EXPECT_EQ(net::ProfileSecret("127.0.0.1", 4331), other);
    EXPECT_NE(net::NewSecret(), net::NewSecret());
}

// Sent on to another server of the same hall, the client takes the secret the first server took
// (the servers share the account) for that one, the first time; a secret the profile keeps for a
// server stays whatever is offered after.
TEST_F(ClientSecret, AServerNewToTheProfileTakesTheSecretOfferedFirst) {
    EXPECT_EQ(net::ProfileSecret("127.0.0.1", 4332, "the hall's secret"), "the hall's secret");
    EXPECT_EQ(net::ProfileSecret("127.0.0.1", 4332), "the hall's secret") << "not kept";
    EXPECT_EQ(net::ProfileSecret("127.0.0.1", 4332, "another"), "the hall's secret");
    EXPECT_EQ(net::ProfileSecret("127.0.0.1", 4333, std::string(net::kMaxSecretBytes + 1, 'x')).size(), 64u)
        << "a secret the link cannot carry is not kept";
}

TEST_F(ClientSecret, AtMostSoManyServersAreKeptTheLeastRecentlyUsedGoingFirst) {
    const std::string kept = net::ProfileSecret("127.0.0.1", 1);
    const std::string dropped = net::ProfileSecret("127.0.0.1", 2);
    for (uint16_t port = 3; port < 3 + net::kMaxKeptSecrets; ++port) {
        net::ProfileSecret("127.0.0.1", port);
        if (port % 8 == 0) {
            EXPECT_EQ(net::ProfileSecret("127.0.0.1", 1), kept);  // used again: kept
        }
    }
    EXPECT_EQ(net::ProfileSecret("127.0.0.1", 1), kept);
    EXPECT_NE(net::ProfileSecret("127.0.0.1", 2), dropped) << "the least recently used was dropped";
    EXPECT_LT(std::filesystem::file_size(dir / engine::UserDefault::kFileName), 16u * 1024);
}

TEST_F(ClientSecret, ASecretEditedOutOfShapeIsMadeAgain) {
    engine::UserDefault::instance().setStringForKey("net.secrets", "[[\"h:1\", \"\"], 7, [\"h:2\"]]");
    const std::string made = net::ProfileSecret("h", 1);
    EXPECT_EQ(made.size(), 64u);
    engine::UserDefault::instance().setStringForKey("net.secrets", "not json");
    EXPECT_EQ(net::ProfileSecret("h", 1).size(), 64u);
}

}  // namespace
