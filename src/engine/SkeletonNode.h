// A node that shows a skeleton of the skeleton cache and plays its movements (the skeleton's
// animations by index: movement 0 is the first of the file). The node keeps only the movement,
// whether it loops and the time played; the pose is evaluatePose of those, refreshed whenever
// the time moves. Time moves through an every-frame timer on the director's scheduler that the
// node holds while it is in the running scene, so a node off the scene, or in a scene that is
// not running, stands still.
//
// Slots are drawn by the backend in the skeleton's order: each visible slot's attachment (a
// sprite frame of the frame cache by that name, or else an image file through the texture hook)
// centred on its bone, under the bone's world transform and then the node's own, tinted by the
// slot's colour times the node's displayed colour and opacity. The skeleton's origin is the
// node's origin; the node has no content size of its own.
//
// A skeleton not in the cache, or a movement index out of range, is logged and changes nothing:
// a node without data draws nothing and never plays.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine/Node.h"
#include "engine/SkeletonData.h"
#include "engine/SpriteFrame.h"

namespace engine {

class SkeletonNode : public Node {
public:
    // The skeleton cached under that file name or path, or else by that skeleton name; the
    // skeleton must already be loaded (SkeletonCache::load or loadAsync).
    static std::shared_ptr<SkeletonNode> create(const std::string& file);
    static std::shared_ptr<SkeletonNode> createWithData(std::shared_ptr<const SkeletonData> data);

    const char* typeName() const override { return "SkeletonNode"; }

    // Starts movement `index` from its beginning. A looping movement wraps; one that does not
    // loop holds its last pose and stops playing at its end. False (logged) for an index out of
    // range or a node without data; what was playing goes on then.
    bool play(int index, bool loop);
    // The same, looping as the skeleton file says the movement is meant to.
    bool play(int index);
    // Back to the skeleton's setup pose, no movement.
    void stop();
    // Holds the current pose; resume goes on from there.
    void pause();
    void resume();

    // A movement chosen, not paused and not yet at the end of a movement that does not loop.
    bool isPlaying() const { return _movement >= 0 && !_paused && !_finished; }
    bool isPaused() const { return _paused; }
    bool isLooping() const { return _loop; }
    // The movement's index, or -1 for none; its name, or "" for none.
    int getMovementIndex() const { return _movement; }
    const std::string& getMovementName() const;
    // Seconds into the current movement (within one turn of a looping one); 0 without one.
    float getMovementTime() const;

    // Moves the time by dt seconds when playing; the node's timer calls this every frame.
    void advance(float dt);

    // The data, or null when the skeleton was not in the cache.
    const std::shared_ptr<const SkeletonData>& getSkeletonData() const { return _data; }
    // The skeleton's name, or for a missing skeleton the name it was asked for.
    const std::string& getSkeletonName() const { return _data ? _data->name : _requested; }
    // The pose to draw now.
    const SkeletonPose& getPose() const { return _pose; }

    // The image of an attachment, found once and kept: a sprite frame of that name, or else the
    // image file of that name; a missing one is logged once and gives the placeholder's frame.
    const SpriteFrame& attachmentFrame(const std::string& attachment);
    // True when the attachment was looked up and its image was not found.
    bool isAttachmentMissing(const std::string& attachment) const;

    void onEnter() override;
    void onExit() override;

protected:
    std::shared_ptr<Node> cloneSelf() const override;

private:
    void refreshPose();

    std::shared_ptr<const SkeletonData> _data;
    std::string _requested;
    SkeletonPose _pose;
    int _movement = -1;
    bool _loop = false;
    bool _paused = false;
    bool _finished = false;
    float _elapsed = 0;  // within [0, duration]: wrapped when looping, held when not
    uint64_t _timer = 0;
    std::map<std::string, std::shared_ptr<SpriteFrame>, std::less<>> _frames;
};

}  // namespace engine
