# A throwaway PostgreSQL in a folder of its own, listening only on a unix socket in that folder.
# Sourced by test.sh; also usable by hand:
#   source scripts/pg-temp.sh && pg_temp_start && echo "$PG_URL" && ... && pg_temp_stop
# pg_temp_start makes the folder, runs initdb and pg_ctl (as `nobody` when run as root: the server
# refuses root), creates the database `tuk` and sets PG_DIR and PG_URL (a postgresql:// URL that
# psql, libpq and `tuk server --db` take). pg_temp_stop stops the server and removes the folder.
# PG_TEMP_OPTIONS adds server options (e.g. "-c shared_preload_libraries=pg_stat_statements").
# Without the PostgreSQL binaries (Debian's postgresql package) pg_temp_start fails.

pg_temp_start() {
  local bin
  bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1 || true)
  if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
    echo "no PostgreSQL binaries in /usr/lib/postgresql/*/bin (Debian package postgresql)" >&2
    return 1
  fi
  PG_BIN=$bin
  PG_DIR=$(mktemp -d /tmp/tuk-pg.XXXXXX)
  PG_AS=()
  if [ "$(id -u)" -eq 0 ]; then
    chown nobody: "$PG_DIR"
    PG_AS=(runuser -u nobody --)
  fi
  "${PG_AS[@]}" "$PG_BIN/initdb" -D "$PG_DIR/data" -A trust -U tuk --no-sync -E UTF8 --locale C >"$PG_DIR/initdb.log" 2>&1 ||
    { cat "$PG_DIR/initdb.log" >&2; return 1; }
  # fsync stays on: a committed round's end must survive the server being killed.
  "${PG_AS[@]}" "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/server.log" -w -s \
    -o "-c listen_addresses='' -c unix_socket_directories=$PG_DIR -c max_connections=100 ${PG_TEMP_OPTIONS:-}" start ||
    { cat "$PG_DIR/server.log" >&2; return 1; }
  "${PG_AS[@]}" "$PG_BIN/createdb" -h "$PG_DIR" -U tuk tuk || return 1
  PG_URL="postgresql://tuk@/tuk?host=$PG_DIR"
  export PG_DIR PG_URL
}

pg_temp_stop() {
  [ -n "${PG_DIR:-}" ] || return 0
  if [ -f "$PG_DIR/data/postmaster.pid" ]; then
    "${PG_AS[@]}" "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -m fast -w -s stop >/dev/null 2>&1 || true
  fi
  rm -rf "$PG_DIR"
  PG_DIR=
}
