"""End-to-end tests of the editor on a terminal of 24 rows, as xterm opens
and as tmux gives a window of 25 rows with its status line: every row of
the screen but the title row, the title in the window's title, and clicks
landing on the cells they were made on.

    test_zolt_rows24.py --zolt PATH --mkbbs PATH
"""

import os
import socket
import sys

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bbs  # noqa: E402
import harness  # noqa: E402

HINT = " [Esc]=Abort / [F10]=Save "
MAIN_BAR = "  Add  Delete  Edit  First  Goto  Last  Next  Other  Previous  Quit  Search"


def report(button, row, col, release=False):
    """An SGR mouse report of a terminal cell counted from 0."""
    return "\x1b[<%d;%d;%d%s" % (button, col + 1, row + 1, "m" if release else "M")


class ZoltRows24Test(bbs.BbsTest):
    def click(self, row, col):
        self.s.send_literal(report(0, row, col) + report(0, row, col, release=True))

    def record_shown(self, lines):
        """The record number in the box's top line, the terminal's row 0."""
        return lines[0][3:10]

    def assertMainScreen(self, lines, record=0):
        # Screen rows 1 to 24 on the terminal's rows 0 to 23: the box's top
        # line with the record number, the labels, the box's bottom line,
        # the menu bar and its description, and no notice.
        self.assertEqual(self.record_shown(lines), "[%05d]" % record)
        self.assertEqual(lines[0][0], "╒")
        self.assertIn("Name", lines[2])
        self.assertIn("Flag D", lines[18])
        self.assertTrue(lines[21].startswith("╘═══Free: "), lines[21])
        self.assertIn("[F1]=Help", lines[21])
        self.assertEqual(lines[22].rstrip(), MAIN_BAR)
        self.assertEqual(lines[23].rstrip(), " Add a new user record")
        self.assertFalse(any("Terminal too small" in l for l in lines))
        self.assertFalse(any("ZOLT 1.22" in l for l in lines), "the title row is left out")

    def test_the_main_screen_is_whole_and_its_title_is_the_windows(self):
        self.start(height=24)
        lines = self.s.wait_for_screen(lambda l: l[22].startswith(MAIN_BAR), "the menu bar")
        self.assertMainScreen(lines)
        self.s.wait_until(lambda: self.s.pane("#{pane_title}") == "ZOLT 1.22", 10, "the title")
        self.quit()
        # The pane's title as tmux first gave it, the host's name, is back.
        host = socket.gethostname()
        self.s.wait_until(lambda: self.s.pane("#{pane_title}") != "ZOLT 1.22", 10, "the title given back")
        title = self.s.pane("#{pane_title}")
        self.assertTrue(host == title or host.startswith(title + "."), "%r, not %r" % (title, host))
        self.assertTerminalRestored()

    def test_the_editor_is_whole_and_its_cursor_on_its_field(self):
        before = self.read("USERS.BBS")
        self.start(height=24)
        self.s.send_keys("e")
        lines = self.s.wait_for_text(HINT)
        self.assertEqual(lines[0][27:53], HINT)
        # The Name field is screen row 3: the terminal's row 2.
        self.s.wait_until(lambda: self.s.cursor() == (2, 25), 10, "the cursor in the Name field")
        # The last field, the flags of row 19, on the terminal's row 18.
        self.s.send_keys("C-End")
        self.s.wait_until(lambda: self.s.cursor()[0] == 18, 10, "the cursor in the last field")
        self.s.send_keys("C-Home", "C-y")
        self.s.send_literal("Rows Twentyfour")
        self.s.wait_until(lambda: self.s.text()[2][25:40] == "Rows Twentyfour", 10, "the name typed")
        self.s.send_keys("F10")
        lines = self.s.wait_for_screen(lambda l: HINT not in l[0], "the editor to close")
        # The description line, on the last row, names the change the save made.
        self.assertEqual(lines[23].rstrip(), " Change 1. To take it back: zoltadm undo 1")
        self.quit()
        after = self.read("USERS.BBS")
        self.assertEqual(bbs.user_name(after[:bbs.RECORD]), b"Rows Twentyfour")
        self.assertEqual(after[bbs.RECORD:], before[bbs.RECORD:])

    def test_a_click_lands_on_the_cell_it_was_made_on(self):
        self.start(height=24)
        # "Last" on the menu bar: the terminal's row 22 is screen row 23.
        self.click(22, 35)
        lines = self.s.wait_for_screen(lambda l: self.record_shown(l) == "[00019]", "the last record")
        self.assertEqual(lines[23].rstrip(), " Go to the last record")
        # "Other", then "Config": its menu opens above the bar; a click on
        # "Abandon changes", the menu's last row, closes it.
        self.click(22, 47)
        self.s.wait_for_text("Configure ZOLT")
        self.click(22, 3)
        lines = self.s.wait_for_text("Abandon changes")
        row = next(r for r, l in enumerate(lines) if "Abandon changes" in l)
        self.assertEqual(row, 14, "the menu's last item is screen row 15")
        self.click(row, 30)
        self.s.wait_for_screen(lambda l: "Abandon changes" not in "".join(l), "the settings menu closed")
        self.s.send_keys("Escape")
        self.s.wait_for_text("Display menu of other options")
        self.quit()


if __name__ == "__main__":
    harness.main("zolt", "mkbbs")
