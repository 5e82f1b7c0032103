// Which parts of a frame must be drawn again. A canvas that keeps its last frame's pixels notes
// every quad of a frame as a record (texture, corners, texture points, tint, clip) and compares
// the records with the last frame's: where the two lists draw the same quads in the same order,
// the pixels are those already there. The quads that differ, appeared or disappeared are found by
// walking both lists in order (what is matched is a common subsequence of both), and the union of
// their bounds, old and new, is merged into a few disjoint rectangles: drawing every quad of the
// frame clipped to each of them, in order, gives the frame's pixels there, and outside them the
// last frame's are already the frame's.
//
// A quad the blitter draws the same under any clip (a fill, an image part at its own size) may be
// cut by a rectangle anywhere; one it stretches or the triangle filler draws may sample
// differently once cut, so a rectangle that meets it grows to hold it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine::sdl {

// A rectangle of pixels, top-left origin, [x, x + w) x [y, y + h).
struct PixelRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    int64_t area() const { return empty() ? 0 : int64_t(w) * h; }
    bool operator==(const PixelRect&) const = default;
};

PixelRect intersect(const PixelRect& a, const PixelRect& b);
// The smallest rectangle holding both (an empty one adds nothing).
PixelRect unite(const PixelRect& a, const PixelRect& b);
bool overlaps(const PixelRect& a, const PixelRect& b);
bool contains(const PixelRect& outer, const PixelRect& inner);

// One quad of a frame as drawn: what two frames compare.
struct QuadRecord {
    uint64_t texture = 0;    // which texture (a number no other texture of the canvas had), 0: a fill
    uint32_t tint = 0;       // RGBA
    float position[8] = {};  // the corners in pixels, x then y
    float texel[8] = {};     // their texture points
    bool clipped = false;
    PixelRect clip;      // when clipped: the clip in pixels
    PixelRect bounds;    // every pixel it may change (inside its clip and the canvas)
    bool exact = false;  // drawn alike under any clip: may be cut by a rectangle anywhere
    uint64_t key = 0;    // a hash of the fields compared, set by seal()

    void seal();
    bool sameAs(const QuadRecord& o) const;
};

// The bounds of a quad with these corners (pixels, x then y) on a canvas of that size: the box
// of its corners, a pixel more on each side (the filler's and the blitter's rounding), inside
// the clip when it has one.
PixelRect quadBounds(const float (&position)[8], int width, int height, const PixelRect* clip);

struct Damage {
    bool whole = false;            // draw everything
    std::vector<PixelRect> rects;  // otherwise: these, disjoint (none: nothing changed)
    int64_t area() const;
};

// At most this many rectangles; more are merged, the pair whose union adds least first.
inline constexpr size_t kMaxDamageRects = 8;

// What to draw of the frame `now` over the pixels of the frame `last`, on a canvas of that size.
// Whole when the rectangles would cover more than half of the canvas.
Damage findDamage(const std::vector<QuadRecord>& last, const std::vector<QuadRecord>& now, int width,
                  int height);

}  // namespace engine::sdl
