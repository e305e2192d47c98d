#!/usr/bin/env bash
# The program's own writes through links and onto read-only files: the settings file, the
# autosave and kit files kept elsewhere (a dotfiles folder, a shared kit) and linked into the
# program's folders stay links, and their targets take what the program writes; a read-only kit
# file or settings file is not replaced, and the program says so; a link to nothing (a drive
# not mounted) or to a folder is left as it is, whether its kit changed in the run or not.
set -uo pipefail
program=$1
. "$(cd "$(dirname "$0")" && pwd)/program_copies.sh"
home=$TERVAN_HOME
kits=$home/CalKit
dots=$root/dotfiles
shared=$root/shared
mkdir -p "$dots" "$shared" "$home/State" "$kits"
kit() {
  printf '; %s\r\n[CalKit]\r\nName=%s\r\n' "$1" "$1"
  for s in Short Open Load Thru; do printf '[%s]\r\nName=%s\r\n' "$s" "$s"; done
}
fail() {
  echo "$1"
  exit 1
}

mv "$root/config/tervan/tervan.ini" "$dots/tervan.ini"
ln -s "$dots/tervan.ini" "$root/config/tervan/tervan.ini"
# An autosave with a key of this script's own, which the end's autosave no longer holds.
{
  printf '[Network analyzer]\r\nChannelCount=1\r\nLeftOverFromTheScript=1\r\n'
  for section in ViewProperties ScannerModule RangeView{0,1,2,3}{Range,,Measurement0}; do
    printf '[%s]\r\n' "$section"
  done
} >"$dots/Autosave.cfg"
ln -s "$dots/Autosave.cfg" "$home/State/Autosave.cfg"
kit 'Shared kit' >"$shared/kit4.dat"
ln -s "$shared/kit4.dat" "$kits/CalKit04.dat"
kit 'Locked kit' >"$kits/CalKit05.dat"
chmod 0444 "$kits/CalKit05.dat"
cp -p "$kits/CalKit05.dat" "$root/kit5.expected"
ln -s "$root/unmounted/kit6.dat" "$kits/CalKit06.dat"  # left alone unchanged
ln -s "$shared" "$kits/CalKit07.dat"                   # left alone unchanged
ln -s "$root/unmounted/kit8.dat" "$kits/CalKit08.dat"  # changed in the run
ln -s "$shared" "$kits/CalKit09.dat"                   # changed in the run

start_copy run
exec 3<>/dev/tcp/127.0.0.1/"$port"
for n in 4 5 8 9; do
  ask 3 "SENS:CORR:COLL:CKIT:SEL $n"
  ask 3 "SENS:CORR:COLL:CKIT:LAB \"Changed $n\""
done
no_error 3 'renaming kits 4, 5, 8 and 9'
exec 3>&-
end_copy "$pid" run

[ -L "$home/State/Autosave.cfg" ] || fail "the autosave is no longer a link"
text=$(iconv -f UTF-16 -t UTF-8 "$dots/Autosave.cfg" 2>/dev/null | tr -d '\r' || true)
grep -qxF '[Network analyzer]' <<<"$text" || fail "the autosave's target was not written at the end"
grep -q LeftOverFromTheScript <<<"$text" && fail "the autosave's target was not written anew"

[ -L "$kits/CalKit04.dat" ] || fail "kit 4's file is no longer a link"
# Written in its own bytes (8-bit, CR LF), its comment kept.
grep -qaxF $'Name=Changed 4\r' "$shared/kit4.dat" || fail "kit 4's shared file did not take the change"
[ "$(head -n 1 "$shared/kit4.dat")" = $'; Shared kit\r' ] || fail "kit 4's shared file lost its comment"

[ -L "$kits/CalKit05.dat" ] && fail "kit 5's file became a link"
same_bytes "$kits/CalKit05.dat" "$root/kit5.expected" "the read-only kit file"
[ "$(stat -c %a "$kits/CalKit05.dat")" = 444 ] || fail "the read-only kit file is no longer read-only"
grep -q 'CalKit05\.dat.*read-only' "$root/run.err" || fail "the end did not say that kit 5's file is read-only: $(cat "$root/run.err")"

for n in 6 8; do
  [ -L "$kits/CalKit0$n.dat" ] || fail "the link of kit $n to nothing is gone"
  [ -e "$root/unmounted" ] && fail "the link of kit $n led the program to make its target"
done
grep -q 'CalKit08\.dat.*does not exist' "$root/run.err" || fail "the end did not say why kit 8 was not saved: $(cat "$root/run.err")"
for n in 7 9; do
  [ -L "$kits/CalKit0$n.dat" ] || fail "the link of kit $n to a folder is gone"
done
[ "$(ls -A "$shared")" = kit4.dat ] || fail "the shared folder took files: $(ls -A "$shared")"
grep -q 'CalKit09\.dat' "$root/run.err" || fail "the end did not say why kit 9 was not saved"

# The settings file: written through its link, and not at all once read-only.
if ! "$program" /RegServer 2>"$root/reg.err"; then
  fail "registration through the settings file's link failed: $(cat "$root/reg.err")"
fi
[ -L "$root/config/tervan/tervan.ini" ] || fail "the settings file is no longer a link"
grep -qx 'ScpiPort=0' "$dots/tervan.ini" || fail "the settings file lost its line"
grep -q '^AutomationProgID=' "$dots/tervan.ini" || fail "the settings file's target did not take the registration"
chmod 0444 "$dots/tervan.ini"
cp -p "$dots/tervan.ini" "$root/ini.expected"
"$program" /RegServer 2>"$root/reg.err" && fail "registration into a read-only settings file said it worked"
same_bytes "$dots/tervan.ini" "$root/ini.expected" "the read-only settings file"
[ -L "$root/config/tervan/tervan.ini" ] || fail "the read-only settings file's link is gone"
grep -q 'read-only' "$root/reg.err" || fail "the refusal did not say the settings file is read-only: $(cat "$root/reg.err")"
echo "links were written through and kept; read-only files and links to nothing were left and said"
