// The sounds of the table scene: the file names of the music and the effects, the voice that
// names a played combination, and the two volumes the player chose in the hall.
//
// Every sound is a file under "sound/", played through the engine's audio service by path, on
// demand: one looping music and any number of overlapping effects. Volumes come from the app's
// persistent settings, "sound-bg" for the music and "sound-ef" for the effects, each a whole
// percentage; this client only reads them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "tuk/common/Module.h"
#include "tuk/common/Value.h"

namespace engine {
class UserDefault;
class AudioEngine;
}  // namespace engine

namespace tuk {

namespace GameSound {

inline constexpr std::string_view SOUND_FOLDER = "sound/";

// Event sounds.
inline constexpr const char* GAME_BACKGROUND = "game_background.mp3";  // music, looping
inline constexpr const char* GAME_START = "game_start.mp3";
inline constexpr const char* GAME_OUT_CARD = "outed_card.mp3";
inline constexpr const char* CLOCK_TICK = "clock_tick.mp3";  // each of the user's clock's last seconds
inline constexpr const char* CARD_BLACK5 = "black5.mp3";
inline constexpr const char* CARD_PASS_1 = "pass1.mp3";     // the user passes
inline constexpr const char* CARD_PASS_2 = "pass2.mp3";     // another player passes
inline constexpr const char* GAME_WIN = "game_win.mp3";     // the user's score is above 0
inline constexpr const char* GAME_END = "game_end.mp3";     // the user's score is 0
inline constexpr const char* GAME_CLOSE = "game_lost.mp3";  // the user's score is below 0

// Combination voices that do not depend on the card.
inline constexpr const char* CARD_SINGLE_STRAIGHT = "oneline.mp3";
inline constexpr const char* CARD_DOUBLE_STRAIGHT = "doubleline.mp3";
inline constexpr const char* CARD_BOMB = "bomb.mp3";

// Volume settings: whole percentages.
inline constexpr const char* SOUND_BG_KEY = "sound-bg";
inline constexpr const char* SOUND_EF_KEY = "sound-ef";
inline constexpr int SOUND_BG_DEFAULT = 50;
inline constexpr int SOUND_EF_DEFAULT = 100;

// "sound/" + file.
std::string GetSoundPath(std::string_view file);

// The path of the voice for a play of cardType (a CARD_TYPE_ code) whose first card is cardValue
// (a card byte; anything that is not a number counts as 0): "sound/m_c.mp3" for a single queen,
// "sound/m2_a.mp3" for a pair of tens, "sound/oneline.mp3", "sound/doubleline.mp3",
// "sound/bomb.mp3". A single or a pair takes the card's low four bits as one hex digit whatever
// they are, so a card without a rank names a voice the package does not have ("sound/m_0.mp3"
// for a face-down card or a missing one), which plays nothing. Nothing for a pass and for a type
// this game does not have.
std::optional<std::string> GetSoundPathByCard(const Value& cardType, const Value& cardValue);

// The volumes, 0 to 1, from the settings: the stored percentage (clamped to 0..100) / 100, the
// default when the key is absent or not a number.
float GetMusicVolume(const engine::UserDefault& settings);
float GetEffectsVolume(const engine::UserDefault& settings);

// Sets both volumes of the audio service from the settings.
void ApplyVolumeSettings(const engine::UserDefault& settings, engine::AudioEngine& audio);
// The same with the app's settings and the current audio service.
void ApplyVolumeSettings();
// The M key: silences the table (both volumes 0) or gives it back its volumes. The choice holds
// for the rest of the run, also at the next table; the settings themselves are left as they are.
// Returns true when the table is now silent.
bool ToggleMute();
bool IsMuted();

// Starts "sound/game_background.mp3", looping; stops it.
void PlayBackgroundMusic();
void StopBackgroundMusic();
// Plays "sound/" + file once; the effect's id, 0 when it cannot be played.
int PlayEffect(std::string_view file);

// The sounds of one out-card signal: for a pass, "pass1.mp3" when it is the user's and
// "pass2.mp3" otherwise; then the voice of the play (none for a pass).
void PlayOutCardSounds(const Value& cardType, const Value& firstCard, bool isMyself);

}  // namespace GameSound

// The module object of "tuk/models/GameSound": the sounds hold no state of their own.
struct GameSoundModule : Module {
    static constexpr const char* KEY = "tuk/models/GameSound";
};

}  // namespace tuk
