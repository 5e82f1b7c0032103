// Fixed settings of the hall's room-creation add-in (module "hall/config"), loaded by its entry
// module: verbose debug output, no frame-rate counter, and the 1364 x 768 design fitted to the
// screen's height, 4:3 screens included.
#pragma once

#include "engine/Types.h"

namespace hall::config {

inline constexpr const char* KEY = "hall/config";

// Debug output level: 0 none, 1 less, 2 verbose. Informational log lines are written only at 2;
// error lines always.
inline constexpr int DEBUG = 2;

// The engine shows no frame-rate counter over the hall.
inline constexpr bool SHOW_FPS = false;

inline constexpr engine::Size DESIGN_RESOLUTION{1364.f, 768.f};

enum class FitPolicy { FIXED_HEIGHT, FIXED_WIDTH, SHOW_ALL };

// The screen's height always spans the design's 768 points.
inline constexpr FitPolicy FIT_POLICY = FitPolicy::FIXED_HEIGHT;

// A screen recognised by `fits` gets `policy`; a screen that no rule recognises gets FIT_POLICY.
// 4:3 tablets (width / height at most 1.34) are recognised and kept at fixed height.
struct FitRule {
    const char* name;
    bool (*fits)(engine::Size frame);
    FitPolicy policy;
};
inline constexpr FitRule FIT_RULES[] = {
    {"4:3", [](engine::Size f) { return f.height > 0 && f.width / f.height <= 1.34f; },
     FitPolicy::FIXED_HEIGHT},
};

// The policy for a screen of `frame` pixels.
FitPolicy FitPolicyFor(engine::Size frame);

// Applies the settings: the add-in's debug level. The engine's director already fits the design
// at a fixed height and draws no frame-rate counter, as the settings ask.
void Load();

}  // namespace hall::config
