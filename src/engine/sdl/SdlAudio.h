// Sound through SDL_mixer: one looping music and one-shot effects on mixer channels, MP3
// included (libmpg123). Volumes are 0..1 and map onto MIX_MAX_VOLUME.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/sdl/SdlSystem.h"

typedef struct _Mix_Music Mix_Music;
struct Mix_Chunk;

namespace engine::sdl {

class SdlAudio {
public:
    // Opens the audio device. Returns null, with one logged error, when there is none.
    static std::unique_ptr<SdlAudio> open();
    ~SdlAudio();
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Replaces the current music. A file that cannot be read is logged and plays nothing.
    bool playMusic(const std::string& path, bool loop = true);
    void stopMusic();
    void pauseMusic();
    void resumeMusic();
    bool isMusicPlaying() const;
    void setMusicVolume(float volume);
    float musicVolume() const { return _musicVolume; }

    // Plays a one-shot effect on a free channel (effects overlap). Returns the channel, or -1
    // if the file cannot be read. Decoded effects stay cached by path.
    int playEffect(const std::string& path, bool loop = false);
    void stopEffect(int id);
    void stopAllEffects();
    bool isEffectPlaying(int id) const;
    void setEffectsVolume(float volume);
    float effectsVolume() const { return _effectsVolume; }
    bool preloadEffect(const std::string& path);
    void unloadEffect(const std::string& path);

    // 0..1 to the mixer's 0..MIX_MAX_VOLUME; out-of-range and NaN volumes are clamped.
    static int mixerVolume(float volume);

private:
    SdlAudio() = default;
    Mix_Chunk* chunk(const std::string& path);

    SdlSystem _sdl;
    bool _audioStarted = false;
    bool _mixerOpen = false;
    Mix_Music* _music = nullptr;
    std::map<std::string, Mix_Chunk*> _chunks;
    float _musicVolume = 1.f;
    float _effectsVolume = 1.f;
};

}  // namespace engine::sdl
