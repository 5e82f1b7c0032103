/*
 * Keeps, in a PostgreSQL database shared by several servers, which server holds each user and each
 * game box, and how many people are online. Calls go through Connected, which reuses the link or
 * builds a new one with its tables, prepared statements and notice receiver; errors go to Failed,
 * which drops a lost link so that the next call connects again. Leases and server rows count for
 * one term of _leaseSeconds on the database's clock, so Renew has to be called more often than
 * that. Notices that users have moved gather in the link until TakeMoved collects them.
 */
#include "local/PgDirectory.h"

#include <spdlog/spdlog.h>

#include <fmt/format.h>

#include <charconv>
#include <pqxx/pqxx>

#include "engine/LogText.h"
#include "local/PgShared.h"
#include "local/PgUserStore.h"

namespace host::local {

namespace {

// One row per user, so a user has at most one holder. The server's name is BYTEA, which takes
// bytes of any encoding; the range check admits nonzero 32-bit ids.
constexpr const char* kCreateLeases =
    "CREATE TABLE IF NOT EXISTS leases ("
    " user_id BIGINT PRIMARY KEY CHECK (user_id BETWEEN 1 AND 4294967295),"
    " server BYTEA NOT NULL,"
    " expires TIMESTAMPTZ NOT NULL)";
constexpr const char* kCreateLeaseIndex = "CREATE INDEX IF NOT EXISTS leases_by_server ON leases (server)";
// A server's row is its sign of life: seen decides whether its people are counted and whether its
// boxes still stand.
constexpr const char* kCreateServers =
    "CREATE TABLE IF NOT EXISTS servers ("
    " name BYTEA PRIMARY KEY,"
    " people BIGINT NOT NULL CHECK (people >= 0),"
    " seen TIMESTAMPTZ NOT NULL)";
// Each live game box's number and the server that holds it; the rows of a server whose last word
// is older than a lease's term are no one's.
constexpr const char* kCreateBoxes =
    "CREATE TABLE IF NOT EXISTS boxes ("
    " number BIGINT PRIMARY KEY CHECK (number BETWEEN 1 AND 4294967295),"
    " server BYTEA NOT NULL,"
    " created TIMESTAMPTZ NOT NULL)";
constexpr const char* kCreateBoxIndex = "CREATE INDEX IF NOT EXISTS boxes_by_server ON boxes (server)";
// A server's notice channel, from the record's schema and the server's name: an identifier of
// safe characters whatever the name holds.
#define TUK_CHANNEL_OF(p) "'tuk_' || md5(current_schema() || E'\\n' || encode(" p ", 'hex'))"

struct Named {
    const char* name;
    const char* sql;
};
// The database computes the channel for listener and sender alike, so both get the same name for
// the same server. It is 36 characters long, 4 of prefix and 32 of md5, which fits PostgreSQL's
// 63-byte limit on identifiers.
constexpr Named kChannel{"tuk_dir_channel", "SELECT " TUK_CHANNEL_OF("$1")};
// Taking a lease: the row made when missing (expired: nobody's), then read under its row lock,
// which a second server taking it at the same moment waits for, then given to this server.
constexpr Named kLeaseRow{"tuk_dir_lease_row",
                          "INSERT INTO leases (user_id, server, expires) VALUES ($1, $2, '-infinity')"
                          " ON CONFLICT (user_id) DO NOTHING"};
// The second column tells whether the lease still runs. A row just inserted has expiry '-infinity'
// and so reads as false, as does a lapsed one.
constexpr Named kLeaseHolder{"tuk_dir_lease_holder",
                             "SELECT server, expires > now() FROM leases WHERE user_id = $1 FOR UPDATE"};
constexpr Named kLeaseTake{"tuk_dir_lease_take",
                           "UPDATE leases SET server = $2, expires = now() + $3 * interval '1 second'"
                           " WHERE user_id = $1"};
// Extends the leases under this server's name, even those already past their expiry, provided no
// other server has taken them since.
constexpr Named kLeaseRenew{"tuk_dir_lease_renew",
                            "UPDATE leases SET expires = now() + $2 * interval '1 second' WHERE server = $1"};
// The server condition protects a lease that another server has taken meanwhile: the delete then
// matches no row.
constexpr Named kLeaseDrop{"tuk_dir_lease_drop", "DELETE FROM leases WHERE user_id = $1 AND server = $2"};
constexpr Named kSeen{"tuk_dir_seen",
                      "INSERT INTO servers (name, people, seen) VALUES ($1, $2, now())"
                      " ON CONFLICT (name) DO UPDATE SET people = EXCLUDED.people, seen = EXCLUDED.seen"};
// With no live server the sum is null, which coalesce turns into 0.
constexpr Named kOnline{
    "tuk_dir_online",
    "SELECT coalesce(sum(people), 0) FROM servers WHERE seen > now() - $1 * interval '1 second'"};
// Here the name is $1 and the term $2; arguments must be passed in that order.
constexpr Named kOthers{
    "tuk_dir_others",
    "SELECT name FROM servers WHERE seen > now() - $2 * interval '1 second' AND name <> $1"
    " ORDER BY name"};
constexpr Named kTell{"tuk_dir_tell", "SELECT pg_notify(" TUK_CHANNEL_OF("$1") ", $2)"};
#undef TUK_CHANNEL_OF
// A server is alive while its last word is less than a term old.
#define TUK_LIVE_SERVER(term)                                                                \
    "EXISTS (SELECT 1 FROM servers s WHERE s.name = boxes.server AND s.seen > now() - " term \
    " * interval '1 second')"
// Claiming a number: a row a dead server left is cleared first, then the number is this server's
// unless a live box has it (the insert is one statement: two servers claiming at once get one each).
constexpr Named kBoxLapsed{"tuk_dir_box_lapsed",
                           "DELETE FROM boxes WHERE number = $1 AND NOT " TUK_LIVE_SERVER("$2")};
// The affected row count tells the outcome: 1 for a new claim, 0 when the number is taken, also
// when this same server holds it.
constexpr Named kBoxClaim{"tuk_dir_box_claim",
                          "INSERT INTO boxes (number, server, created) VALUES ($1, $2, now())"
                          " ON CONFLICT (number) DO NOTHING"};
constexpr Named kBoxDrop{"tuk_dir_box_drop", "DELETE FROM boxes WHERE number = $1 AND server = $2"};
constexpr Named kBoxesOfMine{"tuk_dir_boxes_mine", "DELETE FROM boxes WHERE server = $1"};
constexpr Named kBoxesLapsed{"tuk_dir_boxes_lapsed", "DELETE FROM boxes WHERE NOT " TUK_LIVE_SERVER("$1")};
// A row whose server has gone silent for a term is passed over as if it were not there, though it
// may still be in the table.
constexpr Named kBoxHolder{"tuk_dir_box_holder",
                           "SELECT server FROM boxes WHERE number = $1 AND " TUK_LIVE_SERVER("$2")};
#undef TUK_LIVE_SERVER
// Connected prepares what is listed here, and exec_prepared fails for a name that was not
// prepared, so a new statement must be added to this list.
constexpr Named kStatements[] = {
    kChannel, kLeaseRow,  kLeaseHolder, kLeaseTake, kLeaseRenew,  kLeaseDrop,   kSeen,      kOnline,
    kTell,    kBoxLapsed, kBoxClaim,    kBoxDrop,   kBoxesOfMine, kBoxesLapsed, kBoxHolder, kOthers};

// The users a server's channel names: decimal user ids; anything else is logged and dropped.
class Receiver final : public pqxx::notification_receiver {
public:
    Receiver(pqxx::connection_base& c, const std::string& channel, std::vector<UserId>& moved)
        : pqxx::notification_receiver(c, channel), _moved(moved) {}
    void operator()(const std::string& payload, int) override {
        UserId id = 0;
        // The whole payload must be the number: "42" is accepted, while "42x" stops before the end
        // and is dropped, as are an empty payload and "0".
        const auto [end, ec] = std::from_chars(payload.data(), payload.data() + payload.size(), id);
        if (ec != std::errc() || end != payload.data() + payload.size() || id == 0) {
            spdlog::error("PgDirectory: a notice that names no user ({}): dropped", engine::Escaped(payload));
            return;
        }
        _moved.push_back(id);
    }

private:
    std::vector<UserId>& _moved;
};

}  // namespace

// Members are destroyed in reverse order, so the receiver goes first, while the connection it
// unregisters from and the list it writes to still exist. Keep it declared last.
struct PgDirectory::Link {
    explicit Link(const std::string& conninfo) : conn(conninfo) {}
    pqxx::connection conn;
    std::vector<UserId> moved;
    std::unique_ptr<Receiver> receiver;
};

// Connects to nothing; Open does that, and the calls below connect again when needed. Log lines
// name the connection by _label, not by the connection string.
PgDirectory::PgDirectory(std::string conninfo, std::string name, double leaseSeconds)
    : _conninfo(std::move(conninfo)),
      _label(PgUserStore::Redacted(_conninfo)),
      _name(std::move(name)),
      _leaseSeconds(leaseSeconds) {}

// A server that stops holds nobody: the hall's count drops its people at once, not a term later.
PgDirectory::~PgDirectory() {
    // A closed link is not opened again just to say goodbye, and errors are caught because an
    // exception must not leave a destructor.
    if (!_link || !_link->conn.is_open()) return;
    try {
        pqxx::nontransaction t(_link->conn);
        t.exec_prepared(kSeen.name, pqxx::binarystring(_name), int64_t{0});
    } catch (const std::exception& e) {
        spdlog::error("PgDirectory: {}: the count of people here is not cleared as the server stops: {}",
                      engine::Escaped(_label), engine::Escaped(pg::Said(e)));
    }
}

std::unique_ptr<PgDirectory> PgDirectory::Open(const std::string& conninfo, const std::string& name,
                                               double leaseSeconds) {
    std::unique_ptr<PgDirectory> d(new PgDirectory(conninfo, name, leaseSeconds));
    Link* link = d->Connected("the directory is not opened");
    if (!link) return nullptr;
    // The boxes this server's name held in an earlier run are gone with that run.
    try {
        // The delete goes by name alone, so servers running at the same time need different names:
        // a second one opened under the same name would clear the first one's boxes.
        pqxx::nontransaction t(link->conn);
        t.exec_prepared(kBoxesOfMine.name, pqxx::binarystring(d->_name));
    } catch (const std::exception& e) {
        d->Failed("the boxes of an earlier run are not cleared", e);
        return nullptr;
    }
    return d;
}

// Returns a link ready for use, or nullptr after logging the error together with what the caller
// could not do. The pointer is good until the link is replaced here or dropped by Failed, so
// callers fetch it afresh for each operation.
PgDirectory::Link* PgDirectory::Connected(const char* what) {
    if (_link && _link->conn.is_open()) return _link.get();
    _link.reset();
    try {
        auto link = std::make_unique<Link>(_conninfo);
        {
            // The schema lock comes first, and the tables and indexes commit together: a failure
            // part of the way leaves none of them behind. On later connections the IF NOT EXISTS
            // statements change nothing.
            pqxx::work w(link->conn);
            w.exec(pg::kSchemaLock);
            w.exec(kCreateLeases);
            w.exec(kCreateLeaseIndex);
            w.exec(kCreateServers);
            w.exec(kCreateBoxes);
            w.exec(kCreateBoxIndex);
            w.commit();
        }
        // Prepared statements belong to one connection, so they are made again on a new one. The
        // tables must exist by now, since PostgreSQL resolves their names when it prepares.
        for (const Named& s : kStatements) link->conn.prepare(s.name, s.sql);
        std::string channel;
        {
            pqxx::nontransaction t(link->conn);
            channel = t.exec_prepared(kChannel.name, pqxx::binarystring(_name))[0][0].as<std::string>();
        }
        // The receiver starts listening on the channel. It keeps a reference to link->moved, which
        // stays valid below because moving the unique_ptr does not move the Link.
        link->receiver = std::make_unique<Receiver>(link->conn, channel, link->moved);
        // Stored as the last step, so a link that failed halfway is not left in _link for a later
        // call to use.
        _link = std::move(link);
        spdlog::info("PgDirectory: {} as server {}", engine::Escaped(_label), engine::Escaped(_name));
        return _link.get();
    } catch (const std::exception& e) {
        spdlog::error("PgDirectory: cannot connect to {} ({}): {}", engine::Escaped(_label),
                      engine::Escaped(pg::Said(e)), what);
        return nullptr;
    }
}

// Tells a lost connection from a statement that merely failed: after the latter the link is kept.
// Callers reach this from a catch block, where their transaction object is already destroyed, so
// dropping the connection here leaves nothing pointing at it. They must not use their Link pointer
// afterwards.
void PgDirectory::Failed(const char* what, const std::exception& e) {
    const bool lost =
        dynamic_cast<const pqxx::broken_connection*>(&e) != nullptr || !_link || !_link->conn.is_open();
    spdlog::error("PgDirectory: {}: {}{}: {}", engine::Escaped(_label), what,
                  lost ? " (the connection was lost; the next call connects again)" : "",
                  engine::Escaped(pg::Said(e)));
    if (lost) _link.reset();
}

// Takes the lease whoever holds it and returns the server that lost it. The result is nullopt on
// failure and an empty string when no other server held a running lease. If A's lease has 10
// seconds left and B calls this, the insert does nothing, the read gives A and true, the row
// passes to B, and B gets "A", a name TellMoved can use.
std::optional<std::string> PgDirectory::TakeLease(UserId user) {
    const std::string what = fmt::format("user {}'s lease not taken", user);
    Link* link = Connected(what.c_str());
    if (!link) return std::nullopt;
    try {
        const auto id = static_cast<int64_t>(user);
        const pqxx::binarystring me(_name);
        pqxx::work t(link->conn);
        t.exec_prepared(kLeaseRow.name, id, me);
        // Must be read before the update, which overwrites the former holder. The row lock lasts
        // until the commit, so two servers taking the same user go one after the other.
        const pqxx::result holder = t.exec_prepared(kLeaseHolder.name, id);
        t.exec_prepared(kLeaseTake.name, id, me, _leaseSeconds);
        t.commit();
        // An expired lease belongs to nobody, so the name still in its row is not reported.
        if (holder.empty() || !holder[0][1].as<bool>()) return std::string();
        std::string before = pqxx::binarystring(holder[0][0]).str();
        return before == _name ? std::string() : before;
    } catch (const std::exception& e) {
        Failed(what.c_str(), e);
        return std::nullopt;
    }
}

// Extends the leases, reports this server alive and returns the number of people online across
// live servers, in one transaction; if a step fails, none of it takes effect.
std::optional<uint32_t> PgDirectory::Renew(uint32_t peopleHere) {
    constexpr const char* kWhat = "the leases are not renewed";
    Link* link = Connected(kWhat);
    if (!link) return std::nullopt;
    try {
        const pqxx::binarystring me(_name);
        pqxx::work t(link->conn);
        t.exec_prepared(kLeaseRenew.name, me, _leaseSeconds);
        // Comes before the clean-up and the sum: with this server's row fresh, its own boxes
        // survive the one and its people are in the other.
        t.exec_prepared(kSeen.name, me, static_cast<int64_t>(peopleHere));
        t.exec_prepared(kBoxesLapsed.name, _leaseSeconds);
        const auto online = t.exec_prepared(kOnline.name, _leaseSeconds)[0][0].as<int64_t>();
        t.commit();
        // Limits the sum to what the return type holds: 5000000000 would come back as 4294967295
        // instead of wrapping round.
        return static_cast<uint32_t>(std::clamp<int64_t>(online, 0, UINT32_MAX));
    } catch (const std::exception& e) {
        Failed(kWhat, e);
        return std::nullopt;
    }
}

void PgDirectory::DropLease(UserId user) {
    const std::string what = fmt::format("user {}'s lease not given up", user);
    Link* link = Connected(what.c_str());
    if (!link) return;
    try {
        // A nontransaction commits its single statement by itself, so no commit call follows. If
        // the delete fails, the lease stays until it expires.
        pqxx::nontransaction t(link->conn);
        t.exec_prepared(kLeaseDrop.name, static_cast<int64_t>(user), pqxx::binarystring(_name));
    } catch (const std::exception& e) {
        Failed(what.c_str(), e);
    }
}

// True means that the database accepted the notice, not that the server heard it: PostgreSQL takes
// a notice for a channel nobody listens on. The payload is the plain decimal id that Receiver
// parses.
bool PgDirectory::TellMoved(const std::string& server, UserId user) {
    const std::string what =
        fmt::format("server {} not told that user {} moved", engine::Escaped(server), user);
    Link* link = Connected(what.c_str());
    if (!link) return false;
    try {
        pqxx::nontransaction t(link->conn);
        t.exec_prepared(kTell.name, pqxx::binarystring(server), std::to_string(user));
        return true;
    } catch (const std::exception& e) {
        Failed(what.c_str(), e);
        return false;
    }
}

// An empty list means no other server is live; nullopt means the question could not be answered.
std::optional<std::vector<std::string>> PgDirectory::OtherServers() {
    constexpr const char* kWhat = "the other servers are not read";
    Link* link = Connected(kWhat);
    if (!link) return std::nullopt;
    try {
        pqxx::nontransaction t(link->conn);
        std::vector<std::string> names;
        for (const auto& row : t.exec_prepared(kOthers.name, pqxx::binarystring(_name), _leaseSeconds))
            names.push_back(pqxx::binarystring(row[0]).str());
        return names;
    } catch (const std::exception& e) {
        Failed(kWhat, e);
        return std::nullopt;
    }
}

// The descriptor belongs to the current link, and a reconnect may change it, so ask again rather
// than keep it. It is -1 when there is no connection.
int PgDirectory::NoticeSocket() {
    Link* link = Connected("no notice heard");
    return link ? link->conn.sock() : -1;
}

std::vector<UserId> PgDirectory::TakeMoved() {
    Link* link = Connected("no notice heard");
    if (!link) return {};
    try {
        // Runs Receiver for the notices that have arrived, which appends their users to
        // link->moved.
        link->conn.get_notifs();
    } catch (const std::exception& e) {
        Failed("the notices are not read", e);
        return {};
    }
    // Hands over the list and leaves an empty one. Ids come in order of arrival, and a user named
    // by two notices may appear twice.
    return std::exchange(link->moved, {});
}

// True when the number is now this server's, false when a live box has it, nullopt on failure. Box
// 0 breaks the table's range check and so ends as nullopt, not false.
std::optional<bool> PgDirectory::ClaimBox(uint32_t box) {
    const std::string what = fmt::format("game box {} not claimed", box);
    Link* link = Connected(what.c_str());
    if (!link) return std::nullopt;
    try {
        const auto number = static_cast<int64_t>(box);
        pqxx::work t(link->conn);
        // Without this step a row left by a dead server would make the insert below do nothing,
        // and the number would seem taken.
        t.exec_prepared(kBoxLapsed.name, number, _leaseSeconds);
        const pqxx::result claimed = t.exec_prepared(kBoxClaim.name, number, pqxx::binarystring(_name));
        t.commit();
        return claimed.affected_rows() == 1;
    } catch (const std::exception& e) {
        Failed(what.c_str(), e);
        return std::nullopt;
    }
}

void PgDirectory::DropBox(uint32_t box) {
    const std::string what = fmt::format("game box {} not given up", box);
    Link* link = Connected(what.c_str());
    if (!link) return;
    try {
        pqxx::nontransaction t(link->conn);
        // Deletes the row only if it is under this server's name, so a number claimed by another
        // server is left alone.
        t.exec_prepared(kBoxDrop.name, static_cast<int64_t>(box), pqxx::binarystring(_name));
    } catch (const std::exception& e) {
        Failed(what.c_str(), e);
    }
}

// Gives the name of the live server holding the box, which may be this one, an empty string when
// there is none, and nullopt when the lookup failed.
std::optional<std::string> PgDirectory::BoxHolder(uint32_t box) {
    const std::string what = fmt::format("game box {} not looked up", box);
    Link* link = Connected(what.c_str());
    if (!link) return std::nullopt;
    try {
        pqxx::nontransaction t(link->conn);
        const pqxx::result r = t.exec_prepared(kBoxHolder.name, static_cast<int64_t>(box), _leaseSeconds);
        if (r.empty()) return std::string();
        return pqxx::binarystring(r[0][0]).str();
    } catch (const std::exception& e) {
        Failed(what.c_str(), e);
        return std::nullopt;
    }
}

}  // namespace host::local
