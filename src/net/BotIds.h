// The bots' user ids of one `tuk server`, shared by all its rooms: a range of its own (claimed in
// the users' record, so that servers sharing a record never give two bots one id), handed out
// lowest first and given back when a room drops its bots. A bot's id names its figures on
// record, so no two bots that play at once have the same one, even in two rooms.
#pragma once

#include <set>

#include "local/UserStore.h"

namespace net {

class BotIds {
public:
    explicit BotIds(host::UserId first = host::local::kFirstBotId,
                    host::UserId count = host::local::kBotRangeSize)
        : _first(first), _end(first + count) {}

    // A free id, or 0 when the whole range is in use.
    host::UserId Take() {
        host::UserId id = _first;
        for (host::UserId used : _used) {
            if (used != id) break;
            ++id;
        }
        if (id >= _end) return 0;
        _used.insert(id);
        return id;
    }
    void Give(host::UserId id) { _used.erase(id); }
    host::UserId First() const { return _first; }
    bool InUse(host::UserId id) const { return _used.contains(id); }

private:
    host::UserId _first, _end;
    std::set<host::UserId> _used;  // ordered: the first gap is the lowest free id
};

}  // namespace net
