#!/usr/bin/env bash
# Two copies of the program on one data folder, each driven by a client of its own: once as two
# copies of one session (one runtime folder), once as copies of two sessions (a desktop and an
# ssh login, each with a runtime folder of its own). The first changes kit 4 and saves it at its
# end; the second changed kit 4 too, meanwhile, and a client of it copies a kit file in at
# position 5. When the second ends after the first, every kit file is as the first copy, the
# client and the user left it: the first copy's kit, the client's copy and a kit file the user
# wrote by hand (with a note of theirs), which neither copy changed, byte for byte. The second
# copy's own change to kit 4 is not saved, and it says so. The autosave is the first copy's
# alone: the second knows itself as the second, so it neither writes nor tries to write it.
# Neither copy leaves a lock file of its own in its runtime folder.
set -uo pipefail
program=$1
. "$(cd "$(dirname "$0")" && pwd)/program_copies.sh"
kit() {
  printf '; %s\r\n[CalKit]\r\nName=%s\r\n' "$1" "$2"
  for s in Short Open Load Thru; do printf '[%s]\r\nName=%s of mine\r\n' "$s" "$s"; done
}

# run_copies CASE SECOND_RUNTIME: the two copies on a data folder and settings of the case's
# own; the second copy's runtime folder is SECOND_RUNTIME (the first's is $root/CASE/run).
run_copies() {
  local case=$1 second_run=$2
  export TERVAN_HOME=$root/$case/home XDG_CONFIG_HOME=$root/$case/config XDG_RUNTIME_DIR=$root/$case/run
  mkdir -p "$TERVAN_HOME/State" "$XDG_CONFIG_HOME/tervan" "$XDG_RUNTIME_DIR" "$second_run"
  chmod 700 "$XDG_RUNTIME_DIR" "$second_run"
  printf 'ScpiPort=0\n' >"$XDG_CONFIG_HOME/tervan/tervan.ini"
  local kits=$TERVAN_HOME/CalKit autosave=$TERVAN_HOME/State/Autosave.cfg
  mkdir -p "$kits"
  kit 'my notes on this kit' 'Hand kit' >"$kits/CalKit03.dat"
  kit 'a kit from the shared folder' 'Shared kit' >"$TERVAN_HOME/shared.dat"
  cp "$kits/CalKit03.dat" "$root/$case/hand.dat"
  # An autosave turns the autosave on.
  printf '[Network analyzer]\r\nChannelCount=1\r\n' >"$autosave"
  for section in ViewProperties ScannerModule RangeView{0,1,2,3}{Range,,Measurement0}; do
    printf '[%s]\r\n' "$section" >>"$autosave"
  done

  start_copy "$case-first"
  local first=$pid
  exec 3<>/dev/tcp/127.0.0.1/"$port"
  # The first copy holds the folder before the second starts.
  ask 3 '*OPC?' >/dev/null
  for _ in $(seq 1 600); do
    [ -e "$TERVAN_HOME/.tervan-lock" ] && break
    sleep 0.1
  done
  XDG_RUNTIME_DIR=$second_run start_copy "$case-second"
  local second=$pid
  exec 4<>/dev/tcp/127.0.0.1/"$port"

  ask 3 'SENS:CORR:COLL:CKIT:SEL 4'
  ask 3 'SENS:CORR:COLL:CKIT:LAB "First copy"'
  ask 3 'DISP:SPL 2'
  no_error 3 "$case: the first copy renaming kit 4"
  ask 4 'SENS:CORR:COLL:CKIT:SEL 4'
  ask 4 'SENS:CORR:COLL:CKIT:LAB "Second copy"'
  ask 4 'DISP:SPL 3'
  ask 4 'MMEM:COPY "shared.dat","CalKit/CalKit05.dat"'
  no_error 4 "$case: the second copy renaming kit 4 and copying a kit in"
  same_bytes "$kits/CalKit05.dat" "$TERVAN_HOME/shared.dat" "$case: the copy"

  exec 3>&-
  end_copy "$first" "$case-first"
  if ! iconv -f UTF-16 -t UTF-8 "$kits/CalKit04.dat" 2>/dev/null | tr -d '\r' | grep -xF 'Name=First copy' >/dev/null; then
    echo "$case: the first copy did not save kit 4 at its end"
    exit 1
  fi
  if ! iconv -f UTF-16 -t UTF-8 "$autosave" 2>/dev/null | tr -d '\r' | grep -xF 'ChannelLayout=1' >/dev/null; then
    echo "$case: the first copy did not write its autosave at its end"
    exit 1
  fi
  cp "$kits/CalKit04.dat" "$root/$case/first.dat"
  cp "$autosave" "$root/$case/autosave.first"

  exec 4>&-
  end_copy "$second" "$case-second"
  same_bytes "$kits/CalKit04.dat" "$root/$case/first.dat" "$case: the second copy's end"
  same_bytes "$kits/CalKit05.dat" "$TERVAN_HOME/shared.dat" "$case: the second copy's end"
  same_bytes "$kits/CalKit03.dat" "$root/$case/hand.dat" "$case: the second copy's end"
  same_bytes "$autosave" "$root/$case/autosave.first" "$case: the second copy's end"
  local left
  left=$(ls -A "$kits" | grep -vxE 'CalKit0[345]\.dat' || true)
  if [ -n "$left" ]; then
    echo "$case: the kit folder holds more than the three kit files: $left"
    exit 1
  fi
  if ! grep -q 'CalKit04\.dat' "$root/$case-second.err"; then
    echo "$case: the second copy did not say that its kit 4 was not saved:"
    cat "$root/$case-second.err"
    exit 1
  fi
  if grep -q 'Autosave\.cfg' "$root/$case-second.err"; then
    echo "$case: the second copy took the autosave for its own:"
    cat "$root/$case-second.err"
    exit 1
  fi
  left=$(ls -A "$XDG_RUNTIME_DIR/tervan" "$second_run/tervan" 2>/dev/null | grep -E "^tervan-emulator-(ecal-)?($first|$second)\.lock$" || true)
  if [ -n "$left" ]; then
    echo "$case: the copies left their lock files in the runtime folder: $left"
    exit 1
  fi
}

run_copies session "$root/session/run"
run_copies sessions "$root/sessions/run-ssh"
echo "both copies ended, in one session and in two; every kit file is as the first copy, the client and the user left it"
