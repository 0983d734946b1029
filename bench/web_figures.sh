#!/usr/bin/env bash
# Figures of the WebAssembly build:
#  - the whole stand-in show captured (--hashes --log --wav) natively and as
#    WebAssembly under node, one after the other in the same run, ROUNDS
#    times: wall and CPU time, and their ratios;
#  - the size of every .wasm and .js in the web output, raw and gzipped;
#  - with --clean: a clean `scripts/web.sh build` (libopenmpt included) in a
#    fresh clone of the committed tree, and the comparison the test command
#    runs after it, which together are what the WebAssembly step adds to
#    the test command.
# The machine may be shared with other builds: compare the ratios, which
# come from runs side by side, rather than the absolute times.
#
# Usage: bench/web_figures.sh [--clean] [NATIVE_BUILD [WEB_OUT [ROUNDS]]]
#        (defaults: build, build-web, 3)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
clean=false
if [ "${1:-}" = --clean ]; then
  clean=true
  shift
fi
native=$root/${1:-build}/bin/show-capture
web=$root/${2:-build-web}
rounds=${3:-3}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

[ -x "$native" ] || { echo "no $native: build first" >&2; exit 1; }
[ -f "$web/show-capture.js" ] || { echo "no $web/show-capture.js: run scripts/web.sh build first" >&2; exit 1; }
"$(dirname "$native")/show-data" standin "$out/data" >/dev/null

echo "== the whole stand-in show, --hashes --log --wav ($rounds rounds, native then WebAssembly)"
echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg); node $(node --version)"
run() {  # label, then the command
  local label=$1
  shift
  /usr/bin/time -f "%e %U %S" -o "$out/time" "$@" --data "$out/data" --no-progress \
    --hashes "$out/$label.hashes" --log "$out/$label.log" --wav "$out/$label.wav"
  read -r wall user sys <"$out/time"
  echo "$label $wall $(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')"
}
for i in $(seq 1 "$rounds"); do
  run native "$native"
  run wasm node "$web/show-capture.js"
  cmp -s "$out/native.hashes" "$out/wasm.hashes" && cmp -s "$out/native.log" "$out/wasm.log" &&
    cmp -s "$out/native.wav" "$out/wasm.wav" || echo "round $i: the outputs differ!" >&2
done >"$out/runs"
awk '
  $1 == "native" { nw = $2; nc = $3 }
  $1 == "wasm" {
    printf "round %d: native %6.2f s wall %6.2f s CPU | WebAssembly %6.2f s wall %6.2f s CPU | ratio %4.2fx wall %4.2fx CPU\n",
      ++r, nw, nc, $2, $3, $2 / nw, $3 / nc
  }' "$out/runs"
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
wall=$(awk '$1 == "native" { n = $2 } $1 == "wasm" { print $2 / n }' "$out/runs" | median)
cpu=$(awk '$1 == "native" { n = $3 } $1 == "wasm" { print $3 / n }' "$out/runs" | median)
printf "median ratio, WebAssembly to native: %.2fx wall, %.2fx CPU\n" "$wall" "$cpu"

echo "== sizes in $web"
for f in "$web"/*.wasm "$web"/*.js; do
  [ -f "$f" ] || continue
  printf "%-28s %9d bytes raw %9d bytes gzip -9\n" "$(basename "$f")" "$(stat -c %s "$f")" "$(gzip -9 -c "$f" | wc -c)"
done

if $clean; then
  echo "== a clean scripts/web.sh build in a fresh clone of HEAD ($(git rev-parse --short HEAD))"
  git clone -q "$root" "$out/clone"
  (cd "$out/clone" && /usr/bin/time -f "%e" -o "$out/build-time" bash scripts/web.sh build >"$out/build.log" 2>&1) ||
    { tail -20 "$out/build.log"; exit 1; }
  build_s=$(cat "$out/build-time")
  echo "clean scripts/web.sh build (libopenmpt included): ${build_s} s"
  /usr/bin/time -f "%e" -o "$out/compare-time" bash tests/web/compare_native_wasm.sh \
    "$(realpath --relative-to="$root" "$(dirname "$(dirname "$native")")")" \
    "$(realpath --relative-to="$root" "$out/clone/build-web")" >"$out/compare.log" 2>&1 ||
    { tail -20 "$out/compare.log"; exit 1; }
  echo "comparison (tests/web/compare_native_wasm.sh): $(cat "$out/compare-time") s, $(tail -n 1 "$out/compare.log")"
  echo "added to the test command: $(awk -v b="$build_s" -v c="$(cat "$out/compare-time")" 'BEGIN { print b + c }') s"
fi
