// A hall of several servers as its clients see it: a table whose server stops (or forgets its
// seat) goes on at another server of the hall, one given with the first or one the server named
// in its SERVERS delivery, and plays there; a refusal that means stop is tried nowhere else.
#include <gtest/gtest.h>

#include <optional>

#include "NetFixture.h"
#include "engine/Director.h"
#include "net/RemoteTable.h"

namespace {

using State = net::RemoteSession::State;

// A directory of one server without a database: no other server holds anyone, and the hall's
// other servers are the ones the test names.
class NamedServers final : public host::local::Directory {
public:
    std::vector<std::string> others;
    std::optional<std::string> TakeLease(host::UserId) override { return std::string(); }
    std::optional<uint32_t> Renew(uint32_t people) override { return people; }
    void DropLease(host::UserId) override {}
    bool TellMoved(const std::string&, host::UserId) override { return true; }
    int NoticeSocket() override { return -1; }
    std::vector<host::UserId> TakeMoved() override { return {}; }
    std::optional<std::vector<std::string>> OtherServers() override { return others; }
    std::optional<bool> ClaimBox(uint32_t) override { return true; }
    void DropBox(uint32_t) override {}
    std::optional<std::string> BoxHolder(uint32_t) override { return std::string(); }
};

class Failover : public ::testing::Test {
protected:
    void SetUp() override { engine::Director::resetInstance(); }
    void TearDown() override {
        table.reset();
        engine::Director::resetInstance();
    }

    net::HallServer& Serve(net::ServerOptions o = nettest::FastServer()) {
        o.leaseRenewSeconds = 0.1;
        servers.push_back(std::make_unique<net::HallServer>(o));
        return *servers.back();
    }
    void StartTable(net::ConnectOptions connect) {
        net::RemoteTableOptions o;
        o.connect = std::move(connect);
        o.views = false;
        o.autoPlay = true;
        table = std::make_unique<net::RemoteTable>(o);
        table->Start();
    }
    // Polls the servers still running and steps the table (when there is one) until `done` or `seconds` pass.
    bool Play(const std::function<bool()>& done, double seconds) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        auto last = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() < deadline) {
            for (auto& s : servers)
                if (s) s->Poll();
            const auto now = std::chrono::steady_clock::now();
            if (table) table->Step(std::chrono::duration<double>(now - last).count());
            last = now;
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    bool Seated() {
        auto t = table->Session().GetTable();
        auto me = table->Session().GetMyself();
        return table->Session().GetState() == State::OPEN && t && me && me->GetChairId() < 5;
    }

    std::vector<std::unique_ptr<net::HallServer>> servers;
    std::unique_ptr<net::RemoteTable> table;
};

// How the first server goes away, and how the client knows the second.
enum class Gone { STOPPED, SEAT_FORGOTTEN };
enum class Known { GIVEN, NAMED_BY_THE_SERVER };

// The lease a dead server still holds runs 15 s: a client is back at the next server well
// within it, plays there, and the table's visit on the first is over.
TEST_F(Failover, AClientWhoseServerIsGoneIsBackAtAnotherWithinTheLeaseTime) {
    constexpr double kLeaseSeconds = 15;
    struct Case {
        const char* name;
        Gone gone;
        Known known;
        bool namedLate;  // the second server appears in the hall after the client's welcome
    };
    const Case cases[] = {
        {"stopped, the second given", Gone::STOPPED, Known::GIVEN, false},
        {"stopped, the second named by the first at the welcome", Gone::STOPPED, Known::NAMED_BY_THE_SERVER,
         false},
        {"its seat forgotten, the second named by the first later", Gone::SEAT_FORGOTTEN,
         Known::NAMED_BY_THE_SERVER, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        servers.clear();
        NamedServers directory;
        net::HallServer& second = Serve();
        auto first = nettest::FastServer();
        first.directory = &directory;
        first.reconnectSeconds = 0;  // a seat given up as its link drops
        const std::string secondAt = "127.0.0.1:" + std::to_string(second.Port());
        if (c.known == Known::NAMED_BY_THE_SERVER && !c.namedLate) directory.others = {secondAt};
        net::HallServer& one = Serve(first);
        net::ConnectOptions connect{.host = "127.0.0.1", .port = one.Port(), .nick = "roamer"};
        if (c.known == Known::GIVEN) connect.others = {{"127.0.0.1", second.Port(), false}};
        StartTable(connect);
        ASSERT_TRUE(Play([&] { return Seated(); }, 20)) << "not seated at the first server";
        if (c.namedLate) {
            EXPECT_EQ(table->Session().KnownServers().size(), 1u);
            directory.others = {secondAt, "no address"};  // the second is told at the next renewal
            ASSERT_TRUE(Play([&] { return table->Session().KnownServers().size() == 2; }, 5));
        }
        EXPECT_EQ(table->Session().KnownServers().size(), 2u);
        const host::UserId id = table->Session().GetUserId();
        const auto gone = std::chrono::steady_clock::now();
        if (c.gone == Gone::STOPPED)
            servers[1].reset();
        else
            ASSERT_TRUE(one.DropConnection(id));
        ASSERT_TRUE(
            Play([&] { return Seated() && table->Session().Server().port == second.Port(); }, kLeaseSeconds))
            << "not back at the second server";
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - gone).count(),
                  kLeaseSeconds);
        EXPECT_EQ(table->Session().Moves(), 1);
        EXPECT_EQ(second.Stats().welcomed, 1u);
        // Refused its token, the first server is not tried again: the first login and the one
        // try with the token are all it saw.
        if (c.gone == Gone::SEAT_FORGOTTEN) {
            EXPECT_EQ(one.Stats().accepted, 2u);
        }
        EXPECT_EQ(table->Visits(), 2);
        const uint64_t before = table->RoundsEnded();
        ASSERT_TRUE(Play([&] { return table->RoundsEnded() > before; }, 30))
            << "no round at the second server";
        EXPECT_FALSE(table->Failed());
        table.reset();
        servers.clear();  // before the directory they hold
    }
}

// A headless player in a round when its server stops goes on at the next one: that round is
// counted for nobody (neither lost nor seen), and the rounds it plays there are checked as any,
// those the first server settled kept though the second (of no shared record) starts afresh.
TEST_F(Failover, TheRoundUnderWayGoesWithItsServer) {
    net::HallServer& second = Serve();
    net::HallServer& one = Serve();
    nettest::Client client(net::ConnectOptions{.host = "127.0.0.1",
                                               .port = one.Port(),
                                               .nick = "player",
                                               .others = {{"127.0.0.1", second.Port(), false}}});
    client.session.Connect();
    const auto step = [&] { client.player.Step(0.001); };
    ASSERT_TRUE(Play(
        [&] {
            step();
            // A round won or lost (the second server, of another record, starts the user afresh).
            auto me = client.session.GetMyself();
            return me && me->GetWinRound() + me->GetLostRound() >= 1 && me->InPlay();
        },
        60))
        << "no round under way after one won or lost";
    const uint64_t seen = client.player.Counts().rounds;
    servers[1].reset();
    // Its server gone, the session goes on at the next as the table's owner would have it.
    ASSERT_TRUE(Play(
        [&] {
            step();
            if (client.session.GetState() == State::CLOSED) client.session.TryAgain(false);
            return client.session.GetState() == State::OPEN && client.session.Server().port == second.Port();
        },
        15));
    ASSERT_TRUE(Play(
        [&] {
            step();
            return client.player.Counts().rounds >= seen + 1;
        },
        30))
        << "no round at the second server";
    Play(
        [&] {
            step();
            return false;
        },
        0.3);  // the record's update after the round's end
    client.player.Finish();
    const auto& counts = client.player.Counts();
    EXPECT_EQ(counts.serverGone, 1u);
    EXPECT_EQ(counts.lostRounds, 0u);
    EXPECT_EQ(counts.unrecorded, 0u);
    EXPECT_EQ(counts.disagreements, 0u);
}

// A refusal that means stop (a wrong secret, a nickname in use), and a login of the same user
// elsewhere, are the end: no other server is tried, nor the same one again.
TEST_F(Failover, AStoppingRefusalIsTriedNowhereElse) {
    enum class Stop { BAD_SECRET, NICK_IN_USE, LOGGED_IN_ELSEWHERE };
    struct Case {
        const char* name;
        Stop stop;
        std::optional<net::RefuseReason> refusal;
    };
    const Case cases[] = {
        {"a wrong secret", Stop::BAD_SECRET, net::RefuseReason::BAD_SECRET},
        {"a nickname in use", Stop::NICK_IN_USE, net::RefuseReason::NICK_IN_USE},
        {"logged in elsewhere", Stop::LOGGED_IN_ELSEWHERE, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        servers.clear();
        auto first = nettest::FastServer();
        first.reconnectSeconds = 0;  // a seat given up as its link drops: the nickname is free again
        net::HallServer& one = Serve(first);
        net::HallServer& second = Serve();
        const net::ConnectOptions connect{.host = "127.0.0.1",
                                          .port = one.Port(),
                                          .nick = "holder",
                                          .secret = "the table's secret",
                                          .others = {{"127.0.0.1", second.Port(), false}}};
        // Someone who holds the nickname on the first server (with another secret).
        std::unique_ptr<nettest::Client> other;
        if (c.stop != Stop::LOGGED_IN_ELSEWHERE) {
            other = std::make_unique<nettest::Client>(one.Port(), "holder", "another secret");
            other->session.Connect();
        }
        const auto otherOpen = [&] { return !other || other->session.GetState() == State::OPEN; };
        ASSERT_TRUE(Play(
            [&] {
                if (other) other->player.Step(0.001);
                return otherOpen();
            },
            20));
        if (c.stop == Stop::BAD_SECRET) {
            other->session.Disconnect();
            ASSERT_TRUE(Play(
                [&] {
                    other->player.Step(0.001);
                    return other->session.GetState() == State::CLOSED && one.Stats().connections == 0;
                },
                20));
            Play([] { return false; }, 0.3);  // the seat given up at the next tick
        }
        StartTable(connect);
        if (c.stop == Stop::LOGGED_IN_ELSEWHERE) {
            ASSERT_TRUE(Play([&] { return table->Session().GetState() == State::OPEN; }, 20));
            // The same user on a new link (its token): the table's link is told and closed.
            other = std::make_unique<nettest::Client>(connect);
            other->session.SetToken(table->Session().GetToken());
            other->session.Connect();
        }
        ASSERT_TRUE(Play(
            [&] {
                if (other) other->player.Step(0.001);
                const auto state = table->Session().GetState();
                return state == State::REFUSED || table->Session().LoggedInElsewhere();
            },
            20));
        const uint64_t acceptedHere = one.Stats().accepted;
        // Time for a few tries, had the table made any.
        Play(
            [&] {
                if (other) other->player.Step(0.001);
                return false;
            },
            3);
        if (c.refusal) {
            EXPECT_EQ(table->Session().GetRefusal(), *c.refusal);
        }
        EXPECT_EQ(table->Session().LoggedInElsewhere(), !c.refusal);
        EXPECT_FALSE(table->Session().MayGoOn());
        EXPECT_EQ(table->Session().Moves(), 0);
        EXPECT_EQ(second.Stats().accepted, 0u) << "the second server was tried";
        EXPECT_EQ(one.Stats().accepted, acceptedHere) << "the first server was tried again";
        table.reset();
        other.reset();
    }
}

// The first try after a server went spreads its people by their ids over the others; the tries
// after it take each server in turn, the given ones and those a server named, each once.
TEST(FailoverList, GoingOnSpreadsThePeopleAndThenTakesEachServerInTurn) {
    net::HallServer server(nettest::FastServer());
    const std::string at = "127.0.0.1:" + std::to_string(server.Port());
    net::ConnectOptions o;
    ASSERT_TRUE(net::ParseServerList(at + ",tls://[::1]:2,127.0.0.1:3,127.0.0.1:2," + at, o));
    EXPECT_EQ(o.port, server.Port());
    ASSERT_EQ(o.others.size(), 4u);
    EXPECT_EQ(o.others[0].Label(), "tls://[::1]:2");
    EXPECT_FALSE(o.others[2].tls);
    o.nick = "spread";
    net::RemoteSession session(o);
    EXPECT_EQ(session.KnownServers().size(), 4u) << "the first one twice";
    for (int k = 0; k < 20000 && session.GetState() != State::OPEN; ++k) {
        server.Poll();
        session.Poll();
        if (session.GetState() == State::IDLE) session.Connect();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    ASSERT_EQ(session.GetState(), State::OPEN);
    ASSERT_EQ(session.GetUserId(), 1u);  // the server's first user
    std::vector<std::string> went;
    for (int k = 0; k < 4; ++k) {
        session.GoOn();
        went.push_back(session.Server().Label());
        EXPECT_EQ(session.GetToken(), net::Token{}) << "a new login at another server";
    }
    // User 1 skips one server on the first move; then each in turn, back to the first.
    EXPECT_EQ(went, (std::vector<std::string>{"127.0.0.1:3", "127.0.0.1:2", at, "tls://[::1]:2"}));
    EXPECT_EQ(session.Moves(), 4);

    for (const char* bad :
         {"", "127.0.0.1:1,", ",127.0.0.1:1", "127.0.0.1:1,nothing", "127.0.0.1:1,ftp://h:2"}) {
        net::ConnectOptions parsed;
        EXPECT_FALSE(net::ParseServerList(bad, parsed)) << bad;
        EXPECT_TRUE(parsed.others.empty()) << bad;
    }
}

// A server that cannot be reached is left for another only when there is one: the only server
// known is tried again with the token, which keeps the seat it may still hold.
TEST(FailoverList, AServerOutOfReachIsLeftOnlyForAnother) {
    struct Case {
        const char* name;
        std::vector<net::ServerAddress> others;
        bool moveOn;
        int moves;
    };
    const Case cases[] = {
        {"alone, not reached", {}, false, 0},
        {"alone, away too long", {}, true, 0},
        {"with another, not reached", {{"127.0.0.1", 2, false}}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Port 1 on loopback: nothing listens there.
        net::RemoteSession session(net::ConnectOptions{.host = "127.0.0.1", .port = 1, .others = c.others});
        net::Token token{};
        token[0] = 7;
        session.SetToken(token);
        session.Connect();
        for (int k = 0; k < 2000 && session.GetState() == State::CONNECTING; ++k) {
            session.Poll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(session.GetState(), State::CLOSED);
        EXPECT_TRUE(session.NeverUp());
        EXPECT_TRUE(session.MayGoOn());
        session.TryAgain(c.moveOn);
        EXPECT_EQ(session.Moves(), c.moves);
        EXPECT_EQ(session.GetToken() == token, c.moves == 0) << "the token kept only at the same server";
        EXPECT_EQ(session.Server().port, c.moves == 0 ? 1 : 2);
    }
}

}  // namespace
