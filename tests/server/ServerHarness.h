// A table for the server tests: one GameServer whose hooks record every message it sends, with
// the round as the server held it at that moment, and helpers that build client messages.
#pragma once

#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rules/CardText.h"
#include "rules/GameLogic.h"
#include "server/GameServer.h"
#include "wire/ByteArchive.h"
#include "wire/ClientPacket.h"
#include "wire/GameOpcode.h"

namespace servertest {

using server::ChairId;
using server::kChairs;
using server::kNoChair;
using server::Refusal;
using server::RoundState;
using tuk::CardVector;
namespace Op = tuk::GameOpcode;
namespace GS = tuk::GameShare;

struct Delivery {
    ChairId to = kNoChair;  // kNoChair: the whole table
    bool scene = false;     // a scene reply (to one chair) rather than a coded message
    uint8_t sceneCode = 0;
    host::ServerPacket packet{0};
    RoundState state;  // the server's round when it sent this
};

inline host::ClientPacket Raw(uint16_t code, std::initializer_list<uint8_t> body) {
    host::ClientPacket p(0, 0, code);
    host::ByteArchive ar(p, host::ByteArchive::ENCODE_GB2312);
    for (uint8_t b : body) ar.WriteUInt8(b);
    return p;
}

inline host::ClientPacket OutCardPacket(uint8_t type, const std::vector<uint8_t>& positions) {
    return tuk::GameWire::ClientMessage(Op::SUB_C_OUT_CARD,
                                        tuk::OutCardReq{.cardType = type, .positions = positions});
}

inline host::ClientPacket ShowPacket(bool show) {
    return Raw(Op::SUB_C_SHOW_BLACK5, {uint8_t(show)});
}
inline host::ClientPacket TrusteePacket(bool on) {
    return Raw(Op::SUB_C_TRUSTEE, {uint8_t(on)});
}

template <typename Msg>
Msg Decode(const host::Packet& packet) {
    host::ByteArchive ar(packet, host::ByteArchive::ENCODE_GB2312);
    Msg m;
    m.Read(ar);
    EXPECT_TRUE(ar.AtEnd()) << "trailing bytes in " << Op::Name(packet.GetSubOpcode());
    return m;
}

inline tuk::SceneMessage DecodeScene(const Delivery& d) {
    host::ByteArchive ar(d.packet, host::ByteArchive::ENCODE_GB2312);
    tuk::SceneMessage m;
    m.Read(ar, d.sceneCode);
    EXPECT_TRUE(ar.AtEnd()) << "trailing bytes in a scene message";
    return m;
}

inline std::string Text(const CardVector& cards) {
    return tuk::CardText::FormatCards(cards, true);
}

// Keeps the log lines written while it lives, instead of printing them.
class LogLines {
public:
    LogLines() : _old(spdlog::default_logger()), _sink(std::make_shared<Sink>()) {
        auto logger = std::make_shared<spdlog::logger>("servertest", _sink);
        logger->set_level(spdlog::level::trace);
        spdlog::set_default_logger(logger);
    }
    ~LogLines() { spdlog::set_default_logger(_old); }
    // Lines at `level` written since the last call for that level.
    std::vector<std::string> Take(spdlog::level::level_enum level) {
        std::vector<std::string> out;
        for (auto& [l, text] : _sink->lines)
            if (l == level) out.push_back(text);
        std::erase_if(_sink->lines, [level](const auto& line) { return line.first == level; });
        return out;
    }

private:
    struct Sink : spdlog::sinks::base_sink<std::mutex> {
        std::vector<std::pair<spdlog::level::level_enum, std::string>> lines;
        void sink_it_(const spdlog::details::log_msg& m) override {
            lines.emplace_back(m.level, std::string(m.payload.data(), m.payload.size()));
        }
        void flush_() override {}
    };
    std::shared_ptr<spdlog::logger> _old;
    std::shared_ptr<Sink> _sink;
};

// Tests read each refusal's line: none is left out unless a test asks for the server's own.
inline server::ServerConfig EveryRefusalLogged(server::ServerConfig config, bool every) {
    if (every) config.refusalLogSeconds = 0;
    return config;
}

class Table {
public:
    explicit Table(server::ServerConfig config = {}, bool everyRefusalLogged = true)
        : server(
              EveryRefusalLogged(config, everyRefusalLogged),
              {
                  .sendToChair = [this](ChairId c, const host::ServerPacket& p) { Record(c, false, 0, p); },
                  .sendToAll = [this](const host::ServerPacket& p) { Record(kNoChair, false, 0, p); },
                  .sendScene = [this](ChairId c, uint8_t scene,
                                      const host::ServerPacket& p) { Record(c, true, scene, p); },
                  .roundStarted =
                      [this](ChairId) {
                          ++started;
                          startedAt = out.size();
                      },
                  .roundEnded = [this](const server::RoundResult& r) { results.push_back(r); },
              }) {}

    server::GameServer server;
    std::vector<Delivery> out;
    std::vector<server::RoundResult> results;
    int started = 0;
    size_t startedAt = 0;  // messages sent before the last roundStarted

    const RoundState& R() const { return server.Round(); }

    void SitAll() {
        for (ChairId c = 0; c < kChairs; ++c) server.OnUserSit(c);
    }
    void ReadyAll() {
        for (ChairId c = 0; c < kChairs; ++c) server.OnUserReady(c);
    }
    // Seats everyone, starts a round and lets the deal run out: the black five is being decided.
    void ToShowing() {
        SitAll();
        ReadyAll();
        server.Tick(server.Config().dispatchSeconds * 1000u);
        ASSERT_EQ(R().scene, GS::GAME_SCENE_SHOWBLACK5);
    }
    void ToPlay(bool show = false) {
        ToShowing();
        ASSERT_EQ(server.OnGameMessage(R().black5Holder, ShowPacket(show)), Refusal::kAccepted);
        ASSERT_EQ(R().scene, GS::GAME_SCENE_PLAY);
    }

    Refusal Send(ChairId chair, const host::ClientPacket& p) { return server.OnGameMessage(chair, p); }

    // Positions of `cards` in the chair's hand; 0xFF for a card it does not hold.
    std::vector<uint8_t> PositionsOf(ChairId chair, const CardVector& cards) const {
        std::vector<uint8_t> pos;
        const CardVector& hand = R().hands[chair];
        for (tuk::CardByte c : cards) {
            auto it = std::find(hand.begin(), hand.end(), c);
            pos.push_back(it == hand.end() ? 0xFF : static_cast<uint8_t>(it - hand.begin()));
        }
        return pos;
    }
    host::ClientPacket PlayPacket(ChairId chair, const CardVector& cards) const {
        return OutCardPacket(tuk::GameLogic::GetCardsType(cards), PositionsOf(chair, cards));
    }
    // The play to beat for the chair to act: the circle winner's, or nothing when leading.
    CardVector Prev() const { return R().winner == kNoChair ? CardVector{} : R().circlePlays[R().winner]; }
    // The hint of the chair to act (what the client's prompt would raise).
    CardVector Hint() const {
        tuk::GameLogic logic;
        CardVector found;
        logic.SearchOutCards(Prev(), R().hands[R().turn], found, true);
        return found;
    }
    Refusal PlayHint() { return Send(R().turn, PlayPacket(R().turn, Hint())); }
    Refusal Pass() { return Send(R().turn, OutCardPacket(0, {})); }

    // Codes sent since `from` (scene replies as 0).
    std::vector<uint16_t> Codes(size_t from = 0) const {
        std::vector<uint16_t> codes;
        for (size_t i = from; i < out.size(); ++i)
            codes.push_back(out[i].scene ? 0 : out[i].packet.GetSubOpcode());
        return codes;
    }
    const Delivery& Last() const { return out.back(); }

private:
    void Record(ChairId to, bool scene, uint8_t code, const host::ServerPacket& p) {
        out.push_back(
            Delivery{.to = to, .scene = scene, .sceneCode = code, .packet = p, .state = server.Round()});
    }
};

}  // namespace servertest
