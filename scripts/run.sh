#!/usr/bin/env bash
# Sets up the machine, builds the runtime with the sample game and plays it:
# in a window when there is a working display; otherwise a headless run of
# the sample level with a scripted shot, which writes a screenshot and a
# summary of the run. Options are passed on to the program as they are.
#   scripts/run.sh [runtime options...]     (see: scripts/run.sh --help)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
cd "$root"
# Configured once: later changes to the CMake files are seen by the build
# itself, so only a new build tree or new presets configure again.
if [ ! -f build/release/build.ninja ] || [ CMakePresets.json -nt build/release/build.ninja ]; then
  cmake --preset release >build/configure-release.log 2>&1 || { cat build/configure-release.log >&2; exit 1; }
fi
# The program sits beside the sample game's data folder and key file; a
# change to them or to the code is built here.
cmake --build --preset release --target dallowmere
program="$root/build/release/bundle/dallowmere"

if [ $# -gt 0 ]; then
  exec "$program" "$@"
fi

if "$program" --check-display; then
  exec "$program" --window
fi

screenshot="$root/build/sample-screenshot.png"
summary="$root/build/sample-summary.txt"
# A save folder of its own, new each time, so the run repeats exactly.
saves="$root/build/sample-headless-saves"
rm -rf "$saves"
echo "Playing the sample level headless for 240 frames with a scripted shot instead."
# Headless, the program plays to OpenAL's null back end unless ALSOFT_DRIVERS
# names another.
"$program" --headless --frames 240 \
  --replay "$root/data/sample/replays/win.txt" --save "$saves" \
  --screenshot "$screenshot" --summary "$summary"
echo "The screenshot of the last frame is $screenshot; the summary of the run, $summary:"
cat "$summary"
