"""Runs a program in tmux and reads its screen back.

Each session has a private tmux server (tmux -L <unique> -f /dev/null), so
tests never meet each other's panes or a user's configuration. The program
runs under a wrapper shell that records the terminal modes before and after
(stty -g), prints a marker line on the shell's screen before the program
starts, and writes the program's exit code to a file.

Besides the session: the kinds of terminal the tests run under and how a PC
attribute looks on each, the code page 437 glyph table, a base class for the
tests, and the entry point every test file shares.
"""

import argparse
import os
import pty
import select
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

MARKER = "zolt-e2e: the shell's screen"

# What the test file was given (options.zolt, options.probe, options.kind...),
# filled in by main() before any test runs.
options = argparse.Namespace()


class Timeout(AssertionError):
    pass


def tmux_available():
    return shutil.which("tmux") is not None


# -- kinds of terminal and their colours -------------------------------------

# How each kind of terminal is set up, and how many colours the program sees
# there (0: a monochrome display).
KINDS = {
    "tmux-256color": ({"TERM": "tmux-256color"}, 256),
    # 8 colours in its terminfo, but the screen family takes the bright ones.
    "screen": ({"TERM": "screen"}, 16),
    # No alternate screen: leaving clears the program's screen instead.
    "vt100": ({"TERM": "vt100"}, 0),
    "no-color": ({"TERM": "tmux-256color", "NO_COLOR": "1"}, 0),
}

# The PC colours in xterm's 256-colour palette, as the terminal host maps
# them (foreground 0 to 15, background 0 to 7), and in the eight ANSI ones.
XTERM256 = [16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231]
ANSI = [0, 4, 2, 6, 1, 5, 3, 7]


def terminal_env(kind):
    """The variables to start a program with under this kind of terminal: its
    TERM, a UTF-8 locale that no LC_ALL overrides, and NO_COLOR only where the
    kind sets it (None values are unset)."""
    env = KINDS[kind][0]
    return dict(env, LANG="C.UTF-8", LC_ALL=None, NO_COLOR=env.get("NO_COLOR"))


def colour_depth(kind):
    return KINDS[kind][1]


def map_mono(a):
    """The monochrome mapping the screen library applies on a mode 7 display."""
    if a & 0x70 in (0x20, 0x30, 0x60, 0x70):
        return (a & 0xF0) | 0x70
    if a & 0x0F == 8:
        a &= ~0x08
    return (a | 0x07) & 0x8F


def expected(attr, depth):
    """What a cell of this attribute looks like in a terminal of this many
    colours, as rendition() gives it."""
    if depth == 0:
        a = map_mono(attr)
        fg, bg = a & 7, (a >> 4) & 7
        return dict(fg=None, bg=None, bold=bool(a & 8), blink=bool(a & 0x80),
                    reverse=fg == 0 and bg == 7, underline=fg == 1 and bg == 0)
    if depth == 8:
        return dict(fg=ANSI[attr & 7], bg=ANSI[(attr >> 4) & 7], bold=bool(attr & 8),
                    blink=bool(attr & 0x80), reverse=False, underline=False)
    if depth == 16:
        return dict(fg=ANSI[attr & 7] + (attr & 8), bg=ANSI[(attr >> 4) & 7], bold=False,
                    blink=bool(attr & 0x80), reverse=False, underline=False)
    return dict(fg=XTERM256[attr & 15], bg=XTERM256[(attr >> 4) & 7], bold=False,
                blink=bool(attr & 0x80), reverse=False, underline=False)


def rendition(cell):
    """A cell's colours and modes, without its character."""
    return dict(fg=cell.fg, bg=cell.bg, bold=cell.bold, blink=cell.blink, reverse=cell.reverse,
                underline=cell.underline)


def cp437():
    """The character the terminal host shows for each byte, from the table
    the host's own tests check it against."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "terminal", "cp437.tsv")
    table = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or line.startswith("byte"):
                continue
            fields = line.rstrip("\n").split("\t")
            table[int(fields[0], 16)] = chr(int(fields[1], 16))
    return table


def run_in_pty(argv, env, cwd, timeout=20.0):
    """Runs argv on a new pseudo-terminal; returns (bytes written, exit status)."""
    pid, fd = pty.fork()
    if pid == 0:
        try:
            os.chdir(cwd)
            os.execve(argv[0], argv, env)
        finally:
            os._exit(127)
    out = b""
    while True:
        ready, _, _ = select.select([fd], [], [], timeout)
        if not ready:
            os.kill(pid, 9)
            break
        try:
            data = os.read(fd, 4096)
        except OSError:
            break
        if not data:
            break
        out += data
    _, status = os.waitpid(pid, 0)
    os.close(fd)
    return out, os.waitstatus_to_exitcode(status)


class Cell:
    __slots__ = ("ch", "fg", "bg", "bold", "underline", "blink", "reverse")

    def __init__(self, ch=" ", fg=None, bg=None, bold=False, underline=False, blink=False, reverse=False):
        self.ch = ch
        self.fg = fg
        self.bg = bg
        self.bold = bold
        self.underline = underline
        self.blink = blink
        self.reverse = reverse

    def __repr__(self):
        flags = "".join(f for f, on in (("B", self.bold), ("U", self.underline), ("K", self.blink),
                                         ("R", self.reverse)) if on)
        return "Cell(%r fg=%s bg=%s %s)" % (self.ch, self.fg, self.bg, flags)


# The renditions that switch one mode on or off.
_MODES = {1: ("bold", True), 4: ("underline", True), 5: ("blink", True), 7: ("reverse", True),
          22: ("bold", False), 24: ("underline", False), 25: ("blink", False), 27: ("reverse", False)}


class _Style:
    def __init__(self):
        self.reset()

    def reset(self):
        self.fg = None
        self.bg = None
        self.bold = self.underline = self.blink = self.reverse = False

    def apply(self, params):
        nums = []
        for p in params.split(";") if params else ["0"]:
            # Sub-parameters (4:3 curly underline) count as their first part.
            p = p.split(":")[0]
            nums.append(int(p) if p.isdigit() else 0)
        i = 0
        while i < len(nums):
            n = nums[i]
            if n == 0:
                self.reset()
            elif n in _MODES:
                setattr(self, *_MODES[n])
            elif 30 <= n <= 37:
                self.fg = n - 30
            elif n == 39:
                self.fg = None
            elif 40 <= n <= 47:
                self.bg = n - 40
            elif n == 49:
                self.bg = None
            elif 90 <= n <= 97:
                self.fg = n - 90 + 8
            elif 100 <= n <= 107:
                self.bg = n - 100 + 8
            elif n in (38, 48) and i + 2 < len(nums) and nums[i + 1] == 5:
                if n == 38:
                    self.fg = nums[i + 2]
                else:
                    self.bg = nums[i + 2]
                i += 2
            elif n in (38, 48) and i + 4 < len(nums) and nums[i + 1] == 2:
                value = ("rgb", nums[i + 2], nums[i + 3], nums[i + 4])
                if n == 38:
                    self.fg = value
                else:
                    self.bg = value
                i += 4
            i += 1

    def cell(self, ch):
        return Cell(ch, self.fg, self.bg, self.bold, self.underline, self.blink, self.reverse)


def parse_capture(text, width, height):
    """Turns the output of capture-pane -e -p into rows of Cells.

    tmux writes the changes of rendition from cell to cell, carried over
    from one line to the next."""
    style = _Style()
    rows = []
    for line in text.split("\n")[:height]:
        row = []
        i = 0
        while i < len(line):
            c = line[i]
            if c == "\x1b":
                if line.startswith("\x1b[", i):
                    j = i + 2
                    while j < len(line) and not ("@" <= line[j] <= "~"):
                        j += 1
                    if j < len(line) and line[j] == "m":
                        style.apply(line[i + 2:j])
                    i = j + 1
                elif line.startswith("\x1b(", i) or line.startswith("\x1b)", i):
                    i += 3
                else:
                    i += 2
                continue
            row.append(style.cell(c))
            i += 1
        while len(row) < width:
            row.append(Cell(" "))
        rows.append(row[:width])
    while len(rows) < height:
        rows.append([Cell(" ") for _ in range(width)])
    return rows


class Session:
    """One program in one tmux pane."""

    _count = 0

    def __init__(self, width=80, height=25):
        Session._count += 1
        self.width = width
        self.height = height
        self.socket = "zolt-e2e-%d-%d" % (os.getpid(), Session._count)
        self.dir = tempfile.mkdtemp(prefix="zolt-e2e-")
        self.started = False

    # -- tmux ------------------------------------------------------------

    def tmux(self, *args, check=True):
        env = dict(os.environ)
        env.pop("TMUX", None)
        env["LANG"] = "C.UTF-8"
        env.pop("LC_ALL", None)
        # The programs under test may be sanitizer builds. Leaks are the unit
        # tests' business; the leak checker's end-of-run scan, which stops
        # the process's threads with ptrace, can hang in a sandbox where
        # ptrace is refused, and then outlives the test.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"), "detect_leaks=0"]))
        r = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", "-u"] + list(args),
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=env, text=True)
        if check and r.returncode != 0:
            raise AssertionError("tmux %s failed: %s" % (" ".join(args), r.stderr.strip()))
        return r.stdout

    def start(self, argv, env=None, cwd=None):
        """Starts argv in a new pane; env holds the variables to set for it
        (TERM, LANG, NO_COLOR), None values to unset."""
        unset = ["-u %s" % k for k, v in (env or {}).items() if v is None]
        settings = unset + [shlex.quote("%s=%s" % (k, v)) for k, v in (env or {}).items() if v is not None]
        d = shlex.quote(self.dir)
        script = "\n".join([
            "cd %s" % shlex.quote(cwd or self.dir),
            "stty -g > %s/stty.before" % d,
            "printf '%%s\\n' %s" % shlex.quote(MARKER),
            "env %s %s" % (" ".join(settings), " ".join(shlex.quote(a) for a in argv)),
            "rc=$?",
            "stty -g > %s/stty.after" % d,
            "echo $rc > %s/rc.tmp && mv %s/rc.tmp %s/rc" % (d, d, d),
            "exec sleep 3600",
        ])
        wrapper = os.path.join(self.dir, "wrapper.sh")
        with open(wrapper, "w") as f:
            f.write(script + "\n")
        # The status line is switched off before the session exists, so the
        # pane has the whole size from the start.
        self.tmux("start-server", ";", "set-option", "-g", "status", "off", ";",
                  "new-session", "-d", "-s", "main", "-x", str(self.width), "-y", str(self.height),
                  "sh " + shlex.quote(wrapper))
        self.started = True
        self.wait_until(lambda: os.path.exists(os.path.join(self.dir, "stty.before")), 10,
                        "the wrapper shell did not start")

    def close(self):
        if self.started:
            try:
                pid = self.program_pid()
            except (AssertionError, ValueError):
                pid = None
            self.tmux("kill-server", check=False)
            self.started = False
            # A program that survives the loss of its terminal must not go on
            # running after the test.
            if pid is not None:
                deadline = time.monotonic() + 2.0
                while time.monotonic() < deadline and os.path.exists("/proc/%d" % pid):
                    time.sleep(0.05)
                try:
                    os.kill(pid, signal.SIGKILL)
                except OSError:
                    pass
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # -- input -----------------------------------------------------------

    def send_keys(self, *names):
        """Keys by tmux's names (F10, M-x, C-Home, BTab, Enter) or plain characters."""
        self.tmux("send-keys", "-t", "main", *names)

    def send_literal(self, text):
        """Bytes as they are (mouse reports, raw sequences)."""
        self.tmux("send-keys", "-t", "main", "-l", text)

    def resize(self, width, height):
        self.tmux("resize-window", "-t", "main", "-x", str(width), "-y", str(height))
        self.width = width
        self.height = height

    # -- output ----------------------------------------------------------

    def text(self):
        """The screen as lines of exactly width characters."""
        out = self.tmux("capture-pane", "-p", "-t", "main")
        lines = out.split("\n")[:self.height]
        lines += [""] * (self.height - len(lines))
        return [l.ljust(self.width)[:self.width] for l in lines]

    def cells(self):
        out = self.tmux("capture-pane", "-e", "-p", "-t", "main")
        return parse_capture(out, self.width, self.height)

    def pane(self, fmt):
        return self.tmux("display-message", "-p", "-t", "main", fmt).strip()

    def alternate_screen(self):
        return self.pane("#{alternate_on}") == "1"

    def cursor(self):
        return int(self.pane("#{cursor_y}")), int(self.pane("#{cursor_x}"))

    def cursor_visible(self):
        return self.pane("#{cursor_flag}") == "1"

    def program_pid(self):
        shell = int(self.pane("#{pane_pid}"))
        try:
            with open("/proc/%d/task/%d/children" % (shell, shell)) as f:
                kids = f.read().split()
        except OSError:
            return None
        return int(kids[0]) if kids else None

    def signal(self, sig=signal.SIGTERM):
        pid = self.program_pid()
        if pid is None:
            raise AssertionError("no program to signal")
        os.kill(pid, sig)

    # -- waiting ---------------------------------------------------------

    def wait_until(self, predicate, timeout=10.0, what="condition"):
        deadline = time.monotonic() + timeout
        delay = 0.01
        while True:
            if predicate():
                return
            if time.monotonic() > deadline:
                raise Timeout("timed out waiting for " + what)
            time.sleep(delay)
            delay = min(delay * 2, 0.1)

    def wait_for_screen(self, predicate, what, timeout=10.0):
        """Waits until predicate holds for the screen lines; returns those
        lines. A time-out names what was awaited and shows the screen."""
        found = []

        def shown():
            lines = self.text()
            if predicate(lines):
                found.append(lines)
                return True
            return False

        try:
            self.wait_until(shown, timeout, what)
        except Timeout:
            raise Timeout("timed out waiting for %s; the screen:\n%s" % (what, "\n".join(self.text())))
        return found[0]

    def wait_for_text(self, needle, timeout=10.0):
        """Waits until the screen shows needle; returns the screen lines."""
        return self.wait_for_screen(lambda lines: any(needle in l for l in lines), repr(needle), timeout)

    def exit_code(self, timeout=10.0):
        path = os.path.join(self.dir, "rc")
        try:
            self.wait_until(lambda: os.path.exists(path), timeout, "the program to end")
        except Timeout:
            raise Timeout("the program did not end; the screen:\n%s" % "\n".join(self.text()))
        with open(path) as f:
            return int(f.read().strip())

    def modes_restored(self):
        """Whether the terminal modes after the program equal those before."""
        with open(os.path.join(self.dir, "stty.before")) as f:
            before = f.read().strip()
        with open(os.path.join(self.dir, "stty.after")) as f:
            after = f.read().strip()
        return before == after, before, after


class TerminalTest(unittest.TestCase):
    """A test of one program in one session, self.s, under a terminal of
    self.depth colours."""

    depth = 256

    def open_session(self, argv, env, cwd=None, height=25):
        """Starts argv in a new session of 80 columns and height rows, closed
        when the test ends."""
        self.s = Session(80, height)
        self.addCleanup(self.s.close)
        self.s.start(argv, env=env, cwd=cwd)
        return self.s

    def assertStyle(self, cell, attr, where):
        """The cell shows as attribute attr does under this terminal."""
        self.assertEqual(rendition(cell), expected(attr, self.depth),
                         "%s: attribute %02X shows as %r" % (where, attr, cell))

    def assertTerminalRestored(self):
        """The program has given the terminal back: the modes it found, and
        the shell's screen rather than the alternate one."""
        same, before, after = self.s.modes_restored()
        self.assertTrue(same, "terminal modes not restored:\n before %s\n after  %s" % (before, after))
        self.assertFalse(self.s.alternate_screen(), "still on the alternate screen")


def main(*programs, kinds=None):
    """The entry point of a test file. Each name in programs is an option
    (--zolt PATH) that must be given, made absolute; with kinds, --kind must
    name one of them. They are kept in options; the arguments this does not
    know go to unittest (a test's name, -k PATTERN).

    Without tmux nothing here can run, and that is a failure, not a skip: a
    machine that lacks it would otherwise pass with nothing tested."""
    parser = argparse.ArgumentParser()
    for name in programs:
        parser.add_argument("--" + name, required=True)
    if kinds is not None:
        parser.add_argument("--kind", required=True, choices=sorted(kinds))
    _, rest = parser.parse_known_args(namespace=options)
    for name in programs:
        setattr(options, name, os.path.abspath(getattr(options, name)))
    if not tmux_available():
        print("tmux is not installed: the end-to-end tests need it (tools/deps.sh installs it)",
              file=sys.stderr)
        sys.exit(1)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
