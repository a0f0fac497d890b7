#!/usr/bin/env python3
# The steps of one headless host run, timed from outside: the host's report
# lines reach a pipe as they are printed (standard output is line-buffered),
# so each line is stamped as it arrives, from the start of the process to
# its end. Prints each step's median (and range) over the runs.
# Usage: startup_steps.py RUNS OUTPUT_DIR COMMAND...
#   (OUTPUT_DIR is removed before each run; the command writes there)
import re
import shutil
import statistics
import subprocess
import sys
import time

STEPS = [
    ("before main (loading and relocating the libraries)", r"^qvthost: starting"),
    ("libraries started", r"^qvthost: loaded libraries"),
    ("plug-ins loaded", r"^qvthost: format wrapper"),
    ("--add: preset read, source opened, item made", r"^qvthost: added"),
    ("queue: encoder made, export done", r"^qvthost: ended"),
    ("shut-down", r"^qvthost: shut down"),
]


def main():
    runs, out, command = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    seen = {name: [] for name, _ in STEPS}
    seen["process end"] = []
    for _ in range(runs):
        shutil.rmtree(out, ignore_errors=True)
        start = time.monotonic()
        p = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, bufsize=1)
        got = {}
        for line in p.stdout:
            at = time.monotonic() - start
            for name, pattern in STEPS:
                if name not in got and re.search(pattern, line):
                    got[name] = at
        if p.wait() != 0:
            sys.exit("the run failed")
        got["process end"] = time.monotonic() - start
        for name, at in got.items():
            seen[name].append(at * 1000)
    before = 0.0
    for name in [n for n, _ in STEPS] + ["process end"]:
        if not seen[name]:
            continue
        at = statistics.median(seen[name])
        print(f"{name:52s} {at - before:6.1f} ms  (at {at:6.1f} ms, {min(seen[name]):.1f}-{max(seen[name]):.1f})")
        before = at


if __name__ == "__main__":
    main()
