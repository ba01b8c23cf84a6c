#!/usr/bin/env bash
# Installs what is missing, builds, starts the local backend when the game's
# time endpoints point at this machine, and plays. Arguments go to the game
# (e.g. --headless --script FILE, --locale en_US, --data-dir DIR).
#
#   scripts/play.sh --web [--port N] [--settings FILE]
#
# builds the browser version instead (scripts/web.sh), serves it on
# http://127.0.0.1:N/ (default 8080) with the backend beside it, and prints
# the address to open; Ctrl-C stops both. --settings FILE is packed into the
# page and read by the backend's start (where the page finds its backend).
#
# The backend listens where the settings' time endpoints point (by default
# http://127.0.0.1:8787). When another program holds that port, the desktop
# game and its backend move to the next free port for this run (the
# variables ORBSHRINE_TIME_ENDPOINT_1, ORBSHRINE_TIME_ENDPOINT_3 and
# ORBSHRINE_CLOUD_ADDRESS, which also choose a port for good); where they
# cannot (those variables already set, https, the browser build), it says
# exactly what to set.
set -euo pipefail
ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$ROOT/scripts/setup.sh"
BUILD_DIR=${BUILD_DIR:-$ROOT/build}

# in_use HOST PORT: something accepts connections there.
in_use() { (exec 3<>"/dev/tcp/$1/$2") 2>/dev/null; }
# free_port HOST PORT: the first port after PORT that nothing holds.
free_port() {
  local p
  for p in $(seq $(($2 + 1)) $(($2 + 50))); do
    [ "$p" -le 65535 ] || break
    in_use "$1" "$p" || { echo "$p"; return 0; }
  done
  return 1
}
# answers_time URL: an orbshrine-cloud (or anything serving the time script) answers there.
answers_time() { command -v curl >/dev/null 2>&1 && curl -fsS --max-time 1 "$1/php/getTime.php" >/dev/null 2>&1; }
url_of() { if [ "$2" = ::1 ]; then echo "$1://[::1]:$3"; else echo "$1://$2:$3"; fi; }

# Sees to the port of the local backend before it starts. Prints nothing and
# returns 0 when it can start as set; returns 1 when a backend already
# answers there (nothing to start); moves the port (exporting the
# variables) or stops with what to set when another program holds it.
# Arguments: "desktop" or "web", then cloud.sh's options.
check_port() {
  local mode=$1 target scheme host port url free cloud
  shift
  target=$("$ROOT/scripts/cloud.sh" where "$@")
  [ -n "$target" ] || return 0
  read -r scheme host port <<<"$target"
  in_use "$host" "$port" || return 0
  url=$(url_of "$scheme" "$host" "$port")
  if answers_time "$url"; then
    echo "play.sh: a backend already answers at $url (not one cloud.sh started); the game uses it"
    return 1
  fi
  free=$(free_port "$host" "$port") || free=
  local moved=${free:-PORT}
  local new; new=$(url_of "$scheme" "$host" "$moved")
  echo "play.sh: port $port on $host is held by another program, so the game's backend cannot listen at $url." >&2
  if [ "$mode" = desktop ] && [ "$scheme" = http ] && [ -n "$free" ] && [ -z "${ORBSHRINE_TIME_ENDPOINT_1:-}" ] &&
    [ -z "${ORBSHRINE_TIME_ENDPOINT_3:-}" ] && [ -z "${ORBSHRINE_CLOUD_ADDRESS:-}" ]; then
    cloud=$("$ROOT/scripts/cloud.sh" setting cloud_address "$@")
    export ORBSHRINE_TIME_ENDPOINT_1=$new ORBSHRINE_TIME_ENDPOINT_3=$new
    [ "${cloud%/}" = "$url" ] && export ORBSHRINE_CLOUD_ADDRESS=$new
    echo "play.sh: this run's backend and game use port $free instead ($new). To choose the port for good, set" \
      "ORBSHRINE_TIME_ENDPOINT_1, ORBSHRINE_TIME_ENDPOINT_3 and ORBSHRINE_CLOUD_ADDRESS to http://$host:PORT" \
      "(or time_endpoint_1, time_endpoint_3 and cloud_address in your settings file)." >&2
    return 0
  fi
  if [ "$mode" = web ]; then
    {
      echo "play.sh: the page finds its backend through the settings packed into it. Free port $port, or move both:"
      echo "  echo '{\"time_endpoint_1\": \"$new\", \"time_endpoint_3\": \"$new\", \"cloud_address\": \"$new\"}' > moved.json"
      echo "  scripts/play.sh --web --settings moved.json"
    } >&2
  else
    {
      echo "play.sh: free port $port, or move the game and its backend to a free port together:"
      echo "  ORBSHRINE_TIME_ENDPOINT_1=$new ORBSHRINE_TIME_ENDPOINT_3=$new ORBSHRINE_CLOUD_ADDRESS=$new scripts/play.sh"
      echo "(or set time_endpoint_1, time_endpoint_3 and cloud_address in your settings file)"
    } >&2
  fi
  exit 1
}

if [ "${1:-}" = --web ]; then
  shift
  port=8080
  settings=()
  while [ $# -gt 0 ]; do
    case $1 in
      --port) port=${2:?--port needs a number}; shift 2 ;;
      --settings) settings=(--settings "$(realpath "${2:?--settings needs a file}")"); shift 2 ;;
      *) echo "play.sh: --web takes only --port N and --settings FILE" >&2; exit 2 ;;
    esac
  done
  start_backend=1
  check_port web --build-dir "$BUILD_DIR" "${settings[@]}" || start_backend=
  BUILD_DIR=$BUILD_DIR TARGETS=orbshrine-cloud "$ROOT/scripts/build.sh"
  WEB_BUILD_DIR=${WEB_BUILD_DIR:-$ROOT/build-web} "$ROOT/scripts/web.sh" "${settings[@]}"
  if [ -n "$start_backend" ]; then
    "$ROOT/scripts/cloud.sh" start --build-dir "$BUILD_DIR" "${settings[@]}"
    trap '"$ROOT/scripts/cloud.sh" stop --build-dir "$BUILD_DIR" "${settings[@]}" || true' EXIT
  fi
  echo "play.sh: open the address below in a browser (Ctrl-C stops)"
  python3 "$ROOT/web/serve.py" --dir "${WEB_BUILD_DIR:-$ROOT/build-web}/page" --host 127.0.0.1 --port "$port"
  exit 0
fi

# Only the game and its backend: the tests and benchmarks are test.sh's business.
BUILD_DIR=$BUILD_DIR TARGETS="orbshrine orbshrine-cloud" "$ROOT/scripts/build.sh"

# The backend keeps its store in its own folder, whatever the game's
# --data-dir: two copies of the game with two data folders are two devices
# on one backend. The copy that started it stops it.
cloud_args=(--build-dir "$BUILD_DIR")
prev=
for a in "$@"; do
  [ "$prev" = "--settings" ] && cloud_args+=(--settings "$a")
  prev=$a
done
if "$ROOT/scripts/cloud.sh" status "${cloud_args[@]}" >/dev/null 2>&1; then
  "$ROOT/scripts/cloud.sh" status "${cloud_args[@]}"
elif check_port desktop "${cloud_args[@]}"; then
  "$ROOT/scripts/cloud.sh" start "${cloud_args[@]}"
  trap '"$ROOT/scripts/cloud.sh" stop "${cloud_args[@]}" || true' EXIT
fi
"$BUILD_DIR/orbshrine" "$@"
