// The preloader of the table: loads the card sprite sheets and the table-matching animation
// data before the scene is built, counts the items done, and posts SHOW_GAME_SCENE when the
// last one is counted. It shows nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tuk/common/Module.h"

namespace tuk {

class GameLoading : public std::enable_shared_from_this<GameLoading> {
public:
    // The three steps of loading a game and their weights in the progress; this client only
    // preloads.
    static constexpr double LOADING_STEP_PERCENT_ASSETS = 0.0;
    static constexpr double LOADING_STEP_PERCENT_UPGRADE_DATAFILES = 0.0;
    static constexpr double LOADING_STEP_PERCENT_PRELOAD = 1.0;

    // Fills the lists, counts them and starts loading at once.
    static std::shared_ptr<GameLoading> New();

    // Single images and animation data load in the background and count as they complete;
    // sounds and sprite sheets load at once. Ends with one progress update.
    void PreLoadResource();
    // Works out the progress; the update that makes the count complete posts SHOW_GAME_SCENE.
    void UpdatePreloadProgress();
    // Releases everything the lists name: textures, animation data, sounds, sheet frames.
    void RemoveAllPreLoad();

    std::vector<std::string> _SpriteFrames;
    std::vector<std::string> _Images;
    std::vector<std::string> _Armatures;
    std::vector<std::string> _Sounds;
    int _PreLoadItemCount = 0;
    int _PreLoadedItemCount = 0;
    // The progress in per cent after the last update; no display shows it.
    double _PreloadPercent = 0;

    GameLoading();  // use New()

private:
    void countBackgroundItem();
    bool _Released = false;
    bool _SceneRequested = false;
};

// The preloader's module: loaded once per process with the plain loader.
struct GameLoadingModule : Module {
    static constexpr const char* KEY = "tuk/common/GameLoading";
};

}  // namespace tuk
