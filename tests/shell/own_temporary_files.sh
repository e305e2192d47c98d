#!/usr/bin/env bash
# The start of the program removes the temporary files that a run killed half way left, at any
# depth of the data folder, and nothing else: files of the user's whose names merely look alike
# (in the data folder and folders down), a copy a client made under such a name, and whatever a
# link leads to outside the data folder survive a restart byte for byte.
set -uo pipefail
program=$1
. "$(cd "$(dirname "$0")" && pwd)/program_copies.sh"
home=$TERVAN_HOME
printf 'a state of mine\r\n' >"$home/x.cfg"
# Real data, not holes: the copy takes a piece at a time, long enough to be caught half way.
head -c $((256 << 20)) /dev/urandom >"$home/big.bin"

start_copy run
# The data folder's lock file is there before the listing below is taken.
for _ in $(seq 1 600); do
  [ -e "$home/.tervan-lock" ] && break
  sleep 0.1
done
exec 3<>/dev/tcp/127.0.0.1/"$port"
ask 3 'MMEM:COPY "x.cfg","keep.cfg.tmp-backup"'
no_error 3 'the copy to keep.cfg.tmp-backup'
same_bytes "$home/keep.cfg.tmp-backup" "$home/x.cfg" 'the copy'

# A run killed while it copies: its temporary file, whatever its name, is the one new entry.
# The copy runs on a thread of its own and may end between the look and the kill: the run is
# stopped first, and a copy found whole is made again.
before=$(ls -A "$home")
leftover=
for _ in $(seq 1 10); do
  ask 3 'MMEM:COPY "big.bin","big copy.bin"'
  leftover=
  for _ in $(seq 1 20000); do
    leftover=$(comm -13 <(printf '%s\n' "$before") <(ls -A "$home") | head -n 1)
    [ -n "$leftover" ] && break
  done
  kill -STOP "$pid"
  [ -n "$leftover" ] && [ -f "$home/$leftover" ] && [ "$leftover" != "big copy.bin" ] && break
  kill -CONT "$pid"
  no_error 3 'the copy of big.bin'
  rm -f "$home/big copy.bin"
done
kill -KILL "$pid"
wait "$pid" 2>/dev/null
exec 3>&-
if [ -z "$leftover" ] || [ ! -f "$home/$leftover" ] || [ "$leftover" = "big copy.bin" ]; then
  echo "the killed copy left no temporary file to remove (found: '$leftover')"
  exit 1
fi

# Files of the user's, older than the next start as every earlier file is.
mkdir -p "$home/State"
kept=("$home/notes.tmp-backup" "$home/data.tmp-A1b2C3" "$home/State/notes.tmp-backup" "$home/State/data.tmp-A1b2C3"
      "$home/keep.cfg.tmp-backup")
deep=$home/State/a/b/c/d/e/f
mkdir -p "$deep"
kept+=("$deep/notes.tmp-backup" "$deep/data.tmp-A1b2C3")
# Beside the data folder, reached through links from inside it: a folder and a file that have
# the temporary form's name, which the start must not take.
outside=$root/outside
mkdir -p "$outside/sub"
kept+=("$outside/.tervan-tmp-theirs.cfg.Ab12Cd" "$outside/sub/.tervan-tmp-theirs.cfg.Ab12Cd"
       "$outside/.tervan-tmp-target.cfg.Zz9Yx8")
ln -s "$outside" "$home/State/a/linked"
ln -s "$outside/.tervan-tmp-target.cfg.Zz9Yx8" "$deep/.tervan-tmp-link.cfg.Qq1Ww2"
for f in "${kept[@]}"; do
  [ -f "$f" ] || printf 'mine: %s\n' "${f##*/}" >"$f"
  cp "$f" "$f.expected"
done
# What runs killed half way left two and seven folders down, the latter a folder of its own.
swept=("$home/State/Deep/.tervan-tmp-Autosave.cfg.k3J9q0" "$deep/.tervan-tmp-CalKit04.dat.Xy12Ab")
mkdir -p "$home/State/Deep"
for f in "${swept[@]}"; do printf 'half a file' >"$f"; done
sleep 1

start_copy restart
exec 3<>/dev/tcp/127.0.0.1/"$port"
ask 3 '*OPC?' >/dev/null
exec 3>&-
end_copy "$pid" restart
for f in "${kept[@]}"; do
  if [ ! -f "$f" ]; then
    echo "the start removed ${f#"$home/"}"
    exit 1
  fi
  same_bytes "$f" "$f.expected" 'the restart'
done
if [ -e "$home/$leftover" ]; then
  echo "the start left the killed run's temporary file $leftover"
  exit 1
fi
for f in "${swept[@]}"; do
  if [ -e "$f" ]; then
    echo "the start left the temporary file ${f#"$home/"}"
    exit 1
  fi
done
if [ ! -L "$deep/.tervan-tmp-link.cfg.Qq1Ww2" ] || [ ! -L "$home/State/a/linked" ]; then
  echo "the start removed a link"
  exit 1
fi
echo "the start removed the killed runs' temporary files at every depth and nothing of the user's"
