// Sound through SDL_mixer: one looping music and one-shot effects on mixer channels, MP3
// included (libmpg123). Volumes are 0..1 and map onto MIX_MAX_VOLUME. Sound names resolve
// through FileUtils like every other file.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>

#include "engine/AudioEngine.h"
#include "engine/sdl/SdlSystem.h"

typedef struct _Mix_Music Mix_Music;
struct Mix_Chunk;

namespace engine::sdl {

class SdlAudio : public AudioEngine {
public:
    // Opens the audio device. Returns null, with one logged error, when there is none.
    static std::shared_ptr<SdlAudio> open();
    // Makes SDL_mixer the process's audio engine if a device opens; otherwise the null engine
    // stays. Returns whether sound is on.
    static bool install();

    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // A music that cannot be found or read is logged; the music playing before goes on.
    void playMusic(std::string_view path, bool loop = true) override;
    void stopMusic() override;
    void pauseMusic() override;
    void resumeMusic() override;
    bool isMusicPlaying() const override;
    void setMusicVolume(float volume) override;
    float getMusicVolume() const override { return _musicVolume; }

    // Effects overlap, each on a free channel (the oldest gives way when all are busy). Decoded
    // effects stay cached by path. Returns the effect's id, 0 when it cannot be played.
    int playEffect(std::string_view path, bool loop = false) override;
    void stopEffect(int id) override;
    void stopAllEffects() override;
    void setEffectsVolume(float volume) override;
    float getEffectsVolume() const override { return _effectsVolume; }
    void preloadEffect(std::string_view path) override;
    void unloadEffect(std::string_view path) override;

    bool isEffectPlaying(int id) const;
    // The mixer channel an effect plays on, -1 when it no longer plays.
    int channelOf(int id) const;
    bool isCached(std::string_view path) const;

    // 0..1 to the mixer's 0..MIX_MAX_VOLUME; out-of-range and NaN volumes are clamped.
    static int mixerVolume(float volume);

    static constexpr int kChannels = 16;

private:
    SdlAudio() = default;
    Mix_Chunk* chunk(const std::string& fullPath);

    SdlSystem _sdl;
    bool _audioStarted = false;
    bool _mixerOpen = false;
    Mix_Music* _music = nullptr;
    std::map<std::string, Mix_Chunk*, std::less<>> _chunks;  // by full path
    std::array<int, kChannels> _channelIds{};                // effect id last started per channel
    int _nextId = 1;
    float _musicVolume = 1.f;
    float _effectsVolume = 1.f;
};

}  // namespace engine::sdl
