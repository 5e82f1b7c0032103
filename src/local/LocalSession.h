// One client's end of the link to the embedded hall: the room session its game frame is built on,
// and the port through which the frame's requests leave. Requests are queued on the hall's link
// and handled at the next tick. What comes back is applied here as it is delivered: the session
// keeps its own copy of every user it has heard of and of the table its user sits at, so the
// users and the table a handler reads are as the message it is handling describes them.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "host/GameFrame.h"
#include "host/GameTable.h"
#include "host/GameUser.h"
#include "host/RoomSession.h"

namespace host::local {

class LocalHall;

// A user as the hall describes it in a message: the record and the table it is at.
struct UserSnapshot {
    GameUserInfo info;
    TableId table = kInvalidTableId;
};

// The table as one session knows it: the players in its chairs, and the lookers (in no chair).
class SessionTable final : public GameTable {
public:
    explicit SessionTable(TableId id) : _id(id) {}
    TableId GetTableId() const override { return _id; }
    uint16_t GetChairCount() const override { return static_cast<uint16_t>(_chairs.size()); }
    GameUserPtr GetChair(ChairId chairId) const override {
        return chairId < _chairs.size() ? _chairs[chairId] : nullptr;
    }
    uint16_t GetLookonCount() const override { return static_cast<uint16_t>(_lookers.size()); }
    const std::set<UserId>& Lookers() const { return _lookers; }

private:
    friend class LocalSession;
    TableId _id;
    std::array<GameUserPtr, 5> _chairs{};
    std::set<UserId> _lookers;
};

class LocalSession final : public RoomSession, public FramePort {
public:
    LocalSession(LocalHall& hall, uint32_t id, UserId user);
    ~LocalSession() override;

    uint32_t GetSessionId() const { return _id; }
    UserId GetUserId() const { return _userId; }
    // False once the link has closed: requests are dropped, nothing more is delivered.
    bool IsOpen() const { return _open; }
    GameFrame* GetFrame() const { return _frame; }
    // This session's copy of a user, or nullptr when it has not heard of the user or heard it
    // leave: a session keeps the users at its table (and itself), so that a session that lives
    // long (a bot's) does not keep every user that ever sat with it.
    std::shared_ptr<GameUserRecord> GetUser(UserId id) const;

    // Told of every game or scene message delivered here (scene -1 for a coded message) and of
    // every user event, before the frame is: what a bot plays from, and what a recorder writes;
    // and of every game message sent from here while the link is open.
    struct Observer {
        std::function<void(int scene, const ServerPacket& packet)> onPacket;
        std::function<void(GameFrameEventType type, const GameUserPtr& user)> onUser;
        std::function<void(const ClientPacket& packet)> onSend = {};
    };
    void SetObserver(Observer observer) { _observer = std::move(observer); }

    // RoomSession
    GameRoomPtr GetGameRoom() const override;
    void SendMatchTable() override;
    void SendSitdown(TableId tableId, ChairId chairId, std::string_view password) override;
    void SendDismissBox() override;
    void SendLookOn(TableId tableId, ChairId chairId) override;
    void SendLookonAllowed(bool allowed) override;
    FramePort& AttachFrame(GameFrame& frame) override;
    void DetachFrame(GameFrame& frame) noexcept override;

    // FramePort
    GameUserPtr GetMyself() const override;
    ChairId GetMyselfChairId() const override { return _myself ? _myself->GetChairId() : kInvalidChairId; }
    GameTablePtr GetTable() const override { return _table; }
    // A looker's: the player it looks on at shows it its hand (as the hall last told).
    bool IsAllowedLookon() const override { return _lookonAllowed; }
    void SendFrameInit(bool lookon) override;
    void SendGamePacket(const ClientPacket& packet) override;
    void SendGetReady() override;
    void SendUserChat(int receiver, std::string_view text, int style) override;
    void SendQuitMatch() override;
    void SendForceStandUp() override;
    UserId GetOwnerUserId() const override;
    uint32_t GetCurrentRound() const override { return _currentRound; }
    uint32_t GetRoundCount() const override;

private:
    friend class LocalHall;

    // Deliveries, called by the hall inside Tick.
    void ApplySync(TableId table, const std::vector<UserSnapshot>& users);
    // This session's copy of the user, brought up to the snapshot (the copy is dropped only by
    // Forget, after the delivery that applied it, so the reference stays good through it).
    const std::shared_ptr<GameUserRecord>& Apply(const UserSnapshot& about);
    // Drops the copy of a user that left this session's table, or every other one when it is
    // this session's user that left.
    void Forget(UserId id);
    void DeliverUser(const UserSnapshot& about, GameFrameEventType type);
    void DeliverChat(const UserSnapshot& sender, const std::string& text);
    void DeliverKickedByMaster(const UserSnapshot& kicked);
    void DeliverPacket(int scene, const ServerPacket& packet);
    void Close() { _open = false; }

    LocalHall& _hall;
    uint32_t _id;
    UserId _userId;
    bool _open = true;
    GameFrame* _frame = nullptr;
    std::map<UserId, std::shared_ptr<GameUserRecord>> _users;
    // This session's user among _users, once heard of (a copy is never dropped).
    std::shared_ptr<GameUserRecord> _myself;
    std::shared_ptr<SessionTable> _table;
    uint32_t _currentRound = 0;
    bool _lookonAllowed = false;
    Observer _observer;
};

}  // namespace host::local
