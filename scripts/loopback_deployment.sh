#!/usr/bin/env bash
# The deployment docs/backend.md describes, on this machine's loopback only:
# PostgreSQL, pgbouncer in transaction mode in front of it, three copies of
# orbshrine-cloud through pgbouncer, and haproxy terminating TLS in front of
# them, checking each copy's /readyz every second.
#
#   scripts/loopback_deployment.sh start DIR   start it all, write DIR/env
#   scripts/loopback_deployment.sh stop DIR    stop it all (the logs stay in DIR)
#
# DIR/env (shell assignments) names what a client needs: ORB_URL (the
# balancer, https://127.0.0.1:PORT), ORB_CA (its self-signed certificate,
# made here), ORB_STATS (haproxy's status page, CSV with ";csv"), and for
# each copy N=1..3 ORB_COPY<N>_PID, ORB_COPY<N>_PORT and ORB_COPY<N>_METRICS.
# PostgreSQL is scripts/pg_test_cluster.sh's throwaway cluster (durability
# off): this is for trying the deployment and testing it, not for data.
# Needs haproxy, pgbouncer and the PostgreSQL server (scripts/setup.sh
# --tests), openssl and curl, and a build (--build-dir, default
# $ORB_BUILD_DIR or ./build). As root, pgbouncer runs as the postgres user.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
die() { echo "loopback_deployment.sh: $*" >&2; exit 1; }

cmd=${1:-}
DIR=${2:-}
[ -n "$cmd" ] && [ -n "$DIR" ] || die "usage: $0 start|stop DIR [--build-dir DIR]"
shift 2
BUILD_DIR=${ORB_BUILD_DIR:-$ROOT/build}
while [ $# -gt 0 ]; do
  case $1 in
    --build-dir) BUILD_DIR=${2:?--build-dir needs a folder}; shift 2 ;;
    *) die "unknown option $1" ;;
  esac
done
BIN=$BUILD_DIR/server/orbshrine-cloud
COPIES=3

as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

free_port() {
  local port
  for _ in $(seq 50); do
    port=$((20000 + RANDOM % 30000))
    (echo >"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return 0; }
  done
  die "no free port found"
}

# Waits until "$@" succeeds, up to $1 tenths of a second.
wait_for() {
  local tenths=$1
  shift
  for _ in $(seq "$tenths"); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

stop_pid_file() {
  local f=$1 sig=${2:-TERM} pid
  [ -f "$f" ] || return 0
  pid=$(cat "$f" 2>/dev/null || true)
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -"$sig" "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$f"
}

stop() {
  [ -d "$DIR" ] || return 0
  stop_pid_file "$DIR/haproxy/haproxy.pid"
  for n in $(seq $COPIES); do stop_pid_file "$DIR/copy$n/pid"; done
  stop_pid_file "$DIR/pgbouncer/pgbouncer.pid"
  "$ROOT/scripts/pg_test_cluster.sh" stop "$DIR/pg" >/dev/null
  rm -f "$DIR/env"
}

start() {
  for tool in haproxy pgbouncer openssl curl; do
    command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] ||
      die "$tool is missing; install it with scripts/setup.sh --tests"
  done
  [ -x "$BIN" ] || die "$BIN not found; build it first (scripts/build.sh)"
  mkdir -p "$DIR"
  DIR=$(cd "$DIR" && pwd)
  stop
  export PATH=$PATH:/usr/sbin

  # PostgreSQL, and the service's database in it.
  "$ROOT/scripts/pg_test_cluster.sh" start "$DIR/pg" >/dev/null
  local admin pg_port password
  admin=$(cat "$DIR/pg/url")
  pg_port=$(cut -d: -f2 "$DIR/pg/pgpass")
  password=$(cut -d: -f5- "$DIR/pg/pgpass")
  PGPASSFILE=$DIR/pg/pgpass psql -q -X "$admin" -c "CREATE DATABASE orbshrine" >/dev/null

  # pgbouncer, transaction mode: a server connection is the client's for one
  # transaction only, so the copies' connections share a few of PostgreSQL's.
  local bouncer_port
  bouncer_port=$(free_port)
  mkdir -p "$DIR/pgbouncer"
  (umask 077; printf '"orbtest" "%s"\n' "$password" >"$DIR/pgbouncer/userlist.txt")
  cat >"$DIR/pgbouncer/pgbouncer.ini" <<EOF
[databases]
orbshrine = host=127.0.0.1 port=$pg_port dbname=orbshrine

[pgbouncer]
listen_addr = 127.0.0.1
listen_port = $bouncer_port
unix_socket_dir =
auth_type = scram-sha-256
auth_file = $DIR/pgbouncer/userlist.txt
pool_mode = transaction
default_pool_size = 20
max_client_conn = 500
server_reset_query =
query_timeout = 30
logfile = $DIR/pgbouncer/pgbouncer.log
pidfile = $DIR/pgbouncer/pgbouncer.pid
EOF
  if [ "$(id -u)" -eq 0 ]; then
    # Its files are the postgres user's, and it must get through DIR to
    # them (only through: DIR stays unlistable to others).
    chown -R postgres "$DIR/pgbouncer"
    chmod o+x "$DIR"
  fi
  as_postgres pgbouncer -q -d "$DIR/pgbouncer/pgbouncer.ini" ||
    { tail -n 5 "$DIR/pgbouncer/pgbouncer.log" >&2 || true; die "pgbouncer did not start"; }
  (umask 077; echo "127.0.0.1:$bouncer_port:orbshrine:orbtest:$password" >"$DIR/pgpass")

  # TLS at the balancer: a certificate for 127.0.0.1 made here.
  mkdir -p "$DIR/tls" "$DIR/haproxy"
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 7 -subj /CN=127.0.0.1 \
    -addext "subjectAltName=IP:127.0.0.1,DNS:localhost" -keyout "$DIR/tls/key.pem" -out "$DIR/tls/cert.pem" \
    2>/dev/null
  (umask 077; cat "$DIR/tls/cert.pem" "$DIR/tls/key.pem" >"$DIR/haproxy/site.pem")
  local public_port stats_port
  public_port=$(free_port)
  stats_port=$(free_port)

  # The copies, each through pgbouncer, believing the balancer's X-Forwarded-For.
  local env="ORB_URL=https://127.0.0.1:$public_port
ORB_CA=$DIR/tls/cert.pem
ORB_STATS=http://127.0.0.1:$stats_port/stats"
  local servers=""
  for n in $(seq $COPIES); do
    mkdir -p "$DIR/copy$n"
    PGPASSFILE=$DIR/pgpass nohup "$BIN" --host 127.0.0.1 --port 0 --data-dir "$DIR/copy$n" \
      --db "postgresql://orbtest@127.0.0.1:$bouncer_port/orbshrine" --db-connections 4 \
      --trusted-proxy 127.0.0.1 --public-url "https://127.0.0.1:$public_port" \
      --hash-processes 2 --metrics-listen 127.0.0.1:0 --pid-file "$DIR/copy$n/pid" \
      >"$DIR/copy$n.log" 2>&1 </dev/null &
  done
  for n in $(seq $COPIES); do
    wait_for 300 grep -q "listening on" "$DIR/copy$n.log" ||
      { tail -n 5 "$DIR/copy$n.log" >&2; die "copy $n did not start"; }
    local port metrics
    port=$(sed -n 's#.*listening on http://127\.0\.0\.1:\([0-9]*\) .*#\1#p' "$DIR/copy$n.log" | head -n 1)
    metrics=$(sed -n 's#.*metrics on \(http://[^ ]*\)#\1#p' "$DIR/copy$n.log" | head -n 1)
    servers+="  server copy$n 127.0.0.1:$port check"$'\n'
    env+="
ORB_COPY${n}_PID=$(cat "$DIR/copy$n/pid")
ORB_COPY${n}_PORT=$port
ORB_COPY${n}_METRICS=$metrics"
  done

  cat >"$DIR/haproxy/haproxy.cfg" <<EOF
global
  maxconn 4096
  ssl-default-bind-options ssl-min-ver TLSv1.2 no-tls-tickets
  ssl-default-bind-ciphers ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305
  ssl-default-bind-ciphersuites TLS_AES_128_GCM_SHA256:TLS_AES_256_GCM_SHA384:TLS_CHACHA20_POLY1305_SHA256

defaults
  mode http
  # Appends the client's address as an X-Forwarded-For line of its own.
  option forwardfor
  timeout connect 2s
  timeout client 30s
  timeout server 30s
  timeout http-request 10s
  # Only a connection that failed before the request went out is tried on
  # another copy: a request a copy may have acted on is never sent twice.
  retries 3
  option redispatch

frontend public
  bind 127.0.0.1:$public_port ssl crt $DIR/haproxy/site.pem alpn http/1.1
  default_backend copies

backend copies
  balance roundrobin
  option httpchk GET /readyz
  http-check expect status 200
  default-server inter 1s fastinter 500ms fall 2 rise 2
$servers
frontend stats
  bind 127.0.0.1:$stats_port
  stats enable
  stats uri /stats
EOF
  haproxy -q -c -f "$DIR/haproxy/haproxy.cfg" >/dev/null || die "haproxy refuses $DIR/haproxy/haproxy.cfg"
  haproxy -D -f "$DIR/haproxy/haproxy.cfg" -p "$DIR/haproxy/haproxy.pid"

  # Ready when haproxy counts every copy up.
  all_up() {
    [ "$(curl -fsS --max-time 1 "http://127.0.0.1:$stats_port/stats;csv" | grep -c '^copies,copy[0-9]*,.*,UP,')" = $COPIES ]
  }
  wait_for 150 all_up || die "haproxy does not see every copy up ($DIR/copy*.log)"
  wait_for 50 curl -fsS --max-time 1 --cacert "$DIR/tls/cert.pem" "https://127.0.0.1:$public_port/readyz" ||
    die "https://127.0.0.1:$public_port/readyz does not answer"
  echo "$env" >"$DIR/env"
  echo "loopback_deployment.sh: https://127.0.0.1:$public_port (three copies; $DIR/env)"
}

case $cmd in
  start) start ;;
  stop) stop ;;
  *) die "usage: $0 start|stop DIR [--build-dir DIR]" ;;
esac
