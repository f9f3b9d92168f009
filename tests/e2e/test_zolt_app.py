"""End-to-end tests of the editor's main screen and its way out, with the
real program in tmux on a BBS directory made by the sample-data generator.

    test_zolt_app.py --zolt PATH --mkbbs PATH
"""

import os
import sys

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bbs  # noqa: E402
import harness  # noqa: E402

# The default colour set.
MAIN, TEXT1, TEXT2, STATUS = 0x19, 0x1D, 0x1E, 0x1B
MENU_TEXT, MENU_HILITE, MENU_INFO, MENU_BAR = 0x4D, 0x4F, 0x4C, 0x74
TEXT3, INPUT = 0x2F, 0x70

# Where the labels stand: (row, column, text).
LABELS = [
    (3, 18, "Name"), (4, 13, "CityState"), (5, 14, "Password"), (6, 14, "SecLevel"),
    (7, 13, "DataPhone"), (8, 13, "HomePhone"), (9, 12, "DateLastOn"), (10, 12, "TimeLastOn"),
    (4, 56, "Credit"), (5, 55, "Pending"), (6, 55, "ScrnLen"), (7, 55, "Deleted"),
    (8, 50, "ScrnClrCodes"), (13, 50, "FullScrnEdit"), (19, 16, "TodayK"),
    (15, 54, "12345678"), (16, 46, "Flag A"), (19, 46, "Flag D"),
]

MENU_ROW = "  Add  Delete  Edit  First  Goto  Last  Next  Other  Previous  Quit  Search"


class ZoltAppTest(bbs.BbsTest):
    def assertColour(self, cell, attr, where):
        """The colours and blinking of attr under 256 colours."""
        got, want = harness.rendition(cell), harness.expected(attr, 256)
        self.assertEqual([got[k] for k in ("fg", "bg", "blink")], [want[k] for k in ("fg", "bg", "blink")],
                         "%s: %r should be attribute %02X" % (where, cell, attr))

    def assertEnded(self):
        self.assertEqual(self.s.exit_code(), 0)
        self.assertTerminalRestored()
        lines = [l.rstrip() for l in self.s.text()]
        self.assertEqual(lines[0], harness.MARKER, "the shell's screen is back")
        self.assertFalse(any("ZOLT 1.22" in l for l in lines), "the program's screen is still shown")

    # -- the main screen -------------------------------------------------

    def test_the_main_screen_text_stands_in_place(self):
        lines = self.start()
        self.assertTrue(self.s.alternate_screen())
        self.assertEqual(lines[0], " " * 36 + "ZOLT 1.22" + " " * 35)
        self.assertEqual(lines[1][:10], "╒══[00000]")
        self.assertEqual(lines[1][79], "╕")
        self.assertEqual(lines[2], "│" + "░" * 78 + "│")
        for row, col, text in LABELS:
            self.assertEqual(lines[row][col:col + len(text)], text, "label %r" % text)
        # The generator's first user is the system operator.
        self.assertEqual(lines[3][25:30], "Sysop")
        self.assertRegex(lines[5][25:40], r"^\*+ *$", "the password is masked")
        self.assertEqual(lines[22][:4], "╘═══")
        self.assertEqual(lines[22][4:10], "Free: ")
        self.assertRegex(lines[22][10:15], r"^ *\d+$")
        self.assertEqual(lines[22][66:75], "[F1]=Help")
        self.assertEqual(lines[22][79], "╛")
        self.assertEqual(lines[23], MENU_ROW.ljust(80))
        self.assertEqual(lines[24], " Add a new user record".ljust(80))
        # The clock, five or six characters ending in a or p.
        self.assertRegex(lines[1][70:76], r"^1?\d:\d\d[ap]═?$")
        self.assertFalse(self.s.cursor_visible())

    def test_the_main_screen_colours(self):
        self.start()
        cells = self.s.cells()
        self.assertColour(cells[0][0], MENU_TEXT, "title row")
        self.assertColour(cells[0][40], MENU_TEXT, "title")
        self.assertColour(cells[1][0], MAIN, "box corner")
        self.assertColour(cells[2][1], MAIN, "shade")
        self.assertColour(cells[1][3], MAIN, "bracket")
        self.assertColour(cells[1][4], STATUS, "record number")
        self.assertColour(cells[3][18], TEXT1, "label")
        self.assertColour(cells[3][25], TEXT2, "value")
        self.assertColour(cells[22][4], STATUS, "Free:")
        self.assertColour(cells[22][66], STATUS, "[F1]=Help")
        self.assertColour(cells[23][2], MENU_BAR, "selected item")
        self.assertColour(cells[23][7], MENU_HILITE, "hot-key letter")
        self.assertColour(cells[23][8], MENU_TEXT, "item text")
        self.assertColour(cells[24][1], MENU_INFO, "description")

    def test_next_shows_the_second_record(self):
        self.start()
        self.s.send_keys("N")
        lines = self.s.wait_for_text("[00001]")
        self.assertNotEqual(lines[3][25:30], "Sysop")
        self.assertEqual(lines[24], " Go to the next record".ljust(80))

    def test_control_bytes_of_a_name_show_as_their_glyphs(self):
        name = b"\x1b[2J\x07Bell\x0d\x0a\x08x\x9b"
        with open(self.path("USERS.BBS"), "wb") as f:
            f.write(bbs.user_record(name))
        lines = self.start()
        table = harness.cp437()
        want = "".join(table[b] for b in name)
        self.assertEqual(lines[3][25:25 + len(want)], want)
        self.assertEqual(lines[3][79], "│", "nothing moved")
        self.assertEqual(lines[4][13:22], "CityState")

    # -- the way out -----------------------------------------------------

    def test_alt_x_then_y_ends_with_code_0_and_the_terminal_restored(self):
        self.start()
        self.s.send_keys("M-x")
        lines = self.s.wait_for_text(bbs.QUESTION)
        self.assertEqual(lines[11][27:54], " Quit ZOLT, are you sure? Y")
        cells = self.s.cells()
        self.assertColour(cells[11][28], TEXT3, "dialog")
        self.assertColour(cells[11][53], INPUT, "default answer")
        self.assertEqual(self.s.cursor(), (11, 53))
        self.assertTrue(self.s.cursor_visible())
        self.s.send_keys("y")
        self.assertEnded()

    def test_esc_then_n_keeps_the_program_and_enter_confirms(self):
        self.start()
        self.s.send_keys("Escape")
        self.s.wait_for_text(bbs.QUESTION)
        self.s.send_keys("n")
        self.s.wait_until(lambda: not any("Quit ZOLT" in l for l in self.s.text()), 10, "the dialog to close")
        lines = self.s.text()
        self.assertEqual(lines[23], MENU_ROW.ljust(80))
        self.assertFalse(os.path.exists(os.path.join(self.s.dir, "rc")), "the program still runs")
        self.s.send_keys("Escape")
        self.s.wait_for_text(bbs.QUESTION)
        self.s.send_keys("Enter")
        self.assertEnded()


if __name__ == "__main__":
    harness.main("zolt", "mkbbs")
