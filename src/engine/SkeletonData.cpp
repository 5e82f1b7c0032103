/*
 * Parses skeleton documents into checked data and computes the pose of that data at a given time.
 * parseSkeletonData reads bones, then slots, then animations, because each part turns names into
 * indices of the parts before it; a failed check throws SkeletonFormatError with its place in the
 * document. evaluatePose builds on those checks: it uses the stored indices untested and expects
 * parents before children and increasing key times. It starts from the setup pose, applies the
 * timelines of one animation and then composes the world transforms.
 */
#include "engine/SkeletonData.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <numbers>
#include <set>

namespace engine {

namespace {

using nlohmann::json;

// Being noreturn, it can end a function such as curve that has no value left to return. A typical
// message reads "skeleton: bones[2]: not an object".
[[noreturn]] void fail(const std::string& where, const std::string& why) {
    throw SkeletonFormatError("skeleton: " + where + ": " + why);
}

// Null means the key is absent; a key holding a JSON null gives a valid pointer, which text treats
// as missing and number rejects. The pointer refers into obj and lives no longer than it does.
const json* member(const json& obj, const char* key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

float number(const json& obj, const char* key, float dflt, const std::string& where) {
    const json* v = member(obj, key);
    if (!v) return dflt;
    if (!v->is_number()) fail(where, std::string("\"") + key + "\" is not a number");
    double d = v->get<double>();
    // Checked while still a double, so that the cast below cannot overflow a float. A magnitude of
    // exactly 1e9 still passes.
    if (!std::isfinite(d) || std::fabs(d) > 1e9) fail(where, std::string("\"") + key + "\" is out of range");
    return float(d);
}

// `required` asks only that the key is there and not null. An empty string passes, so callers that
// need a real name test for that themselves.
std::string text(const json& obj, const char* key, const std::string& where, bool required) {
    const json* v = member(obj, key);
    if (!v || v->is_null()) {
        if (required) fail(where, std::string("missing \"") + key + "\"");
        return {};
    }
    if (!v->is_string()) fail(where, std::string("\"") + key + "\" is not a string");
    return v->get<std::string>();
}

const json& objectAt(const json& v, const std::string& where) {
    if (!v.is_object()) fail(where, "not an object");
    return v;
}

Color4B colour(const json& v, const std::string& where) {
    if (!v.is_array() || v.size() != 4) fail(where, "a colour is [r, g, b, a]");
    uint8_t c[4];
    for (size_t i = 0; i < 4; ++i) {
        // Tested before the narrowing below, which would turn 256 into 0. A channel written as
        // 255.0 is refused too, since JSON parses it as a floating-point number.
        if (!v[i].is_number_integer() || v[i].get<int64_t>() < 0 || v[i].get<int64_t>() > 255)
            fail(where, "colour channels are whole numbers from 0 to 255");
        c[i] = uint8_t(v[i].get<int64_t>());
    }
    return {c[0], c[1], c[2], c[3]};
}

SkeletonData::Curve curve(const json& key, const std::string& where) {
    std::string c = text(key, "curve", where, false);
    // A key without a curve blends linearly towards the next one.
    if (c.empty() || c == "linear") return SkeletonData::Curve::Linear;
    if (c == "stepped") return SkeletonData::Curve::Stepped;
    fail(where, "curve \"" + c + "\" is neither linear nor stepped");
}

// Reads a timeline's keys: an array of objects with increasing times. `read` fills one key.
template <class Key, class Read>
std::vector<Key> keys(const json& arr, const std::string& where, float& lastTime, Read read) {
    if (!arr.is_array()) fail(where, "a timeline is an array of keys");
    std::vector<Key> out;
    out.reserve(arr.size());
    for (size_t i = 0; i < arr.size(); ++i) {
        std::string at = where + "[" + std::to_string(i) + "]";
        const json& k = objectAt(arr[i], at);
        if (!member(k, "time")) fail(at, "missing \"time\"");
        Key key;
        key.time = number(k, "time", 0, at);
        if (key.time < 0) fail(at, "time is negative");
        // Equal times fail as well: progress divides by the gap between neighbouring keys, and
        // keyAt's binary search needs them sorted. The comparison is made on floats, so two times
        // that differ only beyond float precision count as equal.
        if (!out.empty() && !(key.time > out.back().time))
            fail(at, "time " + std::to_string(key.time) + " does not come after the previous key's");
        read(k, key, at);
        out.push_back(std::move(key));
    }
    // Accumulates over the timelines of one animation: ends at 0.5, 1.2 and 0.8 leave 1.2.
    if (!out.empty()) lastTime = std::max(lastTime, out.back().time);
    return out;
}

SkeletonData::Animation parseAnimation(const json& a, const SkeletonData& data, const std::string& where) {
    objectAt(a, where);
    SkeletonData::Animation anim;
    anim.name = text(a, "name", where, true);
    if (anim.name.empty()) fail(where, "an animation needs a name");
    // Later messages carry both index and name, as in animations[0] "walk".
    const std::string here = where + " \"" + anim.name + "\"";
    if (const json* loop = member(a, "loop")) {
        if (!loop->is_boolean()) fail(here, "\"loop\" is not true or false");
        anim.loop = loop->get<bool>();
    }
    // The latest key time of all timelines below. It becomes the duration when none is given and
    // the lower limit when one is.
    float lastTime = 0;
    if (const json* bones = member(a, "bones")) {
        for (const auto& [boneName, tl] : objectAt(*bones, here + " bones").items()) {
            std::string at = here + " bone \"" + boneName + "\"";
            SkeletonData::BoneTimeline t;
            t.bone = data.findBone(boneName);
            if (t.bone < 0) fail(at, "no such bone");
            for (const auto& [kind, arr] : objectAt(tl, at).items()) {
                std::string kat = at + " " + kind;
                if (kind == "rotate") {
                    t.rotate = keys<SkeletonData::AngleKey>(arr, kat, lastTime,
                                                            [](const json& k, auto& key, auto& w) {
                                                                key.angle = number(k, "angle", 0, w);
                                                                key.curve = curve(k, w);
                                                            });
                } else if (kind == "translate" || kind == "scale") {
                    // The neutral value for the way evaluatePose applies the key: scale multiplies
                    // and translation adds, so an axis left out of a key leaves the setup value as
                    // it is.
                    float dflt = kind == "scale" ? 1.f : 0.f;
                    auto v = keys<SkeletonData::PairKey>(
                        arr, kat, lastTime, [dflt](const json& k, auto& key, auto& w) {
                            key.value = Vec2(number(k, "x", dflt, w), number(k, "y", dflt, w));
                            key.curve = curve(k, w);
                        });
                    (kind == "scale" ? t.scale : t.translate) = std::move(v);
                } else {
                    fail(kat, "unknown bone timeline (rotate, translate or scale)");
                }
            }
            anim.bones.push_back(std::move(t));
        }
    }
    if (const json* slots = member(a, "slots")) {
        for (const auto& [slotName, tl] : objectAt(*slots, here + " slots").items()) {
            std::string at = here + " slot \"" + slotName + "\"";
            SkeletonData::SlotTimeline t;
            t.slot = data.findSlot(slotName);
            if (t.slot < 0) fail(at, "no such slot");
            for (const auto& [kind, arr] : objectAt(tl, at).items()) {
                std::string kat = at + " " + kind;
                if (kind == "attachment") {
                    // A key may leave out its name: the attachment is then empty and evaluatePose
                    // hides the slot until a later key names one. Names cannot be blended, so no
                    // curve is read.
                    t.attachment = keys<SkeletonData::AttachmentKey>(
                        arr, kat, lastTime,
                        [](const json& k, auto& key, auto& w) { key.name = text(k, "name", w, false); });
                } else if (kind == "color") {
                    t.color = keys<SkeletonData::ColorKey>(arr, kat, lastTime,
                                                           [](const json& k, auto& key, auto& w) {
                                                               const json* c = member(k, "color");
                                                               if (!c) fail(w, "missing \"color\"");
                                                               key.color = colour(*c, w);
                                                               key.curve = curve(k, w);
                                                           });
                } else {
                    fail(kat, "unknown slot timeline (attachment or color)");
                }
            }
            anim.slots.push_back(std::move(t));
        }
    }
    if (member(a, "duration")) {
        anim.duration = number(a, "duration", 0, here);
        // A longer duration is allowed: with the last key at 1.2 and a duration of 2, the last
        // values hold from 1.2 to 2.
        if (anim.duration < lastTime)
            fail(here, "duration " + std::to_string(anim.duration) + " ends before its last key");
    } else {
        anim.duration = lastTime;
    }
    return anim;
}

}  // namespace

float SkeletonData::Animation::localTime(float elapsed, bool looping) const {
    // Written as a negated comparison so that NaN also gives 0. A zero duration must stop here,
    // because fmod by zero gives NaN.
    if (!(elapsed > 0) || duration <= 0) return 0;
    // With a duration of 2, an elapsed 5 gives 1 when looping and 2 when not. An elapsed time of
    // exactly 2 wraps to 0 in a loop.
    if (looping) return std::fmod(elapsed, duration);
    return std::min(elapsed, duration);
}

// A linear search that gives -1 for an unknown name. During parsing the list holds only the bones
// read so far, and the duplicate and parent checks depend on that.
int SkeletonData::findBone(std::string_view boneName) const {
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == boneName) return int(i);
    return -1;
}

int SkeletonData::findSlot(std::string_view slotName) const {
    for (size_t i = 0; i < slots.size(); ++i)
        if (slots[i].name == slotName) return int(i);
    return -1;
}

// The index is the animation's place in the document's array, the number evaluatePose takes.
int SkeletonData::findAnimation(std::string_view animationName) const {
    for (size_t i = 0; i < animations.size(); ++i)
        if (animations[i].name == animationName) return int(i);
    return -1;
}

SkeletonData parseSkeletonData(std::string_view text_, std::string_view fallbackName) {
    // The false argument turns off the library's own exceptions, so malformed text is reported as
    // a SkeletonFormatError like the other faults.
    json doc = json::parse(text_, nullptr, false);
    if (doc.is_discarded()) throw SkeletonFormatError("skeleton: not valid JSON");
    if (!doc.is_object()) throw SkeletonFormatError("skeleton: the document is not an object");
    SkeletonData data;
    data.name = text(doc, "name", "document", false);
    if (data.name.empty()) data.name = fallbackName;

    const json* bones = member(doc, "bones");
    if (!bones || !bones->is_array() || bones->empty())
        fail("document", "\"bones\" must be a non-empty array");
    for (size_t i = 0; i < bones->size(); ++i) {
        std::string where = "bones[" + std::to_string(i) + "]";
        const json& b = objectAt((*bones)[i], where);
        SkeletonData::Bone bone;
        bone.name = text(b, "name", where, true);
        if (bone.name.empty()) fail(where, "a bone needs a name");
        where += " \"" + bone.name + "\"";
        if (data.findBone(bone.name) >= 0) fail(where, "duplicate bone name");
        std::string parent = text(b, "parent", where, false);
        // A bone with a missing or empty parent is a root, and a document may have several.
        if (!parent.empty()) {
            // The bone itself is not in the list yet, so naming itself as its parent fails as
            // well.
            bone.parent = data.findBone(parent);
            // Parents come first, which also rules out cycles.
            if (bone.parent < 0)
                fail(where, "unknown parent \"" + parent + "\" (parents are listed before children)");
        }
        bone.x = number(b, "x", 0, where);
        bone.y = number(b, "y", 0, where);
        bone.rotation = number(b, "rotation", 0, where);
        bone.scaleX = number(b, "scaleX", 1, where);
        bone.scaleY = number(b, "scaleY", 1, where);
        bone.length = number(b, "length", 0, where);
        if (bone.length < 0) fail(where, "negative length");
        // Added only once complete, after the searches above have seen just the earlier bones.
        data.bones.push_back(std::move(bone));
    }

    if (const json* slots = member(doc, "slots")) {
        if (!slots->is_array()) fail("document", "\"slots\" is not an array");
        for (size_t i = 0; i < slots->size(); ++i) {
            std::string where = "slots[" + std::to_string(i) + "]";
            const json& s = objectAt((*slots)[i], where);
            SkeletonData::Slot slot;
            slot.name = text(s, "name", where, true);
            if (slot.name.empty()) fail(where, "a slot needs a name");
            where += " \"" + slot.name + "\"";
            if (data.findSlot(slot.name) >= 0) fail(where, "duplicate slot name");
            std::string bone = text(s, "bone", where, true);
            slot.bone = data.findBone(bone);
            if (slot.bone < 0) fail(where, "unknown bone \"" + bone + "\"");
            slot.attachment = text(s, "attachment", where, false);
            // Without the key the slot keeps its default colour.
            if (const json* c = member(s, "color")) slot.color = colour(*c, where);
            data.slots.push_back(std::move(slot));
        }
    }

    if (const json* anims = member(doc, "animations")) {
        if (!anims->is_array()) fail("document", "\"animations\" is an array (its order gives the indices)");
        for (size_t i = 0; i < anims->size(); ++i) {
            auto anim = parseAnimation((*anims)[i], data, "animations[" + std::to_string(i) + "]");
            // Unique names let findAnimation give one clear answer.
            if (data.findAnimation(anim.name) >= 0) fail("animation \"" + anim.name + "\"", "duplicate name");
            data.animations.push_back(std::move(anim));
        }
    }
    return data;
}

// Scales first, then rotates, then moves. The first two values are where the x axis lands, the
// next two where the y axis lands, and the last two the offset. For 90 degrees, scales 2 and 1 and
// position (10, 0), the axes become (0, 2) and (-1, 0), so the point (1, 0) lands on (10, 2), up
// to rounding.
Affine Affine::fromTRS(float x, float y, float degrees, float sx, float sy) {
    float r = degrees * (std::numbers::pi_v<float> / 180.f);
    float cs = std::cos(r), sn = std::sin(r);
    return {cs * sx, sn * sx, -sn * sy, cs * sy, x, y};
}

namespace {

// The key in force at time t: the last key not after t, or null before the first.
template <class Key>
const Key* keyAt(const std::vector<Key>& keys, float t, const Key** next) {
    // Finds the first key later than t; the one before it is in force. With keys at 0, 1 and 2 and
    // t = 1, the key at 1 is in force and next is the key at 2.
    auto it = std::upper_bound(keys.begin(), keys.end(), t, [](float v, const Key& k) { return v < k.time; });
    *next = it == keys.end() ? nullptr : &*it;
    // Before the first key, or in an empty timeline, the result is null and evaluatePose leaves
    // the setup value alone.
    return it == keys.begin() ? nullptr : &*(it - 1);
}

// Fraction of the way from key to next at time t, 0 when stepped or at the end.
template <class Key>
float progress(const Key& key, const Key* next, float t) {
    if (!next || key.curve == SkeletonData::Curve::Stepped) return 0;
    // keyAt ensures that key.time <= t < next->time, so the divisor is positive. Keys at 1 and 3
    // with t = 1.5 give 0.25.
    return (t - key.time) / (next->time - key.time);
}

// Computed in float because b may be less than a, and rounded to the nearest step: 100 to 200 at
// 0.25 gives 125. With f between 0 and 1 the result lies between a and b, so it fits the byte.
uint8_t mix(uint8_t a, uint8_t b, float f) {
    return uint8_t(std::lround(a + (float(b) - float(a)) * f));
}

}  // namespace

void evaluatePose(const SkeletonData& data, int animation, float time, SkeletonPose& out) {
    // The setup values written below replace what an earlier call left in out, so one pose object
    // can serve many frames.
    out.bones.resize(data.bones.size());
    out.slots.resize(data.slots.size());
    for (size_t i = 0; i < data.bones.size(); ++i) {
        const auto& b = data.bones[i];
        auto& p = out.bones[i];
        p.x = b.x;
        p.y = b.y;
        p.rotation = b.rotation;
        p.scaleX = b.scaleX;
        p.scaleY = b.scaleY;
    }
    for (size_t i = 0; i < data.slots.size(); ++i) {
        out.slots[i].attachment = data.slots[i].attachment;
        out.slots[i].color = data.slots[i].color;
    }

    // An index out of range, such as -1, skips the timelines and yields the setup pose, still with
    // its world transforms.
    if (animation >= 0 && size_t(animation) < data.animations.size()) {
        const auto& anim = data.animations[size_t(animation)];
        // Clamps and does not loop; for a looping animation the time has to be wrapped beforehand,
        // as localTime does. NaN would pass through clamp, hence the test for a finite value.
        float t = std::isfinite(time) ? std::clamp(time, 0.f, anim.duration) : 0.f;
        for (const auto& tl : anim.bones) {
            auto& p = out.bones[size_t(tl.bone)];
            const SkeletonData::AngleKey* nextAngle;
            if (const auto* k = keyAt(tl.rotate, t, &nextAngle)) {
                float f = progress(*k, nextAngle, t);
                // Angles are offsets from the setup rotation: with a setup of 10 and keys of 0 and
                // 90, the halfway point gives 10 + 45 = 55. The blend is plainly linear, so going
                // from 350 to 10 turns back through 340 degrees. f > 0 also implies that nextAngle
                // is not null.
                p.rotation += k->angle + (f > 0 ? (nextAngle->angle - k->angle) * f : 0.f);
            }
            const SkeletonData::PairKey* next;
            if (const auto* k = keyAt(tl.translate, t, &next)) {
                float f = progress(*k, next, t);
                Vec2 v = f > 0 ? k->value + (next->value - k->value) * f : k->value;
                p.x += v.x;
                p.y += v.y;
            }
            if (const auto* k = keyAt(tl.scale, t, &next)) {
                float f = progress(*k, next, t);
                Vec2 v = f > 0 ? k->value + (next->value - k->value) * f : k->value;
                // Scale keys multiply the setup scale: a setup of 2 and a key of 1.5 give 3.
                p.scaleX *= v.x;
                p.scaleY *= v.y;
            }
        }
        for (const auto& tl : anim.slots) {
            auto& s = out.slots[size_t(tl.slot)];
            const SkeletonData::AttachmentKey* nextName;
            if (const auto* k = keyAt(tl.attachment, t, &nextName)) s.attachment = k->name;
            const SkeletonData::ColorKey* nextColour;
            if (const auto* k = keyAt(tl.color, t, &nextColour)) {
                float f = progress(*k, nextColour, t);
                // Unlike the bone timelines, a colour key replaces the setup colour and does not
                // combine with it. This value stands when the key is stepped or the last one.
                s.color = k->color;
                if (f > 0) {
                    const Color4B& n = nextColour->color;
                    s.color = {mix(k->color.r, n.r, f), mix(k->color.g, n.g, f), mix(k->color.b, n.b, f),
                               mix(k->color.a, n.a, f)};
                }
            }
        }
    }

    // One pass is enough because a parent has a lower index than its children, so its world
    // transform is already from this call. It must follow the timelines, whose results it reads.
    for (size_t i = 0; i < data.bones.size(); ++i) {
        auto& p = out.bones[i];
        Affine local = Affine::fromTRS(p.x, p.y, p.rotation, p.scaleX, p.scaleY);
        int parent = data.bones[i].parent;
        // The parent stands on the left, so a point goes through the bone's own transform first.
        // With no rotation and unit scales, a child at (5, 0) under a root at (10, 0) ends up at
        // (15, 0).
        p.world = parent < 0 ? local : out.bones[size_t(parent)].world * local;
    }
    // Decided last, so that animated attachments and alpha count and not just the setup values.
    for (auto& s : out.slots) s.visible = !s.attachment.empty() && s.color.a > 0;
}

}  // namespace engine
