#!/usr/bin/env bash
# Builds the release preset and runs the benchmarks that carry a target,
# printing each one's figures with its ratio beside the target.
#   scripts/bench.sh
set -euo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
build_tree release gamelayer_bench reference_bench physics_drawing_bench gr_bench startup_bench
bench=$root/build/release/bench

run() {
  local title=$1; shift
  echo "== $title"
  "$@" --benchmark_format=console 2>/dev/null | grep -E 'ratio=' | sed -E 's/ +/ /g'
}

run "Game update over stock Box2D on the reference pyramid (targets: ratio at most 0.80 at 300 bodies, 0.95 at 1,000; positions as recorded)" \
  "$bench/gamelayer/reference_bench"
run "Game layer over bare Box2D (target: ratio at most 1.08 at 1,000 blocks)" \
  "$bench/gamelayer/gamelayer_bench" --benchmark_filter=PyramidSettles
run "Physics with drawing over physics alone (target: ratio at most 1.03)" \
  "$bench/gamelayer/physics_drawing_bench"
run "Batcher, CPU time a sprite (target: ratio at most 1, 40 ns)" \
  "$bench/gr/gr_bench" --benchmark_filter=Sprites
run "Start-up to the first written frame over a bare EGL program (target: ratio at most 1.1)" \
  "$bench/startup/startup_bench"
