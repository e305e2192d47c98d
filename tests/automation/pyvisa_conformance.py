#!/usr/bin/python3
"""Checks over the wire, with pyvisa (the pure-Python back end), what a script written for bench
instruments relies on: values on one held sweep against numpy (a marker search, a limit verdict,
an error number per family), *OPC? after INIT, ABOR from a second client
during a long single sweep, the lines of a client that closes at once, and the remote state
ending with its client. Argument: the port; TERVAN_HOME names the program's data root. Exit code
0 when every check holds."""
import os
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


def opc_after_init(inst):
    """INIT;*OPC? answers once the sweep is done: the data read then is the finished sweep's."""
    inst.write("INIT:CONT OFF;:TRIG:SEQ:SOUR INT;:SENS:SWE:POIN 801;:SENS:BAND:RES 3000")
    wait_for("the stop", lambda: inst.query("TRIG:SEQ:STAT?") == "STOP")
    check("*OPC? after INIT", inst.query("INIT;*OPC?") == "1")
    check("the state after *OPC?", inst.query("TRIG:SEQ:STAT?") == "STOP")
    first = numbers(inst.query("CALC:SEL:DATA:SDAT?"))
    check("the data of the finished sweep", first.size == 2 * 801 and np.all(np.isfinite(first)))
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
    inst.write("CALC:SEL:FORM MLOG")
    mlog = numbers(inst.query("CALC:SEL:DATA:FDAT?"))[0::2]
    check("MLOG", np.allclose(mlog, 20 * np.log10(np.abs(z)), rtol=1e-9, atol=1e-9))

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


def remote_ends_with_client(rm, port, inst):
    """SYST:REM from a client that then closes: the program is local again, and a later client's
    SYST:REM and SYST:LOC still work."""
    remote = open_client(rm, port)
    remote.write("SYST:REM;:SYST:HIDE")
    check("the remote client's queue", errors(remote) == [])
    remote.close()
    check("a later client", inst.query("*OPC?") == "1")
    inst.write("SYST:REM;:SYST:LOC")
    check("no error after the remote state", errors(inst) == [])


def main():
    port = int(sys.argv[1])
    rm = pyvisa.ResourceManager("@py")
    inst = open_client(rm, port)
    wait_for("the instrument", lambda: inst.query("READ?").strip() == "1", 60)
    inst.write("*RST;*CLS")
    steps = [
        ("*OPC? after INIT", lambda: opc_after_init(inst)),
        ("values of a held sweep", lambda: held_sweep_values(inst)),
        ("error numbers", lambda: error_numbers(inst)),
        ("ABOR from another client", lambda: abort_from_another_client(rm, port, inst)),
        ("lines before a close", lambda: lines_run_at_close(rm, port, inst)),
        ("remote state ends with its client", lambda: remote_ends_with_client(rm, port, inst)),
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
