#!/usr/bin/env bash
# Keeps a recorded shot as the sample level's winning shot: plays the
# recording headless to its end on fresh saves, as the tests do, and when the
# level was won in it, keeps its first winning attempt, cut at the win and
# ended where the level has settled, as win.txt, with the references the tests
# compare written from a run of what was kept. All three files or none.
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
attempt, the window's close) is left out. The references the tests compare
it with are written from a run of that shot: its last frame and its summary
without the timings. The three files are put in place together, or none of
them. A recording that never won, ended before the level settled, cannot be
read or was made on another level is refused, saying so, and nothing is
changed.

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

# A path as the user knows it: below the folder the script was started in,
# without that folder.
shown() {
  case $1 in
    "$PWD"/*) printf '%s' "${1#"$PWD"/}" ;;
    *) printf '%s' "$1" ;;
  esac
}

# The last value of a key in a summary.
field() { sed -n "s/^$1: //p" "$2" | tail -n 1; }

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

work=$(mktemp -d "${TMPDIR:-/tmp}/keep-shot.XXXXXX")
# The folders made beside the targets, until the files are in place.
leftovers=()
clean_up() {
  local folder
  rm -rf "$work"
  for folder in "${leftovers[@]}"; do
    if [ -n "$folder" ]; then rm -rf "$folder"; fi
  done
}
trap clean_up EXIT
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# The tool names the file as it was given; it tells the frame where a run of
# it has settled, when it has no end before.
if ! settled=$("$tool" check "$shot" 2>"$work/error"); then
  echo "$shot cannot be read: $(cat "$work/error"); nothing was kept" >&2
  exit 1
fi

# play REPLAY NAME WHAT [OPTION...]: to the replay's end (its end line, else the
# time the level needs to settle and the banner to show), on saves of its
# own: the tests' run of a shot. Its log, with the frame of each of the
# game's reports, and its summary are work/NAME-log.txt and -summary.txt.
play() {
  local replay=$1 name=$2 what=$3 status=0
  shift 3
  "$program" --headless --verbose --data "$data" --key-file "$keys" --save "$work/$name-saves" \
    --replay "$replay" --summary "$work/$name-summary.txt" "$@" >"$work/$name-log.txt" 2>&1 ||
    status=$?
  if [ "$status" -ne 0 ] || [ ! -f "$work/$name-summary.txt" ]; then
    echo "$what could not be played (exit status $status); nothing was kept:" >&2
    grep -E '^\[(ERROR|WARNING)\]' "$work/$name-log.txt" >&2 || tail -n 20 "$work/$name-log.txt" >&2
    exit 1
  fi
}

# The recording as it was played, to find the win.
play "$replay" recording "$shot"
summary=$work/recording-summary.txt
recorded_level=$(sed -n '/^#   level: /{s///p;q}' "$replay")
played_level=$(field level "$summary")
if [ -n "$recorded_level" ] && [ -n "$played_level" ] && [ "$recorded_level" != "$played_level" ]; then
  echo "$shot was recorded on level $recorded_level; this game plays level $played_level; nothing was kept" >&2
  exit 1
fi
# "FRAME KEY: VALUE" for each of the game's reports, as the shell tells them.
sed -n 's/^\[DEBUG\] (Shell): Frame \([0-9][0-9]*\): the game reported /\1 /p' \
  "$work/recording-log.txt" >"$work/reports.txt"
win=$(awk '$2 == "outcome:" && $3 ~ /^won/ { print $1; exit }' "$work/reports.txt")
if [ -z "$win" ]; then
  # The summary speaks of the last attempt.
  said="blocks destroyed $(field "blocks destroyed" "$summary")"
  attempt=$(field attempt "$summary")
  if [ -n "$attempt" ] && [ "$attempt" != 1 ]; then
    said="$said in attempt $attempt (no earlier one won)"
  fi
  outcome=$(field outcome "$summary")
  frames=$(field frames "$summary")
  if [ -z "$outcome" ] && [ "$frames" -lt "$settled" ]; then
    said="$said, and the run ended at frame $frames, before the level settled"
  elif [ -z "$outcome" ]; then
    said="$said, and no outcome: the level was still being played at its end (frame $frames)"
  else
    said="$said, outcome: $outcome"
  fi
  echo "$shot does not win the level: $said; nothing was kept" >&2
  exit 1
fi
# The attempt after the win begins where the game says so: the tap before it
# played again.
again=$(awk -v win="$win" '$1 > win && $2 == "attempt:" { print $1; exit }' "$work/reports.txt")
if ! told=$("$tool" cut "$shot" "$win" "$work/win.txt" ${again:+"$again"} 2>&1); then
  echo "$shot could not be cut at its win in frame $win: $told; nothing was kept" >&2
  exit 1
fi

# What is kept, played as the tests play it: the references are of this run.
play "$work/win.txt" kept "$shot cut at its win" --screenshot "$work/last-frame.png"
summary=$work/kept-summary.txt
outcome=$(field outcome "$summary")
case $outcome in
  won*) ;;
  *)
    echo "$shot wins the level at frame $win, but its first winning attempt, cut there, does not" \
      "(outcome: ${outcome:-none}): a fault of keep-shot.sh or of the game's replays; nothing was kept" >&2
    exit 1
    ;;
esac
# What the game warned of, though the shot won.
grep -E '^\[WARNING\]' "$work/kept-log.txt" >&2 || true
"$tool" summary "$summary" >"$work/win-summary.txt"

# The system's words at the end of what the last failed step said.
why() {
  local said
  said=$(tr '\n' ' ' <"$work/error")
  said=${said% }
  printf '%s' "${said##*: }"
}

# Whole or not at all: each file is first written beside its target, in a
# folder of this run's own there, with what it replaces kept beside it (a
# hard link, else a copy); then all are renamed into place, and a rename that
# fails puts back what the ones before it replaced.
sources=("$work/last-frame.png" "$work/win-summary.txt" "$work/win.txt")
targets=("$references/win-last-frame.png" "$references/win-summary.txt" "$replays/win.txt")
if ! mkdir -p "$references" "$replays" 2>"$work/error"; then
  echo "The folders of the shot and its references cannot be made ($(why)); nothing was kept." >&2
  exit 1
fi
staged=()
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if staged[i]=$(mktemp -d "${target%/*}/.keep-shot.XXXXXX" 2>"$work/error"); then
    leftovers+=("${staged[i]}")
    if cp "${sources[$i]}" "${staged[i]}/new" 2>"$work/error" &&
      chmod 644 "${staged[i]}/new" 2>"$work/error"; then
      # Nothing to keep: none there, or a folder, which the rename will not replace.
      if { [ ! -e "$target" ] || [ -d "$target" ]; } && [ ! -L "$target" ]; then continue; fi
      if ln -P "$target" "${staged[i]}/old" 2>/dev/null ||
        cp -a "$target" "${staged[i]}/old" 2>"$work/error"; then
        continue
      fi
    fi
  fi
  echo "$(shown "$target") cannot be written ($(why)); nothing was kept." >&2
  exit 1
done
# The renames are not cut short: a signal now would leave a part of them.
trap '' HUP INT TERM
for i in "${!targets[@]}"; do
  if mv -fT "${staged[$i]}/new" "${targets[$i]}" 2>"$work/error"; then continue; fi
  failed="$(shown "${targets[$i]}") cannot be put in place ($(why))"
  put_back="" changed=""
  for ((j = 0; j < i; j++)); do
    old=${staged[$j]}/old
    if [ -e "$old" ] || [ -L "$old" ]; then
      if mv -fT "$old" "${targets[$j]}" 2>/dev/null; then
        put_back+=", $(shown "${targets[$j]}")"
        continue
      fi
      # What it replaced stays where it was kept.
      changed+=", $(shown "${targets[$j]}") (the one it replaced is $(shown "$old"))"
      leftovers=("${leftovers[@]/"${staged[$j]}"/}")
    elif rm -f "${targets[$j]}" 2>/dev/null; then
      put_back+=", $(shown "${targets[$j]}") (removed: it was new)"
    else
      changed+=", $(shown "${targets[$j]}") (it was new)"
    fi
  done
  if [ -z "$changed" ]; then
    echo "$failed; nothing was kept${put_back:+ (put back as they were: ${put_back#, })}." >&2
  else
    echo "$failed; these are the new run's and could not be put back: ${changed#, }${put_back:+;" \
      "put back as they were: ${put_back#, }}." >&2
  fi
  exit 1
done
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

frames=$(field frames "$summary")
cat <<EOF >&2
$shot wins the level in attempt $(field attempt "$summary"), at frame $win: blocks destroyed $(field "blocks destroyed" "$summary"), outcome: $outcome.
Cut there: $told.
Kept it as $(shown "$replays/win.txt"), a run of $frames frames, and wrote from that run:
  $(shown "$references/win-last-frame.png"): its last frame
  $(shown "$references/win-summary.txt"): its summary without the timings
Next, run the sample game's tests$(if [ "$PWD" != "$root" ]; then printf ' (in %s)' "$root"; fi):
  cmake --build --preset release && ctest --preset release -R SampleGame
EOF
