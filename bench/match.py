#!/usr/bin/env python3
"""match.py - what waiting for a text in a log costs, against grep -F on the
same bytes and against the plain wait, measured interleaved in one run.

  bench/match.py [--binary PATH] [--rounds N] [--trials N] [--mib N]

Three figures, each a median over interleaved rounds, and their ratio:
  - CPU: changewait -m TEXT while a log gains N MiB (default 64) in 1 MiB
    writes, then the line with TEXT, against grep -F -q TEXT over the same
    file once written (both read every byte once);
  - memory: the peak resident set of that wait, against a plain wait;
  - the end: from the write that completes TEXT (or, plain, from the first
    write) to the exit the parent sees.
Files go under $TMPDIR (default /tmp)."""

import argparse
import os
import select
import statistics
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TEXT = b"server ready on port 8080"
# A short text skips fewer bytes at each step of the search.
SHORT = b"ready"
# A log line as servers write them; neither text is in it.
LINE = b"2026-12-13T19:00:00.000Z INFO request handled in 1.2 ms, status 200, bytes 5120\n"


def spawn(argv):
    """Starts argv with its standard output a pipe; returns (pid, read end)."""
    r, w = os.pipe()
    pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[(os.POSIX_SPAWN_DUP2, w, 1)])
    os.close(w)
    return pid, r


def ready(pid, r):
    """Waits until the program lets go of its standard output: it watches."""
    while True:
        rl, _, _ = select.select([r], [], [], 10)
        if not rl:
            sys.exit(f"match.py: pid {pid} never got ready")
        if os.read(r, 4096) == b"":
            os.close(r)
            return


def finish(pid):
    """The exit code and CPU seconds of pid."""
    _, status, usage = os.wait4(pid, 0)
    return os.waitstatus_to_exitcode(status), usage.ru_utime + usage.ru_stime


def peak_kib(pid):
    """The peak resident set of a live pid, in KiB (a spawned child's
    rusage counts its parent's pages from before the exec)."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def append(path, data):
    with open(path, "ab", buffering=0) as f:
        f.write(data)


def search_round(binary, work, mib, text):
    """One wait on a log that gains mib MiB, then text; grep -F over it."""
    log = os.path.join(work, "app.log")
    with open(log, "wb") as f:
        f.write(LINE * 100)  # the log of an earlier run
    piece = LINE * (2**20 // len(LINE))
    pid, r = spawn([binary, "-m", text.decode(), log])
    ready(pid, r)
    for _ in range(mib):
        append(log, piece)
    time.sleep(0.05)  # the last piece searched, as far as this can tell
    rss = peak_kib(pid)
    append(log, text + b"\n")
    code, cpu = finish(pid)
    if code != 0:
        sys.exit(f"match.py: changewait -m ended {code}")
    gpid, gr = spawn(["/bin/grep", "-F", "-q", text.decode(), log])
    os.close(gr)
    gcode, gcpu = finish(gpid)
    if gcode != 0:
        sys.exit(f"match.py: grep ended {gcode}")
    os.unlink(log)
    return cpu, gcpu, rss


def end_round(binary, work, match):
    """Seconds from the ending write to the exit seen, and peak memory."""
    log = os.path.join(work, "out.log")
    with open(log, "wb") as f:
        f.write(LINE * 100)
    argv = [binary, "-m", TEXT.decode(), log] if match else [binary, log]
    pid, r = spawn(argv)
    ready(pid, r)
    time.sleep(0.005)
    rss = peak_kib(pid)
    start = time.perf_counter()
    append(log, TEXT + b"\n")
    code, _ = finish(pid)
    took = time.perf_counter() - start
    os.unlink(log)
    if code != 0:
        sys.exit(f"match.py: the wait ended {code}")
    return took, rss


def median(xs):
    return statistics.median(xs)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--binary", default=os.path.join(ROOT, "build/static/changewait"))
    ap.add_argument("--rounds", type=int, default=7, help="search rounds (default 7)")
    ap.add_argument("--trials", type=int, default=200, help="end trials of each kind (default 200)")
    ap.add_argument("--mib", type=int, default=64, help="MiB appended in each search round (default 64)")
    args = ap.parse_args()
    binary = os.path.abspath(args.binary)
    work = tempfile.mkdtemp(prefix="changewait-match.")
    try:
        cpus = {TEXT: ([], []), SHORT: ([], [])}
        search_rss = []
        for _ in range(args.rounds):
            for text, (searched, grepped) in cpus.items():
                cpu, gcpu, rss = search_round(binary, work, args.mib, text)
                searched.append(cpu)
                grepped.append(gcpu)
                search_rss.append(rss)
        plain, matched, plain_rss, match_rss = [], [], [], []
        for _ in range(args.trials):
            took, rss = end_round(binary, work, False)
            plain.append(took)
            plain_rss.append(rss)
            took, rss = end_round(binary, work, True)
            matched.append(took)
            match_rss.append(rss)
    finally:
        for name in os.listdir(work):
            os.unlink(os.path.join(work, name))
        os.rmdir(work)
    print(f"binary: {binary}")
    print(f"search of {args.mib} MiB appended in 1 MiB writes, {args.rounds} rounds (CPU, median):")
    for text, (searched, grepped) in cpus.items():
        print(f"  {len(text):2} bytes: changewait -m {median(searched) * 1000:6.1f} ms, grep -F -q "
              f"{median(grepped) * 1000:6.1f} ms, ratio {median(searched) / median(grepped):.2f}x")
    print(f"peak memory (median): -m over {args.mib} MiB {median(search_rss)} KiB, "
          f"-m at the end trials {median(match_rss)} KiB, plain wait {median(plain_rss)} KiB, "
          f"ratio {median(search_rss) / median(plain_rss):.2f}x")
    print(f"end after the ending write, {args.trials} trials each, interleaved (median, p90):")
    print(f"  plain wait      {median(plain) * 1000:8.3f} ms {sorted(plain)[len(plain) * 9 // 10] * 1000:8.3f} ms")
    print(f"  -m TEXT         {median(matched) * 1000:8.3f} ms {sorted(matched)[len(matched) * 9 // 10] * 1000:8.3f} ms")
    print(f"  ratio           {median(matched) / median(plain):8.2f}x")


if __name__ == "__main__":
    main()
