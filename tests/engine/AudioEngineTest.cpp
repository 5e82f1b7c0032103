/*
 * Checks the headless audio engine through the static AudioEngine access point, reading back what
 * it recorded. The fixture installs a NullAudioEngine and keeps its own pointer to it, so a test
 * acts through AudioEngine::instance() and inspects the same object through audio. Sound names
 * resolve against a temporary directory of stub files, which lets a missing sound be told from a
 * present one. The engine and the file search paths are process-wide, so both are set before each
 * test and put back after it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ResourceTestSupport.h"
#include "engine/AudioEngine.h"
#include "engine/FileUtils.h"

namespace {

using engine::AudioEngine;
using engine::NullAudioEngine;
using Op = NullAudioEngine::Op;

// TearDown runs before the members are destroyed, so the static engine and the search paths are
// let go while audio and dir still exist.
class AudioEngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FileUtils::instance().reset();
        engine::FileUtils::instance().setSearchPaths({dir.path()});
        // Three bytes are enough, since these tests need the files to be found, not decoded. Names
        // left out, such as none.mp3 and m_c.mp3, serve as the missing sounds.
        for (const char* f : {"sound/game_background.mp3", "sound/pass1.mp3", "sound/bomb.mp3"})
            dir.write(f, "ID3");
        AudioEngine::setInstance(audio);
    }
    void TearDown() override {
        AudioEngine::setInstance(nullptr);
        engine::FileUtils::instance().reset();
    }
    test::TempDir dir;
    std::shared_ptr<NullAudioEngine> audio = std::make_shared<NullAudioEngine>();
};

TEST_F(AudioEngineTest, TheCurrentEngineIsTheInstalledOneOrAFreshNullEngine) {
    EXPECT_EQ(&AudioEngine::instance(), audio.get());
    AudioEngine::instance().playEffect("sound/bomb.mp3");
    EXPECT_EQ(audio->calls().size(), 1u);
    AudioEngine::setInstance(nullptr);
    auto* fresh = dynamic_cast<NullAudioEngine*>(&AudioEngine::instance());
    ASSERT_NE(fresh, nullptr);
    // The fixture still owns the first engine, so its address can't be reused and a different
    // pointer does mean a different object.
    EXPECT_NE(fresh, audio.get());
    EXPECT_TRUE(fresh->calls().empty());
}

TEST_F(AudioEngineTest, MusicStartsPausesResumesAndStops) {
    auto& a = AudioEngine::instance();
    EXPECT_FALSE(a.isMusicPlaying());
    a.playMusic("sound/game_background.mp3", true);
    EXPECT_TRUE(a.isMusicPlaying());
    EXPECT_TRUE(audio->isMusicLooping());
    EXPECT_EQ(audio->musicPath(), dir.sub("sound/game_background.mp3"));
    a.pauseMusic();
    EXPECT_FALSE(a.isMusicPlaying());
    EXPECT_TRUE(audio->isMusicPaused());
    a.resumeMusic();
    EXPECT_TRUE(a.isMusicPlaying());
    {
        // A missing music is logged; the one playing goes on.
        test::LogCapture log;
        a.playMusic("sound/none.mp3");
        EXPECT_EQ(log.errorsMentioning("none.mp3"), 1u);
    }
    EXPECT_TRUE(a.isMusicPlaying());
    EXPECT_EQ(audio->musicPath(), dir.sub("sound/game_background.mp3"));
    // The failed request is recorded too, with an empty full path marking that no file was found.
    EXPECT_EQ(audio->calls().back().fullPath, "");
    a.stopMusic();
    EXPECT_FALSE(a.isMusicPlaying());
    EXPECT_FALSE(audio->isMusicPaused());
    a.resumeMusic();  // nothing to resume
    EXPECT_FALSE(a.isMusicPlaying());
}

TEST_F(AudioEngineTest, VolumesAreKeptWithinZeroAndOne) {
    // Each pair is the value set and the value expected back. Out-of-range input goes to the
    // nearer end (-0.5 to 0, 2 to 1, infinity to 1), and NaN, which has no nearer end, becomes 0.
    // The expected values are exact in float, so plain equality works.
    struct Case {
        float in, out;
    } cases[] = {{0.5f, 0.5f}, {0.f, 0.f}, {1.f, 1.f}, {-0.5f, 0.f}, {2.f, 1.f}, {NAN, 0.f}, {INFINITY, 1.f}};
    auto& a = AudioEngine::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        a.setMusicVolume(c.in);
        a.setEffectsVolume(c.in);
        EXPECT_EQ(a.getMusicVolume(), c.out);
        EXPECT_EQ(a.getEffectsVolume(), c.out);
        EXPECT_EQ(audio->calls().back().op, Op::SetEffectsVolume);
        // The record holds the volume after limiting: setting 2 is logged as 1.
        EXPECT_EQ(audio->calls().back().volume, c.out);
    }
}

TEST_F(AudioEngineTest, EffectsGetIdsAndARecordOfWhatWasAskedFor) {
    auto& a = AudioEngine::instance();
    test::LogCapture log;
    int pass = a.playEffect("sound/pass1.mp3");
    int loop = a.playEffect("sound/bomb.mp3", true);
    int missing = a.playEffect("sound/m_c.mp3");
    // A second request for the same missing file: it is recorded again below, but the error is
    // logged once for both.
    a.playEffect("sound/m_c.mp3");
    EXPECT_GT(pass, 0);
    EXPECT_GT(loop, 0);
    EXPECT_NE(pass, loop);
    // Zero is the id of an effect that couldn't start, so real ids are above it.
    EXPECT_EQ(missing, 0);
    EXPECT_EQ(log.errorsMentioning("m_c.mp3"), 1u);
    EXPECT_EQ(audio->effectsRequested(), (std::vector<std::string>{"sound/pass1.mp3", "sound/bomb.mp3",
                                                                   "sound/m_c.mp3", "sound/m_c.mp3"}));
    EXPECT_EQ(audio->loopingEffects(), std::set<int>{loop});
    a.stopEffect(pass);
    EXPECT_EQ(audio->loopingEffects(), std::set<int>{loop});
    a.stopAllEffects();
    EXPECT_TRUE(audio->loopingEffects().empty());

    a.preloadEffect("sound/bomb.mp3");
    // Preloads are kept by resolved path, whereas effectsRequested() returns names as the caller
    // gave them.
    EXPECT_EQ(audio->preloadedEffects(), std::set<std::string>{dir.sub("sound/bomb.mp3")});
    a.unloadEffect("sound/bomb.mp3");
    EXPECT_TRUE(audio->preloadedEffects().empty());
}

// A long headless run makes sound calls for ever: the record keeps the latest ones only, and a
// reader that asks for what came since its last look gets what is still kept.
TEST_F(AudioEngineTest, TheRecordKeepsTheLatestCallsAndTellsWhatCameSince) {
    auto& a = AudioEngine::instance();
    const std::size_t limit = NullAudioEngine::kRecordLimit;
    // The reader's position, passed by reference: callsSince() moves it to the engine's total call
    // count, so an immediate second read is empty.
    std::uint64_t seen = 0;
    a.playEffect("sound/pass1.mp3");
    auto first = audio->callsSince(seen);
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].path, "sound/pass1.mp3");
    EXPECT_EQ(seen, 1u);
    EXPECT_TRUE(audio->callsSince(seen).empty());

    // Past the limit: the oldest go, the count goes on.
    for (std::size_t i = 0; i < limit + 9; ++i) a.setMusicVolume(float(i % 2));
    a.playEffect("sound/bomb.mp3");
    EXPECT_EQ(audio->calls().size(), limit);
    // One effect, limit + 9 volume changes and one more effect make limit + 11 calls. The first 11
    // have been dropped, the pass1 effect among them, so effectsRequested() lists the bomb alone.
    EXPECT_EQ(audio->callCount(), limit + 11);
    EXPECT_EQ(audio->calls().back().path, "sound/bomb.mp3");
    EXPECT_EQ(audio->effectsRequested(), std::vector<std::string>{"sound/bomb.mp3"});
    auto since = audio->callsSince(seen);
    // With seen at 1, limit + 10 calls are unread, but 10 of those are already gone.
    EXPECT_EQ(since.size(), limit);  // the calls made since that are still kept
    EXPECT_EQ(since.back().path, "sound/bomb.mp3");
    EXPECT_EQ(seen, limit + 11);

    // Three more, read by one that had seen all before them.
    a.stopMusic();
    a.playEffect("sound/pass1.mp3");
    a.stopAllEffects();
    since = audio->callsSince(seen);
    ASSERT_EQ(since.size(), 3u);
    EXPECT_EQ(since[0].op, Op::StopMusic);
    EXPECT_EQ(since[1].path, "sound/pass1.mp3");
    EXPECT_EQ(since[2].op, Op::StopAllEffects);

    // A count from an engine that made more calls: this one is read from its start.
    auto fresh = std::make_shared<NullAudioEngine>();
    fresh->playEffect("sound/bomb.mp3");
    // The position is limit + 14 here, far past the single call fresh has made. Reading from the
    // start also pulls it back to 1, so later reads stay in step with the new engine.
    std::uint64_t other = seen;
    since = fresh->callsSince(other);
    ASSERT_EQ(since.size(), 1u);
    EXPECT_EQ(other, 1u);
}

}  // namespace
