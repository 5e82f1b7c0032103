/*
 * Exercises the event paths of GameFrame and RoomSession: handlers are registered per event, and
 * Raise calls deliver arguments to them. Registration accepts a handler only if its signature fits
 * the event, and a Raise call returns whether a handler ran. A frame attaches itself to its
 * session when built and detaches when destroyed, so the session has to outlive it. FakeHost
 * supplies that session and records the requests a frame forwards, which the tests compare with
 * what was sent.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "host/GameFrame.h"
#include "host/testing/FakeHost.h"

namespace {

using namespace host;
using Ev = GameFrame::EventType;
using host::fake::FakeHost;
using host::fake::MakeServerPacket;

TEST(GameFrame, AttachesToItsSessionForItsLifetimeAndForwardsRequests) {
    FakeHost fake;
    auto me = fake.AddUser(7, "me", 2);
    // The session is filled in before the frame exists. The getters below must return these
    // values, so the frame is checked as a view of its session.
    fake.session.myself = me;
    fake.session.ownerUserId = 7;
    fake.session.currentRound = 3;
    {
        // The block bounds the frame's lifetime, so that attaching can be checked inside it and
        // detaching after it.
        GameFrame frame(fake.session);
        EXPECT_EQ(fake.frame(), &frame);
        EXPECT_EQ(&frame.GetRoomSession(), &fake.session);
        EXPECT_EQ(frame.GetMyself(), me);
        // The chair index is the third argument given to AddUser, so the table and the user agree
        // on seat 2.
        EXPECT_EQ(frame.GetTable()->GetChair(2), me);
        EXPECT_EQ(frame.GetOwnerUserId(), 7u);
        EXPECT_EQ(frame.GetCurrentRound(), 3u);

        ClientPacket out(0, 0, 200);
        ByteArchive(out, ByteArchive::ENCODE_GB2312).WriteBoolean(true);
        frame.SendGamePacket(out);
        frame.SendFrameInit(false);
        frame.SendUserChat(0, "你好", 0);
        frame.SendGetReady();
        frame.SendForceStandUp();
        frame.SendQuitMatch();
    }
    // The frame's destructor has to clear the session's pointer, or the session would later raise
    // events on a dead object.
    EXPECT_EQ(fake.frame(), nullptr);
    // ASSERT rather than EXPECT, because the next line indexes the vector and must not run if it
    // is empty.
    ASSERT_EQ(fake.session.sentPackets.size(), 1u);
    // The packet itself went out of scope with the block, so this reads the session's own record
    // of it.
    EXPECT_EQ(fake.session.sentPackets[0].GetSubOpcode(), 200);
    // One entry holding false shows both that the request was sent once and that its argument was
    // passed through unchanged.
    EXPECT_EQ(fake.session.frameInits, std::vector<bool>{false});
    ASSERT_EQ(fake.session.chats.size(), 1u);
    EXPECT_EQ(fake.session.chats[0].text, "你好");
    EXPECT_EQ(fake.session.readyRequests, 1);
    EXPECT_EQ(fake.session.forceStandUpRequests, 1);
    EXPECT_EQ(fake.session.quitMatchRequests, 1);
}

// Each event is delivered to its handler with its own arguments.
TEST(GameFrame, EveryArgumentShapeReachesItsHandler) {
    FakeHost fake;
    GameFrame frame(fake.session);
    auto a = fake.AddUser(1, "a", 0);
    auto b = fake.AddUser(2, "b", 1);
    // All handlers append to one log, so a single comparison covers which handler ran, with what
    // arguments and in what order.
    std::vector<std::string> log;

    ASSERT_TRUE(frame.RegisterScriptHandler(Ev::EVENT_GAME_OPCODE, [&](const ServerPacket& p) {
        // The handler receives a const packet, so it opens its own read-only archive, which starts
        // at the first byte.
        ByteArchive ar(p, ByteArchive::ENCODE_GB2312);
        log.push_back("opcode " + std::to_string(p.GetSubOpcode()) + " " + std::to_string(ar.ReadUInt16()));
    }));
    ASSERT_TRUE(frame.RegisterScriptHandler(Ev::EVENT_GAME_SCENE_OPCODE, [&](const ServerPacket& p) {
        // Asks the frame for the scene from inside the handler instead of receiving it as an
        // argument, which makes the order of setting and calling visible.
        log.push_back("scene " + std::to_string(frame.GetGameScene()) + " " + std::to_string(p.GetSize()));
    }));
    ASSERT_TRUE(frame.RegisterScriptHandler(Ev::FRAME_INIT_COMPLETE, [&] { log.push_back("init"); }));
    ASSERT_TRUE(frame.RegisterScriptHandler(
        Ev::EVENT_USER_LEFT, [&](const GameUserPtr& u) { log.push_back("left " + u->GetNickName()); }));
    ASSERT_TRUE(frame.RegisterScriptHandler(Ev::EVENT_KICKED_BY_MASTER, [&](const GameUserPtr& u) {
        log.push_back("master " + u->GetNickName());
    }));
    ASSERT_TRUE(frame.RegisterScriptHandler(Ev::EVENT_USER_CHAT, [&](const UserChat& c) {
        log.push_back("chat " + c.sendUser->GetNickName() + " " + c.msg);
    }));
    ASSERT_TRUE(frame.RegisterScriptHandler(Ev::EVENT_KICKED_BY_SYSTEM, [&](KickedOutTableReason r) {
        log.push_back("system " + std::to_string(static_cast<int>(r)));
    }));
    ASSERT_TRUE(frame.RegisterScriptHandler(Ev::EVENT_GAME_DISMISS, [&](GameDismissReason r) {
        log.push_back("dismiss " + std::to_string(static_cast<int>(r)));
    }));
    ASSERT_TRUE(frame.RegisterScriptHandler(
        Ev::EVENT_KICKED_BY_USER, [&](const GameUserPtr& k, const GameUserPtr& by) {
            log.push_back("kick " + k->GetNickName() + " by " + by->GetNickName());
        }));
    ASSERT_TRUE(frame.RegisterScriptHandler(
        Ev::EVENT_SAFE_STAND_UP, [&](bool ok) { log.push_back(ok ? "stand up" : "no stand up"); }));

    // The callback fills the body, so this packet has sub-opcode 100 and a UInt16 of 3, logged as
    // "opcode 100 3".
    EXPECT_TRUE(frame.RaiseGamePacket(MakeServerPacket(100, [](ByteArchive& ar) { ar.WriteUInt16(3); })));
    // The body is one UInt32, hence the size of 4 in "scene 3 4".
    EXPECT_TRUE(frame.RaiseGameScene(3, MakeServerPacket(0, [](ByteArchive& ar) { ar.WriteUInt32(9); })));
    EXPECT_TRUE(frame.RaiseNotify(Ev::FRAME_INIT_COMPLETE));
    EXPECT_TRUE(frame.RaiseUser(Ev::EVENT_USER_LEFT, a));
    // Both user events go through RaiseUser and differ only in the type. Different users and log
    // words would expose a mix-up.
    EXPECT_TRUE(frame.RaiseUser(Ev::EVENT_KICKED_BY_MASTER, b));
    EXPECT_TRUE(frame.RaiseUserChat({b, "快点吧"}));
    EXPECT_TRUE(frame.RaiseKickedBySystem(KickedOutTableReason::KICKED_OUT_TABLE_ROOM_CLOSED));
    EXPECT_TRUE(frame.RaiseGameDismiss(GameDismissReason::GAME_DISMISS_MASTER));
    // The first user is the one kicked and the second the one who did it. Swapping them would log
    // "kick b by a".
    EXPECT_TRUE(frame.RaiseKickedByUser(a, b));
    EXPECT_TRUE(frame.RaiseSafeStandUp(true));

    const std::vector<std::string> expected = {
        "opcode 100 3",
        "scene 3 4",  // the scene is set before the handler reads it
        "init",
        "left a",
        "master b",
        "chat b 快点吧",
        "system " + std::to_string(static_cast<int>(KickedOutTableReason::KICKED_OUT_TABLE_ROOM_CLOSED)),
        "dismiss " + std::to_string(static_cast<int>(GameDismissReason::GAME_DISMISS_MASTER)),
        "kick a by b",
        "stand up",
    };
    // Comparing the whole list also catches a handler that ran twice or out of turn.
    EXPECT_EQ(log, expected);
    // The scene number stays set after the raise has returned.
    EXPECT_EQ(frame.GetGameScene(), 3);
}

TEST(GameFrame, AHandlerOfTheWrongShapeIsRefused) {
    FakeHost fake;
    GameFrame frame(fake.session);
    // Handler can hold any of the frame's handler types, so one table can pair events with
    // signatures that do not belong to them.
    struct Case {
        Ev type;
        GameFrame::Handler handler;
    };
    // Each handler is wrapped in its named type, which fixes the signature being offered. Some
    // pairs differ only in the enum they take, as with the dismiss and system-kick handlers. The
    // last entry uses a number cast to the event type.
    const Case cases[] = {
        {Ev::EVENT_GAME_OPCODE, GameFrame::NotifyHandler([] {})},
        {Ev::FRAME_INIT_COMPLETE, GameFrame::PacketHandler([](const ServerPacket&) {})},
        {Ev::EVENT_USER_COME, GameFrame::ChatHandler([](const UserChat&) {})},
        {Ev::EVENT_USER_CHAT, GameFrame::UserHandler([](const GameUserPtr&) {})},
        {Ev::EVENT_KICKED_BY_SYSTEM, GameFrame::DismissHandler([](GameDismissReason) {})},
        {Ev::EVENT_GAME_DISMISS, GameFrame::KickedBySystemHandler([](KickedOutTableReason) {})},
        {Ev::EVENT_KICKED_BY_USER, GameFrame::UserHandler([](const GameUserPtr&) {})},
        {Ev::EVENT_SAFE_STAND_UP, GameFrame::NotifyHandler([] {})},
        {static_cast<Ev>(200), GameFrame::NotifyHandler([] {})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        EXPECT_FALSE(frame.RegisterScriptHandler(c.type, c.handler));
        // A refusal must leave the slot empty, not hold a handler that could never be called
        // properly.
        EXPECT_FALSE(frame.HasScriptHandler(c.type));
    }
    // Raising with the same cast number must also answer false.
    EXPECT_FALSE(frame.RaiseNotify(static_cast<Ev>(200)));
}

TEST(GameFrame, ARaiseWithArgumentsThatDoNotFitTheEventCallsNothing) {
    FakeHost fake;
    GameFrame frame(fake.session);
    int runs = 0;
    // Proper handlers are in place for both events, so the false results below come from the
    // mismatched arguments and not from an empty slot.
    frame.RegisterScriptHandler(Ev::EVENT_GAME_OPCODE, [&](const ServerPacket&) { ++runs; });
    frame.RegisterScriptHandler(Ev::FRAME_INIT_COMPLETE, [&] { ++runs; });
    EXPECT_FALSE(frame.RaiseNotify(Ev::EVENT_GAME_OPCODE));
    EXPECT_FALSE(frame.RaiseUser(Ev::FRAME_INIT_COMPLETE, fake.AddUser(1, "a", 0)));
    EXPECT_FALSE(frame.RaiseNotify(Ev::EVENT_WEB_MSG));  // fits, but nobody listens
    EXPECT_EQ(runs, 0);
}

TEST(GameFrame, ALaterHandlerReplacesTheEarlierAndAnEmptyOneRemovesIt) {
    FakeHost fake;
    GameFrame frame(fake.session);
    // Handlers append, so if both ran the text would read "oldnew" and not just "new".
    std::string seen;
    frame.RegisterScriptHandler(Ev::FRAME_INIT_COMPLETE, [&] { seen += "old"; });
    frame.RegisterScriptHandler(Ev::FRAME_INIT_COMPLETE, [&] { seen += "new"; });
    frame.RaiseNotify(Ev::FRAME_INIT_COMPLETE);
    EXPECT_EQ(seen, "new");

    // Removal counts as success and returns true. The empty handler still has to be of the type
    // that fits the event.
    EXPECT_TRUE(frame.RegisterScriptHandler(Ev::FRAME_INIT_COMPLETE, GameFrame::NotifyHandler{}));
    EXPECT_FALSE(frame.HasScriptHandler(Ev::FRAME_INIT_COMPLETE));
    EXPECT_FALSE(frame.RaiseNotify(Ev::FRAME_INIT_COMPLETE));
    EXPECT_EQ(seen, "new");
}

// Under AddressSanitizer: a handler that replaces itself, or destroys the frame, while it runs.
TEST(GameFrame, AHandlerMayReplaceItselfOrDestroyItsFrame) {
    FakeHost fake;
    // Held by pointer so that a handler can destroy the frame from within its own call.
    auto frame = std::make_unique<GameFrame>(fake.session);
    std::string seen;
    const std::string captured = "captured state";
    // The string is captured by copy and so lives inside the handler object. Replacing the handler
    // on the next line would free it mid-call unless the raise keeps the running handler alive.
    frame->RegisterScriptHandler(Ev::FRAME_INIT_COMPLETE, [&, captured] {
        frame->RegisterScriptHandler(Ev::FRAME_INIT_COMPLETE, [&] { seen += "|second"; });
        seen += captured;  // the running handler's captures must still be alive
    });
    frame->RaiseNotify(Ev::FRAME_INIT_COMPLETE);
    // The first raise runs the original handler, which installs the second; only this raise runs
    // the replacement.
    frame->RaiseNotify(Ev::FRAME_INIT_COMPLETE);
    EXPECT_EQ(seen, "captured state|second");

    frame->RegisterScriptHandler(Ev::EVENT_SAFE_STAND_UP, [&, captured](bool) {
        // Destroys the frame, and with it the stored handlers, while the raise is still on the
        // stack. The following line then reads a capture to prove that the running handler
        // survived.
        frame.reset();
        seen = captured;
    });
    // The frame no longer exists when this call returns, so after the handler the raise must not
    // touch any member, not even to form its result.
    EXPECT_TRUE(frame->RaiseSafeStandUp(true));
    EXPECT_EQ(frame, nullptr);
    // Detaching must work in the middle of a raise just as it does at the end of a scope.
    EXPECT_EQ(fake.frame(), nullptr);
    EXPECT_EQ(seen, "captured state");
}

TEST(RoomSession, EveryNoticeReachesItsHandlerAndWrongShapesAreRefused) {
    FakeHost fake;
    using REv = RoomSession::EventType;
    auto& s = fake.session;
    std::vector<std::string> log;
    ASSERT_TRUE(s.RegisterScriptHandler(REv::USER_SITDOWN, [&](SitDownResult r) {
        log.push_back("sit " + std::to_string(static_cast<int>(r)));
    }));
    ASSERT_TRUE(s.RegisterScriptHandler(REv::EVENT_ROOM_MSG, [&](const RoomMessage& m) {
        // The mask keeps only the display bits. The message is raised with popup and urgent
        // combined, and the urgent bit has to drop out for the expected text to match.
        log.push_back("msg " + std::to_string(m.flags & MSG_FLAG_SHOWMASK) + " " + m.text);
    }));
    ASSERT_TRUE(s.RegisterScriptHandler(REv::EVENT_TABLE_UPDATE, [&](const GameTablePtr& t) {
        // The fake table has five chairs, which gives "table 5".
        log.push_back("table " + std::to_string(t->GetChairCount()));
    }));
    ASSERT_TRUE(s.RegisterScriptHandler(REv::EVENT_CONNECT_CLOSED, [&] { log.push_back("closed"); }));
    // This event and the one above both take no arguments, so only the logged word shows that they
    // were not crossed.
    ASSERT_TRUE(s.RegisterScriptHandler(REv::EVENT_LOGIN_OTHER_WHERE, [&] { log.push_back("elsewhere"); }));
    ASSERT_TRUE(s.RegisterScriptHandler(REv::EVENT_KICKED_OUT_ROOM, [&](const KickedOutRoom& k) {
        log.push_back("kicked " + std::to_string(static_cast<int>(k.reason)) + " " + k.text);
    }));
    ASSERT_TRUE(s.RegisterScriptHandler(REv::EVENT_MATCH_TABLE, [&](MatchTableResult r) {
        log.push_back("match " + std::to_string(static_cast<int>(r)));
    }));
    ASSERT_TRUE(s.RegisterScriptHandler(REv::EVENT_QUIT_MATCH, [&](QuitMatchResult r) {
        log.push_back("quit " + std::to_string(static_cast<int>(r)));
    }));

    EXPECT_TRUE(s.RaiseSitDownResult(SitDownResult::SIT_DOWN_ERR_NO_CHAIR));
    EXPECT_TRUE(
        s.RaiseRoomMessage({RoomMessageType::MSG_TYPE_ROOM, MSG_FLAG_SHOW_POPUP | MSG_FLAG_URGENT, "维护"}));
    EXPECT_TRUE(s.RaiseTableUpdate(fake.table));
    EXPECT_TRUE(s.RaiseConnectClosed());
    EXPECT_TRUE(s.RaiseLoginOtherWhere());
    EXPECT_TRUE(s.RaiseKickedOutRoom({KickedOutRoomReason::KICKED_OUT_ROOM_FLEE, "走了"}));
    EXPECT_TRUE(s.RaiseMatchTable(MatchTableResult::MATCH_TABLE_ERR_NO_TABLE));
    EXPECT_TRUE(s.RaiseQuitMatch(QuitMatchResult::QUIT_MATCH_ERR_MATCHING));
    // Turns an enum value into its number in the same way the handlers do, so the expectations
    // name the enumerators and hold if their values change.
    const auto n = [](auto e) { return std::to_string(static_cast<int>(e)); };
    EXPECT_EQ(log, (std::vector<std::string>{
                       "sit " + n(SitDownResult::SIT_DOWN_ERR_NO_CHAIR),
                       "msg " + std::to_string(MSG_FLAG_SHOW_POPUP) + " 维护",
                       "table 5",
                       "closed",
                       "elsewhere",
                       "kicked " + n(KickedOutRoomReason::KICKED_OUT_ROOM_FLEE) + " 走了",
                       "match " + n(MatchTableResult::MATCH_TABLE_ERR_NO_TABLE),
                       "quit " + n(QuitMatchResult::QUIT_MATCH_ERR_MATCHING),
                   }));

    // The offered handler also takes a single result enum, but a different one. The check goes by
    // exact type, not by the number of arguments.
    EXPECT_FALSE(
        s.RegisterScriptHandler(REv::USER_SITDOWN, RoomSession::MatchTableHandler([](MatchTableResult) {})));
    EXPECT_FALSE(s.RegisterScriptHandler(REv::EVENT_ROOM_MSG, RoomSession::NotifyHandler([] {})));
    EXPECT_FALSE(
        s.RegisterScriptHandler(REv::EVENT_QUIT_MATCH, RoomSession::SitDownHandler([](SitDownResult) {})));
    // The wrong handler offered for this event must be turned away before the stored one is
    // touched.
    EXPECT_TRUE(s.HasScriptHandler(REv::USER_SITDOWN)) << "a refused handler leaves the old one";
}

}  // namespace
