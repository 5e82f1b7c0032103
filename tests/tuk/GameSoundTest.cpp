/*
 * These tests pin how a play becomes a sound: the type and card choose a path, the path must exist
 * in the resource folder, and the volumes come from stored percentages. The path tests call the
 * rule directly and need no engine. The others install a recording audio engine as the shared
 * instance, call the sound functions, then read back volumes, music state and requested effects.
 * The shared engine and the shared settings object outlive a single test, so the fixture resets
 * both before and after. Settings must be stored before ApplyVolumeSettings runs, because the
 * volumes are read at that call.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "ShellFixture.h"
#include "engine/AudioEngine.h"
#include "engine/FileUtils.h"
#include "engine/UserDefault.h"
#include "rules/GameShare.h"
#include "tuk/common/FuncEx.h"
#include "tuk/models/GameSound.h"

namespace {

using namespace tuk;
using engine::NullAudioEngine;
namespace Sound = tuk::GameSound;
namespace Share = tuk::GameShare;

// The type picks the file name's stem and, for singles and pairs, the card's low four bits become
// one hex digit. For example 0x3C & 0x0F is 12, written c, which gives "sound/m_c.mp3" for a
// single and would give "sound/m2_c.mp3" for a pair.
TEST(GameSoundPath, VoiceByTypeAndCard) {
    struct Case {
        // Both inputs are loosely typed Values so that a row can hold nil, text, a flag or NaN as
        // well as a number.
        Value type;
        Value card;
        const char* path;  // nullptr: no voice
        const char* why;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The rows at the edges of the number conversion: -4 ends in the bits 1100, so it names c, and
    // 0x3A + 0.75 is 58.75, cut to 58 or 0x3A, so it names a. A type gets no such leniency: 1.5 is
    // not cut to 1, and the text "1" is no type.
    const Case cases[] = {
        {Share::CARD_TYPE_SINGLE, 0x3C, "sound/m_c.mp3", "queen of hearts"},
        {Share::CARD_TYPE_SINGLE, 0x11, "sound/m_1.mp3", "ace of diamonds"},
        {Share::CARD_TYPE_SINGLE, 0x45, "sound/m_5.mp3", "the black five is a five"},
        {Share::CARD_TYPE_SINGLE, 0x2D, "sound/m_d.mp3", "king of clubs"},
        {Share::CARD_TYPE_SINGLE, 0x49, "sound/m_9.mp3", "the last decimal digit"},
        {Share::CARD_TYPE_SINGLE, 0x1B, "sound/m_b.mp3", "jack"},
        {Share::CARD_TYPE_DOUBLE, 0x1A, "sound/m2_a.mp3", "pair of tens"},
        {Share::CARD_TYPE_DOUBLE, 0x41, "sound/m2_1.mp3", "pair of aces"},
        {Share::CARD_TYPE_DOUBLE, 0x3D, "sound/m2_d.mp3", "pair of kings"},
        {Share::CARD_TYPE_SINGLE_STRAIGHT, 0x13, "sound/oneline.mp3", "sequence"},
        {Share::CARD_TYPE_DOUBLE_STRAIGHT, 0x13, "sound/doubleline.mp3", "sequence of pairs"},
        {Share::CARD_TYPE_SMALL_BOMB, 0x15, "sound/bomb.mp3", "three of a kind"},
        {Share::CARD_TYPE_BIG_BOMB, 0x15, "sound/bomb.mp3", "four of a kind"},
        {Share::CARD_TYPE_SINGLE_STRAIGHT, Value{}, "sound/oneline.mp3", "the card is not used"},
        {Share::CARD_TYPE_BIG_BOMB, "x", "sound/bomb.mp3", "the card is not used"},
        {Share::CARD_TYPE_NULL, 0x3C, nullptr, "a pass has no voice"},
        // Anything that is not a number counts as 0, and 0 names "m_0.mp3" like any other value
        // digit: the package has no such voice, so nothing is heard, but the path is the rule's.
        {Share::CARD_TYPE_SINGLE, Value{}, "sound/m_0.mp3", "no card counts as 0"},
        {Share::CARD_TYPE_SINGLE, "12", "sound/m_0.mp3", "a text is not a number: 0"},
        {Share::CARD_TYPE_DOUBLE, true, "sound/m2_0.mp3", "a flag is not a number: 0"},
        {Share::CARD_TYPE_SINGLE, nan, "sound/m_0.mp3", "NaN has no bits: 0"},
        {Share::CARD_TYPE_SINGLE, 0x00, "sound/m_0.mp3", "a face-down card: value 0"},
        {Share::CARD_TYPE_DOUBLE, 0x5E, "sound/m2_e.mp3", "value e: the low four bits as they are"},
        {Share::CARD_TYPE_SINGLE, 0x4F, "sound/m_f.mp3", "value f"},
        // Only the low four bits count, of any number.
        {Share::CARD_TYPE_SINGLE, 0x13C, "sound/m_c.mp3", "above a byte: its low four bits"},
        {Share::CARD_TYPE_SINGLE, -4, "sound/m_c.mp3", "negative: two's complement low bits"},
        {Share::CARD_TYPE_DOUBLE, 0x3A + 0.75, "sound/m2_a.mp3", "a fraction: its whole part"},
        {7, 0x13, nullptr, "no such type"},
        {1.5, 0x13, nullptr, "no such type"},
        {"1", 0x13, nullptr, "a type given as text"},
        {Value{}, 0x13, nullptr, "no type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const auto path = Sound::GetSoundPathByCard(c.type, c.card);
        if (c.path == nullptr) {
            // The streamed *path is evaluated only when the expectation fails, which is when path
            // holds a value.
            EXPECT_FALSE(path.has_value()) << *path;
        } else {
            // ASSERT leaves the test here, so the next line never dereferences an empty optional.
            // The remaining rows are then not run.
            ASSERT_TRUE(path.has_value());
            EXPECT_EQ(*path, c.path);
        }
    }
}

TEST(GameSoundPath, EveryVoiceAndEventSoundIsInThePackage) {
    namespace fs = std::filesystem;
    // Sound paths are relative, such as "sound/bomb.mp3", and are joined to this folder before the
    // file check.
    const fs::path res = TUK_RES_DIR;
    for (int rank = 1; rank <= 13; ++rank) {
        for (auto type : {Share::CARD_TYPE_SINGLE, Share::CARD_TYPE_DOUBLE}) {
            // Ranks 1 to 13 fit in the low four bits, so the cards run from 0x41 to 0x4D. One suit
            // is enough because the suit bits do not reach the path; with two types this checks 26
            // files.
            const auto path = Sound::GetSoundPathByCard(type, 0x40 | rank);
            ASSERT_TRUE(path.has_value());
            EXPECT_TRUE(fs::is_regular_file(res / *path)) << *path;
        }
    }
    // These constants go through GetSoundPath before the folder is put in front, unlike the card
    // voices, which arrive as finished paths.
    for (const char* f :
         {Sound::GAME_BACKGROUND, Sound::GAME_START, Sound::GAME_OUT_CARD, Sound::CARD_BLACK5,
          Sound::CARD_PASS_1, Sound::CARD_PASS_2, Sound::GAME_WIN, Sound::GAME_END, Sound::GAME_CLOSE,
          Sound::CARD_SINGLE_STRAIGHT, Sound::CARD_DOUBLE_STRAIGHT, Sound::CARD_BOMB})
        EXPECT_TRUE(fs::is_regular_file(res / Sound::GetSoundPath(f))) << f;
}

class GameSoundTest : public tuktest::ShellFixture {
protected:
    // The base set-up comes first. Dropping the settings object then makes the next access build a
    // new one, so values cached by an earlier test do not reach this one.
    void SetUp() override {
        ShellFixture::SetUp();
        engine::AudioEngine::setInstance(audio);
        engine::UserDefault::resetInstance();
    }
    // Undoes SetUp in reverse order. Without the nullptr the shared instance would still point to
    // this test's engine when the next test begins.
    void TearDown() override {
        engine::UserDefault::resetInstance();
        engine::AudioEngine::setInstance(nullptr);
        ShellFixture::TearDown();
    }
    // The test keeps its own handle to the engine it installs, which is how it reads what was
    // recorded. The framework builds a new fixture object for each test, so the recording starts
    // empty.
    std::shared_ptr<NullAudioEngine> audio = std::make_shared<NullAudioEngine>();
};

TEST_F(GameSoundTest, VolumesComeFromTheSettingsWithTheirDefaults) {
    struct Case {
        // nullopt means the key is never written, which is a different case from a stored 0:
        // absent music gives 0.5, a stored 0 gives silence.
        std::optional<nlohmann::json> bg, ef;
        float music, effects;
        const char* why;
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, 0.5f, 1.f, "both absent: half music, full effects"},
        {80, 30, 0.8f, 0.3f, "both set"},
        {0, 0, 0.f, 0.f, "0 silences its kind"},
        {100, std::nullopt, 1.f, 1.f, "music full, effects absent"},
        {150, -20, 1.f, 0.f, "percentages outside 0..100 are clamped"},
        {"loud", true, 0.5f, 1.f, "not a number: the defaults"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        // Each row gets its own place, settings0, settings1 and so on. Rows with absent keys
        // depend on this: in a shared place, the 80 and 30 of an earlier row would be read instead
        // of the defaults.
        engine::UserDefault settings((_tmp / ("settings" + std::to_string(n++))).string());
        // Stores the value with the setter that matches its JSON type, so text and flags really
        // are in the settings under a key meant for a number. A fractional number matches no
        // branch and would be left out silently.
        auto put = [&](const char* key, const std::optional<nlohmann::json>& v) {
            if (!v) return;
            if (v->is_number_integer())
                settings.setIntegerForKey(key, v->get<int>());
            else if (v->is_string())
                settings.setStringForKey(key, v->get<std::string>());
            else if (v->is_boolean())
                settings.setBoolForKey(key, v->get<bool>());
        };
        put(Sound::SOUND_BG_KEY, c.bg);
        put(Sound::SOUND_EF_KEY, c.ef);
        EXPECT_FLOAT_EQ(Sound::GetMusicVolume(settings), c.music);
        EXPECT_FLOAT_EQ(Sound::GetEffectsVolume(settings), c.effects);
        // Marker volumes that no row expects. If ApplyVolumeSettings left either one alone, the
        // checks below would fail.
        audio->setMusicVolume(0.123f);
        audio->setEffectsVolume(0.456f);
        Sound::ApplyVolumeSettings(settings, *audio);
        EXPECT_FLOAT_EQ(audio->getMusicVolume(), c.music);
        EXPECT_FLOAT_EQ(audio->getEffectsVolume(), c.effects);
    }
}

TEST_F(GameSoundTest, AppSettingsFileIsReadForTheVolumes) {
    // Written by the hall's settings page in an earlier run.
    auto& folder = engine::FileUtils::instance();
    {
        // This separate object stands for the earlier run. Its value has to be flushed to the file
        // before the shared settings are built from it.
        engine::UserDefault earlier(folder.writablePath());
        // The key is spelled out instead of using SOUND_BG_KEY, so renaming the stored key fails
        // here: the music would fall back to 0.5 instead of 25 / 100 = 0.25.
        earlier.setIntegerForKey("sound-bg", 25);
        ASSERT_TRUE(earlier.flush());
    }
    // Forces the call without arguments to read the file again through a new shared object. The
    // effects key was not written, hence the full 1.0 below.
    engine::UserDefault::resetInstance();
    Sound::ApplyVolumeSettings();
    EXPECT_FLOAT_EQ(audio->getMusicVolume(), 0.25f);
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 1.f);
}

TEST_F(GameSoundTest, OutCardSoundsOfPassesAndPlays) {
    struct Case {
        Value type, card;
        // Decides between the two pass sounds; the voices of real plays do not depend on it in
        // these rows.
        bool mine;
        std::vector<std::string> heard;
    };
    const Case cases[] = {
        {Share::CARD_TYPE_NULL, 0, true, {"sound/pass1.mp3"}},
        {Share::CARD_TYPE_NULL, 0, false, {"sound/pass2.mp3"}},
        {Share::CARD_TYPE_SINGLE, 0x3C, true, {"sound/m_c.mp3"}},
        {Share::CARD_TYPE_DOUBLE, 0x2A, false, {"sound/m2_a.mp3"}},
        {Share::CARD_TYPE_BIG_BOMB, 0x17, false, {"sound/bomb.mp3"}},
        // The voice the rule names for value 0 is not in the package: asked for, never heard.
        {Share::CARD_TYPE_SINGLE, 0x00, false, {"sound/m_0.mp3"}},
    };
    for (const Case& c : cases) {
        // The engine keeps adding to its record, so it is emptied before each row to leave the
        // calls of one play.
        audio->clearCalls();
        Sound::PlayOutCardSounds(c.type, c.card, c.mine);
        EXPECT_EQ(audio->effectsRequested(), c.heard) << tostring(c.type) << " " << tostring(c.card);
        // True when the expected file exists: a pass has its own sound even with card 0, while a
        // single with card 0 names the missing "m_0.mp3".
        const bool ranked = c.card.toNumber() != 0 || c.type.toNumber() == Share::CARD_TYPE_NULL;
        for (const auto& call : audio->calls()) {
            EXPECT_FALSE(call.loop);
            // The engine records a request even when the file is not found, and then leaves
            // fullPath empty. That separates what was asked for from what could be heard.
            EXPECT_EQ(call.fullPath.empty(), !ranked)
                << call.path << (ranked ? " is" : " is not") << " in the package";
        }
    }
}

TEST_F(GameSoundTest, BackgroundMusicLoopsUntilStopped) {
    Sound::PlayBackgroundMusic();
    EXPECT_TRUE(audio->isMusicPlaying());
    EXPECT_TRUE(audio->isMusicLooping());
    // Only the file name is compared, so the check does not depend on the folder the path was
    // resolved to.
    EXPECT_EQ(std::filesystem::path(audio->musicPath()).filename(), "game_background.mp3");
    // A positive id means the effect was started, here while the music is running.
    EXPECT_GT(Sound::PlayEffect(Sound::GAME_START), 0);
    Sound::StopBackgroundMusic();
    EXPECT_FALSE(audio->isMusicPlaying());
}

TEST_F(GameSoundTest, ModuleLoadsThroughTheRegistry) {
    auto first = requireEx<GameSoundModule>(GameSoundModule::KEY);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(requireEx<GameSoundModule>(GameSoundModule::KEY), first);
}

}  // namespace

// Muting lies over the settings without changing them: 40 gives 0.4 before and after, and 0 in
// between.
TEST_F(GameSoundTest, MuteSilencesBothAndGivesTheSettingsBack) {
    engine::UserDefault::instance().setIntegerForKey("sound-bg", 40);
    Sound::ApplyVolumeSettings();
    // The fixture does not reset the mute state, so the test makes sure of its start. From a muted
    // start the first toggle would unmute and every later check would be reversed. Two toggles
    // leave the state as it was found.
    ASSERT_FALSE(Sound::IsMuted());
    EXPECT_TRUE(Sound::ToggleMute());
    EXPECT_FLOAT_EQ(audio->getMusicVolume(), 0.f);
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 0.f);
    // The next table applies the settings again: still silent while muted.
    Sound::ApplyVolumeSettings();
    EXPECT_FLOAT_EQ(audio->getMusicVolume(), 0.f);
    EXPECT_FALSE(Sound::ToggleMute());
    EXPECT_FLOAT_EQ(audio->getMusicVolume(), 0.4f);
    EXPECT_FLOAT_EQ(audio->getEffectsVolume(), 1.f);
    // The fallback of 0 differs from 40, so a lost key would also be noticed.
    EXPECT_EQ(engine::UserDefault::instance().getIntegerForKey("sound-bg", 0), 40)
        << "muting keeps the settings";
}
