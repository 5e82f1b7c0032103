// What every users' record does, whatever holds it (the SQLite file, the PostgreSQL database):
// what is written is there when the record is opened again, a round's end is written whole or not
// at all, a closed store refuses everything, and nicknames are kept and found exactly as given.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <barrier>
#include <set>
#include <thread>
#include <vector>

#include "host_local/StoreKinds.h"

namespace {

using host::local::kNewUserRoomCards;
using host::local::UserRecord;
using host::local::UserStore;
using recordtest::AfterRound;
using recordtest::ErrorWatch;
using recordtest::Someone;

template <typename Kind>
struct AnyRecord : ::testing::Test {
    std::optional<Kind> kind;
    void SetUp() override {
        RECORDTEST_NEEDS(Kind);
        kind.emplace();
    }
    std::unique_ptr<UserStore> Open() {
        auto store = kind->Open();
        EXPECT_NE(store, nullptr);
        return store;
    }
};

TYPED_TEST_SUITE(AnyRecord, recordtest::Kinds, recordtest::KindNames);

TYPED_TEST(AnyRecord, WhatIsWrittenIsThereWhenTheRecordIsOpenedAgain) {
    const UserRecord me = Someone(1, "me");
    const UserRecord bot = Someone(1000000, "Bot1", 200);
    {
        // The inner block destroys this store before the next Open, so what is read later comes
        // from the record and not from the store that wrote it.
        auto store = this->Open();
        ASSERT_TRUE(store->Create(me));
        ASSERT_TRUE(store->Create(bot));
        EXPECT_FALSE(store->Create(Someone(1, "someone else"))) << "an id is entered once";
        EXPECT_FALSE(store->Create(Someone(0, "nobody"))) << "id 0 is no user";
        // The two results go in as one round's end: the user wins 2, while the bot loses 2 and is
        // marked as having fled. From 200 the bot's score becomes 198.
        ASSERT_TRUE(store->ApplyRoundEnd({AfterRound(me, +2, false), AfterRound(bot, -2, true)}));
    }
    auto store = this->Open();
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
    // The rate is a percentage: the bot's one round was fled, which gives 100.
    EXPECT_DOUBLE_EQ(b->FleeRate(), 100.0);
    EXPECT_FALSE(store->FindById(2));
    EXPECT_FALSE(store->FindByNickName("Bot1-renamed"));
    // List gives users by rising id. Its size also shows that the two refused entries above left
    // nothing behind.
    const auto all = store->List();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, 1u);
    EXPECT_EQ(all[1].id, 1000000u);
}

TYPED_TEST(AnyRecord, FiguresAtTheEdgesOfTheirRangesComeBackUnchanged) {
    // 4294967295 is the largest unsigned 32-bit value. Held in a signed 32-bit column it would
    // fail or come back negative.
    UserRecord big = Someone(4294967295u, "last id");
    big.score = INT64_MIN;
    big.wealth = INT64_MAX;
    big.faceId = -7;
    big.customFace = "face.png";
    big.wonRounds = big.lostRounds = big.rounds = big.fledRounds = 4294967295u;
    big.roomCards = -1;
    {
        auto store = this->Open();
        ASSERT_TRUE(store->Create(big));
    }
    // The temporary store is destroyed at the end of this statement, so the result has to outlive
    // it.
    auto got = this->Open()->FindById(4294967295u);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, big);
}

TYPED_TEST(AnyRecord, RoomCardsSpentAreKeptAndARoundsEndLeavesThem) {
    const UserRecord me = Someone(1, "me");
    {
        auto store = this->Open();
        ASSERT_TRUE(store->Create(me));
        EXPECT_TRUE(store->SetRoomCards(1, 7));
        EXPECT_FALSE(store->SetRoomCards(2, 7)) << "no such user";
        // The figures are built from `me`, which still carries the room cards it was entered with.
        // If a round's end wrote that field too, it would put back the old number over the 7 just
        // stored.
        ASSERT_TRUE(store->ApplyRoundEnd({AfterRound(me, +2, false)}));
    }
    auto store = this->Open();
    auto got = store->FindById(1);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->roomCards, 7);
    EXPECT_EQ(got->score, me.score + 2);
    // Setting the cards of an unknown user must not enter that user.
    EXPECT_FALSE(store->FindById(2));
}

TYPED_TEST(AnyRecord, APlayerNotYetOnRecordIsEnteredWholeAtARoundsEnd) {
    auto store = this->Open();
    UserRecord stranger = Someone(7, "stranger");
    stranger.roomCards = 4;
    // No Create comes first: for an id not on record, a round's end inserts the whole row, room
    // cards included. For a user already on record it leaves the room cards as they are.
    ASSERT_TRUE(store->ApplyRoundEnd({stranger}));
    auto got = store->FindById(7);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, stranger);
}

TYPED_TEST(AnyRecord, ARoundsEndFailingMidwayLeavesEveryPlayersOldFigures) {
    std::vector<UserRecord> before;
    // Scores rise with the id, p1 with 100 up to p5 with 500, so figures that land on the wrong
    // player show.
    for (host::UserId id = 1; id <= 5; ++id) before.push_back(Someone(id, fmt::format("p{}", id), 100 * id));
    auto store = this->Open();
    for (const auto& r : before) ASSERT_TRUE(store->Create(r));
    std::vector<UserRecord> after;
    // The first two players win 1 and the other three lose 1: 101, 201, 299, 399, 499.
    for (size_t i = 0; i < before.size(); ++i) after.push_back(AfterRound(before[i], i < 2 ? +1 : -1));
    {
        // The fourth player's write fails, after three have been written in the transaction.
        this->kind->RefuseUpdatesOf(4);
        ErrorWatch errors;
        EXPECT_FALSE(store->ApplyRoundEnd(after));
        EXPECT_GE(errors.count(), 1u);
        // Read through the store that failed: its own transaction must be rolled back, not left
        // open with three new scores showing.
        EXPECT_EQ(store->List(), before);
        EXPECT_EQ(this->Open()->List(), before) << "as another connection sees it";
        this->kind->AllowUpdates();
    }
    // The store carries on: the next round's end goes through whole.
    ASSERT_TRUE(store->ApplyRoundEnd(after));
    EXPECT_EQ(store->FindById(5)->score, 499);
    EXPECT_EQ(store->FindById(1)->score, 101);
}

TYPED_TEST(AnyRecord, AClosedStoreRefusesEverythingWithALoggedErrorAndTheRecordKeepsItsFigures) {
    auto store = this->Open();
    const UserRecord me = Someone(1, "me");
    ASSERT_TRUE(store->Create(me));
    // Closes the store underneath while the object stays alive, so the calls below reach a store
    // that has nothing to work with.
    TypeParam::Close(*store);
    ErrorWatch errors;
    EXPECT_FALSE(store->ApplyRoundEnd({AfterRound(me, +2)}));
    EXPECT_FALSE(store->Create(Someone(2, "two")));
    EXPECT_FALSE(store->FindById(1));
    EXPECT_FALSE(store->FindByNickName("me"));
    EXPECT_TRUE(store->List().empty());
    EXPECT_FALSE(store->SetRoomCards(1, 3));
    // One logged error for each of the six calls above. An empty answer alone looks the same as
    // "no such user"; the log line tells the two apart.
    EXPECT_EQ(errors.count(), 6u);
    store.reset();
    auto again = this->Open();
    ASSERT_TRUE(again->FindById(1));
    EXPECT_EQ(*again->FindById(1), me);
    EXPECT_FALSE(again->FindById(2));
}

TYPED_TEST(AnyRecord, NicknamesAreStoredExactlyAsGiven) {
    // Names that break a store which pastes text into its SQL, takes them as patterns or
    // parameters, stops at a NUL, insists on UTF-8 or trims blanks. The NUL name gives its length,
    // 10, because a plain literal would end after "nul".
    const std::vector<std::string> nicks = {
        "O'Brien",
        "\"quoted\"",
        "Robert'); DROP TABLE users;--",
        "' OR '1'='1",
        "$1",
        "\\x00ff",
        "%",
        "_",
        "a;b",
        "玩家一",
        std::string("nul\0inside", 10),
        "\xff\xfe not UTF-8",
        "",
        "trailing space ",
    };
    {
        auto store = this->Open();
        // Ids start at 1, since id 0 is refused.
        for (size_t i = 0; i < nicks.size(); ++i)
            ASSERT_TRUE(store->Create(Someone(static_cast<host::UserId>(i + 1), nicks[i]))) << i;
    }
    auto store = this->Open();
    ASSERT_EQ(store->List().size(), nicks.size());
    for (size_t i = 0; i < nicks.size(); ++i) {
        auto byNick = store->FindByNickName(nicks[i]);
        ASSERT_TRUE(byNick) << i;
        EXPECT_EQ(byNick->id, i + 1) << i;
        EXPECT_EQ(store->FindById(static_cast<host::UserId>(i + 1))->nickName, nicks[i]) << i;
    }
    // No pattern matching: only the exact name finds a user.
    EXPECT_FALSE(store->FindByNickName("o'brien"));
    // Would be found if the name with a NUL inside had been cut there on its way in.
    EXPECT_FALSE(store->FindByNickName("nul"));
    EXPECT_FALSE(store->FindByNickName("trailing space"));
    // Too long to be anyone's: refused, never cut.
    EXPECT_FALSE(store->Create(Someone(99, std::string(5000, 'n'))));
    EXPECT_FALSE(store->FindById(99));
}

// A nickname is entered once; a record that holds it twice (an older one, or players entered at
// a round's end) answers with the lower id.
TYPED_TEST(AnyRecord, ANicknameIsEnteredOnceAndOfTwoHoldingItTheLowerIdIsFound) {
    auto store = this->Open();
    ASSERT_TRUE(store->Create(Someone(9, "twin")));
    EXPECT_FALSE(store->Create(Someone(10, "twin"))) << "a taken nickname";
    EXPECT_FALSE(store->FindById(10));
    ASSERT_TRUE(store->ApplyRoundEnd({Someone(3, "twin")}));
    EXPECT_EQ(store->FindByNickName("twin")->id, 3u);
}

// Two stores entering the same new nickname at one moment, each under the next id it found free
// (two servers logging in one new person at once): one enters it, the other is refused and then
// finds that user, never a second one.
TYPED_TEST(AnyRecord, OneNewNicknameEnteredByTwoStoresAtOnceIsOneUser) {
    constexpr host::UserId kNames = 40;
    auto first = this->Open();
    auto second = this->Open();
    ASSERT_TRUE(first && second);
    ErrorWatch errors;
    std::vector<int> entered(kNames, 0);
    std::barrier both(2);
    auto enter = [&](UserStore* store, host::UserId odd) {
        for (host::UserId n = 0; n < kNames; ++n) {
            both.arrive_and_wait();
            if (store->Create(Someone(2 * n + odd + 1, fmt::format("new{}", n)))) ++entered[n];
        }
    };
    std::thread a(enter, first.get(), 0);
    std::thread b(enter, second.get(), 1);
    a.join();
    b.join();
    EXPECT_EQ(errors.count(), 0u);
    for (host::UserId n = 0; n < kNames; ++n) EXPECT_EQ(entered[n], 1) << "new" << n;
    EXPECT_EQ(first->List().size(), kNames);
}

// A server's name holds one bots' range for good: the same one at every claim, also after the
// record is opened again, and another name's never overlaps it, even when both claim at once.
TYPED_TEST(AnyRecord, EachServerNameHoldsABotsRangeOfItsOwn) {
    using host::local::kBotRangeSize;
    using host::local::kFirstBotId;
    {
        auto store = this->Open();
        EXPECT_EQ(store->ClaimBotRange("a:4330"), kFirstBotId) << "the first claim takes the first range";
        EXPECT_EQ(store->ClaimBotRange("b:4330"), kFirstBotId + kBotRangeSize);
        EXPECT_EQ(store->ClaimBotRange("a:4330"), kFirstBotId);
        EXPECT_EQ(store->ClaimBotRange(""), kFirstBotId + 2 * kBotRangeSize) << "no name is a name too";
    }
    auto first = this->Open();
    auto second = this->Open();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->ClaimBotRange("b:4330"), kFirstBotId + kBotRangeSize);
    constexpr int kNames = 20;
    std::vector<std::optional<host::UserId>> got[2] = {std::vector<std::optional<host::UserId>>(kNames),
                                                       std::vector<std::optional<host::UserId>>(kNames)};
    auto claim = [&](UserStore* store, int which) {
        for (int n = 0; n < kNames; ++n) {
            const int name = which == 0 ? n : kNames - 1 - n;  // the two go through the names both ways
            got[which][name] = store->ClaimBotRange(fmt::format("server{}", name));
        }
    };
    std::thread a(claim, first.get(), 0);
    std::thread b(claim, second.get(), 1);
    a.join();
    b.join();
    std::set<host::UserId> firsts;
    for (int n = 0; n < kNames; ++n) {
        ASSERT_TRUE(got[0][n] && got[1][n]) << "server" << n;
        EXPECT_EQ(*got[0][n], *got[1][n]) << "one name, two ranges";
        EXPECT_EQ((*got[0][n] - kFirstBotId) % kBotRangeSize, 0u);
        EXPECT_GE(*got[0][n], kFirstBotId + 3 * kBotRangeSize);
        firsts.insert(*got[0][n]);
    }
    EXPECT_EQ(firsts.size(), size_t{kNames}) << "two names sharing a range";
    ErrorWatch errors;
    TypeParam::Close(*first);
    EXPECT_EQ(first->ClaimBotRange("a:4330"), std::nullopt);
    EXPECT_GT(errors.count(), 0u);
}

// Two programs on one record, each entering its new users by trying the next id when one is taken
// (as `tuk server` does): every id goes to one user, none is entered twice, no error is logged.
TYPED_TEST(AnyRecord, TwoStoresOnOneRecordCreatingUsersAtOnceNeverCollide) {
    constexpr host::UserId kEach = 60;
    auto first = this->Open();
    auto second = this->Open();
    ASSERT_TRUE(first && second);
    ErrorWatch errors;
    // Create answers false both for a taken id and for a failure, so FindById decides: if the id
    // is there, the other thread has it and the next is tried. Should "a" take id 1 first, "b" is
    // refused 1, finds it on record and tries 2. An id is passed over only when somebody holds it,
    // which is why the ids end up without gaps.
    auto enter = [](UserStore* store, const char* prefix) {
        host::UserId id = 1;
        for (host::UserId n = 0; n < kEach; ++n, ++id) {
            for (; !store->Create(Someone(id, fmt::format("{}{}", prefix, n))); ++id)
                if (!store->FindById(id)) return;  // a failure, not a taken id: stop
        }
    };
    // Each thread has a store of its own; what they share is the record.
    std::thread a(enter, first.get(), "a");
    std::thread b(enter, second.get(), "b");
    a.join();
    b.join();
    // Losing the race for an id is an ordinary refusal and must not be logged as an error.
    EXPECT_EQ(errors.count(), 0u);
    const auto all = first->List();
    ASSERT_EQ(all.size(), 2 * kEach);
    std::set<std::string> names;
    for (size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(all[i].id, i + 1) << "ids are taken one after another, none skipped";
        names.insert(all[i].nickName);
    }
    EXPECT_EQ(names.size(), 2 * kEach) << "each user entered once";
    // Entered through the first store and read through the second.
    EXPECT_EQ(second->FindByNickName("a59")->nickName, "a59");
    EXPECT_EQ(second->FindByNickName("b0")->nickName, "b0");
}

// An account's secret hash: none until the first claim, which holds against every later one (also
// from another store on the same record), and is there when the record is opened again.
TYPED_TEST(AnyRecord, TheFirstClaimOfASecretHoldsAndIsKept) {
    {
        auto store = this->Open();
        ASSERT_TRUE(store->Create(Someone(4, "claimed")));
        EXPECT_EQ(store->SecretHash(4), std::optional<std::string>("")) << "no secret before a claim";
        EXPECT_TRUE(store->ClaimSecret(4, "$argon2id$first"));
        EXPECT_FALSE(store->ClaimSecret(4, "$argon2id$second")) << "a second claim changes nothing";
        auto other = this->Open();
        EXPECT_FALSE(other->ClaimSecret(4, "$argon2id$third"));
        EXPECT_EQ(other->SecretHash(4), std::optional<std::string>("$argon2id$first"));
        EXPECT_EQ(store->SecretHash(5), std::optional<std::string>("")) << "another user has none";
        EXPECT_FALSE(store->ClaimSecret(5, "")) << "an empty hash is no claim";
        EXPECT_EQ(store->SecretHash(5), std::optional<std::string>(""));
    }
    auto store = this->Open();
    EXPECT_EQ(store->SecretHash(4), std::optional<std::string>("$argon2id$first"));
    ErrorWatch errors;
    TypeParam::Close(*store);
    EXPECT_EQ(store->SecretHash(4), std::nullopt) << "an unreadable record is not \"no secret\"";
    EXPECT_FALSE(store->ClaimSecret(6, "$argon2id$late"));
    EXPECT_GT(errors.count(), 0u);
}

// Of two stores claiming one account at the same moment, exactly one sets its hash.
TYPED_TEST(AnyRecord, OfTwoClaimsAtOnceOneWins) {
    auto first = this->Open();
    auto second = this->Open();
    ASSERT_TRUE(first && second);
    constexpr host::UserId kUsers = 40;
    std::vector<int> won(kUsers + 1, 0);
    auto claim = [&](UserStore* store, const char* hash, int mark) {
        for (host::UserId id = 1; id <= kUsers; ++id)
            if (store->ClaimSecret(id, hash)) won[id] += mark;
    };
    std::thread a(claim, first.get(), "$a", 1);
    std::thread b(claim, second.get(), "$b", 2);
    a.join();
    b.join();
    for (host::UserId id = 1; id <= kUsers; ++id) {
        ASSERT_TRUE(won[id] == 1 || won[id] == 2) << "user " << id << ": " << won[id];
        EXPECT_EQ(first->SecretHash(id), std::optional<std::string>(won[id] == 1 ? "$a" : "$b"));
    }
}

// A record made before secrets were kept gains their table when it is opened.
TYPED_TEST(AnyRecord, AnOlderRecordGainsTheSecretsTable) {
    {
        auto store = this->Open();
        ASSERT_TRUE(store->Create(Someone(2, "older")));
    }
    this->kind->DropSecretsTable();
    auto store = this->Open();
    ASSERT_TRUE(store);
    EXPECT_EQ(store->FindById(2)->nickName, "older");
    EXPECT_TRUE(store->ClaimSecret(2, "$argon2id$x"));
    EXPECT_EQ(store->SecretHash(2), std::optional<std::string>("$argon2id$x"));
}

}  // namespace
