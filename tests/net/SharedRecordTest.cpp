// Servers sharing one PostgreSQL record are one hall for a person: a login at one server takes
// the user's lease there, and a login of the same account at another server moves the person
// (the first server's link is told it logged in elsewhere and is closed, the user is the same
// one with the same id); a server counts the people online on all of them. The notices of one
// record never reach the servers of another in the same database.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <pqxx/pqxx>

#include "ErrorLines.h"
#include "NetFixture.h"
#include "engine/Director.h"
#include "host_local/StoreKinds.h"
#include "local/BoxRules.h"
#include "local/PgDirectory.h"
#include "net/RemoteTable.h"

namespace {

using State = net::RemoteSession::State;

// A server on the record, with its own store and directory, as `tuk server --db URL --advertise
// NAME` makes them.
struct SharingServer {
    static constexpr double kLeaseSeconds = 3.0;
    SharingServer(const std::string& conninfo, const std::string& name, uint16_t port = 0,
                  std::function<uint32_t()> boxNumbers = {}) {
        store = host::local::PgUserStore::Open(conninfo);
        directory = host::local::PgDirectory::Open(conninfo, name, kLeaseSeconds);
        auto o = nettest::FastServer();
        o.port = port;
        o.boxNumbers = std::move(boxNumbers);
        o.botWaitSeconds = 1.0;
        o.store = store.get();
        o.directory = directory.get();
        o.advertise = name;
        o.leaseRenewSeconds = 0.2;
        server = std::make_unique<net::HallServer>(o);
    }
    std::unique_ptr<host::local::UserStore> store;
    std::unique_ptr<host::local::PgDirectory> directory;
    std::unique_ptr<net::HallServer> server;
};

class SharedRecord : public ::testing::Test {
protected:
    void SetUp() override {
        RECORDTEST_NEEDS(recordtest::PgKind);
        kind.emplace();
    }
    SharingServer& Serve(const std::string& name, const std::string& conninfo = {}, uint16_t port = 0) {
        servers.push_back(
            std::make_unique<SharingServer>(conninfo.empty() ? kind->conninfo : conninfo, name, port));
        return *servers.back();
    }
    // A server whose name is its address (as --advertise gives it), its boxes drawing `numbers`.
    SharingServer& ServeAt(std::function<uint32_t()> numbers = {}) {
        const uint16_t port = nettest::FreePort();
        servers.push_back(std::make_unique<SharingServer>(kind->conninfo, "127.0.0.1:" + std::to_string(port),
                                                          port, std::move(numbers)));
        return *servers.back();
    }
    nettest::HallClient& InHall(SharingServer& s, const std::string& nick) {
        hallClients.push_back(std::make_unique<nettest::HallClient>(s.server->Port(), nick));
        hallClients.back()->session.Connect();
        EXPECT_TRUE(Until([&] { return hallClients.back()->halls > 0; })) << nick << " not in the hall";
        return *hallClients.back();
    }
    uint32_t MakeBox(nettest::HallClient& owner) {
        owner.session.CreateBox({host::local::kBoxGameId, 4, 1, "", 0, 0});
        EXPECT_TRUE(Until([&] { return owner.rooms > 0; })) << "the box was not made";
        return owner.answers.empty() ? 0 : owner.answers.back().box;
    }
    nettest::Client& Join(SharingServer& s, const std::string& nick, const std::string& secret) {
        clients.push_back(std::make_unique<nettest::Client>(s.server->Port(), nick, secret));
        clients.back()->session.Connect();
        return *clients.back();
    }
    bool Until(const std::function<bool()>& done, double seconds = 20) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            for (auto& s : servers)
                if (s->server) s->server->Poll();
            for (auto& c : clients) c->player.Step(0.001);
            for (auto& c : hallClients) c->Step(0.001);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    void TearDown() override {
        for (const std::string& line : errors.sink->lines) ADD_FAILURE() << "logged: " << line;
    }

    testsupport::ErrorWatch errors;
    std::optional<recordtest::PgKind> kind;
    std::vector<std::unique_ptr<SharingServer>> servers;
    std::vector<std::unique_ptr<nettest::Client>> clients;
    std::vector<std::unique_ptr<nettest::HallClient>> hallClients;
};

TEST_F(SharedRecord, ALoginAtAnotherServerMovesThePersonThere) {
    SharingServer& one = Serve("one:4330");
    SharingServer& two = Serve("two:4330");
    nettest::Client& first = Join(one, "zoe", "zoe's secret");
    ASSERT_TRUE(Until([&] { return first.session.GetState() == State::OPEN; }));
    const host::UserId id = first.session.GetUserId();
    std::vector<host::RoomSessionEventType> notices;
    first.session.RegisterScriptHandler(host::RoomSessionEventType::EVENT_LOGIN_OTHER_WHERE, [&] {
        notices.push_back(host::RoomSessionEventType::EVENT_LOGIN_OTHER_WHERE);
    });
    ASSERT_TRUE(Until([&] { return one.server->Stats().onlineEverywhere == 1; })) << "one person online";

    nettest::Client& second = Join(two, "zoe", "zoe's secret");
    ASSERT_TRUE(Until([&] { return second.session.GetState() == State::OPEN; }));
    EXPECT_EQ(second.session.GetUserId(), id) << "one account, one user";
    ASSERT_TRUE(Until([&] { return first.session.GetState() == State::CLOSED; }))
        << "the first server keeps a link the account left";
    EXPECT_EQ(notices.size(), 1u) << "told it logged in elsewhere";
    EXPECT_EQ(one.server->Stats().movedAway, 1u);
    EXPECT_TRUE(Until([&] {
        return one.server->Stats().onlineEverywhere == 1 && two.server->Stats().onlineEverywhere == 1;
    })) << "the person counted once, at its new server";

    // Back at the first server: the same again the other way.
    nettest::Client& third = Join(one, "zoe", "zoe's secret");
    ASSERT_TRUE(Until([&] { return third.session.GetState() == State::OPEN; }));
    EXPECT_EQ(third.session.GetUserId(), id);
    ASSERT_TRUE(Until([&] { return second.session.GetState() == State::CLOSED; }));
    EXPECT_EQ(two.server->Stats().movedAway, 1u);
    EXPECT_EQ(one.server->Stats().closedForFaults + two.server->Stats().closedForFaults, 0u);
}

// A free port on loopback, for a server whose advertised address must be known before it starts.
uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0;
    ::close(fd);
    return bound ? ntohs(a.sin_port) : 0;
}

// A client's server dies holding the user's lease: the client goes on at the server the first one
// named (the directory's list of the servers alive), which takes the lease over at once: the same
// user, back well within the lease time the dead server's lease still runs.
TEST_F(SharedRecord, AClientWhoseServerDiesIsBackAtAnotherAsTheSameUser) {
    const uint16_t p1 = FreePort(), p2 = FreePort();
    SharingServer& one = Serve("127.0.0.1:" + std::to_string(p1), {}, p1);
    SharingServer& two = Serve("127.0.0.1:" + std::to_string(p2), {}, p2);
    ASSERT_EQ(one.server->Port(), p1);
    nettest::Client& c = Join(one, "ivy", "ivy's secret");
    ASSERT_TRUE(Until([&] {
        return c.session.GetState() == State::OPEN && c.session.KnownServers().size() == 2;
    })) << "the second server not named";
    EXPECT_EQ(c.session.KnownServers()[1].port, p2);
    const host::UserId id = c.session.GetUserId();
    const auto died = std::chrono::steady_clock::now();
    one.server.reset();  // its lease on the user is left in the record, alive
    ASSERT_TRUE(Until(
        [&] {
            if (c.session.GetState() == State::CLOSED) c.session.TryAgain(false);
            return c.session.GetState() == State::OPEN;
        },
        SharingServer::kLeaseSeconds));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - died).count(),
              SharingServer::kLeaseSeconds);
    EXPECT_EQ(c.session.Server().port, p2);
    EXPECT_EQ(c.session.GetUserId(), id) << "one account, one user";
    EXPECT_EQ(two.server->Stats().welcomed, 1u);
}

// The table client (headless, without views) whose account logged in at another server logs the
// notice, draws nothing, and does not take its link up again (that would move the person back,
// and on, for ever).
TEST_F(SharedRecord, AClientMovedAwayDoesNotComeBack) {
    engine::Director::resetInstance();
    testsupport::ErrorWatch lines(spdlog::level::info);
    auto noticed = [&] {
        for (const std::string& l : lines.sink->lines)
            if (l == "Visit: a notice: 账号在其他地方登陆!") return true;
        return false;
    };
    SharingServer& one = Serve("one:4330");
    SharingServer& two = Serve("two:4330");
    net::RemoteTableOptions o;
    o.connect = {.host = "127.0.0.1", .port = one.server->Port(), .nick = "una", .secret = "una's"};
    o.views = false;
    o.autoPlay = true;
    o.reconnectSeconds = 10;
    auto table = std::make_unique<net::RemoteTable>(o);
    table->Start();
    auto step = [&] {
        table->Step(0.01);
        return false;
    };
    ASSERT_TRUE(Until([&] { return step() || table->Session().GetState() == State::OPEN; }));
    nettest::Client& there = Join(two, "una", "una's");
    ASSERT_TRUE(Until([&] { return step() || there.session.GetState() == State::OPEN; }));
    ASSERT_TRUE(Until([&] { return step() || noticed(); }))
        << "the notice is logged, without an image to draw";
    EXPECT_FALSE(Until([&] { return step() || one.server->Stats().accepted > 1; }, 3.0))
        << "the moved client connected again";
    EXPECT_EQ(there.session.GetState(), State::OPEN);
    table.reset();
    engine::Director::resetInstance();
}

// Two records in one database, each with a server of the same name and a user of the same id:
// a move on one record leaves the other record's user where it is.
TEST_F(SharedRecord, TheNoticesOfOneRecordStayWithIt) {
    recordtest::PgKind otherRecord;
    SharingServer& elsewhere = Serve("one:4330", otherRecord.conninfo);
    SharingServer& one = Serve("one:4330");
    SharingServer& two = Serve("two:4330");
    nettest::Client& there = Join(elsewhere, "ida", "ida's");
    nettest::Client& first = Join(one, "ida", "ida's");
    ASSERT_TRUE(Until(
        [&] { return first.session.GetState() == State::OPEN && there.session.GetState() == State::OPEN; }));
    ASSERT_EQ(there.session.GetUserId(), first.session.GetUserId());
    nettest::Client& second = Join(two, "ida", "ida's");
    ASSERT_TRUE(Until([&] { return first.session.GetState() == State::CLOSED; }));
    EXPECT_FALSE(Until([&] { return there.session.GetState() != State::OPEN; }, 1.0));
    EXPECT_EQ(elsewhere.server->Stats().movedAway, 0u);
    EXPECT_EQ(second.session.GetState(), State::OPEN);
}

TEST_F(SharedRecord, ABoxMadeAtOneServerIsEnteredThroughAnother) {
    SharingServer& one = ServeAt(nettest::BoxNumbers({424242}));
    SharingServer& two = ServeAt();
    const std::string oneName = "127.0.0.1:" + std::to_string(one.server->Port());
    nettest::HallClient& owner = InHall(one, "olga");
    const uint32_t box = MakeBox(owner);
    ASSERT_EQ(box, 424242u);
    EXPECT_EQ(two.directory->BoxHolder(box), oneName) << "the other server's directory knows the box";

    // A guest at the second server, in the hall there first, then off to the box by its number.
    net::ConnectOptions o{
        .host = "127.0.0.1", .port = two.server->Port(), .nick = "pete", .secret = "pete's"};
    o.enterRoom = net::RoomKindWire::BOX;
    o.enterBox = box;
    clients.push_back(std::make_unique<nettest::Client>(std::move(o)));
    nettest::Client& guest = *clients.back();
    guest.session.Connect();
    ASSERT_TRUE(Until([&] { return guest.session.GetState() == State::OPEN; }))
        << guest.session.GetCloseReason();
    EXPECT_EQ(guest.session.GetBoxNumber(), box);
    EXPECT_EQ(guest.session.Port(), one.server->Port());
    EXPECT_EQ(two.server->Stats().boxRedirects, 1u);
    ASSERT_NE(one.server->BoxHall(box), nullptr);
    EXPECT_NE(one.server->BoxHall(box)->FindUser(guest.session.GetUserId()), nullptr);
    // The lease moved with the person: the server it left let it go, and it stays where it went.
    EXPECT_TRUE(Until([&] { return two.server->Stats().movedAway == 1; }));
    EXPECT_FALSE(Until([&] { return guest.session.GetState() != State::OPEN; }, 1.0))
        << guest.session.GetCloseReason();
    EXPECT_EQ(one.server->Stats().movedAway, 0u);

    // The box's server stops: the number is no one's.
    hallClients.clear();
    clients.clear();
    servers.front()->server.reset();
    EXPECT_EQ(two.directory->BoxHolder(box), std::string());
}

TEST_F(SharedRecord, TwoServersNeverGiveOneNumberToTwoLiveBoxes) {
    SharingServer& one = ServeAt(nettest::BoxNumbers({123456, 234567}));
    SharingServer& two = ServeAt(nettest::BoxNumbers({123456, 234567}));
    nettest::HallClient& ann = InHall(one, "ann");
    nettest::HallClient& bob = InHall(two, "bob");
    EXPECT_EQ(MakeBox(ann), 123456u);
    EXPECT_EQ(MakeBox(bob), 234567u) << "a number another server's live box holds was given again";
    EXPECT_NE(two.server->BoxHall(234567), nullptr);
    EXPECT_EQ(two.server->BoxHall(123456), nullptr);
}

// The rows of a server that stopped renewing (killed) are no one's a term later; a number one
// server holds is refused to another until then; one given up is free at once.
TEST_F(SharedRecord, ABoxNumberIsFreeOnceItsServerLapsed) {
    auto gone = host::local::PgDirectory::Open(kind->conninfo, "gone:1", 1.0);
    auto here = host::local::PgDirectory::Open(kind->conninfo, "here:1", 1.0);
    ASSERT_TRUE(gone && here);
    ASSERT_TRUE(gone->Renew(0).has_value());
    ASSERT_TRUE(here->Renew(0).has_value());
    EXPECT_EQ(gone->ClaimBox(777777), std::optional<bool>(true));
    EXPECT_EQ(gone->ClaimBox(888888), std::optional<bool>(true));
    EXPECT_EQ(here->ClaimBox(777777), std::optional<bool>(false));
    EXPECT_EQ(here->BoxHolder(777777), std::optional<std::string>("gone:1"));
    gone->DropBox(888888);
    EXPECT_EQ(here->BoxHolder(888888), std::optional<std::string>(""));
    EXPECT_EQ(here->ClaimBox(888888), std::optional<bool>(true));
    EXPECT_EQ(gone->ClaimBox(999999), std::optional<bool>(true));
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    EXPECT_EQ(here->BoxHolder(777777), std::optional<std::string>("")) << "a dead server still holds a box";
    EXPECT_EQ(here->ClaimBox(777777), std::optional<bool>(true)) << "a dead server's number is not free";
    ASSERT_TRUE(here->Renew(0).has_value());
    EXPECT_EQ(here->BoxHolder(777777), std::optional<std::string>("here:1"));
    // The renewal swept the dead server's other row out of the record.
    pqxx::connection raw(kind->conninfo);
    pqxx::nontransaction t(raw);
    EXPECT_EQ(t.exec("SELECT count(*) FROM boxes WHERE number = 999999")[0][0].as<int>(), 0);
}

TEST_F(SharedRecord, TheHallCountsThePeopleOfEveryServer) {
    SharingServer& one = Serve("one:4330");
    SharingServer& two = Serve("two:4330");
    nettest::HallClient& ann = InHall(one, "ann");
    nettest::HallClient& bob = InHall(two, "bob");
    EXPECT_TRUE(Until([&] { return ann.session.Online() == 2 && bob.session.Online() == 2; }))
        << ann.session.Online() << " and " << bob.session.Online();
    // A server that stops takes its people off the count at once.
    hallClients.pop_back();
    two.server.reset();
    two.directory.reset();
    EXPECT_TRUE(Until([&] { return ann.session.Online() == 1; }, 2.0)) << ann.session.Online();
}

}  // namespace
