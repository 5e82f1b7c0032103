/*
 * Carries one client's requests to the hall and keeps that client's picture of users and table.
 * The Send methods post closures on the hall's queue and do nothing once the session is closed. In
 * the other direction the hall calls the Deliver methods, which bring the replicas up to date
 * through Apply before the observer and then the frame hear of a user. _users, _myself and _table
 * share the same replica objects, so one write to a replica shows in all three.
 */
#include "local/LocalSession.h"

#include <spdlog/spdlog.h>

#include "local/LocalHall.h"

namespace host::local {

namespace {

// A table password is never longer; what lies beyond cannot match.
constexpr size_t kMaxPasswordBytes = 64;

}  // namespace

LocalSession::LocalSession(LocalHall& hall, uint32_t id, UserId user) : _hall(hall), _id(id), _userId(user) {
    // The user is known from the start but at no table, whatever the hall says of its seat. If the
    // hall does not find the user, _myself stays null until a snapshot of it is applied.
    if (const GameUserInfo* info = hall.FindUser(user)) Apply(UserSnapshot{*info, kInvalidTableId});
    _currentRound = hall.GetBoxRound();
}

LocalSession::~LocalSession() = default;

std::shared_ptr<GameUserRecord> LocalSession::GetUser(UserId id) const {
    auto it = _users.find(id);
    return it == _users.end() ? nullptr : it->second;
}

GameRoomPtr LocalSession::GetGameRoom() const {
    return _hall.GetRoom();
}

GameUserPtr LocalSession::GetMyself() const {
    return _myself;
}

UserId LocalSession::GetOwnerUserId() const {
    return _hall.GetConfig().kind == RoomKind::BOX ? _hall.GetConfig().boxOwner : 0;
}

uint32_t LocalSession::GetRoundCount() const {
    return _hall.GetConfig().kind == RoomKind::BOX ? _hall.GetConfig().boxRounds : 0;
}

FramePort& LocalSession::AttachFrame(GameFrame& frame) {
    if (_frame != nullptr) spdlog::error("LocalSession: a second game frame attaches to session {}", _id);
    _frame = &frame;
    return *this;
}

void LocalSession::DetachFrame(GameFrame& frame) noexcept {
    // A frame that has since been replaced by another must not detach its successor, hence the
    // comparison.
    if (_frame == &frame) _frame = nullptr;
}

// --- requests: onto the link, handled by the hall at the next tick

void LocalSession::SendMatchTable() {
    if (!_open) return;
    // The closure holds the hall's address and the session's id, not the session itself, so
    // running it later does not reach into this object. The other posted requests follow the same
    // pattern.
    _hall.Post([h = &_hall, id = _id] { h->HandleMatchTable(id); });
}

void LocalSession::SendSitdown(TableId tableId, ChairId chairId, std::string_view password) {
    if (!_open) return;
    // Copied because the closure runs after this call has returned, when the caller's view may no
    // longer point at live text.
    std::string pass(password.substr(0, kMaxPasswordBytes));
    _hall.Post(
        [h = &_hall, id = _id, tableId, chairId, pass] { h->HandleSitDown(id, tableId, chairId, pass); });
}

void LocalSession::SendDismissBox() {
    if (!_open) return;
    _hall.Post([h = &_hall, id = _id] { h->HandleDismissBox(id); });
}

void LocalSession::SendLookOn(TableId tableId, ChairId chairId) {
    if (!_open) return;
    _hall.Post([h = &_hall, id = _id, tableId, chairId] { h->HandleLookOn(id, tableId, chairId); });
}

void LocalSession::SendLookonAllowed(bool allowed) {
    if (!_open) return;
    _hall.Post([h = &_hall, id = _id, allowed] { h->HandleLookonAllowed(id, allowed); });
}

void LocalSession::SendFrameInit(bool) {
    if (!_open) return;
    _hall.Post([h = &_hall, id = _id] { h->HandleFrameInit(id); });
}

void LocalSession::SendGamePacket(const ClientPacket& packet) {
    if (!_open) return;
    if (_observer.onSend) _observer.onSend(packet);
    _hall.PostGamePacket(_id, packet);
}

void LocalSession::SendGetReady() {
    if (!_open) return;
    _hall.Post([h = &_hall, id = _id] { h->HandleReady(id); });
}

void LocalSession::SendUserChat(int receiver, std::string_view text, int style) {
    if (!_open) return;
    _hall.Post([h = &_hall, id = _id, receiver, t = std::string(text), style] {
        h->HandleChat(id, receiver, t, style);
    });
}

void LocalSession::SendQuitMatch() {
    if (!_open) return;
    _hall.Post([h = &_hall, id = _id] { h->HandleQuitMatch(id); });
}

void LocalSession::SendForceStandUp() {
    if (!_open) return;
    _hall.Post([h = &_hall, id = _id] { h->HandleForceStandUp(id); });
}

// --- deliveries

const std::shared_ptr<GameUserRecord>& LocalSession::Apply(const UserSnapshot& about) {
    auto& replica = _users[about.info.id];
    if (!replica) replica = std::make_shared<GameUserRecord>();
    // Written into the existing object rather than replacing it, so the chairs, _myself and
    // handlers that kept the pointer see the new figures.
    replica->info() = about.info;

    if (about.info.id == _userId) {
        if (!_myself) _myself = replica;
        // This user's own snapshot decides which table the session knows. A different table id
        // starts a fresh SessionTable with empty chairs; the same id keeps the one there is.
        if (about.table == kInvalidTableId)
            _table.reset();
        else if (!_table || _table->_id != about.table)
            _table = std::make_shared<SessionTable>(about.table);
    }
    if (_table) {
        const bool seated = about.table == _table->_id && about.info.chairId < _table->_chairs.size() &&
                            about.info.status != UserStatus::US_LOOKON;
        // The chair count, 5, stands for no chair, as no index in the loop below equals it. A user
        // moving from chair 1 to chair 3 gives at = 3: chair 1 is cleared and chair 3 filled. A
        // looker, or a user at another table, gives 5 and is cleared from wherever it sat.
        const size_t at = seated ? about.info.chairId : _table->_chairs.size();
        if (about.table == _table->_id && about.info.status == UserStatus::US_LOOKON)
            _table->_lookers.insert(about.info.id);
        else
            _table->_lookers.erase(about.info.id);
        // Most changes leave the user in its chair: only a chair that changes is written.
        for (size_t c = 0; c < _table->_chairs.size(); ++c) {
            auto& chair = _table->_chairs[c];
            if (c == at) {
                if (chair != replica) chair = replica;
            } else if (chair == replica) {
                chair.reset();
            }
        }
    }
    return replica;
}

void LocalSession::ApplySync(TableId table, const std::vector<UserSnapshot>& users) {
    // Starting from an empty table drops chairs and lookers that the list does not mention;
    // replicas in _users stay.
    _table = std::make_shared<SessionTable>(table);
    for (const auto& u : users) Apply(u);
}

void LocalSession::DeliverUser(const UserSnapshot& about, GameFrameEventType type) {
    // Held by value, not by the reference Apply returns: Forget may erase the map entry that the
    // reference points into.
    const std::shared_ptr<GameUserRecord> replica = Apply(about);
    if (_observer.onUser) _observer.onUser(type, replica);
    if (_frame) _frame->RaiseUser(type, replica);
    if (type == GameFrameEventType::EVENT_USER_LEFT) Forget(about.info.id);
}

void LocalSession::Forget(UserId id) {
    // The handlers have had the user; whoever kept it keeps its own copy.
    if (id != _userId) {
        // Erasing needs no work on the table, as Apply has already placed the user by its last
        // snapshot.
        _users.erase(id);
        return;
    }
    // This session's user left its table: the others there are no longer heard of.
    std::erase_if(_users, [this](const auto& entry) { return entry.first != _userId; });
}

void LocalSession::DeliverChat(const UserSnapshot& sender, const std::string& text) {
    auto replica = Apply(sender);
    if (_frame) _frame->RaiseUserChat(UserChat{replica, text});
}

void LocalSession::DeliverKickedByMaster(const UserSnapshot& kicked) {
    auto replica = Apply(kicked);
    if (_frame) _frame->RaiseUser(GameFrameEventType::EVENT_KICKED_BY_MASTER, replica);
}

void LocalSession::DeliverPacket(int scene, const ServerPacket& packet) {
    if (_observer.onPacket) _observer.onPacket(scene, packet);
    if (!_frame) return;
    // A negative scene marks a coded message; zero and above is a scene number, narrowed to the
    // byte the frame takes.
    if (scene < 0) {
        _frame->RaiseGamePacket(packet);
    } else {
        _frame->RaiseGameScene(static_cast<uint8_t>(scene), packet);
    }
}

}  // namespace host::local
