// Looking on through `tuk server`: a remote looker behind a player's chair gets every game message
// of the table as the server sends it to that chair, the deal as placeholders unless the player
// shows its hand; it cannot act; and what an attacker would try (a forged table, a table of
// another room, looking on from a chair, a flood of looking on and leaving) is refused or bounded
// while the table plays on.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "NetFixture.h"
#include "local/LocalHall.h"
#include "wire/ByteArchive.h"
#include "wire/GameOpcode.h"

namespace {

using host::SitDownResult;
using nettest::NetFixture;
namespace Op = tuk::GameOpcode;

struct Sent {
    uint16_t code;
    std::vector<uint8_t> body;
    bool operator==(const Sent&) const = default;
};

Sent Of(const host::ServerPacket& p) {
    const auto b = p.GetBytes();
    return {p.GetSubOpcode(), {b.begin(), b.end()}};
}

// A client in the ordinary room that only looks on: it records the game messages, the answers
// to its requests and the chat it hears.
struct Looker {
    Looker(uint16_t port, const std::string& nick)
        : session(net::ConnectOptions{.host = "127.0.0.1", .port = port, .nick = nick}) {
        session.SetObserver(net::RemoteSession::Observer{
            .onPacket =
                [this](int scene, const host::ServerPacket& p) {
                    if (scene < 0) packets.push_back(Of(p));
                },
            .onTableList = [this](const net::TableList& l) { lists.push_back(l); }});
        session.RegisterScriptHandler(host::RoomSession::EventType::USER_SITDOWN,
                                      [this](SitDownResult r) { answers.push_back(r); });
        session.Connect();
    }
    net::RemoteSession session;
    std::vector<Sent> packets;
    std::vector<SitDownResult> answers;
    std::vector<net::TableList> lists;
};

class RemoteLookOn : public NetFixture {
protected:
    Looker& Watch(const std::string& nick) {
        lookers.push_back(std::make_unique<Looker>(port, nick));
        Looker& l = *lookers.back();
        EXPECT_TRUE(Until(
            [&] {
                l.session.Poll();
                return l.session.GetState() == net::RemoteSession::State::OPEN;
            },
            20));
        return l;
    }
    bool UntilPolled(const std::function<bool()>& done, double seconds = 60) {
        return Until(
            [&] {
                for (auto& l : lookers) l->session.Poll();
                return done();
            },
            seconds);
    }
    // The player's table once it is being played, and its chair.
    bool Playing(nettest::Client& p, host::TableId& table, host::ChairId& chair) {
        const host::UserId id = p.session.GetUserId();
        const bool ok = UntilPolled([&] {
            table = server->Hall().GetUserTable(id);
            return table != host::kInvalidTableId && server->Hall().IsTablePlaying(table);
        });
        if (const auto* u = server->Hall().FindUser(id)) chair = u->chairId;
        return ok;
    }
    bool LooksOn(Looker& l, host::TableId table) {
        const auto* u = server->Hall().FindUser(l.session.GetUserId());
        return u && u->status == host::UserStatus::US_LOOKON && server->Hall().GetUserTable(u->id) == table;
    }
    std::vector<std::unique_ptr<Looker>> lookers;
};

tuk::DispatchCardsMsg ReadDeal(const Sent& s) {
    host::ServerPacket p = host::ServerPacket::FromBytes(s.code, s.body);
    host::ByteArchive ar(p, host::ByteArchive::ENCODE_GB2312);
    tuk::DispatchCardsMsg deal;
    deal.Read(ar);
    return deal;
}

TEST_F(RemoteLookOn, ALookerGetsEveryMessageAsSentToTheChairAndAHandOnlyWhereShown) {
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        Start();
        nettest::Client& p = Join(shown ? "shower" : "hider");
        ASSERT_TRUE(Welcomed(p));
        if (shown) p.session.SendLookonAllowed(true);
        host::TableId table = host::kInvalidTableId;
        host::ChairId chair = host::kInvalidChairId;
        ASSERT_TRUE(Playing(p, table, chair));
        Looker& w = Watch("watcher");
        const host::UserId wid = w.session.GetUserId();
        // What the hall hands the looker at the moment the server sends it: every message to the
        // chair and to the whole table while the looker is there.
        std::vector<Sent> sent;
        server->Hall().SetServerTap(
            [&](host::TableId t, host::ChairId to, int scene, const host::ServerPacket& pk) {
                const auto* u = server->Hall().FindUser(wid);
                if (t == table && scene < 0 && (to == host::kInvalidChairId || to == chair) && u &&
                    u->status == host::UserStatus::US_LOOKON)
                    sent.push_back(Of(pk));
            });
        w.session.SendLookOn(table, chair);
        auto ends = [&] {
            return std::count_if(w.packets.begin(), w.packets.end(),
                                 [](const Sent& s) { return s.code == Op::SUB_S_GAME_END; });
        };
        auto starts = [&] {
            return std::count_if(w.packets.begin(), w.packets.end(),
                                 [](const Sent& s) { return s.code == Op::SUB_S_GAME_START; });
        };
        // A whole round seen from its start, and everything sent since on the looker's link.
        ASSERT_TRUE(
            UntilPolled([&] { return starts() >= 1 && ends() >= 2 && w.packets.size() >= sent.size(); }));
        ASSERT_TRUE(UntilPolled([&] { return w.packets.size() >= sent.size(); }, 5));
        server->Hall().SetServerTap({});
        ASSERT_EQ(w.answers, std::vector<SitDownResult>{SitDownResult::SIT_DOWN_ERR_SUCCESS});
        ASSERT_GE(w.packets.size(), sent.size());
        EXPECT_EQ(w.session.IsAllowedLookon(), shown);
        size_t deals = 0;
        for (size_t i = 0; i < sent.size(); ++i) {
            ASSERT_EQ(w.packets[i].code, sent[i].code) << i;
            if (sent[i].code != Op::SUB_S_DISPATCH_CARDS) {
                EXPECT_EQ(w.packets[i], sent[i]) << i;
                continue;
            }
            ++deals;
            const auto got = ReadDeal(w.packets[i]);
            ASSERT_EQ(got.cards.size(), ReadDeal(sent[i]).cards.size());
            if (shown)
                EXPECT_EQ(w.packets[i], sent[i]);
            else
                EXPECT_TRUE(std::all_of(got.cards.begin(), got.cards.end(), [](auto c) { return c == 0; }));
        }
        EXPECT_GE(deals, 1u);
        // The looker is in no chair of the client's table, and counted there.
        auto t = w.session.GetTable();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->GetLookonCount(), 1);
        EXPECT_EQ(t->GetChair(chair)->GetId(), p.session.GetUserId());
        lookers.clear();
        clients.clear();
        server.reset();
    }
}

// Every seated-only request of a looker is dropped: it stays where it looks on, nothing reaches
// the table's server, nobody hears of it, and the table plays on.
TEST_F(RemoteLookOn, ALookerCannotActAndTheTablePlaysOn) {
    Start();
    nettest::Client& p = Join("player");
    ASSERT_TRUE(Welcomed(p));
    host::TableId table = host::kInvalidTableId;
    host::ChairId chair = host::kInvalidChairId;
    ASSERT_TRUE(Playing(p, table, chair));
    Looker& w = Watch("watcher");
    Looker& witness = Watch("witness");
    w.session.SendLookOn(table, chair);
    witness.session.SendLookOn(table, host::kInvalidChairId);
    ASSERT_TRUE(UntilPolled([&] { return LooksOn(w, table) && LooksOn(witness, table); }, 20));
    // Both are counted by the player's client and by each other's, though in no chair.
    ASSERT_TRUE(UntilPolled(
        [&] {
            auto mine = p.session.GetTable();
            auto theirs = witness.session.GetTable();
            return mine && theirs && mine->GetLookonCount() == 2 && theirs->GetLookonCount() == 2;
        },
        20));
    const auto toServers = server->Hall().GetStats().packetsToServers;
    const auto refusedBefore = server->Hall().GetServer(table)->RefusedCount();
    const size_t roundsBefore = p.player.Counts().rounds;
    const size_t witnessed = witness.packets.size();
    for (int i = 0; i < 3; ++i) {
        w.session.SendGetReady();
        w.session.SendGamePacket(tuk::GameWire::ClientMessage(Op::SUB_C_TRUSTEE, tuk::TrusteeReq{true}));
        w.session.SendGamePacket(tuk::GameWire::ClientMessage(Op::SUB_C_OUT_CARD, tuk::OutCardReq{}));
        w.session.SendForceStandUp();
        w.session.SendQuitMatch();
        w.session.SendUserChat(0, "hi", 0);
    }
    ASSERT_TRUE(UntilPolled([&] { return p.player.Counts().rounds >= roundsBefore + 2; }));
    EXPECT_TRUE(LooksOn(w, table));
    EXPECT_EQ(w.session.GetState(), net::RemoteSession::State::OPEN);
    // The players' own messages went on; none was the looker's (none refused by the server).
    EXPECT_GT(server->Hall().GetStats().packetsToServers, toServers);
    EXPECT_EQ(server->Hall().GetServer(table)->RefusedCount(), refusedBefore);
    EXPECT_GT(witness.packets.size(), witnessed);
    EXPECT_EQ(p.player.Counts().disagreements, 0u);
}

TEST_F(RemoteLookOn, ForgedTablesOtherRoomsTablesAndAChairOfOnesOwnAreRefused) {
    Start();
    nettest::Client& p = Join("player");
    ASSERT_TRUE(Welcomed(p));
    host::TableId table = host::kInvalidTableId;
    host::ChairId chair = host::kInvalidChairId;
    ASSERT_TRUE(Playing(p, table, chair));
    Looker& w = Watch("watcher");
    struct Case {
        const char* name;
        host::TableId table;
        host::ChairId chair;
        SitDownResult answer;
    };
    const Case cases[] = {
        {"a forged table id", 0xFFFE, 0, SitDownResult::SIT_DOWN_ERR_TABLE_NOT_EXIST},
        // The match room has 64 tables; the ordinary room of this server 4.
        {"a table of the match room", 40, 0, SitDownResult::SIT_DOWN_ERR_TABLE_NOT_EXIST},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        w.answers.clear();
        w.session.SendLookOn(c.table, c.chair);
        ASSERT_TRUE(UntilPolled([&] { return !w.answers.empty(); }, 20));
        EXPECT_EQ(w.answers, std::vector<SitDownResult>{c.answer});
        EXPECT_EQ(server->Hall().GetUserTable(w.session.GetUserId()), host::kInvalidTableId);
    }
    // The player, from its own chair: refused, and it plays on.
    bool refused = false;
    p.session.RegisterScriptHandler(host::RoomSession::EventType::USER_SITDOWN, [&](SitDownResult r) {
        refused = r == SitDownResult::SIT_DOWN_ERR_FAILED;
    });
    p.session.SendLookOn(table, static_cast<host::ChairId>((chair + 1) % 5));
    ASSERT_TRUE(UntilPolled([&] { return refused; }, 20));
    EXPECT_EQ(server->Hall().GetUserTable(p.session.GetUserId()), table);
    EXPECT_EQ(server->Hall().FindUser(p.session.GetUserId())->chairId, chair);
}

// A client that looks on and leaves as fast as it can send: the lookers stay within the bound,
// the server answers within its input budget, and the table plays on.
TEST_F(RemoteLookOn, AFloodOfLookingOnAndLeavingIsBoundedAndTheTablePlaysOn) {
    Start();
    nettest::Client& p = Join("player");
    ASSERT_TRUE(Welcomed(p));
    host::TableId table = host::kInvalidTableId;
    host::ChairId chair = host::kInvalidChairId;
    ASSERT_TRUE(Playing(p, table, chair));
    std::vector<Looker*> flood;
    for (int i = 0; i < 3; ++i) flood.push_back(&Watch("flood" + std::to_string(i)));
    const size_t roundsBefore = p.player.Counts().rounds;
    size_t most = 0;
    for (int burst = 0; burst < 20; ++burst) {
        for (Looker* l : flood)
            for (int k = 0; k < 40; ++k) {
                l->session.SendLookOn(table, static_cast<host::ChairId>(k % 5));
                if (k % 3 == 0) l->session.SendLookOn(host::kInvalidTableId, host::kInvalidChairId);
                l->session.ListTables();
            }
        UntilPolled([&] { return false; }, 0.05);
        most = std::max(most, server->Hall().GetLookers(table).size());
    }
    ASSERT_TRUE(UntilPolled([&] { return p.player.Counts().rounds >= roundsBefore + 2; }));
    EXPECT_LE(most, host::local::kMaxLookers);
    EXPECT_LE(server->Hall().GetLookers(table).size(), flood.size());
    EXPECT_EQ(p.player.Counts().disagreements, 0u);
    EXPECT_EQ(p.session.GetState(), net::RemoteSession::State::OPEN);
    // Each flooder's link is either still open or was closed for staying over its budget.
    for (Looker* l : flood)
        EXPECT_TRUE(l->session.GetState() == net::RemoteSession::State::OPEN ||
                    l->session.GetState() == net::RemoteSession::State::CLOSED);
    EXPECT_EQ(server->Stats().closedForFaults, 0u);
}

// The room's list of tables to look on at names the table being played and its players.
TEST_F(RemoteLookOn, TheRoomListsTheTablesToLookOnAt) {
    Start();
    nettest::Client& p = Join("player");
    ASSERT_TRUE(Welcomed(p));
    host::TableId table = host::kInvalidTableId;
    host::ChairId chair = host::kInvalidChairId;
    ASSERT_TRUE(Playing(p, table, chair));
    Looker& w = Watch("watcher");
    w.session.ListTables();
    ASSERT_TRUE(UntilPolled([&] { return !w.lists.empty(); }, 20));
    ASSERT_FALSE(w.lists[0].tables.empty());
    const auto& first = w.lists[0].tables[0];
    EXPECT_EQ(first.table, table);
    EXPECT_TRUE(first.playing);
    EXPECT_EQ(first.players[chair], "player");
}

}  // namespace
