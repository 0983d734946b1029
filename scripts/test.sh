#!/usr/bin/env bash
# Sets everything up on a fresh Debian machine and runs every test: the
# ordinary build, then the same tests built with AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)

echo "== build and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== build and test with the address and undefined-behaviour sanitizers"
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSHOW_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

echo "== the WebAssembly build against the native one (hashes, timeline, WAV, failure paths)"
bash scripts/web.sh build
bash tests/web/compare_native_wasm.sh build build-web
python3 tests/web/damaged_modules.py --native build --web build-web

echo "== the page in three browser engines (Debian's chromium and firefox-esr through puppeteer-core, WebKitGTK through WebKitWebDriver under Xvfb)"
# The page was built into build-web/ with the step before; the tests
# compare it with the native build.
# npm comes with some node packages (such as the one from nodesource) and
# conflicts with Debian's own npm package there: only ask for it if absent.
browser_packages=(chromium firefox-esr webkit2gtk-driver xvfb python3)
command -v npm >/dev/null || browser_packages+=(npm)
bash scripts/setup.sh "${browser_packages[@]}"
(cd tests/browser && npm ci --no-audit --no-fund --loglevel=error)
SHOW_WEB_OUT="$PWD/build-web" SHOW_NATIVE_BIN="$PWD/build/bin" \
  node --test --test-concurrency=1 tests/browser/*.test.js
