/*
 * Checks how a screen frame becomes the visible design area: the policy, the rule that matched,
 * and the resulting size.
 */
#include <gtest/gtest.h>

#include "tuk/config.h"

TEST(Config, FixedHeightOnEveryScreenWith43RecognisedByItsRule) {
    using tuk::config::FitPolicy;
    const struct {
        engine::Size frame;
        bool byRule;
        float visibleWidth;
    } cases[] = {
        {{1024, 768}, true, 1024},       // 4:3
        {{1340, 1000}, true, 1029.12f},  // 1.34 exactly
        {{1364, 768}, false, 1364},     {{1920, 1080}, false, 1365.333f}, {{2340, 1080}, false, 1664},
    };
    for (auto& c : cases) {
        const tuk::config::FitRule* rule = nullptr;
        EXPECT_EQ(tuk::config::FitPolicyFor(c.frame, &rule), FitPolicy::FIXED_HEIGHT);
        EXPECT_EQ(rule != nullptr, c.byRule) << c.frame.width;
        auto visible = tuk::config::VisibleDesignSize(c.frame);
        EXPECT_FLOAT_EQ(visible.height, 768);
        // Height stays at 768 and width follows the frame's shape: 1340 / 1000 * 768 = 1029.12,
        // and 2340 / 1080 * 768 = 1664.
        EXPECT_NEAR(visible.width, c.visibleWidth, 0.01) << c.frame.width;
    }
    EXPECT_EQ(tuk::config::DEBUG, 0);
}
