#!/usr/bin/env python3
"""How soon the operator sees a long command's lines and is heard, on a
pseudo-terminal of 80 x 25 (TERM=tmux-256color, UTF-8), with zolt on
directories made by mkbbs:

1. pack: 65,535 users (every third marked deleted, LASTREAD.BBS kept in
   step): the time from the Y that answers "Proceed?" to the first bytes of
   "Now packing user file." on the terminal (goal: within one frame, 1/60 s),
   to "Saving the packed files." and to "Pack complete.";
2. a report to LPT1 whose spooler (`lp`, first on PATH) takes about 50 KB a
   second: how many frames of the dialog reach the terminal in the first two
   seconds of the printing, then the time from Esc to ">> Printing aborted <<"
   (goal: 0.2 s) and the bytes the spooler took after Esc (goal: at most one
   block, 16,384 bytes).

    bench/tty_waits.py ZOLT MKBBS

Prints the figures and exits 1 when a goal is missed.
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

FRAME = 1.0 / 60
DEVICE_BLOCK = 16384
RECORD, ATTR = 158, 119

SLOW_SPOOLER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e", "slow_spooler.py")


class Terminal:
    """zolt on a pseudo-terminal; what it sends, with the time it came."""

    def __init__(self, zolt, cwd, path=None):
        self.pid, self.fd = zoltpty.start(zolt, cwd, path)
        self.chunks = []  # (time, bytes)
        self.seen = b""

    def read(self, timeout):
        ready, _, _ = select.select([self.fd], [], [], timeout)
        if not ready:
            return False
        try:
            chunk = os.read(self.fd, 65536)
        except OSError:
            return False
        self.chunks.append((time.monotonic(), chunk))
        self.seen += chunk
        return True

    def wait_for(self, text, timeout=30.0, since=0, optional=False):
        """The time at which text had come, looking at the output from byte
        offset since on; None for an optional text that never came."""
        deadline = time.monotonic() + timeout
        needle = text.encode()
        while True:
            at = self.seen.find(needle, since)
            if at >= 0:
                # The chunk that completed it.
                total = 0
                for t, c in self.chunks:
                    total += len(c)
                    if total >= at + len(needle):
                        return t
            if time.monotonic() > deadline or not self.read(max(0.0, deadline - time.monotonic())):
                if self.seen.find(needle, since) < 0:
                    if optional:
                        return None
                    raise SystemExit("tty_waits: %r never came" % text)

    def send(self, data):
        os.write(self.fd, data)
        return time.monotonic()

    def quit(self):
        self.send(b"\x1bx")
        self.wait_for("Quit ZOLT", since=len(self.seen))
        self.send(b"y")
        _, status = os.waitpid(self.pid, 0)
        os.close(self.fd)
        return os.WIFEXITED(status) and os.WEXITSTATUS(status) == 0


def mark_every_third(path):
    with open(path, "rb") as f:
        users = bytearray(f.read())
    for n in range(len(users) // RECORD):
        if n % 3 == 1:
            users[n * RECORD + ATTR] |= 1
    with open(path, "wb") as f:
        f.write(users)


def pack(zolt, mkbbs):
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([mkbbs, d, "--users", "65535", "--seed", "1", "--lastread-flag", "1"], check=True,
                       stdout=subprocess.DEVNULL)
        mark_every_third(os.path.join(d, "USERS.BBS"))
        t = Terminal(zolt, d)
        t.wait_for("Add a new user record")
        t.send(b"o")
        t.wait_for("Configure ZOLT", since=len(t.seen))
        t.send(b"g")
        t.wait_for("Mark a group of records", since=len(t.seen))
        t.send(b"a")
        t.wait_for("Proceed?", since=len(t.seen))
        mark = len(t.seen)
        start = t.send(b"y")
        # A build that holds the pack's frames back may never send the line:
        # it has scrolled away by the end. The first frame after Y then tells.
        first = t.wait_for("Now packing user file.", timeout=10, since=mark, optional=True)
        first = None if first is None else first - start
        # A build without the line goes on to the end.
        saving = t.wait_for("Saving the packed files.", timeout=5, since=mark, optional=True)
        saving = None if saving is None else saving - start
        done = t.wait_for("Pack complete.", since=mark) - start
        first_frame = next(when for when, _ in t.chunks if when >= start) - start
        t.send(b"\r")
        t.wait_for("Go to the first record", since=len(t.seen))
        ok = t.quit()
        return first, first_frame, saving, done, ok


def slow_print(zolt, mkbbs):
    with tempfile.TemporaryDirectory() as d:
        subprocess.run([mkbbs, d, "--users", "10000", "--seed", "1"], check=True, stdout=subprocess.DEVNULL)
        bin_dir = os.path.join(d, "bin")
        os.mkdir(bin_dir)
        helper, log = SLOW_SPOOLER, os.path.join(d, "spooled.log")
        with open(os.path.join(bin_dir, "lp"), "w") as f:
            f.write("#!/bin/sh\nexec python3 '%s' '%s'\n" % (helper, log))
        os.chmod(os.path.join(bin_dir, "lp"), 0o755)

        def spooled():
            try:
                with open(log) as f:
                    words = f.read().split()
            except OSError:
                return 0, False
            return (int(words[-1]) if words else 0), "end" in words

        t = Terminal(zolt, d, bin_dir + ":" + os.environ.get("PATH", "/usr/bin:/bin"))
        t.wait_for("Add a new user record")
        for key, text in ((b"o", "Configure ZOLT"), (b"g", "Mark a group of records"), (b"p", "Select match group:"),
                          (b"\r", "[F]ield"), (b"f", "Select field:"), (b"\r", "Enter field size"),
                          (b"\r", "Name(35)"), (b"d", "Enter Report Output Info:")):
            t.send(key)
            t.wait_for(text, since=len(t.seen) - 0)
        t.send(b"lpt1")
        time.sleep(0.2)
        mark = len(t.chunks)
        start = t.send(b"\x1b[21~")  # F10
        while time.monotonic() < start + 2.0:
            t.read(0.05)
        # The frames that reached the terminal while it printed: bursts of
        # output more than 5 ms apart (the lines' labels stay in place as the
        # dialog scrolls, so only what changed is in them).
        frames, last = 0, None
        for when, _ in t.chunks[mark:]:
            if last is None or when - last > 0.005:
                frames += 1
            last = when
        at_esc = spooled()[0]
        esc_mark = len(t.seen)
        esc = t.send(b"\x1b")
        stopped = t.wait_for(">> Printing aborted <<", timeout=30, since=esc_mark) - esc
        deadline = time.monotonic() + 30
        while not spooled()[1] and time.monotonic() < deadline:
            t.read(0.05)
        after = spooled()[0] - at_esc
        t.wait_for("Press any key", since=esc_mark)
        t.send(b"\r")
        # The Group bar again: its rows never changed, so nothing of it is sent.
        time.sleep(0.3)
        ok = t.quit()
        return frames, at_esc, stopped, after, ok


def main():
    zolt, mkbbs = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    first, first_frame, saving, done, pack_ok = pack(zolt, mkbbs)

    def ms(t):
        return "never" if t is None else "after %.1f ms" % (t * 1e3)

    print("pack of 65,535 users: first line %s (goal %.1f ms), first frame %s, \"Saving\" %s, "
          "\"Pack complete.\" %s" % (ms(first), FRAME * 1e3, ms(first_frame), ms(saving), ms(done)))
    frames, at_esc, stopped, after, print_ok = slow_print(zolt, mkbbs)
    print("report to a 50 KB/s spooler: %d frames in its first 2 s, %d bytes taken "
          "by then; Esc stopped it after %.0f ms (goal 200), %d bytes taken after Esc (goal %d)"
          % (frames, at_esc, stopped * 1e3, after, DEVICE_BLOCK))
    met = first is not None and first <= FRAME and stopped <= 0.2 and after <= DEVICE_BLOCK and pack_ok and print_ok
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
