#!/usr/bin/env bash
# Lossless encoders on 10 s of the busiest part of the stand-in show (fire
# and water, 95 s to 105 s) at 1600x1200 and 60 frames a second, with
# ffmpeg alone reading the frames from a file: processor time (user) and
# size of each. Needs about 4 GB in the temporary folder.
# Usage: bench/capture_encoder_comparison.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$build/bin/show-capture" --data "$build/run" --no-progress --from 95 --to 105 --fps 60 --out "$out/piece.mkv"
ffmpeg -v error -i "$out/piece.mkv" -vf scale=1600:1200:flags=neighbor -f rawvideo -pix_fmt rgb24 "$out/big.rgb"

encode() {  # label, then ffmpeg's output options and file
  local label=$1; shift
  /usr/bin/time -f "%U" -o "$out/time" ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s 1600x1200 -framerate 60 \
    -i "$out/big.rgb" "$@"
  printf "%-24s %6.1f s processor  %6.0f MB\n" "$label" "$(cat "$out/time")" "$(($(stat -c %s "${@: -1}") / 1048576))"
  rm -f "${@: -1}"
}
x264=(-c:v libx264rgb -qp 0 -threads 2 -pix_fmt rgb24)
encode "x264 rgb (default)" "${x264[@]}" -preset ultrafast "$out/a.mkv"
encode "x264 rgb, 4x4 intra" "${x264[@]}" -preset ultrafast -x264-params partitions=i4x4 "$out/a.mkv"
encode "x264 rgb, cabac" "${x264[@]}" -preset ultrafast -x264-params cabac=1 "$out/a.mkv"
encode "x264 rgb, superfast" "${x264[@]}" -preset superfast "$out/a.mkv"
encode "ut video" -c:v utvideo -threads 2 "$out/a.mkv"
encode "quicktime animation" -c:v qtrle "$out/a.mov"
encode "ffvhuff" -c:v ffvhuff -threads 2 "$out/a.mkv"
