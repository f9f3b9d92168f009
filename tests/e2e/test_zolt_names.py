"""End-to-end tests of stored names that hold escape codes and control
characters: a user file whose names carry Esc E W (clear the window),
Esc R and Esc C (move the cursor, to write a line of their own in the
dialog), a line feed, a tab or backspaces, packed and group-deleted through
the menus. The dialog stays whole and each name shows every one of its
bytes as its code page 437 glyph on its own line (an Esc as the arrow),
as the main screen shows them.

    test_zolt_names.py --zolt PATH --mkbbs PATH
"""

import os
import sys

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bbs import NAME_SIZE, RECORD  # noqa: E402
import bbs  # noqa: E402
import harness  # noqa: E402

ATTR = 119  # the attribute byte of a record; bit 0 is Deleted

# The hostile names, by user number.
NAMES = {
    1: b"Bad\x1bEWName",
    2: b"\x1bR\x01\x1bC\x01Pack stopped",
    3: b"Line\nfeed\ttab\b\bback",
    4: b"Colour\x1bA\x4f\x1bD*\x7fEnd\x1b",
}


def glyphs(name):
    """The name as the terminal host shows it, byte by byte."""
    table = harness.cp437()
    return "".join(table[b] for b in name)


class ZoltNamesTest(bbs.BbsTest):
    USERS = 6
    SEED = 11

    def set_names(self, deleted=()):
        """Gives the users their hostile names (and marks these deleted);
        returns every user's name as stored."""
        data = bytearray(self.read("USERS.BBS"))
        for n, name in NAMES.items():
            at = n * RECORD
            data[at] = len(name)
            data[at + 1:at + 1 + NAME_SIZE] = name.ljust(NAME_SIZE, b" ")
        for n in deleted:
            data[n * RECORD + ATTR] |= 1
        with open(self.path("USERS.BBS"), "wb") as f:
            f.write(data)
        return [bbs.user_name(data[at:at + RECORD]).rstrip(b" ") for at in range(0, len(data), RECORD)]

    def assertLinesInOrder(self, lines, expected):
        """Each expected line stands on a row of its own, one row after the
        other, inside the dialog's border."""
        first = next((i for i, l in enumerate(lines) if expected[0] in l), None)
        self.assertIsNotNone(first, "no line %r on the screen:\n%s" % (expected[0], "\n".join(lines)))
        for k, want in enumerate(expected):
            row = lines[first + k]
            self.assertIn(want, row, "row %d:\n%s" % (first + k, "\n".join(lines)))
            # The rest of the row is the dialog's fill up to the main
            # screen's right edge, a single line (the frame's sides).
            rest = row[row.index(want) + len(want):].strip(" ░")
            self.assertEqual(rest, "│", "row %d: %r" % (first + k, row))

    def assertNoSpoof(self, lines, label):
        for i, l in enumerate(lines):
            if "Pack stopped" in l:
                self.assertIn(label, l, "a line of a name's own at row %d:\n%s" % (i, "\n".join(lines)))

    def test_a_pack_shows_hostile_names_as_glyphs(self):
        names = self.set_names(deleted=(1, 2, 3, 4))
        self.start()
        self.s.send_keys("o", "g", "a")
        self.s.wait_for_text("Proceed?")
        self.s.send_keys("y")
        lines = self.s.wait_for_text("Pack complete.  Press any key to continue....")
        self.assertTrue(any("Now packing user file.  Please wait." in l for l in lines), "\n".join(lines))
        self.assertLinesInOrder(lines, ["Deleting:  %d %s" % (n, glyphs(names[n])) for n in (1, 2, 3, 4)])
        self.assertNoSpoof(lines, "Deleting:")
        self.assertEqual(sum("Pack complete." in l for l in lines), 1)
        self.s.send_keys("Enter")
        self.s.wait_for_text("Go to the first record")
        self.quit()
        self.assertEqual(len(self.read("USERS.BBS")), 2 * RECORD)

    def test_a_group_delete_shows_hostile_names_as_glyphs(self):
        names = self.set_names()
        self.start()
        lines = self.delete_all()
        self.assertTrue(any("Select match group:  All records on file" in l for l in lines), "\n".join(lines))
        self.assertTrue(any("Mark all records for deletion - Are you sure?  Y" in l for l in lines),
                        "\n".join(lines))
        self.assertLinesInOrder(
            lines, ["Marked for deletion:  %d %s" % (n, glyphs(names[n])) for n in range(self.USERS)])
        self.assertNoSpoof(lines, "Marked for deletion:")
        self.s.send_keys("Enter")
        self.s.wait_for_screen(lambda lines: lines[7][55:62] == "Deleted" and lines[7][65] == "Y",
                               "Deleted Y on the main screen")
        self.quit()
        users = self.read("USERS.BBS")
        for n in range(self.USERS):
            self.assertEqual(users[n * RECORD + ATTR] & 1, 1, "user %d deleted" % n)


if __name__ == "__main__":
    harness.main("zolt", "mkbbs")
