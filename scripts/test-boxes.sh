#!/usr/bin/env bash
# Game boxes across the servers of one hall (one PostgreSQL record): a box made through the
# first server is joined through the second and the third by its number, each of which sends its
# client on to the box's server, and the box is played to its end by the three of them (and bots).
# Fails loudly, with the logs, otherwise.
#
#   scripts/test-boxes.sh PG_URL PORT1 PORT2 PORT3
#
# The servers on those ports share PG_URL and advertise 127.0.0.1:PORT (--advertise), the address
# a client is sent to. A port given as 0 gets a server of the script's own on the record (a free
# port; stopped at the end). TUK names the program (build/tuk by default).
set -euo pipefail

ROOT=$(cd "$(dirname "$0")/.." && pwd)
TUK=${TUK:-$ROOT/build/tuk}
if [ $# -ne 4 ]; then
  echo "usage: $0 PG_URL PORT1 PORT2 PORT3 (a port 0: a server of the script's own)" >&2
  exit 2
fi
pg_url=$1
shift
dir=$(mktemp -d /tmp/tuk-boxes.XXXXXX)
own=""
cleanup() {
  for p in $own; do kill -TERM "$p" 2>/dev/null || true; done
  for p in $own; do wait "$p" 2>/dev/null || true; done
  rm -rf "$dir"
}
trap cleanup EXIT

fail() {
  echo "test-boxes: $*" >&2
  for f in "$dir"/*.out "$dir"/*.log; do
    [ -s "$f" ] || continue
    echo "--- $(basename "$f")" >&2
    tail -n 30 "$f" >&2
  done
  exit 1
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The first line a file gets that matches, waited for at most `tries` tenths of a second.
wait_line() {
  local file=$1 pattern=$2 tries=$3 line=""
  for _ in $(seq "$tries"); do
    line=$(sed -n "$pattern" "$file" 2>/dev/null | head -n 1)
    [ -n "$line" ] && break
    sleep 0.1
  done
  echo "$line"
}

ports=()
for n in 1 2 3; do
  port=$1
  shift
  if [ "$port" = 0 ]; then
    port=$(free_port)
    "$TUK" server --db "$pg_url" --port "$port" --advertise "127.0.0.1:$port" --bot-wait 2 --think 0 \
      --hash-cost min --seconds 300 >"$dir/server$n.out" 2>"$dir/server$n.log" &
    own="$own $!"
    [ -n "$(wait_line "$dir/server$n.out" '/^listening on /p' 100)" ] || fail "server $n did not start"
  fi
  ports+=("$port")
done

# The owner makes a box of four rounds through the first server and plays it.
"$TUK" connect "127.0.0.1:${ports[0]}" --nick box-owner --password=box-owner-secret --headless --new-box 4 \
  --seconds 240 --profile "$dir/owner" >"$dir/owner.out" 2>"$dir/owner.log" &
owner=$!
box=$(wait_line "$dir/owner.out" 's/^connect: game box \([0-9]*\)$/\1/p' 200)
[ -n "$box" ] || fail "the owner was told no box number"
echo "test-boxes: game box $box made through 127.0.0.1:${ports[0]}"

# Two friends come in by its number through the other servers.
guests=""
for n in 2 3; do
  "$TUK" connect "127.0.0.1:${ports[n - 1]}" --nick "box-guest$n" --password="box-guest$n-secret" --headless \
    --box "$box" --seconds 240 --profile "$dir/guest$n" >"$dir/guest$n.out" 2>"$dir/guest$n.log" &
  guests="$guests $!"
done

rc=0
wait "$owner" || rc=$?
[ "$rc" -eq 0 ] || fail "the owner's client ended with $rc"
for p in $guests; do
  wait "$p" || rc=$?
done
[ "$rc" -eq 0 ] || fail "a guest's client ended with $rc"

cat "$dir/owner.out" "$dir/guest2.out" "$dir/guest3.out"
grep -q "rounds played" "$dir/owner.out" || fail "the owner printed no figures"
owner_rounds=$(sed -n 's/.*, \([0-9]*\) rounds played.*/\1/p' "$dir/owner.out")
[ "$owner_rounds" = 4 ] || fail "the box played $owner_rounds rounds, not its 4"
for n in 2 3; do
  grep -q "game box $box is at 127.0.0.1:${ports[0]}: logging in there" "$dir/guest$n.log" ||
    fail "guest $n was not sent on to the box's server (do the servers advertise 127.0.0.1:PORT?)"
  grep -q "failed" "$dir/guest$n.out" && fail "guest $n failed"
done
if grep -E '\[(error|critical)\]' "$dir"/*.log; then fail "errors were logged"; fi
echo "test-boxes: box $box played to its end by clients of three servers"
