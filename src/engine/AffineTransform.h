// A 2D affine transform: the map from a node's own coordinates to its parent's (or the world's).
// Nodes only translate and scale today, but the full 2 x 3 form keeps the maths in one place and
// lets a backend hand the matrix straight to whatever draws the quad.
#pragma once

#include "engine/Types.h"

namespace engine {

struct AffineTransform {
    // x' = a*x + c*y + tx ; y' = b*x + d*y + ty
    float a = 1.f, b = 0.f, c = 0.f, d = 1.f, tx = 0.f, ty = 0.f;

    static constexpr AffineTransform identity() { return {}; }

    constexpr Vec2 apply(Vec2 p) const { return {a * p.x + c * p.y + tx, b * p.x + d * p.y + ty}; }

    // this after other: first other, then this.
    constexpr AffineTransform operator*(const AffineTransform& o) const {
        return {a * o.a + c * o.b, b * o.a + d * o.b,        a * o.c + c * o.d,
                b * o.c + d * o.d, a * o.tx + c * o.ty + tx, b * o.tx + d * o.ty + ty};
    }

    // The inverse; a degenerate transform (a node scaled to 0) maps everything to the origin
    // rather than producing infinities.
    AffineTransform inverse() const {
        const float det = a * d - b * c;
        if (det == 0.f) return {0.f, 0.f, 0.f, 0.f, 0.f, 0.f};
        const float inv = 1.f / det;
        return {d * inv, -b * inv, -c * inv, a * inv, (c * ty - d * tx) * inv, (b * tx - a * ty) * inv};
    }

    // The axis-aligned bounds of a rectangle after the transform.
    Rect applyRect(const Rect& r) const {
        const Vec2 p[4] = {apply(r.origin), apply({r.origin.x + r.size.width, r.origin.y}),
                           apply({r.origin.x, r.origin.y + r.size.height}),
                           apply({r.origin.x + r.size.width, r.origin.y + r.size.height})};
        float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
        for (const Vec2& q : p) {
            minX = q.x < minX ? q.x : minX;
            maxX = q.x > maxX ? q.x : maxX;
            minY = q.y < minY ? q.y : minY;
            maxY = q.y > maxY ? q.y : maxY;
        }
        return {minX, minY, maxX - minX, maxY - minY};
    }
};

}  // namespace engine
