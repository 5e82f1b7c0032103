// The director runs the engine: it holds the running scene, the scheduler, the action manager and
// the event dispatcher, fits the 1364 x 768 design to the window, and advances everything only
// through tick(dt). The SDL loop calls tick with real time and feeds input; tests call tick with
// fixed steps and feed input by hand, so every run is deterministic.
//
// Fitting (engine/ScreenFit.h): the height spans 768 design points and the visible design width W
// is 768 times the window's width-to-height ratio, so a wider window sees more of the table; a
// window narrower than 4:3 shows 1024 x 768 across its width, with bars above and below.
//
// Safe points. Tree changes take effect at once, but a removed node is kept alive by the director
// until the current frame or input dispatch has ended, so a callback may remove its own node or
// that node's parent. Replacing the scene waits for the start of the next tick.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/Action.h"
#include "engine/EventDispatcher.h"
#include "engine/Scheduler.h"
#include "engine/ScreenFit.h"
#include "engine/Types.h"

namespace engine {

class Node;
class Scene;

class Director {
public:
    static constexpr float DESIGN_WIDTH = 1364.f;
    static constexpr float DESIGN_HEIGHT = 768.f;

    static Director& getInstance();
    // The director if one exists, without creating one (for destructors running at shutdown).
    static Director* instanceIfAlive();
    // Ends the running scene and drops every timer, action and listener: a fresh engine, as at
    // process start (tests begin with this). The window size is kept.
    static void resetInstance();

    ~Director();

    // --- scenes
    // The first scene enters at once; later calls behave as replaceScene.
    void runWithScene(std::shared_ptr<Scene> scene);
    // The new scene replaces the running one at the start of the next tick.
    void replaceScene(std::shared_ptr<Scene> scene);
    // Ends the running scene at the start of the next tick; nothing runs afterwards.
    void end();
    Scene* getRunningScene() const { return _runningScene.get(); }

    // --- screen fitting
    void setWindowSize(int widthPixels, int heightPixels);
    // The window changed size under a running scene. The scene keeps the size it was laid out
    // for, and so does everything added to it later (dialogs, badges): the visible size, the
    // scale and the mapping of window pixels stay the scene's. The next scene made takes the
    // window's new size (Scene's constructor calls layOutForWindow). With no scene running it
    // is setWindowSize.
    void resizeWindow(int widthPixels, int heightPixels);
    // Lays out for the window's latest size from now on, if a resize is waiting.
    void layOutForWindow();
    // A resize that waits for the next scene.
    bool resizeWaiting() const { return _waitingWindow.width > 0; }
    Size getWindowSize() const { return _windowSize; }
    // (W, 768): the design size that the window shows.
    Size getVisibleSize() const { return _visibleSize; }
    Size getWinSize() const { return _visibleSize; }
    Vec2 getVisibleOrigin() const { return {}; }
    // Window pixels per design point.
    float getScaleFactor() const { return _fit.scale; }
    // Window pixels (origin top-left, y down) -> design points (origin bottom-left, y up).
    Vec2 windowToDesign(Vec2 windowPixels) const;
    Vec2 designToWindow(Vec2 designPoint) const;

    // --- time
    // One frame: main-queue tasks, pending scene switch, timers, actions, then the release of
    // nodes removed meanwhile.
    void tick(float dt);
    double getTotalTime() const { return _totalTime; }
    uint64_t getTotalFrames() const { return _frames; }
    bool isTicking() const { return _ticking; }

    // --- input, from the backend (window pixels) or from tests (design points)
    void touchBeganInWindow(int id, Vec2 windowPixels) {
        touch(EventTouch::Phase::Began, id, windowToDesign(windowPixels));
    }
    void touchMovedInWindow(int id, Vec2 windowPixels) {
        touch(EventTouch::Phase::Moved, id, windowToDesign(windowPixels));
    }
    void touchEndedInWindow(int id, Vec2 windowPixels) {
        touch(EventTouch::Phase::Ended, id, windowToDesign(windowPixels));
    }
    void touch(EventTouch::Phase phase, int id, Vec2 designPoint);
    // A whole tap at one point: began then ended.
    void tap(Vec2 designPoint, int id = 0);
    void keyPressed(KeyCode key);
    void keyReleased(KeyCode key);
    // A press of a mouse button that is not a touch (the right button), at a design point.
    void mouseDown(MouseButton button, Vec2 designPoint);
    void rightClick(Vec2 designPoint) { mouseDown(MouseButton::Right, designPoint); }

    // --- the window
    // Asks the user to look at the window (a flashing task bar entry) when it is not in focus;
    // nothing headless. The backend installs what does it; null uninstalls.
    void setAttentionRequester(std::function<void()> requester) {
        _attentionRequester = std::move(requester);
    }
    void requestAttention();
    uint64_t getAttentionRequests() const { return _attentionRequests; }
    // Switches the window between fullscreen and a window (F11, Alt+Enter); headless it is only
    // counted. The backend installs what does it; null uninstalls.
    void setFullscreenToggler(std::function<void()> toggler) { _fullscreenToggler = std::move(toggler); }
    void toggleFullscreen();
    uint64_t getFullscreenToggles() const { return _fullscreenToggles; }

    Scheduler& getScheduler() { return _scheduler; }
    ActionManager& getActionManager() { return _actionManager; }
    EventDispatcher& getEventDispatcher() { return _eventDispatcher; }

    // --- node lifetime (Node only)
    void keepUntilSafePoint(std::shared_ptr<Node> node);
    size_t pendingReleaseCount() const { return _releasePool.size(); }

private:
    Director();
    void applySceneSwitch();
    void releaseRemovedNodes();
    void endInput();

    std::shared_ptr<Scene> _runningScene;
    std::shared_ptr<Scene> _nextScene;
    bool _switchPending = false;

    Size _windowSize{DESIGN_WIDTH, DESIGN_HEIGHT};
    Size _visibleSize{DESIGN_WIDTH, DESIGN_HEIGHT};
    ScreenFit _fit = ScreenFit::of(DESIGN_WIDTH, DESIGN_HEIGHT);
    Size _waitingWindow;  // the window's size since a resize under a running scene

    Scheduler _scheduler;
    ActionManager _actionManager;
    EventDispatcher _eventDispatcher;

    std::vector<std::shared_ptr<Node>> _releasePool;
    double _totalTime = 0;
    uint64_t _frames = 0;
    bool _ticking = false;
    int _inputDepth = 0;
    std::function<void()> _attentionRequester;
    uint64_t _attentionRequests = 0;
    std::function<void()> _fullscreenToggler;
    uint64_t _fullscreenToggles = 0;
};

}  // namespace engine
