/*
 * Plays keyframe tracks on the nodes under an action's target. Binding resolves each track's node
 * name once; step then advances a fractional frame by time and frame rate, and apply writes every
 * bound track's value for that frame to its node. The per-track vectors for bound nodes and last
 * applied keys run parallel to the tracks. A range may be chosen before the timeline has a target,
 * since startWithTarget binds and then applies the current frame.
 */
#include "engine/Timeline.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <cmath>

#include "engine/ImageView.h"
#include "engine/Node.h"
#include "engine/Sprite.h"

namespace engine {

namespace {
// Absorbs rounding in the accumulated frame: 29.99995 already counts as frame 30.
constexpr double kFrameEpsilon = 1e-4;
}

Timeline::Timeline(float fps, int duration, std::vector<Track> tracks,
                   std::map<std::string, Animation> animations)
    : _fps(fps > 0 ? fps : 60.f),
      _duration(std::max(0, duration)),
      _tracks(std::move(tracks)),
      _animations(std::move(animations)),
      _endFrame(_duration) {}

void Timeline::play(const std::string& animationName, bool loop) {
    auto it = _animations.find(animationName);
    if (it == _animations.end()) {
        spdlog::error("Timeline: no animation named '{}'", animationName);
        return;
    }
    gotoFrameAndPlay(it->second.start, it->second.end, loop);
}

void Timeline::gotoFrameAndPlay(int start, bool loop) {
    gotoFrameAndPlay(start, _duration, loop);
}

// The end is clamped to no less than the start: with duration 60, a request for 50 to 20 plays 50
// to 50. Forgetting the last step keys makes visibility and images apply again even if the same
// key is current.
void Timeline::gotoFrameAndPlay(int start, int end, bool loop) {
    _startFrame = std::clamp(start, 0, _duration);
    _endFrame = std::clamp(end, _startFrame, _duration);
    _frame = _startFrame;
    _loop = loop;
    _playing = true;
    std::fill(_lastStepKey.begin(), _lastStepKey.end(), -1);
    apply();
}

// Range and loop flag stay as they were, so resume goes on from this frame towards the earlier
// end.
void Timeline::gotoFrameAndPause(int frame) {
    _frame = std::clamp(frame, 0, _duration);
    _playing = false;
    std::fill(_lastStepKey.begin(), _lastStepKey.end(), -1);
    apply();
}

void Timeline::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    bind();
    apply();
}

// With no bound nodes left, apply touches nothing until the next bind; the frame and range are
// kept.
void Timeline::stop() {
    _playing = false;
    _bound.clear();
    Action::stop();
}

void Timeline::bind() {
    _bound.assign(_tracks.size(), nullptr);
    _lastStepKey.assign(_tracks.size(), -1);
    if (!_target) return;
    for (size_t i = 0; i < _tracks.size(); ++i) {
        const std::string& name = _tracks[i].node;
        Node* n = name.empty() || name == _target->getName() ? _target : _target->findByName(name);
        if (!n) spdlog::error("Timeline: no node named '{}' for a track", name);
        _bound[i] = n;
    }
}

void Timeline::step(float dt) {
    if (!_playing || !_target) return;
    _frame += double(dt) * _fps;
    if (_frame + kFrameEpsilon >= _endFrame) {
        const double span = _endFrame - _startFrame;
        if (_loop && span > 0) {
            // Show the last frame, tell, then wrap with the overshoot.
            const double over = std::fmod(_frame - _endFrame, span);
            _frame = _endFrame;
            apply();
            if (_lastFrameCallback) {
                // Called through a copy, because the callback may set or clear the stored function
                // while it runs.
                auto cb = _lastFrameCallback;
                cb();
            }
            // The callback may have paused or stopped the timeline; its state must then not be
            // overwritten.
            if (!_playing || !_target) return;
            _frame = _startFrame + over;
            std::fill(_lastStepKey.begin(), _lastStepKey.end(), -1);
        } else {
            _frame = _endFrame;
            // Cleared before the callback, so that a callback which starts another range leaves it
            // playing.
            _playing = false;
            apply();
            if (_lastFrameCallback) {
                auto cb = _lastFrameCallback;
                cb();
            }
            return;
        }
    }
    apply();
}

void Timeline::apply() {
    if (!_target) return;
    for (size_t i = 0; i < _tracks.size() && i < _bound.size(); ++i) applyTrack(i);
}

void Timeline::applyTrack(size_t i) {
    Node* node = _bound[i];
    const Track& track = _tracks[i];
    if (!node || track.keys.empty()) return;
    // The last key at or before the frame.
    long k = -1;
    // Frames ascend, so the last match wins; of two keys on one frame, the later counts.
    for (size_t j = 0; j < track.keys.size(); ++j) {
        if (track.keys[j].frame <= _frame + kFrameEpsilon) k = long(j);
    }
    if (k < 0) return;
    const Key& a = track.keys[size_t(k)];
    const Key* b = size_t(k) + 1 < track.keys.size() ? &track.keys[size_t(k) + 1] : nullptr;
    float t = 0;
    // Requiring a later frame avoids dividing by zero. Keys at 10 and 20 give t = 0.5 at frame 15.
    // A t above zero also implies that b exists, which the cases below rely on.
    if (b && a.tween && b->frame > a.frame)
        t = float(std::clamp((_frame - a.frame) / (b->frame - a.frame), 0.0, 1.0));

    switch (track.property) {
        case Property::Position:
        case Property::Scale: {
            Vec2 v = std::get<Vec2>(a.value);
            if (t > 0) v = v + (std::get<Vec2>(b->value) - v) * t;
            if (track.property == Property::Position)
                node->setPosition(v);
            else
                node->setScale(v.x, v.y);
            break;
        }
        case Property::Opacity: {
            float v = std::get<float>(a.value);
            if (t > 0) v += (std::get<float>(b->value) - v) * t;
            // Clamped before the cast, which would otherwise wrap; 127.5 rounds to 128.
            node->setOpacity(uint8_t(std::lround(std::clamp(v, 0.f, 255.f))));
            break;
        }
        case Property::Visible:
            // Set only when the key changes, so visibility altered by other code between keys is
            // not overwritten on each frame.
            if (_lastStepKey[i] != k) node->setVisible(std::get<bool>(a.value));
            break;
        case Property::Image:
            // Applying once per key avoids setting the image on every frame, and limits the error
            // below to once per key.
            if (_lastStepKey[i] != k) {
                const auto& img = std::get<ImageValue>(a.value);
                if (auto* s = dynamic_cast<Sprite*>(node)) {
                    if (img.isFrame)
                        s->setSpriteFrame(img.name);
                    else
                        s->setTexture(img.name);
                } else if (auto* v = dynamic_cast<ui::ImageView*>(node)) {
                    v->loadTexture(img.name,
                                   img.isFrame ? ui::TextureResType::PLIST : ui::TextureResType::LOCAL);
                } else {
                    spdlog::error("Timeline: node '{}' shows no image", node->getName());
                }
            }
            break;
    }
    _lastStepKey[i] = k;
}

}  // namespace engine
