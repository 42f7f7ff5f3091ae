#!/usr/bin/env python3
"""startup.py - how soon each changewait watches, from spawn to readiness.

  bench/startup.py [--rounds N] BINARY [BINARY...]

Starts each binary on a file of its own, interleaved and in shuffled order
within each round, and times from just before posix_spawn to the end of
its standard output, which the program lets go of once its watch is set
up; reads its peak resident set (VmHWM) then, writes the file and reaps it.
Prints the median, p90 and p99 in milliseconds, the median peak, and each
binary's medians against the first's. run.py's start column times the same from
outside (the watch seen in /proc); this one sees the program's own word, the end of its output."""

import argparse
import os
import random
import statistics
import tempfile
import time


def one(binary, directory):
    """Milliseconds from spawn to readiness, and the peak KiB of the waiter."""
    target = os.path.join(directory, "out.txt")
    r, w = os.pipe()
    start = time.perf_counter()
    pid = os.posix_spawn(binary, [binary, target], os.environ,
                         file_actions=[(os.POSIX_SPAWN_DUP2, w, 1), (os.POSIX_SPAWN_CLOSE, r)])
    os.close(w)
    while os.read(r, 4096):
        pass
    ready = (time.perf_counter() - start) * 1000
    os.close(r)
    with open(f"/proc/{pid}/status") as f:
        peak = next(int(line.split()[1]) for line in f if line.startswith("VmHWM:"))
    with open(target, "w") as f:
        f.write("data")
    _, status = os.waitpid(pid, 0)
    os.unlink(target)
    if os.waitstatus_to_exitcode(status) != 0:
        raise RuntimeError(f"{binary} ended with {status}")
    return ready, peak


def pct(values, p):
    values = sorted(values)
    return values[min(len(values) - 1, int(len(values) * p))]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--rounds", type=int, default=500)
    ap.add_argument("binaries", nargs="+")
    args = ap.parse_args()
    times = {b: [] for b in args.binaries}
    peaks = {b: [] for b in args.binaries}
    with tempfile.TemporaryDirectory(prefix="changewait-startup-") as directory:
        order = list(args.binaries)
        for _ in range(args.rounds):
            random.shuffle(order)
            for b in order:
                ms, kib = one(b, directory)
                times[b].append(ms)
                peaks[b].append(kib)
    first = args.binaries[0]
    print(f"{args.rounds} rounds, spawn to readiness (ms) and peak resident set (KiB):")
    for b in args.binaries:
        t = times[b]
        line = (f"  {b}: median {statistics.median(t):.3f}, p90 {pct(t, 0.9):.3f}, p99 {pct(t, 0.99):.3f}; "
                f"peak {statistics.median(peaks[b]):.0f} KiB")
        if b != first:
            line += (f"; against the first: start-up {statistics.median(t) / statistics.median(times[first]):.3f}x, "
                     f"peak {statistics.median(peaks[b]) / statistics.median(peaks[first]):.3f}x")
        print(line)


if __name__ == "__main__":
    main()
