#!/usr/bin/env bash
# Sets up the machine, builds the runtime and runs it: in a window when there
# is a working display, otherwise a short headless run that writes a
# screenshot. Options are passed on to the program as they are.
#   scripts/run.sh [runtime options...]     (see: scripts/run.sh --help)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
cd "$root"
cmake --preset release >build/configure-release.log 2>&1 || { cat build/configure-release.log >&2; exit 1; }
cmake --build --preset release --target dallowmere
program="$root/build/release/source/framework/dallowmere"

if [ $# -gt 0 ]; then
  exec "$program" "$@"
fi

if "$program" --check-display; then
  exec "$program" --window
fi

screenshot="$root/build/dallowmere-screenshot.png"
echo "Running headless for 120 frames instead."
# No sound card is assumed: OpenAL's null back end plays in real time, silently.
ALSOFT_DRIVERS=${ALSOFT_DRIVERS:-null} "$program" --headless --frames 120 --screenshot "$screenshot"
echo "The screenshot of the last frame is $screenshot"
