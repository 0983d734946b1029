#!/usr/bin/env bash
# Runs show-capture natively and as WebAssembly under node on the same data
# and the same options, and checks that both give the same exit status, the
# same console output and the same files: frame hashes, timeline and WAV,
# byte for byte.
#
#   tests/web/compare_native_wasm.sh [NATIVE_BUILD] [WEB_OUT]
#
# NATIVE_BUILD (default build/) holds bin/show-capture, bin/show-data and
# bin/web-fixtures; WEB_OUT (default build-web/) holds show-capture.js.
set -uo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
native_bin=$root/${1:-build}/bin
web_out=$root/${2:-build-web}

for f in "$native_bin/show-capture" "$native_bin/show-data" "$native_bin/web-fixtures" "$web_out/show-capture.js"; do
  [ -e "$f" ] || { echo "compare: $f is missing (build it first)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/show-web-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

passed=0
failed=0

# --- the data ---------------------------------------------------------------
"$native_bin/show-data" standin "$work/standin" >/dev/null || { echo "compare: show-data standin failed" >&2; exit 1; }
"$native_bin/web-fixtures" "$work/fixtures" || { echo "compare: web-fixtures failed" >&2; exit 1; }

# show_dir NAME DATA MODULE: a folder with the given salvek.dat and
# rof-dabb.xm ("-" leaves the file out).
show_dir() {
  local dir=$work/data/$1
  mkdir -p "$dir"
  [ "$2" = - ] || cp "$2" "$dir/salvek.dat"
  [ "$3" = - ] || cp "$3" "$dir/rof-dabb.xm"
  echo "$dir"
}
standin_dat=$work/standin/salvek.dat
standin_xm=$work/standin/rof-dabb.xm
head -c 100000 "$standin_dat" >"$work/short.dat"

# --- one comparison ----------------------------------------------------------
# compare NAME DATA_DIR [OPTIONS...]: runs both with --data DATA_DIR
# --hashes --log --wav and the options, and compares everything they leave.
compare() {
  local name=$1 data=$2
  shift 2
  local side out
  for side in native wasm; do
    out=$work/run/$name/$side
    mkdir -p "$out"
    local cmd=("$native_bin/show-capture")
    [ $side = wasm ] && cmd=(node "$web_out/show-capture.js")
    (cd "$out" && "${cmd[@]}" --data "$data" --hashes hashes.txt --log timeline.txt --wav music.wav "$@" \
      >stdout.txt 2>stderr.txt </dev/null)
    echo $? >"$out/status"
  done
  local problems=() f
  for f in status stdout.txt stderr.txt hashes.txt timeline.txt music.wav; do
    local a=$work/run/$name/native/$f b=$work/run/$name/wasm/$f
    if [ -e "$a" ] && [ -e "$b" ]; then
      cmp -s "$a" "$b" || problems+=("$f differs$(describe "$f" "$a" "$b")")
    elif [ -e "$a" ] || [ -e "$b" ]; then
      problems+=("$f written by one side only")
    fi
  done
  local status
  status=$(cat "$work/run/$name/native/status")
  if [ ${#problems[@]} -eq 0 ]; then
    echo "PASS $name (exit status $status, $(cat "$work/run/$name/native/hashes.txt" 2>/dev/null | wc -l) frames)"
    passed=$((passed + 1))
  else
    echo "FAIL $name:"
    printf '  %s\n' "${problems[@]}"
    failed=$((failed + 1))
  fi
}

# What differs, in a few words: the first differing line of a text file,
# the largest sample difference of a WAV.
describe() {
  case $1 in
    music.wav)
      python3 - "$2" "$3" <<'PY'
import sys, array
a, b = (open(p, 'rb').read() for p in sys.argv[1:3])
if a[:44] != b[:44]:
    print(': the headers differ', end='')
elif len(a) != len(b):
    print(f': {len(a)} bytes against {len(b)}', end='')
else:
    x, y = array.array('h', a[44:]), array.array('h', b[44:])
    diffs = [abs(p - q) for p, q in zip(x, y) if p != q]
    print(f': {len(diffs)} samples differ, by at most {max(diffs)}', end='')
PY
      ;;
    status) echo ": native $(cat "$2"), wasm $(cat "$3")" ;;
    *) echo ": first at line $(cmp "$2" "$3" 2>/dev/null | sed -n 's/.* line \([0-9]*\)$/\1/p')" ;;
  esac
}

# --- expect: a message the native side must give, so that a comparison of
# two empty outputs cannot pass by accident.
expect() {
  local name=$1 file=$2 text=$3
  if grep -qF -- "$text" "$work/run/$name/native/$file"; then
    echo "PASS $name says \"$text\""
    passed=$((passed + 1))
  else
    echo "FAIL $name: native $file does not say \"$text\""
    failed=$((failed + 1))
  fi
}
# expect_output NAME: the run wrote frames, a timeline and sound.
expect_output() {
  local name=$1 f
  for f in hashes.txt timeline.txt; do
    if [ ! -s "$work/run/$name/native/$f" ]; then
      echo "FAIL $name: native $f is empty"
      failed=$((failed + 1))
      return
    fi
  done
  if [ "$(stat -c %s "$work/run/$name/native/music.wav")" -le 44 ]; then
    echo "FAIL $name: native music.wav holds no sound"
    failed=$((failed + 1))
    return
  fi
  passed=$((passed + 1))
}
expect_status() {
  local name=$1 want=$2 got
  got=$(cat "$work/run/$name/native/status")
  if [ "$got" = "$want" ]; then
    passed=$((passed + 1))
  else
    echo "FAIL $name: native exit status $got, expected $want"
    failed=$((failed + 1))
  fi
}

# --- the cases ---------------------------------------------------------------
echo "== native and WebAssembly show-capture, compared"

compare standin "$(show_dir standin "$standin_dat" "$standin_xm")"
expect_status standin 0
expect_output standin
compare other-module "$(show_dir other-module "$standin_dat" "$work/fixtures/other-song.xm")"
expect_status other-module 0
expect_output other-module
compare random-data "$(show_dir random-data "$work/fixtures/random.dat" "$standin_xm")"
expect_status random-data 0
expect_output random-data

compare missing-module "$(show_dir missing-module "$standin_dat" -)"
expect_status missing-module 255
expect missing-module stdout.txt "MIDAS error: File does not exist"
compare short-data "$(show_dir short-data "$work/short.dat" "$standin_xm")"
expect_status short-data 1
expect short-data stderr.txt "salvek.dat: file is too short: 100000 bytes"
compare short-song "$(show_dir short-song "$standin_dat" "$work/fixtures/short-song.xm")"
expect_status short-song 255
expect short-song stderr.txt "never plays row 32 or 48 again, which the show waits for"
expect short-song stdout.txt "MIDAS error: Invalid module file"

# The failure paths the capture can provoke, and a part of the show.
standin=$work/data/standin
compare fail-play "$standin" --fail play:7
expect_status fail-play 255
compare no-sound-card "$standin" --no-sound-card --menu cancel
compare menu "$standin" --show-args 1 --menu fail:3
expect menu stdout.txt "MIDAS error: Heap corrupted"
compare from-to "$standin" --from 3:0 --to 40 --pace 12
expect_status from-to 0
expect_output from-to
compare time-limit "$standin" --max-seconds 20 --pace unlimited
expect_status time-limit 3
compare usage-error "$standin" --pace 0
expect_status usage-error 2

# The WebAssembly build refuses what it cannot write, as a usage error.
for option in "--frames dir" "--at 100" "--out show.mkv"; do
  out=$work/run/refused
  mkdir -p "$out"
  # shellcheck disable=SC2086
  (cd "$out" && node "$web_out/show-capture.js" --data "$standin" $option >stdout.txt 2>stderr.txt </dev/null)
  status=$?
  if [ $status -eq 2 ] && grep -qF -- "${option%% *} is not available in the WebAssembly build" "$out/stderr.txt"; then
    passed=$((passed + 1))
  else
    echo "FAIL wasm $option: exit status $status, $(cat "$out/stderr.txt")"
    failed=$((failed + 1))
  fi
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
