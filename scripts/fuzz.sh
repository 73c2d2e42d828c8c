#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, with ASan and UBSan) and runs them,
# each from its committed seeds, within one fixed budget of fuzzing time that
# the targets share equally (at least 10 s each), as many at once as there
# are CPUs.
#   scripts/fuzz.sh [total seconds, default 240]
set -euo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
budget=${1:-240}
cd "$root"

# The targets and what they need (their seeds), not the program, the tools
# and the sample game, which no target runs: named by the configured tree,
# under its lock, as the build is.
tree_lock fuzz
mapfile -t names < <(cmake --build --preset fuzz --target help | sed -n 's/^\([A-Za-z0-9_]*_fuzz\): .*/\1/p' | sort -u)
[ ${#names[@]} -gt 0 ] || { echo "fuzz.sh: FAILED: the fuzz preset has no fuzz targets" >&2; exit 1; }
cmake --build --preset fuzz --target "${names[@]}" >&2
exec {lock_fd}>&-

mapfile -t targets < <(find build/fuzz/fuzz -type f -perm -u+x -name '*_fuzz' | sort)
[ ${#targets[@]} -gt 0 ] || { echo "fuzz.sh: FAILED: no fuzz targets were built" >&2; exit 1; }
slots=$(nproc 2>/dev/null || echo 1)
seconds=$((budget / ${#targets[@]}))
[ "$seconds" -ge 10 ] || seconds=10

failures=build/fuzz/corpus/failed
mkdir -p build/fuzz/corpus
rm -f "$failures"
fuzz_one() {
  local target=$1 name lib corpus seeds=()
  name=$(basename "$target")
  lib=$(basename "$(dirname "$target")")
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  [ -d "fuzz/$lib/seeds/$name" ] && seeds=("fuzz/$lib/seeds/$name")
  printf 'fuzz.sh: running %s for %ss\n' "$name" "$seconds" >&2
  if ! (cd "$root/build/fuzz" && "$root/$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
          -timeout=10 -print_final_stats=1 "$root/$corpus" "${seeds[@]/#/$root/}" \
          >"corpus/$name.log" 2>&1); then
    tail -n 40 "build/fuzz/corpus/$name.log" >&2
    echo "$name" >>"$failures"
  fi
}
running=0
for target in "${targets[@]}"; do
  if [ "$running" -ge "$slots" ]; then wait -n || true; running=$((running - 1)); fi
  fuzz_one "$target" &
  running=$((running + 1))
done
wait

if [ -s "$failures" ]; then
  printf 'fuzz.sh: FAILED: %s (crash inputs are in build/fuzz)\n' "$(sort "$failures" | tr '\n' ' ')" >&2
  exit 1
fi
echo "fuzz.sh: ${#targets[@]} targets ran ${seconds}s each, $slots at a time, without a failure" >&2
