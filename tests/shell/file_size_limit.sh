#!/usr/bin/env bash
# FileSizeLimitFailsTheWriteNotTheProgram: the program runs offscreen in demonstration mode under
# a limit on the size of the files it writes (ulimit -f), with the signal the system sends at the
# limit in its default state (which ends a process). A client stores a state larger than the
# limit: the client is told the write failed, nothing of it is left behind, and the program goes
# on answering.
set -uo pipefail
program=$1
root=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT
mkdir -p "$root/home" "$root/config/tervan" "$root/run"
chmod 700 "$root/run"
export TERVAN_HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_RUNTIME_DIR=$root/run QT_QPA_PLATFORM=offscreen
# A free port of its own: the default one may be held by a copy another test runs.
printf 'ScpiPort=0\n' >"$root/config/tervan/tervan.ini"

# 16 KiB: the settings file and the lock fit, a stored state of the demonstration does not. The
# signal's default comes back even where the test's own parent ignores it.
(ulimit -f 16 && exec env --default-signal=XFSZ "$program" DemoMode English) 2>"$root/stderr" &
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

exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'MMEM:STOR:STAT "big";:SYST:ERR?\n' >&3
reply=
read -r -t 60 reply <&3
reply=${reply%$'\r'}
status=0
case "$reply" in
  *"File too large"*) ;;
  *)
    echo "the store over the limit was not said to the client as too large: '$reply'"
    status=1
    ;;
esac
printf '*IDN?\n' >&3
idn=
read -r -t 60 idn <&3
if [ -z "$idn" ]; then
  echo "no answer to *IDN? after the failed store"
  status=1
fi
exec 3>&-
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"
  echo "the program is gone (exit status $?)"
  status=1
fi
if ls -A "$root/home/State" 2>/dev/null | grep -q .; then
  echo "the failed store left files behind:"
  ls -la "$root/home/State"
  status=1
fi
if [ "$status" -ne 0 ]; then
  echo "--- standard error:"
  cat "$root/stderr"
  exit 1
fi
echo "the write over the file size limit failed, was said, and the program went on"
