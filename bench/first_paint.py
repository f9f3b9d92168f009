#!/usr/bin/env python3
"""What zolt sends to the terminal when it starts: the bytes until the screen
stands still, and in how many bursts they came (output separated by more
than 5 ms of quiet), on a pseudo-terminal of 80 x 25 with TERM=tmux-256color.
One burst means the first paint went out as one frame.

    bench/first_paint.py ZOLT MKBBS
"""

import os
import select
import subprocess
import sys
import tempfile
import time

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
import zoltpty  # noqa: E402


def main():
    zolt, mkbbs = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([mkbbs, d, "--users", "20"], check=True, stdout=subprocess.DEVNULL)
        pid, fd = zoltpty.start(zolt, d)
        bursts, total, last = [], 0, None
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            ready, _, _ = select.select([fd], [], [], 1.0 if total else 5.0)
            if not ready:
                break
            try:
                chunk = os.read(fd, 65536)
            except OSError:
                break  # the program ended
            now = time.monotonic()
            if last is None or now - last > 0.005:
                bursts.append(0)
            bursts[-1] += len(chunk)
            total += len(chunk)
            last = now
        os.write(fd, b"\x1bx")
        time.sleep(0.3)
        os.write(fd, b"y")
        _, status = os.waitpid(pid, 0)
        print("first paint: %d bytes in %d burst(s): %s" % (total, len(bursts), ", ".join(map(str, bursts))))
        return 0 if os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
