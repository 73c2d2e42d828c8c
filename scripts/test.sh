#!/usr/bin/env bash
# Sets up the machine, builds the project and runs every test.
#   scripts/test.sh [preset]     preset: release (default), debug or asan
set -euo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
preset=${1:-release}
stage=""
trap 'status=$?; [ $status -eq 0 ] || printf "test.sh: FAILED at the %s stage of the %s build (exit %s)\n" "${stage:-${build_stage:-setup}}" "$preset" "$status" >&2' EXIT

# The build's lock is released before the tests run: one of them builds the
# release tree through scripts/run.sh.
build_tree "$preset"

stage="test"
# As many tests at once as the builds' jobs.
cd "$root"
ctest --preset "$preset" -j "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --timeout 600 >&2
