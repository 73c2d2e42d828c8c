#!/usr/bin/env bash
# Sets up the machine, builds the runtime with the sample game and plays it:
# in a window when there is a working display; otherwise a headless run of
# the sample level with a scripted shot, which writes a screenshot and a
# summary of the run. Options are passed on to the program: in the window,
# or added to the scripted run, unless they end at once or bring their own
# frames or replay (then they run as they are).
#   scripts/run.sh [runtime options...]     (see: scripts/run.sh --help)
set -euo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

# The names of the options given, a line each, without their values.
option_names() {
  while [ $# -gt 0 ]; do
    printf '%s\n' "${1%%=*}"
    case $1 in
      --data | --key-file | --replay | --record-replay | --summary | --record-audio | --save | \
        --frames | --screenshot | --screenshot-frames | --size | --orientation | --renderer | \
        --open-url)
        if [ $# -gt 1 ]; then shift; fi
        ;;
    esac
    shift
  done
}

# Runs the program with the options: as they are, in a window, or added to
# the scripted run, whose own outputs go into the folder out.
play() {
  local program=$1 out=$2
  shift 2
  local names
  names=$(option_names "$@")
  given() { grep -qxF -e "$1" <<<"$names"; }

  # Options that end at once, ask for a window, or bring their own end or
  # input: the program says what becomes of them.
  local option
  for option in -h --help --version --check-display --window --frames --replay; do
    if given "$option"; then exec "$program" "$@"; fi
  done
  # A run without a window and without an end of its own would go on unseen
  # until stopped: it becomes the scripted run.
  if ! given --headless && "$program" --check-display >&2; then
    exec "$program" --window "$@"
  fi

  # The kept shot, played to its end as the tests play it.
  local own=(--headless --replay "$root/data/sample/replays/win.txt")
  local saves="" screenshot="" summary="" shared=() missing=()
  if ! given --save; then
    # A save folder of its own, new each time, so the run repeats exactly.
    saves="$out/sample-headless-saves"
    own+=(--save "$saves")
    shared+=("$saves")
    missing+=(--save)
  fi
  if ! given --screenshot && ! given --screenshot-frames; then
    screenshot="$out/sample-screenshot.png"
    own+=(--screenshot "$screenshot")
    shared+=("$screenshot")
    missing+=(--screenshot)
  fi
  if ! given --summary; then
    summary="$out/sample-summary.txt"
    own+=(--summary "$summary")
    shared+=("$summary")
    missing+=(--summary)
  fi
  # The scripted run's own folder and files are one run's at a time, taken
  # before the old saves go; the program holds the lock too, to its end. The
  # lock file names what the holder uses.
  local status=0
  if [ ${#shared[@]} -gt 0 ]; then try_lock "$out/sample-headless.lock" "${shared[@]}" || status=$?; fi
  if [ $status -eq 1 ]; then
    # Nothing named (a lock file of an older script, or one being written):
    # this run's own are what the two would share.
    if [ ${#lock_uses[@]} -eq 0 ]; then lock_uses=("${shared[@]}"); fi
    echo "Another scripted run of the sample level${lock_holder:+ (process $lock_holder)} is" \
      "using $(listed "${lock_uses[@]}"). To run beside it, give $(listed "${missing[@]}")" \
      "of your own." >&2
  fi
  if [ $status -ne 0 ]; then return 1; fi
  if [ -n "$saves" ]; then rm -rf "$saves"; fi
  if [ $# -eq 0 ]; then
    echo "Playing the sample level headless with a scripted shot, to its end, instead." >&2
  else
    echo "Playing the sample level headless with a scripted shot, to its end," \
      "with the options given (--frames N or --replay FILE runs them as they are)." >&2
  fi
  # Headless, the program plays to OpenAL's null back end unless
  # ALSOFT_DRIVERS names another.
  "$program" "${own[@]}" "$@"
  if [ -n "$screenshot" ]; then echo "The screenshot of the last frame is $screenshot." >&2; fi
  if [ -n "$summary" ]; then
    echo "The summary of the run, $summary:" >&2
    cat "$summary" >&2
  fi
}

# The words given as "a", "a and b", "a, b and c".
listed() {
  local text=$1
  shift
  while [ $# -gt 1 ]; do
    text+=", $1"
    shift
  done
  if [ $# -eq 1 ]; then text+=" and $1"; fi
  printf '%s' "$text"
}

main() {
  # The program sits beside the sample game's data folder and key file; a
  # change to them or to the code is built here.
  build_tree release dallowmere
  # The program's hints name the command the user gave.
  export KILNBROOK_COMMAND="$0"
  play "$root/build/release/bundle/dallowmere" "$root/build" "$@"
}

# Sourced, it only defines its functions (the tests call play).
if [ "${BASH_SOURCE[0]}" = "$0" ]; then main "$@"; fi
