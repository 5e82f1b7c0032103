/*
 * Tests skeleton files from text to pose: parsing and its error messages, evaluating bones and
 * slots at a given time, and caching loaded data. Parsing and pose tests work on plain values,
 * either from short JSON strings or from one fixture file. The cache tests go through shared
 * singletons, which are reset around each test. Asynchronous loads finish in two stages,
 * background work and then a drain of the main queue, and the tests step through these by hand.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ResourceTestSupport.h"
#include "engine/FileUtils.h"
#include "engine/SkeletonCache.h"
#include "engine/SkeletonData.h"

namespace {

using engine::SkeletonCache;
using engine::SkeletonData;
using engine::SkeletonPose;
using engine::Vec2;

// The full path serves twice: to read the file directly, and to check that the cache finds an
// entry that was loaded by its relative path.
const std::string kFixture = std::string(TUK_TEST_DATA) + "/animation/lodingMatchTable.json";

SkeletonData fixture() {
    std::string json;
    // A failed read is recorded here but doesn't stop the helper, so the parser would then throw
    // on the empty text.
    EXPECT_TRUE(engine::readWholeFile(kFixture, json));
    return engine::parseSkeletonData(json, "fallback");
}

// The label is printed on failure, since a line number inside this helper wouldn't tell which
// point was wrong.
void expectNear(Vec2 got, Vec2 want, const char* what) {
    EXPECT_NEAR(got.x, want.x, 1e-3) << what;
    EXPECT_NEAR(got.y, want.y, 1e-3) << what;
}

TEST(SkeletonData, ParsesBonesSlotsAndAnimationsInFileOrder) {
    SkeletonData d = fixture();
    EXPECT_EQ(d.name, "lodingMatchTable");
    ASSERT_EQ(d.bones.size(), 5u);
    // A parent is stored as an index into the bone list, with -1 for a root.
    EXPECT_EQ(d.bones[0].parent, -1);
    EXPECT_EQ(d.bones[1].parent, 0);
    EXPECT_EQ(d.bones[1].length, 60);
    EXPECT_EQ(d.bones[4].scaleX, 0.5f);
    EXPECT_EQ(d.bones[2].scaleY, 1.f);  // default
    ASSERT_EQ(d.slots.size(), 4u);
    EXPECT_EQ(d.slots[0].bone, 1);
    EXPECT_EQ(d.slots[2].color.a, 0);
    EXPECT_EQ(d.slots[3].attachment, "");
    // Index 0 is the first animation of the file: players start "movement 0".
    ASSERT_EQ(d.animations.size(), 2u);
    EXPECT_EQ(d.animations[0].name, "loading");
    EXPECT_EQ(d.findAnimation("found"), 1);
    EXPECT_TRUE(d.animations[0].loop);
    EXPECT_FALSE(d.animations[1].loop);
    EXPECT_FLOAT_EQ(d.animations[0].duration, 1.2f);
    // The file gives this animation no duration of its own, so the time of its latest key is used.
    EXPECT_FLOAT_EQ(d.animations[1].duration, 0.5f);  // from its last key
    // Without a name in the file the caller's name is used.
    EXPECT_EQ(engine::parseSkeletonData(R"({"bones":[{"name":"b"}]})", "fromFile").name, "fromFile");
}

TEST(SkeletonData, InvalidFilesAreRejectedNamingTheFault) {
    // The rest argument is pasted straight after the bones array, so it has to begin with its own
    // comma.
    auto doc = [](const std::string& bones, const std::string& rest = "") {
        return "{\"bones\":[" + bones + "]" + rest + "}";
    };
    // Two valid bones and, in the anim helper, one valid slot make up the sound part of a
    // document, leaving the fault under test as the sole reason for rejection.
    const std::string two = R"({"name":"a"},{"name":"b","parent":"a"})";
    auto anim = [&](const std::string& body) {
        return doc(two, R"(,"slots":[{"name":"s","bone":"b"}],"animations":[)" + body + "]");
    };
    // Each reason is a fragment of the expected message. A document rejected for some other fault
    // therefore still fails its case.
    struct Case {
        const char* what;
        std::string json;
        const char* reason;
    } cases[] = {
        {"not json", "{bones:", "not valid JSON"},
        {"array document", "[]", "not an object"},
        {"no bones", "{}", "non-empty array"},
        {"unnamed bone", doc("{}"), "missing \"name\""},
        {"unknown parent", doc(R"({"name":"a","parent":"ghost"})"), "unknown parent \"ghost\""},
        {"parent listed later", doc(R"({"name":"b","parent":"a"},{"name":"a"})"), "unknown parent \"a\""},
        {"own parent", doc(R"({"name":"a","parent":"a"})"), "unknown parent"},
        {"duplicate bone", doc(R"({"name":"a"},{"name":"a"})"), "duplicate bone"},
        {"text for a number", doc(R"({"name":"a","x":"3"})"), "\"x\" is not a number"},
        {"negative length", doc(R"({"name":"a","length":-1})"), "negative length"},
        {"slot on no bone", doc(two, R"(,"slots":[{"name":"s","bone":"c"}])"), "unknown bone \"c\""},
        {"colour channel", doc(two, R"(,"slots":[{"name":"s","bone":"a","color":[0,0,0,256]}])"), "0 to 255"},
        {"colour length", doc(two, R"(,"slots":[{"name":"s","bone":"a","color":[0,0,0]}])"), "[r, g, b, a]"},
        {"animations object", doc(two, R"(,"animations":{"x":{}})"), "is an array"},
        {"unnamed animation", anim("{}"), "missing \"name\""},
        {"duplicate animation", anim(R"({"name":"x"},{"name":"x"})"), "duplicate name"},
        {"timeline of no bone", anim(R"({"name":"x","bones":{"c":{}}})"), "no such bone"},
        {"timeline of no slot", anim(R"({"name":"x","slots":{"t":{}}})"), "no such slot"},
        {"unknown bone timeline", anim(R"({"name":"x","bones":{"a":{"rotation":[]}}})"),
         "unknown bone timeline"},
        {"unknown slot timeline", anim(R"({"name":"x","slots":{"s":{"alpha":[]}}})"),
         "unknown slot timeline"},
        {"key without time", anim(R"({"name":"x","bones":{"a":{"rotate":[{"angle":1}]}}})"),
         "missing \"time\""},
        {"negative time", anim(R"({"name":"x","bones":{"a":{"rotate":[{"time":-0.1}]}}})"), "negative"},
        {"times out of order", anim(R"({"name":"x","bones":{"b":{"scale":[{"time":0.5},{"time":0.2}]}}})"),
         "does not come after"},
        {"repeated time", anim(R"({"name":"x","slots":{"s":{"attachment":[{"time":0.5},{"time":0.5}]}}})"),
         "does not come after"},
        {"duration too short",
         anim(R"({"name":"x","duration":0.4,"bones":{"a":{"translate":[{"time":0.5}]}}})"),
         "ends before its last key"},
        {"unknown curve", anim(R"({"name":"x","bones":{"a":{"rotate":[{"time":0,"curve":"bezier"}]}}})"),
         "neither linear nor stepped"},
        {"colour key without colour", anim(R"({"name":"x","slots":{"s":{"color":[{"time":0}]}}})"),
         "missing \"color\""},
        {"huge number", doc(R"({"name":"a","y":1e300})"), "out of range"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            // A return from this call means that the bad document was accepted, which the next
            // line reports. An exception of another type isn't caught here and fails the test as
            // well.
            engine::parseSkeletonData(c.json);
            ADD_FAILURE() << "accepted";
        } catch (const engine::SkeletonFormatError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
}

TEST(SkeletonPose, ChildBonesFollowTheirParentsTransform) {
    // A arm of two bones: the shoulder at (10, 0) turned a quarter left, the hand 5 along it.
    auto d = engine::parseSkeletonData(R"({"bones":[
        {"name":"shoulder","x":10,"rotation":90,"scaleX":2},
        {"name":"hand","parent":"shoulder","x":5,"rotation":-90}]})");
    // The animation index -1 asks for the setup pose. The shoulder maps its x axis to (0, 2) and
    // its y axis to (-1, 0), so the hand's offset of 5 becomes (10, 0) + 5 * (0, 2) = (10, 10).
    auto pose = engine::evaluatePose(d, -1, 0);
    expectNear(pose.bones[0].world.apply({0, 0}), {10, 0}, "shoulder origin");
    // The shoulder's x axis points up and is doubled: the hand sits 10 above it.
    expectNear(pose.bones[1].world.apply({0, 0}), {10, 10}, "hand origin");
    // The hand is turned back level, but still in the shoulder's scaled space (x scaled by 2,
    // which now lies along world y).
    expectNear(pose.bones[1].world.apply({1, 0}), {11, 10}, "hand x axis");
    // Turned by -90 degrees, the hand's y axis lies along the shoulder's x axis, which maps to (0,
    // 2), hence (10, 12). Its x axis misses the doubling and moves the point by just 1.
    expectNear(pose.bones[1].world.apply({0, 1}), {10, 12}, "hand y axis");
}

TEST(SkeletonPose, KeysAreInterpolatedHeldAndClamped) {
    SkeletonData d = fixture();
    const int loading = 0;
    // The values are linear between keys. The ring turns -300 degrees a second, so 0.5 s gives
    // -150. The scale of dot1 climbs from 1 to 2 in 0.6 s, so 0.5 s gives 1 + 0.5 / 0.6 = 1.8333.
    // Alpha is rounded: a quarter of 255 is 63.75 and becomes 64, three quarters is 191.25 and
    // becomes 191.
    struct Case {
        float t;
        float spinner;  // world rotation of the ring, degrees
        float dot1Scale;
        uint8_t dot2Alpha;
        bool dot3Visible;
    } cases[] = {
        {0.0f, 0, 1, 0, false},        // dot3 shows no image until its first key
        {0.3f, -90, 1.5f, 64, false},  // halfway up dot1's scale; dot2 a quarter in
        {0.5f, -150, 1.8333f, 191, true}, {0.6f, -180, 2, 255, true},  // stepped key: held from here on
        {1.0f, -300, 2, 255, false},                                   // null attachment hides dot3 again
        {5.0f, -360, 2, 255, false},                                   // past the end: the last pose
        {-1.f, 0, 1, 0, false},                                        // before the start: the first
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        SkeletonPose p = engine::evaluatePose(d, loading, c.t);
        // Bones are looked up by name but slots by fixed index, so reordering the fixture's slots
        // would break the checks below.
        const auto& ring = p.bones[size_t(d.findBone("spinner"))];
        EXPECT_NEAR(ring.rotation, c.spinner, 1e-3);
        const auto& dot1 = p.bones[size_t(d.findBone("dot1"))];
        EXPECT_NEAR(dot1.scaleX, c.dot1Scale, 1e-3);
        EXPECT_NEAR(dot1.scaleY, c.dot1Scale, 1e-3);
        EXPECT_EQ(p.slots[2].color.a, c.dot2Alpha);
        // A slot with an image still counts as hidden while its alpha is 0. The next slot is
        // hidden in another way, by having no attachment.
        EXPECT_EQ(p.slots[2].visible, c.dot2Alpha > 0);
        EXPECT_EQ(p.slots[3].visible, c.dot3Visible);
        EXPECT_TRUE(p.slots[0].visible);
        EXPECT_EQ(p.slots[0].attachment, "match_ring.png");
    }
    // The ring's far end (its bone is 60 long) sweeps round the spinner's origin at (0, 20).
    SkeletonPose quarter = engine::evaluatePose(d, loading, 0.3f);
    // At -90 degrees the 60 long bone points straight down from (0, 20), which puts its tip at 20
    // - 60 = -40.
    expectNear(quarter.bones[1].world.apply({60, 0}), {0, -40}, "ring tip at a quarter turn");
    // Translation moves the whole tree; dot3 keeps its own half scale.
    SkeletonPose found = engine::evaluatePose(d, d.findAnimation("found"), 0.25f);
    // The half scale turns the local offset of 2 into 1, so the bone's own origin is at (40, -10)
    // and the point one further along.
    expectNear(found.bones[4].world.apply({2, 0}), {41, -10}, "dot3 after root moved up 50");
}

TEST(SkeletonPose, LocalTimeWrapsWhenLoopingAndHoldsOtherwise) {
    SkeletonData::Animation a;
    a.duration = 1.2f;
    EXPECT_NEAR(a.localTime(0.5f, true), 0.5f, 1e-6);
    // One full turn is taken off: 1.5 - 1.2 = 0.3.
    EXPECT_NEAR(a.localTime(1.5f, true), 0.3f, 1e-5);
    EXPECT_NEAR(a.localTime(1.5f, false), 1.2f, 1e-6);
    // Negative time is clamped to the start even when looping; wrapping it would have given 0.4.
    EXPECT_EQ(a.localTime(-2.f, true), 0.f);
    a.duration = 0;
    // A movement of zero length has nothing to wrap around, so its local time stays 0 whatever
    // time is passed in.
    EXPECT_EQ(a.localTime(3.f, true), 0.f);
}

class SkeletonCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FileUtils::instance().reset();
        // With both folders on the search path, relative names reach the files a test writes as
        // well as the fixture. The setting has to follow the reset.
        engine::FileUtils::instance().setSearchPaths({dir.path(), TUK_TEST_DATA});
        SkeletonCache::instance().removeAll();
    }
    void TearDown() override {
        // Outstanding loads are finished before the cache is emptied, since a late completion
        // would put its data back for the next test to find.
        test::pumpLoads();
        SkeletonCache::instance().removeAll();
        engine::FileUtils::instance().reset();
    }
    // As a member, the folder exists before SetUp asks for its path and lasts until TearDown is
    // done.
    test::TempDir dir;
};

TEST_F(SkeletonCacheTest, LoadsOnceAndFindsByPathOrName) {
    auto& cache = SkeletonCache::instance();
    auto data = cache.load("animation/lodingMatchTable.json");
    ASSERT_TRUE(data);
    // Comparing shared pointers compares addresses, so this shows that the second load returned
    // the same object and did not parse the file again.
    EXPECT_EQ(cache.load("animation/lodingMatchTable.json"), data);
    // The entry was loaded by relative path and is found by full path, so both must lead to the
    // same key.
    EXPECT_EQ(cache.get(kFixture), data);
    EXPECT_EQ(cache.findByName("lodingMatchTable"), data);
    EXPECT_EQ(cache.findByName("other"), nullptr);
    EXPECT_TRUE(cache.remove("animation/lodingMatchTable.json"));
    // The second removal finds nothing and says so by returning false.
    EXPECT_FALSE(cache.remove("animation/lodingMatchTable.json"));
    EXPECT_EQ(cache.get("animation/lodingMatchTable.json"), nullptr);
    // Whoever still holds the data keeps it.
    EXPECT_EQ(data->bones.size(), 5u);
}

TEST_F(SkeletonCacheTest, MissingAndMalformedFilesAreLoggedAndGiveNull) {
    // This is valid JSON with an unknown parent, so the load gets past reading the file and fails
    // on its content.
    dir.write("animation/broken.json", R"({"bones":[{"name":"a","parent":"z"}]})");
    test::LogCapture log;
    auto& cache = SkeletonCache::instance();
    EXPECT_EQ(cache.load("animation/none.json"), nullptr);
    EXPECT_EQ(cache.load("animation/broken.json"), nullptr);
    EXPECT_EQ(log.errorsMentioning("none.json"), 1u);
    EXPECT_EQ(log.errorsMentioning("unknown parent"), 1u);
    // Failures are not remembered as entries, so the cache stays empty.
    EXPECT_EQ(cache.size(), 0u);
}

TEST_F(SkeletonCacheTest, AnAsyncLoadCompletesOnALaterDrainOnTheMainThread) {
    dir.write("animation/broken.json", "{");
    auto& cache = SkeletonCache::instance();
    int calls = 0;
    // The broken pointer starts out non-null, so finding it null at the end proves that its
    // callback ran and was handed null.
    std::shared_ptr<const SkeletonData> got, broken = std::make_shared<SkeletonData>();
    std::thread::id thread;
    cache.loadAsync("animation/lodingMatchTable.json", [&](std::shared_ptr<const SkeletonData> d) {
        ++calls;
        got = std::move(d);
        thread = std::this_thread::get_id();
    });
    cache.loadAsync("animation/broken.json",
                    [&](std::shared_ptr<const SkeletonData> d) { broken = std::move(d); });
    // The background work is over after this wait, but nothing has been delivered yet: callbacks
    // and cache entries both wait for the drain.
    engine::BackgroundLoader::instance().waitIdle();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(cache.size(), 0u);
    {
        // The capture starts after the background work has ended, so the error it sees must be
        // logged during the drain.
        test::LogCapture log;
        engine::MainQueue::instance().drain();
        EXPECT_EQ(log.errorsMentioning("broken.json"), 1u);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(thread, std::this_thread::get_id());
    ASSERT_TRUE(got);
    EXPECT_EQ(cache.get("animation/lodingMatchTable.json"), got);
    EXPECT_EQ(broken, nullptr);

    std::shared_ptr<const SkeletonData> again;
    // The data is already cached, yet the callback still waits for a drain. Callers can rely on it
    // not running inside loadAsync itself.
    cache.loadAsync("animation/lodingMatchTable.json",
                    [&](std::shared_ptr<const SkeletonData> d) { again = d; });
    EXPECT_EQ(again, nullptr);
    engine::MainQueue::instance().drain();
    EXPECT_EQ(again, got);
}

}  // namespace
