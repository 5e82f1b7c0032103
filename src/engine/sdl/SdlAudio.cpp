#include "engine/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

namespace engine::sdl {

namespace {
constexpr int kChannels = 16;
}

int SdlAudio::mixerVolume(float volume) {
    if (!(volume >= 0.f)) return 0;  // NaN too
    return int(std::lround(std::min(volume, 1.f) * MIX_MAX_VOLUME));
}

std::unique_ptr<SdlAudio> SdlAudio::open() {
    std::unique_ptr<SdlAudio> a(new SdlAudio);
    if (!a->_sdl.ok()) return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        spdlog::error("no audio, sound is off: {}", SDL_GetError());
        return nullptr;
    }
    a->_audioStarted = true;
    if ((Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0) spdlog::error("SDL_mixer has no MP3: {}", Mix_GetError());
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        spdlog::error("no audio device, sound is off: {}", Mix_GetError());
        return nullptr;
    }
    a->_mixerOpen = true;
    Mix_AllocateChannels(kChannels);
    return a;
}

SdlAudio::~SdlAudio() {
    if (_mixerOpen) {
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        if (_music) Mix_FreeMusic(_music);
        for (auto& [path, c] : _chunks) Mix_FreeChunk(c);
        Mix_CloseAudio();
        Mix_Quit();
    }
    if (_audioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::playMusic(const std::string& path, bool loop) {
    stopMusic();
    _music = Mix_LoadMUS(path.c_str());
    if (!_music) {
        spdlog::error("music {} could not be read: {}", path, Mix_GetError());
        return false;
    }
    Mix_VolumeMusic(mixerVolume(_musicVolume));
    if (Mix_PlayMusic(_music, loop ? -1 : 1) != 0) {
        spdlog::error("music {} could not play: {}", path, Mix_GetError());
        return false;
    }
    return true;
}

void SdlAudio::stopMusic() {
    Mix_HaltMusic();
    if (_music) Mix_FreeMusic(_music);
    _music = nullptr;
}

void SdlAudio::pauseMusic() { Mix_PauseMusic(); }
void SdlAudio::resumeMusic() { Mix_ResumeMusic(); }
bool SdlAudio::isMusicPlaying() const { return _music && Mix_PlayingMusic() && !Mix_PausedMusic(); }

void SdlAudio::setMusicVolume(float volume) {
    _musicVolume = std::isnan(volume) ? 0.f : std::clamp(volume, 0.f, 1.f);
    Mix_VolumeMusic(mixerVolume(_musicVolume));
}

Mix_Chunk* SdlAudio::chunk(const std::string& path) {
    auto it = _chunks.find(path);
    if (it != _chunks.end()) return it->second;
    // The stream is closed here rather than by the mixer: this SDL_mixer leaks it when the
    // data is not a sound it knows.
    SDL_RWops* rw = SDL_RWFromFile(path.c_str(), "rb");
    Mix_Chunk* c = rw ? Mix_LoadWAV_RW(rw, 0) : nullptr;
    if (rw) SDL_RWclose(rw);
    if (!c) {
        spdlog::error("effect {} could not be read: {}", path, Mix_GetError());
        return nullptr;
    }
    _chunks.emplace(path, c);
    return c;
}

int SdlAudio::playEffect(const std::string& path, bool loop) {
    Mix_Chunk* c = chunk(path);
    if (!c) return -1;
    int channel = Mix_PlayChannel(-1, c, loop ? -1 : 0);
    if (channel < 0) {
        // Every channel busy: the newest effect wins over the oldest.
        Mix_HaltChannel(0);
        channel = Mix_PlayChannel(0, c, loop ? -1 : 0);
    }
    if (channel >= 0) Mix_Volume(channel, mixerVolume(_effectsVolume));
    return channel;
}

void SdlAudio::stopEffect(int id) {
    if (id >= 0 && id < kChannels) Mix_HaltChannel(id);
}

void SdlAudio::stopAllEffects() { Mix_HaltChannel(-1); }

bool SdlAudio::isEffectPlaying(int id) const { return id >= 0 && id < kChannels && Mix_Playing(id); }

void SdlAudio::setEffectsVolume(float volume) {
    _effectsVolume = std::isnan(volume) ? 0.f : std::clamp(volume, 0.f, 1.f);
    Mix_Volume(-1, mixerVolume(_effectsVolume));
}

bool SdlAudio::preloadEffect(const std::string& path) { return chunk(path) != nullptr; }

void SdlAudio::unloadEffect(const std::string& path) {
    auto it = _chunks.find(path);
    if (it == _chunks.end()) return;
    // A chunk must not be freed while a channel still plays it.
    for (int ch = 0; ch < kChannels; ++ch)
        if (Mix_Playing(ch) && Mix_GetChunk(ch) == it->second) Mix_HaltChannel(ch);
    Mix_FreeChunk(it->second);
    _chunks.erase(it);
}

}  // namespace engine::sdl
