# shellcheck shell=bash
# What the scripts that build the runtime or play it share. Sourced.
#   What they print goes to stderr, as a build tool's run commands do: stdout
#   is the program's, whose outputs may be on it.
#   They leave the caller's folder as it is, so that a path given to them
#   means what it means where they were started.
#   A file or folder under build/ that two of them could use at once is taken
#   with a lock (flock) first.

# CDPATH would take cd elsewhere and make it print where it went.
root=$(CDPATH='' cd -P -- "$(dirname -- "${BASH_SOURCE[0]}")/.." >/dev/null && pwd)

# open_lock FILE: opens FILE (made when missing) to append, on a descriptor of
# its own in lock_fd; when it cannot, says why and the status is 2.
open_lock() {
  local why
  if { exec {lock_fd}>>"$1"; } 2>/dev/null; then return 0; fi
  why=$({ exec 3>>"$1"; } 2>&1) || true
  printf '%s: cannot open %s: %s\n' "${0##*/}" "$1" "${why##*: }" >&2
  return 2
}

# lock_holder_of FILE WRITTEN: the id of a live process that holds the lock of
# FILE: WRITTEN, the id its taker wrote, while that process holds it, else one
# that inherited it (a program whose script was killed), by the lock's line in
# the /proc fdinfo of a descriptor of the file. Without access to them, WRITTEN
# while that process lives; else nothing.
lock_holder_of() {
  local file=$1 written=$2 fd line pid holders=()
  for fd in /proc/[0-9]*/fd/*; do
    [ "$fd" -ef "$file" ] || continue
    pid=${fd#/proc/}
    pid=${pid%%/*}
    while IFS= read -r line; do
      case $line in lock:*FLOCK*) holders+=("$pid") ;; esac
    done 2>/dev/null <"${fd%/fd/*}/fdinfo/${fd##*/}" || true
  done
  if [ ${#holders[@]} -eq 0 ]; then
    if [ -n "$written" ] && [ -d "/proc/$written" ]; then printf '%s' "$written"; fi
    return 0
  fi
  for pid in "${holders[@]}"; do
    if [ "$pid" = "$written" ]; then
      printf '%s' "$pid"
      return 0
    fi
  done
  printf '%s\n' "${holders[@]}" | sort -n | head -n 1 | tr -d '\n'
}

# try_lock FILE [LINE...]: takes the lock of FILE (made when missing) on a
# descriptor of its own, in lock_fd, which the programs started from here then
# hold too, and writes into FILE the id of the process that took it and the
# LINEs (what it uses). When another process holds it, the status is 1,
# lock_holder is the id of a live holder (or empty) and lock_uses the LINEs it
# wrote; when FILE cannot be opened, the status is 2, and it said why.
try_lock() {
  local file=$1 lines=()
  shift
  # Opened to append: the holder's lines stay until the lock is ours.
  open_lock "$file" || return 2
  if flock -n "$lock_fd"; then
    printf '%s\n' "$BASHPID" "$@" >"$file"
    return 0
  fi
  exec {lock_fd}>&-
  mapfile -t lines <"$file" 2>/dev/null || true
  # shellcheck disable=SC2034 # for the scripts that source this file
  lock_uses=("${lines[@]:1}")
  lock_holder=$(lock_holder_of "$file" "${lines[0]-}")
  return 1
}

# wait_lock FILE WHAT: takes the lock as try_lock does; while WHAT holds it,
# waits, and says so.
wait_lock() {
  local status=0
  try_lock "$1" || status=$?
  [ $status -eq 1 ] || return $status
  printf 'Waiting for %s%s to end.\n' "$2" "${lock_holder:+ (process $lock_holder)}" >&2
  open_lock "$1" || return 2
  flock "$lock_fd" || return 1
  printf '%s\n' "$BASHPID" >"$1"
}

# tree_lock PRESET: the set-up, then the lock of build/PRESET taken in lock_fd
# and the tree configured when it is new; build_stage says which of them ran
# last. One build of a tree at a time: a second ninja in the same tree would
# break the first one's files, so a second build waits. The caller closes
# lock_fd once its builds are done.
tree_lock() {
  local preset=$1 log=$root/build/configure-$1.log
  build_stage=setup
  "$root/scripts/setup.sh" >&2 || return 1
  build_stage=configure
  mkdir -p "$root/build" || return 1
  wait_lock "$root/build/$preset.lock" "another build of build/$preset" || return 1
  # Configured once: later changes to the CMake files are seen by the build
  # itself, so only a new build tree or new presets configure again.
  if [ ! -f "$root/build/$preset/build.ninja" ] || [ "$root/CMakePresets.json" -nt "$root/build/$preset/build.ninja" ]; then
    if ! (cd "$root" && cmake --preset "$preset") >"$log" 2>&1; then
      cat "$log" >&2
      exec {lock_fd}>&-
      return 1
    fi
  fi
}

# build_tree PRESET [TARGET...]: tree_lock, the targets built (all when none
# is named), and the lock released.
build_tree() {
  local preset=$1 lock_fd status=0 targets=()
  shift
  if [ $# -gt 0 ]; then targets=(--target "$@"); fi
  tree_lock "$preset" || return 1
  # shellcheck disable=SC2034 # for the scripts that source this file
  build_stage=build
  (cd "$root" && cmake --build --preset "$preset" "${targets[@]}") >&2 || status=$?
  exec {lock_fd}>&-
  return $status
}
