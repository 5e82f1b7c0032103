// The preloader: what it loads, when it asks for the scene, and what it releases.
#include <gtest/gtest.h>

#include "ShellFixture.h"
#include "tuk/common/EventEx.h"
#include "tuk/common/GameLoading.h"
#include "tuk/controller/EventDefine.h"

using tuk::GameLoading;

namespace {

// Counts SHOW_GAME_SCENE and notes how far the preloader was when it came.
struct SceneRequests {
    // Set by each test once its preloader exists. While it is null, Handle still counts the
    // request but records countWasComplete as false.
    std::shared_ptr<GameLoading> loading;
    int posts = 0;
    // Overwritten by each request, so it describes the latest one only.
    bool countWasComplete = false;
    void Handle() {
        ++posts;
        countWasComplete = loading && loading->_PreLoadedItemCount == loading->_PreLoadItemCount;
    }
};

// Subscribes before the test body builds a preloader, so a request posted from inside
// PreLoadResource is counted too.
class GameLoadingTest : public tuktest::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        requests = std::make_shared<SceneRequests>();
        tuk::EventEx::AddEvent(tuk::FrameEvent::SHOW_GAME_SCENE, requests, &SceneRequests::Handle);
    }
    std::shared_ptr<SceneRequests> requests;
};

}  // namespace

TEST_F(GameLoadingTest, SheetsAtOnceAnimationLaterThenTheSceneOnce) {
    auto loading = GameLoading::New();
    requests->loading = loading;
    EXPECT_EQ(loading->_PreLoadItemCount, 4);
    EXPECT_EQ(loading->_PreLoadedItemCount, 3);
    // Three of the four items are counted: 3 / 4 gives 75 percent. The missing one is the
    // animation, which completes in the background.
    EXPECT_DOUBLE_EQ(loading->_PreloadPercent, 75);
    EXPECT_EQ(requests->posts, 0);
    for (const char* sheet :
         {"images/card/card-29601.plist", "images/card/card-29602.plist", "images/card/card-29603.plist"})
        EXPECT_TRUE(engine::SpriteFrameCache::instance().isSpriteFramesWithFileLoaded(sheet)) << sheet;
    EXPECT_GT(engine::SpriteFrameCache::instance().frameCount(), 0u);

    FinishBackgroundLoads();
    ASSERT_EQ(requests->posts, 1);
    EXPECT_TRUE(requests->countWasComplete);
    EXPECT_DOUBLE_EQ(loading->_PreloadPercent, 100);
    EXPECT_TRUE(engine::SkeletonCache::instance().get("animation/lodingMatchTable.json"));
    loading->UpdatePreloadProgress();  // a repeated update at the full count asks for nothing
    TickFrames(30);
    EXPECT_EQ(requests->posts, 1);

    loading->RemoveAllPreLoad();
    EXPECT_EQ(engine::SpriteFrameCache::instance().frameCount(), 0u);
    EXPECT_FALSE(engine::SkeletonCache::instance().get("animation/lodingMatchTable.json"));
}

TEST_F(GameLoadingTest, OnlyTheLastOfSeveralBackgroundItemsAsksForTheScene) {
    // Two items completing in the background in either order, and a sheet counted at once.
    auto loading = std::make_shared<GameLoading>();
    requests->loading = loading;
    loading->_Images = {"images/card/card-29601.png"};
    loading->_SpriteFrames = {"images/card/card-29602.plist"};
    // Set by hand because the lists were replaced: one image, one sheet and the animation still in
    // the default _Armatures make 3. The scene is asked for when the loaded count reaches this
    // total.
    loading->_PreLoadItemCount = 3;
    loading->PreLoadResource();
    // Only the sheet is counted when PreLoadResource returns; the image and the animation need
    // ticks to land.
    EXPECT_EQ(loading->_PreLoadedItemCount, 1);
    ASSERT_TRUE(TickUntil([&] { return loading->_PreLoadedItemCount == 3; }));
    EXPECT_EQ(requests->posts, 1);
    EXPECT_TRUE(requests->countWasComplete);
    EXPECT_TRUE(engine::TextureCache::instance().getTextureForKey("images/card/card-29601.png"));
    loading->RemoveAllPreLoad();
    EXPECT_FALSE(engine::TextureCache::instance().getTextureForKey("images/card/card-29601.png"));
}

TEST_F(GameLoadingTest, AllItemsAtOnceAskFromTheFinalUpdate) {
    auto loading = std::make_shared<GameLoading>();
    requests->loading = loading;
    loading->_Armatures.clear();
    // The three default sheets remain once the animation is removed. With the total left at 4 the
    // count would stop at 3 and no request would come.
    loading->_PreLoadItemCount = 3;
    loading->PreLoadResource();
    EXPECT_EQ(requests->posts, 1);
    EXPECT_TRUE(requests->countWasComplete);
}

TEST_F(GameLoadingTest, AMissingSheetStillCounts) {
    auto loading = std::make_shared<GameLoading>();
    requests->loading = loading;
    // If a failed sheet were not counted, the preloader would stay at 0 of 1 and the game scene
    // would never be requested.
    loading->_SpriteFrames = {"images/card/no-such-sheet.plist"};
    loading->_Armatures.clear();
    loading->_PreLoadItemCount = 1;
    loading->PreLoadResource();
    EXPECT_EQ(requests->posts, 1);
}

TEST_F(GameLoadingTest, ReleasedBeforeTheAnimationLandsAsksForNothingAndKeepsNothing) {
    auto loading = GameLoading::New();
    loading->RemoveAllPreLoad();
    FinishBackgroundLoads();
    EXPECT_EQ(requests->posts, 0);
    // The animation that finishes after the release is not counted, so the count stays at 3 of 4
    // and cannot trigger the request.
    EXPECT_EQ(loading->_PreLoadedItemCount, 3);
    EXPECT_FALSE(engine::SkeletonCache::instance().get("animation/lodingMatchTable.json"));
}
