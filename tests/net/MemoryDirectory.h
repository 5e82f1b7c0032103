// Servers of one hall in a test, without a database: a directory in memory that several servers
// share (the record's leases and boxes as PgDirectory keeps them), with a pipe for each server's
// notices, so that a server hears a move as it hears PostgreSQL's. A server's name may be made
// to lie about a box (BoxHolder then says what the test put there), to build the directories of
// servers that disagree.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "local/Directory.h"

namespace nettest {

class MemoryDirectory final : public host::local::Directory {
public:
    struct Record {
        std::map<host::UserId, std::string> leases;
        std::map<uint32_t, std::string> boxes;
        std::map<std::string, uint32_t> people;
        std::map<std::string, MemoryDirectory*> servers;
    };

    MemoryDirectory(std::shared_ptr<Record> record, std::string name)
        : _record(std::move(record)), _name(std::move(name)) {
        if (::pipe2(_pipe, O_NONBLOCK | O_CLOEXEC) != 0) _pipe[0] = _pipe[1] = -1;
        _record->servers[_name] = this;
    }
    ~MemoryDirectory() override {
        _record->servers.erase(_name);
        for (int fd : _pipe)
            if (fd >= 0) ::close(fd);
    }

    // BoxHolder(box) says `holder` from now on, whatever the record has.
    void Pretend(uint32_t box, std::string holder) { _pretend[box] = std::move(holder); }

    std::optional<std::string> TakeLease(host::UserId user) override {
        std::string before = _record->leases[user];
        _record->leases[user] = _name;
        return before == _name ? std::string() : before;
    }
    std::optional<uint32_t> Renew(uint32_t peopleHere) override {
        _record->people[_name] = peopleHere;
        uint32_t all = 0;
        for (const auto& [name, n] : _record->people) all += n;
        return all;
    }
    void DropLease(host::UserId user) override {
        if (auto it = _record->leases.find(user); it != _record->leases.end() && it->second == _name)
            _record->leases.erase(it);
    }
    bool TellMoved(const std::string& server, host::UserId user) override {
        auto it = _record->servers.find(server);
        if (it == _record->servers.end()) return false;
        it->second->_moved.push_back(user);
        const char byte = 1;
        return ::write(it->second->_pipe[1], &byte, 1) == 1;
    }
    int NoticeSocket() override { return _pipe[0]; }
    std::vector<host::UserId> TakeMoved() override {
        char buf[64];
        while (::read(_pipe[0], buf, sizeof buf) > 0) {
        }
        return std::exchange(_moved, {});
    }
    std::optional<bool> ClaimBox(uint32_t box) override {
        ++claims;
        return _record->boxes.emplace(box, _name).second;
    }
    void DropBox(uint32_t box) override {
        if (auto it = _record->boxes.find(box); it != _record->boxes.end() && it->second == _name)
            _record->boxes.erase(it);
    }
    std::optional<std::string> BoxHolder(uint32_t box) override {
        if (auto it = _pretend.find(box); it != _pretend.end()) return it->second;
        auto it = _record->boxes.find(box);
        return it == _record->boxes.end() ? std::string() : it->second;
    }

    int claims = 0;

private:
    std::shared_ptr<Record> _record;
    std::string _name;
    int _pipe[2] = {-1, -1};
    std::vector<host::UserId> _moved;
    std::map<uint32_t, std::string> _pretend;
};

}  // namespace nettest
