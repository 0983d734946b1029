#!/usr/bin/env bash
# Plays the whole show on the page in chromium and prints its figures (see
# web_page_figures.js), then the retrace and heard-row figures of the
# page's timing log (live_timing_figures.py, as for the native show).
#
#   bench/web_page_figures.sh [headless|windowed] [QUERY]
#
# windowed: chromium with a window under its own Xvfb, its sound going to
# a PulseAudio null sink of its own; the sink is recorded (parec) and sox
# says how much music was heard. Needs build-web/ (scripts/web.sh build),
# tests/browser's packages (npm ci there), xvfb, pulseaudio, sox.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../scripts/lib.sh"
mode=${1:-headless}
query=${2:-}
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

args=(--log "$work/timing.log" --screenshot "${SHOW_SCREENSHOT:-$work/page.png}")
[ -n "$query" ] && args+=(--query "$query")
if [ "$mode" = windowed ]; then
  start_xvfb 130
  pids+=("$xvfb_pid")
  mkdir -p "$work/pulse"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
    -L "module-null-sink sink_name=rec rate=48000" \
    -L "module-native-protocol-unix socket=$work/pulse/native auth-anonymous=1" >/dev/null 2>&1 &
  pids+=($!)
  export PULSE_SERVER=unix:$work/pulse/native
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl set-default-sink rec
  parec -d rec.monitor --format=s16le --rate=48000 --channels=2 >"$work/heard.raw" &
  pids+=($!)
  args+=(--windowed)
fi

node "$here/web_page_figures.js" "${args[@]}"
python3 "$here/live_timing_figures.py" "$work/timing.log" | grep -v '^audio: '
# The feed: the least it was ahead of what was heard, the longest the show
# went without looking at it.
awk '$1 == "S" && ($2 == "audio_min_ahead_ms" || $2 == "audio_max_gap_ms") {print "audio feed: " $2 " " $3}' "$work/timing.log"

if [ "$mode" = windowed ]; then
  sleep 1
  kill "${pids[-1]}" 2>/dev/null || true
  bytes=$(stat -c %s "$work/heard.raw")
  # Seconds of the recording whose level is above -50 dBFS: the music heard.
  sox -t raw -r 48000 -e signed -b 16 -c 2 "$work/heard.raw" -n stat 2>"$work/stat.txt" || true
  rms=$(awk -F: '/RMS     amplitude/ {gsub(/ /, "", $2); print $2}' "$work/stat.txt")
  loud=$(python3 -c '
import array, math, sys
a = array.array("h"); a.frombytes(open(sys.argv[1], "rb").read()[: (len(open(sys.argv[1], "rb").read()) // 2) * 2])
w = 9600  # 100 ms of 16-bit stereo at 48000 Hz
n = sum(1 for i in range(0, len(a) - w, w) if math.sqrt(sum(v * v for v in a[i:i + w]) / w) > 32768 * 0.003)
print(n / 10)' "$work/heard.raw")
  echo "heard: the PulseAudio null sink recorded $(python3 -c "print(round($bytes / 4 / 48000, 1))") s, RMS amplitude $rms; about $loud s of it above -50 dBFS"
fi
