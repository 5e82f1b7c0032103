#!/usr/bin/env bash
# Set up and run Tuk's main job: 20 whole rounds of the table headless (tuk sim), after the
# offscreen picture of the sample table layout in out/preview.png.
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/scripts/setup.sh"
ensure_packages $BUILD_PACKAGES
build_tree "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
mkdir -p "$ROOT/out"
export SDL_VIDEODRIVER=${SDL_VIDEODRIVER:-offscreen} SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
"$ROOT/build/tuk" preview "$ROOT/res/ui/sample.csb" --out "$ROOT/out/preview.png" || exit $?
# Arguments replace the defaults: ./scripts/run.sh --room box --rounds 100
[ $# -eq 0 ] && set -- --rounds 20 --seed 1
exec "$ROOT/build/tuk" sim "$@"
