// Timeline animations: keyframes of position, scale, opacity, visibility and image for named
// nodes of a layout, over frames at a frame rate. A timeline is an action run on the layout's root
// (root->runAction(timeline)); it never finishes by itself, it plays the frame range asked for
// (a named animation, or frames from / to), once or looping, and can call a function each time the
// last frame of the range is reached.
//
// Numbers are interpolated linearly between keyframes unless a key says "no tween"; visibility
// and images change at their keyframes. Before a track's first keyframe the node keeps its own
// state. Tracks find their nodes by name in the root's subtree when the timeline is bound; a
// missing node is logged and its track skipped.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "engine/Action.h"
#include "engine/Types.h"

namespace engine {

class Timeline : public Action {
public:
    enum class Property { Position, Scale, Opacity, Visible, Image };
    struct ImageValue {
        std::string name;
        bool isFrame = false;  // a sprite-frame name rather than a file
    };
    using Value = std::variant<Vec2, float, bool, ImageValue>;  // position/scale, opacity, visible, image
    struct Key {
        int frame = 0;
        Value value;
        bool tween = true;
    };
    struct Track {
        std::string node;  // name of the node; empty: the root
        Property property = Property::Position;
        std::vector<Key> keys;  // ascending frames
    };
    struct Animation {
        int start = 0;
        int end = 0;
    };

    Timeline(float fps, int duration, std::vector<Track> tracks, std::map<std::string, Animation> animations);
    // An empty timeline (a layout without one).
    static std::shared_ptr<Timeline> createEmpty() {
        return std::make_shared<Timeline>(60.f, 0, std::vector<Track>{}, std::map<std::string, Animation>{});
    }

    float getFps() const { return _fps; }
    int getDuration() const { return _duration; }
    bool hasAnimation(const std::string& name) const { return _animations.count(name) != 0; }

    // Plays a named animation; an unknown name is logged and changes nothing.
    void play(const std::string& animationName, bool loop);
    // Plays from frame start to the last frame (or to end).
    void gotoFrameAndPlay(int start, bool loop);
    void gotoFrameAndPlay(int start, int end, bool loop);
    // Shows one frame and stays there.
    void gotoFrameAndPause(int frame);
    void pause() { _playing = false; }
    void resume() { _playing = _startFrame < _endFrame || _loop; }
    bool isPlaying() const { return _playing; }
    int getCurrentFrame() const { return int(_frame); }
    int getStartFrame() const { return _startFrame; }
    int getEndFrame() const { return _endFrame; }

    void setLastFrameCallFunc(std::function<void()> f) { _lastFrameCallback = std::move(f); }
    void clearLastFrameCallFunc() { _lastFrameCallback = nullptr; }

    void startWithTarget(Node* target) override;
    void stop() override;
    bool isDone() const override { return false; }
    void step(float dt) override;

private:
    void bind();
    void apply();
    void applyTrack(size_t i);

    float _fps;
    int _duration;
    std::vector<Track> _tracks;
    std::map<std::string, Animation> _animations;
    std::vector<Node*> _bound;       // per track, or nullptr
    std::vector<long> _lastStepKey;  // per track: key applied last (step properties)
    double _frame = 0;
    int _startFrame = 0;
    int _endFrame = 0;
    bool _loop = false;
    bool _playing = false;
    bool _applyPending = false;
    std::function<void()> _lastFrameCallback;
};

}  // namespace engine
