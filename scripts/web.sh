#!/usr/bin/env bash
# The WebAssembly build of the show.
#   scripts/web.sh build   install what is needed, build libopenmpt for
#                          WebAssembly (scripts/web-deps.sh) and the show's
#                          core into build-web/
#   scripts/web.sh         the same, then serve build-web/ at
#                          http://127.0.0.1:8000/
# Safe to run again: only what changed is rebuilt.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-serve}" in
  build | serve) ;;
  *)
    echo "usage: scripts/web.sh [build]" >&2
    exit 2
    ;;
esac

. scripts/lib.sh
ensure_packages "${web_packages[@]}"
SHOW_PACKAGES_READY=1 bash scripts/web-deps.sh

# The page plays our stand-in data by default: the native build makes it.
echo "== the stand-in data, from the native build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$build_jobs" --target standin_files

use_debian_node
echo "== WebAssembly build into build-web/"
emcmake cmake -S . -B build-wasm -DCMAKE_BUILD_TYPE=Release -DSHOW_WEB_OUT="$PWD/build-web" >/dev/null
cmake --build build-wasm -j"$build_jobs"

if [ "${1:-serve}" = serve ]; then
  echo "Serving build-web/ at http://127.0.0.1:8000/ (Ctrl-C stops)"
  exec python3 -m http.server --bind 127.0.0.1 8000 --directory build-web
fi
