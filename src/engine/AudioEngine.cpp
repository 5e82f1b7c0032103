/*
 * Holds the process's current audio engine and implements the silent one that serves until a
 * backend is installed. Calls on the silent engine update plain state and append a Call to a
 * bounded record, which callsSince and effectsRequested read back. File names are turned into full
 * paths first; an empty result means a missing sound, which is recorded but changes no other
 * state.
 */
#include "engine/AudioEngine.h"

#include <algorithm>
#include <cmath>

#include "engine/FileUtils.h"

namespace engine {

namespace {
std::shared_ptr<AudioEngine>& current() {
    static std::shared_ptr<AudioEngine> engine = std::make_shared<NullAudioEngine>();
    return engine;
}
}  // namespace

AudioEngine& AudioEngine::instance() {
    return *current();
}

void AudioEngine::setInstance(std::shared_ptr<AudioEngine> engine) {
    // The previous engine is released here and destroyed if nobody else owns it, so a reference
    // from instance() must not be kept across this call.
    current() = engine ? std::move(engine) : std::make_shared<NullAudioEngine>();
}

std::string AudioEngine::resolveSound(std::string_view path) {
    return FileUtils::instance().fullPathForFilename(path);
}

float AudioEngine::clampVolume(float volume) {
    // NaN is tested first because std::clamp would hand it back unchanged; infinities clamp to 0
    // or 1.
    return std::isnan(volume) ? 0.f : std::clamp(volume, 0.f, 1.f);
}

void NullAudioEngine::playMusic(std::string_view path, bool loop) {
    std::string full = resolveSound(path);
    record({Op::PlayMusic, std::string(path), full, loop});
    if (full.empty()) return;  // the music playing before goes on, as if the call never was
    _musicPath = full;
    _musicStarted = true;
    _musicPaused = false;
    _musicLoop = loop;
}

void NullAudioEngine::stopMusic() {
    record({Op::StopMusic, {}, {}});
    _musicPath.clear();
    _musicStarted = _musicPaused = _musicLoop = false;
}

void NullAudioEngine::pauseMusic() {
    record({Op::PauseMusic, {}, {}});
    if (_musicStarted) _musicPaused = true;
}

void NullAudioEngine::resumeMusic() {
    record({Op::ResumeMusic, {}, {}});
    _musicPaused = false;
}

void NullAudioEngine::setMusicVolume(float volume) {
    _musicVolume = clampVolume(volume);
    record({Op::SetMusicVolume, {}, {}, false, 0, _musicVolume});
}

int NullAudioEngine::playEffect(std::string_view path, bool loop) {
    std::string full = resolveSound(path);
    // Only a found sound uses up a number: found, missing, found on a new engine returns 1, 0, 2.
    int id = full.empty() ? 0 : _nextEffectId++;
    if (id && loop) _looping.insert(id);
    record({Op::PlayEffect, std::string(path), std::move(full), loop, id});
    return id;
}

void NullAudioEngine::stopEffect(int id) {
    record({Op::StopEffect, {}, {}, false, id});
    _looping.erase(id);
}

void NullAudioEngine::stopAllEffects() {
    record({Op::StopAllEffects, {}, {}});
    _looping.clear();
}

void NullAudioEngine::setEffectsVolume(float volume) {
    _effectsVolume = clampVolume(volume);
    record({Op::SetEffectsVolume, {}, {}, false, 0, _effectsVolume});
}

void NullAudioEngine::preloadEffect(std::string_view path) {
    std::string full = resolveSound(path);
    if (!full.empty()) _preloaded.insert(full);
    record({Op::PreloadEffect, std::string(path), std::move(full)});
}

void NullAudioEngine::unloadEffect(std::string_view path) {
    std::string full = FileUtils::instance().lookup(path);
    _preloaded.erase(full);
    record({Op::UnloadEffect, std::string(path), std::move(full)});
}

void NullAudioEngine::record(Call call) {
    if (_calls.size() == kRecordLimit) _calls.pop_front();
    _calls.push_back(std::move(call));
    ++_callCount;
}

std::vector<NullAudioEngine::Call> NullAudioEngine::callsSince(std::uint64_t& seen) const {
    if (seen > _callCount) seen = 0;
    const std::uint64_t firstKept = _callCount - _calls.size();
    // Taking the maximum first keeps the unsigned subtraction from wrapping. With 1500 calls made
    // and 1024 kept, firstKept is 476: a seen of 1490 skips 1014 and returns the last 10, while a
    // seen of 100 skips none and returns all 1024.
    const auto skip = static_cast<std::ptrdiff_t>(std::max(seen, firstKept) - firstKept);
    seen = _callCount;
    return {_calls.begin() + skip, _calls.end()};
}

std::vector<std::string> NullAudioEngine::effectsRequested() const {
    std::vector<std::string> out;
    for (const auto& c : _calls)
        if (c.op == Op::PlayEffect) out.push_back(c.path);
    return out;
}

}  // namespace engine
