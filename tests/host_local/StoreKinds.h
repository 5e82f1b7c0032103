// The two kinds of users' record, for tests that run against each: a SQLite file in a folder of
// its own, and a PostgreSQL schema of its own in the database TUK_TEST_PG names (a libpq
// connection string). A kind opens its record as often as a test wants (the same record each
// time), does to it what only another program would (a write refused for one user), and names it
// on `tuk server`'s command line. The PostgreSQL kind is not available without TUK_TEST_PG: its
// cases are skipped, saying why, unless TUK_TEST_PG_REQUIRED is set (the test command sets it
// where it runs them against a server of its own), where they fail instead.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <pqxx/pqxx>
#include <random>
#include <string>

#include "host_local/RecordTestSupport.h"
#include "local/PgUserStore.h"
#include "local/SqliteUserStore.h"

namespace recordtest {

struct SqliteKind {
    static constexpr const char* kName = "SQLite";
    static std::string Unavailable() { return {}; }

    Folder folder;
    std::string path = folder / host::local::SqliteUserStore::kFileName;

    std::unique_ptr<host::local::UserStore> Open() { return host::local::SqliteUserStore::Open(path); }
    static void Close(host::local::UserStore& s) { static_cast<host::local::SqliteUserStore&>(s).Close(); }
    // Every later update of that user's row fails, as a full disk would fail it.
    void RefuseUpdatesOf(host::UserId id) {
        RawDb(path).Exec(("CREATE TRIGGER refuse BEFORE UPDATE ON users WHEN NEW.id = " + std::to_string(id) +
                          " BEGIN SELECT RAISE(ABORT, 'disk refused'); END")
                             .c_str());
    }
    void AllowUpdates() { RawDb(path).Exec("DROP TRIGGER refuse"); }
    // The record as a program before account secrets left it.
    void DropSecretsTable() { RawDb(path).Exec("DROP TABLE secrets"); }
    std::string ServerOption() const { return "--profile " + folder.path(); }
};

// The libpq connection text `conninfo` with its search path set to `schema`, and the same name
// as the connection's application name (to find its server process).
inline std::string WithSearchPath(const std::string& conninfo, const std::string& schema) {
    if (host::local::PgUserStore::IsUrl(conninfo))
        return conninfo + (conninfo.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" +
               schema + "&application_name=" + schema;
    return conninfo + " options='-csearch_path=" + schema + "' application_name=" + schema;
}

struct PgKind {
    static constexpr const char* kName = "PostgreSQL";
    // Why the kind cannot run here, "" when it can.
    static std::string Unavailable() {
        const char* base = std::getenv("TUK_TEST_PG");
        if (base && *base) return {};
        return "TUK_TEST_PG is not set: the PostgreSQL record is not tested (set it to a libpq connection "
               "string; scripts/test.sh starts a throwaway server and sets it)";
    }

    std::string base = std::getenv("TUK_TEST_PG") ? std::getenv("TUK_TEST_PG") : "";
    std::string schema = NewSchemaName();
    std::string conninfo = WithSearchPath(base, schema);
    pqxx::connection raw{base};

    PgKind() {
        raw.set_variable("client_min_messages", "warning");
        Exec("CREATE SCHEMA " + schema);
        Exec("SET search_path TO " + schema);
    }
    ~PgKind() {
        try {
            Exec("DROP SCHEMA " + schema + " CASCADE");
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the test schema " << schema << " is left: " << e.what();
        }
    }
    PgKind(const PgKind&) = delete;
    PgKind& operator=(const PgKind&) = delete;

    std::unique_ptr<host::local::UserStore> Open() { return host::local::PgUserStore::Open(conninfo); }
    static void Close(host::local::UserStore& s) { static_cast<host::local::PgUserStore&>(s).Close(); }
    void RefuseUpdatesOf(host::UserId id) {
        Exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN IF NEW.id = " +
             std::to_string(id) + " THEN RAISE EXCEPTION 'disk refused'; END IF; RETURN NEW; END $$");
        Exec("CREATE TRIGGER refuse BEFORE UPDATE ON users FOR EACH ROW EXECUTE FUNCTION refuse()");
    }
    void AllowUpdates() { Exec("DROP TRIGGER refuse ON users; DROP FUNCTION refuse()"); }
    void DropSecretsTable() { Exec("DROP TABLE secrets"); }
    std::string ServerOption() const { return "--db '" + conninfo + "'"; }
    // Ends the server processes of the store's connections, as a restart of the database would.
    void DropConnections() {
        Exec("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = '" + schema +
             "'");
    }

    // Test set-up text only; the store binds every value.
    pqxx::result Exec(const std::string& sql) {
        pqxx::nontransaction t(raw);
        return t.exec(sql);
    }

private:
    static std::string NewSchemaName() {
        std::random_device rd;
        return "tuk_test_" + std::to_string(rd()) + "_" + std::to_string(rd());
    }
};

// The PostgreSQL cases must run: a database that is not there is a failure, not a skip.
inline bool PgMustRun() {
    const char* v = std::getenv("TUK_TEST_PG_REQUIRED");
    return v && *v && std::string(v) != "0";
}

// In a fixture's SetUp: skips the case (saying why) when its kind cannot run here, or fails it
// when the PostgreSQL cases must run.
#define RECORDTEST_NEEDS(Kind)                                                                     \
    do {                                                                                           \
        if (std::string why_ = Kind::Unavailable(); !why_.empty()) {                               \
            if (::recordtest::PgMustRun())                                                         \
                FAIL() << why_ << " (TUK_TEST_PG_REQUIRED is set: the PostgreSQL cases must run)"; \
            GTEST_SKIP() << "skipped: " << why_;                                                   \
        }                                                                                          \
    } while (0)

// Both kinds, for typed test suites, named by their kind.
using Kinds = ::testing::Types<SqliteKind, PgKind>;
struct KindNames {
    template <typename Kind>
    static std::string GetName(int) {
        return Kind::kName;
    }
};

}  // namespace recordtest
