# What the scripts share; sourced by them (`. scripts/lib.sh`), not run.
#   show_root            the repository
#   build_jobs           how many compilers and tests to run at once: one a core
#   web_packages         Debian packages of the WebAssembly step (scripts/web-deps.sh)
#   browser_packages     Debian packages of the browser tests (tests/browser)
#   ensure_packages P... install the show's packages and P (scripts/setup.sh),
#                        unless the calling script has done so already
#   use_debian_node      let Debian's emscripten find its node modules
#   start_xvfb FIRST     a virtual X display on the first free number from
#                        FIRST on; sets DISPLAY and xvfb_pid
#   start_null_sound     a PulseAudio server of its own with a null sink as
#                        the default output, for browsers to play into;
#                        sets XDG_RUNTIME_DIR; stop_null_sound ends it

show_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

build_jobs=$(nproc 2>/dev/null || echo 2)

web_packages=(emscripten node-acorn dpkg-dev nodejs python3 cmake gzip util-linux)
browser_packages=(chromium firefox-esr webkit2gtk-driver xvfb python3 pulseaudio pulseaudio-utils)
# npm comes with some node packages (such as the one from nodesource) and
# conflicts with Debian's own npm package there: only ask for it if absent.
command -v npm >/dev/null || browser_packages+=(npm)

# A script that installs everything up front (scripts/test.sh) sets
# SHOW_PACKAGES_READY=1 for the scripts it runs, so setup runs once.
ensure_packages() {
  [ "${SHOW_PACKAGES_READY:-}" = 1 ] && return 0
  bash "$show_root/scripts/setup.sh" "$@"
}

# Debian's emscripten runs its JavaScript optimizer with whatever node is
# first on PATH; a node that is not Debian's does not look in
# /usr/share/nodejs for acorn. (CMakeLists.txt says the same to the links
# of a build configured by hand.)
use_debian_node() {
  case ":${NODE_PATH:-}:" in
    *:/usr/share/nodejs:*) ;;
    *) export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH} ;;
  esac
}

xvfb_pid=
start_xvfb() {
  local n
  for n in $(seq "$1" $(($1 + 30))); do
    { [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ]; } && continue
    Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$n"
    break
  done
  [ -n "$xvfb_pid" ] || { echo "no free X display from :$1 on" >&2; return 1; }
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${DISPLAY#:}" ] && break; sleep 0.1; done
}

# The browsers' sound goes to a PulseAudio null sink: the music plays on
# the sound clock as it would on a speaker, and nothing is heard.
null_sound_dir=
start_null_sound() {
  null_sound_dir=$(mktemp -d)
  chmod 700 "$null_sound_dir"
  export XDG_RUNTIME_DIR=$null_sound_dir
  unset PULSE_SERVER
  pulseaudio --start --exit-idle-time=-1 --disable-shm=yes >/dev/null 2>&1
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
  pactl load-module module-null-sink sink_name=show_null rate=48000 >/dev/null
  pactl set-default-sink show_null
}
stop_null_sound() {
  [ -n "$null_sound_dir" ] || return 0
  pulseaudio --kill >/dev/null 2>&1 || true
  for _ in $(seq 50); do pactl info >/dev/null 2>&1 || break; sleep 0.1; done
  rm -rf "$null_sound_dir"
  null_sound_dir=
}
