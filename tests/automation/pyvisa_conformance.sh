#!/usr/bin/env bash
# The program started for automation, checked by pyvisa for the conventions of bench
# instruments and for values against numpy; its leaving ends it. Skipped (77) where Debian's
# python3 lacks pyvisa_py.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/pyvisa_program.sh"
/usr/bin/python3 -c 'import numpy' 2>/dev/null || { echo "numpy is not installed"; exit 77; }
start_program "$1"
if ! /usr/bin/python3 "$here/pyvisa_conformance.py" "$port"; then
  echo "the conformance checks failed"
  exit 1
fi
check_end
echo "the conformance checks held"
