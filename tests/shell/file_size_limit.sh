#!/usr/bin/env bash
# FileSizeLimitFailsTheWriteNotTheProgram: the program runs under a limit on the size of the
# files it writes (ulimit -f), with the signal the system sends at the limit in its default state
# (which ends a process). A client stores a state larger than the limit: the client is told the
# write failed, nothing of it is left behind, and the program goes on answering.
set -uo pipefail
program=$1
. "$(cd "$(dirname "$0")" && pwd)/program_copies.sh"

# 16 KiB: the settings file and the lock fit, a stored state of the demonstration does not. The
# signal's default comes back even where the test's own parent ignores it.
real=$program
program=$root/limited
printf '#!/usr/bin/env bash\nulimit -f 16 && exec env --default-signal=XFSZ "%s" "$@"\n' "$real" >"$program"
chmod +x "$program"
start_copy limited

exec 3<>"/dev/tcp/127.0.0.1/$port"
ask 3 'MMEM:STOR:STAT "big"'
reply=$(ask 3 'SYST:ERR?')
status=0
case "$reply" in
  *"File too large"*) ;;
  *)
    echo "the store over the limit was not said to the client as too large: '$reply'"
    status=1
    ;;
esac
if ! kill -0 "$pid" 2>/dev/null; then
  wait "$pid"
  echo "the program is gone (exit status $?)"
  cat "$root/limited.err"
  exit 1
fi
ask 3 '*IDN?' >/dev/null
if ls -A "$root/home/State" 2>/dev/null | grep -q .; then
  echo "the failed store left files behind:"
  ls -la "$root/home/State"
  status=1
fi
exec 3>&-
if [ "$status" -ne 0 ]; then
  cat "$root/limited.err"
  exit 1
fi
echo "the write over the file size limit failed, was said, and the program went on"
