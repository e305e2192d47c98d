#!/usr/bin/python3
"""What scikit-rf reads from a Touchstone file of the program: the impedance its S11 stands for
(against the reference impedance the file names for port 1), and S11 and S21 moved to a
common reference, so a test can hold the header to the data. Also the reflection of a known
load, as the measurement against a reference impedance gives it.

Reads from standard input (written by tests/model/TouchstoneTest.cpp), any of these lines:
    load <re> <im> <z0>      prints "gamma <re> <im>": the load's reflection in a z0 system
    move <z0> <z1> <z2> <S11 re> <S11 im> <S21 re> <S21 im>
                             prints "moved <S11 re> <S11 im> <S21 re> <S21 im>": the two-port
                             [S11, e; S21, e] (e = 1e-9, the parameters not measured) measured
                             against z0 on both ports, with its ports moved to z1 and z2
    file <path>              prints "reference <z port 1> [<z port 2>]" as the file names them,
                             then per point "point <Zin re> <Zin im> <S11 re> <S11 im>
                             <S21 re> <S21 im>": the impedance S11 stands for, and the values
Exit 77 when scikit-rf or numpy is missing.

scikit-rf 0.15 takes a two-port file of version 2 in its own order (21_12) but does not know
the keyword that names the order: that one line is left out of what it is given. Its parser
reads [Reference], but its Network keeps the option line's R: the network is given the
impedances the parser read.
"""
import os
import sys
import tempfile

try:
    import numpy as np
    np.complex = complex  # scikit-rf 0.15 still uses the alias numpy dropped
    import skrf
    import skrf.io.touchstone
except ImportError:
    sys.exit(77)


def read_network(path):
    with open(path, "rb") as f:
        lines = f.read().decode("utf-8").splitlines()
    kept = [l for l in lines if not l.strip().lower().startswith("[two-port data order]")]
    folder = tempfile.mkdtemp()
    copy = os.path.join(folder, "network" + os.path.splitext(path)[1].lower())
    with open(copy, "w") as f:
        f.write("\n".join(kept) + "\n")
    net = skrf.Network(copy)
    reference = skrf.io.touchstone.Touchstone(copy).reference
    net.z0 = np.array([[float(z) for z in reference]] * len(net.f))
    return net


def main():
    for fields in (l.split() for l in sys.stdin.read().splitlines() if l.strip()):
        if fields[0] == "load":
            z = complex(float(fields[1]), float(fields[2]))
            gamma = skrf.z2s(np.array([[[z]]]), float(fields[3]))[0, 0, 0]
            print("gamma", repr(float(gamma.real)), repr(float(gamma.imag)))
        elif fields[0] == "move":
            z0, z1, z2 = (float(v) for v in fields[1:4])
            s11 = complex(float(fields[4]), float(fields[5]))
            s21 = complex(float(fields[6]), float(fields[7]))
            s = np.array([[[s11, 1e-9], [s21, 1e-9]]])
            moved = skrf.renormalize_s(s, np.array([[z0, z0]]), np.array([[z1, z2]]), s_def="power")[0]
            print("moved", " ".join("%r %r" % (float(v.real), float(v.imag)) for v in (moved[0, 0], moved[1, 0])))
        elif fields[0] == "file":
            net = read_network(fields[1])
            print("reference", " ".join(repr(float(z.real)) for z in net.z0[0]))
            zin = net.s11.z[:, 0, 0]
            s21 = net.s[:, 1, 0] if net.nports > 1 else np.zeros(len(zin))
            for k in range(len(zin)):
                values = (zin[k], net.s[k, 0, 0], s21[k])
                print("point", " ".join("%r %r" % (float(v.real), float(v.imag)) for v in values))

main()
