#!/usr/bin/python3
"""Reference values of the reference impedance conversion of a one-port reflection, from
scikit-rf: S11 measured against the reference impedance z_from, seen from a port of impedance
z_to (power waves; both impedances real).

Reads from standard input (written by tests/automation/ScpiStaleDataTest.cpp):
    z <z_from> <z_to>
    <re> <im>             one line per point
Writes "point <re> <im>" per point (other lines are the peers' own notes). Exit 77 when scikit-rf or numpy is missing.
"""
import sys

try:
    import numpy as np
    np.complex = complex  # scikit-rf 0.15 still uses the alias numpy dropped
    import skrf
except ImportError:
    sys.exit(77)


def main():
    lines = [l.split() for l in sys.stdin.read().splitlines() if l.strip()]
    assert lines[0][0] == "z"
    z_from, z_to = float(lines[0][1]), float(lines[0][2])
    s = np.array([complex(float(a), float(b)) for a, b in lines[1:]]).reshape(-1, 1, 1)
    converted = skrf.renormalize_s(s, z_from, z_to, s_def="power")
    for v in converted[:, 0, 0]:
        print("point", repr(float(v.real)), repr(float(v.imag)))


main()
