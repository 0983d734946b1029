#!/usr/bin/env bash
# Measures show-capture on the stand-in show: speed relative to the show's
# length, the processor time of the capture and the ffmpeg it starts (user
# plus system, which a busy machine does not inflate the way it does wall
# time), the memory peak (the larger of show-capture and its ffmpeg) and the
# size of each video. All rows come from one run, so their ratios compare.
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

measure() {  # label, output file or -, then the capture's arguments
  local label=$1 file=$2; shift 2
  /usr/bin/time -f "%e %U %S %M" -o "$out/time" "$capture" --data "$data" --no-progress "$@"
  read -r seconds user system kb < "$out/time"
  local size=0
  [ "$file" = - ] || size=$(stat -c %s "$file")
  echo "$label $seconds $user $system $kb $size"
}

"$capture" --data "$data" --no-progress --log "$out/timeline.txt"
length=$(tail -n 1 "$out/timeline.txt" | cut -f5)

printf "show length: %.1f s of show time; machine load before: %s\n" "$length" "$(cut -d' ' -f1-3 /proc/loadavg)"
printf "%-34s %9s %11s %10s %10s %9s\n" "" "wall" "x real time" "processor" "peak" "file"
while read -r label seconds user system kb size; do
  awk -v l="$label" -v s="$seconds" -v u="$user" -v sy="$system" -v kb="$kb" -v size="$size" -v len="$length" \
    'BEGIN { printf "%-34s %7.1f s %10.1fx %8.1f s %7.0f MB %6.0f MB\n", l, s, len / s, u + sy, kb / 1024, size / 1048576 }'
done < <(
  measure no-output -
  measure native-x264 "$out/show.mkv" --out "$out/show.mkv"
  measure native-ffv1 "$out/show-ffv1.mkv" --out "$out/show-ffv1.mkv" --codec ffv1
  measure scale5-aspect-fps60-x264 "$out/big.mkv" --out "$out/big.mkv" --scale 5 --aspect --fps 60
  measure for-sharing-1600x1200-60 "$out/share.mp4" --out "$out/share.mp4" --for-sharing
)
echo "machine load after: $(cut -d' ' -f1-3 /proc/loadavg)"
