// The users' record in a PostgreSQL database: the UserStore that several `tuk server` processes
// share (`tuk server --db postgresql://...`). It behaves as SqliteUserStore does, call for call;
// docs/record.md gives its table.
//
// Opening connects, then creates the table and its index when they are missing, under a lock
// that lets two programs start on one empty database at once; a `users` table of other columns
// is not touched and no store is opened. Every statement is prepared once per connection from
// constant text and takes its values as parameters (nicknames and face names as raw bytes, so
// they come back exactly as given). A round's end is one transaction. Failures are logged and
// answered with false or nothing, never thrown. A lost connection is logged and the next call
// connects again. Log lines never show the connection's password. One thread at a time.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "local/UserStore.h"

namespace host::local {

class PgUserStore final : public UserStore {
public:
    // Connects to `conninfo` (a postgresql:// URL or a libpq "key=value" string) and makes the
    // table ready. nullptr (logged) when the database cannot be reached or holds a users table
    // of other columns.
    static std::unique_ptr<PgUserStore> Open(const std::string& conninfo);

    // True for the URLs this store takes: postgresql://... or postgres://...
    static bool IsUrl(std::string_view text);
    // The connection text with its password (a URL's user:PASSWORD@ or a password=... key)
    // replaced by "***", for log lines and messages.
    static std::string Redacted(std::string_view conninfo);

    ~PgUserStore() override;
    PgUserStore(const PgUserStore&) = delete;
    PgUserStore& operator=(const PgUserStore&) = delete;

    std::optional<UserRecord> FindById(UserId id) override;
    std::optional<UserRecord> FindByNickName(std::string_view nickName) override;
    std::vector<UserRecord> List() override;
    bool Create(const UserRecord& record) override;
    bool ApplyRoundEnd(const std::vector<UserRecord>& players) override;
    bool SetRoomCards(UserId id, int64_t roomCards) override;
    std::optional<std::string> SecretHash(UserId id) override;
    bool ClaimSecret(UserId id, std::string_view hash) override;

    // Closes the connection for good: every later call fails (logged), none connects again.
    void Close();

private:
    struct Link;
    explicit PgUserStore(std::string conninfo);
    // The connection, made (and its statements prepared) when there is none; nullptr (logged,
    // with `what` the call that needed it) when it cannot be had.
    Link* Connected(const char* what);
    // After a failed call: a connection found broken is dropped, to be made again next time.
    void Failed(const char* what, const std::exception& e);

    std::string _conninfo;
    std::string _label;  // the connection text without its password
    std::unique_ptr<Link> _link;
    bool _closed = false;
};

}  // namespace host::local
