#!/usr/bin/env bash
# Installs the Debian packages the game, its backend and its tests need,
# only those that are missing. Runs apt-get as root, or through sudo.
#   scripts/setup.sh           what building and playing need
#   scripts/setup.sh --tests   also the PostgreSQL server the backend's tests start
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git curl
  libsdl2-dev libsdl2-ttf-dev libsdl2-image-dev libsdl2-mixer-dev
  libsqlite3-dev libcurl4-openssl-dev libssl-dev nlohmann-json3-dev
  libmicrohttpd-dev libpq-dev libsodium-dev libfontconfig-dev fonts-noto-cjk fonts-quicksand fonts-wqy-microhei
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  python3 tzdata
)
if [ "${1:-}" = "--tests" ]; then
  # The server binaries only; the tests make and remove their own cluster.
  PACKAGES+=(postgresql-15)
fi

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}"
if [ "$(id -u)" -eq 0 ]; then
  SUDO=()
elif command -v sudo >/dev/null; then
  SUDO=(sudo)
else
  echo "setup: these packages are missing and there is neither root nor sudo: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
"${SUDO[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
