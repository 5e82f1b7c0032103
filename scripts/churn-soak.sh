#!/usr/bin/env bash
# The memory of `tuk server` over people who come and go: a server on a free loopback port, then
# three churning swarms (tuk swarm --churn, 50 clients each, new nicknames each time) of 10,000,
# 40,000 and 150,000 enter/leave cycles (a client's new link comes while its old one closes, so
# the one address holds more than 50 at moments: more than the server's default limit); the
# server's resident memory (VmRSS) is printed at the start and after 10k, 50k and 200k cycles,
# then its closing line. Linux only (/proc).
#   scripts/churn-soak.sh [SERVER-TUK [SWARM-TUK]]   (both default to build/tuk)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SERVER=${1:-$ROOT/build/tuk}
SWARM=${2:-$SERVER}
dir=$(mktemp -d)
trap 'kill -TERM "${sp:-}" 2>/dev/null || true; rm -rf "$dir"' EXIT
"$SERVER" server --port 0 --seconds 900 --max-per-address 128 >"$dir/server.out" 2>"$dir/server.log" &
sp=$!
port=""
for _ in $(seq 100); do
  port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$dir/server.out")
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "tuk server did not start"; cat "$dir/server.log"; exit 1; }
rss() { awk '/^VmRSS/ {printf "%.1f MB", $2 / 1024}' "/proc/$sp/status"; }
echo "start: resident $(rss)"
total=0
for step in 10000:a 40000:b 150000:c; do
  n=${step%%:*}
  "$SWARM" swarm --connect "127.0.0.1:$port" --clients 50 --churn "$n" --seconds 600 --nick "churn${step##*:}" \
    2>>"$dir/swarm.log"
  total=$((total + n))
  echo "after $total cycles: resident $(rss)"
done
kill -TERM "$sp"
wait "$sp" || true
grep '^stopped after' "$dir/server.out"
errors=$(cat "$dir/server.log" "$dir/swarm.log" | grep -c '\[error\]' || true)
echo "error lines: $errors"
[ "$errors" -eq 0 ]
