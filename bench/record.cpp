// A round's end written to the users' record, five players in one transaction, one core:
//   BM_RoundEndSqlite      the SQLite file (a temporary folder; one full sync of the disk each)
//   BM_RoundEndPostgreSQL  the database TUK_TEST_PG names (skipped without it), in a schema of
//                          its own that is dropped afterwards
// Both report round's ends per second (rounds/s).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <pqxx/pqxx>
#include <random>
#include <string>
#include <vector>

#include "local/PgUserStore.h"
#include "local/SqliteUserStore.h"

namespace {

// Times ApplyRoundEnd on two kinds of user store through one shared loop. Each benchmark makes a
// uniquely named place for its data, opens a store on it inside an inner block and hands the store
// to Run, which applies the same five records, changed a little, once per iteration. The block
// ends before the folder or schema is removed, so the store is out of scope by then.
std::vector<host::local::UserRecord> Players() {
    std::vector<host::local::UserRecord> out;
    for (host::UserId id = 1; id <= 5; ++id) {
        host::local::UserRecord r;
        r.id = id;
        r.nickName = "player" + std::to_string(id);
        r.score = r.wealth = 1000;
        out.push_back(r);
    }
    return out;
}

void Run(benchmark::State& state, host::local::UserStore& store) {
    auto players = Players();
    for (auto _ : state) {
        // Changes the records before each call, so no two calls write the same values: after three
        // iterations player 1's score has gone from 1000 to 1003, while wealth stays at 1000.
        for (auto& p : players) {
            ++p.score;
            ++p.rounds;
        }
        // A failed write returns before the rate is set, so a broken run shows an error and no
        // figure.
        if (!store.ApplyRoundEnd(players)) {
            state.SkipWithError("a round's end was not recorded");
            return;
        }
    }
    state.counters["rounds/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Gives only digits and one underscore, so the result can stand unquoted in a schema name as well
// as in a folder name.
std::string Unique() {
    std::random_device rd;
    return std::to_string(rd()) + "_" + std::to_string(rd());
}

void BM_RoundEndSqlite(benchmark::State& state) {
    const auto folder = std::filesystem::temp_directory_path() / ("tuk-bench-record-" + Unique());
    std::filesystem::create_directories(folder);
    {
        auto store = host::local::SqliteUserStore::Open((folder / "users.sqlite3").string());
        if (store)
            Run(state, *store);
        else
            state.SkipWithError("no SQLite record");
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RoundEndSqlite)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RoundEndPostgreSQL(benchmark::State& state) {
    const char* base = std::getenv("TUK_TEST_PG");
    if (!base || !*base) {
        state.SkipWithError("TUK_TEST_PG is not set (a libpq connection string)");
        for (auto _ : state) {
        }
        return;
    }
    const std::string schema = "tuk_bench_" + Unique();
    pqxx::connection raw(base);
    // Outside a transaction the schema exists as soon as this runs, so the store's own connection
    // can see it.
    pqxx::nontransaction(raw).exec("CREATE SCHEMA " + schema);
    // The schema reaches the store through the connection's search_path, so its unqualified table
    // names resolve there. In a URL the option follows ? or, after an existing query, &, with the
    // inner equals sign escaped as %3D; in the key=value form it is a quoted value.
    const std::string conninfo = host::local::PgUserStore::IsUrl(base)
                                     ? std::string(base) +
                                           (std::string(base).find('?') == std::string::npos ? "?" : "&") +
                                           "options=-csearch_path%3D" + schema
                                     : std::string(base) + " options='-csearch_path=" + schema + "'";
    {
        auto store = host::local::PgUserStore::Open(conninfo);
        if (store)
            Run(state, *store);
        else
            state.SkipWithError("no PostgreSQL record");
    }
    // PostgreSQL refuses to drop a schema that still holds objects unless CASCADE is given.
    pqxx::nontransaction(raw).exec("DROP SCHEMA " + schema + " CASCADE");
}
BENCHMARK(BM_RoundEndPostgreSQL)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
