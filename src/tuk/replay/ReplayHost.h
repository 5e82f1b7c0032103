// The smallest host a GameClient can run on: one room session with one table, the local user
// in a chair of the transcript's choosing, and the nicknames of the chairs. Packets the client
// sends are kept for the replay to report; no other request goes anywhere.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/GameFrame.h"
#include "host/GameTable.h"
#include "host/RoomSession.h"
#include "tuk/models/GameClient.h"
#include "tuk/replay/Replay.h"
#include "wire/ClientPacket.h"

namespace tuk::replay {

class ReplayHost final : public host::RoomSession, private host::FramePort {
public:
    explicit ReplayHost(const ReplaySetup& setup);
    ~ReplayHost() override;

    GameClient& Client() { return *_client; }
    // Changes the local user's state as a user line of the transcript says.
    void SetUserState(bool playing, bool lookon);
    // The packets sent since the last call.
    std::vector<host::ClientPacket> TakeSent();

    // RoomSession
    host::GameRoomPtr GetGameRoom() const override { return nullptr; }
    void SendMatchTable() override {}
    void SendSitdown(host::TableId, host::ChairId, std::string_view) override {}
    void SendDismissBox() override {}
    void SendLookOn(host::TableId, host::ChairId) override {}
    void SendLookonAllowed(bool) override {}
    host::FramePort& AttachFrame(host::GameFrame&) override { return *this; }
    void DetachFrame(host::GameFrame&) noexcept override {}

private:
    using Table = host::StandaloneTable;

    // FramePort
    host::GameUserPtr GetMyself() const override { return _myself; }
    host::GameTablePtr GetTable() const override;
    bool IsAllowedLookon() const override { return _lookon; }
    void SendFrameInit(bool) override {}
    void SendGamePacket(const host::ClientPacket& packet) override { _sent.push_back(packet); }
    void SendGetReady() override {}
    void SendUserChat(int, std::string_view, int) override {}
    void SendQuitMatch() override {}
    void SendForceStandUp() override {}
    host::UserId GetOwnerUserId() const override { return 0; }
    uint32_t GetCurrentRound() const override { return 0; }

    std::shared_ptr<host::GameUserRecord> _myself;
    std::shared_ptr<Table> _table;
    bool _lookon = false;
    std::vector<host::ClientPacket> _sent;
    std::unique_ptr<GameClient> _client;  // last: built on the session above, destroyed first
};

}  // namespace tuk::replay
