#!/usr/bin/env bash
# Sets up the machine, builds the runtime and runs it.
#   scripts/run.sh [runtime options...]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
cd "$root"
cmake --preset release >build/configure-release.log 2>&1 || { cat build/configure-release.log >&2; exit 1; }
cmake --build --preset release --target dallowmere
exec build/release/source/framework/dallowmere "$@"
