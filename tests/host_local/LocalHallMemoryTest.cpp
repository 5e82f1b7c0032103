// What the embedded hall gives back: a session its holder let go is freed once nothing can reach
// it (its link closed, no frame on it, nothing on the link naming it), a user the room needs no
// more leaves its memory, and a session keeps only the users at its table.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>

#include "ErrorLines.h"
#include "host/GameFrame.h"
#include "local/LocalHall.h"
#include "local/LocalSession.h"

namespace {

using namespace host;
using host::local::LocalHall;
using host::local::LocalSession;
using host::local::RoomConfig;

GameUserInfo Person(UserId id) {
    GameUserInfo u;
    u.id = id;
    u.nickName = fmt::format("u{}", id);
    u.score = 100;
    return u;
}

struct Room {
    LocalHall hall{RoomConfig::Ordinary()};
    LocalSession* Enter(UserId id) {
        hall.AddUser(Person(id));
        return hall.Login(id);
    }
    void Tick(int n = 1) {
        for (int i = 0; i < n; ++i) hall.Tick(0.05);
    }
};

// A frame that stays attached to its session while it lives.
struct Frame final : GameFrame {
    explicit Frame(LocalSession& s) : GameFrame(s) {}
};

TEST(HallMemory, ASessionLetGoIsFreedOnceItsLinkHasClosedAndNothingOnTheLinkNamesIt) {
    Room r;
    LocalSession* s = r.Enter(1);
    s->SendSitdown(kInvalidTableId, kInvalidChairId, "");
    r.Tick();  // seated: the answers wait on the link for the session
    r.hall.CloseLink(1);
    r.hall.LetGo(*s);
    r.Tick();  // the answers and the close are delivered to it
    EXPECT_EQ(r.hall.SessionCount(), 1u);
    EXPECT_FALSE(s->IsOpen());
    r.Tick();
    EXPECT_EQ(r.hall.SessionCount(), 0u);
    // The user comes back on a new session, which is kept while open.
    LocalSession* back = r.hall.Reconnect(1);
    ASSERT_NE(back, nullptr);
    r.Tick(2);
    EXPECT_EQ(r.hall.SessionCount(), 1u);
    // A link replaced by a new login closes at once, with messages for it still on the link:
    // it stays until they are delivered (to nobody: it is closed).
    ASSERT_EQ(r.hall.SeatUser(1, 1, 0), SitDownResult::SIT_DOWN_ERR_SUCCESS);
    ASSERT_NE(r.hall.Login(1), nullptr);
    EXPECT_FALSE(back->IsOpen());
    r.hall.LetGo(*back);
    r.Tick();
    EXPECT_EQ(r.hall.SessionCount(), 2u);
    r.Tick();
    EXPECT_EQ(r.hall.SessionCount(), 1u);
}

TEST(HallMemory, ARequestFromALinkFreedSinceIsDroppedAsFromAClosedLink) {
    Room r;
    LocalSession* old = r.Enter(1);
    r.Tick();
    old->SendGetReady();  // on its way when the link is replaced
    ASSERT_NE(r.hall.Login(1), nullptr);
    r.hall.LetGo(*old);
    testsupport::ErrorWatch errors;
    const uint64_t dropped = r.hall.GetStats().droppedRequests;
    r.Tick(2);
    EXPECT_EQ(r.hall.SessionCount(), 1u);
    EXPECT_EQ(r.hall.GetStats().droppedRequests, dropped + 1);
    EXPECT_EQ(errors.count(), 0u);  // a warning: a link that closed, not one never opened
}

TEST(HallMemory, ASessionWithAFrameOnItIsKeptUntilTheFrameGoes) {
    Room r;
    LocalSession* s = r.Enter(1);
    auto frame = std::make_unique<Frame>(*s);
    r.hall.CloseLink(1);
    r.hall.LetGo(*s);
    r.Tick(3);
    EXPECT_EQ(r.hall.SessionCount(), 1u);
    frame.reset();
    r.Tick();
    EXPECT_EQ(r.hall.SessionCount(), 0u);
}

TEST(HallMemory, AUserLeavesTheRoomsMemoryOnlyAtNoTableWithoutALinkAndNoBot) {
    struct Case {
        const char* what;
        bool seated, online, bot, removed;
    };
    const Case cases[] = {
        {"free, its link closed", false, false, false, true},
        {"seated, its link closed", true, false, false, false},
        {"free, online", false, true, false, false},
        {"a bot, offline at no table", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Room r;
        const UserId id = c.bot ? r.hall.AddBot(Person(1000000), {}) : 7;
        ASSERT_NE(id, 0u);
        if (!c.bot) r.Enter(id);
        if (c.seated) {
            ASSERT_EQ(r.hall.SeatUser(id, 0, 0), SitDownResult::SIT_DOWN_ERR_SUCCESS);
        }
        r.Tick();
        if (!c.online && c.bot) r.hall.SetBotOnline(id, false);
        if (!c.online && !c.bot) r.hall.CloseLink(id);
        r.Tick(2);
        // A player whose link closed between rounds leaves its chair: keep it seated for the case.
        if (c.seated && r.hall.GetUserTable(id) == kInvalidTableId) {
            ASSERT_EQ(r.hall.SeatUser(id, 0, 0), SitDownResult::SIT_DOWN_ERR_SUCCESS);
        }
        const size_t users = r.hall.UserCount();
        EXPECT_EQ(r.hall.RemoveUser(id), c.removed);
        EXPECT_EQ(r.hall.FindUser(id) == nullptr, c.removed);
        EXPECT_EQ(r.hall.UserCount(), users - (c.removed ? 1 : 0));
        r.Tick(2);
    }
    // A user taken out comes in again as a new one.
    Room r;
    r.Enter(3);
    r.hall.CloseLink(3);
    r.Tick();
    ASSERT_TRUE(r.hall.RemoveUser(3));
    EXPECT_FALSE(r.hall.RemoveUser(3));
    EXPECT_TRUE(r.hall.AddUser(Person(3)));
    EXPECT_NE(r.hall.Login(3), nullptr);
}

TEST(HallMemory, ASessionKeepsOnlyTheUsersAtItsTable) {
    Room r;
    LocalSession* a = r.Enter(1);
    LocalSession* b = r.Enter(2);
    ASSERT_EQ(r.hall.SeatUser(1, 0, 0), SitDownResult::SIT_DOWN_ERR_SUCCESS);
    ASSERT_EQ(r.hall.SeatUser(2, 0, 1), SitDownResult::SIT_DOWN_ERR_SUCCESS);
    r.Tick(2);
    ASSERT_NE(a->GetUser(2), nullptr);
    const std::shared_ptr<GameUserRecord> kept = a->GetUser(2);  // a handler's own copy
    b->SendForceStandUp();
    r.Tick(3);
    EXPECT_EQ(a->GetUser(2), nullptr);
    EXPECT_EQ(kept->GetId(), 2u);  // what a handler kept stays good
    EXPECT_EQ(a->GetTable()->GetChair(1), nullptr);
    ASSERT_NE(a->GetUser(1), nullptr);
    // Its own user leaving the table: the others there are no longer kept either.
    ASSERT_EQ(r.hall.SeatUser(2, 0, 1), SitDownResult::SIT_DOWN_ERR_SUCCESS);
    r.Tick(2);
    ASSERT_NE(a->GetUser(2), nullptr);
    a->SendForceStandUp();
    r.Tick(3);
    EXPECT_EQ(a->GetUser(2), nullptr);
    EXPECT_EQ(a->GetUser(1), a->GetMyself());
    EXPECT_NE(a->GetMyself(), nullptr);
}

}  // namespace
