#!/usr/bin/env bash
# scripts/setup.sh while another process holds a lock of the package manager:
# each of its apt calls waits, says for whom, goes on once the lock is free and
# gives up after KB_APT_LOCK_TIMEOUT. apt-get and dpkg-query are stand-ins (one
# package is missing); the stand-in apt-get takes its lock (flock) on files
# of the test's own, which the test holds, and answers as apt does. Nothing is
# installed.
#   SetupWaitsForApt.sh SETUP_SH FOLDER
set -euo pipefail
setup_sh=$1
folder=$2
rm -rf "$folder"
mkdir -p "$folder/bin" "$folder/apt/lists"
folder=$(cd "$folder" && pwd)
export KB_DEPS_DIR=$folder/deps CALLS=$folder/calls APT_ROOT=$folder/apt HOLDER=$$

cat >"$folder/bin/apt-get" <<'EOF'
#!/usr/bin/env bash
echo "apt-get $*" >>"$CALLS"
lists=$APT_ROOT/lists
for arg; do case $arg in Dir::State::Lists=*) lists=${arg#*=} ;; esac; done
case " $* " in
  *" install "*) lock=$APT_ROOT/lock-frontend ;;
  *) lock=$lists/lock ;;
esac
if ! flock -n "$lock" true; then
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
chmod +x "$folder/bin/"*
export PATH=$folder/bin:$PATH
failed=0
fail() {
  echo "FAILED: $*"
  failed=1
}

# step STEP: the set-up's function STEP, run as root without sudo.
step() {
  # shellcheck disable=SC1090
  source "$setup_sh"
  # shellcheck disable=SC2317 # the set-up's functions call it
  as_root() { "$@"; }
  "$@"
}
waiting() {
  echo "setup: waiting for the package manager's lock $1, held by process $$ (unattended-upgr)," \
    "for at most $2 s (KB_APT_LOCK_TIMEOUT)"
}

# waits LOCK LAST STEP...: while the test holds LOCK, STEP says that it waits,
# and once the lock is released it goes on to its last apt call, LAST.
waits() {
  local lock=$1 last=$2 line status=0
  shift 2
  : >"$CALLS"
  rm -rf "$KB_DEPS_DIR" "$folder/err"
  mkfifo "$folder/err"
  mkdir -p "$(dirname "$lock")"
  exec {held}>>"$lock"
  flock -n "$held"
  (step "$@") {held}>&- >"$folder/out" 2>"$folder/err" &
  local pid=$! err
  exec {err}<"$folder/err"
  : >"$folder/said"
  while read -r -t 60 -u "$err" line; do
    echo "$line" >>"$folder/said"
    if [ "$line" = "$(waiting "$lock" 600)" ]; then break; fi
  done
  exec {held}>&-
  cat <&"$err" >>"$folder/said"
  exec {err}<&-
  wait "$pid" || status=$?
  [ $status -eq 0 ] || fail "$*: exit status $status"$'\n'"$(cat "$folder/said")"
  grep -qxF "$(waiting "$lock" 600)" "$folder/said" || fail "$* with $lock held said"$'\n'"$(cat "$folder/said")"
  [ "$(tail -n 1 "$CALLS")" = "$last" ] || fail "$* called, the last:"$'\n'"$(cat "$CALLS")"
}
waits "$APT_ROOT/lists/lock" "apt-get install -y -q --no-install-recommends lame" install_packages
waits "$APT_ROOT/lock-frontend" "apt-get install -y -q --no-install-recommends lame" install_packages
private="-o Dir::Etc::SourceList=$KB_DEPS_DIR/apt/sources.list -o Dir::Etc::SourceParts=$KB_DEPS_DIR/apt/parts"
private+=" -o Dir::State::Lists=$KB_DEPS_DIR/apt/lists -o Dir::Cache=$KB_DEPS_DIR/apt/cache"
private+=" -o APT::Sandbox::User=$(id -un) -q"
# The source packages' own lists, for apt-get update and source.
waits "$KB_DEPS_DIR/apt/lists/lock" "apt-get $private source lua5.1" fetch_source lua5.1

# fails LOCK SETTING SAYS...: with LOCK held (none when empty) and the
# environment variable SETTING, installing the missing package fails with the
# lines SAYS.
fails() {
  local lock=$1 setting=$2 status=0 says
  shift 2
  exec {held}>>"${lock:-/dev/null}"
  [ -z "$lock" ] || flock -n "$held"
  # shellcheck disable=SC2163 # the setting is NAME=VALUE
  (export "$setting" && step install_packages) {held}>&- >/dev/null 2>"$folder/said" || status=$?
  exec {held}>&-
  [ $status -eq 1 ] || fail "with '$lock' held and $setting: exit status $status"
  for says; do
    grep -qxF -- "$says" "$folder/said" || fail "with '$lock' held and $setting said"$'\n'"$(cat "$folder/said")"
  done
  [ -n "$lock" ] || ! grep -q waiting "$folder/said" || fail "$setting waited:"$'\n'"$(cat "$folder/said")"
}
lock=$APT_ROOT/lock-frontend
fails "$lock" KB_APT_LOCK_TIMEOUT=1 "$(waiting "$lock" 1)" \
  "setup: FAILED: the package manager's lock $lock, held by process $$ (unattended-upgr), was not released within 1 s; run the command again once that process has ended, or set KB_APT_LOCK_TIMEOUT to wait longer"
# Other failures are not waited for.
fails "" INSTALL_FAILS="Unable to locate package lame" "E: Unable to locate package lame" \
  "setup: FAILED: installing lame (see $KB_DEPS_DIR/apt-install.log)"
fails "" KB_APT_LOCK_TIMEOUT=soon "setup: FAILED: KB_APT_LOCK_TIMEOUT is 'soon', not a number of seconds"
exit $failed
