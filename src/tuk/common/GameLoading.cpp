/*
 * Loads the table's resources and tells the client when they are ready. The constructor fixes the
 * total, PreLoadResource starts the work, and immediate and background items feed one count that
 * UpdatePreloadProgress compares with that total. RemoveAllPreLoad ends the run: a background item
 * that completes after it is released instead of counted.
 */
#include "tuk/common/GameLoading.h"

#include "engine/AudioEngine.h"
#include "engine/SkeletonCache.h"
#include "engine/SpriteFrameCache.h"
#include "engine/TextureCache.h"
#include "tuk/common/EventEx.h"
#include "tuk/controller/EventDefine.h"

namespace tuk {

GameLoading::GameLoading()
    : _SpriteFrames{"images/card/card-29601.plist", "images/card/card-29602.plist",
                    "images/card/card-29603.plist"},
      _Armatures{"animation/lodingMatchTable.json"} {
    // Summed in the body, once the lists are filled: 3 sheets, no images, 1 animation and no
    // sounds give 4.
    _PreLoadItemCount =
        static_cast<int>(_SpriteFrames.size() + _Images.size() + _Armatures.size() + _Sounds.size());
}

std::shared_ptr<GameLoading> GameLoading::New() {
    // A shared_ptr must own the object before loading starts; otherwise weak_from_this gives an
    // empty pointer and every completion would drop its item as if the preloader were gone.
    auto loading = std::make_shared<GameLoading>();
    loading->PreLoadResource();
    return loading;
}

void GameLoading::PreLoadResource() {
    // Completions arrive on the main thread after the call; a preloader gone by then counts
    // nothing, and data that lands after the release is released again.
    std::weak_ptr<GameLoading> weak = weak_from_this();
    for (const auto& image : _Images) {
        // The key is captured by copy because the preloader and its lists may no longer exist when
        // the load completes.
        engine::TextureCache::instance().addImageAsync(
            image, [weak, image](std::shared_ptr<engine::Texture2D>) {
                auto self = weak.lock();
                if (!self || self->_Released) {
                    engine::TextureCache::instance().removeTextureForKey(image);
                    return;
                }
                self->countBackgroundItem();
            });
    }
    for (const auto& armature : _Armatures) {
        engine::SkeletonCache::instance().loadAsync(
            armature, [weak, armature](std::shared_ptr<const engine::SkeletonData>) {
                auto self = weak.lock();
                if (!self || self->_Released) {
                    engine::SkeletonCache::instance().remove(armature);
                    return;
                }
                self->countBackgroundItem();
            });
    }
    for (const auto& sound : _Sounds) {
        engine::AudioEngine::instance().preloadEffect(sound);
        ++_PreLoadedItemCount;
    }
    // A sheet that fails to load is logged by the cache and still counts as done.
    for (const auto& sheet : _SpriteFrames) {
        engine::SpriteFrameCache::instance().addSpriteFramesWithFile(sheet);
        ++_PreLoadedItemCount;
    }
    // With only the animation outstanding the count is 3 of 4, which gives 75 per cent. Had
    // nothing been left to the background, this call would post the event before New returns.
    UpdatePreloadProgress();
}

void GameLoading::countBackgroundItem() {
    ++_PreLoadedItemCount;
    UpdatePreloadProgress();
}

void GameLoading::UpdatePreloadProgress() {
    if (_PreLoadedItemCount != _PreLoadItemCount) {
        _PreloadPercent = _PreLoadItemCount > 0
                              ? _PreLoadedItemCount * 100.0 * LOADING_STEP_PERCENT_PRELOAD / _PreLoadItemCount
                              : 0;
        return;
    }
    _PreloadPercent = LOADING_STEP_PERCENT_PRELOAD * 100;
    if (_SceneRequested) return;  // a repeated update at the full count asks again for nothing
    // Set before posting, so an update made while the event is being handled does not post it
    // again.
    _SceneRequested = true;
    EventEx::PostEvent(FrameEvent::SHOW_GAME_SCENE);
}

void GameLoading::RemoveAllPreLoad() {
    // From here on a late completion leaves the count alone, so it can no longer bring up the
    // scene.
    _Released = true;
    for (const auto& image : _Images) engine::TextureCache::instance().removeTextureForKey(image);
    for (const auto& armature : _Armatures) engine::SkeletonCache::instance().remove(armature);
    for (const auto& sound : _Sounds) engine::AudioEngine::instance().unloadEffect(sound);
    for (const auto& sheet : _SpriteFrames)
        engine::SpriteFrameCache::instance().removeSpriteFramesFromFile(sheet);
}

}  // namespace tuk
