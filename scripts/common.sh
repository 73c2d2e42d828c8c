# shellcheck shell=bash
# What the scripts that build the runtime or play it share. Sourced.
#   What they print goes to stderr, as a build tool's run commands do: stdout
#   is the program's, whose outputs may be on it.
#   They leave the caller's folder as it is, so that a path given to them
#   means what it means where they were started.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# build_tree PRESET TARGET...: the set-up, the build tree configured when it is
# new, and the targets built.
build_tree() {
  local preset=$1
  shift
  "$root/scripts/setup.sh" >&2
  (
    cd "$root" || exit
    mkdir -p build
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
