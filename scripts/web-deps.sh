#!/usr/bin/env bash
# Prepares what the WebAssembly build needs beyond the native one:
#  - Debian's emscripten (and node's acorn module for its optimizer),
#  - libopenmpt compiled with em++ from Debian's own source package, the
#    same version the native build links (0.6.9), so both builds play the
#    music with the same code.
# The result is build-deps/libopenmpt-wasm/{lib/libopenmpt.a,include/}.
# The source comes through apt with a private deb-src list and private
# package lists: the system's apt configuration is left as it is.
# Safe to run again: does nothing when the library is up to date.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

openmpt_debian_version=0.6.9-1
mirror=http://deb.debian.org/debian
suite=bookworm

deps=$root/build-deps
prefix=$deps/libopenmpt-wasm
stamp=$prefix/stamp

. "$root/scripts/lib.sh"

# apt-get may be busy for a moment with another install on the machine.
apt_retry() {
  local i
  for i in $(seq 1 30); do
    if "$@"; then return 0; fi
    echo "web-deps: apt busy or failed, retrying in 10 s ($i/30)" >&2
    sleep 10
  done
  return 1
}

ensure_packages "${web_packages[@]}"
use_debian_node

# How libopenmpt is compiled. No configure (it runs test programs, which
# fails under emscripten) and no zlib (one loader includes it otherwise);
# the show plays XM modules only, which need none of the optional libraries.
# Exceptions on: the library reports load errors by throwing.
cxxflags="-std=c++17 -O2 -fexceptions -fvisibility=hidden -DLIBOPENMPT_BUILD"

# One run at a time (web.sh and the test command may both call this).
mkdir -p "$deps"
exec 9>"$deps/.web-deps.lock"
flock 9

# What the library is built from and how: any change rebuilds it.
# (sed reads all of em++'s answer: head would close the pipe early, and em++
# dies of the broken pipe now and then, which ends this script.)
want_stamp="libopenmpt $openmpt_debian_version; $cxxflags; $(em++ --version | sed -n 1p)"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want_stamp" ] && [ -f "$prefix/lib/libopenmpt.a" ]; then
  echo "web-deps: libopenmpt for WebAssembly is up to date ($prefix)"
  exit 0
fi

# --- fetch the source package through a private deb-src list ---------------
src=$deps/libopenmpt-src
aptdir=$deps/apt
rm -rf "$src" "$aptdir"
mkdir -p "$src" "$aptdir/lists/partial" "$aptdir/cache/archives/partial"
echo "deb-src $mirror $suite main" >"$aptdir/sources.list"
apt_opts=(
  -o "Dir::Etc::sourcelist=$aptdir/sources.list"
  -o "Dir::Etc::sourceparts=-"
  -o "Dir::State::Lists=$aptdir/lists"
  -o "Dir::Cache=$aptdir/cache"
  -o "Dir::Cache::pkgcache="
  -o "Dir::Cache::srcpkgcache="
  -o "APT::Sandbox::User=root"
)
echo "web-deps: fetching libopenmpt $openmpt_debian_version source from $mirror"
apt_retry apt-get "${apt_opts[@]}" -q update
(cd "$src" && apt-get "${apt_opts[@]}" -q source --download-only "libopenmpt=$openmpt_debian_version")

# apt checked the files against the signed index; check them against the
# .dsc as well, so what is compiled is exactly what the .dsc names.
dsc=$src/libopenmpt_${openmpt_debian_version}.dsc
[ -f "$dsc" ] || { echo "web-deps: $dsc was not downloaded" >&2; exit 1; }
checked=0
while read -r sum size name; do
  [ -n "$name" ] || continue
  file=$src/$name
  [ -f "$file" ] || { echo "web-deps: $name named in the .dsc is missing" >&2; exit 1; }
  [ "$(stat -c %s "$file")" = "$size" ] || { echo "web-deps: $name has the wrong size" >&2; exit 1; }
  echo "$sum  $file" | sha256sum --check --quiet || { echo "web-deps: $name fails its sha256 check" >&2; exit 1; }
  checked=$((checked + 1))
done < <(awk '/^Checksums-Sha256:/ {on = 1; next} /^[^ ]/ {on = 0} on {print $1, $2, $3}' "$dsc")
[ "$checked" -ge 2 ] || { echo "web-deps: no sha256 checksums found in $dsc" >&2; exit 1; }
echo "web-deps: $checked files match the sha256 sums of the .dsc"

# Unpack with Debian's patches applied, as the native library was built.
(cd "$src" && dpkg-source --no-check -x "$(basename "$dsc")" tree >/dev/null)
tree=$src/tree

# --- compile it with em++ ---------------------------------------------------
obj=$deps/libopenmpt-obj
rm -rf "$obj" "$prefix"
mkdir -p "$obj" "$prefix/lib" "$prefix/include/libopenmpt"
cd "$tree"
# The sources and version defines of Debian's own (autotools) build.
sources=$(sed -n -e 's/^MPT_FILES_[A-Z_]* += \([^ ]*\.cpp\)$/\1/p' \
                 -e 's/^libopenmpt_la_SOURCES += \([^ ]*\.cpp\)$/\1/p' Makefile.am)
sed -n 's/^AC_DEFINE(\[\(MPT_SVN[A-Z]*\|MPT_PACKAGE\)\], \[\(.*\)\], \[.*\])$/#define \1 \2/p' configure.ac \
  >"$obj/version_defines.h"
[ "$(wc -l <"$obj/version_defines.h")" -eq 4 ] || { echo "web-deps: version defines not found in configure.ac" >&2; exit 1; }
count=$(echo "$sources" | wc -l)
[ "$count" -gt 100 ] || { echo "web-deps: the source list in Makefile.am was not understood" >&2; exit 1; }
echo "web-deps: compiling $count libopenmpt sources with em++ ($build_jobs at a time)"
export OBJ=$obj CXXFLAGS_WASM=$cxxflags
echo "$sources" | xargs -P "$build_jobs" -I{} sh -c '
  o="$OBJ/$(echo "{}" | tr / _).o"
  em++ $CXXFLAGS_WASM -include "$OBJ/version_defines.h" \
    -I. -Isrc -Icommon -Ibuild/svn_version -c "{}" -o "$o" || { echo "web-deps: {} failed" >&2; exit 255; }'
emar rcs "$prefix/lib/libopenmpt.a" "$obj"/*.o
cp libopenmpt/libopenmpt.h libopenmpt/libopenmpt.hpp libopenmpt/libopenmpt_config.h \
  libopenmpt/libopenmpt_version.h libopenmpt/libopenmpt_ext.h libopenmpt/libopenmpt_ext.hpp \
  "$prefix/include/libopenmpt/"
rm -rf "$obj"
echo "$want_stamp" >"$stamp"
echo "web-deps: built $prefix/lib/libopenmpt.a"
