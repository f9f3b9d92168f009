"""End-to-end tests of the forms and the help viewer with zolt_probe's form
mode in tmux: F1 in a form field shows the field's help category in the help
window, PgUp and PgDn turn its pages, links lead to other categories, and
Esc gives the form back exactly as it was, cursor included, still editable.

    test_probe_help.py --probe PATH --kind tmux-256color|screen

The help file is written here, in the help file format, so that every line
and page the tests look for is known.
"""

import os
import shutil
import struct
import sys
import tempfile

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

# The help file's categories: number, name, pages of lines.
CATEGORIES = [
    (1, "Name", [
        ["NAME  -  the user's name", "", "Type the name as the user writes it.", "See also: ^City^."],
        ["Name, page two: letters and blanks only."],
    ]),
    (2, "City", [
        ["CITY  -  where the user lives", "", "Letters are shown in upper case.",
         "The number format: ^Phone number^.", "A caret: ^^ and a missing topic: ^Nowhere^."],
    ]),
    (3, "Phone number", [
        ["PHONE  -  ten digits", "Area code, exchange and number."],
    ]),
]


def help_file_bytes(categories):
    """A help file: the *I line, 36-byte index records ended by offset
    FFFFFFFFh, then each category's text with *P between pages and *E at
    its end."""
    head = b"*I probe help file\n"
    index_size = 36 * (len(categories) + 1)
    texts = []
    offset = len(head) + index_size
    index = b""
    for number, name, pages in categories:
        text = "*P\n".join("".join(line + "\n" for line in page) for page in pages) + "*E\n"
        data = text.encode("ascii")
        index += struct.pack("<h30si", number, name.encode("ascii"), offset)
        texts.append(data)
        offset += len(data)
    index += struct.pack("<h30si", 0, b"", -1)
    return head + index + b"".join(texts)


# Where the probe has things.
HELP_ROW, RESULT_ROW, VALUES_ROW = 22, 23, 24
NAME_AT, CITY_AT = (8, 23), (10, 23)
TOP, LEFT, BOTTOM, RIGHT = 3, 8, 20, 71  # the help window
TEXT_ROW, TEXT_COL = TOP + 1, LEFT + 1  # its first text line
WINDOW, TEXT, LINK, SELECTED_LINK, SHADOW = 0x3F, 0x30, 0x3E, 0x4E, 0x08


class HelpTest(harness.TerminalTest):
    def setUp(self):
        kind = harness.options.kind
        self.env, self.depth = harness.terminal_env(kind), harness.colour_depth(kind)
        self.dir = tempfile.mkdtemp(prefix="zolt-e2e-help-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        # Named in upper case: the help system upper-cases the name it is
        # given, as a DOS name, and a path is not looked up in other cases.
        self.help_file = os.path.join(self.dir, "PROBE.HLP")
        with open(self.help_file, "wb") as f:
            f.write(help_file_bytes(CATEGORIES))

    def start(self, help_file):
        self.open_session([harness.options.probe, "form", help_file], self.env, self.dir)
        self.expect_row(HELP_ROW, "HELP 1  FORM editing")

    # -- helpers -----------------------------------------------------------

    def expect_row(self, row, text):
        self.expect(lambda lines: lines[row].rstrip() == text, "row %d to be %r" % (row, text))

    def expect_at(self, row, col, text):
        self.expect(lambda lines: lines[row][col:col + len(text)] == text, "%r at %d,%d" % (text, row, col))

    def expect(self, predicate, what):
        self.s.wait_for_screen(predicate, what)

    def snapshot(self):
        cells = [[(c.ch, harness.rendition(c)) for c in row] for row in self.s.cells()]
        return ([l for l in self.s.text()], cells, self.s.cursor(), self.s.cursor_visible())

    def expect_screen(self, before):
        """Waits until the screen, its colours and the cursor equal a
        snapshot; fails naming the rows that differ."""
        try:
            self.s.wait_until(lambda: self.snapshot() == before, 10, "the screen as it was")
        except harness.Timeout:
            now = self.snapshot()
            rows = [r for r in range(25) if now[1][r] != before[1][r]]
            self.fail("the screen differs in rows %r; cursor %r (visible %r), was %r (visible %r):\n%s"
                      % (rows, now[2], now[3], before[2], before[3], "\n".join(now[0])))

    def help_text(self):
        """The help window's text lines, without the border."""
        return [l[LEFT + 1:RIGHT].rstrip() for l in self.s.text()[TOP + 1:BOTTOM]]

    def assertHelpWindow(self):
        lines = self.s.text()
        top = lines[TOP][LEFT:RIGHT + 1]
        self.assertEqual(top[0] + top[-1], "┌┐")
        # The title is centred on the top border.
        at = top.index("[ Help ]")
        before, after = top[1:at], top[at + 8:-1]
        self.assertEqual(set(before + after), {"─"})
        self.assertLessEqual(abs(len(before) - len(after)), 1)
        bottom = lines[BOTTOM][LEFT:RIGHT + 1]
        self.assertEqual(bottom[0] + bottom[-1], "└┘")
        self.assertEqual(bottom[20:46], " Press [Esc] to quit Help ")
        self.assertFalse(self.s.cursor_visible(), "the text cursor shows over help")
        cells = self.s.cells()
        self.assertStyle(cells[TOP][LEFT], WINDOW, "the border")
        self.assertStyle(cells[TOP][LEFT + at], WINDOW, "the title")
        self.assertStyle(cells[TEXT_ROW][TEXT_COL], TEXT, "the text")
        # The shadow: two columns on the right, one row below, over the
        # desktop's shade characters.
        for r, c in ((TOP + 1, RIGHT + 1), (BOTTOM + 1, RIGHT + 2), (BOTTOM + 1, LEFT + 2)):
            self.assertEqual(cells[r][c].ch, "▒", "shadow at %d,%d" % (r, c))
            self.assertStyle(cells[r][c], SHADOW, "shadow at %d,%d" % (r, c))

    def indicator(self):
        return self.s.text()[BOTTOM][LEFT + 52:LEFT + 61]

    # -- tests -------------------------------------------------------------

    def test_f1_shows_the_fields_help_pages_and_esc_gives_the_form_back(self):
        self.start(self.help_file)
        self.expect(lambda lines: self.s.cursor() == NAME_AT, "the cursor on the Name field")
        self.assertTrue(self.s.cursor_visible())
        before = self.snapshot()
        self.assertEqual(before[0][NAME_AT[0]][NAME_AT[1]:NAME_AT[1] + 20], "Ada Lovelace        ")

        self.s.send_keys("F1")
        self.expect_at(TEXT_ROW, TEXT_COL, "NAME  -  the user's name")
        self.assertHelpWindow()
        self.assertEqual(self.help_text()[:5], ["NAME  -  the user's name", "", "Type the name as the user writes it.",
                                                "See also: City.", ""])
        self.assertEqual(self.indicator(), "─────PgDn")

        # The page has a link, so the keys go to the link menu first; PgDn
        # still turns the page.
        self.s.send_keys("PgDn")
        self.expect_at(TEXT_ROW, TEXT_COL, "Name, page two: letters and blanks only.")
        self.assertEqual(self.help_text()[1:], [""] * (BOTTOM - TOP - 2))
        self.assertEqual(self.indicator(), "─────PgUp")
        self.assertHelpWindow()
        # PgDn on the last page keeps it, and F1 inside help does nothing:
        # the next PgUp turns back to page one of the same window.
        self.s.send_keys("PgDn")
        self.s.send_keys("F1")
        self.s.send_keys("PgUp")
        self.expect_at(TEXT_ROW, TEXT_COL, "NAME  -  the user's name")
        self.assertEqual(self.indicator(), "─────PgDn")
        self.s.send_keys("PgDn")
        self.expect_at(TEXT_ROW, TEXT_COL, "Name, page two")

        # One Esc ends help: the screen, its colours and the cursor are as
        # they were before F1.
        self.s.send_keys("Escape")
        self.expect_screen(before)

        # The form goes on where it was: typing overwrites from the cursor,
        # in mixed case, and Ctrl-J (Ctrl-Enter) accepts the form.
        self.s.send_keys("b", "O")
        self.expect_at(NAME_AT[0], NAME_AT[1], "Boa Lovelace ")
        self.assertEqual(self.s.cursor(), (NAME_AT[0], NAME_AT[1] + 2))
        self.s.send_keys("C-j")
        self.expect_row(RESULT_ROW, "RESULT 0 KEY 1C0A #1")
        self.assertEqual(self.s.text()[VALUES_ROW].rstrip(),
                         "NAME [Boa Lovelace        ] CITY [London         ] PHONE [          ]")
        self.s.send_keys("q")
        self.assertEqual(self.s.exit_code(), 0)

    def test_links_lead_to_other_categories_and_back(self):
        self.start(self.help_file)
        # Tab to City: its category becomes current, and the cursor stands
        # after its text.
        self.s.send_keys("Tab")
        self.expect_row(HELP_ROW, "HELP 2  FORM editing")
        self.expect(lambda lines: self.s.cursor() == (CITY_AT[0], CITY_AT[1] + 6), "the cursor after London")
        before = self.snapshot()

        self.s.send_keys("F1")
        self.expect_at(TEXT_ROW, TEXT_COL, "CITY  -  where the user lives")
        self.assertHelpWindow()
        text = self.help_text()
        # The carets are not shown; a doubled one shows once.
        self.assertEqual(text[3:5], ["The number format: Phone number.", "A caret: ^ and a missing topic: Nowhere."])
        # The only page: the indicator is all border.
        self.assertEqual(self.indicator(), "─" * 9)
        # The first link is selected; the other shows in the link colour.
        link_row, link_col = TEXT_ROW + 3, TEXT_COL + len("The number format: ")
        other_row, other_col = TEXT_ROW + 4, TEXT_COL + len("A caret: ^ and a missing topic: ")
        cells = self.s.cells()
        for k in range(len("Phone number")):
            self.assertStyle(cells[link_row][link_col + k], SELECTED_LINK, "the selected link")
        for k in range(len("Nowhere")):
            self.assertStyle(cells[other_row][other_col + k], LINK, "the other link")
        self.assertStyle(cells[link_row][link_col - 1], TEXT, "the text before the link")

        # Enter follows the link.
        self.s.send_keys("Enter")
        self.expect_at(TEXT_ROW, TEXT_COL, "PHONE  -  ten digits")
        self.assertEqual(self.help_text()[:3], ["PHONE  -  ten digits", "Area code, exchange and number.", ""])
        self.s.send_keys("Escape")
        self.expect_screen(before)

        # A link to a name the index lacks says so, then the category that
        # held it comes back.
        self.s.send_keys("F1")
        self.expect_at(TEXT_ROW, TEXT_COL, "CITY  -  where the user lives")
        self.s.send_keys("Down")
        selected = harness.expected(SELECTED_LINK, self.depth)
        self.expect(lambda lines: harness.rendition(self.s.cells()[other_row][other_col]) == selected,
                    "Nowhere selected")
        self.s.send_keys("Enter")
        self.expect(lambda lines: any("Help category not found:  Nowhere" in l for l in lines), "the message")
        self.assertIn("Press a key to continue.", "\n".join(self.help_text()))
        self.s.send_keys("x")
        self.expect_at(TEXT_ROW, TEXT_COL, "CITY  -  where the user lives")
        self.assertEqual(self.help_text()[3:5], text[3:5])
        self.s.send_keys("Escape")
        self.expect_screen(before)

        # The form is still the form: the first key typed in the City field
        # clears it, and its letters are made upper case.
        self.s.send_keys("p", "a", "r", "i", "s")
        self.expect_at(CITY_AT[0], CITY_AT[1], "PARIS          ")
        self.s.send_keys("C-j")
        self.expect_row(RESULT_ROW, "RESULT 0 KEY 1C0A #1")
        self.assertIn("CITY [PARIS          ]", self.s.text()[VALUES_ROW])

    def test_a_missing_help_file_is_said_in_the_help_window(self):
        # The file name is upper-cased as a DOS name; no such file exists.
        self.start("missing.hlp")
        before = self.snapshot()
        self.s.send_keys("F1")
        self.expect_at(TEXT_ROW, TEXT_COL, "Help file not found:  MISSING.HLP")
        self.assertHelpWindow()
        self.assertEqual(self.help_text()[1], "Press a key to continue.")
        self.s.send_keys("Enter")
        self.expect_screen(before)
        # Esc then abandons the form, which gives back the old texts.
        self.s.send_keys("x", "Escape")
        self.expect_row(RESULT_ROW, "RESULT 1 KEY 011B #1")
        self.assertIn("NAME [Ada Lovelace        ]", self.s.text()[VALUES_ROW])


if __name__ == "__main__":
    harness.main("probe", kinds=["tmux-256color", "screen"])
