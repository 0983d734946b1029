#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine and runs every test, in
# four steps:
#   1. the house style of the C++ files (clang-format), the ordinary build
#      and its tests (CTest);
#   2. the same tests built with AddressSanitizer and
#      UndefinedBehaviorSanitizer;
#   3. the WebAssembly build against the native one (hashes, timeline, WAV,
#      failure paths);
#   4. the page in three browser engines: Debian's chromium and
#      firefox-esr driven by puppeteer-core, WebKitGTK by WebKitWebDriver.
# Every Debian package of the four steps is installed once, first.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh

bash scripts/setup.sh "${web_packages[@]}" "${browser_packages[@]}"
export SHOW_PACKAGES_READY=1

echo "== 1. house style, build and test"
bash scripts/check-format.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$build_jobs"
ctest --test-dir build --output-on-failure -j"$build_jobs"

echo "== 2. build and test with the address and undefined-behaviour sanitizers"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHOW_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$build_jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$build_jobs"

echo "== 3. the WebAssembly build against the native one (hashes, timeline, WAV, failure paths)"
bash scripts/web.sh build
bash tests/web/compare_native_wasm.sh build build-web
# Damaged modules: both builds must fail, or play, alike.
python3 tests/web/damaged_modules.py --native build --web build-web

echo "== 4. the page in three browser engines (Debian's chromium and firefox-esr through puppeteer-core, WebKitGTK through WebKitWebDriver under Xvfb)"
# The page was built into build-web/ with the step before; the tests
# compare it with the native build.
(cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
# The browsers play into a null sink of a PulseAudio server of their own.
start_null_sound
trap stop_null_sound EXIT
export SHOW_WEB_OUT="$PWD/build-web" SHOW_NATIVE_BIN="$PWD/build/bin"
node --test --test-concurrency=1 tests/browser/*.test.js
