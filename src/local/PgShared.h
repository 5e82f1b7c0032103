// What the PostgreSQL pieces of the users' record share (PgUserStore, PgDirectory): the lock under
// which any of them makes its tables, and libpq's messages made fit for a log line.
#pragma once

#include <exception>
#include <string_view>

namespace host::local::pg {

// Taken by every program making a table, so that two starting at once make each table once.
inline constexpr const char* kSchemaLock = "SELECT pg_advisory_xact_lock(7467531001)";

// libpq's messages end in a line break; a log line does not.
inline std::string_view Said(const std::exception& e) {
    std::string_view m = e.what();
    while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.remove_suffix(1);
    return m;
}

}  // namespace host::local::pg
