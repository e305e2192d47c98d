#!/usr/bin/python3
"""Reference values of a trace's analysis statistics (MEAN, STDEV, PTP, MAX, MIN), from numpy,
as the analysis function defines them.

Whole trace: the values of every point with the first and the last counted once more.
Domain a..b: the limits in ascending order and clamped to the trace; the values interpolated
(numpy.interp) at both limits, with the points after the point at or below the lower limit up to
the point at or below the upper one. The deviation is the population standard deviation.

Reads from standard input (written by tests/automation/ScpiCalcMarkerTest.cpp):
    point <stimulus> <value>      one line per point, stimuli rising
    whole                         the statistics of the whole trace
    domain <a> <b>                the statistics between a and b
Writes for each "whole" or "domain" line, in order:
    stats <mean> <std> <ptp> <max> <min>
Exit 77 when numpy is missing.
"""
import sys

try:
    import numpy as np
except ImportError:
    sys.exit(77)


def at_or_below(s, x):
    """The point at or below x: 0 below the first, the last at or beyond it, else at most N-2."""
    if x < s[0]:
        return 0
    if x >= s[-1]:
        return len(s) - 1
    return min(int(np.searchsorted(s, x, side="right")) - 1, len(s) - 2)


def report(values):
    v = np.array(values, dtype=float)
    print("stats", repr(float(np.mean(v))), repr(float(np.std(v))), repr(float(np.ptp(v))),
          repr(float(np.max(v))), repr(float(np.min(v))))


def main():
    stimuli, values = [], []
    asks = []
    for line in sys.stdin.read().splitlines():
        words = line.split()
        if not words:
            continue
        if words[0] == "point":
            stimuli.append(float(words[1]))
            values.append(float(words[2]))
        else:
            asks.append(words)
    s = np.array(stimuli)
    y = np.array(values)
    for words in asks:
        if words[0] == "whole":
            report(list(y) + [y[0], y[-1]])
            continue
        a, b = sorted((float(words[1]), float(words[2])))
        a = min(max(a, s[0]), s[-1])
        b = min(max(b, s[0]), s[-1])
        ends = [float(np.interp(a, s, y)), float(np.interp(b, s, y))]
        inside = [y[i] for i in range(at_or_below(s, a) + 1, at_or_below(s, b) + 1)]
        report(ends + inside)


main()
