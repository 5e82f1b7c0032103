// How the 768-high design fits a window of any shape. From 4:3 to the widest window the height
// spans the window and the visible design width W follows the aspect ratio; a window narrower
// than 4:3 (a tall one) shows a 4:3 table, 1024 x 768, across its whole width, with bars above
// and below, rather than a table too narrow for its seats. The director, the canvas and the
// input translator all map through this one fit.
#pragma once

#include <algorithm>

#include "engine/Types.h"

namespace engine {

struct ScreenFit {
    static constexpr float kDesignHeight = 768.f;
    static constexpr float kNarrowestWidth = kDesignHeight * 4.f / 3.f;

    float scale = 1.f;    // window pixels per design point
    float barHeight = 0;  // pixels of bar above (and below) the design, 0 from 4:3 on
    Size visible{kNarrowestWidth, kDesignHeight};

    static ScreenFit of(float pixelWidth, float pixelHeight) {
        ScreenFit f;
        if (!(pixelWidth > 0) || !(pixelHeight > 0)) return f;
        f.scale = std::min(pixelHeight / kDesignHeight, pixelWidth / kNarrowestWidth);
        f.visible = {std::max(pixelWidth / f.scale, kNarrowestWidth), kDesignHeight};
        f.barHeight = std::max(0.f, (pixelHeight - kDesignHeight * f.scale) / 2);
        return f;
    }
    // The height spans the pixels whatever the shape (a canvas that is not a window's).
    static ScreenFit heightOnly(float pixelWidth, float pixelHeight) {
        ScreenFit f;
        if (!(pixelWidth > 0) || !(pixelHeight > 0)) return f;
        f.scale = pixelHeight / kDesignHeight;
        f.visible = {pixelWidth / f.scale, kDesignHeight};
        return f;
    }

    // Pixels (origin top-left, y down) of a window pixelHeight high <-> design points.
    Vec2 toPixels(Vec2 design, float pixelHeight) const {
        return {design.x * scale, pixelHeight - barHeight - design.y * scale};
    }
    Vec2 toDesign(Vec2 pixel, float pixelHeight) const {
        return {pixel.x / scale, (pixelHeight - barHeight - pixel.y) / scale};
    }
};

}  // namespace engine
