#!/usr/bin/env bash
# The live show before and after a change, side by side in one run: each
# program plays the same N seconds of the show in a window under Xvfb
# (bench/live_show_figures.sh), presenting at the display mode's 60 Hz and
# at the show's own 70.086 Hz, then again with two busy loops on the
# machine for the whole run.
#
#   bench/live_player_figures.sh BEFORE_SHOW AFTER_SHOW [SECONDS]
#
# SECONDS defaults to 60. A program built before the window became a
# player of the show's clock knows no SHOW_VSYNC and keeps its own 70 Hz.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
before=$1 after=$2 seconds=${3:-60}
run() {
  echo "---- $1"
  shift
  "$@" 2>&1 | grep -E '^(CPU|lateness|audio|retrace|sync|pictures|refresh):'
}
run "before, idle" bash "$here/live_show_figures.sh" --seconds "$seconds" "$before"
run "after, 60 Hz presentation, idle" env SHOW_VSYNC=1 bash "$here/live_show_figures.sh" --seconds "$seconds" "$after"
run "after, 70 Hz presentation (the show's retraces), idle" env SHOW_VSYNC=0 \
  bash "$here/live_show_figures.sh" --seconds "$seconds" "$after"
run "before, two busy loops" bash "$here/live_show_figures.sh" --seconds "$seconds" --busy 2 "$before"
run "after, 60 Hz presentation, two busy loops" env SHOW_VSYNC=1 \
  bash "$here/live_show_figures.sh" --seconds "$seconds" --busy 2 "$after"
