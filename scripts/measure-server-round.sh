#!/usr/bin/env bash
# What a round costs `tuk server` with N clients (people only, N/5 tables): a server on a free
# loopback port, swarms of 100 clients started a second apart (so that the logins' hashing keeps
# up) that all stop at the same moment, and the server's summary when it stops; then the same
# again with `strace -c -f` on the server for the middle third of the run. Prints the server's
# CPU per round (its summary's CPU over its rounds), its system calls per round (strace's counts
# over the rounds it ended while traced) and, as the baseline measured in the same run, the time
# of one whole round played in one process (`tuk sim --no-views`: the hall, the game server, bots
# and the client on one thread). Linux only (/proc, strace).
#   scripts/measure-server-round.sh CLIENTS [SECONDS] [TUK]   (100 to 1000 by hundreds; 30 s; build/tuk)
# TUK_SWARM_ARGS: more arguments of every swarm (e.g. "--cut 0.1 --seed 1"); TUK_TRACE=0 leaves
# the traced pass out.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
N=${1:?usage: measure-server-round.sh CLIENTS [SECONDS] [TUK]}
SECONDS_RUN=${2:-30}
TUK=${3:-$ROOT/build/tuk}
[ "$N" -ge 100 ] && [ "$N" -le 1000 ] && [ $((N % 100)) -eq 0 ] || { echo "CLIENTS: 100 to 1000, by hundreds"; exit 1; }
[ "$SECONDS_RUN" -ge 15 ] && [ "$SECONDS_RUN" -le 300 ] || { echo "SECONDS: 15 to 300"; exit 1; }
command -v strace >/dev/null || { echo "strace is not installed (Debian: strace)"; exit 1; }
dir=$(mktemp -d)
sp=""
swarms=()
cleanup() {
  for p in "${swarms[@]}"; do kill "$p" 2>/dev/null || true; done
  [ -n "$sp" ] && kill -TERM "$sp" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

machine() {
  echo "machine: nproc $(nproc), $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)," \
    "load average $(cut -d' ' -f1-3 /proc/loadavg)"
}
machine

# PASS (cpu or syscalls): one run of the server and its swarms; the syscalls pass traces the
# server with strace for the middle third of the run (ptrace slows every call, so its CPU is not
# the server's own and the cpu pass runs untraced).
run_pass() {
  local pass=$1 port="" failed=0
  "$TUK" server --port 0 --tables $((N / 5)) --bot-wait 3600 --think 0 --max-connections $((N + 200)) \
    --hash-cost min --max-per-address 2000 --seconds $((SECONDS_RUN + 60)) >"$dir/server.out" 2>"$dir/server.log" &
  sp=$!
  for _ in $(seq 100); do
    port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$dir/server.out")
    [ -n "$port" ] && break
    sleep 0.1
  done
  [ -n "$port" ] || { echo "tuk server did not start"; cat "$dir/server.log"; exit 1; }
  local batches=$((N / 100)) k
  rm -f "$dir"/swarm*.out
  for k in $(seq 0 $((batches - 1))); do
    "$TUK" swarm --connect "127.0.0.1:$port" --clients 100 --seconds $((SECONDS_RUN - k)) --nick "w$k-" \
      ${TUK_SWARM_ARGS:-} >"$dir/swarm$k.out" 2>"$dir/swarm$k.log" &
    swarms+=($!)
    sleep 1
  done
  if [ "$pass" = syscalls ]; then
    # The middle third, counted from the first swarm's start.
    local third=$((SECONDS_RUN / 3)) before after
    sleep $((third - batches))
    before=$(grep -c 'ended a round' "$dir/server.log" || true)
    timeout -s INT "$third" strace -c -f -p "$sp" -o "$dir/strace.txt" 2>/dev/null || true
    after=$(grep -c 'ended a round' "$dir/server.log" || true)
    traced=$((after - before))
  fi
  for k in "${swarms[@]}"; do wait "$k" || failed=1; done
  swarms=()
  kill -TERM "$sp"
  wait "$sp" || true
  sp=""
  cat "$dir"/swarm*.out
  echo "server log ($pass pass): $(grep -c '\[error\]' "$dir/server.log" || true) error lines, $(grep -c '\[warning\]' "$dir/server.log" || true) warnings"
  [ "$failed" -eq 0 ] || { echo "a swarm failed (see its line above)"; exit 1; }
}

run_pass cpu
summary=$(grep '^stopped after' "$dir/server.out")
rounds=$(echo "$summary" | sed -n 's/.* \([0-9]*\) rounds (.*/\1/p')
cpu=$(echo "$summary" | sed -n 's/.*cpu \([0-9.]*\) s (.*/\1/p')
welcomed=$(echo "$summary" | sed -n 's/.* \([0-9]*\) users welcomed, \([0-9]*\) refused.*/\1 welcomed, \2 refused/p')
echo "server: $N clients at $((N / 5)) tables for $SECONDS_RUN s: $welcomed, $rounds rounds, cpu $cpu s"
awk -v c="$cpu" -v r="$rounds" 'BEGIN { if (r > 0) printf "server cpu a round: %.2f ms\n", 1000 * c / r }'

traced=0
if [ "${TUK_TRACE:-1}" != 0 ]; then
  run_pass syscalls
  # strace -c: calls in the fourth column (the fifth is errors when present), the name last.
  awk -v r="$traced" '
    /^[ ]*[0-9.]+[ ]+[0-9.]+[ ]+[0-9]+[ ]+[0-9]+/ && $NF != "total" { calls[$NF] = $4; all += $4 }
    END {
      if (r <= 0) { print "no round ended while traced"; exit }
      printf "system calls a round (%d rounds traced): all %.0f", r, all / r
      n = split("sendto recvfrom epoll_wait epoll_ctl ioctl", k, " ")
      for (i = 1; i <= n; i++) printf ", %s %.0f", k[i], calls[k[i]] / r
      printf "\n"
    }' "$dir/strace.txt"
fi

# The baseline: one whole round in one process, on one thread.
sim=$("$TUK" sim --rounds 2000 --seed 1 --room ordinary --no-views | tail -n 1)
rate=$(echo "$sim" | sed -n 's/.* \([0-9]*\) rounds per second.*/\1/p')
awk -v c="$cpu" -v r="$rounds" -v s="$rate" 'BEGIN {
  if (s > 0) printf "baseline, tuk sim --no-views: %d rounds a second, %.1f us a round; server cpu a round / it: %.0f\n",
    s, 1e6 / s, (r > 0 ? 1000 * c / r : 0) / (1000 / s) }'
machine
