/*
 * Exercises the sprite frame cache end to end, from plist text to frames placed on a texture.
 * Small string builders assemble sheets, which are either written to a temp folder and loaded
 * through the cache or handed straight to the parser when the error text matters. The frame cache,
 * texture cache and file utilities are process-wide singletons, so the fixture clears them around
 * every test. Asynchronous loads finish only when the test pumps them, which lets a test look at
 * the state before and after completion.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ResourceTestSupport.h"
#include "engine/FileUtils.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"

namespace {

using engine::Rect;
using engine::Size;
using engine::SpriteFrameCache;
using engine::Vec2;

// Both arguments are pasted in unescaped, so a caller can pass broken XML on purpose. The metadata
// lands beside the frames dict, not inside it, and must therefore bring its own key, or be empty
// for a sheet without metadata.
std::string plist(const std::string& frames, const std::string& metadata) {
    return "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>frames</key><dict>" + frames +
           "</dict>" + metadata + "</dict></plist>";
}

// The default texture name matches the image that SetUp writes to s/, so a sheet using it has to
// be written to s/ as well.
std::string meta(int format, const std::string& texture = "t.png") {
    return "<key>metadata</key><dict><key>format</key><integer>" + std::to_string(format) +
           "</integer><key>textureFileName</key><string>" + texture + "</string></dict>";
}

class SpriteFrameCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Whatever an earlier test in this process left in the singletons goes before the search
        // paths are set.
        reset();
        // Sheets written by a test are found in the temp folder; sheets/cards.plist, which no test
        // here writes, comes from the test data folder.
        engine::FileUtils::instance().setSearchPaths({dir.path(), TUK_TEST_DATA});
        // The 40 x 20 size is what the bounds test below counts on.
        dir.write("s/t.png", test::makePng(40, 20));
    }
    void TearDown() override {
        // Loads still in flight are completed before the caches are cleared; one finishing
        // afterwards could put frames or textures into the singletons the next test starts with.
        test::pumpLoads();
        reset();
    }
    static void reset() {
        engine::FileUtils::instance().reset();
        SpriteFrameCache::instance().removeAll();
        engine::TextureCache::instance().removeAllTextures();
    }
    // gtest builds a new fixture object for each test, so every test writes into its own folder
    // member.
    test::TempDir dir;
};

TEST_F(SpriteFrameCacheTest, ASheetAddsItsFramesOnItsTexture) {
    auto& cache = SpriteFrameCache::instance();
    ASSERT_TRUE(cache.addSpriteFramesWithFile("sheets/cards.plist"));
    EXPECT_TRUE(cache.isSpriteFramesWithFileLoaded("sheets/cards.plist"));
    EXPECT_EQ(cache.frameCount(), 3u);

    auto card = cache.getSpriteFrameByName("card_41.png");
    auto back = cache.getSpriteFrameByName("card_back.png");
    auto flag = cache.getSpriteFrameByName("flag_big.png");
    // Stops the test here if a frame is absent, since the lines below dereference all three.
    ASSERT_TRUE(card && back && flag);
    EXPECT_EQ(card->rect, Rect(0, 0, 16, 32));
    EXPECT_FALSE(card->rotated);
    // The rectangle keeps the unrotated size. Turned on its side, 32 x 16 covers 16 x 32 pixels of
    // the texture, from x 16 to 32, right beside the card that ends at x 16.
    EXPECT_EQ(back->rect, Rect(16, 0, 32, 16));
    EXPECT_TRUE(back->rotated);
    EXPECT_EQ(flag->offset, Vec2(1, -2));
    EXPECT_EQ(flag->originalSize, Size(32, 32));
    // The texture is the one the texture cache holds for the sheet's folder.
    EXPECT_EQ(card->texture, engine::TextureCache::instance().getTextureForKey("sheets/cards.png"));
    EXPECT_EQ(card->texture->pixelsWide, 64);
    EXPECT_EQ(cache.getSpriteFrameByName("card_42.png"), nullptr);

    // Removing the sheet has to undo both effects of adding it: the loaded mark and all three
    // frames.
    cache.removeSpriteFramesFromFile("sheets/cards.plist");
    EXPECT_FALSE(cache.isSpriteFramesWithFileLoaded("sheets/cards.plist"));
    EXPECT_EQ(cache.frameCount(), 0u);
}

TEST_F(SpriteFrameCacheTest, EveryKnownFrameLayoutGivesTheSameFrame) {
    // Format 0 spells out each number under its own key, as integer or real. The original width is
    // given as -14 and expected as 14, so the sign has to be dropped.
    const std::string f0 =
        "<key>x</key><integer>2</integer><key>y</key><integer>3</integer><key>width</key><integer>10</"
        "integer>"
        "<key>height</key><real>12</real><key>offsetX</key><real>1.5</real><key>offsetY</key><integer>-1</"
        "integer>"
        "<key>originalWidth</key><integer>-14</integer><key>originalHeight</key><integer>16</integer>";
    // Formats 1 and 2 pack the numbers into brace strings. The spaces in the source size are
    // deliberate: they must not upset the parsing.
    const std::string f12 =
        "<key>frame</key><string>{{2,3},{10,12}}</string><key>offset</key><string>{1.5,-1}</string>"
        "<key>sourceSize</key><string>{ 14 , 16 }</string>";
    // Format 3 holds the same values under other key names, including the one for the rotation
    // flag.
    const std::string f3 =
        "<key>textureRect</key><string>{{2,3},{10,12}}</string><key>spriteOffset</key><string>{1.5,-1}</"
        "string>"
        "<key>spriteSourceSize</key><string>{14,16}</string><key>textureRotated</key><false/>";
    struct Case {
        const char* what;
        std::string frameKeys;
        std::string metadata;
    } cases[] = {{"format 0", f0, meta(0)},
                 {"format 1", f12, meta(1)},
                 {"format 2", f12 + "<key>rotated</key><false/>", meta(2)},
                 {"format 3", f3, meta(3)},
                 {"no metadata", f12, ""}};
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter moves on here, so the texture written below goes back by one: the fifth case
        // gets sheet4.plist and sheet4.png.
        std::string name = "s/sheet" + std::to_string(n++) + ".plist";
        // With no metadata the texture is the sheet's own name with .png.
        if (c.metadata.empty()) dir.write("s/sheet" + std::to_string(n - 1) + ".png", test::makePng(40, 20));
        dir.write(name, plist("<key>f.png</key><dict>" + c.frameKeys + "</dict>", c.metadata));
        auto& cache = SpriteFrameCache::instance();
        ASSERT_TRUE(cache.addSpriteFramesWithFile(name));
        auto f = cache.getSpriteFrameByName("f.png");
        ASSERT_TRUE(f);
        EXPECT_EQ(f->rect, Rect(2, 3, 10, 12));
        EXPECT_EQ(f->offset, Vec2(1.5f, -1));
        EXPECT_EQ(f->originalSize, Size(14, 16));
        // Every case uses the same frame name. Without this, a sheet that added nothing could pass
        // on the frame of the case before it.
        cache.removeAll();
    }
}

TEST_F(SpriteFrameCacheTest, MalformedSheetsAreRejectedWithTheReason) {
    // A complete, valid frame body, so that a case built on it fails only for the fault it adds.
    const std::string ok =
        "<key>frame</key><string>{{0,0},{4,4}}</string><key>offset</key><string>{0,0}</string>"
        "<key>sourceSize</key><string>{4,4}</string>";
    // The reason is a fragment of the expected message, which proves that the sheet failed at the
    // intended check and not at an earlier one.
    struct Case {
        const char* what;
        std::string xml;
        const char* reason;
    } cases[] = {
        {"not xml", "frames: none", "XML error"},
        {"unclosed", "<plist><dict><key>frames</key>", "XML error"},
        {"root array", "<plist><array/></plist>", "root is not a dict"},
        {"no frames", "<plist><dict><key>metadata</key><dict/></dict></plist>", "no \"frames\""},
        {"frames not dict", "<plist><dict><key>frames</key><string/></dict></plist>", "no \"frames\""},
        {"key without value", plist("<key>a.png</key>", ""), "has no value"},
        {"duplicate frame",
         plist("<key>a.png</key><dict>" + ok + "</dict><key>a.png</key><dict>" + ok + "</dict>", ""),
         "duplicate key"},
        {"short rect",
         plist("<key>a.png</key><dict><key>frame</key><string>{{0,0},{4}}</string></dict>", meta(2)),
         "is not {{x,y},{w,h}}"},
        {"text in rect",
         plist("<key>a.png</key><dict><key>frame</key><string>{{0,0},{4,x}}</string></dict>", meta(2)),
         "is not {{x,y},{w,h}}"},
        {"negative size",
         plist("<key>a.png</key><dict><key>frame</key><string>{{0,0},{-4,4}}</string>"
               "<key>offset</key><string>{0,0}</string></dict>",
               meta(2)),
         "negative size"},
        {"no offset",
         plist("<key>a.png</key><dict><key>frame</key><string>{{0,0},{4,4}}</string></dict>", meta(2)),
         "missing \"offset\""},
        {"rotated as text",
         plist("<key>a.png</key><dict>" + ok + "<key>rotated</key><string>yes</string></dict>", meta(2)),
         "not true or false"},
        {"format 7", plist("", meta(7)), "unsupported format"},
        {"bad integer", plist("", "<key>metadata</key><dict><key>format</key><integer>2x</integer></dict>"),
         "not an integer"},
        {"unknown element", plist("<key>a.png</key><dictionary/>", ""), "unknown element"},
        {"frame not dict", plist("<key>a.png</key><string/>", ""), "not a dict"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            engine::parseSpriteSheet(c.xml);
            // Reached only if the parser did not throw. It records a failure without leaving the
            // loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted";
        } catch (const engine::SpriteSheetError& e) {
            EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
        }
    }
    // Through the cache: logged, nothing added, not marked loaded.
    dir.write("s/bad.plist", cases[7].xml);
    test::LogCapture log;
    auto& cache = SpriteFrameCache::instance();
    EXPECT_FALSE(cache.addSpriteFramesWithFile("s/bad.plist"));
    EXPECT_FALSE(cache.isSpriteFramesWithFileLoaded("s/bad.plist"));
    EXPECT_EQ(log.errorsMentioning("bad.plist"), 1u);
    EXPECT_EQ(cache.frameCount(), 0u);
}

// Bounds are checked per frame against 40 x 20. "too_wide" ends at 1 + 40 = 41 and "too_low" at 10
// + 11 = 21. Turned, 10 x 30 becomes 30 x 10 and fits, while 30 x 10 becomes 10 x 30 and is too
// tall.
TEST_F(SpriteFrameCacheTest, FramesOutsideTheTextureAreRejectedOneByOne) {
    // The source size is zero in every frame, which the last check of this test relies on.
    auto frame = [](const char* name, const char* rect, bool rotated) {
        return std::string("<key>") + name + "</key><dict><key>frame</key><string>" + rect +
               "</string><key>offset</key><string>{0,0}</string><key>sourceSize</key><string>{0,0}</string>"
               "<key>rotated</key>" +
               (rotated ? "<true/>" : "<false/>") + "</dict>";
    };
    // The texture is 40 x 20; a rotated frame takes its rectangle turned on its side.
    dir.write(
        "s/edge.plist",
        plist(frame("whole", "{{0,0},{40,20}}", false) + frame("too_wide", "{{1,0},{40,20}}", false) +
                  frame("too_low", "{{0,10},{5,11}}", false) + frame("negative", "{{-1,0},{5,5}}", false) +
                  frame("turned_fits", "{{0,0},{10,30}}", true) +
                  frame("turned_too_tall", "{{0,0},{30,10}}", true),
              meta(2)));
    test::LogCapture log;
    auto& cache = SpriteFrameCache::instance();
    // Dropping some frames does not fail the sheet; the call still reports success.
    ASSERT_TRUE(cache.addSpriteFramesWithFile("s/edge.plist"));
    // One error for each dropped frame.
    EXPECT_EQ(log.errorsMentioning("outside"), 4u);
    for (const char* kept : {"whole", "turned_fits"}) EXPECT_TRUE(cache.getSpriteFrameByName(kept)) << kept;
    for (const char* dropped : {"too_wide", "too_low", "negative", "turned_too_tall"})
        EXPECT_FALSE(cache.getSpriteFrameByName(dropped)) << dropped;
    // Zero original size means untrimmed: the frame's own size.
    EXPECT_EQ(cache.getSpriteFrameByName("whole")->originalSize, Size(40, 20));
}

TEST_F(SpriteFrameCacheTest, ASheetMustNameAnExistingTextureInItsOwnFolder) {
    // A real image that "../secret.png" reaches from s/, so the refusal comes from the folder rule
    // and not from a missing file.
    dir.write("secret.png", test::makePng(4, 4));
    const std::string f =
        "<key>a</key><dict><key>frame</key><string>{{0,0},{1,1}}</string><key>offset</key>"
        "<string>{0,0}</string><key>sourceSize</key><string>{1,1}</string></dict>";
    // The first two names leave the sheet's folder, by a parent step and by an absolute path. The
    // third stays inside but has no file, and the log must name it.
    struct Case {
        const char* texture;
        const char* logged;
    } cases[] = {{"../secret.png", "must stay"}, {"/etc/hostname", "must stay"}, {"gone.png", "gone.png"}};
    auto& cache = SpriteFrameCache::instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.texture);
        dir.write("s/x.plist", plist(f, meta(2, c.texture)));
        // A new capture per case keeps the messages of one case from satisfying the next.
        test::LogCapture log;
        EXPECT_FALSE(cache.addSpriteFramesWithFile("s/x.plist"));
        EXPECT_GE(log.errorsMentioning(c.logged), 1u);
        EXPECT_EQ(cache.frameCount(), 0u);
    }
}

TEST_F(SpriteFrameCacheTest, RemovingASheetLeavesFramesThatAnotherSheetReplaced) {
    auto one = [](const char* name) {
        return std::string("<key>") + name +
               "</key><dict><key>frame</key><string>{{0,0},{2,2}}</string>"
               "<key>offset</key><string>{0,0}</string><key>sourceSize</key><string>{2,2}</string></dict>";
    };
    dir.write("s/a.plist", plist(one("shared") + one("only_a"), meta(2)));
    dir.write("s/b.plist", plist(one("shared"), meta(2)));
    auto& cache = SpriteFrameCache::instance();
    ASSERT_TRUE(cache.addSpriteFramesWithFile("s/a.plist"));
    // Loaded second, so its "shared" frame takes the place of the one from a.plist.
    ASSERT_TRUE(cache.addSpriteFramesWithFile("s/b.plist"));
    auto fromB = cache.getSpriteFrameByName("shared");
    cache.removeSpriteFramesFromFile("s/a.plist");
    // The same frame object must still be there: removal goes by which sheet a frame came from,
    // not by its name alone.
    EXPECT_EQ(cache.getSpriteFrameByName("shared"), fromB);
    EXPECT_FALSE(cache.getSpriteFrameByName("only_a"));
    EXPECT_TRUE(cache.isSpriteFramesWithFileLoaded("s/b.plist"));
}

TEST_F(SpriteFrameCacheTest, AnAsyncSheetIsAddedOnALaterTickOnTheMainThread) {
    auto& cache = SpriteFrameCache::instance();
    int calls = 0;
    // Each flag starts as the opposite of what is expected, so a callback that never runs fails
    // the test.
    bool ok = false, missingOk = true;
    std::thread::id thread;
    // The callbacks write to locals by reference, so they have to run before this test returns.
    cache.addSpriteFramesWithFileAsync("sheets/cards.plist", [&](bool result) {
        ++calls;
        ok = result;
        thread = std::this_thread::get_id();
    });
    cache.addSpriteFramesWithFileAsync("sheets/none.plist", [&](bool result) { missingOk = result; });
    // Neither the callback nor the loaded mark may come from inside the request itself.
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(cache.isSpriteFramesWithFileLoaded("sheets/cards.plist"));
    test::LogCapture log;
    EXPECT_GT(test::pumpLoads(), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(missingOk);
    EXPECT_EQ(thread, std::this_thread::get_id());
    EXPECT_TRUE(cache.isSpriteFramesWithFileLoaded("sheets/cards.plist"));
    EXPECT_TRUE(cache.getSpriteFrameByName("card_back.png"));

    // A malformed sheet fails through the callback too.
    dir.write("s/bad.plist", "<plist><dict>");
    bool badOk = true;
    cache.addSpriteFramesWithFileAsync("s/bad.plist", [&](bool result) { badOk = result; });
    test::pumpLoads();
    EXPECT_FALSE(badOk);
    // The capture was opened before the first pump, yet only the malformed sheet mentions this
    // name, and it must be logged once.
    EXPECT_EQ(log.errorsMentioning("bad.plist"), 1u);
}

}  // namespace
