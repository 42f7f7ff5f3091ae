#!/usr/bin/env python3
"""pauses.py - the longest pause between two writes of common producers, once
their output holds data: what the quiet period of -c without a lease must
outlast. Each producer runs with the cores idle, then with as many busy
loops as cores and one more.

  bench/pauses.py

Writes are seen as inotify's IN_MODIFY events on the output, read as they
come; events closer than a read apart count as one."""

import ctypes
import os
import select
import shutil
import struct
import subprocess
import tempfile
import time

IN_MODIFY = 0x2


def longest_pause(out, cmd):
    """Runs cmd, which writes out; the longest pause (s) between two writes
    after the first that left data, and how many reads saw one."""
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.inotify_init1(os.O_NONBLOCK)
    libc.inotify_add_watch(fd, os.path.dirname(out).encode(), IN_MODIFY)
    name = os.path.basename(out).encode()
    p = subprocess.Popen(cmd, stderr=subprocess.DEVNULL)
    seen = []
    while True:
        ready, _, _ = select.select([fd], [], [], 0.05)
        if ready:
            now, buf, i = time.monotonic(), os.read(fd, 65536), 0
            while i < len(buf):
                _, mask, _, ln = struct.unpack_from("iIII", buf, i)
                if buf[i + 16:i + 16 + ln].rstrip(b"\0") == name and os.path.getsize(out) > 0:
                    seen.append(now)
                    break
                i += 16 + ln
        elif p.poll() is not None:
            break
    os.close(fd)
    return max((b - a for a, b in zip(seen, seen[1:])), default=0.0), len(seen)


def main():
    work = tempfile.mkdtemp(prefix="changewait-pauses-")
    try:
        big, lines, out = (os.path.join(work, n) for n in ("big", "lines", "out"))
        with open(big, "wb") as f:
            f.write(os.urandom(200 << 20))
        with open(lines, "w") as f:
            f.write("\n".join(str((i * 7919) % 3000017) for i in range(3000000)))
        producers = [
            ("dd bs=512", ["dd", f"if={big}", f"of={out}", "bs=512", "status=none"]),
            ("gzip", ["sh", "-c", f"gzip -c {big} > {out}"]),
            ("sort", ["sort", lines, "-o", out]),
            ("tar", ["tar", "cf", out, "/usr/share/doc"]),
            ("xz", ["sh", "-c", f"xz -T1 -c {lines} > {out}"]),
            ("find", ["sh", "-c", f"find / -xdev -name '*.h' > {out}"]),
        ]
        print(f"{'producer':10s} {'idle ms':>9s} {'busy ms':>9s}")
        for label, cmd in producers:
            if not shutil.which(cmd[0]):
                continue
            figures = []
            for busy in (0, os.cpu_count() + 1):
                hogs = [subprocess.Popen(["sh", "-c", "while :; do :; done"]) for _ in range(busy)]
                try:
                    if os.path.exists(out):
                        os.unlink(out)
                    figures.append(longest_pause(out, cmd)[0])
                finally:
                    for h in hogs:
                        h.kill()
                        h.wait()
            print(f"{label:10s} {figures[0] * 1e3:9.1f} {figures[1] * 1e3:9.1f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
