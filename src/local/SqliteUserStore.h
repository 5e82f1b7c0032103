// The users' record in a SQLite file: the embedded hall's UserStore. The file is normally
// users.sqlite3 in the app's writable folder (`tuk sim --profile DIR` makes that DIR);
// docs/record.md gives its schema.
//
// Opening checks the file before anything is written to it. A file that is not a record of ours
// (not a SQLite database, damaged pages or an index out of step with its table, another schema or
// a table without our constraints, a folder or other non-file in its place)
// is set aside under `<name>.damaged-<n>` (with its journal files), an error is logged, the user
// is shown a notice (host::MessageBoxLayer), and a fresh record is started: nothing is
// overwritten. Rows of a sound file that this program could not have written are moved to
// users_aside, each logged once; their ids stay taken (Holds). An empty file is a fresh record. A file that
// merely cannot be opened now (no permission, locked by another program) is left alone and no store is
// opened.
//
// The journal is write-ahead (WAL) with full syncs, so a round's end, once ApplyRoundEnd returns
// true, survives the program quitting or being killed at any moment after. Every statement is
// prepared once with bound parameters. One thread at a time.
#pragma once

#include <memory>
#include <string>

#include "local/UserStore.h"

struct sqlite3;
struct sqlite3_stmt;

namespace host::local {

class SqliteUserStore final : public UserStore {
public:
    static constexpr const char* kFileName = "users.sqlite3";
    // The schema this program writes (PRAGMA user_version).
    static constexpr int kSchemaVersion = 1;
    // The notice shown when a damaged record was set aside.
    static constexpr const char* kDamagedNotice = "用户记录已损坏，已另存并重新开始。";

    // Opens the record at `path`, creating it when missing, setting a damaged one aside first.
    // nullptr (logged) when no record can be had there.
    static std::unique_ptr<SqliteUserStore> Open(const std::string& path);
    // The record in the app's writable folder (engine::FileUtils::writablePath()).
    static std::unique_ptr<SqliteUserStore> OpenInWritableFolder();

    ~SqliteUserStore() override;
    SqliteUserStore(const SqliteUserStore&) = delete;
    SqliteUserStore& operator=(const SqliteUserStore&) = delete;

    std::optional<UserRecord> FindById(UserId id) override;
    std::optional<UserRecord> FindByNickName(std::string_view nickName) override;
    std::vector<UserRecord> List() override;
    bool Create(const UserRecord& record) override;
    bool ApplyRoundEnd(const std::vector<UserRecord>& players) override;
    bool SetRoomCards(UserId id, int64_t roomCards) override;
    std::optional<std::string> SecretHash(UserId id) override;
    bool ClaimSecret(UserId id, std::string_view hash) override;
    // On record, readable or kept aside as unreadable.
    bool Holds(UserId id) override;

    const std::string& Path() const { return _path; }
    // Where a damaged file found at opening was moved, "" when none was.
    const std::string& SetAsidePath() const { return _setAside; }
    // Closes the file; every later call fails (logged). The destructor closes it too.
    void Close();

private:
    struct Statements;
    SqliteUserStore(std::string path, sqlite3* db, std::string setAside);
    bool Prepare();
    // Moves the rows this program could not have written to users_aside, each logged once.
    void KeepUnreadableAside();

    std::string _path;
    sqlite3* _db = nullptr;
    std::string _setAside;
    std::unique_ptr<Statements> _st;
};

}  // namespace host::local
