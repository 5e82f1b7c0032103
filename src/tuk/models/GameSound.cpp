#include "tuk/models/GameSound.h"

#include <algorithm>
#include <cmath>

#include "engine/AudioEngine.h"
#include "engine/UserDefault.h"
#include "rules/Card.h"
#include "rules/GameShare.h"

namespace tuk::GameSound {

namespace {

bool g_muted = false;

// The type code, or -1 for anything that is not a whole number.
int typeCode(const Value& v) {
    if (!v.isNumber()) return -1;
    const double d = v.toNumber();
    if (!std::isfinite(d) || d != std::floor(d) || d < 0 || d > 255) return -1;
    return int(d);
}

// The low four bits of the card (of its whole part, two's complement for a negative number);
// 0 for anything that is not a number, and for NaN and the infinities, which have no bits.
int cardRank(const Value& v) {
    if (!v.isNumber()) return 0;
    const double d = v.toNumber();
    if (!std::isfinite(d)) return 0;
    double low = std::fmod(std::trunc(d), 16.0);  // exact, whatever the magnitude
    if (low < 0) low += 16.0;
    return int(low) & Card::CARD_VALUE_MASK;
}

float volumeOf(const engine::UserDefault& settings, const char* key, int def) {
    const int percent = std::clamp(settings.getIntegerForKey(key, def), 0, 100);
    return float(percent) / 100.f;
}

}  // namespace

std::string GetSoundPath(std::string_view file) {
    std::string path(SOUND_FOLDER);
    path += file;
    return path;
}

std::optional<std::string> GetSoundPathByCard(const Value& cardType, const Value& cardValue) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Every value digit makes a name; the package has voices for the ranks 1 to d, and a
    // name without a voice (a face-down card gives "m_0.mp3") simply plays nothing.
    const int rank = cardRank(cardValue);
    switch (typeCode(cardType)) {
        case GameShare::CARD_TYPE_SINGLE:
            return GetSoundPath(std::string("m_") + kHex[rank] + ".mp3");
        case GameShare::CARD_TYPE_DOUBLE:
            return GetSoundPath(std::string("m2_") + kHex[rank] + ".mp3");
        case GameShare::CARD_TYPE_SINGLE_STRAIGHT:
            return GetSoundPath(CARD_SINGLE_STRAIGHT);
        case GameShare::CARD_TYPE_DOUBLE_STRAIGHT:
            return GetSoundPath(CARD_DOUBLE_STRAIGHT);
        case GameShare::CARD_TYPE_SMALL_BOMB:
        case GameShare::CARD_TYPE_BIG_BOMB:
            return GetSoundPath(CARD_BOMB);
        default:  // a pass, or no type this game has
            return std::nullopt;
    }
}

float GetMusicVolume(const engine::UserDefault& settings) {
    return volumeOf(settings, SOUND_BG_KEY, SOUND_BG_DEFAULT);
}

float GetEffectsVolume(const engine::UserDefault& settings) {
    return volumeOf(settings, SOUND_EF_KEY, SOUND_EF_DEFAULT);
}

void ApplyVolumeSettings(const engine::UserDefault& settings, engine::AudioEngine& audio) {
    audio.setMusicVolume(g_muted ? 0.f : GetMusicVolume(settings));
    audio.setEffectsVolume(g_muted ? 0.f : GetEffectsVolume(settings));
}

bool ToggleMute() {
    g_muted = !g_muted;
    ApplyVolumeSettings();
    return g_muted;
}

bool IsMuted() {
    return g_muted;
}

void ApplyVolumeSettings() {
    ApplyVolumeSettings(engine::UserDefault::instance(), engine::AudioEngine::instance());
}

void PlayBackgroundMusic() {
    engine::AudioEngine::instance().playMusic(GetSoundPath(GAME_BACKGROUND), true);
}

void StopBackgroundMusic() {
    engine::AudioEngine::instance().stopMusic();
}

int PlayEffect(std::string_view file) {
    return engine::AudioEngine::instance().playEffect(GetSoundPath(file), false);
}

void PlayOutCardSounds(const Value& cardType, const Value& firstCard, bool isMyself) {
    if (typeCode(cardType) == GameShare::CARD_TYPE_NULL) PlayEffect(isMyself ? CARD_PASS_1 : CARD_PASS_2);
    if (auto voice = GetSoundPathByCard(cardType, firstCard))
        engine::AudioEngine::instance().playEffect(*voice, false);
}

}  // namespace tuk::GameSound
