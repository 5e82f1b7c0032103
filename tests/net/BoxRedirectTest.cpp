// Servers of one hall hold game boxes of numbers unique among them, and a box asked for at a
// server that does not hold it is found through the directory: the client is sent to the server
// that does, follows by itself and lands in the box. Sendings on that go round in a loop, or to
// a server that is not there, end with a message; a name the directory has that is no address
// (or the server's own) is never sent. The hall's count of people online is every server's.
// The servers share a users' record (SQLite) and a directory in memory (MemoryDirectory.h);
// SharedRecordTest runs the directory's part on PostgreSQL.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "MemoryDirectory.h"
#include "NetFixture.h"
#include "host_local/StoreKinds.h"
#include "local/BoxRules.h"

namespace {

using State = net::RemoteSession::State;
using net::RoomKindWire;

constexpr const char* kNoSuchBox = "没有这个包厢，或它已结束。";

struct Member {
    uint16_t port = 0;
    std::string address;
    std::unique_ptr<nettest::MemoryDirectory> directory;
    std::unique_ptr<net::HallServer> server;
};

class BoxRedirects : public ::testing::Test {
protected:
    Member& Serve(std::function<uint32_t()> numbers = {}) {
        auto m = std::make_unique<Member>();
        m->port = nettest::FreePort();
        m->address = "127.0.0.1:" + std::to_string(m->port);
        m->directory = std::make_unique<nettest::MemoryDirectory>(record, m->address);
        auto o = nettest::FastServer();
        o.port = m->port;
        o.directory = m->directory.get();
        o.store = store.get();
        o.advertise = m->address;
        o.leaseRenewSeconds = 0.2;
        o.botWaitSeconds = 1.0;
        o.boxNumbers = std::move(numbers);
        m->server = std::make_unique<net::HallServer>(o);
        members.push_back(std::move(m));
        return *members.back();
    }
    nettest::HallClient& InHall(Member& m, const std::string& nick) {
        hallClients.push_back(std::make_unique<nettest::HallClient>(m.port, nick));
        hallClients.back()->session.Connect();
        EXPECT_TRUE(Until([&] { return hallClients.back()->halls > 0; })) << nick << " not in the hall";
        return *hallClients.back();
    }
    // A client straight to box `box` through server `m`, as `tuk connect --box` is.
    nettest::Client& ToBox(Member& m, const std::string& nick, uint32_t box,
                           decltype(net::ConnectOptions::secretFor) secretFor = {}) {
        net::ConnectOptions o{.host = "127.0.0.1", .port = m.port, .nick = nick, .secret = nick + "'s"};
        o.secretFor = std::move(secretFor);
        o.enterRoom = RoomKindWire::BOX;
        o.enterBox = box;
        clients.push_back(std::make_unique<nettest::Client>(std::move(o)));
        clients.back()->session.Connect();
        return *clients.back();
    }
    uint32_t MakeBox(nettest::HallClient& owner) {
        owner.session.CreateBox({host::local::kBoxGameId, 4, 1, "", 0, 0});
        EXPECT_TRUE(Until([&] { return owner.rooms > 0; })) << "the box was not made";
        return owner.answers.empty() ? 0 : owner.answers.back().box;
    }
    bool Until(const std::function<bool()>& done, double seconds = 20) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            for (auto& m : members)
                if (m->server) m->server->Poll();
            for (auto& c : clients) c->player.Step(0.001);
            for (auto& c : hallClients) c->Step(0.001);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    uint64_t RedirectsSent() const {
        uint64_t n = 0;
        for (const auto& m : members)
            if (m->server) n += m->server->Stats().boxRedirects;
        return n;
    }

    // One users' record for every server, as they share one: a person is one user on all.
    recordtest::SqliteKind sqlite;
    std::unique_ptr<host::local::UserStore> store = sqlite.Open();
    std::shared_ptr<nettest::MemoryDirectory::Record> record =
        std::make_shared<nettest::MemoryDirectory::Record>();
    std::vector<std::unique_ptr<Member>> members;
    std::vector<std::unique_ptr<nettest::Client>> clients;
    std::vector<std::unique_ptr<nettest::HallClient>> hallClients;
};

TEST_F(BoxRedirects, ABoxAskedForAtAnotherServerIsEnteredWhereItIs) {
    Member& a = Serve();
    Member& b = Serve(nettest::BoxNumbers({424242}));
    nettest::HallClient& owner = InHall(b, "olga");
    const uint32_t box = MakeBox(owner);
    ASSERT_EQ(box, 424242u);
    EXPECT_EQ(record->boxes.at(box), b.address) << "the directory says which server holds the box";

    // The secret for the box's server is asked for with the one the first server took.
    std::vector<std::string> asked;
    nettest::Client& guest =
        ToBox(a, "pete", box, [&](const std::string& host, uint16_t port, const std::string& taken) {
            asked.push_back(host + ":" + std::to_string(port) + " " + taken);
            return taken;
        });
    ASSERT_TRUE(Until([&] { return guest.session.GetState() == State::OPEN; }))
        << guest.session.GetCloseReason();
    EXPECT_TRUE(guest.session.InRoom());
    EXPECT_EQ(guest.session.GetRoomKind(), RoomKindWire::BOX);
    EXPECT_EQ(guest.session.GetBoxNumber(), box);
    EXPECT_EQ(guest.session.Port(), b.port) << "the link is to the box's server";
    EXPECT_EQ(guest.session.Redirects(), 1);
    EXPECT_EQ(asked, std::vector<std::string>{b.address + " pete's"});
    EXPECT_EQ(a.server->Stats().boxRedirects, 1u);
    ASSERT_NE(b.server->BoxHall(box), nullptr);
    EXPECT_NE(b.server->BoxHall(box)->FindUser(guest.session.GetUserId()), nullptr)
        << "in the box at its server";
    EXPECT_FALSE(Until([&] { return guest.session.GetState() != State::OPEN; }, 1.0))
        << "the guest's link to the box's server closed: " << guest.session.GetCloseReason();
    // The person moved with the link: the box's server holds its lease, the first let it go.
    EXPECT_EQ(record->leases.at(guest.session.GetUserId()), b.address);
    EXPECT_EQ(a.server->Stats().movedAway, 1u);

    // From the hall of a server that does not hold it, the same.
    nettest::HallClient& other = InHall(a, "ruth");
    other.session.EnterRoom(RoomKindWire::BOX, box);
    ASSERT_TRUE(Until([&] { return other.rooms > 0; })) << "the hall's client did not follow";
    EXPECT_EQ(other.session.Port(), b.port);
    EXPECT_EQ(other.session.GetBoxNumber(), box);
    EXPECT_EQ(other.session.GetState(), State::OPEN);
}

// Servers sending a client on in a loop (their directories disagree): the client stops after a
// few and says so; nothing hangs.
TEST_F(BoxRedirects, ALoopOfServersEndsWithAMessage) {
    Member& a = Serve();
    Member& b = Serve();
    a.directory->Pretend(555555, b.address);
    b.directory->Pretend(555555, a.address);
    nettest::Client& guest = ToBox(a, "lou", 555555);
    ASSERT_TRUE(Until([&] { return guest.session.GetState() == State::REFUSED; }))
        << "state " << static_cast<int>(guest.session.GetState());
    EXPECT_NE(guest.session.GetCloseReason().find("game box 555555: the servers sent the client on 4 times"),
              std::string::npos)
        << guest.session.GetCloseReason();
    EXPECT_EQ(guest.session.Redirects(), 3) << "a few followed, then no more";
    EXPECT_TRUE(guest.session.RedirectFailed());
    EXPECT_EQ(RedirectsSent(), 4u);
}

// What the directory says of a box, and what the client then hears: a server that is not there
// ends the entry with a message; a name that is no address, or the asking server's own, is never
// sent to a client (the box is not there).
TEST_F(BoxRedirects, ARedirectGoesOnlyToAnAddressOfTheDirectory) {
    struct Case {
        const char* name;
        std::function<std::string(const Member&)> holder;
        const char* reason;
        uint64_t redirects;
    };
    const Case cases[] = {
        {"a server that is not there",
         [](const Member&) { return "127.0.0.1:" + std::to_string(nettest::FreePort()); },
         "which cannot be reached", 1},
        {"a name that is no address", [](const Member&) { return std::string("somewhere"); }, kNoSuchBox, 0},
        {"a port out of range", [](const Member&) { return std::string("127.0.0.1:70000"); }, kNoSuchBox, 0},
        {"the server itself", [](const Member& m) { return m.address; }, kNoSuchBox, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clients.clear();
        members.clear();
        Member& a = Serve();
        a.directory->Pretend(555555, c.holder(a));
        nettest::Client& guest = ToBox(a, "ned", 555555);
        ASSERT_TRUE(Until([&] { return guest.session.GetState() == State::REFUSED; }));
        EXPECT_NE(guest.session.GetCloseReason().find(c.reason), std::string::npos)
            << guest.session.GetCloseReason();
        EXPECT_EQ(guest.session.RedirectFailed(), c.redirects > 0) << "the refusal is taken for the server's";
        EXPECT_EQ(a.server->Stats().boxRedirects, c.redirects);
    }
}

// Two servers drawing the same numbers never hold the same live box: the second tries its next.
// A server that stops gives its boxes' numbers up.
TEST_F(BoxRedirects, TwoServersNeverGiveOneNumberToTwoLiveBoxes) {
    Member& a = Serve(nettest::BoxNumbers({123456, 234567}));
    Member& b = Serve(nettest::BoxNumbers({123456, 234567}));
    nettest::HallClient& ann = InHall(a, "ann");
    nettest::HallClient& bob = InHall(b, "bob");
    EXPECT_EQ(MakeBox(ann), 123456u);
    EXPECT_EQ(MakeBox(bob), 234567u) << "the number another server's box holds was given again";
    EXPECT_NE(b.server->BoxHall(234567), nullptr);
    EXPECT_EQ(b.server->BoxHall(123456), nullptr);
    EXPECT_EQ(b.directory->claims, 2);

    hallClients.clear();
    a.server.reset();
    EXPECT_FALSE(record->boxes.contains(123456)) << "a stopped server's box keeps its number";
    EXPECT_TRUE(record->boxes.contains(234567));
}

// The hall's figure counts the people of every server, and follows them as they come.
TEST_F(BoxRedirects, TheHallCountsThePeopleOfEveryServer) {
    Member& a = Serve();
    Member& b = Serve();
    nettest::HallClient& ann = InHall(a, "ann");
    EXPECT_TRUE(Until([&] { return ann.session.Online() == 1; })) << ann.session.Online();
    nettest::HallClient& bob = InHall(b, "bob");
    EXPECT_TRUE(Until([&] { return ann.session.Online() == 2 && bob.session.Online() == 2; }))
        << ann.session.Online() << " and " << bob.session.Online();
    InHall(b, "cat");
    EXPECT_TRUE(Until([&] { return ann.session.Online() == 3; })) << ann.session.Online();
}

}  // namespace
