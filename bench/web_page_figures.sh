#!/usr/bin/env bash
# The page's figures in chromium, firefox-esr and WebKitGTK, side by side
# (web_page_figures.js): CPU of the show's page against a bare page that
# draws a new picture at every animation frame, the lateness of the
# picture against the heard music, underruns with the tab hidden.
#
#   bench/web_page_figures.sh [--seconds S] [--hidden S] [--engines chromium,firefox,webkit]
#
# The browsers play into a PulseAudio null sink of their own; WebKitGTK's
# MiniBrowser gets an Xvfb display of its own from tests/browser/engines.js.
# Needs build-web/ (scripts/web.sh build) and tests/browser's packages (npm ci there).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../scripts/lib.sh"
start_null_sound
trap stop_null_sound EXIT
node "$here/web_page_figures.js" "$@"
