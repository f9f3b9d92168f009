"""End-to-end tests of the terminal host with zolt_probe in tmux: glyphs,
colours, windows, the hand-over to a child program, resizing, and the
terminal given back after every way out.

    test_probe.py --probe PATH --kind tmux-256color|screen|vt100|no-color
"""

import argparse
import os
import signal
import sys
import unittest

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

PROBE = None
KIND = None

# How each kind of terminal is set up, and how many colours the program
# sees there (0: a monochrome display).
KINDS = {
    "tmux-256color": ({"TERM": "tmux-256color"}, 256),
    "screen": ({"TERM": "screen"}, 8),
    # No alternate screen: leaving clears the program's screen instead.
    "vt100": ({"TERM": "vt100"}, 0),
    "no-color": ({"TERM": "tmux-256color", "NO_COLOR": "1"}, 0),
}

XTERM256 = [16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231]
ANSI = [0, 4, 2, 6, 1, 5, 3, 7]

PROMPT = "Press a key: q quits"


def cp437():
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "terminal", "cp437.tsv")
    table = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or line.startswith("byte"):
                continue
            fields = line.rstrip("\n").split("\t")
            table[int(fields[0], 16)] = chr(int(fields[1], 16))
    return table


def map_mono(a):
    """The monochrome mapping the screen library applies on a mode 7 display."""
    if a & 0x70 in (0x20, 0x30, 0x60, 0x70):
        return (a & 0xF0) | 0x70
    if a & 0x0F == 8:
        a &= ~0x08
    return (a | 0x07) & 0x8F


def expected(attr, depth):
    """What a cell of this attribute looks like in the terminal."""
    if depth == 0:
        a = map_mono(attr)
        fg, bg = a & 7, (a >> 4) & 7
        return dict(fg=None, bg=None, bold=bool(a & 8), blink=bool(a & 0x80),
                    reverse=fg == 0 and bg == 7, underline=fg == 1 and bg == 0)
    if depth == 8:
        return dict(fg=ANSI[attr & 7], bg=ANSI[(attr >> 4) & 7], bold=bool(attr & 8),
                    blink=bool(attr & 0x80), reverse=False, underline=False)
    return dict(fg=XTERM256[attr & 15], bg=XTERM256[(attr >> 4) & 7], bold=False,
                blink=bool(attr & 0x80), reverse=False, underline=False)


class ProbeTest(unittest.TestCase):
    def setUp(self):
        self.env, self.depth = KINDS[KIND]
        self.alternate = KIND != "vt100"
        self.env = dict(self.env, LANG="C.UTF-8", LC_ALL=None, NO_COLOR=self.env.get("NO_COLOR"))
        self.s = harness.Session(80, 25)
        self.addCleanup(self.s.close)
        self.s.start([PROBE], env=self.env)
        self.s.wait_for_text(PROMPT)

    def assertStyle(self, cell, attr, where):
        want = expected(attr, self.depth)
        got = dict(fg=cell.fg, bg=cell.bg, bold=cell.bold, blink=cell.blink, reverse=cell.reverse,
                   underline=cell.underline)
        self.assertEqual(got, want, "%s: attribute %02X shows as %r" % (where, attr, cell))

    def assertRestored(self):
        same, before, after = self.s.modes_restored()
        self.assertTrue(same, "terminal modes not restored:\n before %s\n after  %s" % (before, after))
        self.assertFalse(self.s.alternate_screen(), "still on the alternate screen")
        self.assertFalse(any(PROMPT in l for l in self.s.text()), "the program's screen is still shown")

    # -- the screen ------------------------------------------------------

    def test_glyphs(self):
        lines = self.s.text()
        self.assertEqual(lines[1][:12], "░▒▓│─═╔╒↑↓☺←")
        table = cp437()
        cells = self.s.cells()
        for b in range(256):
            cell = cells[2 + b // 32][b % 32]
            self.assertEqual(cell.ch, table[b], "code %02X" % b)
            self.assertStyle(cell, 0x07, "code %02X" % b)

    def test_colours(self):
        cells = self.s.cells()
        for col, attr in ((0, 0x19), (5, 0x4D), (10, 0x74), (15, 0x8E), (20, 0x70), (25, 0x0F), (30, 0x01)):
            text = "".join(c.ch for c in cells[11][col:col + 4])
            self.assertEqual(text, " %02X " % attr)
            for k in range(4):
                self.assertStyle(cells[11][col + k], attr, "sample %02X" % attr)
        self.assertStyle(cells[0][1], 0x70, "title")
        if self.depth == 0:
            for row in cells:
                for c in row:
                    self.assertTrue(c.fg is None and c.bg is None, "a colour on a monochrome display: %r" % c)

    def test_windows_and_shadows(self):
        lines = self.s.text()
        cells = self.s.cells()
        corners = {0: "┌┐└┘", 1: "╔╗╚╝", 2: "╓╖╙╜", 3: "╒╕╘╛", 4: "▄▄▀▀"}
        for style in range(6):
            top, left = 2 + 7 * (style // 2), (57 if style % 2 else 35)
            bottom, right = top + 4, left + 19
            if style < 5:
                tl, tr, bl, br = corners[style]
                self.assertEqual(lines[top][left], tl, "style %d" % style)
                self.assertEqual(lines[top][right], tr, "style %d" % style)
                self.assertEqual(lines[bottom][left], bl, "style %d" % style)
                self.assertEqual(lines[bottom][right], br, "style %d" % style)
                self.assertIn(" Style %d " % style, lines[top][left:right + 1])
                self.assertEqual(lines[top + 1][left + 1:left + 12], "Box style %d" % style)
                self.assertStyle(cells[top][left], 0x1F, "border %d" % style)
                self.assertStyle(cells[top + 1][left + 1], 0x1E, "inside %d" % style)
            else:
                self.assertEqual(lines[top][left:left + 11], "Box style 5")
            # The shadow keeps the desktop's shade characters in its own
            # attribute: two columns on the right, one row below.
            for r, c in ((top + 1, right + 1), (bottom, right + 2), (bottom + 1, left + 2), (bottom + 1, right + 2)):
                self.assertEqual(cells[r][c].ch, "▒", "shadow of %d at %d,%d" % (style, r, c))
                self.assertStyle(cells[r][c], 0x08, "shadow of %d at %d,%d" % (style, r, c))
            self.assertStyle(cells[bottom + 1][left + 1], 0x17, "desktop beside the shadow of %d" % style)
            self.assertStyle(cells[top][right + 1], 0x17, "desktop above the shadow of %d" % style)

    def test_cursor(self):
        self.assertEqual(self.s.cursor(), (24, 52))
        self.assertTrue(self.s.cursor_visible())

    # -- ways out --------------------------------------------------------

    def test_quit_gives_the_terminal_back(self):
        self.s.send_keys("q")
        self.assertEqual(self.s.exit_code(), 0)
        self.assertRestored()
        lines = [l.rstrip() for l in self.s.text()]
        # What the program wrote to standard output while the screen was
        # its own comes after it, on the shell's screen.
        first = 0
        if self.alternate:
            self.assertEqual(lines[0], harness.MARKER)
            first = 1
        self.assertEqual(lines[first:first + 2], ["probe: console text", "probe: quit"])

    def test_break_signals_end_in_order(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig.name):
                if sig != signal.SIGTERM:
                    self.s.close()
                    self.s = harness.Session(80, 25)
                    self.addCleanup(self.s.close)
                    self.s.start([PROBE], env=self.env)
                    self.s.wait_for_text(PROMPT)
                self.s.signal(sig)
                self.assertEqual(self.s.exit_code(), 4)
                self.assertRestored()
                self.assertIn("probe: break", "\n".join(self.s.text()))

    def test_ctrl_c_is_ctrl_break(self):
        self.s.send_keys("C-c")
        self.assertEqual(self.s.exit_code(), 4)
        self.assertRestored()

    def test_crash_gives_the_terminal_back(self):
        self.s.send_keys("c")
        self.assertNotEqual(self.s.exit_code(), 0)
        self.assertRestored()
        if self.alternate:
            self.assertEqual(self.s.text()[0].rstrip(), harness.MARKER)

    # -- the hand-over to a child program ---------------------------------

    def test_command_runs_on_the_shells_screen(self):
        self.s.send_keys("r")
        lines = self.s.wait_for_text("Press any key to continue....")
        self.assertFalse(self.s.alternate_screen())
        text = "\n".join(lines)
        # The command line, the command's own output, then the prompt.
        self.assertLess(text.index("echo probe-child-output; exit 5"), text.index("\nprobe-child-output"))
        self.assertLess(text.index("\nprobe-child-output"), text.index("Press any key"))
        self.s.send_keys("x")
        lines = self.s.wait_for_text("Command status 5")
        self.assertEqual(self.s.alternate_screen(), self.alternate)
        self.assertEqual(lines[1][:12], "░▒▓│─═╔╒↑↓☺←")
        self.assertIn(PROMPT, lines[24])
        self.s.send_keys("q")
        self.assertEqual(self.s.exit_code(), 0)
        self.assertRestored()

    # -- size --------------------------------------------------------------

    def test_resize_repaints_and_a_small_terminal_says_so(self):
        self.s.resize(60, 20)
        lines = self.s.wait_for_text("Terminal too small")
        self.assertTrue(lines[19].startswith("Terminal too small: ZOLT needs 80 x 25"))
        self.assertEqual(lines[1][:12], "░▒▓│─═╔╒↑↓☺←")
        self.s.resize(100, 30)
        self.s.wait_until(lambda: PROMPT in self.s.text()[24], 10, "the repaint at 100 x 30")
        lines = self.s.text()
        self.assertFalse(any("Terminal too small" in l for l in lines))
        self.assertEqual(lines[1][:12], "░▒▓│─═╔╒↑↓☺←")
        # Beyond the 80 x 25 screen the terminal stays blank.
        self.assertTrue(all(l[80:].strip() == "" for l in lines))
        self.assertTrue(all(l.strip() == "" for l in lines[25:]))


class UnknownTerminalTest(unittest.TestCase):
    def test_an_unknown_terminal_type_is_said_and_ends_the_program(self):
        env = dict(os.environ, TERM="no-such-terminal-type", LANG="C.UTF-8")
        out, code = harness.run_in_pty([PROBE], env, os.path.dirname(PROBE))
        self.assertEqual(code, 1)
        self.assertNotIn(b"\x1b", out)
        self.assertIn(b"ZOLT cannot use this terminal: the terminal type (TERM) is not known", out)


def main():
    global PROBE, KIND
    parser = argparse.ArgumentParser()
    parser.add_argument("--probe", required=True)
    parser.add_argument("--kind", required=True, choices=sorted(KINDS))
    args, rest = parser.parse_known_args()
    PROBE, KIND = os.path.abspath(args.probe), args.kind
    if not harness.tmux_available():
        print("tmux is not installed: the end-to-end tests need it (tools/deps.sh installs it)")
        sys.exit(1)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
