// Arbitrary bytes as the scene message (in each scene) and as every coded message, fed to one
// long-lived game client; after each message the client's state must still make sense.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "host/Traceback.h"
#include "host/testing/FakeHost.h"
#include "tuk/models/GameClient.h"
#include "wire/GameOpcode.h"

namespace {

void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

bool ChairOrNone(uint16_t c) {
    return c < 5 || c == 0xFFFF;
}

void CheckInvariants(const tuk::GameClient& c) {
    Check(ChairOrNone(c._BankerChairId), "banker");
    Check(ChairOrNone(c._Black5ChairId), "black five");
    Check(ChairOrNone(c._TurnOutChairId), "turn");
    Check(ChairOrNone(c._TurnWinChairId), "circle winner");
    Check(ChairOrNone(c._TurnFirstChairId), "circle leader");
    Check(c._SceneTimerPassed == 0, "elapsed time outside a scene message");
    for (int i = 0; i < 5; ++i) {
        Check(c._HandCards[i].size() <= tuk::CARD_VECTOR_CAPACITY, "hand size");
        Check(c._OutCards[i].size() <= tuk::CARD_VECTOR_CAPACITY, "play size");
        Check(c._LeftCardNum[i] <= 52, "count");
    }
}

struct World {
    host::fake::FakeHost host;
    std::unique_ptr<tuk::GameClient> client;
    World() {
        host.session.myself = host.AddUser(1, "me", 2, host::UserStatus::US_PLAY);
        host.AddUser(2, "east", 3, host::UserStatus::US_PLAY);
        client = std::make_unique<tuk::GameClient>(host.session);
        // Handlers that read what the signals hand over, as the views do.
        for (int id = 1; id <= 11; ++id)
            client->RegisterGameEventHandler(id, [](const tuk::SignalArgs& a) {
                for (size_t i = 0; i < a.size(); ++i)
                    if (auto* r = std::get_if<const tuk::GameResult*>(&a.at(i)))
                        Check((*r)->entries.size() == 5, "record");
            });
        host::SetErrorReporter([](std::string_view) {});  // the trap's reports are expected here
    }
};

}  // namespace

// Byte 0 chooses the message: 0-3 the scene message in that scene, otherwise a coded message
// (100 + b % 20, so every handled and ignored code is reached). Byte 1 holds the local user's
// state (bits 0 and 1) and, in bit 2, makes byte 0 a scene code whatever its value: a server
// may send a scene no client knows.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World world;
    if (size < 2) return 0;
    auto& me = static_cast<host::GameUserRecord&>(*world.host.session.myself);
    me.info().status = (data[1] & 1) ? host::UserStatus::US_PLAY : host::UserStatus::US_LOOKON;
    world.host.session.allowLookon = (data[1] & 2) != 0;
    std::span<const uint8_t> body(data + 2, size - 2);
    const int sceneBefore = world.client->GetGameScene();
    if (data[0] < 4 || (data[1] & 4) != 0) {
        auto packet = host::ServerPacket::FromBytes(0, body);
        try {
            world.host.frame()->RaiseGameScene(data[0], packet);
        } catch (const host::ArchiveError&) {  // a MessageError is one too
        }
        Check(world.client->GetGameScene() == data[0], "the scene is the one the host raised");
    } else {
        auto packet = host::ServerPacket::FromBytes(static_cast<uint16_t>(100 + data[0] % 20), body);
        world.host.frame()->RaiseGamePacket(packet);
        // A coded message moves the table only into a scene the client knows.
        Check(world.client->GetGameScene() == sceneBefore || world.client->GetGameScene() <= 3, "scene");
    }
    CheckInvariants(*world.client);
    // The user's operations must cope with whatever the messages left behind.
    tuk::CardVector hint;
    world.client->GetSimpleOutCards(hint);
    world.client->CanOutCards(hint);
    world.client->SendOutCards(hint);
    world.host.session.sentPackets.clear();
    return 0;
}
