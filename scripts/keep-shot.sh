#!/usr/bin/env bash
# Keeps a recorded shot as the sample level's winning shot: plays it headless
# to its end on fresh saves, as the tests do, and when it wins installs it as
# win.txt and writes the references the tests compare, from that same run.
#   scripts/keep-shot.sh [options] FILE
set -euo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

usage() {
  cat <<EOF
Usage: scripts/keep-shot.sh [options] FILE

Plays the replay FILE (as --record-replay writes it) headless on fresh saves.
When it wins the level, it becomes the winning shot the tests play, and the
references they compare it with are written from that run: its last frame
and its summary without the timings. A shot that does not win is refused,
and nothing is changed.

Options (for a copy of the game; by default the release tree's, built first):
  --program FILE      the program to play it with, as it is (nothing is built)
  --data DIR          its data folder (default: data_iphone beside the program)
  --key-file FILE     its key file (default: keys.txt beside the program)
  --replays DIR       the folder of win.txt (default: data/sample/replays)
  --references DIR    the tests' references (default: tests/e2e/reference)
  -h, --help          shows this text
EOF
}

# A path given as it means where the script was started.
absolute() {
  case $1 in
    /*) printf '%s' "$1" ;;
    *) printf '%s/%s' "$PWD" "$1" ;;
  esac
}

# A path as the user knows it: below the folder the script was started in,
# without that folder.
shown() {
  case $1 in
    "$PWD"/*) printf '%s' "${1#"$PWD"/}" ;;
    *) printf '%s' "$1" ;;
  esac
}

# The file's content put in place whole: a file beside it, then renamed.
install_file() {
  local from=$1 to=$2 part=""
  if ! part=$(mktemp "$(dirname "$to")/.$(basename "$to").XXXXXX") || ! cp "$from" "$part" ||
    ! chmod 644 "$part" || ! mv -f "$part" "$to"; then
    if [ -n "$part" ]; then rm -f "$part"; fi
    echo "$(shown "$to") could not be written; nothing more was kept." >&2
    exit 1
  fi
}

program="" data="" keys="" replays="$root/data/sample/replays" references="$root/tests/e2e/reference"
shot=""
while [ $# -gt 0 ]; do
  case $1 in
    -h | --help)
      usage
      exit 0
      ;;
    --program | --data | --key-file | --replays | --references)
      if [ $# -lt 2 ]; then
        echo "keep-shot.sh: $1 needs a value" >&2
        exit 2
      fi
      value=$(absolute "$2")
      case $1 in
        --program) program=$value ;;
        --data) data=$value ;;
        --key-file) keys=$value ;;
        --replays) replays=$value ;;
        --references) references=$value ;;
      esac
      shift 2
      ;;
    -*)
      echo "keep-shot.sh: unknown option $1 (see scripts/keep-shot.sh --help)" >&2
      exit 2
      ;;
    *)
      if [ -n "$shot" ]; then
        echo "keep-shot.sh: one shot at a time ($shot and $1 were given)" >&2
        exit 2
      fi
      shot=$1
      shift
      ;;
  esac
done
if [ -z "$shot" ]; then
  usage >&2
  exit 2
fi
replay=$(absolute "$shot")
if [ ! -f "$replay" ]; then
  echo "$shot is not a file: nothing was kept." >&2
  exit 1
fi

if [ -z "$program" ]; then
  # The program sits beside the sample game's data folder and key file.
  build_tree release dallowmere
  program="$root/build/release/bundle/dallowmere"
fi
bundle=$(dirname "$program")
data=${data:-$bundle/data_iphone}
keys=${keys:-$bundle/keys.txt}

work=$(mktemp -d "${TMPDIR:-/tmp}/keep-shot.XXXXXX")
trap 'rm -rf "$work"' EXIT
# To the replay's end (its end line, else the time the level needs to settle
# and the banner to show), on saves of its own: the tests' run of a shot.
status=0
"$program" --headless --data "$data" --key-file "$keys" --save "$work/saves" --replay "$replay" \
  --screenshot "$work/last-frame.png" --summary "$work/summary.txt" >"$work/log.txt" 2>&1 ||
  status=$?
if [ "$status" -ne 0 ] || [ ! -f "$work/summary.txt" ]; then
  echo "$shot could not be played (exit status $status); nothing was kept:" >&2
  grep -E '^\[(ERROR|WARNING)\]' "$work/log.txt" >&2 || tail -n 20 "$work/log.txt" >&2
  exit 1
fi

summary=$(cat "$work/summary.txt")
field() { sed -n "s/^$1: //p" <<<"$summary" | tail -n 1; }
blocks=$(field "blocks destroyed")
outcome=$(field outcome)
attempt=$(field attempt)
frames=$(field frames)
if [ -z "$outcome" ]; then
  said="no outcome: the level was still being played at its end"
else
  said="outcome: $outcome"
fi
# The summary is of the last attempt: a tap on the banner starts another.
if [ -n "$attempt" ] && [ "$attempt" != 1 ]; then
  said="$said, in attempt $attempt (a tap on the end banner played again)"
fi
case $outcome in
  won*) ;;
  *)
    echo "$shot does not win the level: blocks destroyed ${blocks:-unknown}, $said; nothing was kept" >&2
    exit 1
    ;;
esac

# What the game warned of, though the shot won.
grep -E '^\[WARNING\]' "$work/log.txt" >&2 || true
mkdir -p "$replays" "$references"
grep -v -e '^start to first frame:' -e '^frame CPU ' "$work/summary.txt" >"$work/kept-summary.txt"
install_file "$work/last-frame.png" "$references/win-last-frame.png"
install_file "$work/kept-summary.txt" "$references/win-summary.txt"
if [ ! "$replay" -ef "$replays/win.txt" ]; then install_file "$replay" "$replays/win.txt"; fi

cat <<EOF
$shot wins the level in $frames frames: blocks destroyed $blocks, $said.
Kept it as $(shown "$replays/win.txt"), and wrote from the same run:
  $(shown "$references/win-last-frame.png"): its last frame
  $(shown "$references/win-summary.txt"): its summary without the timings
Next, run the sample game's tests$(if [ "$PWD" != "$root" ]; then printf ' (in %s)' "$root"; fi):
  cmake --build --preset release && ctest --preset release -R SampleGame
EOF
