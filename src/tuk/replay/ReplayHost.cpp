/*
 * Seats the setup's nicknames at one table, gives the local user a record of its own, runs a
 * GameClient on top and holds the packets it sends until they are collected.
 */
#include "tuk/replay/ReplayHost.h"

namespace tuk::replay {

ReplayHost::ReplayHost(const ReplaySetup& setup)
    : _myself(std::make_shared<host::GameUserRecord>()), _table(std::make_shared<Table>()) {
    host::UserId nextId = 1;
    for (const auto& seat : setup.users) {
        // A chair past the table is dropped without using up an id; a chair named twice keeps the
        // later nickname.
        if (seat.chair >= _table->chairs.size()) continue;
        host::GameUserInfo info;
        info.id = nextId++;
        info.chairId = info.lastChairId = seat.chair;
        info.status = host::UserStatus::US_PLAY;
        info.nickName = seat.nick;
        _table->chairs[seat.chair] = std::make_shared<host::GameUserRecord>(std::move(info));
    }
    auto& me = _myself->info();
    me.id = 1000;
    me.chairId = me.lastChairId = setup.myChair;
    if (setup.myChair < _table->chairs.size() && _table->chairs[setup.myChair])
        me.nickName = _table->chairs[setup.myChair]->GetNickName();
    // The state is set before the client exists, so a client that reads it while being built
    // already sees the setup's values.
    SetUserState(setup.playing, setup.lookon);
    _client = std::make_unique<GameClient>(*this);
}

ReplayHost::~ReplayHost() {
    _client.reset();
}

void ReplayHost::SetUserState(bool playing, bool lookon) {
    _myself->info().status = playing ? host::UserStatus::US_PLAY : host::UserStatus::US_LOOKON;
    _lookon = lookon;
}

host::GameTablePtr ReplayHost::GetTable() const {
    return _table;
}

std::vector<host::ClientPacket> ReplayHost::TakeSent() {
    std::vector<host::ClientPacket> out;
    out.swap(_sent);
    return out;
}

}  // namespace tuk::replay
