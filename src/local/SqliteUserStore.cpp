#include "local/SqliteUserStore.h"

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

#include "engine/FileUtils.h"
#include "engine/LogText.h"
#include "host/MessageBoxLayer.h"

namespace host::local {

namespace {

namespace fs = std::filesystem;

struct FinalizeStatement {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, FinalizeStatement>;

// Longest nickname or face name written: anything longer is refused, never cut.
constexpr size_t kMaxTextBytes = 4096;
constexpr int64_t kMaxCount = std::numeric_limits<uint32_t>::max();

// The columns in the order every statement below lists them.
constexpr std::array<const char*, 11> kColumns = {"id",     "nickname", "face",      "custom_face",
                                                  "score",  "wealth",   "won",       "lost",
                                                  "rounds", "fled",     "room_cards"};

constexpr const char* kCreateTable =
    "CREATE TABLE users ("
    " id INTEGER PRIMARY KEY CHECK (id BETWEEN 1 AND 4294967295),"
    " nickname TEXT NOT NULL,"
    " face INTEGER NOT NULL DEFAULT 0,"
    " custom_face TEXT NOT NULL DEFAULT '',"
    " score INTEGER NOT NULL DEFAULT 0,"
    " wealth INTEGER NOT NULL DEFAULT 0,"
    " won INTEGER NOT NULL DEFAULT 0 CHECK (won BETWEEN 0 AND 4294967295),"
    " lost INTEGER NOT NULL DEFAULT 0 CHECK (lost BETWEEN 0 AND 4294967295),"
    " rounds INTEGER NOT NULL DEFAULT 0 CHECK (rounds BETWEEN 0 AND 4294967295),"
    " fled INTEGER NOT NULL DEFAULT 0 CHECK (fled BETWEEN 0 AND 4294967295),"
    " room_cards INTEGER NOT NULL DEFAULT 10)";
constexpr const char* kCreateIndex = "CREATE INDEX users_by_nickname ON users (nickname)";
// Rows the program could not have written, moved out of users at opening with why, as they were
// (no types: the values stay as found). Their ids stay taken.
constexpr const char* kCreateAside =
    "CREATE TABLE IF NOT EXISTS users_aside ("
    " aside INTEGER PRIMARY KEY,"
    " id, nickname, face, custom_face, score, wealth, won, lost, rounds, fled, room_cards,"
    " why TEXT NOT NULL)";
// What SQLite keeps of kCreateAside in sqlite_schema: the text without IF NOT EXISTS.
constexpr const char* kAsideSql =
    "CREATE TABLE users_aside ("
    " aside INTEGER PRIMARY KEY,"
    " id, nickname, face, custom_face, score, wealth, won, lost, rounds, fled, room_cards,"
    " why TEXT NOT NULL)";
// The account secrets' table, when there is one: its columns.
constexpr std::array<const char*, 2> kSecretColumns = {"user_id", "hash"};
// PRAGMA takes no bound parameter; the number is kSchemaVersion.
constexpr const char* kSetVersion = "PRAGMA user_version = 1";
static_assert(SqliteUserStore::kSchemaVersion == 1, "kSetVersion names the schema version");

#define TUK_USER_COLUMNS "id, nickname, face, custom_face, score, wealth, won, lost, rounds, fled, room_cards"
constexpr const char* kById = "SELECT " TUK_USER_COLUMNS " FROM users WHERE id = ?1";
constexpr const char* kByNickName =
    "SELECT " TUK_USER_COLUMNS " FROM users WHERE nickname = ?1 ORDER BY id LIMIT 1";
constexpr const char* kList = "SELECT " TUK_USER_COLUMNS " FROM users ORDER BY id";
constexpr const char* kMoveAside = "INSERT INTO users_aside (" TUK_USER_COLUMNS
                                   ", why) SELECT " TUK_USER_COLUMNS ", ?2 FROM users WHERE id = ?1";
constexpr const char* kHolds =
    "SELECT 1 FROM users WHERE id = ?1 UNION ALL SELECT 1 FROM users_aside WHERE id = ?1 LIMIT 1";
// A taken id is refused without an error, so that a caller can tell it from a failure.
constexpr const char* kInsert =
    "INSERT INTO users (" TUK_USER_COLUMNS
    ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11) ON CONFLICT (id) DO NOTHING";
// A player not yet on record is entered whole; one on record keeps its name, face and cards.
constexpr const char* kUpsert =
    "INSERT INTO users (" TUK_USER_COLUMNS
    ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"
    " ON CONFLICT (id) DO UPDATE SET score = excluded.score, wealth = excluded.wealth, won = excluded.won,"
    " lost = excluded.lost, rounds = excluded.rounds, fled = excluded.fled";
#undef TUK_USER_COLUMNS
// Account secrets in a table of their own, made when missing (older records gain it on opening).
constexpr const char* kCreateSecrets =
    "CREATE TABLE IF NOT EXISTS secrets ("
    " user_id INTEGER PRIMARY KEY CHECK (user_id BETWEEN 1 AND 4294967295),"
    " hash TEXT NOT NULL)";
constexpr const char* kSecretOf = "SELECT hash FROM secrets WHERE user_id = ?1";
// The first hash stays: a second claim changes nothing.
constexpr const char* kClaimSecret =
    "INSERT INTO secrets (user_id, hash) VALUES (?1, ?2) ON CONFLICT (user_id) DO NOTHING";
// A hash is a few hundred bytes of text; anything longer is no hash of ours.
constexpr size_t kMaxHashBytes = 512;

// Every statement is a constant text; values go in as bound parameters.
Statement PrepareText(sqlite3* db, const char* sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) != SQLITE_OK) {
        sqlite3_finalize(s);
        return nullptr;
    }
    return Statement(s);
}

// Runs a statement that takes no parameter to its end. The first column of its first row, as
// text, goes to `first` when asked for.
int RunConstant(sqlite3* db, const char* sql, std::string* first = nullptr) {
    Statement s = PrepareText(db, sql);
    if (!s) return sqlite3_errcode(db);
    int rc;
    bool row = false;
    while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
        if (first && !row) {
            const auto* text = sqlite3_column_text(s.get(), 0);
            *first = text ? reinterpret_cast<const char*>(text) : "";
        }
        row = true;
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

enum class Health { GOOD, DAMAGED, UNAVAILABLE };

struct Checked {
    sqlite3* db = nullptr;  // set for GOOD only
    Health health = Health::UNAVAILABLE;
    std::string why;
};

Health FromCode(int rc) {
    const int primary = rc & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT ? Health::DAMAGED : Health::UNAVAILABLE;
}

// "" when `table` has exactly the columns `names`, in that order, else why not; `rc` is SQLite's
// error when the check itself failed. The table name is one of ours, never outside text.
template <size_t N>
std::string CheckColumns(sqlite3* db, const char* table, const std::array<const char*, N>& names, int& rc) {
    rc = SQLITE_OK;
    Statement columns = PrepareText(db, "SELECT name FROM pragma_table_info(?1) ORDER BY cid");
    if (!columns || sqlite3_bind_text(columns.get(), 1, table, -1, SQLITE_STATIC) != SQLITE_OK) {
        rc = sqlite3_errcode(db);
        return sqlite3_errmsg(db);
    }
    size_t n = 0;
    bool same = true;
    int step;
    while ((step = sqlite3_step(columns.get())) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 0));
        same = same && n < names.size() && name && std::string_view(name) == names[n];
        ++n;
    }
    if (step != SQLITE_DONE) {
        rc = step;
        return sqlite3_errmsg(db);
    }
    return same && n == names.size() ? "" : fmt::format("its {} table has other columns", table);
}

std::string CheckColumns(sqlite3* db, int& rc) {
    return CheckColumns(db, "users", kColumns, rc);
}

// The text sqlite_schema keeps for one of our tables or indexes: nullopt when there is none.
std::optional<std::string> SchemaSql(sqlite3* db, const char* type, const char* name, int& rc) {
    rc = SQLITE_OK;
    Statement s = PrepareText(db, "SELECT sql FROM sqlite_schema WHERE type = ?1 AND name = ?2");
    if (!s || sqlite3_bind_text(s.get(), 1, type, -1, SQLITE_STATIC) != SQLITE_OK ||
        sqlite3_bind_text(s.get(), 2, name, -1, SQLITE_STATIC) != SQLITE_OK) {
        rc = sqlite3_errcode(db);
        return std::nullopt;
    }
    const int step = sqlite3_step(s.get());
    if (step == SQLITE_DONE) return std::nullopt;
    if (step != SQLITE_ROW) {
        rc = step;
        return std::nullopt;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
    return std::string(text ? text : "");
}

// "" when the file's tables are ours as we make them: the users table with its constraints (its
// text as kCreateTable gave it, so a lookalike without the CHECKs is not taken for ours), the
// nickname index on the nickname, the table of rows set aside and the secrets table when they
// are there; else why not. Other objects (a trigger another program added) are left alone.
std::string CheckSchema(sqlite3* db, int& rc) {
    if (std::string why = CheckColumns(db, rc); !why.empty()) return why;
    const auto users = SchemaSql(db, "table", "users", rc);
    if (rc != SQLITE_OK) return sqlite3_errmsg(db);
    if (!users || *users != kCreateTable) return "its users table lacks our constraints";
    const auto index = SchemaSql(db, "index", "users_by_nickname", rc);
    if (rc != SQLITE_OK) return sqlite3_errmsg(db);
    if (!index || *index != kCreateIndex) return "its nickname index is missing or indexes something else";
    const auto aside = SchemaSql(db, "table", "users_aside", rc);
    if (rc != SQLITE_OK) return sqlite3_errmsg(db);
    if (aside && *aside != kAsideSql) return "its users_aside table is not ours";
    const auto secrets = SchemaSql(db, "table", "secrets", rc);
    if (rc != SQLITE_OK) return sqlite3_errmsg(db);
    if (secrets) return CheckColumns(db, "secrets", kSecretColumns, rc);
    return "";
}

// Opens the file and makes sure it is a record of ours (making the schema in an empty one)
// before anything is written to it.
Checked OpenChecked(const std::string& path) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::exists(status) && !fs::is_regular_file(status))
        return {nullptr, Health::DAMAGED, "it is not a file"};
    // A file that does not start as a database is judged before SQLite opens it: opening it
    // would already drop a journal beside it that SQLite cannot read.
    if (fs::exists(status) && fs::file_size(path, ec) > 0 && !ec) {
        static constexpr char kMagic[] = "SQLite format 3";  // with its closing NUL: 16 bytes
        char head[sizeof kMagic] = {};
        std::ifstream in(path, std::ios::binary);
        if (!in) return {nullptr, Health::UNAVAILABLE, "it cannot be read"};
        if (!in.read(head, sizeof head) || !std::equal(head, head + sizeof head, kMagic))
            return {nullptr, Health::DAMAGED, "it is not a SQLite database"};
    }

    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        return {nullptr, FromCode(rc), why};
    }
    sqlite3_extended_result_codes(db, 1);
    // Another program reading the file (the sqlite3 shell) may hold a lock for a moment.
    sqlite3_busy_timeout(db, 2000);
    auto fail = [&](Health health, std::string why) {
        sqlite3_close(db);
        return Checked{nullptr, health, std::move(why)};
    };
    auto failCode = [&](int code) { return fail(FromCode(code), sqlite3_errmsg(db)); };
    auto columnsFail = [&](const std::string& why, int code) {
        return code == SQLITE_OK ? fail(Health::DAMAGED, why) : failCode(code);
    };

    // Reading only, until the file is known to be ours.
    std::string text;
    if ((rc = RunConstant(db, "PRAGMA user_version", &text)) != SQLITE_OK) return failCode(rc);
    const int version = std::atoi(text.c_str());
    // The whole check, not the quick one: an index out of step with its table (a nickname
    // leading to another user's row) is damage too.
    if ((rc = RunConstant(db, "PRAGMA integrity_check", &text)) != SQLITE_OK) return failCode(rc);
    if (text != "ok") return fail(Health::DAMAGED, "it is damaged: " + text);
    if (version == 0) {
        if ((rc = RunConstant(db, "SELECT count(*) FROM sqlite_schema", &text)) != SQLITE_OK)
            return failCode(rc);
        if (text != "0") return fail(Health::DAMAGED, "it holds another program's tables");
    } else if (version != SqliteUserStore::kSchemaVersion) {
        return fail(Health::DAMAGED, fmt::format("its schema version is {}, not {}", version,
                                                 SqliteUserStore::kSchemaVersion));
    } else if (std::string why = CheckSchema(db, rc); !why.empty()) {
        return columnsFail(why, rc);
    }

    // Write-ahead journal where the file system allows it, else the plain journal; full syncs
    // either way, so a committed round's end is on disk.
    if ((rc = RunConstant(db, "PRAGMA journal_mode = WAL", &text)) != SQLITE_OK) return failCode(rc);
    if (text != "wal") spdlog::info("SqliteUserStore: {} keeps a {} journal", engine::Escaped(path), text);
    if ((rc = RunConstant(db, "PRAGMA synchronous = FULL")) != SQLITE_OK) return failCode(rc);

    if (version == 0) {
        if ((rc = RunConstant(db, "BEGIN IMMEDIATE")) != SQLITE_OK) return failCode(rc);
        for (const char* sql : {kCreateTable, kCreateIndex, kSetVersion}) {
            if ((rc = RunConstant(db, sql)) != SQLITE_OK) {
                std::string why = sqlite3_errmsg(db);
                RunConstant(db, "ROLLBACK");
                return fail(FromCode(rc), why);
            }
        }
        if ((rc = RunConstant(db, "COMMIT")) != SQLITE_OK) {
            std::string why = sqlite3_errmsg(db);
            RunConstant(db, "ROLLBACK");
            return fail(FromCode(rc), why);
        }
        if (std::string why = CheckSchema(db, rc); !why.empty()) return columnsFail(why, rc);
    }
    return {db, Health::GOOD, {}};
}

bool Taken(const std::string& path) {
    std::error_code ec;
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// Moves the file and its journals to the first free `<path>.damaged-<n>`; "" (logged) when it
// cannot be moved.
std::string SetAside(const std::string& path) {
    static constexpr std::array<const char*, 3> kJournals = {"-wal", "-shm", "-journal"};
    for (int n = 1; n < 10000; ++n) {
        const std::string to = fmt::format("{}.damaged-{}", path, n);
        bool free = !Taken(to);
        for (const char* j : kJournals) free = free && !Taken(to + j);
        if (!free) continue;
        std::error_code ec;
        fs::rename(path, to, ec);
        if (ec) {
            spdlog::error("SqliteUserStore: cannot move {} to {}: {}", engine::Escaped(path),
                          engine::Escaped(to), ec.message());
            return {};
        }
        // A journal left beside a fresh file would be played into it: it goes along, or no fresh
        // record is started.
        for (const char* j : kJournals) {
            if (!Taken(path + j)) continue;
            fs::rename(path + j, to + j, ec);
            if (ec) {
                spdlog::error("SqliteUserStore: cannot move {}{} to {}{}: {}", engine::Escaped(path), j,
                              engine::Escaped(to), j, ec.message());
                return {};
            }
        }
        return to;
    }
    spdlog::error("SqliteUserStore: no free name to set {} aside", engine::Escaped(path));
    return {};
}

}  // namespace

struct SqliteUserStore::Statements {
    Statement byId, byNickName, list, insert, upsert, begin, commit, rollback, roomCards;
    Statement secretOf, claimSecret;
    Statement holds, moveAside, drop;
};

SqliteUserStore::SqliteUserStore(std::string path, sqlite3* db, std::string setAside)
    : _path(std::move(path)), _db(db), _setAside(std::move(setAside)) {}

SqliteUserStore::~SqliteUserStore() {
    Close();
}

std::unique_ptr<SqliteUserStore> SqliteUserStore::Open(const std::string& path) {
    Checked c = OpenChecked(path);
    std::string setAside;
    if (c.health == Health::DAMAGED) {
        setAside = SetAside(path);
        if (setAside.empty()) {
            spdlog::error(
                "SqliteUserStore: {} cannot be read as the users' record ({}) nor set aside; the record "
                "is not kept",
                engine::Escaped(path), engine::Escaped(c.why));
            return nullptr;
        }
        spdlog::error(
            "SqliteUserStore: {} cannot be read as the users' record ({}); set aside as {}, a fresh "
            "record started",
            engine::Escaped(path), engine::Escaped(c.why), engine::Escaped(setAside));
        MessageBoxLayer::show(kDamagedNotice);
        c = OpenChecked(path);
    }
    if (c.health != Health::GOOD) {
        spdlog::error("SqliteUserStore: cannot open {} ({}); the record is not kept", engine::Escaped(path),
                      engine::Escaped(c.why));
        return nullptr;
    }
    std::unique_ptr<SqliteUserStore> store(new SqliteUserStore(path, c.db, std::move(setAside)));
    if (!store->Prepare()) {
        spdlog::error("SqliteUserStore: cannot prepare the statements of {}: {}", engine::Escaped(path),
                      engine::Escaped(sqlite3_errmsg(c.db)));
        return nullptr;
    }
    store->KeepUnreadableAside();
    return store;
}

std::unique_ptr<SqliteUserStore> SqliteUserStore::OpenInWritableFolder() {
    return Open(engine::FileUtils::instance().writablePath() + kFileName);
}

bool SqliteUserStore::Prepare() {
    _st = std::make_unique<Statements>();
    Statements& s = *_st;
    s.byId = PrepareText(_db, kById);
    s.byNickName = PrepareText(_db, kByNickName);
    s.list = PrepareText(_db, kList);
    s.insert = PrepareText(_db, kInsert);
    s.upsert = PrepareText(_db, kUpsert);
    s.begin = PrepareText(_db, "BEGIN IMMEDIATE");
    s.commit = PrepareText(_db, "COMMIT");
    s.rollback = PrepareText(_db, "ROLLBACK");
    s.roomCards = PrepareText(_db, "UPDATE users SET room_cards = ?2 WHERE id = ?1");
    if (RunConstant(_db, kCreateSecrets) != SQLITE_OK) return false;
    s.secretOf = PrepareText(_db, kSecretOf);
    s.claimSecret = PrepareText(_db, kClaimSecret);
    if (RunConstant(_db, kCreateAside) != SQLITE_OK) return false;
    s.holds = PrepareText(_db, kHolds);
    s.moveAside = PrepareText(_db, kMoveAside);
    s.drop = PrepareText(_db, "DELETE FROM users WHERE id = ?1");
    return s.byId && s.byNickName && s.list && s.insert && s.upsert && s.begin && s.commit && s.rollback &&
           s.roomCards && s.secretOf && s.claimSecret && s.holds && s.moveAside && s.drop;
}

void SqliteUserStore::Close() {
    _st.reset();
    if (_db) sqlite3_close(_db);
    _db = nullptr;
}

namespace {

// Resets a statement when it goes out of use, whatever path leaves.
struct Use {
    explicit Use(sqlite3_stmt* s) : s(s) {}
    ~Use() {
        sqlite3_reset(s);
        sqlite3_clear_bindings(s);
    }
    sqlite3_stmt* s;
};

// The row read into `r`, or why it is outside what a user can be ("" when it is one).
std::string Read(sqlite3_stmt* s, UserRecord& r) {
    for (int c = 0; c < static_cast<int>(kColumns.size()); ++c) {
        const int type = sqlite3_column_type(s, c);
        const bool text = c == 1 || c == 3;
        if (type != (text ? SQLITE_TEXT : SQLITE_INTEGER))
            return fmt::format("its {} is not {}", kColumns[c], text ? "text" : "a whole number");
    }
    auto count = [&](int c, uint32_t& out) {
        const int64_t v = sqlite3_column_int64(s, c);
        if (v < 0 || v > kMaxCount) return false;
        out = static_cast<uint32_t>(v);
        return true;
    };
    auto str = [&](int c) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, c));
        return std::string(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(s, c)));
    };
    uint32_t id = 0;
    const int64_t face = sqlite3_column_int64(s, 2);
    const bool ok = count(0, id) && id != 0 && face >= std::numeric_limits<int>::min() &&
                    face <= std::numeric_limits<int>::max() && count(6, r.wonRounds) &&
                    count(7, r.lostRounds) && count(8, r.rounds) && count(9, r.fledRounds);
    if (!ok) return "its id, face or counts are out of range";
    r.id = id;
    r.nickName = str(1);
    r.faceId = static_cast<int>(face);
    r.customFace = str(3);
    r.score = sqlite3_column_int64(s, 4);
    r.wealth = sqlite3_column_int64(s, 5);
    r.roomCards = sqlite3_column_int64(s, 10);
    return "";
}

// A row as the record holds it, or nothing (logged) for a row outside what a user can be: one
// another program wrote while this one runs (those found at opening are kept aside).
std::optional<UserRecord> ReadRow(sqlite3_stmt* s, const std::string& path) {
    UserRecord r;
    if (std::string why = Read(s, r); !why.empty()) {
        spdlog::error("SqliteUserStore: {}: user {}'s row cannot be read ({}): passed over",
                      engine::Escaped(path), sqlite3_column_int64(s, 0), engine::Escaped(why));
        return std::nullopt;
    }
    return r;
}

bool BindRecord(sqlite3_stmt* s, const UserRecord& r) {
    if (r.nickName.size() > kMaxTextBytes || r.customFace.size() > kMaxTextBytes) return false;
    return sqlite3_bind_int64(s, 1, r.id) == SQLITE_OK &&
           sqlite3_bind_text(s, 2, r.nickName.data(), static_cast<int>(r.nickName.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK &&
           sqlite3_bind_int(s, 3, r.faceId) == SQLITE_OK &&
           sqlite3_bind_text(s, 4, r.customFace.data(), static_cast<int>(r.customFace.size()),
                             SQLITE_TRANSIENT) == SQLITE_OK &&
           sqlite3_bind_int64(s, 5, r.score) == SQLITE_OK &&
           sqlite3_bind_int64(s, 6, r.wealth) == SQLITE_OK &&
           sqlite3_bind_int64(s, 7, r.wonRounds) == SQLITE_OK &&
           sqlite3_bind_int64(s, 8, r.lostRounds) == SQLITE_OK &&
           sqlite3_bind_int64(s, 9, r.rounds) == SQLITE_OK &&
           sqlite3_bind_int64(s, 10, r.fledRounds) == SQLITE_OK &&
           sqlite3_bind_int64(s, 11, r.roomCards) == SQLITE_OK;
}

}  // namespace

std::optional<UserRecord> SqliteUserStore::FindById(UserId id) {
    if (!_db) {
        spdlog::error("SqliteUserStore: {} is closed: user {} not read", engine::Escaped(_path), id);
        return std::nullopt;
    }
    Use use(_st->byId.get());
    sqlite3_bind_int64(use.s, 1, id);
    const int rc = sqlite3_step(use.s);
    if (rc == SQLITE_ROW) return ReadRow(use.s, _path);
    if (rc != SQLITE_DONE)
        spdlog::error("SqliteUserStore: {}: user {} not read: {}", engine::Escaped(_path), id,
                      engine::Escaped(sqlite3_errmsg(_db)));
    return std::nullopt;
}

std::optional<UserRecord> SqliteUserStore::FindByNickName(std::string_view nickName) {
    if (!_db) {
        spdlog::error("SqliteUserStore: {} is closed: no user read", engine::Escaped(_path));
        return std::nullopt;
    }
    if (nickName.size() > kMaxTextBytes) return std::nullopt;
    Use use(_st->byNickName.get());
    sqlite3_bind_text(use.s, 1, nickName.data(), static_cast<int>(nickName.size()), SQLITE_TRANSIENT);
    const int rc = sqlite3_step(use.s);
    if (rc == SQLITE_ROW) return ReadRow(use.s, _path);
    if (rc != SQLITE_DONE)
        spdlog::error("SqliteUserStore: {}: a user not read: {}", engine::Escaped(_path),
                      engine::Escaped(sqlite3_errmsg(_db)));
    return std::nullopt;
}

std::vector<UserRecord> SqliteUserStore::List() {
    std::vector<UserRecord> out;
    if (!_db) {
        spdlog::error("SqliteUserStore: {} is closed: no user listed", engine::Escaped(_path));
        return out;
    }
    Use use(_st->list.get());
    int rc;
    while ((rc = sqlite3_step(use.s)) == SQLITE_ROW)
        if (auto r = ReadRow(use.s, _path)) out.push_back(std::move(*r));
    if (rc != SQLITE_DONE)
        spdlog::error("SqliteUserStore: {}: the list stopped: {}", engine::Escaped(_path),
                      engine::Escaped(sqlite3_errmsg(_db)));
    return out;
}

bool SqliteUserStore::Create(const UserRecord& record) {
    if (!_db) {
        spdlog::error("SqliteUserStore: {} is closed: user {} not entered", engine::Escaped(_path),
                      record.id);
        return false;
    }
    if (record.id == 0) {
        spdlog::error("SqliteUserStore: a user of id 0 is not entered");
        return false;
    }
    Use use(_st->insert.get());
    if (!BindRecord(use.s, record)) {
        spdlog::error("SqliteUserStore: user {}'s nickname or face name is too long: not entered", record.id);
        return false;
    }
    if (sqlite3_step(use.s) != SQLITE_DONE) {
        spdlog::error("SqliteUserStore: {}: user {} not entered: {}", engine::Escaped(_path), record.id,
                      engine::Escaped(sqlite3_errmsg(_db)));
        return false;
    }
    if (sqlite3_changes(_db) != 1) {
        spdlog::info("SqliteUserStore: user {} is already on record: not entered again", record.id);
        return false;
    }
    return true;
}

bool SqliteUserStore::ApplyRoundEnd(const std::vector<UserRecord>& players) {
    if (!_db) {
        spdlog::error("SqliteUserStore: {} is closed: a round's end is not recorded", engine::Escaped(_path));
        return false;
    }
    auto step = [](sqlite3_stmt* s) {
        Use use(s);
        return sqlite3_step(s);
    };
    if (step(_st->begin.get()) != SQLITE_DONE) {
        spdlog::error("SqliteUserStore: {}: a round's end is not recorded: {}", engine::Escaped(_path),
                      engine::Escaped(sqlite3_errmsg(_db)));
        return false;
    }
    std::string failure;
    for (const UserRecord& p : players) {
        Use use(_st->upsert.get());
        if (p.id == 0 || !BindRecord(use.s, p)) {
            failure = fmt::format("user {} cannot be written", p.id);
            break;
        }
        if (sqlite3_step(use.s) != SQLITE_DONE) {
            failure = fmt::format("user {}: {}", p.id, sqlite3_errmsg(_db));
            break;
        }
    }
    if (failure.empty() && step(_st->commit.get()) != SQLITE_DONE)
        failure = fmt::format("the commit failed: {}", sqlite3_errmsg(_db));
    if (failure.empty()) return true;
    // After a failed COMMIT the transaction may still be open; after some errors SQLite has
    // already rolled it back, and this one fails harmlessly.
    if (!sqlite3_get_autocommit(_db)) step(_st->rollback.get());
    spdlog::error("SqliteUserStore: {}: a round's end is not recorded, the old figures stand ({})",
                  engine::Escaped(_path), engine::Escaped(failure));
    return false;
}

bool SqliteUserStore::SetRoomCards(UserId id, int64_t roomCards) {
    if (!_db) {
        spdlog::error("SqliteUserStore: {} is closed: user {}'s room cards are not recorded",
                      engine::Escaped(_path), id);
        return false;
    }
    Use use(_st->roomCards.get());
    if (sqlite3_bind_int64(use.s, 1, static_cast<sqlite3_int64>(id)) != SQLITE_OK ||
        sqlite3_bind_int64(use.s, 2, roomCards) != SQLITE_OK || sqlite3_step(use.s) != SQLITE_DONE) {
        spdlog::error("SqliteUserStore: {}: user {}'s room cards are not recorded: {}",
                      engine::Escaped(_path), id, engine::Escaped(sqlite3_errmsg(_db)));
        return false;
    }
    if (sqlite3_changes(_db) != 1) {
        spdlog::error("SqliteUserStore: user {} is not on record: room cards not recorded", id);
        return false;
    }
    return true;
}

std::optional<std::string> SqliteUserStore::SecretHash(UserId id) {
    if (!_db) {
        spdlog::error("SqliteUserStore: {} is closed: user {}'s secret not read", engine::Escaped(_path), id);
        return std::nullopt;
    }
    Use use(_st->secretOf.get());
    sqlite3_bind_int64(use.s, 1, id);
    const int rc = sqlite3_step(use.s);
    if (rc == SQLITE_DONE) return std::string();
    if (rc != SQLITE_ROW) {
        spdlog::error("SqliteUserStore: {}: user {}'s secret not read: {}", engine::Escaped(_path), id,
                      engine::Escaped(sqlite3_errmsg(_db)));
        return std::nullopt;
    }
    const int bytes = sqlite3_column_bytes(use.s, 0);
    if (sqlite3_column_type(use.s, 0) != SQLITE_TEXT || bytes <= 0 ||
        static_cast<size_t>(bytes) > kMaxHashBytes) {
        spdlog::error("SqliteUserStore: {}: user {}'s secret is no hash: not read", engine::Escaped(_path),
                      id);
        return std::nullopt;
    }
    return std::string(reinterpret_cast<const char*>(sqlite3_column_text(use.s, 0)),
                       static_cast<size_t>(bytes));
}

bool SqliteUserStore::ClaimSecret(UserId id, std::string_view hash) {
    if (!_db) {
        spdlog::error("SqliteUserStore: {} is closed: user {}'s secret not set", engine::Escaped(_path), id);
        return false;
    }
    if (id == 0 || hash.empty() || hash.size() > kMaxHashBytes) {
        spdlog::error("SqliteUserStore: user {}'s secret of {} bytes is not set", id, hash.size());
        return false;
    }
    Use use(_st->claimSecret.get());
    if (sqlite3_bind_int64(use.s, 1, id) != SQLITE_OK ||
        sqlite3_bind_text(use.s, 2, hash.data(), static_cast<int>(hash.size()), SQLITE_TRANSIENT) !=
            SQLITE_OK ||
        sqlite3_step(use.s) != SQLITE_DONE) {
        spdlog::error("SqliteUserStore: {}: user {}'s secret not set: {}", engine::Escaped(_path), id,
                      engine::Escaped(sqlite3_errmsg(_db)));
        return false;
    }
    return sqlite3_changes(_db) == 1;
}

bool SqliteUserStore::Holds(UserId id) {
    if (!_db) {
        spdlog::error("SqliteUserStore: {} is closed: user {} not looked up", engine::Escaped(_path), id);
        return false;
    }
    Use use(_st->holds.get());
    sqlite3_bind_int64(use.s, 1, id);
    const int rc = sqlite3_step(use.s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        spdlog::error("SqliteUserStore: {}: user {} not looked up: {}", engine::Escaped(_path), id,
                      engine::Escaped(sqlite3_errmsg(_db)));
    return rc == SQLITE_ROW;
}

void SqliteUserStore::KeepUnreadableAside() {
    struct Unreadable {
        int64_t id;
        std::string why;
    };
    std::vector<Unreadable> found;
    {
        Use use(_st->list.get());
        while (sqlite3_step(use.s) == SQLITE_ROW) {
            UserRecord r;
            if (std::string why = Read(use.s, r); !why.empty())
                found.push_back({sqlite3_column_int64(use.s, 0), std::move(why)});
        }
    }
    if (found.empty()) return;
    auto step = [](sqlite3_stmt* s) {
        Use use(s);
        return sqlite3_step(s);
    };
    const std::string& path = _path;
    bool ok = step(_st->begin.get()) == SQLITE_DONE;
    for (const Unreadable& u : found) {
        if (!ok) break;
        {
            Use move(_st->moveAside.get());
            ok = sqlite3_bind_int64(move.s, 1, u.id) == SQLITE_OK &&
                 sqlite3_bind_text(move.s, 2, u.why.data(), static_cast<int>(u.why.size()),
                                   SQLITE_TRANSIENT) == SQLITE_OK &&
                 sqlite3_step(move.s) == SQLITE_DONE;
        }
        Use drop(_st->drop.get());
        ok = ok && sqlite3_bind_int64(drop.s, 1, u.id) == SQLITE_OK && sqlite3_step(drop.s) == SQLITE_DONE;
    }
    ok = ok && step(_st->commit.get()) == SQLITE_DONE;
    if (!ok) {
        const std::string why = sqlite3_errmsg(_db);
        if (!sqlite3_get_autocommit(_db)) step(_st->rollback.get());
        // Left where they are: passed over (logged) whenever they are met.
        spdlog::error("SqliteUserStore: {}: {} unreadable rows cannot be kept aside: {}",
                      engine::Escaped(path), found.size(), engine::Escaped(why));
        return;
    }
    // Said once, here: the row is out of users from now on.
    for (const Unreadable& u : found)
        spdlog::error(
            "SqliteUserStore: {}: user {}'s row cannot be read ({}): kept aside in users_aside; the id is "
            "given to no one else, and that user starts afresh if it comes again",
            engine::Escaped(path), u.id, engine::Escaped(u.why));
}

}  // namespace host::local
