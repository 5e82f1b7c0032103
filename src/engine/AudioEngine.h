// The audio service: one background music at a time and any number of overlapping effects,
// each kind with its own volume from 0 to 1. Sounds are named as files and resolved through
// FileUtils; a missing sound is logged and simply not heard.
//
// The process has one current engine. Until a backend installs its own, it is a
// NullAudioEngine, which plays nothing but keeps the state and a record of the recent calls, so
// tests and headless runs can check what would have been heard. The record holds the last
// kRecordLimit calls only: a headless run of any length keeps its memory flat.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AudioEngine {
public:
    virtual ~AudioEngine() = default;

    // The current engine; a NullAudioEngine unless one was installed.
    static AudioEngine& instance();
    // Installs an engine as current; null installs a fresh NullAudioEngine.
    static void setInstance(std::shared_ptr<AudioEngine> engine);

    // Starts a music, replacing the one playing. Overrides keep these defaults.
    virtual void playMusic(std::string_view path, bool loop = true) = 0;
    virtual void stopMusic() = 0;
    virtual void pauseMusic() = 0;
    virtual void resumeMusic() = 0;
    // True while a music is started and neither paused nor stopped.
    virtual bool isMusicPlaying() const = 0;
    virtual void setMusicVolume(float volume) = 0;
    virtual float getMusicVolume() const = 0;

    // Starts an effect; returns its id, or 0 when the sound cannot be played.
    virtual int playEffect(std::string_view path, bool loop = false) = 0;
    virtual void stopEffect(int id) = 0;
    virtual void stopAllEffects() = 0;
    virtual void setEffectsVolume(float volume) = 0;
    virtual float getEffectsVolume() const = 0;
    virtual void preloadEffect(std::string_view path) = 0;
    virtual void unloadEffect(std::string_view path) = 0;

protected:
    // Full path of a sound, or "" when missing (logged once by FileUtils).
    static std::string resolveSound(std::string_view path);
    // A volume into 0..1; anything that is not a number is silence.
    static float clampVolume(float volume);
};

class NullAudioEngine : public AudioEngine {
public:
    enum class Op {
        PlayMusic,
        StopMusic,
        PauseMusic,
        ResumeMusic,
        SetMusicVolume,
        PlayEffect,
        StopEffect,
        StopAllEffects,
        SetEffectsVolume,
        PreloadEffect,
        UnloadEffect
    };
    struct Call {
        Op op;
        std::string path;      // as asked for
        std::string fullPath;  // as resolved; empty when missing or not a file call
        bool loop = false;
        int id = 0;        // the effect id returned or stopped
        float volume = 0;  // as stored, after clamping
    };

    void playMusic(std::string_view path, bool loop = true) override;
    void stopMusic() override;
    void pauseMusic() override;
    void resumeMusic() override;
    bool isMusicPlaying() const override { return _musicStarted && !_musicPaused; }
    void setMusicVolume(float volume) override;
    float getMusicVolume() const override { return _musicVolume; }

    int playEffect(std::string_view path, bool loop = false) override;
    void stopEffect(int id) override;
    void stopAllEffects() override;
    void setEffectsVolume(float volume) override;
    float getEffectsVolume() const override { return _effectsVolume; }
    void preloadEffect(std::string_view path) override;
    void unloadEffect(std::string_view path) override;

    // The calls kept: the most recent ones, oldest first.
    static constexpr std::size_t kRecordLimit = 1024;
    const std::deque<Call>& calls() const { return _calls; }
    // Calls made since this engine was made, forgotten ones and cleared ones included; the kept
    // calls are numbered callCount() - calls().size() to callCount() - 1.
    std::uint64_t callCount() const { return _callCount; }
    void clearCalls() { _calls.clear(); }
    // The kept calls made after the first `seen` ones, oldest first; `seen` becomes callCount().
    // Calls no longer kept are passed over; a `seen` beyond the count (another engine's) counts
    // from this engine's first call.
    std::vector<Call> callsSince(std::uint64_t& seen) const;
    // The paths of the playEffect calls kept, in order, found or not.
    std::vector<std::string> effectsRequested() const;
    // The music last started (found), empty after stopMusic.
    const std::string& musicPath() const { return _musicPath; }
    bool isMusicPaused() const { return _musicStarted && _musicPaused; }
    bool isMusicLooping() const { return _musicLoop; }
    // Looping effects still sounding; one-shot effects end at once here.
    const std::set<int>& loopingEffects() const { return _looping; }
    const std::set<std::string>& preloadedEffects() const { return _preloaded; }

private:
    void record(Call call);

    std::deque<Call> _calls;
    std::uint64_t _callCount = 0;
    std::string _musicPath;
    bool _musicStarted = false;
    bool _musicPaused = false;
    bool _musicLoop = false;
    float _musicVolume = 1.f;
    float _effectsVolume = 1.f;
    int _nextEffectId = 1;
    std::set<int> _looping;
    std::set<std::string> _preloaded;  // full paths
};

}  // namespace engine
