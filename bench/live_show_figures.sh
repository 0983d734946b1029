#!/usr/bin/env bash
# Plays the whole show in a window under Xvfb, with SDL's "disk" audio
# driver standing in for the sound card, and prints its figures: CPU time
# against the show's length, retrace timing, audio buffers and the
# steadiness of the heard-row bookkeeping, time to the first frame.
#
#   bench/live_show_figures.sh [SHOW_PROGRAM [DATA_DIR]]
#
# SHOW_PROGRAM defaults to build/bin/show; DATA_DIR holds salvek.dat and
# rof-dabb.xm (default build/run, made with show-data standin when
# missing). Needs Xvfb (package xvfb) unless DISPLAY is already set, GNU
# time (package time) and python3. Extra settings pass through the
# environment (SHOW_PACE, SHOW_SCALE, ...).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
show=${1:-$here/../build/bin/show}
[ -f "$show" ] && [ -x "$show" ] || { echo "no show program at $show" >&2; exit 1; }
bin=$(cd "$(dirname "$show")" && pwd)
show=$bin/$(basename "$show")
data=${2:-$(dirname "$bin")/run}
if [ ! -f "$data/salvek.dat" ] || [ ! -f "$data/rof-dabb.xm" ]; then
  mkdir -p "$data"
  "$bin/show-data" standin "$data" >/dev/null
fi
data=$(cd "$data" && pwd)

work=$(mktemp -d)
. "$(dirname "$0")/../scripts/lib.sh"
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

[ -n "${DISPLAY:-}" ] || start_xvfb 90

echo "show: $show"
echo "data: $data"
echo "display: $DISPLAY, audio: SDL disk driver, pace: ${SHOW_PACE:-35}"
(
  cd "$data"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" SHOW_TIMING_LOG="$work/timing.log" \
    /usr/bin/time -v -o "$work/time.txt" "$show" 2>"$work/stderr.txt"
) || { echo "the show failed:" >&2; cat "$work/stderr.txt" >&2; exit 1; }

python3 "$here/live_timing_figures.py" "$work/timing.log" "$work/time.txt" "$work/audio.raw"
