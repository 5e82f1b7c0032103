// The directory of the servers that share one PostgreSQL users' record (`tuk server --db`): the
// Directory on that database's tables `leases` (which server holds each user, until when) and
// `servers` (each server's people online, when it last said so) and `boxes` (which server holds
// each live game box's number), with a notice channel per
// server (LISTEN/NOTIFY; the channel is named from the record's schema and the server's name, so
// two records in one database never hear each other). docs/network.md gives the protocol,
// docs/record.md the tables.
//
// It keeps a connection of its own (the notices arrive on it), made again when lost. Every
// statement is constant text with bound values. One thread at a time.
#pragma once

#include <memory>
#include <string>

#include "local/Directory.h"

namespace host::local {

class PgDirectory final : public Directory {
public:
    // Connects to `conninfo` as the server named `name`, makes the tables when missing and
    // listens on the server's channel. nullptr (logged) when the database cannot be reached.
    static std::unique_ptr<PgDirectory> Open(const std::string& conninfo, const std::string& name,
                                             double leaseSeconds);
    ~PgDirectory() override;
    PgDirectory(const PgDirectory&) = delete;
    PgDirectory& operator=(const PgDirectory&) = delete;

    std::optional<std::string> TakeLease(UserId user) override;
    std::optional<uint32_t> Renew(uint32_t peopleHere) override;
    void DropLease(UserId user) override;
    bool TellMoved(const std::string& server, UserId user) override;
    std::optional<std::vector<std::string>> OtherServers() override;
    int NoticeSocket() override;
    std::vector<UserId> TakeMoved() override;
    std::optional<bool> ClaimBox(uint32_t box) override;
    void DropBox(uint32_t box) override;
    std::optional<std::string> BoxHolder(uint32_t box) override;

private:
    struct Link;
    PgDirectory(std::string conninfo, std::string name, double leaseSeconds);
    // The connection, made (tables, statements, LISTEN) when there is none; nullptr (logged).
    Link* Connected(const char* what);
    void Failed(const char* what, const std::exception& e);

    std::string _conninfo;
    std::string _label;  // the connection text without its password
    std::string _name;
    double _leaseSeconds;
    std::unique_ptr<Link> _link;
};

}  // namespace host::local
