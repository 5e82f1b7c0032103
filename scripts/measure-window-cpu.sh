#!/usr/bin/env bash
# The CPU a real window of `tuk play` uses: Xvfb on a free display (1600 x 900 x 24, no TCP), SDL's
# x11 driver, three runs one after the other, each a fresh profile: the hall left idle, an ordinary
# room's table waiting for ready, and a round (seed 1) started by the R key (ready) sent through
# the XTest extension (python3, libxtst6) at the start of its measurement. Each run's CPU is the process's utime +
# stime from /proc/PID/stat over a fixed wall time, after a start-up that is not counted; the
# machine (nproc, CPU model, load average) is printed first and last. Linux only (/proc).
#   scripts/measure-window-cpu.sh [TUK]        (default build/tuk)
# TUK_STARTUP, TUK_IDLE_SECONDS, TUK_ROUND_SECONDS: the start-up left out (3 s), the idle runs'
# time (15 s) and the round's (20 s).
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
TUK=${1:-$ROOT/build/tuk}
STARTUP=${TUK_STARTUP:-3}
IDLE=${TUK_IDLE_SECONDS:-15}
ROUND=${TUK_ROUND_SECONDS:-20}
[ -x "$TUK" ] || { echo "no tuk program at $TUK"; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is not installed (Debian: xvfb)"; exit 1; }
dir=$(mktemp -d)
xvfb_pid="" play_pid=""
cleanup() {
  [ -n "$play_pid" ] && kill "$play_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

machine() {
  echo "machine: nproc $(nproc), $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
}
machine

# A display no other server holds: its lock file and socket absent, and Xvfb still up after
# start (another one may have taken it meanwhile).
display=""
for n in $(seq 90 140); do
  [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
  Xvfb ":$n" -screen 0 1600x900x24 -nolisten tcp >"$dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 50); do
    [ -e "/tmp/.X11-unix/X$n" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  if [ -e "/tmp/.X11-unix/X$n" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
    display=":$n"
    break
  fi
  kill "$xvfb_pid" 2>/dev/null || true
  wait "$xvfb_pid" 2>/dev/null || true
  xvfb_pid=""
done
[ -n "$display" ] || { echo "no free display for Xvfb"; cat "$dir/xvfb.log"; exit 1; }
export DISPLAY=$display SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy

# The process's CPU so far, in clock ticks (fields 14 and 15 of /proc/PID/stat, counted after the
# command's closing parenthesis).
cpu_ticks() { sed 's/^.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'; }

# A key press and release (an X keysym name) through XTest, the pointer first moved to the middle
# of the screen, where the centred window is.
press_key() {
  python3 - "$1" <<'EOF'
import ctypes, sys
x11 = ctypes.CDLL("libX11.so.6")
xtst = ctypes.CDLL("libXtst.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
for f in ("XDisplayWidth", "XDisplayHeight"):
    getattr(x11, f).argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
d = x11.XOpenDisplay(None)
if not d:
    sys.exit("no display")
code = x11.XKeysymToKeycode(d, x11.XStringToKeysym(sys.argv[1].encode()))
if not code:
    sys.exit("no key " + sys.argv[1])
xtst.XTestFakeMotionEvent(d, -1, x11.XDisplayWidth(d, 0) // 2, x11.XDisplayHeight(d, 0) // 2, 0)
xtst.XTestFakeKeyEvent(d, code, 1, 0)
xtst.XTestFakeKeyEvent(d, code, 0, 20)
x11.XFlush(d)
x11.XCloseDisplay(d)
EOF
}

hz=$(getconf CLK_TCK)
# ID LABEL SECONDS KEY ARGS...: tuk play ARGS in the window, KEY (or -) sent after the start-up,
# the CPU over SECONDS printed.
measure() {
  local id=$1 name=$2 seconds=$3 key=$4
  shift 4
  "$TUK" play --profile "$dir/profile-$id" "$@" >"$dir/$id.out" 2>"$dir/$id.log" &
  play_pid=$!
  sleep "$STARTUP"
  kill -0 "$play_pid" 2>/dev/null || { echo "tuk play ($name) stopped early"; cat "$dir/$id.log"; exit 1; }
  [ "$key" = - ] || press_key "$key"
  local before after
  before=$(cpu_ticks "$play_pid")
  sleep "$seconds"
  after=$(cpu_ticks "$play_pid")
  kill "$play_pid"
  wait "$play_pid" 2>/dev/null || true
  play_pid=""
  awk -v n="$name" -v t=$((after - before)) -v hz="$hz" -v s="$seconds" \
    'BEGIN { printf "%s (%d s): %.2f s of CPU, %.1f %% of a core\n", n, s, t / hz, 100 * t / hz / s }'
}

measure hall "the hall, idle" "$IDLE" -
measure table "a table, waiting for ready" "$IDLE" - --room ordinary
# The round's transcript (docs/record.md) shows that the key reached the window: game messages
# come only once the user is ready.
measure round "a round, seed 1, from the ready key" "$ROUND" r --room ordinary --seed 1 --record "$dir/round.jsonl"
grep -q '"kind":"game"' "$dir/round.jsonl" || { echo "the ready key did not start a round"; exit 1; }
machine
