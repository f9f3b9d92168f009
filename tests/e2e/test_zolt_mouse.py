"""End-to-end tests of the mouse in the editor, with clicks sent as the
terminal sends them (SGR mouse reports) to the real program in tmux.

    test_zolt_mouse.py --zolt PATH --mkbbs PATH
"""

import os
import sys
import time

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bbs  # noqa: E402
import harness  # noqa: E402

MAIN = 0x19  # the main window: light blue on blue
MENU_BAR = 0x74  # the selected item of a bar


def report(button, row, col, release=False):
    """An SGR mouse report of a cell counted from 0: button 0 left, 2 right,
    35 a move with no button."""
    return "\x1b[<%d;%d;%d%s" % (button, col + 1, row + 1, "m" if release else "M")


# The field list of the criteria dialog: the fields in the order of the
# field table, three to a row, seven rows shown.
FIELD_ORDER = ("Name CityState Password DataPhone HomePhone TimeLastOn DateLastOn Deleted ScrnClrCodes "
               "MorePrompt AnsiGraphics NoKill IgnoreDnlHrs FullScrnEdit".split()
               + ["Flag%s%d" % (g, n) for g in "ABCD" for n in range(1, 9)]
               + ("Credit Pending TimesPosted HighMsgRead SecLevel NumTimesOn NumUploads NumDownloads "
                  "UploadK DownloadK TodayK ElapsedTime ScrnLen").split())
LIST_LAST_TOP = (len(FIELD_ORDER) + 2) // 3 - 7  # the top row once the list is scrolled to its end


def list_row(line):
    """The row of the field list that a screen row of its window shows."""
    return FIELD_ORDER.index(line[18:62].split()[0]) // 3


class ZoltMouseTest(bbs.BbsTest):
    def wait_still(self, row, still=0.3, timeout=10.0):
        """Waits until screen row `row` has not changed for `still` seconds
        (five scroll steps: how long nothing may move is what the caller
        tests) and returns it."""
        line, since = self.s.text()[row], time.monotonic()

        def unchanged():
            nonlocal line, since
            now = self.s.text()[row]
            if now != line:
                line, since = now, time.monotonic()
            return time.monotonic() - since >= still

        self.s.wait_until(unchanged, timeout, "row %d to stand still" % row)
        return line

    def click(self, row, col, button=0):
        self.s.send_literal(report(button, row, col) + report(button, row, col, release=True))

    def assertColour(self, cell, attr, where):
        got, want = harness.rendition(cell), harness.expected(attr, 256)
        self.assertEqual(got, want, "%s: %r should be attribute %02X" % (where, cell, attr))

    def test_mouse_usage_off_leaves_the_mouse_to_the_terminal(self):
        # While the program takes the mouse, the terminal's own selection
        # is blocked: with Mouse usage off it no longer asks for reports.
        self.start()
        self.assertEqual(self.s.pane("#{mouse_any_flag}"), "1")
        for value, flag in (("Off", "0"), ("On", "1")):
            self.s.send_keys("o", "c")
            self.s.wait_for_text("Mouse usage:")
            self.s.send_keys("m")
            self.s.wait_for_screen(
                lambda lines: any(l.partition("Mouse usage:")[2].strip().startswith(value) for l in lines),
                "Mouse usage " + value)
            self.s.send_keys("s")
            self.s.wait_for_screen(lambda lines: not any("Mouse usage:" in l for l in lines), "the menu to close")
            self.s.send_keys("Escape")
            self.s.wait_for_text("Display menu of other options")
            self.s.wait_until(lambda: self.s.pane("#{mouse_any_flag}") == flag, 10, "mouse reports " + value)
        self.quit()

    def test_no_pointer_is_drawn(self):
        # The terminal shows its own pointer: the cell in the middle of the
        # screen, where a drawn pointer would stand, is the main window's
        # shade, before the mouse is touched and after it moved away.
        self.start()
        for moved in (False, True):
            if moved:
                # Moves, then a click whose effect shows that they were read.
                self.s.send_literal(report(35, 3, 5) + report(35, 20, 70))
                self.click(23, 35)  # "Last"
                self.s.wait_for_screen(lambda l: l[1][3:10] == "[00019]", "the last record")
            cell = self.s.cells()[12][40]
            self.assertEqual(cell.ch, "░", "moved" if moved else "untouched")
            self.assertColour(cell, MAIN, "row 12, column 40")
        self.quit()

    def test_a_click_on_the_main_bar_runs_the_item(self):
        self.start()
        self.click(23, 35)  # "Last"
        lines = self.s.wait_for_screen(lambda l: l[1][3:10] == "[00019]", "the last record")
        self.assertEqual(lines[24].rstrip(), " Go to the last record")
        self.assertColour(self.s.cells()[23][34], MENU_BAR, "the selected Last")
        self.click(23, 22)  # "First"
        self.s.wait_for_screen(lambda l: l[1][3:10] == "[00000]", "the first record")
        self.quit()

    def test_a_click_on_the_parent_bar_closes_the_settings_menu(self):
        self.start()
        self.click(23, 47)  # "Other"
        self.s.wait_for_text("Configure ZOLT")
        self.click(23, 3)  # "Config": the settings menu opens above the bar
        self.s.wait_for_text("Abandon changes")
        self.click(15, 30)  # "Abandon changes" closes it
        self.s.wait_for_screen(lambda l: "Abandon changes" not in "".join(l), "the settings menu closed")
        self.click(23, 3)
        self.s.wait_for_text("Abandon changes")
        self.click(23, 43)  # "Quit" of the other-options bar, below the menu
        lines = self.s.wait_for_text("Add  Delete  Edit")
        self.assertNotIn("Abandon changes", "".join(lines))
        self.quit()

    def test_movement_in_the_editor_moves_between_fields(self):
        # The editor's form reads the mouse as arrow keys: the movement since
        # the key reader last centred the pointer counts, wherever the
        # terminal's pointer is (here on the bar, where the click left it).
        self.start()
        self.click(23, 16)  # "Edit"
        self.s.wait_until(lambda: self.s.cursor() == (3, 25), 10, "the cursor in the Name field")
        self.s.send_literal(report(35, 22, 16))  # one row: inside the dead band
        self.s.send_literal(report(35, 20, 16))  # two more: Up, to the last field
        self.s.wait_until(lambda: self.s.cursor() == (19, 54), 10, "the cursor in the last field")
        self.s.send_literal(report(35, 23, 16))  # three down: Down, back to the first
        self.s.wait_until(lambda: self.s.cursor() == (3, 25), 10, "the cursor back in the Name field")
        self.s.send_keys("Escape")
        self.s.wait_for_text("Edit this record")
        self.quit()

    def test_pick_lists_take_clicks_and_scroll_while_an_arrow_is_held(self):
        self.start()
        self.click(23, 47)  # "Other"
        self.s.wait_for_text("Configure ZOLT")
        self.click(23, 24)  # "Filter": the match group list
        self.s.wait_for_text("Records matching condition")
        self.click(11, 30)  # "Records matching condition": the field list
        self.s.wait_for_screen(lambda l: l[9][20:24] == "Name", "the field list")
        # Held on the down arrow (the right border, a row above the bottom)
        # the list scrolls; let go, it stops.
        self.s.send_literal(report(0, 15, 62))
        self.s.wait_for_screen(lambda l: l[9][20:24] != "Name", "the list scrolled")
        at_release = list_row(self.s.text()[9])
        self.s.send_literal(report(0, 15, 62, release=True))
        # Let go, it stops: within a row or two of where it stood (a row a
        # clock tick while the button is down), far from the end of the list
        # it would run to if the release were missed. Scrolling clears the
        # button counts after each row, as the driver's reset does; a click
        # that came within that row would be lost, so the next one comes
        # only once the list stands still.
        scrolled = list_row(self.wait_still(9))
        self.assertLessEqual(scrolled - at_release, 3, "the list stopped when the button was let go")
        self.assertLess(scrolled, LIST_LAST_TOP, "the list stopped before its end")
        # A right click leaves the list and the dialog.
        self.click(11, 30, button=2)
        lines = self.s.wait_for_screen(lambda l: "┌" not in "".join(l[8:17]), "the dialog closed")
        self.assertEqual(lines[24].rstrip(), " Define record filter")
        self.s.send_keys("Escape")
        self.s.wait_for_text("Display menu of other options")
        self.quit()

    def test_a_right_click_is_esc(self):
        self.start()
        self.click(10, 10, button=2)
        self.s.wait_for_text(bbs.QUESTION)
        self.s.send_keys("y")
        self.assertEqual(self.s.exit_code(), 0)
        self.assertTerminalRestored()


if __name__ == "__main__":
    harness.main("zolt", "mkbbs")
