#include "local/PgUserStore.h"

#include <spdlog/spdlog.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <limits>
#include <pqxx/pqxx>
#include <regex>
#include <vector>

#include "engine/LogText.h"
#include "local/PgShared.h"

namespace host::local {

namespace {

// Longest nickname or face name written: anything longer is refused, never cut (as the SQLite
// store does).
constexpr size_t kMaxTextBytes = 4096;
constexpr int64_t kMaxCount = std::numeric_limits<uint32_t>::max();

constexpr const char* kTableExists = "SELECT to_regclass('users') IS NOT NULL";
constexpr const char* kCreateTable =
    "CREATE TABLE users ("
    " id BIGINT PRIMARY KEY CHECK (id BETWEEN 1 AND 4294967295),"
    " nickname BYTEA NOT NULL,"
    " face INTEGER NOT NULL DEFAULT 0,"
    " custom_face BYTEA NOT NULL DEFAULT ''::bytea,"
    " score BIGINT NOT NULL DEFAULT 0,"
    " wealth BIGINT NOT NULL DEFAULT 0,"
    " won BIGINT NOT NULL DEFAULT 0 CHECK (won BETWEEN 0 AND 4294967295),"
    " lost BIGINT NOT NULL DEFAULT 0 CHECK (lost BETWEEN 0 AND 4294967295),"
    " rounds BIGINT NOT NULL DEFAULT 0 CHECK (rounds BETWEEN 0 AND 4294967295),"
    " fled BIGINT NOT NULL DEFAULT 0 CHECK (fled BETWEEN 0 AND 4294967295),"
    " room_cards BIGINT NOT NULL DEFAULT 10)";
constexpr const char* kCreateIndex = "CREATE INDEX users_by_nickname ON users (nickname)";
constexpr const char* kColumnsOfUsers =
    "SELECT column_name, data_type FROM information_schema.columns"
    " WHERE table_schema = current_schema() AND table_name = 'users' ORDER BY ordinal_position";

// The table's constraints as the server writes them back (pg_get_constraintdef), and how many of
// its columns are NOT NULL (all of them): a lookalike table without the CHECKs is not ours.
constexpr const char* kConstraintsOfUsers =
    "SELECT pg_get_constraintdef(oid) FROM pg_constraint WHERE conrelid = to_regclass('users')";
constexpr const char* kNotNullOfUsers =
    "SELECT count(*) FROM pg_attribute WHERE attrelid = to_regclass('users') AND attnum > 0"
    " AND NOT attisdropped AND attnotnull";
constexpr std::array<const char*, 6> kConstraints = {
    "CHECK (((fled >= 0) AND (fled <= '4294967295'::bigint)))",
    "CHECK (((id >= 1) AND (id <= '4294967295'::bigint)))",
    "CHECK (((lost >= 0) AND (lost <= '4294967295'::bigint)))",
    "CHECK (((rounds >= 0) AND (rounds <= '4294967295'::bigint)))",
    "CHECK (((won >= 0) AND (won <= '4294967295'::bigint)))",
    "PRIMARY KEY (id)"};

// The columns in the order every statement below lists them, with their types.
constexpr std::array<std::array<const char*, 2>, 11> kColumns = {{{"id", "bigint"},
                                                                  {"nickname", "bytea"},
                                                                  {"face", "integer"},
                                                                  {"custom_face", "bytea"},
                                                                  {"score", "bigint"},
                                                                  {"wealth", "bigint"},
                                                                  {"won", "bigint"},
                                                                  {"lost", "bigint"},
                                                                  {"rounds", "bigint"},
                                                                  {"fled", "bigint"},
                                                                  {"room_cards", "bigint"}}};

#define TUK_USER_COLUMNS "id, nickname, face, custom_face, score, wealth, won, lost, rounds, fled, room_cards"
struct Named {
    const char* name;
    const char* sql;
};
constexpr Named kById{"tuk_by_id", "SELECT " TUK_USER_COLUMNS " FROM users WHERE id = $1"};
constexpr Named kByNickName{"tuk_by_nickname",
                            "SELECT " TUK_USER_COLUMNS " FROM users WHERE nickname = $1 ORDER BY id LIMIT 1"};
constexpr Named kList{"tuk_list", "SELECT " TUK_USER_COLUMNS " FROM users ORDER BY id"};
// A taken id or nickname is refused without an error, so that a caller can tell it from a
// failure. Servers entering one nickname take turns on a lock of that nickname (held to the end
// of the transaction), so the second one's look sees the first one's row.
constexpr Named kLockNickName{
    "tuk_lock_nickname", "SELECT pg_advisory_xact_lock(hashtextextended(encode($1, 'hex'), 7467531002))"};
constexpr Named kInsert{"tuk_insert",
                        "INSERT INTO users (" TUK_USER_COLUMNS
                        ") SELECT $1::bigint, $2::bytea, $3::integer, $4::bytea, $5::bigint, $6::bigint,"
                        " $7::bigint, $8::bigint, $9::bigint, $10::bigint, $11::bigint"
                        " WHERE NOT EXISTS (SELECT 1 FROM users WHERE nickname = $2::bytea)"
                        " ON CONFLICT (id) DO NOTHING"};
// A player not yet on record is entered whole; one on record keeps its name, face and cards.
constexpr Named kUpsert{
    "tuk_upsert",
    "INSERT INTO users (" TUK_USER_COLUMNS
    ") VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11)"
    " ON CONFLICT (id) DO UPDATE SET score = EXCLUDED.score, wealth = EXCLUDED.wealth,"
    " won = EXCLUDED.won, lost = EXCLUDED.lost, rounds = EXCLUDED.rounds, fled = EXCLUDED.fled"};
constexpr Named kRoomCards{"tuk_room_cards", "UPDATE users SET room_cards = $2 WHERE id = $1"};
#undef TUK_USER_COLUMNS
// Account secrets in a table of their own, made when missing (older databases gain it).
constexpr const char* kCreateSecrets =
    "CREATE TABLE IF NOT EXISTS secrets ("
    " user_id BIGINT PRIMARY KEY CHECK (user_id BETWEEN 1 AND 4294967295),"
    " hash TEXT NOT NULL)";
constexpr Named kSecretOf{"tuk_secret_of", "SELECT hash FROM secrets WHERE user_id = $1"};
// The first hash stays: of two servers claiming at once, one sets it.
constexpr Named kClaimSecret{
    "tuk_claim_secret",
    "INSERT INTO secrets (user_id, hash) VALUES ($1, $2) ON CONFLICT (user_id) DO NOTHING"};
// A hash is a few hundred bytes of text; anything longer is no hash of ours.
constexpr size_t kMaxHashBytes = 512;
// The bots' id ranges that servers claimed, by server name (made when missing); claims take
// turns on a lock of their own.
constexpr const char* kCreateBotRanges =
    "CREATE TABLE IF NOT EXISTS bot_ranges ("
    " first_id BIGINT PRIMARY KEY CHECK (first_id BETWEEN 1000000 AND 4294967295),"
    " owner BYTEA NOT NULL UNIQUE)";
constexpr const char* kRangeLock = "SELECT pg_advisory_xact_lock(7467531003)";
constexpr Named kRangeOf{"tuk_range_of", "SELECT first_id FROM bot_ranges WHERE owner = $1"};
constexpr Named kLastRange{"tuk_last_range", "SELECT max(first_id) FROM bot_ranges"};
constexpr Named kClaimRange{"tuk_claim_range", "INSERT INTO bot_ranges (first_id, owner) VALUES ($1, $2)"};
constexpr std::array<Named, 12> kStatements = {kById,        kByNickName, kList,      kLockNickName,
                                               kInsert,      kUpsert,     kRoomCards, kSecretOf,
                                               kClaimSecret, kRangeOf,    kLastRange, kClaimRange};

// The secrets and bots' ranges tables, under the same lock as the users table.
void MakeSecretsReady(pqxx::connection& c) {
    pqxx::work w(c);
    w.exec(pg::kSchemaLock);
    w.exec(kCreateSecrets);
    w.exec(kCreateBotRanges);
    w.commit();
}

// Makes the table when it is missing; "" when the users table is ours, else why not.
std::string MakeReady(pqxx::connection& c) {
    pqxx::work w(c);
    w.exec(pg::kSchemaLock);
    if (!w.exec1(kTableExists)[0].as<bool>()) {
        w.exec(kCreateTable);
        w.exec(kCreateIndex);
    }
    const pqxx::result columns = w.exec(kColumnsOfUsers);
    const pqxx::result constraints = w.exec(kConstraintsOfUsers);
    const auto notNull = w.exec1(kNotNullOfUsers)[0].as<size_t>();
    w.commit();
    bool same = columns.size() == kColumns.size();
    for (size_t i = 0; same && i < kColumns.size(); ++i)
        same = columns[i][0].as<std::string>() == kColumns[i][0] &&
               columns[i][1].as<std::string>() == kColumns[i][1];
    if (!same) return "its users table has other columns";
    std::vector<std::string> found;
    for (const auto& row : constraints) found.push_back(row[0].as<std::string>());
    std::sort(found.begin(), found.end());
    const bool ours = notNull == kColumns.size() &&
                      std::equal(found.begin(), found.end(), kConstraints.begin(), kConstraints.end());
    return ours ? "" : "its users table lacks our constraints";
}

// A row as the record holds it, or nothing (logged) for a row outside what a user can be.
std::optional<UserRecord> ReadRow(const pqxx::row& row, const std::string& label) {
    auto count = [](const pqxx::field& f, uint32_t& out) {
        const int64_t v = f.as<int64_t>();
        if (v < 0 || v > kMaxCount) return false;
        out = static_cast<uint32_t>(v);
        return true;
    };
    UserRecord r;
    uint32_t id = 0;
    const bool ok = count(row[0], id) && id != 0 && count(row[6], r.wonRounds) &&
                    count(row[7], r.lostRounds) && count(row[8], r.rounds) && count(row[9], r.fledRounds);
    if (!ok) {
        spdlog::error("PgUserStore: {}: a user's id or counts are out of range: row dropped",
                      engine::Escaped(label));
        return std::nullopt;
    }
    r.id = id;
    r.nickName = pqxx::binarystring(row[1]).str();
    r.faceId = row[2].as<int>();
    r.customFace = pqxx::binarystring(row[3]).str();
    r.score = row[4].as<int64_t>();
    r.wealth = row[5].as<int64_t>();
    r.roomCards = row[10].as<int64_t>();
    return r;
}

bool Writable(const UserRecord& r) {
    return r.nickName.size() <= kMaxTextBytes && r.customFace.size() <= kMaxTextBytes;
}

pqxx::result RunRecord(pqxx::transaction_base& t, const Named& statement, const UserRecord& r) {
    return t.exec_prepared(statement.name, static_cast<int64_t>(r.id), pqxx::binarystring(r.nickName),
                           r.faceId, pqxx::binarystring(r.customFace), r.score, r.wealth,
                           static_cast<int64_t>(r.wonRounds), static_cast<int64_t>(r.lostRounds),
                           static_cast<int64_t>(r.rounds), static_cast<int64_t>(r.fledRounds), r.roomCards);
}

}  // namespace

struct PgUserStore::Link {
    explicit Link(const std::string& conninfo) : conn(conninfo) {}
    pqxx::connection conn;
};

PgUserStore::PgUserStore(std::string conninfo)
    : _conninfo(std::move(conninfo)), _label(Redacted(_conninfo)) {}

PgUserStore::~PgUserStore() = default;

std::unique_ptr<PgUserStore> PgUserStore::Open(const std::string& conninfo) {
    std::unique_ptr<PgUserStore> store(new PgUserStore(conninfo));
    if (!store->Connected("the record is not opened")) return nullptr;
    return store;
}

bool PgUserStore::IsUrl(std::string_view text) {
    return text.starts_with("postgresql://") || text.starts_with("postgres://");
}

std::string PgUserStore::Redacted(std::string_view conninfo) {
    std::string s(conninfo);
    if (IsUrl(s)) {
        // scheme://user:PASSWORD@host/...: the authority ends at the first '/' or '?' after it.
        const size_t start = s.find("://") + 3;
        const size_t end = std::min(s.find_first_of("/?#", start), s.size());
        const size_t at = s.rfind('@', end == s.size() ? std::string::npos : end);
        if (at != std::string::npos && at >= start) {
            const size_t colon = s.find(':', start);
            if (colon != std::string::npos && colon < at) s.replace(colon + 1, at - colon - 1, "***");
        }
        static const std::regex kQueryPassword("([?&]password=)[^&#]*", std::regex::icase);
        return std::regex_replace(s, kQueryPassword, "$1***");
    }
    static const std::regex kKeyPassword(R"((password\s*=\s*)('([^'\\]|\\.)*'?|\S*))", std::regex::icase);
    return std::regex_replace(s, kKeyPassword, "$1***");
}

PgUserStore::Link* PgUserStore::Connected(const char* what) {
    if (_closed) {
        spdlog::error("PgUserStore: {} is closed: {}", engine::Escaped(_label), what);
        return nullptr;
    }
    if (_link && _link->conn.is_open()) return _link.get();
    _link.reset();
    try {
        auto link = std::make_unique<Link>(_conninfo);
        if (std::string why = MakeReady(link->conn); !why.empty()) {
            spdlog::error("PgUserStore: {} cannot be read as the users' record ({}): {}",
                          engine::Escaped(_label), engine::Escaped(why), what);
            return nullptr;
        }
        MakeSecretsReady(link->conn);
        for (const Named& s : kStatements) link->conn.prepare(s.name, s.sql);
        _link = std::move(link);
        spdlog::info("PgUserStore: connected to {}", engine::Escaped(_label));
        return _link.get();
    } catch (const std::exception& e) {
        spdlog::error("PgUserStore: cannot connect to {} ({}): {}", engine::Escaped(_label),
                      engine::Escaped(pg::Said(e)), what);
        return nullptr;
    }
}

void PgUserStore::Failed(const char* what, const std::exception& e) {
    const bool lost =
        dynamic_cast<const pqxx::broken_connection*>(&e) != nullptr || !_link || !_link->conn.is_open();
    spdlog::error("PgUserStore: {}: {}{}: {}", engine::Escaped(_label), what,
                  lost ? " (the connection was lost; the next call connects again)" : "",
                  engine::Escaped(pg::Said(e)));
    if (lost) _link.reset();
}

void PgUserStore::Close() {
    _closed = true;
    _link.reset();
}

std::optional<UserRecord> PgUserStore::FindById(UserId id) {
    const std::string what = fmt::format("user {} not read", id);
    Link* link = Connected(what.c_str());
    if (!link) return std::nullopt;
    try {
        pqxx::nontransaction t(link->conn);
        const pqxx::result r = t.exec_prepared(kById.name, static_cast<int64_t>(id));
        if (r.empty()) return std::nullopt;
        return ReadRow(r[0], _label);
    } catch (const std::exception& e) {
        Failed(what.c_str(), e);
        return std::nullopt;
    }
}

std::optional<UserRecord> PgUserStore::FindByNickName(std::string_view nickName) {
    Link* link = Connected("no user read");
    if (!link) return std::nullopt;
    if (nickName.size() > kMaxTextBytes) return std::nullopt;
    try {
        pqxx::nontransaction t(link->conn);
        const pqxx::result r =
            t.exec_prepared(kByNickName.name, pqxx::binarystring(nickName.data(), nickName.size()));
        if (r.empty()) return std::nullopt;
        return ReadRow(r[0], _label);
    } catch (const std::exception& e) {
        Failed("a user not read", e);
        return std::nullopt;
    }
}

std::vector<UserRecord> PgUserStore::List() {
    std::vector<UserRecord> out;
    Link* link = Connected("no user listed");
    if (!link) return out;
    try {
        pqxx::nontransaction t(link->conn);
        for (const pqxx::row& row : t.exec_prepared(kList.name))
            if (auto r = ReadRow(row, _label)) out.push_back(std::move(*r));
    } catch (const std::exception& e) {
        Failed("the list stopped", e);
    }
    return out;
}

bool PgUserStore::Create(const UserRecord& record) {
    const std::string what = fmt::format("user {} not entered", record.id);
    Link* link = Connected(what.c_str());
    if (!link) return false;
    if (record.id == 0) {
        spdlog::error("PgUserStore: a user of id 0 is not entered");
        return false;
    }
    if (!Writable(record)) {
        spdlog::error("PgUserStore: user {}'s nickname or face name is too long: not entered", record.id);
        return false;
    }
    try {
        pqxx::work t(link->conn);
        t.exec_prepared(kLockNickName.name, pqxx::binarystring(record.nickName));
        const bool entered = RunRecord(t, kInsert, record).affected_rows() == 1;
        t.commit();
        if (entered) return true;
        spdlog::info("PgUserStore: user {} or its nickname is already on record: not entered", record.id);
        return false;
    } catch (const std::exception& e) {
        Failed(what.c_str(), e);
        return false;
    }
}

bool PgUserStore::ApplyRoundEnd(const std::vector<UserRecord>& players) {
    constexpr const char* kWhat = "a round's end is not recorded, the old figures stand";
    Link* link = Connected(kWhat);
    if (!link) return false;
    for (const UserRecord& p : players) {
        if (p.id == 0 || !Writable(p)) {
            spdlog::error("PgUserStore: {}: {} (user {} cannot be written)", engine::Escaped(_label), kWhat,
                          p.id);
            return false;
        }
    }
    try {
        // Rolled back by its destructor unless committed.
        pqxx::work t(link->conn);
        for (const UserRecord& p : players) RunRecord(t, kUpsert, p);
        t.commit();
        return true;
    } catch (const std::exception& e) {
        Failed(kWhat, e);
        return false;
    }
}

bool PgUserStore::SetRoomCards(UserId id, int64_t roomCards) {
    const std::string what = fmt::format("user {}'s room cards are not recorded", id);
    Link* link = Connected(what.c_str());
    if (!link) return false;
    try {
        pqxx::nontransaction t(link->conn);
        if (t.exec_prepared(kRoomCards.name, static_cast<int64_t>(id), roomCards).affected_rows() == 1)
            return true;
        spdlog::error("PgUserStore: user {} is not on record: room cards not recorded", id);
        return false;
    } catch (const std::exception& e) {
        Failed(what.c_str(), e);
        return false;
    }
}

std::optional<std::string> PgUserStore::SecretHash(UserId id) {
    const std::string what = fmt::format("user {}'s secret not read", id);
    Link* link = Connected(what.c_str());
    if (!link) return std::nullopt;
    try {
        pqxx::nontransaction t(link->conn);
        const pqxx::result r = t.exec_prepared(kSecretOf.name, static_cast<int64_t>(id));
        if (r.empty()) return std::string();
        std::string hash = r[0][0].as<std::string>();
        if (hash.empty() || hash.size() > kMaxHashBytes) {
            spdlog::error("PgUserStore: {}: user {}'s secret is no hash: not read", engine::Escaped(_label),
                          id);
            return std::nullopt;
        }
        return hash;
    } catch (const std::exception& e) {
        Failed(what.c_str(), e);
        return std::nullopt;
    }
}

bool PgUserStore::ClaimSecret(UserId id, std::string_view hash) {
    const std::string what = fmt::format("user {}'s secret not set", id);
    Link* link = Connected(what.c_str());
    if (!link) return false;
    if (id == 0 || hash.empty() || hash.size() > kMaxHashBytes) {
        spdlog::error("PgUserStore: user {}'s secret of {} bytes is not set", id, hash.size());
        return false;
    }
    try {
        pqxx::nontransaction t(link->conn);
        return t.exec_prepared(kClaimSecret.name, static_cast<int64_t>(id), std::string(hash))
                   .affected_rows() == 1;
    } catch (const std::exception& e) {
        Failed(what.c_str(), e);
        return false;
    }
}

std::optional<UserId> PgUserStore::ClaimBotRange(std::string_view owner) {
    constexpr const char* kWhat = "no bots' range claimed";
    Link* link = Connected(kWhat);
    if (!link) return std::nullopt;
    if (owner.size() > kMaxTextBytes) {
        spdlog::error("PgUserStore: a server name of {} bytes claims no bots' range", owner.size());
        return std::nullopt;
    }
    try {
        const pqxx::binarystring name(owner.data(), owner.size());
        pqxx::work t(link->conn);
        t.exec(kRangeLock);
        if (const pqxx::result r = t.exec_prepared(kRangeOf.name, name); !r.empty())
            return static_cast<UserId>(r[0][0].as<int64_t>());
        const pqxx::result last = t.exec_prepared(kLastRange.name);
        const int64_t next =
            last[0][0].is_null() ? int64_t{kFirstBotId} : last[0][0].as<int64_t>() + kBotRangeSize;
        if (next < kFirstBotId || next + kBotRangeSize - 1 > std::numeric_limits<UserId>::max()) {
            spdlog::error("PgUserStore: {}: every bots' range is taken", engine::Escaped(_label));
            return std::nullopt;
        }
        t.exec_prepared(kClaimRange.name, next, name);
        t.commit();
        return static_cast<UserId>(next);
    } catch (const std::exception& e) {
        Failed(kWhat, e);
        return std::nullopt;
    }
}

}  // namespace host::local
