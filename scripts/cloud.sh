#!/usr/bin/env bash
# Starts and stops the local orbshrine-cloud that the game's time endpoints
# point at by default (http://127.0.0.1:8787).
#
#   scripts/cloud.sh start   [options]   start it in the background, wait until it answers
#   scripts/cloud.sh stop    [options]   stop the one started here
#   scripts/cloud.sh status  [options]
#   scripts/cloud.sh where   [options]   print "SCHEME HOST PORT" of the local endpoint (nothing when none)
#   scripts/cloud.sh setting KEY [options]  print a setting's value as the game reads it
#
# Options:
#   --build-dir DIR   build folder holding server/orbshrine-cloud (default: $ORB_BUILD_DIR or ./build)
#   --data-dir DIR    the backend's own folder: its pid, log, SQLite store and
#                     mail outbox (default: $XDG_DATA_HOME/orbshrine-cloud or
#                     ~/.local/share/orbshrine-cloud). Not a device's save folder:
#                     every copy of the game on this machine, each with its own
#                     --data-dir, talks to the one backend.
#   --settings FILE   settings file used instead of the per-user one, as with the game
#   --cert FILE --key FILE
#                     certificate and key, needed when the endpoints use https:// on loopback
#
# The port and scheme come from the same settings the game reads: the shipped
# assets/settings.json, the per-user file ($XDG_CONFIG_HOME/orbshrine/settings.json)
# or --settings FILE, then ORBSHRINE_TIME_ENDPOINT_1 / _3 from the environment.
# When neither endpoint 1 nor 3 is on this machine there is nothing to start.
# The build is assumed done. Needs jq (or python3) and curl.
set -euo pipefail

ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${ORB_BUILD_DIR:-$ROOT/build}
DATA_DIR=
SETTINGS_FILE=
CERT=
KEY=

die() { echo "cloud.sh: $*" >&2; exit 1; }

cmd=${1:-}
[ $# -gt 0 ] && shift
KEY_ASKED=
if [ "$cmd" = setting ]; then
  KEY_ASKED=${1:?setting needs a key}
  shift
fi
while [ $# -gt 0 ]; do
  case $1 in
    --build-dir) BUILD_DIR=${2:?--build-dir needs a folder}; shift 2 ;;
    --data-dir) DATA_DIR=${2:?--data-dir needs a folder}; shift 2 ;;
    --settings) SETTINGS_FILE=${2:?--settings needs a file}; shift 2 ;;
    --cert) CERT=${2:?--cert needs a file}; shift 2 ;;
    --key) KEY=${2:?--key needs a file}; shift 2 ;;
    *) die "unknown option $1 (see the top of $0)" ;;
  esac
done

if [ -z "$DATA_DIR" ]; then
  if [ -n "${XDG_DATA_HOME:-}" ] && [ "${XDG_DATA_HOME#/}" != "$XDG_DATA_HOME" ]; then
    DATA_DIR=$XDG_DATA_HOME/orbshrine-cloud
  elif [ -n "${HOME:-}" ]; then
    DATA_DIR=$HOME/.local/share/orbshrine-cloud
  else
    die "no data folder: set XDG_DATA_HOME or HOME, or give --data-dir"
  fi
fi
CLOUD_DIR=$DATA_DIR
PID_FILE=$CLOUD_DIR/orbshrine-cloud.pid
LOG_FILE=$CLOUD_DIR/orbshrine-cloud.log
BIN=$BUILD_DIR/server/orbshrine-cloud

if [ -z "$SETTINGS_FILE" ]; then
  if [ -n "${XDG_CONFIG_HOME:-}" ] && [ "${XDG_CONFIG_HOME#/}" != "$XDG_CONFIG_HOME" ]; then
    USER_SETTINGS=$XDG_CONFIG_HOME/orbshrine/settings.json
  else
    USER_SETTINGS=${HOME:-}/.config/orbshrine/settings.json
  fi
else
  [ -r "$SETTINGS_FILE" ] || die "cannot read the settings file $SETTINGS_FILE"
  USER_SETTINGS=$SETTINGS_FILE
fi

# json_get FILE KEY: the string value of KEY, empty when absent.
json_get() {
  if command -v jq >/dev/null 2>&1; then
    jq -r --arg k "$2" 'if type == "object" and has($k) and (.[$k] | type) == "string" then .[$k] else empty end' "$1" \
      || die "$1 is not valid JSON"
  elif command -v python3 >/dev/null 2>&1; then
    python3 - "$1" "$2" <<'PY' || die "$1 is not valid JSON"
import json, sys
d = json.load(open(sys.argv[1], encoding="utf-8"))
v = d.get(sys.argv[2]) if isinstance(d, dict) else None
if isinstance(v, str):
    print(v)
PY
  else
    die "needs jq or python3 to read the settings"
  fi
}

# setting KEY: the effective value, by the game's layering.
setting() {
  local env_name value
  env_name=ORBSHRINE_$(echo "$1" | tr '[:lower:]' '[:upper:]')
  if [ -n "${!env_name:-}" ]; then
    echo "${!env_name}"
    return
  fi
  if [ -f "$USER_SETTINGS" ]; then
    value=$(json_get "$USER_SETTINGS" "$1")
    if [ -n "$value" ]; then
      echo "$value"
      return
    fi
  fi
  json_get "$ROOT/assets/settings.json" "$1"
}

# Splits a loopback URL into "scheme bind-host port"; prints nothing for other hosts.
loopback_of() {
  local url=$1 scheme rest hostport host port
  case $url in
    http://*) scheme=http; rest=${url#http://} ;;
    https://*) scheme=https; rest=${url#https://} ;;
    *) return 0 ;;
  esac
  hostport=${rest%%/*}
  case $hostport in
    \[::1\]:*) host=::1; port=${hostport#\[::1\]:} ;;
    \[::1\]) host=::1; port= ;;
    *:*) host=${hostport%:*}; port=${hostport##*:} ;;
    *) host=$hostport; port= ;;
  esac
  case $host in
    localhost | 127.*) host=127.0.0.1 ;;
    ::1) ;;
    *) return 0 ;;
  esac
  if [ -z "$port" ]; then
    if [ $scheme = https ]; then port=443; else port=80; fi
  fi
  case $port in *[!0-9]* | '') die "bad port in $url" ;; esac
  echo "$scheme $host $port"
}

running_pid() {
  [ -f "$PID_FILE" ] || return 1
  local pid
  pid=$(tr -dc '0-9' <"$PID_FILE")
  [ -n "$pid" ] || return 1
  # Only a process that is really our server counts; a reused pid does not.
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = orbshrine-cloud ] || return 1
  echo "$pid"
}

answers() {  # answers URL
  local extra=()
  [ -n "$CERT" ] && extra=(--cacert "$CERT")
  curl -fsS --max-time 1 "${extra[@]}" "$1/php/getTime.php" >/dev/null 2>&1
}

endpoint_target() {
  local e1 e3 t1 t3
  e1=$(setting time_endpoint_1)
  e3=$(setting time_endpoint_3)
  t1=$(loopback_of "$e1")
  t3=$(loopback_of "$e3")
  if [ -n "$t1" ] && [ -n "$t3" ] && [ "$t1" != "$t3" ]; then
    die "time endpoints 1 ($e1) and 3 ($e3) are both local but differ; one server serves one address"
  fi
  echo "${t1:-$t3}"
}

start() {
  local target scheme host port url pid
  target=$(endpoint_target)
  if [ -z "$target" ]; then
    echo "cloud.sh: time endpoints 1 and 3 are not on this machine; nothing to start"
    return 0
  fi
  read -r scheme host port <<<"$target"
  if [ "$host" = ::1 ]; then url=$scheme://[::1]:$port; else url=$scheme://$host:$port; fi

  if pid=$(running_pid); then
    echo "cloud.sh: orbshrine-cloud already running (pid $pid), log $LOG_FILE"
    return 0
  fi
  [ -x "$BIN" ] || die "$BIN not found; build it first: cmake --build $BUILD_DIR --target orbshrine-cloud"
  command -v curl >/dev/null 2>&1 || die "needs curl to see when the server answers"
  local tls=()
  if [ "$scheme" = https ]; then
    [ -n "$CERT" ] && [ -n "$KEY" ] || die "$url is https: give --cert FILE --key FILE"
    tls=(--cert "$CERT" --key "$KEY")
  elif [ -n "$CERT$KEY" ]; then
    die "--cert/--key given but $url is plain http"
  fi

  mkdir -p "$CLOUD_DIR"
  chmod 700 "$CLOUD_DIR"
  rm -f "$PID_FILE"
  # The metrics on a free loopback port: the one after the game's may be taken.
  nohup "$BIN" --host "$host" --port "$port" --pid-file "$PID_FILE" --data-dir "$CLOUD_DIR" "${tls[@]}" \
    --metrics-listen 127.0.0.1:0 \
    >>"$LOG_FILE" 2>&1 </dev/null &
  local child=$!
  for _ in $(seq 100); do
    if ! kill -0 "$child" 2>/dev/null; then
      echo "cloud.sh: orbshrine-cloud did not start; the end of $LOG_FILE:" >&2
      tail -n 5 "$LOG_FILE" >&2
      return 1
    fi
    if [ -f "$PID_FILE" ] && answers "$url"; then
      echo "cloud.sh: orbshrine-cloud running (pid $child) at $url, log $LOG_FILE"
      return 0
    fi
    sleep 0.1
  done
  kill -TERM "$child" 2>/dev/null || true
  die "orbshrine-cloud did not answer at $url within 10 s; stopped it (see $LOG_FILE)"
}

stop() {
  local pid
  if ! pid=$(running_pid); then
    [ -f "$PID_FILE" ] && rm -f "$PID_FILE" && echo "cloud.sh: removed a stale pid file"
    echo "cloud.sh: orbshrine-cloud is not running"
    return 0
  fi
  kill -TERM "$pid"
  for _ in $(seq 100); do
    if ! kill -0 "$pid" 2>/dev/null; then
      rm -f "$PID_FILE"
      echo "cloud.sh: orbshrine-cloud stopped"
      return 0
    fi
    sleep 0.1
  done
  echo "cloud.sh: orbshrine-cloud (pid $pid) ignored SIGTERM for 10 s; killing it" >&2
  kill -KILL "$pid" 2>/dev/null || true
  rm -f "$PID_FILE"
}

status() {
  local pid
  if pid=$(running_pid); then
    echo "cloud.sh: orbshrine-cloud running (pid $pid), log $LOG_FILE"
  else
    echo "cloud.sh: orbshrine-cloud is not running"
    return 3
  fi
}

case $cmd in
  start) start ;;
  stop) stop ;;
  status) status ;;
  where) endpoint_target ;;
  setting) setting "$KEY_ASKED" ;;
  *) die "usage: $0 start|stop|status|where|setting KEY [--build-dir DIR] [--data-dir DIR] [--settings FILE] [--cert FILE --key FILE]" ;;
esac
