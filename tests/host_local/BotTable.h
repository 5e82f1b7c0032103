// Five bots at a game server, joined by a link that delivers every message on the next tick, as
// the hall's link does. For the bot tests.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "local/Bot.h"
#include "server/GameServer.h"

namespace bottest {

using host::ChairId;
using server::kChairs;

class BotTable {
public:
    explicit BotTable(const server::ServerConfig& config, host::local::BotConfig botConfig = {})
        : server(config, {
                             .sendToChair = [this](ChairId c, const host::ServerPacket& p) { ToBot(c, p); },
                             .sendToAll =
                                 [this](const host::ServerPacket& p) {
                                     for (ChairId c = 0; c < kChairs; ++c) ToBot(c, p);
                                 },
                             .sendScene =
                                 [this](ChairId c, uint8_t scene, const host::ServerPacket& p) {
                                     _next.push_back([this, c, scene, p] { bots[c]->OnGameScene(scene, p); });
                                 },
                             .roundStarted = [this](ChairId) { dealt.push_back(server.Round().dealt); },
                             .roundEnded = [this](const server::RoundResult& r) { results.push_back(r); },
                         }),
          _botConfig(botConfig) {
        for (ChairId c = 0; c < kChairs; ++c) Seat(c);
    }

    // A new bot takes the chair (the old one, if any, is gone with everything it knew).
    void Seat(ChairId c) {
        host::local::BotConfig cfg = _botConfig;
        cfg.seed = _botConfig.seed * 31 + c + 7 * reseated++;
        bots[c] = std::make_unique<host::local::Bot>(
            c, cfg,
            host::local::Bot::Hooks{
                .sendGamePacket =
                    [this, c](const host::ClientPacket& p) {
                        fromBots.push_back({c, p});
                        _next.push_back([this, c, p] { server.OnGameMessage(c, p); });
                    },
                .sendReady = [this, c] { _next.push_back([this, c] { server.OnUserReady(c); }); },
            });
        if (!server.IsSeated(c)) {
            server.OnUserSit(c);
            bots[c]->OnSeated();
        }
    }

    // Delivers what was sent during the last tick, then lets time pass for everyone.
    void Tick(uint32_t ms) {
        std::vector<std::function<void()>> now;
        now.swap(_next);
        for (auto& deliver : now) deliver();
        server.Tick(ms);
        for (auto& b : bots) b->Tick(ms);
    }

    server::GameServer server;
    std::array<std::unique_ptr<host::local::Bot>, kChairs> bots;
    std::vector<server::RoundResult> results;
    std::vector<std::array<tuk::CardVector, kChairs>> dealt;  // each round's hands as dealt
    struct FromBot {
        ChairId chair;
        host::ClientPacket packet;
    };
    std::vector<FromBot> fromBots;
    std::vector<std::pair<ChairId, host::ServerPacket>> toBots;
    int reseated = 0;

private:
    void ToBot(ChairId c, const host::ServerPacket& p) {
        toBots.emplace_back(c, p);
        _next.push_back([this, c, p] { bots[c]->OnGamePacket(p); });
    }

    host::local::BotConfig _botConfig;
    std::vector<std::function<void()>> _next;
};

}  // namespace bottest
