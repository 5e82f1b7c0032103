// What the users' record tests share: a folder of their own, a count of the error lines logged,
// the message boxes shown, and a second, raw connection to the file (what another program or a
// damaged disk would do to it).
#pragma once

#include "ErrorLines.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "host/HostServices.h"
#include "host/MessageBoxLayer.h"
#include "local/UserStore.h"

namespace recordtest {

class Folder {
public:
    Folder() {
        std::random_device rd;
        _path = std::filesystem::temp_directory_path() /
                ("tuk-record-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(_path);
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::permissions(_path, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(_path, ec);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    std::string operator/(const std::string& name) const { return (_path / name).string(); }
    std::string path() const { return _path.string(); }
    // The names in the folder, sorted.
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const auto& e : std::filesystem::directory_iterator(_path))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    std::filesystem::path _path;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A user as a test enters it.
inline host::local::UserRecord Someone(host::UserId id, std::string nick, int64_t score = 1000) {
    host::local::UserRecord r;
    r.id = id;
    r.nickName = std::move(nick);
    r.faceId = static_cast<int>(id % 10);
    r.score = score;
    r.wealth = score + 5;
    return r;
}

// The same player after a round: new figures, and (to show they are not taken) another name,
// face and room cards.
inline host::local::UserRecord AfterRound(host::local::UserRecord r, int32_t delta, bool fled = false) {
    r.score += delta;
    r.wealth += delta;
    if (delta > 0) ++r.wonRounds;
    if (delta < 0) ++r.lostRounds;
    ++r.rounds;
    if (fled) ++r.fledRounds;
    r.nickName += "-renamed";
    r.faceId += 1;
    r.roomCards = 99;
    return r;
}

// Error lines logged during a test.
using ErrorWatch = testsupport::ErrorWatch;

// Message boxes shown during a test.
struct Boxes {
    host::MessageBoxRecorder recorder;
    host::ScopedHostService<host::MessageBoxPresenter> installed{recorder};
};

// Another connection to the same file, for what the store itself would never do.
class RawDb {
public:
    explicit RawDb(const std::string& path) {
        if (sqlite3_open(path.c_str(), &_db) != SQLITE_OK) ADD_FAILURE() << "cannot open " << path;
        sqlite3_busy_timeout(_db, 2000);
    }
    ~RawDb() { sqlite3_close(_db); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;
    // Test set-up text only; the store binds every value.
    void Exec(const char* sql) {
        char* message = nullptr;
        if (sqlite3_exec(_db, sql, nullptr, nullptr, &message) != SQLITE_OK)
            ADD_FAILURE() << sql << ": " << (message ? message : "?");
        sqlite3_free(message);
    }
    // The first column of the first row, as text ("" for none).
    std::string One(const char* sql) {
        sqlite3_stmt* s = nullptr;
        std::string out;
        if (sqlite3_prepare_v2(_db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
            const auto* t = sqlite3_column_text(s, 0);
            out = t ? reinterpret_cast<const char*>(t) : "";
        }
        sqlite3_finalize(s);
        return out;
    }

private:
    sqlite3* _db = nullptr;
};

}  // namespace recordtest
