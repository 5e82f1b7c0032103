/*
 * Plays one music at a time and overlapping effects through SDL_mixer. Sound names are resolved to
 * full paths first; effects are then decoded once into a cache keyed by that path, which owns the
 * chunks until they are unloaded or the object dies. Each started effect gets a growing id noted
 * against its channel, and later stops and queries go through that note. Instances come only from
 * a successful open, so the other methods use the mixer without checking that it is up.
 */
#include "engine/sdl/SdlAudio.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <spdlog/spdlog.h>

#include <cmath>

#include "engine/LogText.h"

namespace engine::sdl {

int SdlAudio::mixerVolume(float volume) {
    // Rounds to the nearest step: with a maximum of 128, 0.3 gives 38.4 and so 38.
    return int(std::lround(clampVolume(volume) * MIX_MAX_VOLUME));
}

std::shared_ptr<SdlAudio> SdlAudio::open() {
    // An early return below destroys this half-built object, and the two flags tell the destructor
    // how far the opening got.
    std::shared_ptr<SdlAudio> a(new SdlAudio);
    if (!a->_sdl.ok()) return nullptr;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        spdlog::info("no audio, the table runs silent: {}", SDL_GetError());
        return nullptr;
    }
    a->_audioStarted = true;
    // Missing MP3 support is logged but not fatal, as other formats can still play.
    if ((Mix_Init(MIX_INIT_MP3) & MIX_INIT_MP3) == 0)
        spdlog::error("SDL_mixer has no MP3: {}", Mix_GetError());
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        spdlog::info("no audio device, the table runs silent: {}", Mix_GetError());
        return nullptr;
    }
    a->_mixerOpen = true;
    // Matches the size of _channelIds, so a channel number the mixer picks can index it.
    Mix_AllocateChannels(kChannels);
    return a;
}

bool SdlAudio::install() {
    auto audio = open();
    if (!audio) return false;
    setInstance(std::move(audio));
    return true;
}

SdlAudio::~SdlAudio() {
    if (_mixerOpen) {
        // Playback halts before the music and chunks are freed, and those go before the device
        // closes.
        Mix_HaltChannel(-1);
        Mix_HaltMusic();
        if (_music) Mix_FreeMusic(_music);
        for (auto& [path, c] : _chunks) Mix_FreeChunk(c);
        Mix_CloseAudio();
        Mix_Quit();
    }
    if (_audioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void SdlAudio::playMusic(std::string_view path, bool loop) {
    std::string full = resolveSound(path);
    if (full.empty()) return;
    Mix_Music* music = Mix_LoadMUS(full.c_str());
    if (!music) {
        spdlog::error("music {} could not be read: {}", engine::Escaped(full), Mix_GetError());
        return;
    }
    // Called only once the new music has loaded; it also frees the old one before _music is
    // overwritten.
    stopMusic();
    _music = music;
    Mix_VolumeMusic(mixerVolume(_musicVolume));
    if (Mix_PlayMusic(_music, loop ? -1 : 1) != 0)
        spdlog::error("music {} could not play: {}", engine::Escaped(full), Mix_GetError());
}

void SdlAudio::stopMusic() {
    Mix_HaltMusic();
    if (_music) Mix_FreeMusic(_music);
    _music = nullptr;
}

void SdlAudio::pauseMusic() {
    Mix_PauseMusic();
}
void SdlAudio::resumeMusic() {
    Mix_ResumeMusic();
}
bool SdlAudio::isMusicPlaying() const {
    // SDL_mixer counts paused music as playing, hence the separate pause test.
    return _music && Mix_PlayingMusic() && !Mix_PausedMusic();
}

void SdlAudio::setMusicVolume(float volume) {
    _musicVolume = clampVolume(volume);
    Mix_VolumeMusic(mixerVolume(_musicVolume));
}

Mix_Chunk* SdlAudio::chunk(const std::string& full) {
    // Failed loads are not cached, so a later call tries the file again.
    auto it = _chunks.find(full);
    if (it != _chunks.end()) return it->second;
    // The stream is closed here rather than by the mixer: this SDL_mixer leaks it when the
    // data is not a sound it knows.
    SDL_RWops* rw = SDL_RWFromFile(full.c_str(), "rb");
    Mix_Chunk* c = rw ? Mix_LoadWAV_RW(rw, 0) : nullptr;
    if (rw) SDL_RWclose(rw);
    if (!c) {
        spdlog::error("effect {} could not be read: {}", engine::Escaped(full), Mix_GetError());
        return nullptr;
    }
    _chunks.emplace(full, c);
    return c;
}

int SdlAudio::playEffect(std::string_view path, bool loop) {
    std::string full = resolveSound(path);
    Mix_Chunk* c = full.empty() ? nullptr : chunk(full);
    if (!c) return 0;
    int channel = Mix_PlayChannel(-1, c, loop ? -1 : 0);
    if (channel < 0) {
        // Every channel busy: the oldest-started one gives way.
        int oldest = 0;
        // Ids only grow, so the smallest is the earliest start: with ids 1 to 16 on channels 0 to
        // 15, the 17th effect takes channel 0.
        for (int ch = 1; ch < kChannels; ++ch)
            if (_channelIds[ch] < _channelIds[oldest]) oldest = ch;
        Mix_HaltChannel(oldest);
        channel = Mix_PlayChannel(oldest, c, loop ? -1 : 0);
    }
    if (channel < 0 || channel >= kChannels) {
        spdlog::error("effect {} could not play: {}", engine::Escaped(full), Mix_GetError());
        return 0;
    }
    Mix_Volume(channel, mixerVolume(_effectsVolume));
    _channelIds[channel] = _nextId;
    return _nextId++;
}

int SdlAudio::channelOf(int id) const {
    // 0 is both playEffect's failure result and the mark of a channel never used.
    if (id <= 0) return -1;
    // An id stays noted after its effect ends, so the mixer is asked whether the channel still
    // plays.
    for (int ch = 0; ch < kChannels; ++ch)
        if (_channelIds[ch] == id) return Mix_Playing(ch) ? ch : -1;
    return -1;
}

void SdlAudio::stopEffect(int id) {
    // An id whose channel has since started another effect stops nothing.
    if (int ch = channelOf(id); ch >= 0) Mix_HaltChannel(ch);
}

void SdlAudio::stopAllEffects() {
    Mix_HaltChannel(-1);
}

bool SdlAudio::isEffectPlaying(int id) const {
    return channelOf(id) >= 0;
}

void SdlAudio::setEffectsVolume(float volume) {
    _effectsVolume = clampVolume(volume);
    Mix_Volume(-1, mixerVolume(_effectsVolume));
}

void SdlAudio::preloadEffect(std::string_view path) {
    std::string full = resolveSound(path);
    if (!full.empty()) chunk(full);
}

bool SdlAudio::isCached(std::string_view path) const {
    std::string full = resolveSound(path);
    return !full.empty() && _chunks.count(full);
}

void SdlAudio::unloadEffect(std::string_view path) {
    std::string full = resolveSound(path);
    auto it = _chunks.find(full);
    if (it == _chunks.end()) return;
    // A chunk must not be freed while a channel still plays it.
    for (int ch = 0; ch < kChannels; ++ch)
        if (Mix_Playing(ch) && Mix_GetChunk(ch) == it->second) Mix_HaltChannel(ch);
    Mix_FreeChunk(it->second);
    // Without this the next play would find the freed chunk in the cache.
    _chunks.erase(it);
}

}  // namespace engine::sdl
