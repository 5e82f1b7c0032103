// The device's battery as SDL reports it, for the table's battery bar.
#pragma once

namespace engine::sdl {

// Battery level in per cent, 0..100. A machine without a battery (a desktop on mains power)
// or one whose level SDL cannot tell reads as 100: the bar shows full rather than empty.
int batteryLevel();

// The mapping itself, apart from SDL: state is an SDL_PowerState, percent SDL's -1 or 0..100.
int batteryLevelFrom(int state, int percent);

}  // namespace engine::sdl
