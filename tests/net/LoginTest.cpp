// Logging in over the link as an attacker would: a forged secret, a nickname reused after its
// seat expired, a bot's name, names hiding control or format characters, a flood of wrong
// secrets from one address, game box numbers guessed one after another. Each is refused, and
// the people already playing play on.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "NetFixture.h"
#include "local/BoxRules.h"
#include "local/SqliteUserStore.h"

namespace {

using net::RefuseReason;
using net::RoomKindWire;
using nettest::Client;
using nettest::HallClient;
using nettest::NetFixture;
using State = net::RemoteSession::State;

class Login : public NetFixture {
protected:
    // The session's answer: OPEN or REFUSED (false when neither came in time).
    bool Answered(Client& c) {
        return Until(
            [&] { return c.session.GetState() == State::OPEN || c.session.GetState() == State::REFUSED; },
            20);
    }
    // A client that logs in, waits for its answer and leaves again at once.
    RefuseReason Refusal(const std::string& nick, const std::string& secret) {
        Client& c = Join(nick, secret);
        EXPECT_TRUE(Answered(c)) << nick;
        EXPECT_EQ(c.session.GetState(), State::REFUSED) << nick;
        return c.session.GetRefusal();
    }
    // Until the player has seen `more` rounds end beyond what it has now.
    bool PlaysOn(Client& c, uint32_t more = 1) {
        const uint32_t seen = c.player.Counts().rounds;
        return Until([&] { return c.player.Counts().rounds >= seen + more; });
    }
};

TEST_F(Login, AForgedSecretIsRefusedAndTheOwnerGetsItsUserBackAfterExpiry) {
    auto options = nettest::FastServer();
    options.reconnectSeconds = 0.2;
    Start(options);
    Client& owner = Join("grace", "grace's own");
    Client& other = Join("heidi");
    ASSERT_TRUE(Welcomed(owner));
    ASSERT_TRUE(Welcomed(other));
    const host::UserId id = owner.session.GetUserId();
    ASSERT_TRUE(Until([&] { return other.player.Counts().rounds >= 1; }));
    owner.session.Disconnect();
    ASSERT_TRUE(Until([&] { return server->Stats().expired == 1; }, 20));
    // The seat has gone; the nickname has not: it is grace's account.
    for (const char* forged : {"guess", "grace's own ", "GRACE'S OWN"})
        EXPECT_EQ(Refusal("grace", forged), RefuseReason::BAD_SECRET) << forged;
    EXPECT_EQ(server->Stats().badSecrets, 3u);
    EXPECT_TRUE(PlaysOn(other)) << "the table plays on";
    EXPECT_EQ(other.session.GetState(), State::OPEN);
    Client& back = Join("grace", "grace's own");
    ASSERT_TRUE(Welcomed(back));
    EXPECT_EQ(back.session.GetUserId(), id);
    EXPECT_EQ(server->Stats().accountsClaimed, 2u) << "grace's and heidi's accounts, claimed once each";
}

TEST_F(Login, AFloodOfWrongSecretsFromOneAddressIsSlowedWhileOthersPlay) {
    auto options = nettest::FastServer();
    options.reconnectSeconds = 0.2;
    options.accounts.byNick = {
        .freeFailures = 3, .firstWait = 0.5, .maxWait = 2, .forgetSeconds = 60, .maxKeys = 64};
    options.accounts.byAddress = {
        .freeFailures = 6, .firstWait = 0.5, .maxWait = 2, .forgetSeconds = 60, .maxKeys = 64};
    Start(options);
    // Two accounts whose people have gone; one who plays.
    for (const char* nick : {"ivan", "kate"}) {
        Client& c = Join(nick, std::string(nick) + "'s");
        ASSERT_TRUE(Welcomed(c)) << nick;
        c.session.Disconnect();
    }
    ASSERT_TRUE(Until([&] { return server->Stats().expired == 2; }, 20));
    Client& player = Join("judy");
    ASSERT_TRUE(Welcomed(player));

    // Four wrong secrets for ivan are told so; then even the right one waits: the nickname is
    // slowed, whatever secret comes.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Refusal("ivan", "wrong"), RefuseReason::BAD_SECRET) << i;
    EXPECT_EQ(Refusal("ivan", "ivan's"), RefuseReason::SLOW_DOWN);
    EXPECT_EQ(server->Stats().slowedDown, 1u);
    // kate's own failures are free, but her address has had its share: past it, a login of any
    // nickname from there waits, a new one too.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Refusal("kate", "wrong"), RefuseReason::BAD_SECRET) << i;
    EXPECT_EQ(Refusal("leo", "leo's"), RefuseReason::SLOW_DOWN);
    EXPECT_EQ(server->Stats().badSecrets, 7u);
    EXPECT_EQ(server->Stats().slowedDown, 2u);
    EXPECT_TRUE(PlaysOn(player)) << "the table plays on";
    EXPECT_EQ(player.session.GetState(), State::OPEN);
    EXPECT_EQ(server->Stats().closedForFaults, 0u);

    // The waits pass: the owner's secret opens its account again.
    Until([] { return false; }, 1.0);
    Client& back = Join("ivan", "ivan's");
    ASSERT_TRUE(Welcomed(back));
}

// Nicknames that would pass for someone else are refused with their reason; one typed with
// decomposed letters is the same account as its composed form.
TEST_F(Login, NicknamesThatHideWhatTheyAreAreRefusedAndOneFormIsOneUser) {
    auto options = nettest::FastServer();
    options.reconnectSeconds = 0.2;
    Start(options);
    Client& bot = Join("player");
    ASSERT_TRUE(Welcomed(bot));
    ASSERT_TRUE(
        Until([&] { return server->Hall().GetTableCount() > 0 && server->Hall().FindUser(1000000); }));
    struct Case {
        const char* name;
        std::string nick;
    };
    const Case cases[] = {
        {"a bot's nickname", server->Hall().FindUser(1000000)->nickName},
        {"a zero-width space",
         "pl\xe2\x80\x8b"
         "ayer"},
        {"a right-to-left override",
         "\xe2\x80\xae"
         "reyalp"},
        {"ideographic spaces only", "\xe3\x80\x80\xe3\x80\x80"},
        {"nothing once cleaned", "\x01\x02"},
    };
    for (const Case& c : cases) EXPECT_EQ(Refusal(c.nick, "s"), RefuseReason::BAD_NICK) << c.name;

    Client& composed = Join("jos\xc3\xa9", "jose's");
    ASSERT_TRUE(Welcomed(composed));
    const host::UserId id = composed.session.GetUserId();
    EXPECT_EQ(Refusal("jose\xcc\x81", "jose's"), RefuseReason::NICK_IN_USE) << "the same nickname";
    composed.session.Disconnect();
    ASSERT_TRUE(Until([&] { return server->Stats().expired == 1; }, 20));
    EXPECT_EQ(Refusal("jose\xcc\x81", "another"), RefuseReason::BAD_SECRET) << "the same account";
    Client& decomposed = Join("jose\xcc\x81", "jose's");
    ASSERT_TRUE(Welcomed(decomposed));
    EXPECT_EQ(decomposed.session.GetUserId(), id);
    EXPECT_EQ(decomposed.session.Figures().nick, "jos\xc3\xa9") << "stored in its normal form";
    EXPECT_TRUE(PlaysOn(bot));
}

// On record: a user from before secrets were kept is claimed at its next login; the claim is the
// record's, so a server started again on it holds the account; a bot on record is no one's.
TEST_F(Login, OnRecordAnOlderUserIsClaimedAtItsNextLoginAndTheClaimHolds) {
    const auto dir = nettest::TempDir("login");
    auto store = host::local::SqliteUserStore::Open((dir / "users.sqlite3").string());
    ASSERT_TRUE(store);
    host::local::UserRecord older;
    older.id = 5;
    older.nickName = "mia";
    older.score = 1234;
    ASSERT_TRUE(store->Create(older));
    host::local::UserRecord robot = older;
    robot.id = 1000007;
    robot.nickName = "Robo";
    ASSERT_TRUE(store->Create(robot));
    auto options = nettest::FastServer();
    options.store = store.get();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "the first server" : "a server started again on the record");
        Start(options);
        if (run == 1) {
            EXPECT_EQ(Refusal("mia", "mia's?"), RefuseReason::BAD_SECRET);
        }
        Client& mia = Join("mia", "mia's");
        ASSERT_TRUE(Welcomed(mia));
        EXPECT_EQ(mia.session.GetUserId(), 5u);
        EXPECT_EQ(mia.session.Figures().score, 1234);
        EXPECT_EQ(server->Stats().accountsClaimed, run == 0 ? 1u : 0u);
        EXPECT_EQ(Refusal("Robo", "anything"), RefuseReason::BAD_NICK);
        clients.clear();
        server.reset();
    }
    const auto hash = store->SecretHash(5);
    ASSERT_TRUE(hash && !hash->empty());
    EXPECT_EQ(store->SecretHash(1000007), std::optional<std::string>(""));
    store.reset();
    std::filesystem::remove_all(dir);
}

// The record as another server on it makes it look: whenever this server enters a new user,
// that other server has just entered the same nickname under an id of its own.
struct RecordSharedWithAFasterServer : host::local::UserStore {
    explicit RecordSharedWithAFasterServer(host::local::UserStore& record) : record(record) {}
    host::local::UserStore& record;
    host::UserId othersId = 77;
    bool Create(const host::local::UserRecord& r) override {
        host::local::UserRecord other = r;
        other.id = othersId++;
        record.Create(other);
        return record.Create(r);
    }
    std::optional<host::local::UserRecord> FindById(host::UserId id) override { return record.FindById(id); }
    std::optional<host::local::UserRecord> FindByNickName(std::string_view n) override {
        return record.FindByNickName(n);
    }
    std::vector<host::local::UserRecord> List() override { return record.List(); }
    bool ApplyRoundEnd(const std::vector<host::local::UserRecord>& p) override {
        return record.ApplyRoundEnd(p);
    }
    bool SetRoomCards(host::UserId id, int64_t cards) override { return record.SetRoomCards(id, cards); }
    bool Holds(host::UserId id) override { return record.Holds(id); }
    std::optional<host::UserId> ClaimBotRange(std::string_view owner) override {
        return record.ClaimBotRange(owner);
    }
    std::optional<std::string> SecretHash(host::UserId id) override { return record.SecretHash(id); }
    bool ClaimSecret(host::UserId id, std::string_view hash) override { return record.ClaimSecret(id, hash); }
};

// Two servers on one record logging in one new nickname at the same moment: the one whose entry
// the record refused takes the user the other entered, so the nickname is one user, one id.
TEST_F(Login, ANewNicknameEnteredByAnotherServerAtTheSameMomentIsThatUser) {
    const auto dir = nettest::TempDir("login-race");
    auto record = host::local::SqliteUserStore::Open((dir / "users.sqlite3").string());
    ASSERT_TRUE(record);
    RecordSharedWithAFasterServer shared(*record);
    auto options = nettest::FastServer();
    options.store = &shared;
    Start(options);
    Client& noa = Join("noa");
    ASSERT_TRUE(Welcomed(noa));
    EXPECT_EQ(noa.session.GetUserId(), 77u);
    EXPECT_EQ(record->List().size(), 1u) << "one user of that nickname on record";
    clients.clear();
    server.reset();
    record.reset();
    std::filesystem::remove_all(dir);
}

// Game box numbers are six random digits, and guessing them is slowed, then ends the connection.
TEST_F(Login, BoxNumbersAreSixRandomDigitsAndGuessingThemIsSlowed) {
    auto options = nettest::FastServer();
    options.boxFreeMisses = 3;
    options.boxMissWait = 0.5;
    options.boxMissesToClose = 6;
    Start(options);
    std::set<uint32_t> numbers;
    for (int i = 0; i < 3; ++i) {
        HallClient& owner = JoinHall("owner" + std::to_string(i));
        ASSERT_TRUE(Until([&] { return !owner.session.InRoom() && owner.halls >= 1; }, 20));
        owner.session.CreateBox({host::local::kBoxGameId, 4, 1, "", 0, 0});
        ASSERT_TRUE(Until([&] { return owner.answers.size() == 1; }, 20));
        const uint32_t n = owner.answers[0].box;
        EXPECT_GE(n, 100000u);
        EXPECT_LE(n, 999999u);
        numbers.insert(n);
    }
    EXPECT_EQ(numbers.size(), 3u) << "each box a number of its own";
    const uint32_t real = *numbers.begin();
    uint32_t wrong = 100000;
    while (numbers.contains(wrong)) ++wrong;

    HallClient& guesser = JoinHall("guesser");
    ASSERT_TRUE(Until([&] { return guesser.halls >= 1; }, 20));
    auto ask = [&](uint32_t box) {
        const size_t before = guesser.answers.size();
        guesser.session.EnterRoom(RoomKindWire::BOX, box);
        EXPECT_TRUE(Until([&] { return guesser.answers.size() == before + 1; }, 10));
        return guesser.answers.back();
    };
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ask(wrong).text, "没有这个包厢，或它已结束。") << i;
    // Past the free misses the next try waits, even for a number that is there.
    const net::BoxAnswer slowed = ask(real);
    EXPECT_EQ(slowed.box, 0u);
    EXPECT_EQ(slowed.text, "包厢号错误次数过多，请1秒后再试。");
    EXPECT_FALSE(guesser.session.InRoom());
    Until([] { return false; }, 0.6);
    EXPECT_EQ(ask(wrong).text, "没有这个包厢，或它已结束。");
    Until([] { return false; }, 1.1);
    EXPECT_EQ(ask(wrong).text, "没有这个包厢，或它已结束。");
    // The sixth miss closes the connection.
    Until([] { return false; }, 2.1);
    guesser.session.EnterRoom(RoomKindWire::BOX, wrong);
    ASSERT_TRUE(Until([&] { return guesser.session.GetState() == State::CLOSED; }, 10));
    EXPECT_EQ(server->Stats().closedForFaults, 1u);
    EXPECT_EQ(server->Stats().boxMisses, 6u);
}

}  // namespace
