#!/usr/bin/python3
"""Reference values of the calculations over a trace whose points do not all hold data, from
numpy: every calculation runs over the points that hold data only.

Reads from standard input (written by tests/traces/PointsWithoutDataTest.cpp):
    point <i> <MHz> <re> <im> <holds>   a source point (after data math) and whether it holds
                                        data, as the test made it
    format <code>                       16 Return Loss (20 log10 |z|), 3 Group Delay (ns)
    ask <name> <numbers...>             one line of output per ask, in order:
      smooth <aperture %>      the smoothed value of every point (nan where it holds none)
      stats                    mean, std, peak-to-peak of the values, the first and last appended
      min                      the smallest value and the stimulus of its first point
      target <value>           stimulus of the first crossing, left to right (nan when none)
      band <0 pass|1 notch> <x> <level>   low and high crossing stimuli (nan nan when none)
      limit <lower>            indices of the points below a lower limit
      ripple <limit>           indices of the points off the mean by more than half the limit;
                               the mean takes the first and the last point's value once more
                               where they hold data
      range                    smallest and largest value
      readout <x>              the value at stimulus x, linear between the two points around
                               it as the data query reads them, with data or not (Return Loss)
Writes "<name> <numbers...>" per ask. Exit 77 when numpy is missing.
"""
import math
import sys

try:
    import numpy as np
except ImportError:
    sys.exit(77)


def zero(z):
    return abs(z.real) <= 1e-12 and abs(z.imag) <= 1e-12


def formatted(code, f, z, h):
    n = len(z)
    v = np.full(n, np.nan)
    held = np.zeros(n, dtype=bool)
    if code == 3:
        for i in range(n):
            k = max(i, 1)
            a, b = z[k - 1], z[k]
            if h[k - 1] and h[k] and f[k] != f[k - 1]:
                d = math.remainder(np.angle(a) - np.angle(b), 2 * math.pi)
                v[i] = d / (f[k] - f[k - 1]) / (2 * math.pi) * 1000.0
                held[i] = True
        # the stimulus of a Group Delay point is the middle of its pair
        s = np.array([f[0]] + [(f[k - 1] + f[k]) / 2 for k in range(1, n)])
        return v, held, s
    for i in range(n):
        if h[i]:
            v[i] = -400.0 if zero(z[i]) else 20 * math.log10(abs(z[i]))
            held[i] = True
    return v, held, np.array(f)


def smooth(v, held, aperture):
    n = len(v)
    w = int(math.floor(n * aperture * 0.005 + 0.5))
    out = np.full(n, np.nan)
    for i in range(n):
        if not held[i]:
            continue
        num = 0.0
        den = 0.0
        for j in range(max(0, i - w), min(n, i + w + 1)):
            if held[j]:
                wt = (1 + math.cos((j - i) * math.pi / (w + 1))) / 2
                num += wt * v[j]
                den += wt
        out[i] = num / den
    return out


def crossings(xs, ys, x, y, target, direction, rising):
    """The first crossing of target from (x, y) on, direction +1 right or -1 left, over the
    points with data (xs, ys); rising/falling as seen from left to right (None: either)."""
    order = range(len(xs)) if direction > 0 else range(len(xs) - 1, -1, -1)
    x0, y0 = x, y
    for i in order:
        if (direction > 0 and xs[i] <= x) or (direction < 0 and xs[i] >= x):
            continue
        x1, y1 = xs[i], ys[i]
        left, right = ((x0, y0), (x1, y1)) if direction > 0 else ((x1, y1), (x0, y0))
        up = left[1] < target <= right[1] if direction < 0 else left[1] <= target < right[1]
        down = left[1] > target >= right[1] if direction < 0 else left[1] >= target > right[1]
        if (up and rising is not False) or (down and rising is not True):
            if right[1] == left[1]:
                return (left[0] + right[0]) / 2
            return left[0] + (target - left[1]) / (right[1] - left[1]) * (right[0] - left[0])
        x0, y0 = x1, y1
    return math.nan


def main():
    code = 16
    points = []
    asks = []
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        if words[0] == "point":
            points.append((float(words[2]), complex(float(words[3]), float(words[4])), words[5] == "1"))
        elif words[0] == "format":
            code = int(words[1])
        elif words[0] == "ask":
            asks.append((words[1], [float(w) for w in words[2:]]))
    f = [p[0] for p in points]
    z = [p[1] for p in points]
    h = [p[2] for p in points]
    v, held, s = formatted(code, f, z, h)
    xs = s[held]
    ys = v[held]
    for name, args in asks:
        if name == "smooth":
            out = smooth(v, held, args[0])
        elif name == "stats":
            a = np.concatenate([ys, [ys[0], ys[-1]]])
            out = [a.mean(), a.std(), a.max() - a.min()]
        elif name == "min":
            k = int(np.argmin(ys))
            out = [ys[k], xs[k]]
        elif name == "target":
            out = [crossings(xs, ys, xs[0], ys[0], args[0], +1, None)]
        elif name == "band":
            x, level = args[1], args[2]
            ref = float(np.interp(x, xs, ys))
            thr = ref - abs(level)
            step = (s[-1] - s[0]) * 1e-6
            if args[0] == 0:
                high = crossings(xs, ys, x, ref, thr, +1, False)
                low = crossings(xs, ys, x, ref, thr, -1, True)
                out = [low, high] if not (math.isnan(low) or math.isnan(high)) else [math.nan, math.nan]
            else:
                high = crossings(xs, ys, x, ref, thr, -1, True)
                low = math.nan
                if not math.isnan(high):
                    xh = high - step
                    low = crossings(xs, ys, xh, float(np.interp(xh, xs, ys)), thr, -1, False)
                if math.isnan(high) or math.isnan(low):
                    low = crossings(xs, ys, x, ref, thr, +1, False)
                    high = math.nan
                    if not math.isnan(low):
                        xl = low + step
                        high = crossings(xs, ys, xl, float(np.interp(xl, xs, ys)), thr, +1, True)
                out = [low, high] if not (math.isnan(low) or math.isnan(high)) else [math.nan, math.nan]
        elif name == "limit":
            out = [i for i in range(len(v)) if held[i] and v[i] < args[0]]
        elif name == "ripple":
            terms = list(ys) + [v[0]] * int(held[0]) + [v[-1]] * int(held[-1])
            mean = sum(terms) / len(terms)
            out = [i for i in range(len(v)) if held[i] and abs(v[i] - mean) > args[0] / 2]
        elif name == "range":
            out = [ys.min(), ys.max()]
        elif name == "readout":
            every = [-400.0 if zero(p) else 20 * math.log10(abs(p)) for p in z]
            out = [float(np.interp(args[0], f, every))]
        else:
            out = []
        print(name, " ".join(repr(float(x)) for x in out))


if __name__ == "__main__":
    main()
