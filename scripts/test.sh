#!/usr/bin/env bash
# Sets up the machine, builds the project and runs every test.
#   scripts/test.sh [preset]     preset: release (default), debug or asan
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
preset=${1:-release}
stage=setup
trap 'status=$?; [ $status -eq 0 ] || printf "test.sh: FAILED at the %s stage of the %s build (exit %s)\n" "$stage" "$preset" "$status" >&2' EXIT

"$root/scripts/setup.sh"
cd "$root"

stage=configure
cmake --preset "$preset" >"build/configure-$preset.log" 2>&1 || { cat "build/configure-$preset.log" >&2; exit 1; }

stage=build
cmake --build --preset "$preset"

stage=test
# As many tests at once as the builds' jobs.
ctest --preset "$preset" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --timeout 600
