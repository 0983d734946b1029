#!/usr/bin/env bash
# Installs every Debian package the show, its tools and its tests need,
# and any further packages named on the command line (the WebAssembly and
# browser steps name theirs). Uses sudo only when not already root. Safe
# to run again.
set -euo pipefail

packages=(
  build-essential cmake pkg-config clang-format
  libopenmpt-dev libsdl2-dev libncurses-dev libpng-dev libfreetype-dev
  fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  libxmp-dev ffmpeg xmp sox time
  "$@"
)

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
