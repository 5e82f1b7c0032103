/*
 * Runs the engine one tick at a time: queued main-thread tasks, a pending scene switch, timers,
 * then actions. Requests from replaceScene and end are only noted until applySceneSwitch runs
 * inside a tick. Removed nodes gather in a pool that tick and endInput both empty, each only when
 * the other is not in progress, so callbacks still on the stack keep their nodes. A resize under a
 * running scene likewise waits until layOutForWindow applies it.
 */
#include "engine/Director.h"

#include <spdlog/spdlog.h>

#include "engine/MainQueue.h"
#include "engine/Scene.h"

namespace engine {

namespace {
Director* gInstance = nullptr;
}

Director::Director() = default;

Director& Director::getInstance() {
    if (!gInstance) gInstance = new Director();
    return *gInstance;
}

Director* Director::instanceIfAlive() {
    return gInstance;
}

void Director::resetInstance() {
    Director* old = gInstance;
    if (!old) return;
    // Read before the delete; a waiting resize wins, being the window's latest size.
    const Size window = old->resizeWaiting() ? old->_waitingWindow : old->_windowSize;
    // The scene leaves while the engine is still whole, so layers can unregister as they do on a
    // normal exit.
    if (old->_runningScene && old->_runningScene->isRunning()) old->_runningScene->onExit();
    gInstance = nullptr;
    delete old;
    getInstance().setWindowSize(int(window.width), int(window.height));
}

Director::~Director() {
    // Nodes dying below find no director (instanceIfAlive is already null during a reset) or one
    // that is being emptied: drop callbacks first, then the trees they might hold.
    _eventDispatcher.removeAllEventListeners();
    _actionManager.removeAll();
    _scheduler.cancelAll();
    _nextScene.reset();
    _runningScene.reset();
    _releasePool.clear();
}

// ---------------------------------------------------------------- scenes

void Director::runWithScene(std::shared_ptr<Scene> scene) {
    if (!scene) return;
    // A pending switch counts too: after end() with no scene running, the new scene is queued
    // instead of entering at once.
    if (_runningScene || _switchPending) {
        replaceScene(std::move(scene));
        return;
    }
    _runningScene = std::move(scene);
    _runningScene->onEnter();
}

void Director::replaceScene(std::shared_ptr<Scene> scene) {
    if (!scene) return;
    _nextScene = std::move(scene);
    _switchPending = true;
}

void Director::end() {
    // A pending switch with no next scene makes applySceneSwitch leave _runningScene null.
    _nextScene.reset();
    _switchPending = true;
}

void Director::applySceneSwitch() {
    if (!_switchPending) return;
    // The flag and the next scene are taken before any callback runs, so a replaceScene made from
    // onExit or onEnter stays queued for the following tick.
    _switchPending = false;
    std::shared_ptr<Scene> next = std::move(_nextScene);
    if (_runningScene) {
        _eventDispatcher.cancelAllTouches(_runningScene.get());
        std::shared_ptr<Scene> old = std::move(_runningScene);
        if (old->isRunning()) old->onExit();
        old->cleanup();
        keepUntilSafePoint(old);
    }
    _runningScene = std::move(next);
    if (_runningScene) _runningScene->onEnter();
}

// ---------------------------------------------------------------- screen fitting

void Director::setWindowSize(int widthPixels, int heightPixels) {
    if (widthPixels <= 0 || heightPixels <= 0) {
        spdlog::error("Director: window size {} x {} ignored", widthPixels, heightPixels);
        return;
    }
    _waitingWindow = {};
    _windowSize = {float(widthPixels), float(heightPixels)};
    _fit = ScreenFit::of(float(widthPixels), float(heightPixels));
    _visibleSize = _fit.visible;
}

void Director::resizeWindow(int widthPixels, int heightPixels) {
    if (!_runningScene) return setWindowSize(widthPixels, heightPixels);
    if (widthPixels <= 0 || heightPixels <= 0) {
        spdlog::error("Director: window size {} x {} ignored", widthPixels, heightPixels);
        return;
    }
    // The comparison is with the laid-out size, not the waiting one: going from 1364 x 768 to 1600
    // x 900 and back leaves nothing waiting.
    if (float(widthPixels) == _windowSize.width && float(heightPixels) == _windowSize.height) {
        _waitingWindow = {};  // back to the size the scene was laid out for
        return;
    }
    _waitingWindow = {float(widthPixels), float(heightPixels)};
}

void Director::layOutForWindow() {
    if (resizeWaiting()) setWindowSize(int(_waitingWindow.width), int(_waitingWindow.height));
}

Vec2 Director::windowToDesign(Vec2 px) const {
    return _fit.toDesign(px, _windowSize.height);
}

Vec2 Director::designToWindow(Vec2 p) const {
    return _fit.toPixels(p, _windowSize.height);
}

// ---------------------------------------------------------------- time

void Director::tick(float dt) {
    if (dt < 0) dt = 0;
    _ticking = true;
    // Timers and actions created anywhere inside this tick start with the next one.
    _scheduler.holdNewTimers(true);
    _actionManager.holdNewActions(true);
    // Tasks run before the switch, so a scene they queue enters in this same tick.
    MainQueue::instance().drain();
    applySceneSwitch();
    _scheduler.update(dt);
    _actionManager.update(dt);
    _scheduler.holdNewTimers(false);
    _actionManager.holdNewActions(false);
    _ticking = false;
    _totalTime += dt;
    ++_frames;
    // A tick started from inside an input callback leaves the pool alone; the outermost endInput
    // empties it.
    if (_inputDepth == 0) releaseRemovedNodes();
}

void Director::keepUntilSafePoint(std::shared_ptr<Node> node) {
    if (node) _releasePool.push_back(std::move(node));
}

void Director::releaseRemovedNodes() {
    // Destroying a node may drop others into the pool again; go until it stays empty.
    while (!_releasePool.empty()) {
        std::vector<std::shared_ptr<Node>> batch;
        // After the swap a dying node adds to the emptied pool, not to the vector being cleared.
        batch.swap(_releasePool);
        batch.clear();
    }
}

// ---------------------------------------------------------------- input

void Director::endInput() {
    // Dispatches nest: a tap made from a touch callback takes the depth from 1 to 2 and back, and
    // only the return to 0 may release.
    if (--_inputDepth == 0 && !_ticking) releaseRemovedNodes();
}

void Director::touch(EventTouch::Phase phase, int id, Vec2 designPoint) {
    ++_inputDepth;
    _eventDispatcher.dispatchTouch(phase, id, designPoint, _runningScene.get());
    endInput();
}

void Director::tap(Vec2 designPoint, int id) {
    // Each half is a dispatch of its own, so outside a tick or another dispatch the pool is
    // emptied between them.
    touch(EventTouch::Phase::Began, id, designPoint);
    touch(EventTouch::Phase::Ended, id, designPoint);
}

void Director::keyPressed(KeyCode key) {
    ++_inputDepth;
    _eventDispatcher.dispatchKey(key, true);
    endInput();
}

void Director::mouseDown(MouseButton button, Vec2 designPoint) {
    ++_inputDepth;
    _eventDispatcher.dispatchMouse(button, designPoint);
    endInput();
}

void Director::requestAttention() {
    // Counted with or without a requester, so headless runs can check it.
    ++_attentionRequests;
    if (_attentionRequester) _attentionRequester();
}

void Director::toggleFullscreen() {
    ++_fullscreenToggles;
    if (_fullscreenToggler) _fullscreenToggler();
}

void Director::keyReleased(KeyCode key) {
    ++_inputDepth;
    _eventDispatcher.dispatchKey(key, false);
    endInput();
}

}  // namespace engine
