#!/usr/bin/env bash
# scripts/run.sh called as a user calls it, from set-up to summary, in a copy
# of the repository whose set-up, cmake and program are stand-ins that note
# how they were called: where the script's lines go and what relative paths
# mean.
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
export CALLS=$calls
printf '#!/usr/bin/env bash\necho "setup: a line of its own"\n' >"$repo/scripts/setup.sh"
cat >"$folder/bin/cmake" <<'EOF'
#!/usr/bin/env bash
echo "[0/2] Re-checking globbed directories..."
[ "$1" = --build ] || exit 0
echo "build ${RUN-} in $PWD" >>"$CALLS"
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
EOF
chmod +x "$repo/scripts/setup.sh" "$folder/bin/cmake" "$program"
export PATH=$folder/bin:$PATH
run_sh=$repo/scripts/run.sh
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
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
cd "$folder"

exit $failed
