#!/usr/bin/env bash
# Keeps a recorded shot as the sample level's winning shot: plays the
# recording headless to its end on fresh saves, as the tests do, and when the
# level was won in it, keeps its first winning attempt, cut at the win and
# ended where the level has settled, as win.txt, with the references the tests
# compare written from a run of what was kept. All three files or none. The
# script builds the program and the shot tool, which does the work.
#   scripts/keep-shot.sh [options] FILE
set -euo pipefail

# shellcheck source=scripts/common.sh
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

usage() {
  cat <<EOF
Usage: scripts/keep-shot.sh [options] FILE

Plays the replay FILE (as --record-replay writes it) headless on fresh saves.
When the level was won in it, its first winning attempt becomes the winning
shot the tests play: its lines up to the win, and an end where the level has
settled, so that what followed (Escape, a tap that played again, a later
attempt, the window's close) is left out, and a press still down at the win
is let go after it. The references the tests compare it with are written
from a run of that shot: its last frame and its summary without the timings.
Before it is kept, the shot is played on after its end as its users play it
(a tap that plays again, and the shot once more). The three files are put in
place together, or none of them. A recording that never won, ended before
the level settled, cannot be read or was made on another level is refused,
saying so, and so is one whose runs were cut short or whose shot does not
play on; nothing is changed then.

Exit status: 0 kept, 1 not kept, 2 a wrong command line, 128 + N when signal
N came (one while the files are put in place is held until they are).

Options (for a copy of the game; by default the release tree's, built first):
  --program FILE      the program to play it with, as it is (nothing is
                      built); its build puts the shot tool, shot-tool, beside
                      it, and it is taken from there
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
  build_tree release dallowmere shot-tool
  program="$root/build/release/bundle/dallowmere"
fi
bundle=$(dirname "$program")
data=${data:-$bundle/data_iphone}
keys=${keys:-$bundle/keys.txt}
tool=$bundle/shot-tool
if [ ! -x "$tool" ]; then
  echo "keep-shot.sh: there is no shot-tool beside $program (the target shot-tool of its build puts it there)" >&2
  exit 2
fi

# The rest is the shot tool's: a shell cannot hold a signal that was ignored
# on entry, nor judge the program's runs by their own outputs.
exec "$tool" keep --program "$program" --data "$data" --key-file "$keys" --replays "$replays" \
  --references "$references" --repository "$root" "$shot"
