# Sourced by the tests that run the program itself ("/Automation", demonstration mode,
# offscreen) on a private data folder, settings folder and runtime folder, driven by clients on
# TCP from bash. The caller sets program to the program's path first.
root=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill -KILL "$p" 2>/dev/null; done; rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/config/tervan" "$root/run"
chmod 700 "$root/run"
export TERVAN_HOME=$root/home XDG_CONFIG_HOME=$root/config XDG_RUNTIME_DIR=$root/run QT_QPA_PLATFORM=offscreen
# A free port for every copy: each says which on its standard error.
printf 'ScpiPort=0\n' >"$root/config/tervan/tervan.ini"

# start_copy NAME: starts a copy with its standard error in $root/NAME.err; sets pid and port
# once it listens.
start_copy() {
  # The clients' connections stay this script's: a copy that held one would keep it open.
  "$program" DemoMode /Automation 2>"$root/$1.err" 3>&- 4>&- 5>&- &
  pid=$!
  pids+=("$pid")
  port=
  for _ in $(seq 1 1200); do
    port=$(sed -n 's/^SCPI server listening on 127\.0\.0\.1:\([0-9]*\)$/\1/p' "$root/$1.err" | head -n 1)
    [ -n "$port" ] && return 0
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "copy $1 never listened:"
  cat "$root/$1.err"
  exit 1
}

# ask FD LINE: sends the line on connection FD; for a query (ending in '?') prints its reply.
ask() {
  printf '%s\n' "$2" >&"$1"
  case "$2" in
    *\?)
      local reply
      if ! IFS= read -r -t 60 reply <&"$1"; then
        echo "no reply to $2"
        exit 1
      fi
      printf '%s\n' "${reply%$'\r'}"
      ;;
  esac
}

# no_error FD WHAT: the connection's error queue is empty after WHAT.
no_error() {
  local reply
  reply=$(ask "$1" 'SYST:ERR?')
  if [ "$reply" != '0,"No error"' ]; then
    echo "$2: $reply"
    exit 1
  fi
}

# end_copy PID NAME: the copy, its last client gone, ends by itself with exit code 0.
end_copy() {
  for _ in $(seq 1 300); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$1" 2>/dev/null; then
    echo "copy $2 still runs 30 s after its last client left"
    exit 1
  fi
  wait "$1"
  local code=$?
  if [ "$code" -ne 0 ]; then
    echo "copy $2 ended with exit code $code:"
    cat "$root/$2.err"
    exit 1
  fi
}

# same_bytes FILE EXPECTED WHAT: FILE holds exactly the bytes of the file EXPECTED.
same_bytes() {
  if ! cmp -s "$1" "$2"; then
    echo "$3: ${1#"$root/"} is not as it was"
    exit 1
  fi
}
