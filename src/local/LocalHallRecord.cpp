// The hall's side of the users' record: users take their recorded figures when they enter, and
// each round's end is written as the hall settles it. Apart from LocalHall.cpp so that the
// record's wiring stays in one small place.
#include <spdlog/spdlog.h>

#include "local/LocalHall.h"

namespace host::local {

namespace {

UserRecord RecordOf(const GameUserInfo& info, uint32_t rounds, uint32_t flees) {
    UserRecord r;
    r.id = info.id;
    r.nickName = info.nickName;
    r.faceId = info.faceId;
    r.customFace = info.customFace;
    r.score = info.score;
    r.wealth = info.wealth;
    r.wonRounds = info.winRound;
    r.lostRounds = info.lostRound;
    r.rounds = rounds;
    r.fledRounds = flees;
    return r;
}

}  // namespace

void LocalHall::SetUserStore(UserStore* store) {
    _store = store;
    if (!_store) return;
    for (auto& [id, user] : _users) LoadRecord(user);
}

void LocalHall::LoadRecord(User& user) {
    GameUserInfo& info = user.info;
    if (auto r = _store->FindById(info.id)) {
        info.nickName = r->nickName;
        info.faceId = r->faceId;
        info.customFace = r->customFace;
        info.score = r->score;
        info.wealth = r->wealth;
        info.winRound = r->wonRounds;
        info.lostRound = r->lostRounds;
        user.rounds = r->rounds;
        user.flees = r->fledRounds;
        UpdateFleeRate(user);
        return;
    }
    // The store logs a failure; the user plays on with the figures it came with.
    _store->Create(RecordOf(info, user.rounds, user.flees));
}

void LocalHall::StoreRound(const std::array<UserId, kChairCount>& chairs) {
    std::vector<UserRecord> players;
    for (UserId id : chairs) {
        if (const User* u = Find(id)) players.push_back(RecordOf(u->info, u->rounds, u->flees));
    }
    // A failed write leaves the record as it was (logged by the store); the round stands in the
    // hall.
    if (!_store->ApplyRoundEnd(players))
        spdlog::error("LocalHall: the round's end of {} players is not on record", players.size());
}

}  // namespace host::local
