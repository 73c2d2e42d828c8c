#!/usr/bin/env bash
# scripts/setup.sh while another process holds a lock of the package manager:
# each of its apt calls waits, says for whom, goes on once the lock is free and
# gives up once its waits reach KB_APT_LOCK_TIMEOUT in all. Most cases run
# stand-ins of apt-get and dpkg-query (one package is missing): the stand-in
# apt-get meets its locks (flock) on files of the test's own and answers as apt
# does. One runs the real apt-get on the set-up's private lists, in a
# translated locale, against a lock held as apt holds it (fcntl). Nothing is
# installed, and the source lists are empty (nothing is fetched).
#   SetupWaitsForApt.sh SETUP_SH FOLDER
set -euo pipefail
setup_sh=$1
folder=$2
rm -rf "$folder"
mkdir -p "$folder/bin" "$folder/naps" "$folder/apt/lists"
folder=$(CDPATH='' cd -P -- "$folder" >/dev/null && pwd)
export KB_DEPS_DIR=$folder/deps CALLS=$folder/calls APT_ROOT=$folder/apt HOLDER=$$ NAPS=$folder/slept

cat >"$folder/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "apt-get $*" >>"$CALLS"
lists=$APT_ROOT/lists
for arg; do case $arg in Dir::State::Lists=*) lists=${arg#*=} ;; esac; done
case " $* " in
  *" install "*) lock=$APT_ROOT/lock-frontend ;;
  *) lock=$lists/lock ;;
esac
# HELD_FOR="NAME=S ...": the lock APT_ROOT/NAME is held until the set-up has
# slept S seconds; any other, while the test holds it.
held=""
for rule in ${HELD_FOR-}; do
  if [ "$APT_ROOT/${rule%=*}" = "$lock" ]; then
    slept=0
    while read -r nap; do slept=$((slept + nap)); done < <(cat "$NAPS" 2>/dev/null)
    [ $slept -ge "${rule#*=}" ] || held=yes
  fi
done
if [ -n "$held" ] || { [ -z "${HELD_FOR-}" ] && ! flock -n "$lock" true; }; then
  echo "E: Could not get lock $lock. It is held by process $HOLDER (unattended-upgr)"
  exit 100
fi
case " $* " in
  *" install "*) if [ -n "${INSTALL_FAILS-}" ]; then echo "E: $INSTALL_FAILS"; exit 100; fi ;;
  *" source "*) mkdir "${*: -1}-5.1.5" ;;
esac
EOF
cat >"$folder/bin/dpkg-query" <<'EOF'
#!/usr/bin/env bash
[ "${*: -1}" = lame ] || echo "install ok installed"
EOF
# The set-up's naps, noted and not slept, for the cases on the naps' path.
cat >"$folder/naps/sleep" <<'EOF'
#!/usr/bin/env bash
echo "$1" >>"$NAPS"
EOF
chmod +x "$folder/bin/"* "$folder/naps/"*
system_path=$PATH
export PATH=$folder/bin:$PATH
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

# hold KIND FILE: a helper holds a lock of FILE, flock or fcntl (F_SETLK,
# F_WRLCK, as apt takes its locks), until release; holder_pid is its id.
hold() {
  rm -f "$folder/hold.in" "$folder/hold.out"
  mkfifo "$folder/hold.in" "$folder/hold.out"
  mkdir -p "$(dirname "$2")"
  # lockf is fcntl's F_SETLK with F_WRLCK over the whole file.
  python3 -c '
import fcntl, os, sys
fd = os.open(sys.argv[2], os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
if sys.argv[1] == "fcntl":
    fcntl.lockf(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
else:
    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
print("held", os.getpid(), flush=True)
sys.stdin.readline()' "$1" "$2" <"$folder/hold.in" >"$folder/hold.out" &
  holder=$!
  exec {hold_in}>"$folder/hold.in"
  local said=""
  holder_pid=""
  read -r -t 60 said holder_pid <"$folder/hold.out" || true
  [ "$said" = held ] || fail "no helper held $2"
}
release() {
  echo >&"$hold_in"
  exec {hold_in}>&-
  wait "$holder" || fail "the helper that held a lock ended with $?"
}

# step STEP: the set-up's function STEP, run as root without sudo, on empty
# source lists.
step() {
  # shellcheck disable=SC1090
  source "$setup_sh"
  # shellcheck disable=SC2317 # the set-up's functions call them
  as_root() { "$@"; }
  # shellcheck disable=SC2317
  derive_sources() { :; }
  "$@"
}
waiting() {
  echo "setup: waiting for the package manager's lock $1, held by process ${3:-$$ (unattended-upgr)}," \
    "for at most $2 s (KB_APT_LOCK_TIMEOUT)"
}

# waits KIND LOCK LAST STEP...: while a helper holds LOCK (KIND: flock or
# fcntl), STEP says that it waits, and once the lock is released it goes on
# to its last apt call, LAST (for the real apt-get, which notes none: empty),
# without a problem.
waits() {
  local kind=$1 lock=$2 last=$3 line status=0 says
  shift 3
  : >"$CALLS"
  rm -rf "$KB_DEPS_DIR" "$folder/err"
  mkfifo "$folder/err"
  hold "$kind" "$lock"
  if [ "$kind" = fcntl ]; then
    says=$(waiting "$lock" 600 "$holder_pid ($(cat "/proc/$holder_pid/comm"))")
  else
    says=$(waiting "$lock" 600)
  fi
  (step "$@") >"$folder/out" 2>"$folder/err" &
  local pid=$! err
  exec {err}<"$folder/err"
  : >"$folder/said"
  while read -r -t 60 -u "$err" line; do
    echo "$line" >>"$folder/said"
    if [ "$line" = "$says" ]; then break; fi
  done
  release
  cat <&"$err" >>"$folder/said"
  exec {err}<&-
  wait "$pid" || status=$?
  [ $status -eq 0 ] || fail "$*: exit status $status"$'\n'"$(cat "$folder/said")"
  grep -qxF "$says" "$folder/said" || fail "$* with $lock held said"$'\n'"$(cat "$folder/said")"
  ! grep -q 'problems\|FAILED' "$folder/said" || fail "$* said"$'\n'"$(cat "$folder/said")"
  [ -z "$last" ] || [ "$(tail -n 1 "$CALLS")" = "$last" ] || fail "$* called, the last:"$'\n'"$(cat "$CALLS")"
}
waits flock "$APT_ROOT/lists/lock" "apt-get install -y -q --no-install-recommends lame" install_packages
waits flock "$APT_ROOT/lock-frontend" "apt-get install -y -q --no-install-recommends lame" install_packages
private="-o Dir::Etc::SourceList=$KB_DEPS_DIR/apt/sources.list -o Dir::Etc::SourceParts=$KB_DEPS_DIR/apt/parts"
private+=" -o Dir::State::Lists=$KB_DEPS_DIR/apt/lists -o Dir::Cache=$KB_DEPS_DIR/apt/cache"
private+=" -o APT::Sandbox::User=$(id -un) -q"
# The source packages' own lists, for apt-get update and source.
waits flock "$KB_DEPS_DIR/apt/lists/lock" "apt-get $private source lua5.1" fetch_source lua5.1

# The real apt-get, in the German locale (as sudo keeps the caller's LANG),
# where it says in German that it cannot get a lock.
(
  unset LANGUAGE LC_ALL LC_MESSAGES
  # shellcheck disable=SC2030 # this case's own
  export LANG=de_DE.UTF-8 PATH=$system_path
  mkdir -p "$folder/german/lists/partial"
  hold fcntl "$folder/german/lists/lock"
  apt-get -o Dir::State::Lists="$folder/german/lists" -o Dir::Etc::SourceList=/dev/null \
    -o Dir::Etc::SourceParts="$folder/german" -o Dir::Cache="$folder/german" update >"$folder/german.txt" 2>&1 || true
  release
  grep -qF "E: Sperre $folder/german/lists/lock konnte nicht erlangt werden" "$folder/german.txt" ||
    fail "apt-get in de_DE.UTF-8 does not say so in German (the locale is made by scripts/setup.sh):"$'\n'"$(cat "$folder/german.txt")"
  waits fcntl "$KB_DEPS_DIR/apt/lists/lock" "" prepare_apt
  exit $failed
) || failed=1

# fails CASE LOCK SAYS...: with LOCK held (none when empty), in the
# environment the call is given, installing the missing package fails with
# the lines SAYS, and waits only when SAYS do.
fails() {
  local case=$1 lock=$2 status=0 says
  shift 2
  : >"$NAPS"
  if [ -n "$lock" ]; then hold flock "$lock"; fi
  (step install_packages) >/dev/null 2>"$folder/said" || status=$?
  if [ -n "$lock" ]; then release; fi
  [ $status -eq 1 ] || fail "$case: exit status $status"
  for says; do
    grep -qxF -- "$says" "$folder/said" || fail "$case said"$'\n'"$(cat "$folder/said")"
  done
  [[ $* == *waiting* ]] || ! grep -q waiting "$folder/said" || fail "$case waited:"$'\n'"$(cat "$folder/said")"
}
given_up() {
  echo "setup: FAILED: the package manager's lock $1, held by process $$ (unattended-upgr), was not released" \
    "within the $2 s that set-up waits in all; run the command again once that process has ended, or set" \
    "KB_APT_LOCK_TIMEOUT to wait longer"
}
lock=$APT_ROOT/lock-frontend
KB_APT_LOCK_TIMEOUT=1 fails "lock-frontend held, KB_APT_LOCK_TIMEOUT=1" "$lock" "$(waiting "$lock" 1)" \
  "$(given_up "$lock" 1)"
# One wait for the whole set-up: what the update waited is not waited again
# by the install.
# shellcheck disable=SC2031 # the stand-ins' PATH, as exported above
PATH=$folder/naps:$PATH HELD_FOR="lists/lock=4 lock-frontend=60" KB_APT_LOCK_TIMEOUT=5 \
  fails "the update's lock held 4 s, the install's held on, KB_APT_LOCK_TIMEOUT=5" "" \
  "$(waiting "$APT_ROOT/lists/lock" 5)" "$(waiting "$lock" 1)" "$(given_up "$lock" 5)"
[ "$(paste -s -d ' ' "$NAPS")" = "2 2 1" ] || fail "with one wait of 5 s in all, set-up slept"$'\n'"$(cat "$NAPS")"
# Other failures are not waited for.
INSTALL_FAILS="Unable to locate package lame" fails "apt-get install fails" "" \
  "E: Unable to locate package lame" "setup: FAILED: installing lame (see $KB_DEPS_DIR/apt-install.log)"
KB_APT_LOCK_TIMEOUT=soon fails "KB_APT_LOCK_TIMEOUT=soon" "" \
  "setup: FAILED: KB_APT_LOCK_TIMEOUT is 'soon', not a number of seconds"
exit $failed
