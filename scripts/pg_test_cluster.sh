#!/usr/bin/env bash
# A throwaway PostgreSQL for the backend's tests, on loopback only.
#
#   scripts/pg_test_cluster.sh start DIR   start one, write DIR/url and DIR/pgpass
#   scripts/pg_test_cluster.sh stop DIR    stop it and delete its data
#
# DIR/url is a libpq URL of the cluster's "postgres" database for the user
# "orbtest", a superuser whose random password is only in DIR/pgpass (mode
# 0600; point PGPASSFILE at it). The cluster's files live in a fresh folder
# under /tmp; as root they belong to the "postgres" user, since PostgreSQL
# refuses to run as root. Durability is off: the data is thrown away.
set -euo pipefail

die() { echo "pg_test_cluster.sh: $*" >&2; exit 1; }

cmd=${1:-}
DIR=${2:-}
[ -n "$cmd" ] && [ -n "$DIR" ] || die "usage: $0 start|stop DIR"

BIN=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
[ -n "$BIN" ] && [ -x "$BIN/initdb" ] || die "no PostgreSQL server found; install postgresql-15 (scripts/setup.sh --tests)"

as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

stop() {
  [ -f "$DIR/cluster" ] || return 0
  local root
  root=$(cat "$DIR/cluster")
  case $root in /tmp/orb-pg.*) ;; *) die "refusing to remove $root" ;; esac
  if [ -d "$root/data" ]; then
    as_owner "$BIN/pg_ctl" -D "$root/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  rm -rf "$root"
  rm -f "$DIR/cluster" "$DIR/url" "$DIR/pgpass"
}

start() {
  mkdir -p "$DIR"
  stop
  local root pw port
  root=$(mktemp -d /tmp/orb-pg.XXXXXX)
  echo "$root" >"$DIR/cluster"
  if [ "$(id -u)" -eq 0 ]; then
    id postgres >/dev/null 2>&1 || die "running as root needs the postgres user (from the postgresql package)"
    chown postgres "$root"
  fi
  chmod 700 "$root"
  pw=$(head -c 24 /dev/urandom | base64 | tr -dc 'A-Za-z0-9')
  as_owner sh -c 'umask 077; cat >"$1"' sh "$root/pw" <<<"$pw"
  as_owner "$BIN/initdb" -D "$root/data" -U orbtest --pwfile="$root/pw" --auth-host=scram-sha-256 \
    --auth-local=scram-sha-256 -E UTF8 --locale=C.UTF-8 >"$root/initdb.log" 2>&1 ||
    { cat "$root/initdb.log" >&2; die "initdb failed"; }
  as_owner rm -f "$root/pw"

  for _ in $(seq 20); do
    port=$((20000 + RANDOM % 30000))
    (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null && continue
    if as_owner "$BIN/pg_ctl" -D "$root/data" -l "$root/server.log" -w -t 30 \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $root -c fsync=off -c synchronous_commit=off \
          -c full_page_writes=off -c max_connections=300" start >/dev/null 2>&1; then
      umask 077
      echo "127.0.0.1:$port:*:orbtest:$pw" >"$DIR/pgpass"
      echo "postgresql://orbtest@127.0.0.1:$port/postgres" >"$DIR/url"
      echo "pg_test_cluster.sh: PostgreSQL on 127.0.0.1:$port ($DIR/url)"
      return 0
    fi
  done
  tail -n 20 "$root/server.log" >&2 || true
  die "PostgreSQL did not start"
}

case $cmd in
  start) start ;;
  stop) stop ;;
  *) die "usage: $0 start|stop DIR" ;;
esac
