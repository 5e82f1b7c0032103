#include "engine/sdl/Damage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace engine::sdl {

namespace {

// Two rectangles whose union covers at most this many pixels more than they do are drawn as one:
// the digits of a clock, a card and its shadow.
constexpr int64_t kMergeSlack = 4096;
// How far ahead in either list a quad is looked for before it is taken as changed.
constexpr size_t kLookAhead = 48;

int64_t waste(const PixelRect& a, const PixelRect& b) {
    return unite(a, b).area() - a.area() - b.area() + intersect(a, b).area();
}

// Adds r to the disjoint rectangles rs, merging it with every one it overlaps or nearly adjoins,
// then merges the closest pairs while there are too many.
void insert(std::vector<PixelRect>& rs, PixelRect r) {
    if (r.empty()) return;
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < rs.size(); ++i) {
            if (overlaps(rs[i], r) || waste(rs[i], r) <= kMergeSlack) {
                r = unite(r, rs[i]);
                rs[i] = rs.back();
                rs.pop_back();
                merged = true;
                break;
            }
        }
    }
    rs.push_back(r);
    while (rs.size() > kMaxDamageRects) {
        size_t bi = 0, bj = 1;
        int64_t best = std::numeric_limits<int64_t>::max();
        for (size_t i = 0; i < rs.size(); ++i)
            for (size_t j = i + 1; j < rs.size(); ++j)
                if (const int64_t w = waste(rs[i], rs[j]); w < best) best = w, bi = i, bj = j;
        const PixelRect u = unite(rs[bi], rs[bj]);
        rs.erase(rs.begin() + std::ptrdiff_t(bj));  // bj > bi: bi's place is unchanged
        rs.erase(rs.begin() + std::ptrdiff_t(bi));
        insert(rs, u);
    }
}

uint64_t bitsOf(float f) {
    return std::bit_cast<uint32_t>(f);
}

}  // namespace

PixelRect intersect(const PixelRect& a, const PixelRect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.x + a.w, b.x + b.w), y1 = std::min(a.y + a.h, b.y + b.h);
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

PixelRect unite(const PixelRect& a, const PixelRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.x + a.w, b.x + b.w), y1 = std::max(a.y + a.h, b.y + b.h);
    return {x0, y0, x1 - x0, y1 - y0};
}

bool overlaps(const PixelRect& a, const PixelRect& b) {
    return !intersect(a, b).empty();
}

bool contains(const PixelRect& outer, const PixelRect& inner) {
    return inner.empty() ||
           (inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
            inner.y + inner.h <= outer.y + outer.h);
}

void QuadRecord::seal() {
    uint64_t h = 0xcbf29ce484222325ull;
    auto fold = [&h](uint64_t v) { h = (h ^ v) * 0x100000001b3ull; };
    fold(texture);
    fold(tint);
    for (int i = 0; i < 8; ++i) fold(bitsOf(position[i]) << 32 | bitsOf(texel[i]));
    if (clipped) {
        fold(uint64_t(uint32_t(clip.x)) << 32 | uint32_t(clip.y));
        fold(uint64_t(uint32_t(clip.w)) << 32 | uint32_t(clip.h));
    }
    key = h;
}

bool QuadRecord::sameAs(const QuadRecord& o) const {
    if (key != o.key || texture != o.texture || tint != o.tint || clipped != o.clipped) return false;
    if (clipped && !(clip == o.clip)) return false;
    for (int i = 0; i < 8; ++i)
        if (bitsOf(position[i]) != bitsOf(o.position[i]) || bitsOf(texel[i]) != bitsOf(o.texel[i]))
            return false;
    return true;
}

PixelRect quadBounds(const float (&p)[8], int width, int height, const PixelRect* clip) {
    const PixelRect canvas{0, 0, width, height};
    float x0 = p[0], x1 = p[0], y0 = p[1], y1 = p[1];
    for (int i = 0; i < 4; ++i) {
        const float x = p[2 * i], y = p[2 * i + 1];
        if (!std::isfinite(x) || !std::isfinite(y)) return clip ? intersect(*clip, canvas) : canvas;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    // Clamped to the canvas before turning into integers, so far-away corners cannot overflow.
    auto edge = [](float v, int limit) { return int(std::clamp(v, -1.f, float(limit) + 1)); };
    const int bx0 = std::max(0, edge(std::floor(x0), width) - 1),
              by0 = std::max(0, edge(std::floor(y0), height) - 1);
    const int bx1 = std::min(width, edge(std::ceil(x1), width) + 1),
              by1 = std::min(height, edge(std::ceil(y1), height) + 1);
    PixelRect b = bx1 > bx0 && by1 > by0 ? PixelRect{bx0, by0, bx1 - bx0, by1 - by0} : PixelRect{};
    return clip ? intersect(b, *clip) : b;
}

int64_t Damage::area() const {
    if (whole) return -1;
    int64_t a = 0;
    for (const PixelRect& r : rects) a += r.area();
    return a;
}

Damage findDamage(const std::vector<QuadRecord>& last, const std::vector<QuadRecord>& now, int width,
                  int height) {
    Damage d;
    std::vector<PixelRect>& rs = d.rects;
    // Both lists in order: equal quads are matched, and where they are not, the nearer of the
    // two quads ahead that would match again decides which side's quads in between changed.
    size_t i = 0, j = 0;
    const size_t n = last.size(), m = now.size();
    while (i < n && j < m) {
        if (last[i].sameAs(now[j])) {
            ++i, ++j;
            continue;
        }
        size_t k = i + 1, l = j + 1;
        while (k < n && k - i <= kLookAhead && !last[k].sameAs(now[j])) ++k;
        while (l < m && l - j <= kLookAhead && !now[l].sameAs(last[i])) ++l;
        const bool inLast = k < n && k - i <= kLookAhead, inNow = l < m && l - j <= kLookAhead;
        if (inLast && (!inNow || k - i <= l - j)) {
            for (; i < k; ++i) insert(rs, last[i].bounds);  // gone from this frame
        } else if (inNow) {
            for (; j < l; ++j) insert(rs, now[j].bounds);  // new in this frame
        } else {
            insert(rs, last[i++].bounds);
            insert(rs, now[j++].bounds);
        }
    }
    for (; i < n; ++i) insert(rs, last[i].bounds);
    for (; j < m; ++j) insert(rs, now[j].bounds);
    // A quad that cannot be cut anywhere is held whole by every rectangle it meets; growing one
    // may make it meet others, so this goes on until nothing grows (each round merges two
    // rectangles or grows one, so it ends).
    const int64_t half = int64_t(width) * height / 2;
    for (bool grew = !rs.empty(); grew && d.area() <= half;) {
        grew = false;
        for (const QuadRecord& q : now) {
            if (q.exact || q.bounds.empty()) continue;
            for (size_t r = 0; r < rs.size(); ++r) {
                if (!overlaps(rs[r], q.bounds) || contains(rs[r], q.bounds)) continue;
                const PixelRect u = unite(rs[r], q.bounds);
                rs.erase(rs.begin() + std::ptrdiff_t(r));
                insert(rs, u);
                grew = true;
                break;
            }
            if (grew) break;
        }
    }
    if (d.area() > half) {
        d.whole = true;
        rs.clear();
    }
    return d;
}

}  // namespace engine::sdl
