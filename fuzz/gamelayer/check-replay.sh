#!/usr/bin/env bash
# Checks that the natives fuzz target's inputs replay alone from their files:
# each input of the folders given runs in a fresh process of its own, then
# all of them run in one process, in a shuffled order, as the fuzzer runs
# them; both runs must trace the same (what each call returned or raised and
# what the game held after the input).
#   fuzz/gamelayer/check-replay.sh <gamelayer_natives_fuzz> <input folder>...
set -euo pipefail

[ $# -ge 2 ] || { echo "usage: $0 <gamelayer_natives_fuzz> <input folder>..." >&2; exit 2; }
target=$(realpath "$1")
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/alone" "$work/together"

find "$@" -type f | shuf >"$work/inputs"
count=$(wc -l <"$work/inputs")
[ "$count" -gt 0 ] || { echo "check-replay: no inputs in $*" >&2; exit 1; }
export NATIVES_FUZZ_TRACE
NATIVES_FUZZ_TRACE=$work/alone xargs -d '\n' -n 1 -P 4 "$target" <"$work/inputs" \
  >"$work/alone.log" 2>&1 || { tail -n 40 "$work/alone.log" >&2; echo "check-replay: FAILED: an input failed alone" >&2; exit 1; }
NATIVES_FUZZ_TRACE=$work/together xargs -d '\n' -s 1000000 "$target" <"$work/inputs" \
  >"$work/together.log" 2>&1 || { tail -n 40 "$work/together.log" >&2; echo "check-replay: FAILED: a run of all inputs failed" >&2; exit 1; }
if ! diff -r -a "$work/alone" "$work/together" >"$work/differences"; then
  head -n 40 "$work/differences" >&2
  echo "check-replay: FAILED: inputs trace otherwise after other inputs than alone" >&2
  exit 1
fi
echo "check-replay: $count inputs ($(ls "$work/alone" | wc -l) distinct) trace alike alone and together"
