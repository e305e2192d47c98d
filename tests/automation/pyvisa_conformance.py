#!/usr/bin/python3
"""Checks over the wire, with pyvisa (the pure-Python back end), what a script written for bench
instruments relies on: values on one held sweep against numpy (a marker search, a limit verdict,
time-domain points in every response type, an error number per family), *OPC? after INIT (sent
while the instrument's link is still being made), ABOR from a second client
during a long single sweep, the lines of a client that closes at once, the replies to a client
that shuts only its sending side, and the wait of a client that closes mid-sweep. Argument: the port; TERVAN_HOME names the program's data root. Exit code
0 when every check holds."""
import os
import socket
import sys
import time

import numpy as np
import pyvisa

NO_ERROR = '0,"No error"'


class Failed(Exception):
    pass


def numbers(text):
    return np.array([float(t) for t in text.split(",")]) if text else np.array([])


def check(what, ok, detail=""):
    if not ok:
        raise Failed(f"{what} {detail}".strip())


def open_client(rm, port):
    return rm.open_resource(f"TCPIP::127.0.0.1::{port}::SOCKET", read_termination="\n",
                            write_termination="\n", timeout=60000)


def errors(inst):
    """The error queue, emptied."""
    found = []
    while True:
        e = inst.query("SYST:ERR?")
        if e == NO_ERROR:
            return found
        found.append(e)


def wait_for(what, test, seconds=30):
    deadline = time.time() + seconds
    while not test():
        if time.time() > deadline:
            raise Failed(f"{what} did not come within {seconds} s")
        time.sleep(0.05)


def placeholders(data):
    """The points of an SDAT? reply that hold what the program puts there before measuring."""
    return int(np.count_nonzero((data[0::2] == 1e-10) & (data[1::2] == 0)))


def opc_after_init(inst):
    """INIT;*OPC? answers once the sweep is done: the data read then is the finished sweep's. Run
    first, as soon as the server answers, while the instrument's link may still be being made:
    the sweep INIT asks for then comes once it is up."""
    inst.write("INIT:CONT OFF;:TRIG:SEQ:SOUR INT;:SENS:SWE:POIN 801;:SENS:BAND:RES 3000")
    wait_for("the stop", lambda: inst.query("TRIG:SEQ:STAT?") == "STOP")
    check("*OPC? after INIT", inst.query("INIT;*OPC?") == "1")
    check("the state after *OPC?", inst.query("TRIG:SEQ:STAT?") == "STOP")
    first = numbers(inst.query("CALC:SEL:DATA:SDAT?"))
    check("the data of the finished sweep", first.size == 2 * 801 and np.all(np.isfinite(first)))
    check("no point left unmeasured", placeholders(first) == 0, f"{placeholders(first)} of 801")
    check("*WAI after INIT", inst.query("INIT;*WAI;:TRIG:SEQ:STAT?") == "STOP")
    left = errors(inst)
    check("no error after the waits", left == [], left)


def held_sweep_values(inst):
    """The marker search and the limit verdict on one held sweep."""
    inst.write("SENS:SWE:TYPE LIN;:SENS:SWE:POIN 201;:SENS:FREQ:STAR 1e8;STOP 2.1e9")
    check("*OPC? after INIT", inst.query("INIT;*OPC?") == "1")
    f = numbers(inst.query("SENS:FREQ:DATA?"))
    check("the stimulus", f.size == 201 and np.allclose(f, np.linspace(1e8, 2.1e9, 201), rtol=1e-12))
    s = numbers(inst.query("CALC:SEL:DATA:SDAT?"))
    z = s[0::2] + 1j * s[1::2]
    # S11's dB format: Return Loss, 20 log10 |S11| (Log Mag belongs to the receivers' traces).
    inst.write("CALC:SEL:FORM RLOS")
    mlog = numbers(inst.query("CALC:SEL:DATA:FDAT?"))[0::2]
    check("RLOS", np.allclose(mlog, 20 * np.log10(np.abs(z)), rtol=1e-9, atol=1e-9))

    # Marker maximum search.
    inst.write("CALC:SEL:MARK1:STAT ON;:CALC:SEL:MARK1:FUNC:TYPE MAX;:CALC:SEL:MARK1:FUNC:EXEC")
    k = int(np.argmax(mlog))
    x = float(inst.query("CALC:SEL:MARK1:X?"))
    y = numbers(inst.query("CALC:SEL:MARK1:Y?"))
    check("the maximum's stimulus", np.isclose(x, f[k], rtol=1e-12), f"{x} vs {f[k]}")
    check("the maximum's value", np.isclose(y[0], mlog[k], rtol=1e-9, atol=1e-12), f"{y[0]} vs {mlog[k]}")

    # An upper limit at the median over the middle of the band: the failing points as numpy
    # counts them.
    lo, hi = f[50], f[150]
    level = float(np.median(mlog))
    inst.write(f"CALC:SEL:LIM:DATA 1,1,{lo!r},{hi!r},{level!r},{level!r};:CALC:SEL:LIM:STAT ON")
    inside = (f >= lo) & (f <= hi)
    want = int(np.count_nonzero(inside & (mlog > level)))
    got = int(inst.query("CALC:SEL:LIM:REP:POIN?"))
    check("the failing points", got == want, f"{got} vs {want}")
    check("the verdict", inst.query("CALC:SEL:LIM:FAIL?") == ("1" if want else "0"))
    failed = numbers(inst.query("CALC:SEL:LIM:REP:DATA?"))
    check("the failing stimuli", np.allclose(failed, f[inside & (mlog > level)], rtol=1e-12))
    inst.write("CALC:SEL:LIM:STAT OFF")

    left = errors(inst)
    check("no error on the held sweep", left == [], left)


def kaiser(length, beta):
    """The Kaiser window written out: I0(beta sqrt(1 - u^2/e)) / I0(beta), u the distance from the
    middle and e the square of half the length less one."""
    u = np.arange(length) - (length - 1) * 0.5
    e = ((length - 1) * 0.5) ** 2
    return np.i0(beta * np.sqrt(np.maximum(0.0, 1.0 - u * u / e))) / np.i0(beta)


def time_response(x, start_mhz, stop_mhz, response, beta, t0, t1):
    """The time response of the frequency data x (N points from start to stop) at N times from
    t0 to t1 in seconds, as a direct sum: band-pass over the measured band; low-pass impulse and
    step over a spectrum made symmetric about 0 Hz on the harmonic grid of the stop frequency;
    each weighted by a Kaiser window and (impulse and band-pass) divided by the window's sum.
    Returns the times, the response and the sum of |weighted input| (the size of the sum)."""
    n = x.size
    span = stop_mhz - start_mhz
    r = x[0].real
    if response == "BPAS":
        w = kaiser(n, beta)
        q = x * w / w.sum()
        period = (n - 1) / (span * 1e6)
        k0 = (stop_mhz / span - 1) * n
    else:
        length = 2 * n + 1
        w = kaiser(length, beta)
        h = np.arange(1, n + 1)
        if response == "IMP":
            q = np.concatenate([np.conj(x[::-1]), [r], x]) * w / w.sum()
        else:
            lower = -np.conj(x[::-1]) / (2j * np.pi * h[::-1])
            q = np.concatenate([lower, [0.5 * r], x / (2j * np.pi * h)]) * w
        period = (length - 1) / (2 * stop_mhz) * 1e-6
        k0 = -n
    t = t0 + np.arange(n) * (t1 - t0) / (n - 1)
    y = np.exp(2j * np.pi * np.outer(t, np.arange(q.size) + k0) / period) @ q
    size = float(np.sum(np.abs(q)))
    if response == "STEP":
        y = y + t * r / period
        size += abs(r) * float(np.max(np.abs(t))) / period
    return t, y, size


def time_domain_points(inst):
    """The DTF trace of the held sweep against the same transform in numpy, in every response
    type: every point and its time. The replies carry each double in its shortest exact text, so
    the two sides differ only by their rounding: the program's chirp-z transform through FFTs
    against numpy's direct sum, some 1e-15 of the sum's size; 1e-11 of it leaves room and is
    still far below a wrong window, grid or scale (1e-3 and more)."""
    inst.write("CALC:SEL:FORM RLOS;:SYST:DTFU SEC;:SYST:CABL:CSTA OFF")
    check("*OPC? after INIT", inst.query("INIT;*OPC?") == "1")
    start = float(inst.query("SENS:FREQ:STAR?")) / 1e6
    stop = float(inst.query("SENS:FREQ:STOP?")) / 1e6
    s = numbers(inst.query("CALC:SEL:DATA:SDAT?"))
    x = s[0::2] + 1j * s[1::2]
    n = x.size
    check("the frequency data", n == 201 and np.all(np.isfinite(x)))

    cases = [
        ("BPAS", "BPAS", "IMP", "4.5", -2e-8, 6e-8),
        ("IMP", "LPAS", "IMP", "NORM", -1e-8, 3e-8),
        ("STEP", "LPAS", "STEP", "MAX", -5e-9, 4.5e-8),
    ]
    for response, kind, stimulus, window, t0, t1 in cases:
        if response == "STEP":
            inst.write("CALC:SEL:TRAN:TIME:STIM STEP")
        else:
            inst.write(f"CALC:SEL:TRAN:TIME:TYPE {kind}")
        if window[0].isdigit():
            inst.write(f"CALC:SEL:TRAN:TIME:KBES {window}")
        else:
            inst.write(f"CALC:SEL:TRAN:KWIN {window}")
        inst.write(f"CALC:SEL:TRAN:TIME:STAR {t0!r};STOP {t1!r};:CALC:SEL:FORM DRLO")
        what = f"the {response} transform"
        check(f"{what}'s type", inst.query("CALC:SEL:TRAN:TIME:TYPE?;STIM?") == f"{kind};{stimulus}")
        check(f"{what}'s state", inst.query("CALC:SEL:TRAN:TIME:STAT?") == "1")
        beta = float(inst.query("CALC:SEL:TRAN:TIME:KBES?"))
        want_beta = {"NORM": 6.0, "MAX": 13.0}.get(window) or float(window)
        check(f"{what}'s beta", beta == want_beta, f"{beta}")
        got_t0 = float(inst.query("CALC:SEL:TRAN:TIME:STAR?"))
        got_t1 = float(inst.query("CALC:SEL:TRAN:TIME:STOP?"))
        check(f"{what}'s range", got_t0 == t0 and got_t1 == t1, f"{got_t0}..{got_t1}")

        t, y, size = time_response(x, start, stop, response, beta, t0, t1)
        d = numbers(inst.query("CALC:SEL:DATA:SDAT?"))
        got = d[0::2] + 1j * d[1::2]
        check(f"{what}'s length", got.size == n)
        worst = float(np.max(np.abs(got - y)))
        k = int(np.argmax(np.abs(got - y)))
        check(f"{what}'s points", worst <= 1e-11 * size,
              f"differ by {worst:.3g} at point {k} ({t[k]!r} s: {got[k]} vs {y[k]}), sum size {size:.3g}")
        print(f"  {response}: largest difference {worst:.3g}, {worst / size:.3g} of the sum's size")
        # The times of the points as the program reports them, in seconds.
        report = numbers(inst.query("CALC:SEL:LIM:REP:ALL?"))
        times = report[0::4]
        check(f"{what}'s times", times.size == n and np.allclose(times, t, rtol=0, atol=1e-12 * (t1 - t0)),
              f"{times[:3]} vs {t[:3]}")
        # The formatted trace: the return loss of the time response.
        f = numbers(inst.query("CALC:SEL:DATA:FDAT?"))[0::2]
        strong = np.abs(y) > 1e-6 * np.max(np.abs(y))
        dlog = np.abs(f[strong] - 20 * np.log10(np.abs(y[strong])))
        check(f"{what}'s return loss", float(np.max(dlog)) <= 1e-9, f"{np.max(dlog):.3g} dB")
        inst.write("CALC:SEL:FORM RLOS")

    inst.write("CALC:SEL:TRAN:TIME:TYPE BPAS;:CALC:SEL:TRAN:KWIN NORM;:SYST:DTFU METR")
    left = errors(inst)
    check("no error in the time domain", left == [], left)


FAMILY_ERRORS = [
    ("SERV:CHAN5:ACT?", 114),
    ("SENS5:SWE:POIN?", 201),
    ("CALC1:PAR5:SEL", 202),
    ("CALC:SEL:MARK17:X?", 203),
    ("TRIG:SEQ:SOUR BU", 205),
    ("SENS:SWE:TYPE XYZ", 206),
    ("CALC:SEL:FORM XYZ", 209),
    ("TRIG:SEQ:IMM", 211),
    ("CALC:SEL:LIM:DATA 1,3,1e8,2e8,0,0", 214),
    ("SENS:CORR:EXT:PORT1:TIME 1e300", 222),
    ("SOUR:POW:LEV:STAT MIDDLE", 224),
    ("MMEM:LOAD:SEGM \"nosuch\"", 200),
    ("NOSUCH:NODE", -113),
]


def error_numbers(inst):
    inst.write("INIT:CONT OFF")
    for line, number in FAMILY_ERRORS:
        inst.write(line)
        got = errors(inst)
        check(f"the error of {line!r}", len(got) == 1 and got[0].startswith(f"{number},"), got)
    inst.write('MMEM:DEL "nosuch"')
    shape = errors(inst)
    check("the error text's shape", shape == ['200,"Execution error;File not found: nosuch"'], shape)


def abort_from_another_client(rm, port, inst):
    """A second client's ABOR ends a long single sweep's wait at once: the waiting client learns
    that its sweep did not come (213), the second one is answered."""
    inst.write("SENS:SWE:POIN 1601;:SENS:BAND:RES 300;:TRIG:SEQ:SOUR BUS;:INIT:CONT ON")
    wait_for("the bus wait", lambda: inst.query("TRIG:SEQ:STAT?") == "WAIT")
    other = open_client(rm, port)
    inst.write("TRIG:SEQ:SING")
    time.sleep(0.3)
    other.write("ABOR")
    check("the other client's *IDN?", other.query("*IDN?").startswith("Ostrak,"))
    got = errors(inst)
    check("the waiting client's error", got == ['213,"Init ignored"'], got)
    check("the other client's queue", errors(other) == [])
    other.close()
    inst.write("INIT:CONT OFF;:TRIG:SEQ:SOUR INT;:SENS:SWE:POIN 201;:SENS:BAND:RES 10000")


def lines_run_at_close(rm, port, inst):
    """Two writes, then close at once: both run, in order."""
    path = os.path.join(os.environ["TERVAN_HOME"], "State", "pv1.cfg")
    if os.path.exists(path):
        os.remove(path)
    quick = open_client(rm, port)
    quick.write("CALC1:SEL:CORR:OFFS:PHAS 45")
    quick.write('MMEM:STOR:STAT "pv1"')
    quick.close()
    wait_for("the state file", lambda: os.path.isfile(path), 20)
    check("the offset", float(inst.query("CALC1:SEL:CORR:OFFS:PHAS?")) == 45.0)
    inst.write("CALC1:SEL:CORR:OFFS:PHAS 0")


def raw_client(port, text, close_after=None):
    """A plain socket that sends text, then shuts its sending side (close_after None: reads every
    reply up to the server's close and returns them) or closes altogether after close_after
    seconds, as fire-and-forget scripts do."""
    s = socket.create_connection(("127.0.0.1", port), timeout=60)
    s.sendall(text.encode())
    if close_after is not None:
        time.sleep(close_after)
        s.close()
        return None
    s.shutdown(socket.SHUT_WR)
    got = b""
    while True:
        chunk = s.recv(65536)
        if not chunk:
            break
        got += chunk
    s.close()
    return got.decode()


def half_closed_client(port):
    """A client that shuts only its sending side after its lines gets every reply."""
    got = raw_client(port, "*IDN?\nFOO\nSYST:ERR?\n*OPC?\n")
    lines = got.split("\n")
    check("the replies to a half-closed client", len(lines) == 4 and lines[0].startswith("Ostrak,")
          and lines[1:] == ['-113,"Undefined header"', "1", ""], repr(got))


def touchstone_points(path):
    rows = []
    with open(path) as f:
        for line in f:
            line = line.split("!")[0].strip()
            if line and not line.startswith("#"):
                rows.append([float(v) for v in line.split()])
    return np.array(rows)


def closed_client_waits(port, inst):
    """A client that sends INIT;*WAI and a store, and closes while the sweep runs: the file holds
    the finished sweep, the same numbers the held sweep stores afterwards."""
    path = os.path.join(os.environ["TERVAN_HOME"], "Touchstone", "fire.s1p")
    if os.path.exists(path):
        os.remove(path)
    inst.write("INIT:CONT OFF;:TRIG:SEQ:SOUR INT;:SENS:SWE:POIN 801;:SENS:BAND:RES 300;"
               ":MMEM:STOR:SNP:FORM RI;:MMEM:STOR:SNP:TYPE:S1P 1")
    wait_for("the stop", lambda: inst.query("TRIG:SEQ:STAT?") == "STOP")
    raw_client(port, 'INIT;*WAI;:MMEM:STOR:SNP:DATA "fire"\n', close_after=0.3)
    wait_for("the stored file", lambda: os.path.isfile(path), 60)
    stored = touchstone_points(path)
    # The held sweep stored again once everything has ended: the same numbers.
    inst.write('MMEM:STOR:SNP:DATA "after"')
    check("the second store", inst.query("*OPC?") == "1")
    after = touchstone_points(os.path.join(os.environ["TERVAN_HOME"], "Touchstone", "after.s1p"))
    check("the stored sweep", stored.shape == (801, 3) and np.array_equal(stored, after),
          (stored.shape, stored[-2:], after[-2:]))
    left = errors(inst)
    check("no error after the closed client's wait", left == [], left)
    inst.write("SENS:SWE:POIN 201;:SENS:BAND:RES 10000")


def main():
    port = int(sys.argv[1])
    rm = pyvisa.ResourceManager("@py")
    inst = open_client(rm, port)
    # No wait for the instrument: the first sweep is asked for while its link is being made.
    inst.write("*RST;*CLS")
    steps = [
        ("*OPC? after INIT", lambda: opc_after_init(inst)),
        ("the instrument", lambda: wait_for("the instrument", lambda: inst.query("READ?").strip() == "1", 60)),
        ("values of a held sweep", lambda: held_sweep_values(inst)),
        ("time-domain points", lambda: time_domain_points(inst)),
        ("error numbers", lambda: error_numbers(inst)),
        ("ABOR from another client", lambda: abort_from_another_client(rm, port, inst)),
        ("lines before a close", lambda: lines_run_at_close(rm, port, inst)),
        ("a half-closed client", lambda: half_closed_client(port)),
        ("a closed client's wait", lambda: closed_client_waits(port, inst)),
    ]
    ok = True
    for name, step in steps:
        try:
            step()
            print(f"{name}: ok")
        except Failed as e:
            print(f"{name}: {e}")
            ok = False
    inst.close()
    rm.close()
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
