// Fixed settings of the table client: debug output, the frame-rate counter and how the
// 1364 x 768 design is fitted to the screen.
#pragma once

#include "engine/Types.h"

namespace tuk::config {

// Debug output level: 0 none, 1 less, 2 verbose. Informational log lines are written only at 2;
// error lines always.
inline constexpr int DEBUG = 0;

// The engine shows its frame-rate counter.
inline constexpr bool SHOW_FPS = true;

// Every layout, position and offset of the views is given in points of this design.
inline constexpr engine::Size DESIGN_RESOLUTION{1364.f, 768.f};

enum class FitPolicy { FIXED_HEIGHT, FIXED_WIDTH, SHOW_ALL };

// The screen's height always spans the design's 768 points; wider screens see more width.
inline constexpr FitPolicy FIT_POLICY = FitPolicy::FIXED_HEIGHT;

// A screen recognised by `fits` gets `policy`; the first matching rule wins, a screen that no
// rule recognises gets FIT_POLICY. 4:3 tablets are recognised, and kept at fixed height.
struct FitRule {
    const char* name;
    bool (*fits)(engine::Size frame);
    FitPolicy policy;
};
inline constexpr FitRule FIT_RULES[] = {
    {"4:3", [](engine::Size f) { return f.height > 0 && f.width / f.height <= 1.34f; },
     FitPolicy::FIXED_HEIGHT},
};

// The policy for a screen of `frame` pixels, and the rule that chose it (null for the default).
FitPolicy FitPolicyFor(engine::Size frame, const FitRule** rule = nullptr);

// The design size that is visible on a screen of `frame` pixels under the fixed-height policy:
// 768 points high and 768 times the screen's width-to-height ratio wide (W of the views).
engine::Size VisibleDesignSize(engine::Size frame);

}  // namespace tuk::config
