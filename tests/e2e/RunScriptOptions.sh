#!/usr/bin/env bash
# What scripts/run.sh runs for the options given, with a display and without:
# its play step (after the build), with a stand-in for the program that notes
# how it was called and has a display when the case says so.
#   RunScriptOptions.sh RUN_SH FOLDER
set -euo pipefail
run_sh=$1
folder=$2
rm -rf "$folder"
mkdir -p "$folder/out"
folder=$(CDPATH='' cd -P -- "$folder" >/dev/null && pwd)
# Defines play, without building or running anything.
source "$run_sh"
# The cases' own outputs, named relative, stay in the folder.
cd "$folder"

program="$folder/program"
cat >"$program" <<'EOF'
#!/usr/bin/env bash
printf '%s\n' "$*" >>"$CALLS"
if [ "${1-}" = --check-display ]; then
  if [ "$DISPLAY_HERE" = yes ]; then echo "Display available (x11)"; exit 0; fi
  echo "No display: none in this test"
  exit 1
fi
while [ $# -gt 0 ]; do
  if [ "$1" = --summary ]; then echo "frames: 240" >"$2"; fi
  if [ "$1" = --screenshot ]; then echo "PNG of the stand-in" >"$2"; fi
  shift
done
EOF
chmod +x "$program"

out="$folder/out"
sample="--headless --replay $root/data/sample/replays/win.txt"
saves="--save $out/sample-headless-saves"
shot="--screenshot $out/sample-screenshot.png"
summary="--summary $out/sample-summary.txt"
scripted="$sample $saves $shot $summary"
failed=0

# check DISPLAY OPTIONS SAYS CALL...: with a display (yes) or not, play with
# the options (split at blanks) calls the program as the calls say, in order,
# and its output holds SAYS (with a leading "!", does not hold it).
check() {
  local display=$1 options=$2 says=$3
  shift 3
  local expected calls output
  expected=$(printf '%s\n' "$@")
  : >"$folder/calls"
  # shellcheck disable=SC2086 # the options are split at blanks
  output=$(CALLS="$folder/calls" DISPLAY_HERE=$display play "$program" "$out" $options 2>&1) || {
    echo "FAILED: display $display, options '$options': exit status $?"$'\n'"$output"
    failed=1
    return
  }
  calls=$(cat "$folder/calls")
  if [ "$calls" != "$expected" ]; then
    echo "FAILED: display $display, options '$options' called"$'\n'"$calls"$'\n'"not"$'\n'"$expected"
    failed=1
  fi
  local found=yes
  [[ $output == *"${says#!}"* ]] || found=no
  if { [ "${says:0:1}" = "!" ] && [ $found = yes ]; } || { [ "${says:0:1}" != "!" ] && [ $found = no ]; }; then
    echo "FAILED: display $display, options '$options': '$says' in"$'\n'"$output"
    failed=1
  fi
}

# Without options: the window, else the scripted run.
check yes "" "Display available" --check-display --window
check no "" "headless with a scripted shot, to its end, instead." \
  --check-display "$scripted"
check no "" "The summary of the run, $out/sample-summary.txt:"$'\n'"frames: 240" \
  --check-display "$scripted"
# Options in the window, or added to the scripted run: no run goes on unseen.
check yes "--renderer 1" "" --check-display "--window --renderer 1"
check no "--renderer 1" "with the options given" --check-display "$scripted --renderer 1"
check no "--verbose" "" --check-display "$scripted --verbose"
# The scripted shot on another screen: the program says whether it plays as recorded there.
check yes "--size 960x640" "" --check-display "--window --size 960x640"
check no "--size 960x640 --orientation 3" "" --check-display "$scripted --size 960x640 --orientation 3"
check yes "--headless --record-audio a.wav" "" "$scripted --headless --record-audio a.wav"
check no "--headless --verbose" "" "$scripted --headless --verbose"
# Outputs and saves of the user's own replace the scripted run's, which says
# nothing of them.
check no "--summary s.txt --save s" "!The summary of the run" --check-display \
  "$sample $shot --summary s.txt --save s"
check no "--screenshot-frames=100" "" --check-display "$sample $saves $summary --screenshot-frames=100"
# A value is not an option, and one missing is the program's to name.
check no "--open-url --frames" "" --check-display "$scripted --open-url --frames"
check no "--data" "" --check-display "$scripted --data"
check no "--record-replay --replay" "" --check-display "$scripted --record-replay --replay"
# A shot recorded by hand in the window.
check yes "--record-replay shot.txt" "" --check-display "--window --record-replay shot.txt"
# Their own end or input, a window, or an end at once: as they are.
check no "--frames 10" "" "--frames 10"
check yes "--renderer=1 --frames=10" "" "--renderer=1 --frames=10"
check no "--headless --replay r.txt" "" "--headless --replay r.txt"
check no "--replay=r.txt" "" "--replay=r.txt"
check no "--window" "" "--window"
for option in --help -h --version --check-display; do
  check no "--verbose $option" "" "--verbose $option"
done

# check_stdout DISPLAY OPTIONS BYTES: an output on stdout holds the stand-in's
# BYTES alone; what the script says goes to stderr.
check_stdout() {
  local display=$1 options=$2 bytes=$3 output
  # shellcheck disable=SC2086 # the options are split at blanks
  output=$(CALLS="$folder/calls" DISPLAY_HERE=$display play "$program" "$out" $options \
    2>"$folder/stderr") || {
    echo "FAILED: display $display, options '$options': exit status $?"$'\n'"$(cat "$folder/stderr")"
    failed=1
    return
  }
  if [ "$output" != "$bytes" ]; then
    echo "FAILED: display $display, options '$options' wrote on stdout"$'\n'"$output"
    failed=1
  fi
}
check_stdout no "--headless --screenshot /dev/stdout --screenshot-frames 200" "PNG of the stand-in"
check_stdout no "--screenshot /dev/stdout" "PNG of the stand-in"
check_stdout no "--summary /dev/stdout" "frames: 240"
check_stdout yes "--screenshot /dev/stdout" "PNG of the stand-in"
exit $failed
