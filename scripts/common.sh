# shellcheck shell=bash
# What the scripts that build the runtime or play it share. Sourced.
#   What they print goes to stderr, as a build tool's run commands do: stdout
#   is the program's, whose outputs may be on it.
#   They leave the caller's folder as it is, so that a path given to them
#   means what it means where they were started.
#   A file or folder under build/ that two of them could use at once is taken
#   with a lock (flock) first.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# try_lock FILE: takes the lock of FILE (made when missing) on a descriptor of
# its own, in lock_fd, which the programs started from here then hold too, and
# writes this script's process id into FILE. When another process holds it,
# the status is 1 and lock_holder is the process id it wrote.
try_lock() {
  local file=$1
  # Opened to append: the holder's id stays until the lock is ours.
  exec {lock_fd}>>"$file"
  if flock -n "$lock_fd"; then
    printf '%s\n' "$$" >"$file"
    return 0
  fi
  lock_holder=$(head -n 1 "$file" 2>/dev/null || true)
  exec {lock_fd}>&-
  return 1
}

# wait_lock FILE WHAT: takes the lock as try_lock does; while WHAT holds it,
# waits, and says so.
wait_lock() {
  try_lock "$1" && return 0
  printf 'Waiting for %s%s to end.\n' "$2" "${lock_holder:+ (process $lock_holder)}" >&2
  exec {lock_fd}>>"$1"
  flock "$lock_fd"
  printf '%s\n' "$$" >"$1"
}

# build_tree PRESET TARGET...: the set-up, the build tree configured when it is
# new, and the targets built. One build of a tree at a time: a second ninja in
# the same tree would break the first one's files, so a second build waits.
build_tree() {
  local preset=$1
  shift
  "$root/scripts/setup.sh" >&2
  (
    cd "$root" || exit
    mkdir -p build
    wait_lock "build/$preset.lock" "another build of build/$preset"
    # Configured once: later changes to the CMake files are seen by the build
    # itself, so only a new build tree or new presets configure again.
    if [ ! -f "build/$preset/build.ninja" ] || [ CMakePresets.json -nt "build/$preset/build.ninja" ]; then
      cmake --preset "$preset" >"build/configure-$preset.log" 2>&1 || {
        cat "build/configure-$preset.log"
        exit 1
      }
    fi
    cmake --build --preset "$preset" --target "$@"
  ) >&2
}
