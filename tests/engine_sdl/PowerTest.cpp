/*
 * Checks that battery readings come out as a percentage from 0 to 100, with too large values
 * capped and unknown ones, given as -1, read as full.
 */
#include <SDL_power.h>
#include <gtest/gtest.h>

#include "engine/sdl/Power.h"

namespace {

using engine::sdl::batteryLevelFrom;

TEST(Power, BatteryLevelIsAPercentageAndUnknownReadsFull) {
    EXPECT_EQ(batteryLevelFrom(SDL_POWERSTATE_ON_BATTERY, 57), 57);
    EXPECT_EQ(batteryLevelFrom(SDL_POWERSTATE_CHARGING, 0), 0);
    EXPECT_EQ(batteryLevelFrom(SDL_POWERSTATE_ON_BATTERY, 140), 100);
    EXPECT_EQ(batteryLevelFrom(SDL_POWERSTATE_ON_BATTERY, -1), 100);
    EXPECT_EQ(batteryLevelFrom(SDL_POWERSTATE_NO_BATTERY, -1), 100);
    EXPECT_EQ(batteryLevelFrom(SDL_POWERSTATE_UNKNOWN, -1), 100);
    // The real reading depends on the machine, so only its range is checked.
    int live = engine::sdl::batteryLevel();
    EXPECT_GE(live, 0);
    EXPECT_LE(live, 100);
}

}  // namespace
