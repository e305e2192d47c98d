#!/usr/bin/env python3
"""Checks that no wait of the program runs the event loop inside itself.

A wait that runs the loop in place (processEvents, a local QEventLoop, an exec(), the event-loop
waits of ui/EventLoop, a pumping waiter) lets whatever a handler starts meanwhile (a dialog, a
modal run) hold the wait, and the wait hold it. Waits go on from posted steps instead. Every use
of those calls in the program's folders is refused unless the allow-list below names its file,
how many lines of it may use the call, and why it is no such wait (or which wait still is one).
Comments are not looked at.

Exit code 0 when clean; every use refused is printed as file:line: what it is.
"""
import os
import re
import sys

from source_files import sources


# What runs the event loop in place, by name.
PATTERNS = {
    "processEvents": re.compile(r"\bprocessEvents\s*\("),
    "QEventLoop": re.compile(r"\bQEventLoop\b"),
    "exec": re.compile(r"(?<![A-Za-z0-9_])exec\s*\("),
    "EventLoop wait": re.compile(r"\bEventLoop::(WaitMs|WaitUntil|ProcessPending)\b"),
    "pumping waiter": re.compile(r"\bT[A-Za-z]*PumpingWaiter\b|\bPumpWait\b"),
    "pending messages": re.compile(r"\bProcessPendingMessages\b"),
}

# (file, pattern, lines, why it is allowed): the file may use the pattern on at most that many
# lines; one more is refused, so a new use in an allowed file is caught too.
ALLOWED = [
    # The loop's own helpers: what is checked is who calls them.
    ("ui/EventLoop.cpp", "processEvents", 2, "the helper itself"),
    ("ui/EventLoop.cpp", "QEventLoop", 5, "the helper itself"),
    ("ui/EventLoop.cpp", "exec", 1, "the helper itself"),
    ("ui/EventLoop.cpp", "EventLoop wait", 3, "the helper itself"),
    # A modal run is a window's own run, ended by the window, not a wait for time or a sweep.
    ("ui/Form.h", "QEventLoop", 2, "a form's modal run"),
    ("ui/Form.cpp", "QEventLoop", 3, "a form's modal run"),
    ("ui/Form.cpp", "exec", 1, "a form's modal run"),
    ("ui/QtMessageBox.cpp", "exec", 1, "a message box's modal run"),
    # The program's one event loop.
    ("shell/ProgramStart.cpp", "exec", 1, "the program's main loop"),
    # Driving and waiting in tests: tests may pump the loop.
    ("ui/TestDriver.cpp", "processEvents", 7, "the test driver, used by tests only"),
    ("ui/TestDriver.cpp", "QEventLoop", 3, "the test driver, used by tests only"),
    ("ui/TestDriver.cpp", "EventLoop wait", 2, "the test driver, used by tests only"),
    ("automation/ScpiTestClient.cpp", "EventLoop wait", 2, "the test client, used by tests and benchmarks"),
    # The pumping waiter itself, the program's one (it runs the loop) and the tests' one (it moves
    # a fake clock), and where the program installs it: what is checked is who waits with it.
    ("instrument/PumpingWaiter.h", "pumping waiter", 4, "the waiter itself"),
    ("instrument/PumpingWaiter.cpp", "pumping waiter", 8, "the waiter itself"),
    ("instrument/ManualWaiter.h", "pumping waiter", 2, "the tests' waiter"),
    ("instrument/ManualWaiter.cpp", "pumping waiter", 2, "the tests' waiter"),
    ("shell/EventPumpingWaiter.h", "pumping waiter", 1, "the program's waiter"),
    ("shell/EventPumpingWaiter.cpp", "pumping waiter", 1, "the program's waiter"),
    ("shell/EventPumpingWaiter.cpp", "processEvents", 1, "the program's waiter"),
    ("shell/EventPumpingWaiter.cpp", "QEventLoop", 2, "the program's waiter"),
    ("shell/ProgramStart.cpp", "pumping waiter", 5, "installs the program's waiter"),
]


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    allowed = {(f, p): lines for f, p, lines, _ in ALLOWED}
    used = {}
    problems = []
    for rel, _, code in sources(top):
        for number, line in enumerate(code.split("\n"), 1):
            for what, pattern in PATTERNS.items():
                if not pattern.search(line):
                    continue
                key = (rel, what)
                used[key] = used.get(key, 0) + 1
                if used[key] <= allowed.get(key, 0):
                    continue
                problems.append(f"{rel}:{number}: {what} runs the event loop in place: {line.strip()}")
    for problem in problems:
        print(problem)
    # An entry nothing uses any more is said, so the list shrinks with the code; it fails nothing.
    for f, p, lines, why in ALLOWED:
        if used.get((f, p), 0) < lines:
            print(f"note: {f} uses {p} on {used.get((f, p), 0)} of {lines} lines allowed ({why}); "
                  "its entry can shrink")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
