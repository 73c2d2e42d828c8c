#!/usr/bin/env bash
# Sets up the machine, builds the project and runs every test.
#   scripts/test.sh [preset]     preset: release (default), debug or asan
set -euo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
preset=${1:-release}
stage=setup
trap 'status=$?; [ $status -eq 0 ] || printf "test.sh: FAILED at the %s stage of the %s build (exit %s)\n" "$stage" "$preset" "$status" >&2' EXIT

"$root/scripts/setup.sh"
cd "$root"

stage=configure
# One build of the tree at a time (as build_tree), and none held while the
# tests run: one of them builds the release tree through scripts/run.sh.
mkdir -p build
wait_lock "build/$preset.lock" "another build of build/$preset"
cmake --preset "$preset" >"build/configure-$preset.log" 2>&1 || { cat "build/configure-$preset.log" >&2; exit 1; }

stage=build
cmake --build --preset "$preset"
exec {lock_fd}>&-

stage=test
# As many tests at once as the builds' jobs.
ctest --preset "$preset" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --timeout 600
