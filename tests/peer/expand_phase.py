#!/usr/bin/python3
"""Reference of Expand Phase from numpy: the phase of the points with data, unwrapped from the
first of them on, in degrees.

Reads from standard input (written by tests/automation/ScpiValuesFromEveryPointTest.cpp) one
line "<re> <im>" per point with data, in stimulus order, and prints one value per line. Exit 77
when numpy is missing.
"""
import sys

try:
    import numpy as np
except ImportError:
    sys.exit(77)


def main():
    z = []
    for line in sys.stdin:
        words = line.split()
        if len(words) == 2:
            z.append(complex(float(words[0]), float(words[1])))
    for v in np.degrees(np.unwrap(np.angle(np.array(z)))):
        print(repr(float(v)))


if __name__ == "__main__":
    main()
