#!/usr/bin/env python3
"""partial.py - how much of a copy changewait's target holds when it ends.

  bench/partial.py [--tries N] [--megabytes M] BINARY [OPTION...]

Copies a file of M MiB of random data with cp(1) onto the name a waiter
watches, once the waiter has let go of its standard output, and prints
the target's size as the waiter's end is seen, for each try. Without -c
or -s the program ends at the first change that leaves data, which is
seldom the whole copy. The files go under $TMPDIR (default /var/tmp,
a disk rather than memory on most machines)."""

import argparse
import os
import shutil
import subprocess
import tempfile


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--tries", type=int, default=20)
    ap.add_argument("--megabytes", type=int, default=50)
    ap.add_argument("binary")
    ap.add_argument("options", nargs=argparse.REMAINDER)
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="changewait-partial-", dir=os.environ.get("TMPDIR") or "/var/tmp")
    try:
        source, target = os.path.join(work, "source"), os.path.join(work, "copy")
        with open(source, "wb") as f:
            f.write(os.urandom(args.megabytes << 20))
        sizes = []
        for _ in range(args.tries):
            if os.path.exists(target):
                os.unlink(target)
            r, w = os.pipe()
            pid = os.posix_spawn(args.binary, [args.binary, *args.options, target], os.environ,
                                 file_actions=[(os.POSIX_SPAWN_DUP2, w, 1), (os.POSIX_SPAWN_CLOSE, r)])
            os.close(w)
            while os.read(r, 4096):
                pass
            os.close(r)
            cp = subprocess.Popen(["cp", source, target])
            os.waitpid(pid, 0)
            sizes.append(os.stat(target).st_size)
            cp.wait()
        whole = args.megabytes << 20
        print(" ".join(f"{s / 1e6:.1f}" for s in sizes), "MB")
        print(f"{sum(s < whole for s in sizes)} of {args.tries} ended before the copy was whole")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
