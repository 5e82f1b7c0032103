// Skeletal animation data: a tree of bones, slots that hang an image on a bone, and named
// animations that key the bones' rotation, translation and scale and the slots' image and
// colour over time. The file format is our own JSON (docs/formats.md, "Skeletal animation");
// parseSkeletonData checks it whole and throws SkeletonFormatError naming the faulty element.
//
// evaluatePose turns data, an animation and a time into bone world transforms and slot
// images and colours: a pure function, so the node that draws a skeleton only has to keep the
// time and draw what it returns.
#pragma once

#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Types.h"

namespace engine {

class SkeletonFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SkeletonData {
    struct Bone {
        std::string name;
        int parent = -1;  // index of an earlier bone, or -1 for a root
        float x = 0, y = 0;
        float rotation = 0;  // degrees, counter-clockwise
        float scaleX = 1, scaleY = 1;
        float length = 0;  // for tools and debugging only
    };
    struct Slot {
        std::string name;
        int bone = 0;
        std::string attachment;  // sprite frame name or image file; empty shows nothing
        Color4B color;
    };

    // A key applies from its time on; with Linear the value moves towards the next key.
    enum class Curve { Linear, Stepped };
    struct AngleKey {
        float time = 0;
        float angle = 0;  // degrees added to the bone's rotation
        Curve curve = Curve::Linear;
    };
    struct PairKey {
        float time = 0;
        Vec2 value;  // translate: added to the bone's position; scale: multiplies its scale
        Curve curve = Curve::Linear;
    };
    struct AttachmentKey {
        float time = 0;
        std::string name;  // empty hides the slot
    };
    struct ColorKey {
        float time = 0;
        Color4B color;
        Curve curve = Curve::Linear;
    };
    struct BoneTimeline {
        int bone = 0;
        std::vector<AngleKey> rotate;
        std::vector<PairKey> translate;
        std::vector<PairKey> scale;
    };
    struct SlotTimeline {
        int slot = 0;
        std::vector<AttachmentKey> attachment;
        std::vector<ColorKey> color;
    };
    struct Animation {
        std::string name;
        float duration = 0;  // seconds; at least the time of the last key
        bool loop = true;    // how the animation is meant to be played
        std::vector<BoneTimeline> bones;
        std::vector<SlotTimeline> slots;

        // Time within the animation after `elapsed` seconds of playing: wrapped when looping,
        // held at the end otherwise.
        float localTime(float elapsed, bool looping) const;
    };

    std::string name;
    std::vector<Bone> bones;  // parents before their children
    std::vector<Slot> slots;  // in drawing order, back to front
    std::vector<Animation> animations;

    int findBone(std::string_view boneName) const;
    int findSlot(std::string_view slotName) const;
    int findAnimation(std::string_view animationName) const;
};

// Parses and validates a skeleton file. fallbackName names the skeleton when the file does
// not. Throws SkeletonFormatError.
SkeletonData parseSkeletonData(std::string_view json, std::string_view fallbackName = {});

// A 2D affine transform: x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
    float a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;

    Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }
    // This transform applied after `inner`.
    Affine operator*(const Affine& inner) const {
        return {a * inner.a + c * inner.b,        b * inner.a + d * inner.b,
                a * inner.c + c * inner.d,        b * inner.c + d * inner.d,
                a * inner.tx + c * inner.ty + tx, b * inner.tx + d * inner.ty + ty};
    }
    // Translate, then rotate (degrees, counter-clockwise), then scale, applied to a point
    // right to left.
    static Affine fromTRS(float x, float y, float degrees, float sx, float sy);
};

struct SkeletonPose {
    struct BonePose {
        float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1;  // local, animated
        Affine world;                                              // bone space to skeleton space
    };
    struct SlotPose {
        std::string attachment;
        Color4B color;
        bool visible = false;  // an attachment and a non-zero alpha
        float alpha() const { return color.a / 255.f; }
    };
    std::vector<BonePose> bones;  // as SkeletonData::bones
    std::vector<SlotPose> slots;  // as SkeletonData::slots
};

// The pose of `animation` (an index into data.animations, or -1 for the setup pose) at `time`
// seconds, clamped to the animation's length. Fills `out`, reusing its storage.
void evaluatePose(const SkeletonData& data, int animation, float time, SkeletonPose& out);
inline SkeletonPose evaluatePose(const SkeletonData& data, int animation, float time) {
    SkeletonPose pose;
    evaluatePose(data, animation, time, pose);
    return pose;
}

}  // namespace engine
