#!/usr/bin/env bash
# FullDiskAtTheEndNeitherHoldsNorHides: the program runs offscreen in demonstration mode on a
# data folder that is a small file system of its own; a client edits a kit, the file system
# fills up, and SIGTERM comes. The end writes nothing (the autosave, the edited kit), so it must
# say so without waiting for anyone: the program ends within seconds, standard error names
# every file not written, the settings file keeps their names for the next start, the old
# autosave is still there byte for byte and no file of the failed writes is left behind.
#
# The small file system is a tmpfs in a mount namespace of the test's own (as root, or through a
# user namespace); where neither can be had the test is skipped (exit code 77).
set -uo pipefail
program=$1
if [ -z "${TERVAN_FULL_DISK_NAMESPACE:-}" ]; then
  export TERVAN_FULL_DISK_NAMESPACE=1
  if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then exec unshare -m "$0" "$@"; fi
  if unshare -r -m true 2>/dev/null; then exec unshare -r -m "$0" "$@"; fi
  echo "no mount namespace of its own (neither root nor user namespaces): skipped"
  exit 77
fi

root=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  umount "$root/home" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
mkdir -p "$root/home" "$root/config/tervan" "$root/run"
chmod 700 "$root/run"
if ! mount -t tmpfs -o size=8m tmpfs "$root/home"; then
  echo "no small file system can be mounted here: skipped"
  exit 77
fi
export TERVAN_HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_RUNTIME_DIR=$root/run QT_QPA_PLATFORM=offscreen
# A free port of its own: the default one may be held by a copy another test runs.
printf 'ScpiPort=0\n' >"$root/config/tervan/tervan.ini"
# An autosave turns the autosave on; the end would write it anew.
mkdir -p "$root/home/State"
autosave=$root/home/State/Autosave.cfg
printf '[Network analyzer]\r\nChannelCount=1\r\nLeftOverFromTheScript=1\r\n' >"$autosave"
for section in ViewProperties ScannerModule RangeView{0,1,2,3}{Range,,Measurement0}; do
  printf '[%s]\r\n' "$section" >>"$autosave"
done
cp "$autosave" "$root/autosave.before"

"$program" DemoMode 2>"$root/stderr" &
pid=$!
port=
for _ in $(seq 1 600); do
  port=$(sed -n 's/^SCPI server listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$root/stderr" | head -n 1)
  [ -n "$port" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "no listening line on standard error:"
  cat "$root/stderr"
  exit 1
fi
# The delayed start has read the autosave once the data folder's lock is taken.
for _ in $(seq 1 600); do
  [ -e "$root/home/.tervan-lock" ] && break
  sleep 0.1
done

# The client's edit of the third kit: its file is written at the end.
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'SENS:CORR:COLL:CKIT:SEL 3;:SENS:CORR:COLL:CKIT:STAN2:C0 41.5;*OPC?\n' >&3
reply=
read -r -t 60 reply <&3
if [ "${reply%$'\r'}" != "1" ]; then
  echo "the kit edit was not answered: '$reply'"
  cat "$root/stderr"
  exit 1
fi
exec 3>&-

# The data folder's file system fills up.
cat /dev/zero >"$root/home/filler" 2>/dev/null
find "$root/home" -type f | sort >"$root/files.before"

kill -TERM "$pid"
ended=
for _ in $(seq 1 150); do
  if ! kill -0 "$pid" 2>/dev/null; then
    ended=1
    break
  fi
  sleep 0.1
done
if [ -z "$ended" ]; then
  echo "the program still runs 15 s after SIGTERM on a full disk"
  cat "$root/stderr"
  exit 1
fi
wait "$pid"
code=$?
pid=
if [ "$code" -ge 128 ]; then
  echo "the program ended on signal $((code - 128))"
  cat "$root/stderr"
  exit 1
fi

status=0
kit=$root/home/CalKit/CalKit03.dat
for file in "$autosave" "$kit"; do
  if ! grep -qF "not written: $file" "$root/stderr"; then
    echo "standard error does not name $file"
    status=1
  fi
  if ! grep -qxF "$file" <(sed -n 's/^NotWrittenAtEnd[0-9]*=//p' "$root/config/tervan/tervan.ini"); then
    echo "the settings file does not keep $file for the next start"
    status=1
  fi
done
if ! cmp -s "$autosave" "$root/autosave.before"; then
  echo "the autosave on disk is no longer the one of before"
  status=1
fi
find "$root/home" -type f | sort >"$root/files.after"
if ! cmp -s "$root/files.before" "$root/files.after"; then
  echo "the failed writes left files behind:"
  diff "$root/files.before" "$root/files.after"
  status=1
fi
if [ "$status" -ne 0 ]; then
  echo "--- standard error:"
  cat "$root/stderr"
  echo "--- tervan.ini:"
  cat "$root/config/tervan/tervan.ini"
  exit 1
fi
echo "the end on a full disk took seconds and named every file not written"
