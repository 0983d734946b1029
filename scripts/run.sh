#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine, builds the show with our
# own stand-in pictures and music, and plays it. Without a display it
# records the show to a video instead and says where it went.
set -euo pipefail
cd "$(dirname "$0")/.."

. scripts/lib.sh
ensure_packages
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
# The build also writes our stand-in salvek.dat and rof-dabb.xm into build/run.
cmake --build build -j"$build_jobs" --target show show-capture show-data standin_files
run_dir=build/run

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x build/bin/show ]; then
  cd "$run_dir"
  exec ../bin/show "$@"
fi

mkdir -p out
echo "No display here: recording the show to a video instead."
build/bin/show-capture --data "$run_dir" --out out/show.mkv --log out/timeline.txt
echo "The show is in $(pwd)/out/show.mkv (lossless video with the music); its timeline in out/timeline.txt."
