#!/usr/bin/env bash
# Several servers as one hall, measured: one `tuk server` with CLIENTS clients, then three servers
# sharing one throwaway PostgreSQL record with CLIENTS clients each, every run SECONDS of play by
# `tuk swarm` on this machine. For each server it prints its rounds, its CPU time and the CPU a
# round (from its summary on stopping), for the swarms their errors, and for the database the
# transactions and the rows written a second over the middle of the run (pg_stat_database) and the
# statements that made them (pg_stat_statements, loaded in the throwaway server). The one-server
# run is the baseline the three are compared with.
#   scripts/measure-hall.sh                 # 1,000 clients a server, 60 s
#   CLIENTS=200 SECONDS_OF_PLAY=20 scripts/measure-hall.sh
# Needs a build in build/ (tuk) and Debian's postgresql; loopback only; stops by itself.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
TUK="$ROOT/build/tuk"
CLIENTS=${CLIENTS:-1000}
PLAY=${SECONDS_OF_PLAY:-60}
[ -x "$TUK" ] || { echo "no $TUK: build first" >&2; exit 2; }
[ $((CLIENTS % 100)) -eq 0 ] && [ "$CLIENTS" -ge 100 ] && [ "$CLIENTS" -le 2000 ] ||
  { echo "CLIENTS is a multiple of 100, from 100 to 2000" >&2; exit 2; }
[ "$PLAY" -ge 15 ] && [ "$PLAY" -le 600 ] || { echo "SECONDS_OF_PLAY is 15 to 600" >&2; exit 2; }
source "$ROOT/scripts/pg-temp.sh"
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill -TERM "$p" 2>/dev/null || true; done
  pg_temp_stop
  rm -rf "$work"
}
trap cleanup EXIT
PG_TEMP_OPTIONS="-c shared_preload_libraries=pg_stat_statements" pg_temp_start
psql "$PG_URL" -qc "CREATE EXTENSION pg_stat_statements" >/dev/null

free_ports() {
  python3 -c 'import socket, sys
s = [socket.socket() for _ in range(int(sys.argv[1]))]
for x in s: x.bind(("127.0.0.1", 0))
print(*(x.getsockname()[1] for x in s))' "$1"
}
# The database's transactions and rows written so far.
db_counts() {
  psql "$PG_URL" -Atc "SELECT xact_commit, tup_inserted + tup_updated + tup_deleted FROM pg_stat_database
    WHERE datname = current_database()" | tr '|' ' '
}

# run NAME SERVERS: SERVERS servers on the record, CLIENTS clients each in swarms of 100 started a
# second apart (the logins' hashing keeps up) and ending together; prints the run's figures.
run() {
  local name=$1 count=$2 n k port
  local ports
  ports=$(free_ports "$count")
  local servers=()
  n=0
  for port in $ports; do
    n=$((n + 1))
    "$TUK" server --db "$PG_URL" --advertise "127.0.0.1:$port" --port "$port" --tables $((CLIENTS / 5)) \
      --bot-wait 3600 --think 0 --max-connections $((CLIENTS + 200)) --hash-cost min \
      --max-per-address $((CLIENTS + 200)) --seconds $((PLAY + 60)) \
      >"$work/$name-server$n.out" 2>"$work/$name-server$n.log" &
    servers+=($!)
    pids+=($!)
  done
  sleep 1
  local swarms=()
  local waves=$((CLIENTS / 100))
  for ((k = 0; k < waves; k++)); do
    n=0
    for port in $ports; do
      n=$((n + 1))
      "$TUK" swarm --connect "127.0.0.1:$port" --clients 100 --seconds $((PLAY - k)) --nick "$name$n-$k-" \
        --no-views >"$work/$name-swarm$n-$k.out" 2>"$work/$name-swarm$n-$k.log" &
      swarms+=($!)
    done
    sleep 1
  done
  # The middle of the run: every swarm in, none ending.
  local window=$((PLAY - waves - 5))
  local c0 r0 c1 r1
  read -r c0 r0 < <(db_counts)
  psql "$PG_URL" -Atc "SELECT pg_stat_statements_reset()" >/dev/null
  sleep "$window"
  read -r c1 r1 < <(db_counts)
  psql "$PG_URL" -AtF ' ' -c "SELECT round(calls / $window.0, 1), left(regexp_replace(query, '\s+', ' ', 'g'), 90)
    FROM pg_stat_statements WHERE query NOT LIKE '%pg_stat%' ORDER BY calls DESC LIMIT 8" >"$work/$name-statements.txt"
  local rc=0
  for p in "${swarms[@]}"; do wait "$p" || rc=1; done
  for p in "${servers[@]}"; do kill -TERM "$p" 2>/dev/null || true; wait "$p" || true; done
  local errors welcomed
  errors=$(sed -n 's/^swarm: .*, \([0-9]*\) errors, .*/\1/p' "$work/$name"-swarm*.out | awk '{ n += $1 } END { print n + 0 }')
  welcomed=$(sed -n 's/^swarm: [0-9]* clients (\([0-9]*\) welcomed.*/\1/p' "$work/$name"-swarm*.out |
    awk '{ n += $1 } END { print n + 0 }')
  echo "$name: $count server(s), $welcomed of $((count * CLIENTS)) clients welcomed, ${PLAY} s, swarm errors $errors (exit $rc)"
  n=0
  local cpuall=0 roundsall=0
  for port in $ports; do
    n=$((n + 1))
    local line rounds cpu
    line=$(grep '^stopped after' "$work/$name-server$n.out" || true)
    rounds=$(echo "$line" | sed -n 's/.* \([0-9]*\) rounds (.*/\1/p')
    cpu=$(echo "$line" | sed -n 's/.*; cpu \([0-9.]*\) s .*/\1/p')
    echo "  server $n: ${rounds:-?} rounds, ${cpu:-?} s of CPU, $(awk -v c="${cpu:-0}" -v r="${rounds:-0}" \
      'BEGIN { if (r > 0) printf "%.2f", 1000 * c / r; else printf "?" }') ms a round"
    cpuall=$(awk -v a="$cpuall" -v c="${cpu:-0}" 'BEGIN { print a + c }')
    roundsall=$((roundsall + ${rounds:-0}))
  done
  awk -v n="$name" -v c=$((c1 - c0)) -v r=$((r1 - r0)) -v w="$window" -v rounds="$roundsall" -v cpu="$cpuall" \
    'BEGIN { printf "  database over %d s: %.1f transactions a second, %.1f rows written a second; all servers %.2f ms of CPU a round\n", w, c / w, r / w, (rounds > 0 ? 1000 * cpu / rounds : 0) }'
  echo "  statements a second (the most called):"
  sed 's/^/    /' "$work/$name-statements.txt"
  grep -hE '\[(error|critical)\]' "$work/$name"-*.log | head -5 || true
}

echo "machine: $(nproc) cores, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -1), load $(cut -d' ' -f1-3 /proc/loadavg)"
run one 1
run three 3
echo "load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
