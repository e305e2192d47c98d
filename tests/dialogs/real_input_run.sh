#!/usr/bin/env bash
# Runs a test on a virtual X display of its own with a window manager (openbox), so that real X
# input from xdotool reaches the program as a person's mouse and keyboard do: the window manager
# frames, places and activates the windows as on a desktop. Skipped (77) where Xvfb, openbox or
# xdotool is missing. The server picks a free display number itself and tells it once it
# listens, so tests running side by side never reach for the same number.
# The server never resets (-noreset): by default it resets when its last client goes, and the
# look for the window manager is such a client. The manager connecting in that reset was
# refused ("Failed to open the display") on a loaded machine.
set -u
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed"; exit 77; }
done
home=$(mktemp -d)
server=
manager=
cleanup() {
  [ -n "$manager" ] && kill "$manager" 2>/dev/null && wait "$manager" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset -r 3>"$home/display" >"$home/xvfb.log" 2>&1 &
server=$!
# The bounds only end a server or manager that hangs in its start: on a crowded machine (two
# test runs, other X servers, busy loops) a start took longer than ten seconds.
for _ in $(seq 1 2400); do
  [ -s "$home/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.05
done
if [ ! -s "$home/display" ]; then
  echo "Xvfb did not start"
  cat "$home/xvfb.log"
  exit 1
fi
export DISPLAY=":$(tr -d '[:space:]' <"$home/display")"
# openbox with its own empty configuration folder: the defaults, nothing from the machine.
HOME=$home XDG_CONFIG_HOME=$home openbox --sm-disable >"$home/openbox.log" 2>&1 &
manager=$!
# The manager is up once it answers for the desktops.
for _ in $(seq 1 2400); do
  xdotool get_num_desktops >/dev/null 2>&1 && break
  kill -0 "$manager" 2>/dev/null || break
  sleep 0.05
done
if ! xdotool get_num_desktops >/dev/null 2>&1; then
  echo "openbox did not start on $DISPLAY"
  cat "$home/xvfb.log" "$home/openbox.log"
  exit 1
fi
# A test may stop the manager a moment (its process id) to hold back a click as a busy machine does.
TERVAN_WINDOW_MANAGER_PID=$manager TERVAN_REAL_INPUT=1 "$@"
