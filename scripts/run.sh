#!/usr/bin/env bash
# Set up and run Tuk's main job: the table in a window (tuk play), seated with four bots at a
# table of the embedded hall. Without a display it says so and plays 20 rounds headless instead.
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/scripts/setup.sh"
ensure_packages $BUILD_PACKAGES
# The program alone: the tests and benchmarks are the test command's to build.
BUILD_TARGET=tuk_app build_tree "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to open the table on: playing 20 rounds headless instead (tuk sim --rounds 20 --seed 1)."
  export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-dummy} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
  exec "$ROOT/build/tuk" sim --rounds 20 --seed 1
fi
# Arguments go to tuk play: ./scripts/run.sh --room box --seed 7
exec "$ROOT/build/tuk" play "$@"
