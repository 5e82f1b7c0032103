// A recording stand-in for the hall, for tests of the client: a room session that is also the
// port of the one game frame built on it, and records every request; a runtime, an app delegate,
// a message-box recorder and a hall controller, all installed while a FakeHost lives. Tests set
// the users, table and room as they like and raise events through session() and frame().
//
//   host::fake::FakeHost host;
//   auto me = host.AddUser(7, "me", 2, host::UserStatus::US_SIT);
//   host.session.myself = me;
//   GameClient client(host.session);            // a GameFrame attaches to the session
//   host.frame()->RaiseUser(host::GameFrame::EventType::EVENT_USER_COME, me);
//   EXPECT_EQ(host.session.sentPackets.size(), 1u);
#pragma once

#include <cassert>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "host/AppDelegateBase.h"
#include "host/GameAppRuntime.h"
#include "host/GameFrame.h"
#include "host/GameRoom.h"
#include "host/GameTable.h"
#include "host/GameUser.h"
#include "host/MessageBoxLayer.h"
#include "host/PlazaController.h"
#include "host/RoomSession.h"
#include "wire/ByteArchive.h"
#include "wire/ClientPacket.h"

namespace host::fake {

class FakeTable final : public GameTable {
public:
    explicit FakeTable(TableId id = 0, uint16_t chairCount = 5) : tableId(id), chairs(chairCount) {}

    TableId GetTableId() const override { return tableId; }
    uint16_t GetChairCount() const override { return static_cast<uint16_t>(chairs.size()); }
    GameUserPtr GetChair(ChairId chairId) const override {
        return chairId < chairs.size() ? chairs[chairId] : nullptr;
    }

    TableId tableId;
    std::vector<GameUserPtr> chairs;
};

class FakeMatch final : public GameMatch {
public:
    explicit FakeMatch(MatchMode m = MatchMode::MATCH_MODE_LOOP) : mode(m) {}
    MatchMode GetMode() const override { return mode; }
    MatchMode mode;
};

class FakeRoom final : public GameRoom {
public:
    bool HasRoomOption(uint32_t option) const override { return option != 0 && (options & option) == option; }
    ScoreType GetScoreType() const override { return scoreType; }
    GameMatchPtr GetMatch() const override { return match; }
    const std::string& GetBoxOptions() const override { return boxOptions; }

    uint32_t options = ROOM_OPT_SERVER_CTRL_SIT;
    ScoreType scoreType = ScoreType::SCORE;
    GameMatchPtr match;
    std::string boxOptions;
};

struct SentChat {
    int receiver;
    std::string text;
    int style;
};

struct SitDownRequest {
    TableId tableId;
    ChairId chairId;
    std::string password;
};

class FakeRoomSession final : public RoomSession, public FramePort {
public:
    // The frame built on this session, or nullptr.
    GameFrame* frame() const { return _frame; }

    // Room side.
    GameRoomPtr GetGameRoom() const override { return room; }
    void SendMatchTable() override { ++matchTableRequests; }
    void SendSitdown(TableId tableId, ChairId chairId, std::string_view password) override {
        sitDowns.push_back({tableId, chairId, std::string(password)});
    }
    void SendDismissBox() override { ++dismissBoxRequests; }
    void SendLookOn(TableId tableId, ChairId chairId) override { lookOns.push_back({tableId, chairId}); }
    void SendLookonAllowed(bool allowed) override { lookonAllowed.push_back(allowed); }

    FramePort& AttachFrame(GameFrame& f) override {
        assert(_frame == nullptr && "one game frame per fake session");
        _frame = &f;
        return *this;
    }
    void DetachFrame(GameFrame& f) noexcept override {
        if (_frame == &f) _frame = nullptr;
    }

    // Frame side.
    GameUserPtr GetMyself() const override { return myself; }
    GameTablePtr GetTable() const override { return table; }
    bool IsAllowedLookon() const override { return allowLookon; }
    void SendFrameInit(bool lookon) override { frameInits.push_back(lookon); }
    void SendGamePacket(const ClientPacket& packet) override { sentPackets.push_back(packet); }
    void SendGetReady() override { ++readyRequests; }
    void SendUserChat(int receiver, std::string_view text, int style) override {
        chats.push_back({receiver, std::string(text), style});
    }
    void SendQuitMatch() override { ++quitMatchRequests; }
    void SendForceStandUp() override { ++forceStandUpRequests; }
    UserId GetOwnerUserId() const override { return ownerUserId; }
    uint32_t GetCurrentRound() const override { return currentRound; }
    uint32_t GetRoundCount() const override { return roundCount; }

    // What the session answers with.
    GameRoomPtr room;
    GameUserPtr myself;
    GameTablePtr table;
    bool allowLookon = false;
    UserId ownerUserId = 0;
    uint32_t currentRound = 0;
    uint32_t roundCount = 0;

    // What the client asked for, in order.
    int matchTableRequests = 0;
    std::vector<SitDownRequest> sitDowns;
    int dismissBoxRequests = 0;
    std::vector<std::pair<TableId, ChairId>> lookOns;
    std::vector<bool> lookonAllowed;
    std::vector<bool> frameInits;
    std::vector<ClientPacket> sentPackets;
    int readyRequests = 0;
    std::vector<SentChat> chats;
    int quitMatchRequests = 0;
    int forceStandUpRequests = 0;

private:
    GameFrame* _frame = nullptr;
};

class FakeRuntime final : public GameAppRuntime {
public:
    void Exit() override { ++exits; }
    RoomSession* GetRoomSession() override { return session; }
    RoomSession* session = nullptr;
    int exits = 0;
};

class FakeAppDelegate final : public AppDelegateBase {
public:
    int getBatteryLevel() const override { return batteryLevel; }
    std::string loadFace(std::string_view customFace, int faceId) const override {
        if (!customFace.empty()) return std::string(customFace);
        return fmt::format("images/Face/face_{}.png", faceId);
    }
    int batteryLevel = 100;
};

class FakePlazaController final : public PlazaController {
public:
    struct Request {
        int gameId, boxRound, baseScore;
        std::string options;
        int duration, payRule;
    };
    void tryCreateGameBox(int gameId, int boxRound, int baseScore, std::string_view options, int duration,
                          int payRule) override {
        requests.push_back({gameId, boxRound, baseScore, std::string(options), duration, payRule});
    }
    std::vector<Request> requests;
};

// Everything above, wired together (runtime -> session -> room and table) and installed as the
// process's host for the lifetime of the object.
class FakeHost {
public:
    FakeHost() {
        runtime.session = &session;
        session.room = room;
        session.table = table;  // a test of "not at a table yet" sets it to nullptr
    }
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    GameFrame* frame() const { return session.frame(); }

    // A user sitting (or standing, for kInvalidChairId) at the fake table.
    std::shared_ptr<GameUserRecord> AddUser(UserId id, std::string nickName, ChairId chairId,
                                            UserStatus status = UserStatus::US_SIT) {
        GameUserInfo info;
        info.id = id;
        info.nickName = std::move(nickName);
        info.chairId = chairId;
        info.lastChairId = chairId;
        info.status = status;
        auto user = std::make_shared<GameUserRecord>(std::move(info));
        if (chairId < table->chairs.size()) table->chairs[chairId] = user;
        return user;
    }

    std::shared_ptr<FakeRoom> room = std::make_shared<FakeRoom>();
    std::shared_ptr<FakeTable> table = std::make_shared<FakeTable>();
    FakeRoomSession session;
    FakeRuntime runtime;
    FakeAppDelegate appDelegate;
    MessageBoxRecorder messageBoxes;
    FakePlazaController plaza;

private:
    ScopedHostService<GameAppRuntime> _installRuntime{runtime};
    ScopedHostService<AppDelegateBase> _installDelegate{appDelegate};
    ScopedHostService<MessageBoxPresenter> _installBoxes{messageBoxes};
    ScopedHostService<PlazaController> _installPlaza{plaza};
};

// A server packet whose body `fill` writes, for feeding a client.
inline ServerPacket MakeServerPacket(uint16_t subOpcode, const std::function<void(ByteArchive&)>& fill) {
    ServerPacket packet(subOpcode);
    ByteArchive ar(packet, ByteArchive::ENCODE_GB2312);
    if (fill) fill(ar);
    return packet;
}

}  // namespace host::fake
