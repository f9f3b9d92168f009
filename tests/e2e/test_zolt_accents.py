"""End-to-end tests of accented names: a user file of a European board holds
code page 437 letters in its names. The record editor must edit such a name,
take accented letters typed in the terminal's UTF-8 and save them as code
page 437 bytes; a field holding a character its mask refuses must say so.

    test_zolt_accents.py --zolt PATH --mkbbs PATH
"""

import os
import sys

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bbs import NAME_SIZE, RECORD  # noqa: E402
import bbs  # noqa: E402
import harness  # noqa: E402

EDIT_DESCRIPTION = " Edit this record"
NOTICE = " This field holds a character it does not accept: correct it, or Esc abandons"
NAME_ROW, NAME_COL = 3, 25


class ZoltAccentsTest(bbs.BbsTest):
    USERS = 3

    def set_first_name(self, name):
        """Gives the first user this Name (code page 437 bytes), keeping the
        rest of the record as the generator made it."""
        data = bytearray(self.read("USERS.BBS"))
        data[0] = len(name)
        data[1:1 + NAME_SIZE] = name.ljust(NAME_SIZE, b"\0")
        with open(self.path("USERS.BBS"), "wb") as f:
            f.write(data)
        return bytes(data)

    def test_an_accented_name_is_edited_saved_and_read_back(self):
        before = self.set_first_name("René Müller".encode("cp437"))
        lines = self.start()
        self.assertEqual(lines[NAME_ROW][NAME_COL:NAME_COL + 11], "René Müller")
        lines = self.open_editor()
        self.assertEqual(self.s.cursor(), (NAME_ROW, NAME_COL), "the cursor starts in the Name field")
        self.assertEqual(lines[24], EDIT_DESCRIPTION.ljust(80), "nothing is refused")
        # Letters typed in UTF-8 arrive as code page 437 and take the mixed
        # case of the Name: a c cedilla at a word start becomes upper case.
        self.s.send_keys("End")
        self.s.send_literal(" çàñ")
        want = "René Müller Çàñ"
        self.s.wait_until(lambda: self.s.text()[NAME_ROW][NAME_COL:NAME_COL + len(want)] == want, 10,
                          "the accented letters typed")
        self.s.send_keys("F10")
        lines = self.wait_editor_closed()
        self.assertEqual(lines[NAME_ROW][NAME_COL:NAME_COL + len(want)], want)
        # The description line names the change the save made.
        self.assertEqual(lines[24], " Change 1. To take it back: zoltadm undo 1".ljust(80))
        self.quit()

        after = self.read("USERS.BBS")
        self.assertEqual(len(after), len(before))
        self.assertEqual(bbs.user_name(after), want.encode("cp437"))
        self.assertEqual(bbs.user_name(after), b"Ren\x82 M\x81ller \x80\x85\xa4")
        self.assertEqual(after[1 + NAME_SIZE:RECORD], before[1 + NAME_SIZE:RECORD], "the rest of the record")
        self.assertEqual(after[RECORD:], before[RECORD:], "the other users")

    def test_a_name_its_mask_refuses_says_so_on_the_description_line(self):
        # A shade character, which no text field takes.
        before = self.set_first_name(b"Bad \xb0 Name")
        self.start()
        lines = self.open_editor()
        self.assertEqual(lines[24], NOTICE.ljust(80))
        cells = self.s.cells()
        self.assertStyle(cells[24][1], 0x4C, "the notice in the Menu Info colour")
        # Tab is refused: the cursor goes to the shade.
        self.s.send_keys("Tab")
        self.s.wait_until(lambda: self.s.cursor() == (NAME_ROW, NAME_COL + 4), 10, "the cursor on the shade")
        self.s.send_keys("Escape")
        lines = self.wait_editor_closed()
        self.assertEqual(lines[24], EDIT_DESCRIPTION.ljust(80), "the description line comes back")
        self.quit()
        self.assertEqual(self.read("USERS.BBS"), before)


if __name__ == "__main__":
    harness.main("zolt", "mkbbs")
