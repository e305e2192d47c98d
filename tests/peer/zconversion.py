#!/usr/bin/python3
"""Reference values of the reference impedance conversion of a one-port reflection, from
scikit-rf: S11 measured against the reference impedance z_from, seen from a port of impedance
z_to (power waves; both impedances real).

Or the one-port reflection seen through a fixture two-port removed from port 1 (de-embedding),
the fixture given against z_from and moved to the reference z_to first.

Reads from standard input (written by tests/automation/ScpiStaleDataTest.cpp):
    z <z_from> <z_to>
    <re> <im>             one line per point
or
    deembed <z_from> <z_to> <s11 re> <s11 im> <s21 re> <s21 im> <s12 re> <s12 im> <s22 re> <s22 im>
    <re> <im>             one line per point, measured against z_to
or
    chain <z_file> <z_ref> <z_conv>
    deembed <s11 re> <s11 im> <s21 re> <s21 im> <s12 re> <s12 im> <s22 re> <s22 im>   (or "deembed none")
    embed <the same eight numbers>                                                   (or "embed none")
    <re> <im>             one line per point, measured against z_ref
  the fixtures, given against z_file, moved to z_ref; the points with the first removed and the
  second added there, then seen from a port of impedance z_conv.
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
    assert lines[0][0] in ("z", "deembed", "chain")
    if lines[0][0] == "chain":
        chain(lines)
        return
    z_from, z_to = float(lines[0][1]), float(lines[0][2])
    s = np.array([complex(float(a), float(b)) for a, b in lines[1:]]).reshape(-1, 1, 1)
    if lines[0][0] == "z":
        converted = skrf.renormalize_s(s, z_from, z_to, s_def="power")
    else:
        v = [float(x) for x in lines[0][3:11]]
        s11, s21, s12, s22 = (complex(v[k], v[k + 1]) for k in range(0, 8, 2))
        n = len(s)
        frequency = skrf.Frequency.from_f(np.arange(1, n + 1) * 1.0, unit="hz")
        fixture_s = np.tile(np.array([[s11, s12], [s21, s22]]), (n, 1, 1))
        fixture = skrf.Network(frequency=frequency, s=skrf.renormalize_s(fixture_s, z_from, z_to, s_def="power"),
                               z0=z_to)
        measured = skrf.Network(frequency=frequency, s=s, z0=z_to)
        converted = (fixture.inv ** measured).s
    for v in converted[:, 0, 0]:
        print("point", repr(float(v.real)), repr(float(v.imag)))


def chain(lines):
    z_file, z_ref, z_conv = (float(x) for x in lines[0][1:4])
    s = np.array([complex(float(a), float(b)) for a, b in lines[3:]]).reshape(-1, 1, 1)
    n = len(s)
    frequency = skrf.Frequency.from_f(np.arange(1, n + 1) * 1.0, unit="hz")

    def fixture(words):
        if words[1] == "none":
            return None
        v = [float(x) for x in words[1:9]]
        s11, s21, s12, s22 = (complex(v[k], v[k + 1]) for k in range(0, 8, 2))
        fixture_s = np.tile(np.array([[s11, s12], [s21, s22]]), (n, 1, 1))
        return skrf.Network(frequency=frequency, s=skrf.renormalize_s(fixture_s, z_file, z_ref, s_def="power"),
                            z0=z_ref)

    removed, added = fixture(lines[1]), fixture(lines[2])
    assert lines[1][0] == "deembed" and lines[2][0] == "embed"
    data = skrf.Network(frequency=frequency, s=s, z0=z_ref)
    if removed is not None:
        data = removed.inv ** data
    if added is not None:
        data = added ** data
    converted = skrf.renormalize_s(data.s, z_ref, z_conv, s_def="power")
    for v in converted[:, 0, 0]:
        print("point", repr(float(v.real)), repr(float(v.imag)))


main()
