#!/usr/bin/env bash
# Every test on a virtual X display, round after round, with four processor-bound loops at a lower
# priority on the same two cores, as a build running beside the tests on a two-core machine:
#   tools/screen_tests_under_load.sh [build folder] [rounds] [cores]
# (defaults: build, 20, 6,7). Ends with the count of rounds passed; fails unless all passed. The
# log of each round is kept in the build folder's Testing/under-load-<round>.log.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$top/build}" && pwd)
rounds=${2:-20}
cores=${3:-6,7}
cd "$build"
# The tests that start a display carry the label "display".
names=$(ctest -N -L '^display$' | sed -n 's/^ *Test *#[0-9]*: //p')
[ -n "$names" ] || { echo "no test starts a display in $build"; exit 1; }
pattern="^($(paste -sd'|' <<<"$names"))\$"
echo "$(wc -l <<<"$names") tests: $pattern"

loops=()
for _ in 1 2 3 4; do
  taskset -c "$cores" nice -n 10 sh -c 'while :; do :; done' &
  loops+=($!)
done
trap 'kill "${loops[@]}" 2>/dev/null' EXIT

passed=0
mkdir -p Testing
for round in $(seq 1 "$rounds"); do
  log=Testing/under-load-$round.log
  if QT_QPA_PLATFORM=offscreen taskset -c "$cores" ctest -R "$pattern" -j2 --output-on-failure >"$log" 2>&1; then
    passed=$((passed + 1))
    echo "round $round: passed ($(grep -o 'Total Test time (real) = *[0-9.]* sec' "$log" | grep -o '[0-9.]* sec'))"
  else
    echo "round $round: FAILED: $(grep -E '^\s*[0-9]+ - ' "$log" | sed 's/^\s*//' | paste -sd',')"
  fi
done
echo "$passed of $rounds rounds passed"
[ "$passed" -eq "$rounds" ]
