#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, with ASan and UBSan) and runs them,
# each from its committed seeds, within one fixed budget that the targets
# share equally (at least 10 s each).
#   scripts/fuzz.sh [total seconds, default 240]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
budget=${1:-240}
"$root/scripts/setup.sh"
cd "$root"

cmake --preset fuzz >build/configure-fuzz.log 2>&1 || { cat build/configure-fuzz.log >&2; exit 1; }
cmake --build --preset fuzz

mapfile -t targets < <(find build/fuzz/fuzz -type f -perm -u+x -name '*_fuzz' | sort)
[ ${#targets[@]} -gt 0 ] || { echo "fuzz.sh: FAILED: no fuzz targets were built" >&2; exit 1; }
seconds=$((budget / ${#targets[@]}))
[ "$seconds" -ge 10 ] || seconds=10

failed=()
for target in "${targets[@]}"; do
  name=$(basename "$target")
  lib=$(basename "$(dirname "$target")")
  corpus=build/fuzz/corpus/$name
  mkdir -p "$corpus"
  seeds=()
  [ -d "fuzz/$lib/seeds/$name" ] && seeds=("fuzz/$lib/seeds/$name")
  printf 'fuzz.sh: running %s for %ss\n' "$name" "$seconds"
  if ! (cd build/fuzz && "$root/$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
          -timeout=10 -print_final_stats=1 "$root/$corpus" "${seeds[@]/#/$root/}" \
          >"corpus/$name.log" 2>&1); then
    tail -n 40 "build/fuzz/corpus/$name.log" >&2
    failed+=("$name")
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  printf 'fuzz.sh: FAILED: %s (crash inputs are in build/fuzz)\n' "${failed[*]}" >&2
  exit 1
fi
echo "fuzz.sh: ${#targets[@]} targets ran ${seconds}s each without a failure"
