#!/usr/bin/env bash
# Set up and pass Tuk's tests: the suite, whole rounds headless, the network, the users' record
# against a throwaway PostgreSQL, the suite again under AddressSanitizer and
# UndefinedBehaviorSanitizer, the suite under ThreadSanitizer, and the fuzz targets over their
# corpora.
# TUK_QUICK=1 stops after the plain suite, the headless rounds, the network, the PostgreSQL record
# and the real-window run.
ROOT=$(cd "$(dirname "$0")/.." && pwd)
source "$ROOT/scripts/setup.sh"
ensure_packages $BUILD_PACKAGES $TEST_PACKAGES
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
JOBS=$(nproc)
# A small machine (two or three cores) keeps the whole command within about 40 minutes: the fuzz
# targets fuzz 5 s each instead of 10, and the ThreadSanitizer step takes the engine and its
# backend, where the background loads, the decoding helpers and the main-thread queue live.
SMALL=0
[ "$JOBS" -lt 4 ] && SMALL=1
# The sanitizer and fuzz trees are built only here: each compiles several sources as one (a unity
# build), about a third less compiler time than one by one. The plain tree in build/ stays one
# source at a time, for quick rebuilds and for any missing include to show.
UNITY="-DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8"
FUZZ_SECONDS=${TUK_FUZZ_SECONDS:-$([ $SMALL = 1 ] && echo 5 || echo 10)}
# The fuzzers start from one seed, so a run takes the same inputs in the same order on every
# machine (a slower one stops earlier along the same path) and anything it finds can be run again;
# TUK_FUZZ_SEED=N takes another path.
FUZZ_SEED=${TUK_FUZZ_SEED:-1}

# server_port FILE: the port a `tuk server` printed in FILE ("listening on ADDR:PORT"), waited
# for up to 10 s; nothing when it never came.
server_port() {
  local port=""
  for _ in $(seq 100); do
    port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$1")
    [ -n "$port" ] && break
    sleep 0.1
  done
  echo "$port"
}

echo "== the sources as .clang-format lays them out"
(cd "$ROOT" && git ls-files 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
  'fuzz/*.cpp' 'fuzz/*.h' | xargs clang-format --dry-run -Werror) ||
  { echo "sources drift from .clang-format: run 'cmake --build build --target format'"; exit 1; }

echo "== the include graph of the folders: every arrow points down"
graph=$(python3 "$ROOT/scripts/include_graph.py" --src "$ROOT/src") ||
  { echo "$graph"; echo "an include points up or sideways (scripts/include_graph.py)"; exit 1; }
echo "$graph" | tail -n 1

echo "== build and test"
build_tree "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$ROOT/build" --output-on-failure -j "$JOBS"

echo "== whole rounds headless, in each kind of room: the whole client played by taps, then the client alone"
for room in ordinary match box; do
  for views in "" --no-views; do
    "$ROOT/build/tuk" sim --rounds 200 --seed 1 --room "$room" $views > "$ROOT/build/sim-$room$views.txt" ||
      { cat "$ROOT/build/sim-$room$views.txt"; echo "tuk sim --room $room $views failed"; exit 1; }
    tail -n 1 "$ROOT/build/sim-$room$views.txt"
  done
done

# ---- memory over a long headless run ----
# The views' run of 4,000 rounds (about 2 s) against one of 200: anything a round keeps for ever
# (about 13 KB a round once) shows as tens of MB of peak resident set between the two.
echo "== memory over a long headless run: peak resident set after 4,000 rounds against 200"
sim_peak() {  # ROUNDS: the peak resident MB that tuk sim tells in its summary
  "$ROOT/build/tuk" sim --rounds "$1" --seed 1 --room ordinary | sed -n 's/^summary: .*peak resident \([0-9.]*\) MB$/\1/p'
}
short_peak=$(sim_peak 200)
long_peak=$(sim_peak 4000)
echo "peak resident: $short_peak MB after 200 rounds, $long_peak MB after 4000"
awk -v a="$short_peak" -v b="$long_peak" 'BEGIN { exit !(a > 0 && b > 0 && b - a <= 4) }' ||
  { echo "memory grows with the rounds played"; exit 1; }
# ---- end of memory ----

# ---- the network: tuk server on a free loopback port, swarms of 20 clients for 10 s ----
# Servers side by side: one plain swarm, one whose connections are cut a tenth at a time and come
# back with their tokens, and one over TLS. Each fails on an error line of either program, a
# disagreement, a lost round or a refused client.
echo "== tuk server and swarms of clients over loopback (one with cut connections, one over TLS)"
netdir=$(mktemp -d)
# A throwaway certificate for 127.0.0.1 and localhost, for the TLS steps.
tlsdir="$netdir/certificate"
mkdir -p "$tlsdir"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=localhost \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" -keyout "$tlsdir/key.pem" -out "$tlsdir/cert.pem" \
  >"$tlsdir/openssl.log" 2>&1 || { cat "$tlsdir/openssl.log"; echo "openssl made no certificate"; exit 1; }
TLS_SERVER="--tls-cert $tlsdir/cert.pem --tls-key $tlsdir/key.pem"
# SERVER_ARGS (more arguments of the server) and SCHEME (tls:// or none) may be set for a step.
swarm_step() {  # NAME SWARM-ARGS...
  local name=$1; shift
  local dir="$netdir/$name" port="" rc=0
  mkdir -p "$dir"
  "$ROOT/build/tuk" server --port 0 --bot-wait 0.5 --think 0 --seconds 120 --hash-cost min --max-per-address 64 ${SERVER_ARGS:-} \
    >"$dir/server.out" 2>"$dir/server.log" &
  local srvpid=$!
  port=$(server_port "$dir/server.out")
  if [ -z "$port" ]; then
    kill "$srvpid" 2>/dev/null || true
    echo "tuk server ($name) did not start"; cat "$dir/server.log"; return 1
  fi
  "$ROOT/build/tuk" swarm --connect "${SCHEME:-}127.0.0.1:$port" --no-views "$@" >"$dir/swarm.out" 2>"$dir/swarm.log" || rc=$?
  kill -TERM "$srvpid" 2>/dev/null || true
  wait "$srvpid" || true
  cat "$dir/swarm.out" "$dir/server.out"
  if [ "$rc" -ne 0 ] || grep -E '\[(error|critical)\]' "$dir/server.log" "$dir/swarm.log"; then
    echo "the $name swarm failed (exit $rc) or an error line was logged"; return 1
  fi
}
swarm_step plain --clients 20 --seconds 10 > "$netdir/plain.txt" 2>&1 &
plain_pid=$!
swarm_step cut --clients 20 --seconds 10 --cut 0.1 --seed 1 > "$netdir/cut.txt" 2>&1 &
cut_pid=$!
SERVER_ARGS="$TLS_SERVER" SCHEME=tls:// swarm_step tls --clients 20 --seconds 10 --ca "$tlsdir/cert.pem" \
  > "$netdir/tls.txt" 2>&1 &
tls_pid=$!
# A scripted round over TLS, alongside: the ordinary room's table, ready, the seat handed to the
# trustee once the round is on, the result's continue button at its end.
tls_script_step() {
  local dir="$netdir/tls-script" port=""
  mkdir -p "$dir"
  "$ROOT/build/tuk" server --port 0 --bot-wait 0.3 --think 0 --seconds 60 $TLS_SERVER >"$dir/server.out" 2>"$dir/server.log" &
  local srvpid=$!
  port=$(server_port "$dir/server.out")
  [ -n "$port" ] || { kill "$srvpid" 2>/dev/null; echo "tuk server (TLS script) did not start"; cat "$dir/server.log"; return 1; }
  printf '%s\n' '{"until":"ready_btn","prop":"shown","is":true,"max":20}' '{"tap":"ready_btn"}' \
    '{"until":"delegate_btn","prop":"enabled","is":true,"max":20}' '{"tap":"option_btn"}' '{"tap":"delegate_btn"}' \
    '{"until":"continue_btn","prop":"shown","is":true,"max":40}' |
    "$ROOT/build/tuk" play --connect "tls://127.0.0.1:$port" --ca "$tlsdir/cert.pem" --room ordinary --nick tessa \
      --headless --script - >"$dir/answers.txt" 2>"$dir/play.log"
  kill -TERM "$srvpid" 2>/dev/null || true
  wait "$srvpid" || true
  cat "$dir/answers.txt"
  grep -q '"line":3,"ok":true' "$dir/answers.txt" && grep -q '"line":6,"ok":true' "$dir/answers.txt" &&
    grep -q 'is user .* (tessa)' "$dir/server.log" && grep -q 'ended a round' "$dir/server.log" ||
    { echo "the scripted round over TLS did not reach its end"; return 1; }
  if grep -E '\[(error|critical)\]' "$dir/server.log" "$dir/play.log"; then
    echo "an error line was logged in the scripted round over TLS"; return 1
  fi
}
tls_script_step > "$netdir/tls-script.txt" 2>&1 &
tls_script_pid=$!
plain_rc=0; cut_rc=0; tls_rc=0; tls_script_rc=0
wait "$plain_pid" || plain_rc=$?
wait "$cut_pid" || cut_rc=$?
wait "$tls_pid" || tls_rc=$?
wait "$tls_script_pid" || tls_script_rc=$?
cat "$netdir/plain.txt" "$netdir/cut.txt" "$netdir/tls.txt" "$netdir/tls-script.txt"
[ "$plain_rc" -eq 0 ] && [ "$cut_rc" -eq 0 ] && [ "$tls_rc" -eq 0 ] && [ "$tls_script_rc" -eq 0 ] || exit 1
# ---- end of the network ----

# ---- the users' record in PostgreSQL: a throwaway server of our own (scripts/pg-temp.sh) ----
echo "== the users' record in PostgreSQL: its tests, then three servers sharing one record, one of them killed"
source "$ROOT/scripts/pg-temp.sh"
pgdir=$(mktemp -d)
pg_cleanup() {
  for p in ${pgpids:-}; do kill -TERM "$p" 2>/dev/null || true; done
  pg_temp_stop
  rm -rf "$pgdir"
}
trap pg_cleanup EXIT
pg_temp_start
# Here the PostgreSQL cases must run: one that finds no database fails instead of skipping.
TUK_TEST_PG_REQUIRED=1 TUK_TEST_PG="$PG_URL" ctest --test-dir "$ROOT/build" --output-on-failure -j "$JOBS" \
  --no-tests=error -R 'PostgreSQL|PgRecord|PgUrl|SharedRecord'
# Each server advertises the address its clients reach it at (the others' clients go on there),
# so each takes a port known before it starts: three free ones the system gives.
set -- $(python3 -c 'import socket
s = [socket.socket() for _ in range(3)]
for x in s: x.bind(("127.0.0.1", 0))
print(*(x.getsockname()[1] for x in s))')
ports="$*"
pgpids=""
n=0
for port in $ports; do
  n=$((n + 1))
  "$ROOT/build/tuk" server --db "$PG_URL" --advertise "127.0.0.1:$port" --port "$port" --bot-wait 0.5 --think 0 \
    --seconds 120 --hash-cost min --max-per-address 64 --reconnect 1 \
    >"$pgdir/server$n.out" 2>"$pgdir/server$n.log" &
  pgpids="$pgpids $!"
done
for n in 1 2 3; do
  [ -n "$(server_port "$pgdir/server$n.out")" ] ||
    { echo "tuk server $n --db did not start"; cat "$pgdir/server$n.log"; exit 1; }
done
set -- $ports
p1=$1 p2=$2 p3=$3
set -- $pgpids
server2=$2
# A game box made through server 1, joined by its number through servers 2 and 3 (each sends its
# client on to the box's server), played to its end.
"$ROOT/scripts/test-boxes.sh" "$PG_URL" "$p1" "$p2" "$p3" || exit 1
# A swarm on each, each given only its own server: the others they learn from it (SERVERS). Eight
# clients fill one table and part of another, where each server's bots play. Server 2 is killed
# (SIGKILL) in the middle of rounds: its clients go on at servers 1 and 3.
swarmpids=""
n=0
for port in $ports; do
  n=$((n + 1))
  "$ROOT/build/tuk" swarm --connect "127.0.0.1:$port" --clients 8 --seconds 14 --nick "s${n}p" --no-views \
    >"$pgdir/swarm$n.out" 2>"$pgdir/swarm$n.log" &
  swarmpids="$swarmpids $!"
done
sleep 6
kill -KILL "$server2"
wait "$server2" 2>/dev/null || true
pgpids=$(echo "$pgpids" | tr ' ' '\n' | grep -vx "$server2" | tr '\n' ' ')
swarm_rc=0
for p in $swarmpids; do wait "$p" || swarm_rc=$?; done
cat "$pgdir"/swarm*.out
grep -q '^failover: 8 links whose server went away, 8 back at another server' "$pgdir/swarm2.out" ||
  { echo "the clients of the killed server did not all come back elsewhere"; swarm_rc=1; }
for n in 1 3; do
  grep -q ' is user [0-9]* (s2p[0-9]*)$' "$pgdir/server$n.log" ||
    { echo "no client of the killed server came back on server $n"; swarm_rc=1; }
done
echo "server 2 killed: its clients back on servers 1 and 3 within$(sed -n 's/^failover: .* within \([0-9.]* s\).*/ \1/p' "$pgdir/swarm2.out")"
# Nothing reported as ended is lost: every round a client saw end is in the record for its user
# (each client checks its own against the record; here all of them at once).
seen=$(sed -n 's/^swarm: .* \([0-9]*\) rounds seen by clients.*/\1/p' "$pgdir"/swarm*.out | awk '{ n += $1 } END { print n }')
recorded=$(psql "$PG_URL" -Atc "SELECT coalesce(sum(rounds), 0) FROM users
  WHERE convert_from(nickname, 'UTF8') ~ '^s[123]p[0-9]+$'")
echo "rounds the swarms saw end: $seen; on record for their users: $recorded"
[ -n "$seen" ] && [ "$recorded" -ge "$seen" ] ||
  { echo "rounds seen to end are missing from the record"; swarm_rc=1; }
set -- $p1 $p3
# One account on both servers: claimed on the first with its secret, proven on the second with
# the same; another secret for that nickname is refused there once the roamer's seat is given up.
"$ROOT/build/tuk" connect "127.0.0.1:$1" --nick roamer --headless --seconds 8 --profile "$pgdir/roamer" \
  --password=roamers-secret >"$pgdir/roamer1.out" 2>"$pgdir/roamer1.log" || swarm_rc=$?
"$ROOT/build/tuk" connect "127.0.0.1:$2" --nick roamer --headless --seconds 8 --profile "$pgdir/roamer" \
  --password=roamers-secret >"$pgdir/roamer2.out" 2>"$pgdir/roamer2.log" || swarm_rc=$?
sleep 2
if "$ROOT/build/tuk" connect "127.0.0.1:$2" --nick roamer --headless --seconds 3 --profile "$pgdir/thief" \
  >"$pgdir/thief.out" 2>"$pgdir/thief.err"; then
  echo "another secret logged in as roamer on the second server"; cat "$pgdir/thief.out"; swarm_rc=1
fi
# On both at once: the login on the second moves the roamer there, and the first tells its link.
"$ROOT/build/tuk" connect "127.0.0.1:$1" --nick roamer --headless --seconds 8 --profile "$pgdir/roamer" \
  --password=roamers-secret >"$pgdir/roamer3.out" 2>"$pgdir/roamer3.log" &
roamer3=$!
sleep 3
# (Too short for a round: their exit codes, which count rounds, say nothing here.)
"$ROOT/build/tuk" connect "127.0.0.1:$2" --nick roamer --headless --seconds 4 --profile "$pgdir/roamer" \
  --password=roamers-secret >"$pgdir/roamer4.out" 2>"$pgdir/roamer4.log" || true
wait "$roamer3" || true
grep -q '(roamer) logged in at another server' "$pgdir/server1.log" &&
  grep -q '账号在其他地方登陆' "$pgdir/roamer3.log" ||
  { echo "the roamer's login on the second server did not move it off the first"; swarm_rc=1; }
cat "$pgdir/roamer1.out" "$pgdir/roamer2.out" "$pgdir/roamer3.out" "$pgdir/roamer4.out"
grep -q "账号密钥不符" "$pgdir/thief.out" ||
  { echo "the other secret was not refused for its secret:"; cat "$pgdir/thief.out" "$pgdir/thief.err"; swarm_rc=1; }
for p in $pgpids; do kill -TERM "$p" 2>/dev/null || true; wait "$p" || true; done
pgpids=""
cat "$pgdir"/server*.out
if [ "$swarm_rc" -ne 0 ] || grep -E '\[(error|critical)\]' "$pgdir"/*.log; then
  echo "the swarms on a shared record failed (exit $swarm_rc) or an error line was logged"; exit 1
fi
# Every user either server welcomed is in the one record, under the nickname it came with.
psql "$PG_URL" -Atc "SELECT id || ' ' || convert_from(nickname, 'UTF8') FROM users WHERE id < 1000000" |
  sort >"$pgdir/record.txt"
for n in 1 2 3; do
  sed -n 's/.* is user \([0-9]*\) (\(.*\))$/\1 \2/p' "$pgdir/server$n.log" | sort -u >"$pgdir/welcomed$n.txt"
  [ -s "$pgdir/welcomed$n.txt" ] || { echo "server $n welcomed nobody"; exit 1; }
  missing=$(comm -23 "$pgdir/welcomed$n.txt" "$pgdir/record.txt")
  [ -z "$missing" ] || { echo "users of server $n missing from the shared record:"; echo "$missing"; exit 1; }
done
# The box's owner and two guests, twenty-four people of the swarms and the roamer, each once
# (those that went on elsewhere too): no id went to two of them.
people=$(wc -l <"$pgdir/record.txt")
[ "$people" -eq 28 ] || { echo "the shared record holds $people people, not 28:"; cat "$pgdir/record.txt"; exit 1; }
# Each server's bots from a range of its own.
ranges=$(psql "$PG_URL" -Atc "SELECT count(DISTINCT (id - 1000000) / 100000) FROM users WHERE id >= 1000000")
[ "$ranges" -eq 3 ] || { echo "the three servers' bots are in $ranges ranges of ids, not 3"; exit 1; }
echo "shared record: $people people, $(psql "$PG_URL" -Atc 'SELECT sum(rounds) FROM users WHERE id < 1000000') rounds played by them"
pg_cleanup
trap - EXIT
# ---- end of the users' record in PostgreSQL ----

echo "== the table in a real X window (Xvfb), scripted, with a screenshot"
shot="$ROOT/build/window-shot.png"
rm -f "$shot"
answers=$(printf '%s\n' '{"until":"game_base","prop":"exists","is":true,"max":10}' '{"tick":3}' \
  "{\"shot\":\"$shot\"}" |
  xvfb-run -a -s "-screen 0 1400x800x24" env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy \
    "$ROOT/build/tuk" play --script - --seed 1 --room ordinary)
echo "$answers"
echo "$answers" | grep -q '"line":3,"ok":true' || { echo "the window run failed or its picture was blank"; exit 1; }
[ -s "$shot" ] || { echo "no screenshot was written"; exit 1; }
[ "${TUK_QUICK:-}" = "1" ] && exit 0

echo "== build and test under AddressSanitizer + UndefinedBehaviorSanitizer"
build_tree "$ROOT/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTUK_SANITIZE=ON -DTUK_BENCH=OFF $UNITY
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$ROOT/build-asan" --output-on-failure -j "$JOBS"

# ---- ThreadSanitizer: the layers that share memory between threads, in build-tsan/ ----
# The background image loads, the loader's worker, the renderer's decoding helpers and the
# main-thread queue live in the engine, its backend and the client's preloader, and the server's
# secrets are hashed on a worker thread of the network link; their suites run under
# ThreadSanitizer (TUK_TSAN=0 leaves it out), and a report of a race fails the step.
if [ "${TUK_TSAN:-1}" != "0" ]; then
  echo "== build and test under ThreadSanitizer (engine, backend, client, the server's logins)"
  cmake -S "$ROOT" -B "$ROOT/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUK_SANITIZE=thread $UNITY \
    -DTUK_BENCH=OFF -DTUK_WERROR=$([ "${CI:-}" = "true" ] && echo ON || echo OFF) >/dev/null
  tsan_tests="tests_engine tests_engine_sdl tests_tuk tests_net"
  [ $SMALL = 1 ] && tsan_tests="tests_engine tests_engine_sdl"
  cmake --build "$ROOT/build-tsan" --target $tsan_tests tuk_app
  for t in $tsan_tests; do
    # Of the network link, the tests whose logins go through the hashing thread.
    filter="*"
    [ "$t" = tests_net ] && filter="NetSecretHasher.*:AccountsTest.*:Login.*"
    (cd "$ROOT/build-tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" "./tests/$t" --gtest_brief=1 \
      --gtest_filter="$filter") || { echo "$t failed under ThreadSanitizer"; exit 1; }
  done
fi
# ---- end of ThreadSanitizer ----

echo "== fuzz targets over their corpora"
cmake -S "$ROOT" -B "$ROOT/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTUK_FUZZ=ON $UNITY \
  -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$ROOT/build-fuzz" --target fuzz_all
for f in "$ROOT"/build-fuzz/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f"); name=${name#fuzz_}
  corpus="$ROOT/fuzz/corpus/$name"
  mkdir -p "$corpus"
  echo "-- $name: replay corpus, then fuzz for ${FUZZ_SECONDS}s"
  "$f" -runs=0 "$corpus" 2>&1 | tail -n 2
  "$f" -seed="$FUZZ_SEED" -max_total_time="$FUZZ_SECONDS" -print_final_stats=0 "$(mktemp -d)" "$corpus" 2>&1 | tail -n 2
done
echo "== all tests passed"
