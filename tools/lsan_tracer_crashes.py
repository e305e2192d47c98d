#!/usr/bin/env python3
"""Reads a CTest log (Testing/Temporary/LastTest.log) and prints, one per line, the failed tests
whose program passed all its tests and then failed only because LeakSanitizer itself crashed
while it stopped the threads for its leak check ("Tracer caught signal"). Exits 1 when any other
test failed: those are real failures and nothing is to be run again."""
import re
import sys


def main(path):
    text = open(path, encoding="utf-8", errors="replace").read()
    tracer_only, other = [], []
    for block in re.split(r"^-{20,}\n\n?(?=\d+/\d+ Testing: )", text, flags=re.M):
        head = re.match(r"\d+/\d+ Testing: (\S+)", block)
        if not head or "\nTest Failed." not in block:
            continue
        name = head.group(1)
        output = block.split("<end of output>")[0]
        crashed = "Tracer caught signal" in output and "LeakSanitizer has encountered a fatal error" in output
        passed = "[  PASSED  ]" in output and "[  FAILED  ]" not in output
        (tracer_only if crashed and passed else other).append(name)
    for name in tracer_only:
        print(name)
    return 1 if other else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
