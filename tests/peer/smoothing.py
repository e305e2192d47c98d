#!/usr/bin/python3
"""Reference values for the smoothing of a trace with points that hold no data, from numpy.

    smoothing.py --write    writes golden/smoothing.txt
    smoothing.py --check    recomputes it in memory and compares it with the committed file
                            (same lines, numbers within 1e-12 relative); exit 77 when numpy is
                            missing

The trace has 201 points. A memory m and the data d come from one integer sequence:
s = 201, then per value s = (s * 1103515245 + 12345) mod 2^31 and the value is
(((s >> 8) mod 4001) - 2000) / 4096, exact in doubles, drawn in the order m.re, m.im, d.re,
d.im per point. The data equals the memory on the points of ZEROS, so Data - Mem holds no data
there (exactly 0); on point FULL it is the memory plus 1, so Data - Mem is exactly 1 (0 dB).
"aborted" is a pass that reached points 0..PASSED only after a sweep that equalled the memory:
Data - Mem up to PASSED, 0 beyond.

A point holds no data when both parts of its Data - Mem are within 1e-12 of 0. Formats (codes
of the program): 0 Log Mag (of a receiver level) and 16 Return Loss 20 log10 |z| (-400 for no
data), 17 Cable Loss half of that (-200), 7 Lin Magnitude |z|, 4 SWR (1 + r) / |1 - r| (10001 at
r = 1, clamped to 1..10001).
Smoothing of half width w = round(n * aperture / 200) (half away from zero) weighs offset k by
(1 + cos(k pi / (w + 1))) / 2 over the points that hold data, as two convolutions (values and
weights); a point whose window holds no data keeps its formatted value.

Lines (numbers in shortest form):
    point <i> <m.re> <m.im> <d.re> <d.im>
    passed <last point of the aborted pass>
    <trace> <format> <aperture> <smoothed value of point 0> ... <of point 200>
                                        trace: datamem (all of Data - Mem) or aborted
The C++ side (tests/traces/TraceSmoothingPeerTest.cpp) builds both traces from the points and
checks the trace, its sweep path and its memory against these lines.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import peerlib  # noqa: E402  (from this folder)

GOLDEN = os.path.join(HERE, "golden", "smoothing.txt")
N = 201
ZEROS = [0] + list(range(40, 70)) + [100, 130, 131] + list(range(190, N))
FULL = 160
PASSED = 120
FORMATS = (0, 16, 17, 7, 4)
APERTURES = (0.5, 2.0, 5.0, 20.0)
SWR_MAX = 10001.0


def points():
    s = N
    values = []
    for _ in range(4 * N):
        s = (s * 1103515245 + 12345) % 2147483648
        values.append((((s >> 8) % 4001) - 2000) / 4096.0)
    m = [complex(values[4 * i], values[4 * i + 1]) for i in range(N)]
    d = [complex(values[4 * i + 2], values[4 * i + 3]) for i in range(N)]
    for i in ZEROS:
        d[i] = m[i]
    d[FULL] = m[FULL] + 1.0
    return m, d


def formatted(np, z, code):
    """(values, holds data) of the complex points z in format code."""
    data = ~((np.abs(z.real) <= 1e-12) & (np.abs(z.imag) <= 1e-12))
    r = np.abs(z)
    with np.errstate(divide="ignore"):
        db = 20.0 * np.log10(r)
    if code in (0, 16):
        v = np.where(data, db, -400.0)
    elif code == 17:
        v = np.where(data, db / 2.0, -200.0)
    elif code == 7:
        v = r
    else:
        with np.errstate(divide="ignore", invalid="ignore"):
            v = np.where(r == 1.0, SWR_MAX, (1.0 + r) / np.abs(1.0 - r))
        v = np.clip(v, 1.0, SWR_MAX)
    return v, data


def half_width(aperture):
    x = N * aperture * 0.5 * 0.01
    return int(math.floor(abs(x) + 0.5)) * (1 if x >= 0 else -1)


def smoothed(np, v, data, aperture):
    w = half_width(aperture)
    k = np.arange(-w, w + 1)
    kernel = (np.cos(k * np.pi / (w + 1)) + 1.0) * 0.5
    mask = data.astype(float)
    weights = np.convolve(mask, kernel, mode="same")
    sums = np.convolve(v * mask, kernel, mode="same")
    out = v.copy()
    some = weights != 0.0
    out[some] = sums[some] / weights[some]
    return out


def lines(np):
    m, d = points()
    mem = np.array(m)
    dat = np.array(d)
    datamem = dat - mem
    aborted = datamem.copy()
    aborted[PASSED + 1:] = 0.0
    out = ["# Smoothing that leaves out points without data, from numpy %s (tests/peer/smoothing.py)"
           % np.__version__]
    for i in range(N):
        out.append("point %d %r %r %r %r" % (i, m[i].real, m[i].imag, d[i].real, d[i].imag))
    out.append("passed %d" % PASSED)
    for name, z in (("datamem", datamem), ("aborted", aborted)):
        for code in FORMATS:
            v, data = formatted(np, z, code)
            for aperture in APERTURES:
                s = smoothed(np, v, data, aperture)
                out.append("%s %d %r " % (name, code, aperture) + " ".join(repr(float(x)) for x in s))
    return out


def main(argv):
    return peerlib.numpy_golden_main(argv, __doc__, GOLDEN, lines, peerlib.relative(1e-12))


if __name__ == "__main__":
    sys.exit(main(sys.argv))
