#!/usr/bin/env bash
# Plays the show in a window under Xvfb, with SDL's "disk" audio driver
# standing in for the sound card, and prints its figures: CPU time against
# the run's length, the refreshes and pictures, how late the pictures came
# against the heard audio, underruns, time to the first frame.
#
#   bench/live_show_figures.sh [--seconds N] [--busy N] [SHOW_PROGRAM [DATA_DIR]]
#
# --seconds N closes the window after N seconds (as a user would; default:
# the whole show); --busy N keeps N busy loops running on the machine for
# the whole run. SHOW_PROGRAM defaults to build/bin/show; DATA_DIR holds
# salvek.dat and rof-dabb.xm (default build/run, made with show-data
# standin when missing). Needs Xvfb (package xvfb) unless DISPLAY is
# already set, GNU time (package time) and python3. Extra settings pass
# through the environment (SHOW_PACE, SHOW_VSYNC, ...).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
seconds= busy=0
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --busy) busy=$2; shift 2 ;;
    *) break ;;
  esac
done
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
busy_pids=()
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  for p in "${busy_pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

[ -n "${DISPLAY:-}" ] || start_xvfb 90
for _ in $(seq 1 "$busy"); do
  (while :; do :; done) &
  busy_pids+=($!)
done

echo "show: $show"
echo "data: $data"
echo "display: $DISPLAY, audio: SDL disk driver, pace: ${SHOW_PACE:-35}, vsync: ${SHOW_VSYNC:-1}, busy loops: $busy, run: ${seconds:-the whole show}${seconds:+ s}"
limit=()
# SDL turns SIGTERM into a close of the window: the show ends as when the
# user closes it, and writes its log.
[ -n "$seconds" ] && limit=(timeout -s TERM "$seconds")
(
  cd "$data"
  SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$work/audio.raw" SHOW_TIMING_LOG="$work/timing.log" \
    /usr/bin/time -v -o "$work/time.txt" "${limit[@]}" "$show" 2>"$work/stderr.txt"
) || [ $? = 124 ] || { echo "the show failed:" >&2; cat "$work/stderr.txt" >&2; exit 1; }

python3 "$here/live_timing_figures.py" "$work/timing.log" "$work/time.txt" "$work/audio.raw"
