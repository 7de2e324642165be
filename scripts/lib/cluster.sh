# A throw-away PostgreSQL cluster on a socket folder of its own, for tests and benchmarks.
# Source it, then:  start_cluster  (sets CLUSTER_DIR; stopped and removed at exit).
# As root, the cluster belongs to the postgres system user: PostgreSQL does not run as root.

start_cluster() {
  PG_BIN=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
  CLUSTER_DIR=$(mktemp -d /tmp/korvane-pg.XXXXXX)
  if [[ $(id -u) -eq 0 ]]; then
    chown postgres:postgres "$CLUSTER_DIR"
    run_pg() { runuser -u postgres -- "$@"; }
  else
    run_pg() { "$@"; }
  fi
  chmod 755 "$CLUSTER_DIR"
  trap stop_cluster EXIT
  run_pg "$PG_BIN/initdb" -D "$CLUSTER_DIR/data" -U korvane --auth=trust -E UTF8 --locale=C.UTF-8 >/dev/null
  run_pg "$PG_BIN/pg_ctl" -D "$CLUSTER_DIR/data" -l "$CLUSTER_DIR/postgresql.log" -w -o \
    "-c listen_addresses='' -c unix_socket_directories='$CLUSTER_DIR' -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300" \
    start >/dev/null
}

stop_cluster() {
  [[ -n "${CLUSTER_DIR:-}" ]] || return 0
  run_pg "$PG_BIN/pg_ctl" -D "$CLUSTER_DIR/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$CLUSTER_DIR"
}
