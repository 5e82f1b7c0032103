// One whole round of server messages, as the client in one chair would receive them: game start,
// the deal, the black-five phase, game play, every play and pass until four chairs are out of
// cards, and the game end. The plays are chosen by the same play search that gives the user's
// hints, so the round is legal and deterministic for a seed. Used for sample transcripts, for
// the message-handling benchmark and for seeds of the fuzz targets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tuk::replay {

struct ScriptedMessage {
    bool scene = false;  // the scene message (with `sceneCode`) rather than a coded one
    uint8_t sceneCode = 0;
    uint16_t code = 0;
    std::vector<uint8_t> body;
    // For a play or pass: the circle winner once it is applied, 0xFFFF for none.
    uint16_t winnerAfter = 0xFFFF;
};

struct SampleRoundOptions {
    uint32_t seed = 1;
    uint16_t viewer = 0;  // the chair whose deal the messages carry
    uint16_t banker = 0;
    bool showBlack5 = true;  // whether the holder shows the black five at game play
};

std::vector<ScriptedMessage> ScriptRound(const SampleRoundOptions& options);

// The transcript line of a message ({"kind":"game",...} or {"kind":"scene",...}).
std::string TranscriptLine(const ScriptedMessage& message);

}  // namespace tuk::replay
