#!/usr/bin/env bash
# Two copies of the program on one data folder, each driven by a client of its own. The first
# changes kit 4 and saves it at its end; the second changed kit 4 too, meanwhile, and a client of
# it copies a kit file in at position 5. When the second ends after the first, every kit file is
# as the first copy, the client and the user left it: the first copy's kit, the client's copy and
# a kit file the user wrote by hand (with a note of theirs), which neither copy changed, byte for
# byte. The second copy's own change to kit 4 is not saved, and it says so.
set -uo pipefail
program=$1
. "$(cd "$(dirname "$0")" && pwd)/program_copies.sh"
kits=$TERVAN_HOME/CalKit
mkdir -p "$kits"
kit() {
  printf '; %s\r\n[CalKit]\r\nName=%s\r\n' "$1" "$2"
  for s in Short Open Load Thru; do printf '[%s]\r\nName=%s of mine\r\n' "$s" "$s"; done
}
kit 'my notes on this kit' 'Hand kit' >"$kits/CalKit03.dat"
kit 'a kit from the shared folder' 'Shared kit' >"$TERVAN_HOME/shared.dat"
cp "$kits/CalKit03.dat" "$root/hand.dat"

start_copy first
first=$pid
exec 3<>/dev/tcp/127.0.0.1/"$port"
start_copy second
second=$pid
exec 4<>/dev/tcp/127.0.0.1/"$port"

ask 3 'SENS:CORR:COLL:CKIT:SEL 4'
ask 3 'SENS:CORR:COLL:CKIT:LAB "First copy"'
no_error 3 'the first copy renaming kit 4'
ask 4 'SENS:CORR:COLL:CKIT:SEL 4'
ask 4 'SENS:CORR:COLL:CKIT:LAB "Second copy"'
ask 4 'MMEM:COPY "shared.dat","CalKit/CalKit05.dat"'
no_error 4 'the second copy renaming kit 4 and copying a kit in'
same_bytes "$kits/CalKit05.dat" "$TERVAN_HOME/shared.dat" 'the copy'

exec 3>&-
end_copy "$first" first
if ! iconv -f UTF-16 -t UTF-8 "$kits/CalKit04.dat" 2>/dev/null | tr -d '\r' | grep -qxF 'Name=First copy'; then
  echo "the first copy did not save kit 4 at its end"
  exit 1
fi
cp "$kits/CalKit04.dat" "$root/first.dat"

exec 4>&-
end_copy "$second" second
same_bytes "$kits/CalKit04.dat" "$root/first.dat" "the second copy's end"
same_bytes "$kits/CalKit05.dat" "$TERVAN_HOME/shared.dat" "the second copy's end"
same_bytes "$kits/CalKit03.dat" "$root/hand.dat" "the second copy's end"
left=$(ls -A "$kits" | grep -vxE 'CalKit0[345]\.dat' || true)
if [ -n "$left" ]; then
  echo "the kit folder holds more than the three kit files: $left"
  exit 1
fi
if ! grep -q 'CalKit04\.dat' "$root/second.err"; then
  echo "the second copy did not say that its kit 4 was not saved:"
  cat "$root/second.err"
  exit 1
fi
echo "both copies ended; every kit file is as the first copy, the client and the user left it"
