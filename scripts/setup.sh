#!/usr/bin/env bash
# Installs the Debian packages the game, its backend and its tests need,
# only those that are missing. Runs apt-get as root, or through sudo.
#
#   scripts/setup.sh             what building and playing need
#   scripts/setup.sh --tests     also the PostgreSQL server the backend's tests start, and
#                                haproxy and pgbouncer for the test of the deployment
#                                (scripts/loopback_deployment.sh)
#   scripts/setup.sh --web       also the browser build: emscripten, and the
#                                source-package entries (deb-src) its libraries
#                                are built from
#   scripts/setup.sh --web-test  also the browser test: chromium, nginx and npm
#   scripts/setup.sh --bench    also the virtual display the window benchmarks run on
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git curl
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev
  libsqlite3-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev
  libmicrohttpd-dev libpq-dev libsodium-dev libfontconfig-dev fonts-noto-cjk fonts-quicksand fonts-wqy-microhei
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  python3 tzdata
)

web=0
web_test=0
for a in "$@"; do
  case $a in
    # The server binaries only; the tests make and remove their own cluster.
    --tests) PACKAGES+=(postgresql-15 haproxy pgbouncer) ;;
    --web) web=1 ;;
    --web-test) web=1; web_test=1 ;;
    # Xvfb with Mesa's llvmpipe: a display without a GPU (docs/performance.md).
    --bench) PACKAGES+=(xvfb xauth libgl1-mesa-dri) ;;
    *) echo "usage: $0 [--tests] [--web] [--web-test] [--bench]" >&2; exit 2 ;;
  esac
done
# dpkg-dev unpacks source packages, tcl generates SQLite's single-file
# source, fonttools (with fontconfig's fc-scan) cuts the fonts down to the
# game's characters, vorbis-tools packs the sounds small, and brotli
# compresses the page's files ahead of serving.
[ $web = 1 ] && PACKAGES+=(emscripten dpkg-dev tcl fonttools fontconfig vorbis-tools brotli)
if [ $web_test = 1 ]; then
  # nginx with its module for precompressed Brotli: the browser test runs
  # once behind the documented deployment (web/nginx.conf).
  PACKAGES+=(chromium nginx libnginx-mod-http-brotli-static)
  # A machine with its own Node.js has its own npm; Debian's would clash with it.
  command -v npm >/dev/null || PACKAGES+=(npm)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

has_deb_src() {
  grep -qsE '^[[:space:]]*(deb-src[[:space:]]|Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    /etc/apt/sources.list.d/*.sources
}
add_deb_src=0
update=0
if [ $web = 1 ]; then
  if ! has_deb_src; then
    add_deb_src=1
    update=1
  elif ! apt-cache showsrc libsdl2 2>/dev/null | grep -q '^Package:'; then
    update=1
  fi
fi
[ ${#missing[@]} -eq 0 ] && [ $update = 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null; then
  SUDO=(sudo)
else
  echo "setup: needs root or sudo to install: ${missing[*]:-} $([ $add_deb_src = 1 ] && echo "(and to enable deb-src)")" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive

if [ $add_deb_src = 1 ]; then
  # The same archives as the binary entries, for source packages.
  echo "setup: enabling source packages (deb-src) for the browser build's libraries"
  list=$(mktemp)
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] && [ "$(basename "$f")" != orbshrine-deb-src.sources ] || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$f" >>"$list"
    echo >>"$list"
  done
  if [ -s "$list" ]; then
    "${SUDO[@]}" install -m 644 "$list" /etc/apt/sources.list.d/orbshrine-deb-src.sources
  fi
  : >"$list"
  grep -hsE '^[[:space:]]*deb[[:space:]]' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
    sed -E 's/^[[:space:]]*deb[[:space:]]/deb-src /' >"$list" || true
  if [ -s "$list" ]; then
    "${SUDO[@]}" install -m 644 "$list" /etc/apt/sources.list.d/orbshrine-deb-src.list
  fi
  rm -f "$list"
fi

[ ${#missing[@]} -gt 0 ] && echo "setup: installing ${missing[*]}"
"${SUDO[@]}" apt-get update -qq
[ ${#missing[@]} -gt 0 ] && "${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
exit 0
