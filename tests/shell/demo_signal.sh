#!/usr/bin/env bash
# Starts the program in demonstration mode with a private data root, sends SIGTERM a few
# seconds after its start and expects a clean end: exit code 0 and no temporary file left in the data root.
# On a virtual X display of its own (tests/xvfb_run.sh) where Xvfb is installed, else on the
# offscreen platform.
set -uo pipefail
program=$1
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/config/tervan" "$root/run"
chmod 700 "$root/run"
export TERVAN_HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_RUNTIME_DIR=$root/run
# A free port of its own: on the default one, a copy that another test runs meanwhile holds it,
# and the start stops at the box that says so.
printf 'ScpiPort=0\n' >"$root/config/tervan/tervan.ini"
# An autosave that asks for four channels in four quarters (and turns the autosave on); its
# extra key must be gone once the program has written the file anew.
mkdir -p "$root/home/State"
autosave=$root/home/State/Autosave.cfg
printf '[Network analyzer]\r\nChannelLayout=5\r\nChannelCount=4\r\nLeftOverFromTheScript=1\r\n' >"$autosave"
# The other sections every state holds; a state without them is refused as damaged.
for section in ViewProperties ScannerModule RangeView{0,1,2,3}{Range,,Measurement0}; do
  printf '[%s]\r\n' "$section" >>"$autosave"
done
if command -v Xvfb >/dev/null 2>&1 && command -v xauth >/dev/null 2>&1; then
  # The test runs take the offscreen platform by default; this one is on the display.
  QT_QPA_PLATFORM=xcb "$(dirname "$0")/../xvfb_run.sh" -s '-screen 0 1280x800x24' "$program" DemoMode &
else
  QT_QPA_PLATFORM=offscreen "$program" DemoMode &
fi
runner=$!
# The delayed start takes the data folder's lock (a file of its own in the data folder); by then
# the signal handlers are in place. A loaded machine may take long to get there.
for _ in $(seq 1 1200); do
  [ -e "$root/home/.tervan-lock" ] && break
  kill -0 "$runner" 2>/dev/null || break
  sleep 0.1
done
# The program itself (the display wrapper's child when it runs under it).
pid=$(pgrep -n -f -P "$runner" "$program" || true)
[ -n "$pid" ] || pid=$runner
# The signal comes while the demonstration sweeps: once the main window's title names it (the
# link is up). On a display the title is read from the window system, with the display and the
# cookie the program got from the wrapper; offscreen there is no window to ask, and the link
# comes up within a few seconds of the lock.
display=$(tr '\0' '\n' </proc/"$pid"/environ 2>/dev/null | sed -n 's/^DISPLAY=//p')
if [ -n "$display" ] && command -v xdotool >/dev/null 2>&1; then
  xauthority=$(tr '\0' '\n' </proc/"$pid"/environ | sed -n 's/^XAUTHORITY=//p')
  if ! DISPLAY=$display XAUTHORITY=$xauthority timeout 120 \
      xdotool search --sync --name '[(]Demo Mode[)]' >/dev/null 2>&1; then
    echo "the program's window never named the demonstration"
    kill -KILL "$pid" 2>/dev/null
    exit 1
  fi
else
  sleep 3
fi
kill -TERM "$pid"
wait "$runner"
code=$?
if [ "$code" -ne 0 ]; then
  echo "exit code $code after SIGTERM"
  exit 1
fi
left=$(find "$TERVAN_HOME" -name '.tervan-tmp-*' | head -n 1)
if [ -n "$left" ]; then
  echo "temporary file left: $left"
  exit 1
fi
text=$(iconv -f UTF-16 -t UTF-8 "$autosave" 2>/dev/null | tr -d '\r' || true)
for want in '[Network analyzer]' 'ChannelLayout=5' 'ChannelCount=4'; do
  if ! grep -qxF "$want" <<<"$text"; then
    echo "the autosave written at the end lacks $want"
    exit 1
  fi
done
if grep -q LeftOverFromTheScript <<<"$text"; then
  echo "the autosave was not written anew"
  exit 1
fi
echo "clean end after SIGTERM"
