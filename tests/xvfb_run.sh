#!/bin/bash
# Runs a command on a virtual X display of its own:
#   tests/xvfb_run.sh [-a] [-s "server arguments"] command [arguments...]
# The server picks a free display number itself and writes it once it accepts connections
# (-displayfd), so tests side by side never reach for one number and the command starts only
# when the server listens. -a is accepted and changes nothing: the number is always a free one.
#
# The server never resets (-noreset). By default it resets when its last client goes, and drops
# every connection not yet set up at that moment: a test that runs the program twice in one
# process connects again at once, and on a loaded machine its second connection landed in the
# reset, "could not connect to display".
#
# The server admits only the holder of a fresh cookie, kept in a folder of this run.
set -u
server_args="-screen 0 1280x1024x24"
while [ $# -gt 0 ]; do
  case $1 in
    -a) shift ;;
    -s) server_args=$2; shift 2 ;;
    --) shift; break ;;
    *) break ;;
  esac
done
if [ $# -eq 0 ]; then
  echo "usage: $0 [-a] [-s \"server arguments\"] command [arguments...]" >&2
  exit 2
fi
for tool in Xvfb xauth; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed" >&2; exit 1; }
done

dir=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT

cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
# The server reads every cookie of its file whatever display it names; the client's file names
# the display, once it is known.
touch "$dir/server-auth" "$dir/Xauthority"
xauth -q -f "$dir/server-auth" add :0 . "$cookie"
mkfifo "$dir/display"
# shellcheck disable=SC2086  # the server arguments are words
Xvfb -displayfd 3 -nolisten tcp -noreset -auth "$dir/server-auth" $server_args \
  3>"$dir/display" >"$dir/server.log" 2>&1 &
server=$!
# The number comes once the server listens; the pipe ends at once when the server ends first.
# The bound only ends a server that hangs in its start.
number=
read -r -t 120 number <"$dir/display"
if ! [[ $number =~ ^[0-9]+$ ]]; then
  echo "The virtual X server did not start; it said:"
  cat "$dir/server.log"
  exit 1
fi
xauth -q -f "$dir/Xauthority" add ":$number" . "$cookie"
DISPLAY=":$number" XAUTHORITY="$dir/Xauthority" "$@"
code=$?
if [ "$code" -ne 0 ] && [ -s "$dir/server.log" ]; then
  echo "The virtual X server :$number said:"
  cat "$dir/server.log"
fi
exit "$code"
