/*
 * Plays a skeleton's movements by keeping an index, a time and a few flags, and deriving the pose
 * from them. play, stop and advance change that state and then call refreshPose, which evaluates
 * the pose anew. On stage, a timer taken in onEnter drives advance, and onExit gives it back. A
 * _movement of 0 or more implies that _data is set and the index is in range, because play checks
 * both; the getters index the animations relying on this.
 */
#include "engine/SkeletonNode.h"

#include <spdlog/spdlog.h>

#include <cmath>

#include "engine/Director.h"
#include "engine/LogText.h"
#include "engine/ResourceHooks.h"
#include "engine/Scheduler.h"
#include "engine/SkeletonCache.h"

namespace engine {

std::shared_ptr<SkeletonNode> SkeletonNode::create(const std::string& file) {
    auto& cache = SkeletonCache::instance();
    // The file key is tried first, so a file match wins over a skeleton that merely has this name.
    auto data = cache.get(file);
    if (!data) data = cache.findByName(file);
    if (!data)
        spdlog::error("SkeletonNode: skeleton '{}' is not loaded; drawing nothing", engine::Escaped(file));
    auto node = createWithData(std::move(data));
    // Replaces the name set by createWithData, so a node without data still reports what was asked
    // for.
    node->_requested = file;
    return node;
}

std::shared_ptr<SkeletonNode> SkeletonNode::createWithData(std::shared_ptr<const SkeletonData> data) {
    auto node = std::make_shared<SkeletonNode>();
    node->_data = std::move(data);
    if (node->_data) node->_requested = node->_data->name;
    node->refreshPose();
    return node;
}

const std::string& SkeletonNode::getMovementName() const {
    static const std::string none;
    return _movement >= 0 ? _data->animations[size_t(_movement)].name : none;
}

float SkeletonNode::getMovementTime() const {
    return _movement < 0 ? 0.f : _data->animations[size_t(_movement)].localTime(_elapsed, _loop);
}

bool SkeletonNode::play(int index, bool loop) {
    if (!_data) {
        spdlog::error("SkeletonNode: '{}' has no data; cannot play movement {}", engine::Escaped(_requested),
                      index);
        return false;
    }
    if (index < 0 || size_t(index) >= _data->animations.size()) {
        spdlog::error("SkeletonNode: '{}' has {} movements; there is no movement {}", _data->name,
                      _data->animations.size(), index);
        return false;
    }
    // Reached only after both checks, so a refused call leaves the current movement untouched.
    // Playing the current index again restarts it and lifts a pause.
    _movement = index;
    _loop = loop;
    _paused = false;
    _finished = false;
    _elapsed = 0;
    refreshPose();
    return true;
}

bool SkeletonNode::play(int index) {
    // A bad index or missing data gives false here and is still passed on, so the other overload
    // does the logging.
    const bool loop = _data && index >= 0 && size_t(index) < _data->animations.size() &&
                      _data->animations[size_t(index)].loop;
    return play(index, loop);
}

void SkeletonNode::stop() {
    _movement = -1;
    _loop = false;
    _paused = false;
    _finished = false;
    _elapsed = 0;
    refreshPose();
}

void SkeletonNode::pause() {
    if (_movement >= 0) _paused = true;
}

void SkeletonNode::resume() {
    _paused = false;
}

void SkeletonNode::advance(float dt) {
    // !(dt > 0) also turns away NaN. An infinite step would make fmod return NaN and spoil the
    // time for good.
    if (!isPlaying() || !(dt > 0) || !std::isfinite(dt)) return;
    const auto& anim = _data->animations[size_t(_movement)];
    // With a duration of 2 s, 1.9 plus a step of 0.3 gives 2.2, which wraps to 0.2 when looping.
    _elapsed += dt;
    if (_loop) {
        // Kept within one turn so that a spinner left running for hours keeps its precision.
        if (anim.duration > 0 && _elapsed >= anim.duration) _elapsed = std::fmod(_elapsed, anim.duration);
    } else if (_elapsed >= anim.duration) {
        // Without looping, that 2.2 is held at 2. _movement stays set, so the last pose remains
        // while _finished makes later ticks return early.
        _elapsed = anim.duration;
        _finished = true;
    }
    refreshPose();
}

void SkeletonNode::refreshPose() {
    // Without data the pose keeps its empty bone and slot lists.
    if (!_data) return;
    evaluatePose(*_data, _movement, getMovementTime(), _pose);
}

const SpriteFrame& SkeletonNode::attachmentFrame(const std::string& attachment) {
    auto it = _frames.find(attachment);
    if (it == _frames.end()) {
        auto frame = ResourceHooks::findSpriteFrame(attachment);
        if (!frame)
            if (auto tex = ResourceHooks::findTexture(attachment))
                frame = SpriteFrame::fromTexture(std::move(tex), attachment);
        if (!frame) {
            spdlog::error("SkeletonNode: '{}': image '{}' not found; showing a placeholder",
                          getSkeletonName(), attachment);
            frame = SpriteFrame::fromTexture(ResourceHooks::placeholderTexture());
        }
        // The placeholder is stored as well, so a missing image is searched for and logged once
        // per node. Map entries do not move on later inserts, so the returned reference stays
        // valid.
        it = _frames.emplace(attachment, std::move(frame)).first;
    }
    return *it->second;
}

bool SkeletonNode::isAttachmentMissing(const std::string& attachment) const {
    auto it = _frames.find(attachment);
    return it != _frames.end() && ResourceHooks::isPlaceholder(it->second->texture.get());
}

void SkeletonNode::onEnter() {
    Node::onEnter();
    // The zero check keeps a second timer from being added. The callback captures a bare this, so
    // the timer must not outlive the node.
    if (_timer == 0) _timer = schedule([this](float dt) { advance(dt); }, 0.f);
}

void SkeletonNode::onExit() {
    if (_timer != 0) unschedule(_timer);
    // Cleared so that the next onEnter schedules again.
    _timer = 0;
    Node::onExit();
}

std::shared_ptr<Node> SkeletonNode::cloneSelf() const {
    // _timer is left at 0: the handle belongs to this node, and the copy takes its own on
    // entering.
    auto n = std::make_shared<SkeletonNode>();
    n->copyNodeProperties(*this);
    n->_data = _data;
    n->_requested = _requested;
    n->_pose = _pose;
    n->_movement = _movement;
    n->_loop = _loop;
    n->_paused = _paused;
    n->_finished = _finished;
    n->_elapsed = _elapsed;
    n->_frames = _frames;
    return n;
}

}  // namespace engine
