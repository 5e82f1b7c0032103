/*
 * Forwards what a local session and its game frame report, as messages through one sender. The
 * constructor hooks handlers on both, and each handler packs its event into a message. Before an
 * event message goes out, Flush compares the session's table, round number and lookon flag with
 * the values last sent and sends those that changed, so the receiver has the current state before
 * the event that relies on it.
 */
#include "net/Relay.h"

namespace net {

using host::GameFrameEventType;
using host::RoomSessionEventType;

// Builds the wire record of a user as seen from the session of self. The table id is filled in
// only when the user is found at the given table; otherwise w.table keeps its default.
UserWire DescribeUser(const host::GameUser& u, const host::GameTablePtr& table, host::UserId self) {
    UserWire w;
    auto& i = w.info;
    i.id = u.GetId();
    i.chairId = u.GetChairId();
    i.lastChairId = u.GetLastChairId();
    // The first test that holds decides, so a looker is reported as US_LOOKON whatever the later
    // tests would say.
    i.status = u.InLookon()  ? host::UserStatus::US_LOOKON
               : u.InPlay()  ? host::UserStatus::US_PLAY
               : u.InReady() ? host::UserStatus::US_READY
               : u.InSit()   ? host::UserStatus::US_SIT
                             : host::UserStatus::US_FREE;
    i.matchingTable = u.IsMatchingTable();
    i.offline = u.IsOffLine();
    i.nickName = u.GetNickName();
    i.score = u.GetScore();
    i.wealth = u.GetWealth();
    i.winRound = u.GetWinRound();
    i.lostRound = u.GetLostRound();
    i.fleeRate = u.GetFleeRate();
    i.customFace = u.GetCustomFace();
    i.faceId = u.GetFaceId();
    if (table) {
        // As the session has it: its own user at its table, any other user only in a chair of it
        // or among its lookers.
        const auto inChair = table->GetChair(i.chairId);
        // The chair number alone proves nothing: a user in chair 2 of another table would find
        // somebody else in chair 2 here, so the ids are compared. For a table that is not a
        // SessionTable the cast gives null and lookers are not considered.
        const auto* lookers = dynamic_cast<const host::local::SessionTable*>(table.get());
        if (i.id == self || (inChair && inChair->GetId() == i.id) ||
            (lookers && u.InLookon() && lookers->Lookers().contains(i.id)))
            w.table = table->GetTableId();
    }
    return w;
}

// Frame events are registered on this object, room events on the session, which is why the
// destructor has to take the latter off again.
Relay::Relay(host::local::LocalSession& session, Sender send)
    : GameFrame(session), _local(session), _send(std::move(send)) {
    using E = GameFrameEventType;
    RegisterScriptHandler(E::EVENT_GAME_OPCODE, [this](const host::ServerPacket& p) {
        auto b = p.GetBytes();
        Send(GameDown{p.GetSubOpcode(), {b.begin(), b.end()}});
    });
    RegisterScriptHandler(E::EVENT_GAME_SCENE_OPCODE, [this](const host::ServerPacket& p) {
        auto b = p.GetBytes();
        // The scene number travels with the bytes because a scene is parsed according to it, as
        // HeadlessPlayer::OnScene does.
        Send(GameScene{GetGameScene(), p.GetSubOpcode(), {b.begin(), b.end()}});
    });
    for (E t : {E::FRAME_INIT_COMPLETE, E::EVENT_STAND_UP_REQ, E::EVENT_STAND_UP_ANS, E::EVENT_WEB_MSG})
        RegisterScriptHandler(t, [this, t]() { Send(FrameNotify{t}); });
    for (E t :
         {E::EVENT_USER_COME, E::EVENT_USER_LEFT, E::EVENT_USER_SIT, E::EVENT_USER_READY, E::EVENT_USER_PLAY,
          E::EVENT_USER_OFFLINE, E::EVENT_USER_RECONNECTED, E::EVENT_USER_UPDATE, E::EVENT_KICKED_BY_MASTER})
        RegisterScriptHandler(t, [this, t](const host::GameUserPtr& u) {
            // Send would flush too, but flushing here lets a changed table go out even when the
            // event carries no user.
            Flush();
            if (u) Send(UserEvent{t, Describe(u)});
        });
    RegisterScriptHandler(E::EVENT_USER_CHAT, [this](const host::UserChat& c) {
        Flush();
        if (c.sendUser) Send(UserChatDown{Describe(c.sendUser), c.msg});
    });
    RegisterScriptHandler(E::EVENT_KICKED_BY_SYSTEM,
                          [this](host::KickedOutTableReason r) { Send(KickedBySystem{r}); });
    RegisterScriptHandler(E::EVENT_GAME_DISMISS, [this](host::GameDismissReason r) { Send(GameDismiss{r}); });
    RegisterScriptHandler(E::EVENT_KICKED_BY_USER,
                          [this](const host::GameUserPtr& a, const host::GameUserPtr& b) {
                              Flush();
                              if (a && b) Send(KickedByUser{Describe(a), Describe(b)});
                          });
    RegisterScriptHandler(E::EVENT_SAFE_STAND_UP, [this](bool ok) { Send(SafeStandUp{ok}); });

    using R = RoomSessionEventType;
    session.RegisterScriptHandler(R::USER_SITDOWN, [this](host::SitDownResult r) { Send(SitDownAnswer{r}); });
    session.RegisterScriptHandler(R::EVENT_ROOM_MSG,
                                  [this](const host::RoomMessage& m) { Send(RoomMessageDown{m}); });
    // The update itself is not forwarded. A sync follows only if the session is now at a different
    // table than the one last sent; a change within the same table is told by the user events.
    session.RegisterScriptHandler(R::EVENT_TABLE_UPDATE, [this](const host::GameTablePtr&) { Flush(); });
    session.RegisterScriptHandler(R::EVENT_CONNECT_CLOSED,
                                  [this]() { Send(SessionNotice{R::EVENT_CONNECT_CLOSED}); });
    session.RegisterScriptHandler(R::EVENT_LOGIN_OTHER_WHERE,
                                  [this]() { Send(SessionNotice{R::EVENT_LOGIN_OTHER_WHERE}); });
    session.RegisterScriptHandler(R::EVENT_KICKED_OUT_ROOM,
                                  [this](const host::KickedOutRoom& k) { Send(KickedOutRoomDown{k}); });
    session.RegisterScriptHandler(R::EVENT_MATCH_TABLE,
                                  [this](host::MatchTableResult r) { Send(MatchTableAnswer{r}); });
    session.RegisterScriptHandler(R::EVENT_QUIT_MATCH,
                                  [this](host::QuitMatchResult r) { Send(QuitMatchAnswer{r}); });
    // Starting from the current round means a BoxRound goes out only once the number changes,
    // while the first table sync is forced by _sentAny.
    _sentRound = session.GetCurrentRound();
}

// Runs over the whole event range, so a room handler added in the constructor needs no matching
// line here.
Relay::~Relay() {
    // The session outlives the relay (the hall keeps every session); its handlers name this.
    for (int t = 0; t < host::kRoomSessionEventCount; ++t)
        _local.RemoveScriptHandler(static_cast<RoomSessionEventType>(t));
}

// Dereferences user unchecked; callers test the pointer first.
UserWire Relay::Describe(const host::GameUserPtr& user) const {
    return DescribeUser(*user, _local.GetTable(), _local.GetUserId());
}

// The three state messages are the ones Flush produces, so they go out without a flush ahead of
// them. Flush and SendSync call _send directly and do not come back through here.
void Relay::Send(const Message& m) {
    if (!std::holds_alternative<TableSync>(m) && !std::holds_alternative<BoxRound>(m) &&
        !std::holds_alternative<LookonShown>(m))
        Flush();
    _send(m);
}

void Relay::Flush() {
    // Tables are compared by address. Leaving a table gives null, which differs from the old
    // pointer, so a sync with kInvalidTableId tells the receiver about it.
    if (!_sentAny || _local.GetTable().get() != _sentTable) SendSync();
    if (_local.GetCurrentRound() != _sentRound) {
        // Recorded before sending, so a sender that led back into Flush would find nothing new to
        // tell.
        _sentRound = _local.GetCurrentRound();
        _send(BoxRound{_sentRound});
    }
    if (_local.IsAllowedLookon() != _sentShown) {
        _sentShown = _local.IsAllowedLookon();
        _send(LookonShown{_sentShown});
    }
}

void Relay::SendSync() {
    auto table = _local.GetTable();
    _sentTable = table.get();
    _sentAny = true;
    TableSync sync;
    sync.table = table ? table->GetTableId() : host::kInvalidTableId;
    if (table)
        for (host::ChairId c = 0; c < table->GetChairCount(); ++c)
            if (auto u = table->GetChair(c)) sync.users.push_back(Describe(u));
    // Lookers come after the chairs, and the limit counts both: once the list holds kMaxSyncUsers,
    // further lookers are left out. An id the session has no user for is skipped.
    if (const auto* t = dynamic_cast<const host::local::SessionTable*>(table.get()))
        for (host::UserId id : t->Lookers())
            if (auto u = _local.GetUser(id); u && sync.users.size() < kMaxSyncUsers)
                sync.users.push_back(Describe(u));
    // The session's own user is added if neither a chair nor the lookers listed it. With no table,
    // the sync therefore holds just that user.
    if (auto me = _local.GetMyself()) {
        bool listed = false;
        for (const auto& u : sync.users) listed = listed || u.info.id == me->GetId();
        if (!listed) sync.users.push_back(Describe(me));
    }
    _send(sync);
}

}  // namespace net
