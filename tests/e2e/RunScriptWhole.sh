#!/usr/bin/env bash
# scripts/run.sh called as a user calls it, from set-up to summary, in a copy
# of the repository whose set-up, cmake and program are stand-ins that note
# how they were called: where the script's lines go, what relative paths
# mean, and two runs or two builds at once. Where a case needs a run held
# open, the stand-in waits on a FIFO, so no result depends on timing.
#   RunScriptWhole.sh SCRIPTS FOLDER
set -euo pipefail
scripts=$1
folder=$2
rm -rf "$folder"
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)
repo=$folder/repo
mkdir -p "$repo/scripts" "$repo/data/sample/replays" "$repo/build/release/bundle" "$folder/bin" \
  "$folder/elsewhere/mydata"
cp "$scripts/run.sh" "$scripts/common.sh" "$repo/scripts/"
touch -d '1 hour ago' "$repo/CMakePresets.json"
touch "$repo/build/release/build.ninja" "$repo/data/sample/replays/win.txt"
calls=$folder/calls
export CALLS=$calls READY=$folder/ready GO=$folder/go HOLD=$folder/hold
mkfifo "$READY" "$GO"
exec {ready}<>"$READY" {go}<>"$GO"

# A stand-in holds (says so on READY, waits for a line on GO) when its kind
# is in HOLD: only the first one that comes takes it.
hold() {
  cat >>"$1" <<'EOF'
if [ "$(cat "$HOLD" 2>/dev/null)" = "$kind" ] && mv "$HOLD" "$HOLD.taken" 2>/dev/null; then
  echo held >"$READY"
  read -r _ <"$GO"
fi
EOF
}
printf '#!/usr/bin/env bash\necho "setup: a line of its own"\n' >"$repo/scripts/setup.sh"
cat >"$folder/bin/cmake" <<'EOF'
#!/usr/bin/env bash
echo "[0/2] Re-checking globbed directories..."
[ "$1" = --build ] || exit 0
kind=build
echo "build ${RUN-} in $PWD" >>"$CALLS"
EOF
hold "$folder/bin/cmake"
cat >>"$folder/bin/cmake" <<'EOF'
echo "build ${RUN-} ends" >>"$CALLS"
EOF
program=$repo/build/release/bundle/dallowmere
cat >"$program" <<'EOF'
#!/usr/bin/env bash
[ "$1" != --check-display ] || { echo "No display: none in this test"; exit 1; }
[ "$1" != --version ] || { echo "dallowmere stand-in"; exit 0; }
echo "run ${RUN-} in $PWD: $*" >>"$CALLS"
while [ $# -gt 0 ]; do
  case $1 in
    --replay | --data | --key-file) [ -e "$2" ] || { echo "Failed to open $2" >&2; exit 1; } ;;
    --save) mkdir -p "$2" && echo "run ${RUN-}" >"$2/highscores.lua" ;;
    --screenshot) echo "PNG" >"$2" ;;
    --summary) echo "frames: 240" >"$2" ;;
    --record-audio) echo "RIFF" >"$2" ;;
    --record-replay) echo "1 down 80 200" >"$2" ;;
  esac
  shift
done
kind=run
EOF
hold "$program"
chmod +x "$repo/scripts/setup.sh" "$folder/bin/cmake" "$program"
export PATH=$folder/bin:$PATH
run_sh=$repo/scripts/run.sh
out=$repo/build
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}
# The stand-in that holds has said so.
held() { read -r -t 60 -u "$ready" _ || fail "no stand-in held within 60 s"; }

# An output on stdout holds the program's bytes alone: the lines of the
# set-up, the build and the script go to stderr.
: >"$calls"
if ! output=$("$run_sh" --headless --screenshot /dev/stdout --screenshot-frames 200 2>"$folder/err"); then
  fail "the run with its screenshot on stdout: $(cat "$folder/err")"
elif [ "$output" != PNG ]; then
  fail "the run with its screenshot on stdout wrote"$'\n'"$output"
fi
grep -qF "setup: a line of its own" "$folder/err" || fail "the set-up's line is not on stderr"

# Relative paths mean what they mean where the script was started: the build
# runs in the repository, the program where the script was called.
cd "$folder/elsewhere"
echo "1 down 80 200" >mine.txt
touch keys.txt
relative="--data mydata --key-file keys.txt --summary s.txt --save saves --screenshot p.png
  --record-replay r.txt --record-audio a.wav"
for options in "--replay mine.txt $relative" "--headless $relative"; do
  : >"$calls"
  # shellcheck disable=SC2086 # the options are split at blanks
  "../repo/scripts/run.sh" $options >"$folder/out" 2>"$folder/err" \
    || fail "'$options' from another folder: $(cat "$folder/err")"
  grep -qxF "build  in $repo" "$calls" || fail "'$options': the build ran elsewhere:"$'\n'"$(cat "$calls")"
  grep -qF "run  in $folder/elsewhere: " "$calls" || fail "'$options' ran elsewhere:"$'\n'"$(cat "$calls")"
  for file in s.txt saves/highscores.lua p.png r.txt a.wav; do
    [ -e "$file" ] || fail "'$options' wrote no $file where it was started"
    [ ! -e "$repo/$file" ] || fail "'$options' wrote $file into the repository"
  done
  rm -rf s.txt saves p.png r.txt a.wav
done
cd "$folder"

# Two scripted runs: the second leaves the first one's saves and outputs
# alone, names it and says how to run beside it, which works.
: >"$calls"
echo run >"$HOLD"
RUN=1 "$run_sh" >"$folder/out1" 2>"$folder/err1" &
first=$!
held
first_saves() { [ "$(cat "$out/sample-headless-saves/highscores.lua" 2>/dev/null)" = "run 1" ]; }
first_saves || fail "the first run has no saves"
busy="Another scripted run of the sample level (process $first) is using"
# check_busy OPTIONS SAYS: a second run with the options is refused with SAYS.
check_busy() {
  local options=$1 says=$2 status=0
  # shellcheck disable=SC2086 # the options are split at blanks
  RUN=2 "$run_sh" $options >"$folder/out2" 2>"$folder/err2" || status=$?
  [ $status -eq 1 ] || fail "'$options' beside a scripted run ended with $status"
  grep -qxF "$busy $says" "$folder/err2" || fail "'$options' beside a scripted run said"$'\n'"$(cat "$folder/err2")"
}
check_busy "" "$out/sample-headless-saves, $out/sample-screenshot.png and $out/sample-summary.txt. To run beside it, give --save, --screenshot and --summary of your own."
check_busy "--save s2 --verbose" "$out/sample-screenshot.png and $out/sample-summary.txt. To run beside it, give --screenshot and --summary of your own."
check_busy "--screenshot-frames 5 --save s2" "$out/sample-summary.txt. To run beside it, give --summary of your own."
first_saves || fail "a second run removed the first one's saves"
[ "$(grep -c '^run ' "$calls")" -eq 1 ] || fail "a second run ran beside the first:"$'\n'"$(cat "$calls")"
RUN=3 "$run_sh" --save s3 --screenshot p3.png --summary t3.txt >"$folder/out3" 2>"$folder/err3" \
  || fail "a run with outputs of its own beside a scripted run: $(cat "$folder/err3")"
echo >&"$go"
wait "$first" || fail "the first scripted run ended with $?: $(cat "$folder/err1")"
grep -qxF "frames: 240" "$folder/err1" || fail "the first run's summary:"$'\n'"$(cat "$folder/err1")"

# Two builds of the tree: the second waits for the first, then builds.
: >"$calls"
echo build >"$HOLD"
RUN=1 "$run_sh" --version >"$folder/out1" 2>"$folder/err1" &
first=$!
held
mkfifo "$folder/err2.fifo"
RUN=2 "$run_sh" --version >"$folder/out2" 2>"$folder/err2.fifo" &
second=$!
exec {err2}<"$folder/err2.fifo"
: >"$folder/err2"
waiting="Waiting for another build of build/release (process $first) to end."
while read -r -t 60 -u "$err2" line; do
  echo "$line" >>"$folder/err2"
  if [ "$line" = "$waiting" ]; then break; fi
done
grep -qxF "$waiting" "$folder/err2" || fail "the second build did not wait:"$'\n'"$(cat "$folder/err2")"
echo >&"$go"
cat <&"$err2" >>"$folder/err2"
wait "$first" || fail "the first build ended with $?: $(cat "$folder/err1")"
wait "$second" || fail "the second build ended with $?: $(cat "$folder/err2")"
expected="build 1 in $repo"$'\n'"build 1 ends"$'\n'"build 2 in $repo"$'\n'"build 2 ends"
[ "$(cat "$calls")" = "$expected" ] || fail "the builds ran as"$'\n'"$(cat "$calls")"
for run in 1 2; do
  [ "$(cat "$folder/out$run")" = "dallowmere stand-in" ] || fail "run $run wrote"$'\n'"$(cat "$folder/out$run")"
done
exit $failed
