#!/usr/bin/env bash
# CPU load of the running program: starts `tervan DemoMode` with a private data root whose
# autosave asks for four channels in four quarters, lets the connect sequence finish and the
# channels sweep, then reads the process's CPU time over 10 s of continuous sweeping and prints
# it as a percentage of one core, with the platform used (xvfb-run when installed, else the
# offscreen platform), split into the main thread (the user interface and the sweep engine's
# handlers) and the other threads (the link's reader and writer, which also carry the emulator;
# under xcb also Qt's event reader). Beside the main thread's CPU it gives how often the main
# thread woke up per second (its voluntary context switches: every return from waiting for
# events), which shows how finely the replies reach it and whether anything polls.
#
#   bench/demo-cpu.sh [path/to/tervan]      (default: build/tervan)
# WARMUP (seconds, default 8): the emulator's rediscovery and the instrument's settling time
# take about 5 s before the first sweep; the measurement starts 3 s after that.
# RUNS (default 3): the program is started this many times; each run is printed, then the
# medians.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-${TERVAN_BUILD_DIR:-$top/build}/tervan}
warmup=${WARMUP:-8}
runs=${RUNS:-3}
window=10
[ -x "$program" ] || { echo "no program at $program (build first, or pass its path)"; exit 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
hz=$(getconf CLK_TCK)

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
# The main thread's own ticks (its task entry; the process entry counts every thread).
ui_ticks() { awk '{ print $14 + $15 }' "/proc/$1/task/$1/stat"; }
# The main thread's voluntary context switches: one for every time it waited and was woken.
ui_wakeups() { awk '/^voluntary_ctxt_switches/ { print $2 }' "/proc/$1/task/$1/status"; }
# Every thread's name and ticks, to give each thread's share (the link's threads carry the
# emulator's lock-step, the main thread the user interface and the sweep engine).
thread_ticks() {
  for t in /proc/"$1"/task/*; do
    printf '%s %s %s\n' "${t##*/}" "$(tr ' ' '_' <"$t/comm")" "$(awk '{ print $14 + $15 }' "$t/stat")"
  done 2>/dev/null
}

# One run: prints its lines and appends "total main wakeups" to $root/results.
measure() {
  local home=$root/run$1
  mkdir -p "$home/home/State" "$home/config" "$home/run"
  chmod 700 "$home/run"
  printf '[Network analyzer]\r\nChannelLayout=5\r\nChannelCount=4\r\n' >"$home/home/State/Autosave.cfg"
  # The other sections every state holds; a state without them is refused as damaged, and the
  # program would then wait in the message about it instead of sweeping.
  for section in ViewProperties ScannerModule RangeView{0,1,2,3}{Range,,Measurement0}; do
    printf '[%s]\r\n' "$section" >>"$home/home/State/Autosave.cfg"
  done
  export TERVAN_HOME=$home/home XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run
  local platform runner pid=
  if command -v xvfb-run >/dev/null 2>&1; then
    platform="xcb under xvfb-run"
    xvfb-run -a -s '-screen 0 1280x800x24' "$program" DemoMode >/dev/null 2>&1 &
    runner=$!
    # xvfb-run starts the program once its X server is up, which on a loaded machine takes a
    # while: the program is the runner's child of that name. The name, not the command line:
    # until the child has become the program, it is a shell whose command line names it too.
    for _ in $(seq 100); do
      pid=$(pgrep -n -x -P "$runner" "$(basename "$program" | cut -c1-15)" || true)
      [ -n "$pid" ] && break
      sleep 0.1
    done
  else
    platform="offscreen"
    QT_QPA_PLATFORM=offscreen "$program" DemoMode >/dev/null 2>&1 &
    runner=$!
  fi
  [ -n "$pid" ] || pid=$runner

  sleep "$warmup"
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "the program ended early"
    return 1
  fi
  local threads0 threads1 t0 t1 u0 u1 w0 w1 start end
  threads0=$(thread_ticks "$pid")
  t0=$(cpu_ticks "$pid")
  u0=$(ui_ticks "$pid")
  w0=$(ui_wakeups "$pid")
  start=$(date +%s.%N)
  sleep "$window"
  t1=$(cpu_ticks "$pid")
  u1=$(ui_ticks "$pid")
  w1=$(ui_wakeups "$pid")
  threads1=$(thread_ticks "$pid")
  end=$(date +%s.%N)
  kill -TERM "$pid"
  wait "$runner"
  awk -v a="$t0" -v b="$t1" -v ua="$u0" -v ub="$u1" -v wa="$w0" -v wb="$w1" -v hz="$hz" -v s="$start" -v e="$end" \
    -v p="$platform" -v out="$root/results" \
    'BEGIN { d = (e - s) * hz
             total = 100 * (b - a) / d; main = 100 * (ub - ua) / d; wakes = (wb - wa) / (e - s)
             printf "demo-cpu: %.1f %% of one core over %.1f s of sweeping four channels (%s)\n", total, e - s, p
             printf "demo-cpu: main thread (user interface, sweep handlers) %.1f %%, %.0f wake-ups per second; other threads %.1f %%\n", main, wakes, total - main
             printf "%f %f %f\n", total, main, wakes >> out }'
  awk -v hz="$hz" -v s="$start" -v e="$end" -v main="$pid" 'NR == FNR { before[$1] = $3; next }
    { d = (e - s) * hz; share = 100 * ($3 - before[$1]) / d
      if (share >= 0.05) printf "demo-cpu: thread %s (%s%s) %.1f %%\n", $1, $2, $1 == main ? ", main" : "", share }' \
    <(printf '%s\n' "$threads0") <(printf '%s\n' "$threads1")
}

for ((run = 1; run <= runs; ++run)); do
  [ "$runs" -gt 1 ] && echo "demo-cpu: run $run of $runs"
  measure "$run" || exit 1
done
if [ "$runs" -gt 1 ]; then
  median() { sort -g | awk '{ v[NR] = $1 } END { print NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
  total=$(awk '{ print $1 }' "$root/results" | median)
  main=$(awk '{ print $2 }' "$root/results" | median)
  wakes=$(awk '{ print $3 }' "$root/results" | median)
  printf 'demo-cpu: median of %d runs: %.1f %% of one core; main thread %.1f %%, %.0f wake-ups per second\n' \
    "$runs" "$total" "$main" "$wakes"
fi
