/*
 * Checks the PNG header parser on bytes patched in memory, and the texture cache on image files in
 * a temp folder. An asynchronous load is worked on in the background, but its callback and its
 * cache entry appear only when the main thread drains the main queue. Tests therefore wait for the
 * loader, then drain, and look at the state in between. The loader, queue, cache and file
 * utilities are shared by the whole process, so the fixture brings them to rest around each test.
 */
#include <gtest/gtest.h>

#include <thread>

#include "ResourceTestSupport.h"
#include "engine/BackgroundLoader.h"
#include "engine/FileUtils.h"
#include "engine/MainQueue.h"
#include "engine/TextureCache.h"

namespace {

using engine::TextureCache;

// Rewrites the IHDR CRC so a test can reach the checks that come after it.
std::string withIhdrCrc(std::string png) {
    // The checksum covers the chunk type and its 13 data bytes, offsets 12 to 28, and is stored
    // right after them at 29 to 32.
    const uint32_t c = test::pngCrc(png, 12, 29);
    // Most significant byte first: the shifts run 24, 16, 8, 0.
    for (int i = 0; i < 4; ++i) png[29 + i] = char((c >> (24 - 8 * i)) & 0xFF);
    return png;
}

TEST(PngHeader, ReadsTheSizeAndRejectsDamagedHeaders) {
    const std::string good = test::makePng(300, 7);
    std::string error;
    auto h = engine::parsePngHeader(reinterpret_cast<const uint8_t*>(good.data()), good.size(), &error);
    ASSERT_TRUE(h) << error;
    EXPECT_EQ(h->width, 300);
    EXPECT_EQ(h->height, 7);

    // Changes one byte of a good image. Repairing the CRC lets the parser get past the checksum to
    // the field under test; leaving it stale tests the checksum itself.
    auto edit = [&](size_t at, char byte, bool fixCrc) {
        std::string s = good;
        s[at] = byte;
        return fixCrc ? withIhdrCrc(s) : s;
    };
    // The "crc" case turns the low width byte from 0x2C to 0x2D, so 300 becomes a plausible 301
    // that only the checksum can expose. "huge height" sets the top bit of the height, which a
    // signed 32-bit integer cannot hold.
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty", "", "signature"},
        {"jpeg", "\xFF\xD8\xFF\xE0 not a png at all, but long enough", "signature"},
        {"truncated", good.substr(0, 20), "too short"},
        {"chunk length", edit(11, 14, true), "IHDR"},
        {"chunk type", edit(12, 'i', true), "IHDR"},
        {"crc", edit(19, 0x2D, false), "CRC"},
        {"zero width", withIhdrCrc(std::string(good).replace(16, 4, std::string(4, '\0'))), "size"},
        {"huge height", edit(20, char(0x80), true), "size"},
        {"depth 3", edit(24, 3, true), "depth"},
        {"colour type 5", edit(25, 5, true), "colour"},
        {"interlace 2", edit(28, 2, true), "interlace"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared so that a rejection without a message cannot pass on the text left by the
        // previous case.
        error.clear();
        EXPECT_FALSE(
            engine::parsePngHeader(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

// The sides are bounded before any pixel is read: a small file may declare a huge image.
TEST(PngHeader, RefusesImagesLargerThanTheBoundOnASide) {
    // The bound is inclusive and applies to each side separately: 8192 x 8192 is taken, while 8193
    // x 1 is refused despite having far fewer pixels.
    struct Case {
        uint32_t w, h;
        bool taken;
    } cases[] = {
        {8192, 8192, true}, {8193, 1, false}, {1, 8193, false}, {20000, 20000, false}, {0x7FFFFFFF, 1, false},
    };
    const std::string good = test::makePng(1, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        std::string s = good;
        // Width sits at offsets 16 to 19 and height at 20 to 23, high byte first, so 8193 is
        // written as 00 00 20 01. The pixel data remains that of a 1 x 1 image, as only the header
        // is parsed.
        for (int i = 0; i < 4; ++i) {
            s[16 + i] = char((c.w >> (24 - 8 * i)) & 0xFF);
            s[20 + i] = char((c.h >> (24 - 8 * i)) & 0xFF);
        }
        // Without a matching checksum, the header would be refused before its size was judged.
        s = withIhdrCrc(s);
        std::string error;
        auto h = engine::parsePngHeader(reinterpret_cast<const uint8_t*>(s.data()), s.size(), &error);
        EXPECT_EQ(bool(h), c.taken) << error;
        if (!c.taken) {
            EXPECT_EQ(error, "PNG size " + std::to_string(c.w) + " x " + std::to_string(c.h) +
                                 " is larger than 8192 on a side");
        }
    }
}

class TextureCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::FileUtils::instance().reset();
        engine::FileUtils::instance().setSearchPaths({dir.path()});
        TextureCache::instance().removeAllTextures();
        // Runs completions left in the queue by earlier tests, so they cannot be taken for results
        // of this one.
        engine::MainQueue::instance().drain();
        dir.write("img/a.png", test::makePng(64, 32));
        // The file exists but lacks the PNG signature, which separates a damaged image from a
        // missing one.
        dir.write("img/bad.png", "GIF89a this is not a png file at all..");
    }
    void TearDown() override {
        // The order matters: the worker finishes first, so that all its completions are queued;
        // the drain then runs them, and the textures they add are removed after that.
        engine::BackgroundLoader::instance().waitIdle();
        engine::MainQueue::instance().drain();
        TextureCache::instance().removeAllTextures();
        engine::FileUtils::instance().reset();
    }
    test::TempDir dir;
};

TEST_F(TextureCacheTest, ATextureIsLoadedOnceAndKeyedByItsFullPath) {
    auto& cache = TextureCache::instance();
    auto tex = cache.addImage("img/a.png");
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->pixelsWide, 64);
    EXPECT_EQ(tex->pixelsHigh, 32);
    EXPECT_EQ(tex->path, dir.sub("img/a.png"));
    // Different spellings of one path must meet at the same key, giving the same object and a
    // single entry.
    EXPECT_EQ(cache.addImage("img/../img/a.png"), tex);
    EXPECT_EQ(cache.addImage(dir.sub("img/a.png")), tex);
    EXPECT_EQ(cache.getTextureForKey("img/a.png"), tex);
    EXPECT_EQ(cache.textureCount(), 1u);
}

TEST_F(TextureCacheTest, MissingAndDamagedImagesAreLoggedAndGiveNull) {
    test::LogCapture log;
    auto& cache = TextureCache::instance();
    EXPECT_EQ(cache.addImage("img/none.png"), nullptr);
    EXPECT_EQ(cache.addImage("img/bad.png"), nullptr);
    EXPECT_EQ(log.errorsMentioning("none.png"), 1u);
    EXPECT_EQ(log.errorsMentioning("bad.png"), 1u);
    EXPECT_EQ(cache.textureCount(), 0u);
}

// A whole, valid image one pixel past the bound: refused, logged, on both ways of loading.
TEST_F(TextureCacheTest, AnImageLargerThanTheBoundIsLoggedAndGivesNull) {
    dir.write("img/wide.png", test::makePng(8193, 1));
    test::LogCapture log;
    EXPECT_EQ(TextureCache::instance().addImage("img/wide.png"), nullptr);
    // Shows that the callback ran; the null check inside it would prove nothing if it were never
    // called.
    bool called = false;
    TextureCache::instance().addImageAsync("img/wide.png", [&](std::shared_ptr<engine::Texture2D> t) {
        called = true;
        EXPECT_EQ(t, nullptr);
    });
    test::pumpLoads();
    EXPECT_TRUE(called);
    // One error per attempt: the first refusal is not remembered as an answer for the second.
    EXPECT_EQ(log.errorsMentioning("larger than 8192 on a side"), 2u);
    EXPECT_EQ(TextureCache::instance().textureCount(), 0u);
}

TEST_F(TextureCacheTest, RemovingUnusedTexturesKeepsTheOnesStillHeld) {
    dir.write("img/b.png", test::makePng(2, 2));
    auto& cache = TextureCache::instance();
    auto held = cache.addImage("img/a.png");
    // The result is dropped, so the cache is left as the only holder of this texture.
    cache.addImage("img/b.png");
    EXPECT_EQ(cache.removeUnusedTextures(), 1u);
    EXPECT_EQ(cache.getTextureForKey("img/a.png"), held);
    EXPECT_EQ(cache.getTextureForKey("img/b.png"), nullptr);
    // Removing by texture works even while the test holds it. The second call finds no entry and
    // says so.
    EXPECT_TRUE(cache.removeTexture(held));
    EXPECT_FALSE(cache.removeTexture(held));
    EXPECT_EQ(cache.textureCount(), 0u);
    cache.addImage("img/b.png");
    EXPECT_TRUE(cache.removeTextureForKey("img/b.png"));
    EXPECT_FALSE(cache.removeTextureForKey("img/b.png"));
}

// Loads in flight while the main thread keeps draining, as frames do: each completes once with
// its own texture. Under ThreadSanitizer (build-tsan/) the worker's file reads and the queue are
// checked for races here.
TEST_F(TextureCacheTest, ManyAsyncLoadsCompleteOnceEachWhileTheMainThreadDrains) {
    constexpr int kImages = 40;
    // Every image has its own width, i + 1, so a result delivered to the wrong callback shows up
    // below.
    for (int i = 0; i < kImages; ++i)
        dir.write("many/" + std::to_string(i) + ".png", test::makePng(i + 1, 2));
    // Sized in advance and written without a lock, since the callbacks run inside drains on this
    // thread.
    std::vector<int> calls(kImages, 0);
    std::vector<int> widths(kImages, 0);
    for (int i = 0; i < kImages; ++i) {
        TextureCache::instance().addImageAsync("many/" + std::to_string(i) + ".png",
                                               [&, i](std::shared_ptr<engine::Texture2D> t) {
                                                   ++calls[i];
                                                   // A failed load records -1, which no image has as
                                                   // its width.
                                                   widths[i] = t ? t->pixelsWide : -1;
                                               });
        // Draining between requests lets completions mix with new submissions instead of all
        // arriving at the end.
        engine::MainQueue::instance().drain();
    }
    test::pumpLoads(kImages);
    for (int i = 0; i < kImages; ++i) {
        EXPECT_EQ(calls[i], 1) << i;
        EXPECT_EQ(widths[i], i + 1) << i;
    }
    EXPECT_EQ(TextureCache::instance().textureCount(), size_t(kImages));
}

TEST_F(TextureCacheTest, AnAsyncLoadCompletesOnALaterDrainOnTheMainThread) {
    auto& cache = TextureCache::instance();
    struct Result {
        int calls = 0;
        std::shared_ptr<engine::Texture2D> tex;
        std::thread::id thread;
    };
    Result fresh, missing, damaged;
    // The returned callback refers to the caller's Result, not to a copy, so that object has to
    // outlive the drain.
    auto recorder = [](Result& r) {
        return [&r](std::shared_ptr<engine::Texture2D> t) {
            ++r.calls;
            r.tex = std::move(t);
            r.thread = std::this_thread::get_id();
        };
    };
    {
        test::LogCapture log;
        cache.addImageAsync("img/a.png", recorder(fresh));
        cache.addImageAsync("img/none.png", recorder(missing));
        cache.addImageAsync("img/bad.png", recorder(damaged));
        engine::BackgroundLoader::instance().waitIdle();
        // The work is done, but nothing completes before the main thread drains.
        EXPECT_EQ(fresh.calls + missing.calls + damaged.calls, 0);
        // The texture enters the cache during the drain too, not when the worker finishes.
        EXPECT_EQ(cache.textureCount(), 0u);
        engine::MainQueue::instance().drain();
        EXPECT_EQ(log.errorsMentioning("bad.png"), 1u);
    }
    EXPECT_EQ(fresh.calls, 1);
    EXPECT_EQ(fresh.thread, std::this_thread::get_id());
    ASSERT_TRUE(fresh.tex);
    EXPECT_EQ(fresh.tex->pixelsWide, 64);
    EXPECT_EQ(cache.addImage("img/a.png"), fresh.tex);
    EXPECT_EQ(missing.calls, 1);
    EXPECT_EQ(missing.tex, nullptr);
    EXPECT_EQ(damaged.calls, 1);
    EXPECT_EQ(damaged.tex, nullptr);

    // Already cached: still answered on the next drain, not inside the call.
    Result cached;
    cache.addImageAsync("img/a.png", recorder(cached));
    EXPECT_EQ(cached.calls, 0);
    // No wait for the loader is needed: a cached texture is answered by the next drain alone.
    engine::MainQueue::instance().drain();
    EXPECT_EQ(cached.calls, 1);
    EXPECT_EQ(cached.tex, fresh.tex);
}

}  // namespace
