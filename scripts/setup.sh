#!/usr/bin/env bash
# Installs what the project needs and builds the source dependencies into
# build/deps. Safe to run again: it only does what is missing or out of date.
set -euo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
deps=${KB_DEPS_DIR:-$root/build/deps}
# Compilers at once: CMAKE_BUILD_PARALLEL_LEVEL, as for cmake --build, else one per CPU.
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc 2>/dev/null || echo 2)}
# Seconds to wait in all for locks of the package manager that another
# process holds: on a fresh machine an upgrade often runs at boot.
apt_lock_timeout=${KB_APT_LOCK_TIMEOUT:-600}
apt_wait_left=$apt_lock_timeout

say() { printf 'setup: %s\n' "$*" >&2; }
fail() { printf 'setup: FAILED: %s\n' "$*" >&2; exit 1; }
case $jobs in '' | 0* | *[!0-9]*) fail "CMAKE_BUILD_PARALLEL_LEVEL is '$jobs', not a number of jobs" ;; esac
case $apt_lock_timeout in
  '' | *[!0-9]*) fail "KB_APT_LOCK_TIMEOUT is '$apt_lock_timeout', not a number of seconds" ;;
esac

packages=(
  # toolchain and source unpacking
  g++ clang libclang-rt-14-dev lld cmake ninja-build pkg-config dpkg-dev
  # libraries
  libarchive-dev libminizip-dev libpng-dev libjpeg-dev zlib1g-dev libmpg123-dev
  libcjson-dev libssl-dev android-libetc1-dev
  libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri libsdl2-dev libopenal-dev libasound2-dev
  libfreetype-dev libfontconfig-dev libcurl4-openssl-dev libicu-dev
  # the installed families that the system-font name table maps to
  fonts-dejavu-core fonts-liberation2
  # desktop services: URL launching (GIO) and notifications (libnotify over D-Bus)
  libglib2.0-dev libnotify-dev
  # video: playbin with an appsink, Ogg/Theora/Vorbis (the test videos), MP4 and H.264
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good gstreamer1.0-libav
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev 7zip openssl xvfb xauth libxtst-dev locales lame python3 e2fsprogs mount
  libcpp-httplib-dev
  # a private session bus for the notification tests
  dbus-daemon
  # the web view: WebKitGTK over GTK 3
  libwebkit2gtk-4.1-dev libgtk-3-dev
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"
  elif command -v sudo >/dev/null; then sudo "$@"
  else fail "installing packages needs root or sudo: $*"; fi
}

# run_apt LOG COMMAND...: runs an apt-get COMMAND, its output in LOG. The
# calls give apt the C locale: its words are read here, and a translated
# locale (LANG, which sudo keeps) changes them. While another process holds a
# lock that it needs (apt's own timeout covers only the dpkg locks, not the
# lists lock), it tries again, as long as the set-up's waits stay within
# apt_lock_timeout in all (what it sleeps counts).
run_apt() {
  local log=$1 lock waiting="" nap
  shift
  until "$@" >"$log" 2>&1; do
    lock=$(sed -n -e 's/^E: Could not get lock \(.*\)\. It is held by \(.*\)$/\1, held by \2,/p' \
      -e 's/^E: Could not get lock \([^ ]*\).*$/\1/p' "$log" | head -n 1)
    [ -n "$lock" ] || return 1
    if [ "$apt_wait_left" -le 0 ]; then
      fail "the package manager's lock $lock was not released within the $apt_lock_timeout s" \
        "that set-up waits in all; run the command again once that process has ended, or set" \
        "KB_APT_LOCK_TIMEOUT to wait longer"
    fi
    if [ "$lock" != "$waiting" ]; then
      say "waiting for the package manager's lock $lock for at most $apt_wait_left s" \
        "(KB_APT_LOCK_TIMEOUT)"
      waiting=$lock
    fi
    nap=$((apt_wait_left < 2 ? apt_wait_left : 2))
    sleep "$nap"
    apt_wait_left=$((apt_wait_left - nap))
  done
}

install_packages() {
  local missing=()
  for p in "${packages[@]}"; do
    LC_ALL=C dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  say "installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  mkdir -p "$deps"
  local log=$deps/apt-update.log
  run_apt "$log" as_root env LC_ALL=C apt-get update -q || { tail -n 20 "$log" >&2; fail "apt-get update (see $log)"; }
  log=$deps/apt-install.log
  run_apt "$log" as_root env LC_ALL=C apt-get install -y -q --no-install-recommends "${missing[@]}" \
    || { tail -n 20 "$log" >&2; fail "installing ${missing[*]} (see $log)"; }
}

# A locale with a decimal comma, for the tests of locale-independent number text.
install_locale() {
  locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && return 0
  say "generating the de_DE.UTF-8 locale"
  as_root sed -i 's/^# *\(de_DE.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' | as_root tee -a /etc/locale.gen >/dev/null
  as_root locale-gen >/dev/null || fail "locale-gen"
}

# --- private apt configuration for source packages -------------------------
apt_dir=$deps/apt
apt_opts=()

# Every "deb" entry of the system's own configuration, written as "deb-src".
derive_sources() {
  local f
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && uris != "") {
          print "Types: deb-src"; print "URIs: " uris; print "Suites: " suites
          if (comps != "") print "Components: " comps
          if (signed != "") print "Signed-By: " signed
          print ""
        }
        types = uris = suites = comps = signed = ""
      }
      /^[[:space:]]*#/ { next }
      /^[[:space:]]*$/ { flush(); next }
      /^Types:/ { sub(/^Types:[[:space:]]*/, ""); types = $0 }
      /^URIs:/ { sub(/^URIs:[[:space:]]*/, ""); uris = $0 }
      /^Suites:/ { sub(/^Suites:[[:space:]]*/, ""); suites = $0 }
      /^Components:/ { sub(/^Components:[[:space:]]*/, ""); comps = $0 }
      /^Signed-By:/ { sub(/^Signed-By:[[:space:]]*/, ""); signed = $0 }
      END { flush() }' "$f" > "$apt_dir/parts/$(basename "$f")"
  done
}

prepare_apt() {
  [ ${#apt_opts[@]} -gt 0 ] && return 0
  mkdir -p "$apt_dir/parts" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  rm -f "$apt_dir/parts/"*
  derive_sources > "$apt_dir/sources.list"
  apt_opts=(-o "Dir::Etc::SourceList=$apt_dir/sources.list" -o "Dir::Etc::SourceParts=$apt_dir/parts"
            -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
            -o "APT::Sandbox::User=$(id -un)" -q)
  say "reading source package lists"
  run_apt "$apt_dir/update.log" env LC_ALL=C apt-get "${apt_opts[@]}" update \
    || say "apt-get update reported problems (see $apt_dir/update.log)"
}

# fetch_source <package>: unpacks it under build/deps/src once; sets $source_dir.
fetch_source() {
  local pkg=$1
  source_dir=$(ls -d "$deps/src/$pkg"-[0-9]* 2>/dev/null | head -n 1 || true)
  [ -n "$source_dir" ] && return 0
  prepare_apt
  mkdir -p "$deps/src"
  say "fetching the source package $pkg"
  run_apt "$deps/src/$pkg.log" env -C "$deps/src" LC_ALL=C apt-get "${apt_opts[@]}" source "$pkg" \
    || fail "apt-get source $pkg (see $deps/src/$pkg.log)"
  source_dir=$(ls -d "$deps/src/$pkg"-[0-9]* | head -n 1)
}

# compile_static <lib> <obj-dir> <compiler and flags...> -- <sources...>
compile_static() {
  local lib=$1 out=$2; shift 2
  local cmd=()
  while [ "$1" != "--" ]; do cmd+=("$1"); shift; done
  shift
  rm -rf "$out"; mkdir -p "$out" "$deps/prefix/lib"
  local s pids=()
  for s in "$@"; do
    "${cmd[@]}" -c "$s" -o "$out/$(basename "${s%.*}").o" &
    pids+=($!)
    if [ ${#pids[@]} -ge "$jobs" ]; then wait "${pids[0]}" || fail "compiling $lib"; pids=("${pids[@]:1}"); fi
  done
  for s in "${pids[@]}"; do wait "$s" || fail "compiling $lib"; done
  rm -f "$deps/prefix/lib/lib$lib.a"
  ar rcs "$deps/prefix/lib/lib$lib.a" "$out"/*.o
}

# edit <file> <sed expression> <text that must then be present>
edit() {
  sed -i "$2" "$1"
  grep -qF -- "$3" "$1" || fail "could not apply '$2' to $1"
}

# Lua 5.1 compiled as C++ (errors unwind as exceptions) with float numbers.
build_lua() {
  local src work
  fetch_source lua5.1; src=$source_dir
  work=$deps/build/lua
  rm -rf "$work"; mkdir -p "$work"; cp -r "$src/src" "$work/src"
  local conf=$work/src/luaconf.h
  # Debian's luaconf.h expects this header from its own build rules.
  printf '#define DEB_HOST_MULTIARCH "%s"\n' "$(gcc -print-multiarch)" > "$work/src/lua5.1-deb-multiarch.h"
  edit "$conf" 's/^#define LUA_NUMBER_DOUBLE$/\/* numbers are single precision *\//' 'numbers are single precision'
  edit "$conf" 's/^#define LUA_NUMBER\tdouble$/#define LUA_NUMBER\tfloat/' "$(printf '#define LUA_NUMBER\tfloat')"
  edit "$conf" 's/^#define LUA_NUMBER_SCAN\t\t"%lf"$/#define LUA_NUMBER_SCAN\t\t"%f"/' '"%f"'
  edit "$conf" 's/^#define LUA_NUMBER_FMT\t\t"%.14g"$/#define LUA_NUMBER_FMT\t\t"%.7g"/' '"%.7g"'
  local files=()
  for f in "$work"/src/*.c; do
    case $(basename "$f") in lua.c|luac.c|print.c) ;; *) files+=("$f") ;; esac
  done
  compile_static lua "$work/obj" g++ -x c++ -O2 -g -fPIC -DLUA_USE_POSIX -w -- "${files[@]}"
  rm -rf "$deps/prefix/include/lua"; mkdir -p "$deps/prefix/include/lua"
  cp "$work"/src/{lua.h,luaconf.h,lualib.h,lauxlib.h,lua5.1-deb-multiarch.h} "$deps/prefix/include/lua/"
  # The layout of tables and strings, for the one file of the bridge that
  # writes per-frame fields where a table keeps them.
  rm -rf "$deps/prefix/include/lua-internal"; mkdir -p "$deps/prefix/include/lua-internal"
  cp "$work"/src/{llimits.h,lmem.h,lobject.h,lstate.h,ltable.h,ltm.h,lzio.h} "$deps/prefix/include/lua-internal/"
}

# Box2D 2.4.1 with the game's settings; the translation cap becomes two
# variables that the game layer defines and changes at run time. The solver's
# scratch stack holds the island of a 2,000-block level, so that no step
# allocates. -O2, -O3, -O3 with link-time optimisation and x86-64-v2 step a
# 1,000-block pyramid within 2% of each other with identical results, and so
# do profile-guided optimisation trained on the benchmarks' pyramids and
# -fno-semantic-interposition (clang's build is 5-10% slower); GCC already
# reads the translation cap once per loop. x86-64-v3 is 10-25% faster only
# through fused multiply-adds, which change every result, so a level would
# play differently on machines with and without them: Debian's baseline it
# stays.
build_box2d() {
  local src work
  fetch_source box2d; src=$source_dir
  work=$deps/build/box2d
  rm -rf "$work"; mkdir -p "$work"; cp -r "$src/include" "$src/src" "$work/"
  local common=$work/include/box2d/b2_common.h
  edit "$common" 's/^#define b2_linearSlop\t\t\t(0.005f \* b2_lengthUnitsPerMeter)$/#define b2_linearSlop\t\t\t0.05f/' "$(printf 'b2_linearSlop\t\t\t0.05f')"
  edit "$common" 's/^#define b2_timeToSleep\t\t\t\t0.5f$/#define b2_timeToSleep\t\t\t\t0.25f/' "$(printf 'b2_timeToSleep\t\t\t\t0.25f')"
  edit "$common" 's/^#define b2_linearSleepTolerance\t\t(0.01f \* b2_lengthUnitsPerMeter)$/#define b2_linearSleepTolerance\t\t0.1f/' "$(printf 'b2_linearSleepTolerance\t\t0.1f')"
  edit "$common" 's/^#define b2_maxTranslation\t\t\t(2.0f \* b2_lengthUnitsPerMeter)$/extern float b2_maxTranslation; \/\/ set at run time by the game/' 'extern float b2_maxTranslation;'
  edit "$common" 's/^#define b2_maxTranslationSquared\t(b2_maxTranslation \* b2_maxTranslation)$/extern float b2_maxTranslationSquared;/' 'extern float b2_maxTranslationSquared;'
  edit "$work/include/box2d/b2_stack_allocator.h" 's/^const int32 b2_stackSize = 100 \* 1024;.*$/const int32 b2_stackSize = 2 * 1024 * 1024;/' 'b2_stackSize = 2 * 1024 * 1024;'
  local files
  mapfile -t files < <(find "$work/src" -name '*.cpp' | sort)
  compile_static box2d "$work/obj" g++ -std=c++17 -O3 -g -fPIC -DNDEBUG -I "$work/include" -I "$work/src" -w -- "${files[@]}"
  rm -rf "$deps/prefix/include/box2d"; mkdir -p "$deps/prefix/include"
  cp -r "$work/include/box2d" "$deps/prefix/include/"
}

# Box2D 2.4.1 as it comes, with its own settings and -O2: the benchmarks'
# reference. Every file is compiled inside the namespace b2stock, so that it
# links beside the game's build; the C and C++ headers it uses are included
# first, outside it. Programs include <box2d_stock.h>.
build_box2d_stock() {
  local src work
  fetch_source box2d; src=$source_dir
  work=$deps/build/box2d_stock
  rm -rf "$work"; mkdir -p "$work/wrap"
  local outside=$work/wrap/b2stock_outside.h s
  printf '#include <%s>\n' assert.h float.h limits.h math.h new stdarg.h stddef.h stdint.h \
    stdio.h stdlib.h string.h sys/time.h > "$outside"
  local files=()
  while IFS= read -r s; do
    printf '#include "b2stock_outside.h"\nnamespace b2stock {\n#include "%s"\n}\n' "$s" \
      > "$work/wrap/$(basename "$s")"
    files+=("$work/wrap/$(basename "$s")")
  done < <(find "$src/src" -name '*.cpp' | sort)
  compile_static box2d_stock "$work/obj" g++ -std=c++17 -O2 -DNDEBUG -I "$src/include" -I "$src/src" -w -- "${files[@]}"
  local include=$deps/prefix/include/box2d_stock
  rm -rf "$include"; mkdir -p "$include"
  cp -r "$src/include/box2d" "$outside" "$include/"
  printf '#pragma once\n#include "b2stock_outside.h"\nnamespace b2stock {\n#include "box2d/box2d.h"\n}\n' \
    > "$include/box2d_stock.h"
}

# The 7z decoder of the LZMA SDK (the C folder of the 7zip sources).
build_lzmasdk() {
  local src work
  fetch_source 7zip; src=$source_dir
  work=$deps/build/lzmasdk
  rm -rf "$work"; mkdir -p "$work"
  local names=(7zAlloc 7zArcIn 7zBuf 7zBuf2 7zCrc 7zCrcOpt 7zDec 7zStream Alloc Bcj2 Bra Bra86 BraIA64 CpuArch Delta Lzma2Dec LzmaDec)
  local files=() n
  for n in "${names[@]}"; do files+=("$src/C/$n.c"); done
  compile_static lzmasdk "$work/obj" gcc -O2 -g -fPIC -DZ7_ST -D_7ZIP_ST -w -- "${files[@]}"
  rm -rf "$deps/prefix/include/lzma"; mkdir -p "$deps/prefix/include/lzma"
  cp "$src"/C/*.h "$deps/prefix/include/lzma/"
}

# Rebuilds a dependency only when its recipe changed or its library is gone.
ensure() {
  local name=$1 lib=$deps/prefix/lib/lib$1.a stamp=$deps/prefix/$1.stamp recipe
  recipe=$(declare -f "build_$name" compile_static edit | sha256sum | cut -d' ' -f1)
  if [ -f "$lib" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$recipe" ]; then return 0; fi
  say "building $name"
  "build_$name"
  echo "$recipe" > "$stamp"
}

# What the checks below depend on: the package list, the recipes, the package
# database and the libraries built. While it stays the same, a second run
# skips the checks, which take seconds.
setup_state() {
  printf '%s\n' "${packages[@]}"
  declare -f install_packages install_locale ensure compile_static edit $(compgen -A function build_)
  stat -c '%Y %s' /var/lib/dpkg/status 2>/dev/null || echo "no package database"
  local name
  for name in lua box2d box2d_stock lzmasdk; do
    stat -c '%n %Y %s' "$deps/prefix/lib/lib$name.a" 2>/dev/null || echo "no $name"
    cat "$deps/prefix/$name.stamp" 2>/dev/null || echo "no $name stamp"
  done
}
setup_stamp=$deps/setup.stamp
checked() { [ "$(cat "$setup_stamp" 2>/dev/null)" = "$(setup_state | sha256sum)" ]; }

main() {
  checked && return 0
  install_packages
  # One set-up at a time from here: two would build the same files. (The
  # package manager has locks of its own, and a service that a package starts
  # would keep this one.)
  mkdir -p "$deps"
  wait_lock "$deps/setup.lock" "another set-up of $deps"
  install_locale
  ensure lua
  ensure box2d
  ensure box2d_stock
  ensure lzmasdk
  setup_state | sha256sum > "$setup_stamp"
}

# Sourced, it only defines its functions (the tests call them).
if [ "${BASH_SOURCE[0]}" = "$0" ]; then main "$@"; fi
