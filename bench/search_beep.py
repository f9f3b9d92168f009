#!/usr/bin/env python3
"""How soon a failed Search is on the terminal: zolt on an 80 x 25
pseudo-terminal (TERM=tmux-256color, a UTF-8 locale) in a directory of
65,535 users made by mkbbs, a Search for a name nobody has, and the time from
the Enter that starts it to the last byte of the answer (the Eof on the
status line, the dialog closed, and the bell), measured from this side of
the terminal. Each run also checks that the answer held the bell once, after
the first answer's Eof.

    bench/search_beep.py ZOLT MKBBS [RUNS]

Fails when the median is over the goal of 40 ms.
"""

import os
import select
import statistics
import subprocess
import sys
import tempfile
import time

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
import zoltpty  # noqa: E402

GOAL_MS = 40.0
QUIET = 0.3  # seconds without output that end an answer


def drain(fd, quiet=QUIET, limit=10.0):
    """Reads until the terminal has been quiet for `quiet` seconds; returns
    the bytes and the time of the last one."""
    out, last = b"", None
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], quiet)
        if not ready:
            break
        try:
            chunk = os.read(fd, 65536)
        except OSError:
            break
        if not chunk:
            break
        out += chunk
        last = time.monotonic()
    return out, last


def main():
    zolt, mkbbs = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    runs = int(sys.argv[3]) if len(sys.argv) > 3 else 15
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([mkbbs, d, "--users", "65535", "--seed", "1"], check=True, stdout=subprocess.DEVNULL)
        pid, fd = zoltpty.start(zolt, d)
        drain(fd, quiet=1.0)
        times, faults = [], []
        for run in range(runs):
            os.write(fd, b"s")
            drain(fd)
            if run == 0:
                os.write(fd, b"nobody-at-all")
                drain(fd)
            # The dialog offers the text again: Enter searches for it.
            start = time.monotonic()
            os.write(fd, b"\r")
            answer, last = drain(fd)
            if last is None:
                faults.append("run %d: no answer" % run)
                continue
            times.append((last - start) * 1000.0)
            # The first answer writes Eof; every one closes the dialog. The
            # bell is the last byte of the frame that does.
            if answer.count(b"\a") != 1:
                faults.append("run %d: %d bells" % (run, answer.count(b"\a")))
            elif run == 0 and (b"Eof" not in answer or answer.index(b"\a") < answer.index(b"Eof")):
                faults.append("run %d: no Eof before the bell" % run)
        os.write(fd, b"\x1bx")
        drain(fd)
        os.write(fd, b"y")
        drain(fd, quiet=0.5)
        os.waitpid(pid, 0)
    print("failed Search, Enter to the last byte, %d runs: min %.1f ms, median %.1f ms, max %.1f ms"
          % (len(times), min(times), statistics.median(times), max(times)))
    for f in faults:
        print(f)
    ok = not faults and statistics.median(times) <= GOAL_MS
    print("goal: median within %.0f ms: %s" % (GOAL_MS, "ok" if ok else "MISSED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
