"""End-to-end tests of the terminal host with zolt_probe in tmux: glyphs,
colours, windows, the hand-over to a child program, resizing, and the
terminal given back after every way out.

    test_probe.py --probe PATH --kind tmux-256color|screen|vt100|no-color
"""

import os
import signal
import sys
import unittest

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

PROMPT = "Press a key: q quits"


class ProbeTest(harness.TerminalTest):
    def setUp(self):
        kind = harness.options.kind
        self.env, self.depth = harness.terminal_env(kind), harness.colour_depth(kind)
        self.alternate = kind != "vt100"
        self.start()

    def start(self):
        self.open_session([harness.options.probe], self.env)
        self.s.wait_for_text(PROMPT)

    def assertRestored(self):
        self.assertTerminalRestored()
        self.assertFalse(any(PROMPT in l for l in self.s.text()), "the program's screen is still shown")

    # -- the screen ------------------------------------------------------

    def test_glyphs(self):
        lines = self.s.text()
        self.assertEqual(lines[1][:12], "░▒▓│─═╔╒↑↓☺←")
        table = harness.cp437()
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
                    self.start()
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
        # Short of 25 rows the terminal shows the screen from its row 1 on:
        # row 0 is the title row, which a terminal of 24 rows does without.
        self.s.resize(60, 20)
        lines = self.s.wait_for_text("Terminal too small")
        self.assertTrue(lines[19].startswith("Terminal too small: ZOLT needs 80 x 24"))
        self.assertEqual(lines[0][:12], "░▒▓│─═╔╒↑↓☺←")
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
        probe = harness.options.probe
        out, code = harness.run_in_pty([probe], env, os.path.dirname(probe))
        self.assertEqual(code, 1)
        self.assertNotIn(b"\x1b", out)
        self.assertIn(b"ZOLT cannot use this terminal: the terminal type (TERM) is not known", out)


if __name__ == "__main__":
    harness.main("probe", kinds=harness.KINDS)
