#include "hall/config.h"

#include "engine/Director.h"
#include "hall/Log.h"

namespace hall::config {

// The director fits the design at a fixed height whatever the window's shape, which is what
// every rule here asks for.
static_assert(DESIGN_RESOLUTION.width == engine::Director::DESIGN_WIDTH &&
              DESIGN_RESOLUTION.height == engine::Director::DESIGN_HEIGHT);

FitPolicy FitPolicyFor(engine::Size frame) {
    for (const auto& r : FIT_RULES)
        if (r.fits(frame)) return r.policy;
    return FIT_POLICY;
}

void Load() {
    SetDebugLevel(DEBUG);
}

}  // namespace hall::config
