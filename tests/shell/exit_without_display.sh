#!/usr/bin/env bash
# Runs the program in demonstration mode on a private X server and takes the server away under
# it while the sweep runs. The X11 platform then calls exit(1) from inside the event loop, with
# the link's threads still reading through the demonstration back end; the program must end
# through that exit, not on a signal. The outcome has depended on where the reader was at the
# moment, so the run is repeated. Exit code 77 (skipped) without Xvfb.
set -uo pipefail
program=$1
runs=${2:-5}
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed"; exit 77; }
done
ulimit -c 0
root=$(mktemp -d)
server=""
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  [ -n "$server" ] && kill -KILL "$server" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT

# Waits up to $2 tenths of a second for process $1 to end; false when it still runs.
ended_within() {
  for _ in $(seq 1 "$2"); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  ! kill -0 "$1" 2>/dev/null
}

for run in $(seq 1 "$runs"); do
  dir=$root/$run
  mkdir -p "$dir/home" "$dir/config/tervan" "$dir/run"
  chmod 700 "$dir/run"
  # A free port of its own: on the default one, a copy that another test runs meanwhile holds
  # it, and the start stops at the box that says so.
  printf 'ScpiPort=0\n' >"$dir/config/tervan/tervan.ini"
  # The server picks a free display number itself and tells it through the descriptor. It never
  # resets: a reset when the last client goes drops a connection that is being set up then.
  Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/server.log" &
  server=$!
  # The bound only ends a server that hangs in its start (a crowded machine took over ten seconds).
  for _ in $(seq 1 1200); do
    [ -s "$dir/display" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
  done
  display=$(tr -d '[:space:]' <"$dir/display")
  if [ -z "$display" ]; then
    echo "run $run: the X server did not start"
    cat "$dir/server.log"
    exit 1
  fi
  (cd "$dir/home" && HOME=$dir/home TERVAN_HOME=$dir/home XDG_CONFIG_HOME=$dir/config XDG_RUNTIME_DIR=$dir/run \
    DISPLAY=:$display QT_QPA_PLATFORM=xcb exec "$program" DemoMode) 2>"$dir/program.log" &
  pid=$!
  # The main window's title names the demonstration once the link is up and the sweep starts:
  # the display goes away with the link's threads reading. The bound only ends a program that
  # never gets there (a loaded machine takes seconds).
  if ! DISPLAY=:$display timeout 120 xdotool search --sync --name '[(]Demo Mode[)]' >/dev/null 2>&1; then
    echo "run $run: the program's window never named the demonstration"
    cat "$dir/program.log"
    exit 1
  fi
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "run $run: the program ended (code $?) before its display went away"
    cat "$dir/program.log"
    exit 1
  fi
  kill -TERM "$server"
  wait "$server" 2>/dev/null
  server=""
  if ! ended_within "$pid" 300; then
    echo "run $run: the program still runs 30 s after its display went away"
    exit 1
  fi
  wait "$pid"
  code=$?
  pid=""
  if [ "$code" -ge 128 ]; then
    echo "run $run: the program ended on signal $((code - 128)) after its display went away"
    cat "$dir/program.log"
    exit 1
  fi
  if grep -q "Sanitizer" "$dir/program.log"; then
    echo "run $run: the sanitizer reported an error (exit code $code)"
    cat "$dir/program.log"
    exit 1
  fi
  echo "run $run: exit code $code"
done
echo "every run ended through exit, none on a signal"
