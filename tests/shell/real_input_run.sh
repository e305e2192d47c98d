#!/usr/bin/env bash
# Runs a test on a virtual X display of its own with a window manager (openbox), so that real X
# input from xdotool reaches the program as a person's mouse and keyboard do: the window manager
# gives the activation on a click and on a new window. Skipped (77) where Xvfb, openbox or
# xdotool is missing. The display number is searched from a number of the test's own, skipping
# numbers whose lock file or socket is still there.
set -u
for tool in Xvfb openbox xdotool; do
  command -v "$tool" >/dev/null 2>&1 || { echo "$tool is not installed"; exit 77; }
done
n=$(( 100 + $(printf '%s' "$*" | cksum | cut -d' ' -f1) % 800 ))
while [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ]; do
  n=$((n + 1))
done
home=$(mktemp -d)
server=
manager=
trap '[ -n "$manager" ] && kill "$manager" 2>/dev/null; [ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$home"' EXIT
Xvfb ":$n" -screen 0 1280x1024x24 -nolisten tcp >"$home/xvfb.log" 2>&1 &
server=$!
export DISPLAY=":$n"
for _ in $(seq 1 200); do
  [ -e "/tmp/.X11-unix/X$n" ] && xdotool getmouselocation >/dev/null 2>&1 && break
  sleep 0.05
done
# openbox with its own empty configuration folder: the defaults, nothing from the machine.
HOME=$home XDG_CONFIG_HOME=$home openbox --sm-disable >"$home/openbox.log" 2>&1 &
manager=$!
# The manager is up once it answers for the desktops.
for _ in $(seq 1 200); do
  xdotool get_num_desktops >/dev/null 2>&1 && break
  sleep 0.05
done
if ! xdotool get_num_desktops >/dev/null 2>&1; then
  echo "openbox did not start on :$n"
  cat "$home/xvfb.log" "$home/openbox.log"
  exit 1
fi
TERVAN_REAL_INPUT=1 "$@"
