/*
 * Picks the fit policy for a screen and computes its visible design size.
 */
#include "tuk/config.h"

namespace tuk::config {

FitPolicy FitPolicyFor(engine::Size frame, const FitRule** rule) {
    for (const auto& r : FIT_RULES) {
        if (r.fits(frame)) {
            if (rule) *rule = &r;
            return r.policy;
        }
    }
    if (rule) *rule = nullptr;
    return FIT_POLICY;
}

engine::Size VisibleDesignSize(engine::Size frame) {
    const float h = DESIGN_RESOLUTION.height;
    if (frame.width <= 0 || frame.height <= 0) return DESIGN_RESOLUTION;
    // A 1920 x 1080 screen gives 768 * 1920 / 1080, about 1365 points.
    return {h * frame.width / frame.height, h};
}

}  // namespace tuk::config
