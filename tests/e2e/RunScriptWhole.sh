#!/usr/bin/env bash
# scripts/run.sh called as a user calls it, from set-up to summary, in a copy
# of the repository whose set-up, cmake, ctest and programs are stand-ins that
# note how they were called: where the script's lines go, what relative paths
# mean, two runs or two builds at once (the other scripts that build too),
# and lock files that cannot be opened. Where a case needs a run held open,
# the stand-in waits on a FIFO, so no result depends on timing.
#   RunScriptWhole.sh SCRIPTS FOLDER
set -euo pipefail
scripts=$1
folder=$2
rm -rf "$folder"
mkdir -p "$folder"
folder=$(CDPATH='' cd -P -- "$folder" >/dev/null && pwd)
repo=$folder/repo
mkdir -p "$repo/scripts" "$repo/.ci" "$repo/data/sample/replays" "$repo/build/release/bundle" \
  "$repo/build/fuzz/fuzz/lib" "$folder/bin" "$folder/elsewhere/mydata" "$folder/decoy/scripts"
cp "$scripts"/{run,common,bench,fuzz,test}.sh "$repo/scripts/"
cp "$scripts/../.ci/run" "$repo/.ci/"
touch -d '1 hour ago' "$repo/CMakePresets.json"
touch "$repo/build/release/build.ninja" "$repo/build/fuzz/build.ninja" "$repo/data/sample/replays/win.txt"
calls=$folder/calls
export CALLS=$calls READY=$folder/ready GO=$folder/go HOLD=$folder/hold
mkfifo "$READY" "$GO"
exec {ready}<>"$READY" {go}<>"$GO"

# A stand-in holds (says so on READY with its id, and waits for a line on GO)
# when its kind is in HOLD: only the first one that comes takes it.
hold() {
  cat >>"$1" <<'EOF'
if [ "$(cat "$HOLD" 2>/dev/null)" = "$kind" ] && mv "$HOLD" "$HOLD.taken" 2>/dev/null; then
  echo "held $$" >"$READY"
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
case " $* " in *" help "*) echo "lib_fuzz: phony" ;; esac
echo "build ${RUN-} ends" >>"$CALLS"
EOF
cat >"$folder/bin/ctest" <<'EOF'
#!/usr/bin/env bash
echo "100% tests passed, 0 tests failed out of 1"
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
# The benchmarks and the fuzz target, which end at once.
for bench in gamelayer/reference_bench gamelayer/gamelayer_bench gamelayer/physics_drawing_bench \
  gr/gr_bench startup/startup_bench; do
  mkdir -p "$(dirname "$repo/build/release/bench/$bench")"
  printf '#!/usr/bin/env bash\necho "Figure ratio=0.5"\n' >"$repo/build/release/bench/$bench"
done
printf '#!/usr/bin/env bash\n' >"$repo/build/fuzz/fuzz/lib/lib_fuzz"
chmod +x "$repo/scripts/setup.sh" "$folder/bin/"* "$program" "$repo/build/release/bench/"*/* \
  "$repo/build/fuzz/fuzz/lib/lib_fuzz"
export PATH=$folder/bin:$PATH
run_sh=$repo/scripts/run.sh
out=$repo/build
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}
# The stand-in that holds has said so; held_pid is its id.
held() {
  local said=""
  held_pid=""
  read -r -t 60 -u "$ready" said held_pid || true
  [ "$said" = held ] || fail "no stand-in held within 60 s"
}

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
# A CDPATH of the caller's (which cd follows, and then prints where it went)
# leaves the scripts in their repository, CI's too.
# cdpath CDPATH COMMAND FIRST: COMMAND, run in the repository with CDPATH,
# builds there, and the first line of its stdout is FIRST.
cdpath() {
  : >"$calls"
  # shellcheck disable=SC2086 # the command is split at blanks
  (cd "$repo" && CDPATH=$1 $2) >"$folder/out" 2>"$folder/err" ||
    fail "'$2' with CDPATH=$1: exit status $?"$'\n'"$(cat "$folder/err")"
  grep -qxF "build  in $repo" "$calls" || fail "'$2' with CDPATH=$1 built"$'\n'"$(cat "$calls")"
  [ "$(head -n 1 "$folder/out")" = "$3" ] || fail "'$2' with CDPATH=$1 wrote"$'\n'"$(cat "$folder/out")"
}
for dirs in . "$folder/decoy"; do
  cdpath "$dirs" "scripts/run.sh --version" "dallowmere stand-in"
  cdpath "$dirs" .ci/run ""
done

# A scripted run beside another is refused, naming a live process of the
# other one and what that one uses (its own outputs are not shared), and
# says how to run beside it, which works.
# check_busy OPTIONS SAYS: a second run with the options is refused with SAYS.
check_busy() {
  local options=$1 says=$2 status=0
  # shellcheck disable=SC2086 # the options are split at blanks
  RUN=2 "$run_sh" $options >"$folder/out2" 2>"$folder/err2" || status=$?
  [ $status -eq 1 ] || fail "'$options' beside a scripted run ended with $status"
  grep -qxF "Another scripted run of the sample level $says" "$folder/err2" ||
    fail "'$options' beside a scripted run said"$'\n'"$(cat "$folder/err2")"
}
# scripted_run OPTIONS: a scripted run with the options, held in its program:
# first is the script's id, held_pid the program's.
scripted_run() {
  echo run >"$HOLD"
  # shellcheck disable=SC2086 # the options are split at blanks
  RUN=1 "$run_sh" $1 >"$folder/out1" 2>"$folder/err1" &
  first=$!
  held
}
: >"$calls"
scripted_run ""
first_saves() { [ "$(cat "$out/sample-headless-saves/highscores.lua" 2>/dev/null)" = "run 1" ]; }
first_saves || fail "the first run has no saves"
all="$out/sample-headless-saves, $out/sample-screenshot.png and $out/sample-summary.txt"
check_busy "" "(process $first) is using $all. To run beside it, give --save, --screenshot and --summary of your own."
check_busy "--save s2 --verbose" "(process $first) is using $all. To run beside it, give --screenshot and --summary of your own."
check_busy "--screenshot-frames 5 --save s2" "(process $first) is using $all. To run beside it, give --summary of your own."
first_saves || fail "a second run removed the first one's saves"
[ "$(grep -c '^run ' "$calls")" -eq 1 ] || fail "a second run ran beside the first:"$'\n'"$(cat "$calls")"
RUN=3 "$run_sh" --save s3 --screenshot p3.png --summary t3.txt >"$folder/out3" 2>"$folder/err3" \
  || fail "a run with outputs of its own beside a scripted run: $(cat "$folder/err3")"
echo >&"$go"
wait "$first" || fail "the first scripted run ended with $?: $(cat "$folder/err1")"
grep -qxF "frames: 240" "$folder/err1" || fail "the first run's summary:"$'\n'"$(cat "$folder/err1")"
# With a screenshot and a summary of its own, the first uses the saves alone;
# once its script is killed, its program still holds the lock and is named.
scripted_run "--screenshot p1.png --summary t1.txt"
saves_only="$out/sample-headless-saves. To run beside it, give --save, --screenshot and --summary of your own."
check_busy "" "(process $first) is using $saves_only"
kill -9 "$first"
wait "$first" 2>/dev/null || true
check_busy "" "(process $held_pid) is using $saves_only"
echo >&"$go"
# Its program ends, and with it the lock.
flock -w 60 "$out/sample-headless.lock" true || fail "the killed run's program held the lock on"

# Two builds of a tree: the second waits for the first, then builds. Each of
# the scripts that build waits so, and prints on stdout no line of the
# set-up, the build or the tests.
# builds FIRST SECOND TREE: FIRST holds its build of build/TREE, SECOND waits.
builds() {
  local first second line waiting status=0
  : >"$calls"
  echo build >"$HOLD"
  # shellcheck disable=SC2086 # the commands are split at blanks
  RUN=1 $1 >"$folder/out1" 2>"$folder/err1" &
  first=$!
  held
  rm -f "$folder/err2.fifo"
  mkfifo "$folder/err2.fifo"
  # shellcheck disable=SC2086
  RUN=2 $2 >"$folder/out2" 2>"$folder/err2.fifo" &
  second=$!
  exec {err2}<"$folder/err2.fifo"
  : >"$folder/err2"
  waiting="Waiting for another build of build/$3 (process $first) to end."
  while read -r -t 60 -u "$err2" line; do
    echo "$line" >>"$folder/err2"
    if [ "$line" = "$waiting" ]; then break; fi
  done
  grep -qxF "$waiting" "$folder/err2" || fail "'$2' did not wait for '$1':"$'\n'"$(cat "$folder/err2")"
  echo >&"$go"
  cat <&"$err2" >>"$folder/err2"
  exec {err2}<&-
  wait "$first" || fail "'$1' ended with $?: $(cat "$folder/err1")"
  wait "$second" || status=$?
  [ $status -eq 0 ] || fail "'$2' ended with $status: $(cat "$folder/err2")"
  [ "$(grep -c '^build 2 in ' "$calls")" -ge 1 ] || fail "'$2' did not build:"$'\n'"$(cat "$calls")"
  [ "$(cat "$calls")" = "$(grep '^build 1 ' "$calls"; grep '^build 2 ' "$calls")" ] ||
    fail "'$1' and '$2' built as"$'\n'"$(cat "$calls")"
  ! grep -e '^setup:' -e 'Re-checking' -e 'tests passed' -e '^fuzz.sh:' -e '^Waiting' "$folder/out2" ||
    fail "'$2' wrote those on stdout"
}
builds "$run_sh --version" "$run_sh --version" release
for run in 1 2; do
  [ "$(cat "$folder/out$run")" = "dallowmere stand-in" ] || fail "run $run wrote"$'\n'"$(cat "$folder/out$run")"
done
builds "$run_sh --version" "$repo/scripts/bench.sh" release
builds "$run_sh --version" "$repo/scripts/test.sh" release
builds "$repo/scripts/fuzz.sh 10" "$repo/scripts/fuzz.sh 10" fuzz

# A lock file that cannot be opened (another user's, say) is named with why;
# nothing waits, builds or runs.
# unopenable LOCK COMMAND CALLS SAYS...: with LOCK a folder, COMMAND fails
# with the lines SAYS, and calls the stand-ins as CALLS says.
unopenable() {
  local lock=$1 command=$2 expected=$3 status=0 says
  shift 3
  : >"$calls"
  rm -f "$lock"
  mkdir "$lock"
  # shellcheck disable=SC2086 # the command is split at blanks
  $command >/dev/null 2>"$folder/err" || status=$?
  rmdir "$lock"
  [ $status -eq 1 ] || fail "'$command' with $lock a folder ended with $status: $(cat "$folder/err")"
  for says; do
    grep -qxF "$says" "$folder/err" || fail "'$command' with $lock a folder said"$'\n'"$(cat "$folder/err")"
  done
  ! grep -q -e Waiting -e Another "$folder/err" || fail "'$command' with $lock a folder said"$'\n'"$(cat "$folder/err")"
  [ "$(cat "$calls")" = "$expected" ] || fail "'$command' with $lock a folder called"$'\n'"$(cat "$calls")"
}
built="build  in $repo"$'\n'"build  ends"
unopenable "$out/release.lock" "$run_sh" "" "run.sh: cannot open $out/release.lock: Is a directory"
unopenable "$out/sample-headless.lock" "$run_sh" "$built" \
  "run.sh: cannot open $out/sample-headless.lock: Is a directory"
unopenable "$out/release.lock" "$repo/scripts/test.sh" "" \
  "test.sh: cannot open $out/release.lock: Is a directory" \
  "test.sh: FAILED at the configure stage of the release build (exit 1)"
exit $failed
