/*
 * Plays sound files through SDL_mixer and checks volumes, channel use, caching and the choice of
 * the current audio engine. The sounds are synthesised into a temporary directory, so the tests
 * need no assets. Effects are addressed by ids rather than by mixer channels, since a channel is
 * reused once its effect stops; channelOf() links the two where a test asks the mixer directly.
 */
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/sdl/SdlAudio.h"

namespace {

namespace fs = std::filesystem;
using engine::sdl::SdlAudio;

// Writes the low byte first, as WAV headers require; put32 builds on this by writing the low half
// first, so 22050 (0x5622) becomes 22 56 00 00.
void put16(std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& b, uint32_t v) {
    put16(b, uint16_t(v));
    put16(b, uint16_t(v >> 16));
}

// A mono 16-bit WAV of `ms` milliseconds of silence.
fs::path writeWav(const fs::path& dir, int ms) {
    // For 2000 ms this gives 44100 samples and 88200 bytes. The product rate * ms is computed in
    // 32 bits and would wrap beyond about 194 seconds.
    const uint32_t rate = 22050, samples = rate * ms / 1000, bytes = samples * 2;
    std::vector<uint8_t> b = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out its own first 8 bytes: the header is 44 bytes long, so 36 of them
    // count along with the data.
    put32(b, 36 + bytes);
    for (char c : std::string("WAVEfmt ")) b.push_back(uint8_t(c));
    put32(b, 16);
    put16(b, 1);
    put16(b, 1);
    put32(b, rate);
    put32(b, rate * 2);
    put16(b, 2);
    put16(b, 16);
    for (char c : std::string("data")) b.push_back(uint8_t(c));
    put32(b, bytes);
    b.resize(b.size() + bytes, 0);
    fs::path p = dir / "blip.wav";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is returned.
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return p;
}

// MPEG-1 layer III frames at 128 kbit/s, 44.1 kHz, with empty side information: silence that
// the MP3 decoder accepts. Each frame is 417 bytes.
fs::path writeMp3(const fs::path& dir, int frames) {
    std::vector<uint8_t> b;
    for (int i = 0; i < frames; ++i) {
        b.insert(b.end(), {0xFF, 0xFB, 0x90, 0x64});
        // The 4 header bytes plus 413 zeros make up the 417-byte frame. A frame holds 1152
        // samples, so 40 frames last about one second.
        b.resize(b.size() + 413, 0);
    }
    fs::path p = dir / "music.mp3";
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    return p;
}

// Gives each test an open audio engine and a scratch directory named after the process id, so that
// parallel test processes do not collide. A failed assertion in SetUp skips the test body, so the
// bodies can use `audio` without checking it.
class SdlAudioTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tuk_audio_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        audio = SdlAudio::open();
        ASSERT_TRUE(audio) << "the dummy audio driver should open";
    }
    void TearDown() override {
        // The engine goes first, so that no sound still has its file open when the directory is
        // removed.
        audio.reset();
        fs::remove_all(dir);
    }
    fs::path dir;
    std::shared_ptr<SdlAudio> audio;
};

TEST(SdlAudioVolume, MapsZeroToOneOntoTheMixerRange) {
    EXPECT_EQ(SdlAudio::mixerVolume(0.f), 0);
    EXPECT_EQ(SdlAudio::mixerVolume(0.5f), MIX_MAX_VOLUME / 2);
    EXPECT_EQ(SdlAudio::mixerVolume(1.f), MIX_MAX_VOLUME);
    EXPECT_EQ(SdlAudio::mixerVolume(3.f), MIX_MAX_VOLUME);
    EXPECT_EQ(SdlAudio::mixerVolume(-1.f), 0);
    // NaN fails every ordered comparison, so it can slip through a plain clamp, and converting it
    // to int is undefined; it has to come out as silence.
    EXPECT_EQ(SdlAudio::mixerVolume(std::nanf("")), 0);
}

TEST_F(SdlAudioTest, EffectsOverlapTakeTheEffectsVolumeAndHalt) {
    // Two seconds of sound keeps the effects running while the checks are made; a shorter one
    // could end by itself and spoil the isEffectPlaying() results.
    auto wav = writeWav(dir, 2000).string();
    audio->setEffectsVolume(0.5f);
    int a = audio->playEffect(wav);
    int b = audio->playEffect(wav);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(audio->channelOf(a), audio->channelOf(b));
    EXPECT_TRUE(audio->isEffectPlaying(a));
    // A volume of -1 makes SDL_mixer report the current value without changing it. The later
    // change to 0.25 must also reach channels that are already playing.
    EXPECT_EQ(Mix_Volume(audio->channelOf(a), -1), MIX_MAX_VOLUME / 2);
    audio->setEffectsVolume(0.25f);
    EXPECT_EQ(Mix_Volume(audio->channelOf(b), -1), MIX_MAX_VOLUME / 4);
    audio->stopEffect(a);
    EXPECT_FALSE(audio->isEffectPlaying(a));
    EXPECT_TRUE(audio->isEffectPlaying(b));
    // a's channel is free again; a new effect there is not stopped through a's old id.
    int c = audio->playEffect(wav);
    audio->stopEffect(a);
    EXPECT_TRUE(audio->isEffectPlaying(c));
    EXPECT_TRUE(audio->isCached(wav));
    audio->unloadEffect(wav);  // halts b and c, which play the sound being freed
    EXPECT_FALSE(audio->isEffectPlaying(b));
    EXPECT_FALSE(audio->isEffectPlaying(c));
    EXPECT_FALSE(audio->isCached(wav));
}

// With every channel busy the effect started first gives way to the new one.
TEST_F(SdlAudioTest, ANewEffectTakesTheOldestChannelWhenAllAreBusy) {
    auto wav = writeWav(dir, 2000).string();
    std::vector<int> ids;
    // The ids are stored in starting order, so ids[0] belongs to the oldest effect, the one
    // expected to be replaced.
    for (int i = 0; i < SdlAudio::kChannels; ++i) ids.push_back(audio->playEffect(wav));
    int extra = audio->playEffect(wav);
    ASSERT_GT(extra, 0);
    EXPECT_FALSE(audio->isEffectPlaying(ids[0]));
    EXPECT_TRUE(audio->isEffectPlaying(ids[1]));
    EXPECT_TRUE(audio->isEffectPlaying(extra));
    audio->stopAllEffects();
    EXPECT_FALSE(audio->isEffectPlaying(extra));
}

TEST_F(SdlAudioTest, Mp3MusicLoopsAtItsVolumeUntilStopped) {
    audio->setMusicVolume(0.5f);
    audio->playMusic(writeMp3(dir, 40).string(), true);
    EXPECT_TRUE(audio->isMusicPlaying());
    EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME / 2);
    audio->pauseMusic();
    EXPECT_FALSE(audio->isMusicPlaying());
    audio->resumeMusic();
    EXPECT_TRUE(audio->isMusicPlaying());
    // A music that cannot be read leaves the one playing alone.
    audio->playMusic((dir / "missing.mp3").string());
    EXPECT_TRUE(audio->isMusicPlaying());
    audio->stopMusic();
    EXPECT_FALSE(audio->isMusicPlaying());
}

TEST_F(SdlAudioTest, UnreadableFilesPlayNothing) {
    EXPECT_EQ(audio->playEffect((dir / "missing.mp3").string()), 0);
    audio->playMusic((dir / "missing.mp3").string());
    EXPECT_FALSE(audio->isMusicPlaying());
    std::ofstream(dir / "junk.wav") << "not a sound";
    audio->preloadEffect((dir / "junk.wav").string());
    EXPECT_FALSE(audio->isCached((dir / "junk.wav").string()));
    EXPECT_EQ(audio->playEffect((dir / "junk.wav").string()), 0);
}

TEST_F(SdlAudioTest, InstalledEngineIsTheCurrentOne) {
    // Closes the fixture's own engine before install() opens another.
    audio.reset();
    ASSERT_TRUE(SdlAudio::install());
    EXPECT_NE(dynamic_cast<SdlAudio*>(&engine::AudioEngine::instance()), nullptr);
    engine::AudioEngine::setInstance(nullptr);
    EXPECT_NE(dynamic_cast<engine::NullAudioEngine*>(&engine::AudioEngine::instance()), nullptr);
}

// No device: open() answers null and the silent engine stays the current one.
TEST(SdlAudioNoDevice, FallsBackToTheNullEngine) {
    const char* was = std::getenv("SDL_AUDIODRIVER");
    // The text is copied because setenv() may invalidate the pointer from getenv(). Afterwards
    // `was` serves only as a null test, which tells an unset variable from an empty one when the
    // environment is restored for later tests.
    const std::string saved = was ? was : "";
    setenv("SDL_AUDIODRIVER", "no_such_driver", 1);
    engine::AudioEngine::setInstance(nullptr);
    EXPECT_EQ(SdlAudio::open(), nullptr);
    EXPECT_FALSE(SdlAudio::install());
    EXPECT_NE(dynamic_cast<engine::NullAudioEngine*>(&engine::AudioEngine::instance()), nullptr);
    if (was) {
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    } else {
        unsetenv("SDL_AUDIODRIVER");
    }
}

}  // namespace
