#!/usr/bin/python3
"""The program's Touchstone reader against scikit-rf and numpy.

    touchstone_read.py --skrf-data DUMP   every .s1p and .s2p file in scikit-rf's data folder,
                                          and each written again by scikit-rf at 75 ohm, read
                                          by the helper DUMP (tests/peer/
                                          touchstone_read_dump.cpp) and by scikit-rf (moved to
                                          50 ohm): the same frequencies and S-parameters
                                          within 1e-12
    touchstone_read.py --reference DUMP   random one- and two-port files referenced to 75, 30
                                          or 25.5 ohm (version 1 "R", version 2 [Reference]
                                          per port): the program's values equal the numpy S to
                                          Z to S renormalisation to 50 ohm within 1e-12

    touchstone_read.py --falling DUMP     files scikit-rf wrote, with two data lines swapped
                                          or a point's frequency repeated on the next line:
                                          a swapped file is refused, naming the first line
                                          whose frequency falls; a repeat reads as scikit-rf
                                          reads the file without it (the first point stands)

Exit 77 (skipped) when numpy or scikit-rf is missing.
"""
import glob
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import peerlib  # noqa: E402  (from this folder)

TOLERANCE = 1e-12
COPY_TOLERANCE = 1e-10


def run_dump(dump, files):
    """{file: ("error", message) or ("points", [[MHz, S11, S21, S12, S22], ...])}"""
    out = subprocess.run([dump] + files, check=True, capture_output=True, text=True).stdout
    result = {}
    current = None
    for line in out.splitlines():
        if line.startswith("file "):
            current = line[5:]
            result[current] = ("points", [])
        elif line.startswith("error "):
            result[current] = ("error", line[6:])
        else:
            v = [float(x) for x in line.split()]
            result[current][1].append([v[0]] + [complex(v[k], v[k + 1]) for k in (1, 3, 5, 7)])
    return result


def close(a, b, tolerance=TOLERANCE):
    return abs(a - b) <= tolerance * max(1.0, abs(b))


def compare(name, ours, hz, s, tolerance=TOLERANCE):
    """ours: the helper's points; hz: frequencies in Hz; s: [point][row][column]."""
    kind, points = ours
    if kind == "error":
        print("%s: the program refused it: %s" % (name, points))
        return False
    if len(points) != len(hz):
        print("%s: %d points, expected %d" % (name, len(points), len(hz)))
        return False
    ports = len(s[0])
    for i, p in enumerate(points):
        if not close(p[0] * 1e6, hz[i]):
            print("%s: point %d at %r MHz, expected %r Hz" % (name, i, p[0], hz[i]))
            return False
        expected = [s[i][0][0]] if ports == 1 else [s[i][0][0], s[i][1][0], s[i][0][1], s[i][1][1]]
        for k, e in enumerate(expected):
            if not close(p[1 + k], e, tolerance):
                print("%s: point %d value %d is %r, expected %r" % (name, i, k, p[1 + k], e))
                return False
    return True


def check_skrf_data(dump):
    np, rf = peerlib.import_numpy_skrf()
    if rf is None:
        return 77
    folder = os.path.join(os.path.dirname(rf.__file__), "data")
    files = sorted(f for f in glob.glob(os.path.join(folder, "*")) if f.lower().endswith((".s1p", ".s2p")))
    if not files:
        print("no .s1p or .s2p file in %s" % folder)
        return 1
    ok = True
    with tempfile.TemporaryDirectory() as temp:
        # Each file also as scikit-rf writes it referenced to 75 ohm, in one of its three forms.
        copies = []
        for k, f in enumerate(files):
            net = rf.Network(f)
            net.renormalize(75)
            stem = os.path.join(temp, "%d_75ohm" % k)
            net.write_touchstone(stem, form=("ri", "ma", "db")[k % 3])
            copies.append(stem + os.path.splitext(f)[1].lower())
        ours = run_dump(dump, files + copies)
        for f in files + copies:
            net = rf.Network(f)
            if np.any(net.z0 != 50):
                # The program holds values at its own reference of 50 ohm.
                net.renormalize(50)
            # The two renormalisations take different roads (scikit-rf through Z = (I + S)(I - S)^-1,
            # the program in S) and part in the last digits where I - S is nearly singular (the
            # line files, S21 near 1), so the copies at 75 ohm agree to a little less.
            tolerance = TOLERANCE if f in files else COPY_TOLERANCE
            ok = compare(os.path.basename(f), ours[f], list(net.f), net.s.tolist(), tolerance) and ok
    print("%d files of scikit-rf %s compared, each also at 75 ohm" % (len(files), rf.__version__))
    return 0 if ok else 1


def renormalised(np, s, z):
    """S (n x n) referenced to the real impedances z (one per port) moved to 50 ohm through Z."""
    n = len(z)
    eye = np.eye(n)
    root = np.diag(np.sqrt(z))
    zmat = root @ (eye + s) @ np.linalg.inv(eye - s) @ root
    return (zmat - 50 * eye) @ np.linalg.inv(zmat + 50 * eye)


def number(x):
    return repr(float(x))


def check_reference(dump):
    np = peerlib.import_numpy()
    if np is None:
        return 77
    rng = np.random.RandomState(20261212)
    polar = peerlib.random_polar(np, rng)
    cases = [  # (file name, ports, impedances, version)
        ("r75.s1p", 1, [75.0], 1),
        ("r25.s1p", 1, [25.5], 1),
        ("r75.s2p", 2, [75.0, 75.0], 1),
        ("ref75_30.s2p", 2, [75.0, 30.0], 2),
        ("ref30.s1p", 1, [30.0], 2),
    ]
    ok = True
    with tempfile.TemporaryDirectory() as folder:
        files = []
        expected = {}
        for name, ports, z, version in cases:
            count = 6
            hz = [1e8 * (k + 1) for k in range(count)]
            s = polar(0.0, 0.95, count * ports * ports).reshape(count, ports, ports)
            lines = ["! peer case %s" % name]
            if version == 1:
                lines.append("# Hz S RI R %s" % number(z[0]))
            else:
                lines += ["[Version] 2.0", "# Hz S RI", "[Number of Ports] %d" % ports]
                if ports == 2:
                    lines.append("[Two-Port Data Order] 12_21")
                lines += ["[Number of Frequencies] %d" % count, "[Reference] " + " ".join(number(x) for x in z),
                          "[Network Data]"]
            for i in range(count):
                # Version 1 and 12_21 both write the matrix row by row except for the pairs'
                # order: version 1 puts S21 before S12.
                if ports == 1:
                    values = [s[i][0][0]]
                elif version == 1:
                    values = [s[i][0][0], s[i][1][0], s[i][0][1], s[i][1][1]]
                else:
                    values = [s[i][0][0], s[i][0][1], s[i][1][0], s[i][1][1]]
                lines.append(" ".join([number(hz[i])] + ["%s %s" % (number(v.real), number(v.imag)) for v in values]))
            if version == 2:
                lines.append("[End]")
            path = os.path.join(folder, name)
            with open(path, "w") as out:
                out.write("\n".join(lines) + "\n")
            files.append(path)
            expected[path] = (hz, [renormalised(np, s[i], np.array(z)).tolist() for i in range(count)])
        ours = run_dump(dump, files)
        for path in files:
            hz, s = expected[path]
            ok = compare(os.path.basename(path), ours[path], hz, s) and ok
    print("%d files compared with numpy" % len(cases))
    return 0 if ok else 1


def data_lines(lines):
    """Indexes of the lines that hold a point: neither comments, nor the option line, nor empty."""
    return [i for i, line in enumerate(lines) if line.strip() and line.lstrip()[0] not in "!#"]


def check_falling(dump):
    np, rf = peerlib.import_numpy_skrf()
    if rf is None:
        return 77
    rng = np.random.RandomState(20261213)
    polar = peerlib.random_polar(np, rng)
    ok = True
    cases = 0
    with tempfile.TemporaryDirectory() as folder:
        files, expected = [], {}
        for ports, form, count in ((1, "ri", 7), (2, "ma", 6), (1, "db", 12), (2, "ri", 9)):
            freq = rf.Frequency(1, count, count, unit="ghz")
            net = rf.Network(frequency=freq, s=polar(0.0, 0.95, count * ports * ports).reshape(count, ports, ports))
            stem = os.path.join(folder, "falling%d_%s_%d" % (ports, form, count))
            net.write_touchstone(stem, form=form)
            path = stem + ".s%dp" % ports
            with open(path) as f:
                lines = f.read().splitlines()
            points = data_lines(lines)
            for k in (1, count // 2, count - 2):
                # Points k and k + 1 swapped: line k + 1 (from 1) is the first that falls.
                swapped = list(lines)
                a, b = points[k], points[k + 1]
                swapped[a], swapped[b] = swapped[b], swapped[a]
                name = "%s_swap%d.s%dp" % (stem, k, ports)
                with open(name, "w") as f:
                    f.write("\n".join(swapped) + "\n")
                files.append(name)
                expected[name] = ("falls", b + 1)
                # Point k written twice, the copy with other values: the first stands.
                repeated = list(lines)
                copy = repeated[a].split()
                copy[1:] = [repr(float(x) * 0.5 + 0.01) for x in copy[1:]]
                repeated.insert(a + 1, " ".join(copy))
                name = "%s_repeat%d.s%dp" % (stem, k, ports)
                with open(name, "w") as f:
                    f.write("\n".join(repeated) + "\n")
                files.append(name)
                expected[name] = ("same", rf.Network(path))
        ours = run_dump(dump, files)
        for name in files:
            cases += 1
            kind, want = expected[name]
            got_kind, got = ours[name]
            if kind == "falls":
                said = "%s\" is refused: line %d: the frequency falls" % (name, want)
                if got_kind != "error" or said not in got:
                    print("%s: expected a refusal naming line %d, got %s" % (os.path.basename(name), want,
                                                                            got if got_kind == "error" else "points"))
                    ok = False
            else:
                ok = compare(os.path.basename(name), ours[name], list(want.f), want.s.tolist()) and ok
    print("%d files of scikit-rf %s with points swapped or repeated" % (cases, rf.__version__))
    return 0 if ok else 1


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("--skrf-data", "--reference", "--falling"):
        print(__doc__)
        return 2
    if sys.argv[1] == "--skrf-data":
        return check_skrf_data(sys.argv[2])
    if sys.argv[1] == "--falling":
        return check_falling(sys.argv[2])
    return check_reference(sys.argv[2])


if __name__ == "__main__":
    sys.exit(main())
