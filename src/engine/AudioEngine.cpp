/*
 * Holds the process's current engine in one static slot and implements the silent engine that
 * fills it by default. Calls that start or preload a sound resolve its path first and change the
 * playing or preloaded state only when a file was found. Found or not, the call is appended to the
 * record, which grows until clearCalls.
 */
#include "engine/AudioEngine.h"

#include <algorithm>
#include <cmath>

#include "engine/FileUtils.h"

namespace engine {

namespace {
// Built on first use and returned by reference, so setInstance can replace the pointer in place.
std::shared_ptr<AudioEngine>& current() {
    static std::shared_ptr<AudioEngine> engine = std::make_shared<NullAudioEngine>();
    return engine;
}
}  // namespace

AudioEngine& AudioEngine::instance() {
    return *current();
}

// Drops the slot's hold on the previous engine, so a reference kept from instance() is valid only
// while something else owns that engine.
void AudioEngine::setInstance(std::shared_ptr<AudioEngine> engine) {
    current() = engine ? std::move(engine) : std::make_shared<NullAudioEngine>();
}

std::string AudioEngine::resolveSound(std::string_view path) {
    return FileUtils::instance().fullPathForFilename(path);
}

float AudioEngine::clampVolume(float volume) {
    return std::isnan(volume) ? 0.f : std::clamp(volume, 0.f, 1.f);
}

void NullAudioEngine::playMusic(std::string_view path, bool loop) {
    std::string full = resolveSound(path);
    _calls.push_back({Op::PlayMusic, std::string(path), full, loop});
    if (full.empty()) return;  // the music playing before goes on, as if the call never was
    _musicPath = full;
    _musicStarted = true;
    _musicPaused = false;
    _musicLoop = loop;
}

void NullAudioEngine::stopMusic() {
    _calls.push_back({Op::StopMusic, {}, {}});
    _musicPath.clear();
    _musicStarted = _musicPaused = _musicLoop = false;
}

void NullAudioEngine::pauseMusic() {
    _calls.push_back({Op::PauseMusic, {}, {}});
    // With no music started the flag stays false, so a stray pause leaves no trace in the state.
    if (_musicStarted) _musicPaused = true;
}

void NullAudioEngine::resumeMusic() {
    _calls.push_back({Op::ResumeMusic, {}, {}});
    _musicPaused = false;
}

void NullAudioEngine::setMusicVolume(float volume) {
    _musicVolume = clampVolume(volume);
    _calls.push_back({Op::SetMusicVolume, {}, {}, false, 0, _musicVolume});
}

int NullAudioEngine::playEffect(std::string_view path, bool loop) {
    std::string full = resolveSound(path);
    // Ids start at 1 and only found sounds use one up: found, missing, found returns 1, 0, 2.
    int id = full.empty() ? 0 : _nextEffectId++;
    if (id && loop) _looping.insert(id);
    _calls.push_back({Op::PlayEffect, std::string(path), std::move(full), loop, id});
    return id;
}

void NullAudioEngine::stopEffect(int id) {
    _calls.push_back({Op::StopEffect, {}, {}, false, id});
    _looping.erase(id);
}

void NullAudioEngine::stopAllEffects() {
    _calls.push_back({Op::StopAllEffects, {}, {}});
    _looping.clear();
}

void NullAudioEngine::setEffectsVolume(float volume) {
    _effectsVolume = clampVolume(volume);
    _calls.push_back({Op::SetEffectsVolume, {}, {}, false, 0, _effectsVolume});
}

void NullAudioEngine::preloadEffect(std::string_view path) {
    std::string full = resolveSound(path);
    if (!full.empty()) _preloaded.insert(full);
    _calls.push_back({Op::PreloadEffect, std::string(path), std::move(full)});
}

void NullAudioEngine::unloadEffect(std::string_view path) {
    // The set holds full paths, so the name is resolved again before erasing. An empty result
    // erases nothing, since preloadEffect never inserts one.
    std::string full = FileUtils::instance().lookup(path);
    _preloaded.erase(full);
    _calls.push_back({Op::UnloadEffect, std::string(path), std::move(full)});
}

std::vector<std::string> NullAudioEngine::effectsRequested() const {
    std::vector<std::string> out;
    for (const auto& c : _calls)
        if (c.op == Op::PlayEffect) out.push_back(c.path);
    return out;
}

}  // namespace engine
