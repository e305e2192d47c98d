#!/usr/bin/env bash
# Makes docs/main-window.png, the README's picture: the program in demonstration mode (English,
# private folders, on a virtual X display of 1280x800) is set up over SCPI and saves the picture
# of its channel area with its own picture function (MMEM:STOR:IMAG, into its Image folder),
# which is copied here.
# The program is built first when it is missing; another one can be given as the argument.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${TERVAN_BUILD_DIR:-$top/build}
program=${1:-$build/tervan}
if [ ! -x "$program" ]; then
  TERVAN_TARGETS=tervan "$top/scripts/build"
fi
root=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/config/tervan" "$root/run"
chmod 700 "$root/run"
printf 'ScpiPort=0\n' >"$root/config/tervan/tervan.ini"
# A state to start from that gives the window the size of a laptop's screen.
mkdir -p "$root/home/State"
printf '[Network analyzer]\r\nLeft=0\r\nTop=0\r\nWidth=1200\r\nHeight=760\r\n' >"$root/home/State/Autosave.cfg"
export TERVAN_HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_RUNTIME_DIR=$root/run
unset QT_QPA_PLATFORM
xvfb-run -a -s "-screen 0 1280x800x24" "$program" DemoMode English 2>"$root/stderr" &
pid=$!
port=
for _ in $(seq 1 600); do
  port=$(sed -n 's/^SCPI server listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$root/stderr" | head -n 1)
  [ -n "$port" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$port" ] || { cat "$root/stderr"; echo "the program did not start its SCPI server" >&2; exit 1; }

/usr/bin/python3 - "$port" <<'EOF'
import socket, sys, time

s = socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=120)
f = s.makefile("rw", newline="\n")


def ask(line):
    f.write(line + "\n")
    f.flush()
    return f.readline().strip()


def send(command):
    error = ask(command + ";:SYST:ERR?")
    if not error.startswith("0,"):
        sys.exit("%s: %s" % (command, error))


# The emulator connected and sweeping first.
deadline = time.time() + 60
while ask("READy?") != "1" or ask("TRIG:SEQ:STAT?") != "MEAS":
    if time.time() > deadline:
        sys.exit("the emulator never started sweeping")
    time.sleep(0.05)
# Two channels side by side: the reflection in dB with two markers, and the Smith chart.
for command in ["TRIG:SEQ:SOUR BUS", "INIT:CONT ON", "DISP:SPL 2", "CALC1:SEL:FORM MLOG", "CALC1:SEL:MARK1:STAT ON",
                "CALC1:SEL:MARK2:STAT ON", "CALC1:SEL:MARK1:X 2e9", "CALC1:SEL:MARK2:X 9e9", "CALC2:SEL:FORM SMIT", "DISP:WIND2:TRAC1:Y:SCAL:PDIV 0.1",
                "CALC2:SEL:MARK1:STAT ON", "CALC2:SEL:MARK1:X 2e9"]:
    send(command)
# One whole sweep with these settings, started once the sweep waits for it.
deadline = time.time() + 60
while ask("TRIG:SEQ:STAT?") != "WAIT":
    if time.time() > deadline:
        sys.exit("the sweep never waited for the trigger: " + ask("TRIG:SEQ:STAT?"))
    time.sleep(0.05)
send("TRIG:SEQ:SING")
send('MMEM:STOR:IMAG "main-window.png"')
s.close()
EOF

cp "$root/home/Image/main-window.png" "$top/docs/main-window.png"
# The program itself, under xvfb-run, ends as at a session's end.
kill -TERM "$(pgrep -n -f -P "$pid" "$program" || echo "$pid")"
wait "$pid"
pid=
echo "made docs/main-window.png"
