#!/usr/bin/env bash
# Measures show-capture on the stand-in show: speed relative to the show's
# length without output and to lossless video, and the memory peak of the
# whole capture (show-capture and the ffmpeg it starts).
# Usage: bench/capture_figures.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
capture=$build/bin/show-capture
data=$build/run
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

[ -x "$capture" ] || { echo "no $capture: build first" >&2; exit 1; }
[ -f "$data/salvek.dat" ] || "$build/bin/show-data" standin "$data" >/dev/null

measure() {  # label, then the capture's arguments
  local label=$1; shift
  /usr/bin/time -f "%e %M" -o "$out/time" "$capture" --data "$data" --no-progress "$@"
  read -r seconds kb < "$out/time"
  echo "$label $seconds $kb"
}

"$capture" --data "$data" --no-progress --log "$out/timeline.txt"
length=$(tail -n 1 "$out/timeline.txt" | cut -f5)

printf "show length: %.1f s of show time\n" "$length"
while read -r label seconds kb; do
  awk -v l="$label" -v s="$seconds" -v kb="$kb" -v len="$length" \
    'BEGIN { printf "%-28s %7.2f s wall  %6.1fx real time  peak %5.1f MB\n", l, s, len / s, kb / 1024 }'
done < <(
  measure no-output
  measure video-x264 --out "$out/show.mkv"
  measure video-ffv1 --out "$out/show-ffv1.mkv" --codec ffv1
)
ls -l "$out/show.mkv" "$out/show-ffv1.mkv" | awk '{printf "%s: %.1f MB\n", $NF, $5 / 1048576}'
