#!/usr/bin/python3
"""Checks that a benchmark program writes its figures as Google Benchmark's own main would.

    check_json_report.py <benchmark program>
    check_json_report.py --peers <bench_calibration>

For a program, its first benchmark (one, briefly: the figures are not looked at) is run
  - with --benchmark_format=json: the standard output is one JSON document whose benchmarks are
    that one, and a summary the program adds goes elsewhere;
  - with --benchmark_out=<file> (the console table on the standard output): the file is the
    JSON report of the same benchmark;
and a run with a selection that matches nothing, in JSON, still ends with 1: it timed nothing.

With --peers, the scripts that read those JSON reports (skrf_oneport.py, numpy_autoext.py) run
against the given bench_calibration, each benchmark briefly (BENCHMARK_MIN_TIME, which the
library reads as --benchmark_min_time). Exit 77 when numpy or scikit-rf is missing.
"""
import json
import os
import re
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BRIEF = ["--benchmark_min_time=0.001", "--benchmark_repetitions=1"]


def environment():
    env = dict(os.environ)
    env["QT_QPA_PLATFORM"] = "offscreen"
    env["TERVAN_BENCH_SMOKE"] = "1"
    return env


def run(program, args):
    return subprocess.run([program] + args, capture_output=True, text=True, env=environment(), timeout=120)


def fail(program, what, result=None):
    print("%s: %s" % (os.path.basename(program), what))
    if result is not None:
        print("exit code %d\n--- standard output ---\n%s\n--- standard error ---\n%s"
              % (result.returncode, result.stdout[-3000:], result.stderr[-3000:]))
    return 1


def names_in(document):
    return [b["name"] for b in document.get("benchmarks", []) if b.get("run_type", "iteration") == "iteration"]


def check_program(program):
    listed = run(program, ["--benchmark_list_tests=true"])
    names = [line for line in listed.stdout.splitlines() if line.strip()]
    if listed.returncode != 0 or not names:
        return fail(program, "lists no benchmark", listed)
    first = names[0]
    only = ["--benchmark_filter=^%s$" % re.escape(first)] + BRIEF

    shown = run(program, only + ["--benchmark_format=json"])
    if shown.returncode != 0:
        return fail(program, "the JSON run of %s failed" % first, shown)
    try:
        document = json.loads(shown.stdout)
    except ValueError as e:
        return fail(program, "--benchmark_format=json writes no JSON on its standard output (%s)" % e, shown)
    if names_in(document) != [first]:
        return fail(program, "the JSON report holds %s, not %s" % (names_in(document), first), shown)

    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "report.json")
        written = run(program, only + ["--benchmark_out=" + out])
        if written.returncode != 0:
            return fail(program, "the run with --benchmark_out failed", written)
        if first not in written.stdout:
            return fail(program, "the console table does not name %s" % first, written)
        try:
            with open(out) as f:
                document = json.load(f)
        except (OSError, ValueError) as e:
            return fail(program, "--benchmark_out wrote no JSON file (%s)" % e, written)
        if names_in(document) != [first]:
            return fail(program, "the --benchmark_out file holds %s, not %s" % (names_in(document), first), written)

    nothing = run(program, ["--benchmark_filter=^NoSuchBench$", "--benchmark_format=json"])
    if nothing.returncode != 1 or "no benchmark ran" not in nothing.stderr:
        return fail(program, "a JSON run that timed nothing does not fail with 1 and say so", nothing)
    print("%s: %s reported in JSON, on the standard output and in --benchmark_out" % (os.path.basename(program), first))
    return 0


def check_peers(program):
    env = environment()
    env["BENCHMARK_MIN_TIME"] = "0.001"
    skipped = 0
    for script in ("skrf_oneport.py", "numpy_autoext.py"):
        result = subprocess.run([sys.executable, os.path.join(HERE, script), program], capture_output=True,
                                text=True, env=env, timeout=300)
        print("--- %s ---\n%s%s" % (script, result.stdout, result.stderr))
        if result.returncode == 77:
            skipped += 1
        elif result.returncode != 0:
            print("%s ended with %d" % (script, result.returncode))
            return 1
        elif "%s not found" % program in result.stdout:
            print("%s did not run %s" % (script, program))
            return 1
    return 77 if skipped == 2 else 0


def main(argv):
    if len(argv) == 3 and argv[1] == "--peers":
        return check_peers(argv[2])
    if len(argv) != 2:
        print(__doc__)
        return 2
    return check_program(argv[1])


if __name__ == "__main__":
    sys.exit(main(sys.argv))
