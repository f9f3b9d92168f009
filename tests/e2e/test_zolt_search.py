"""End-to-end tests of Search and Filter: the real program in tmux on a BBS
directory made by the sample-data generator, the results checked against
the user file itself.

    test_zolt_search.py --zolt PATH --mkbbs PATH
"""

import os
import sys

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bbs  # noqa: E402
import harness  # noqa: E402


class ZoltSearchTest(bbs.BbsTest):
    USERS = 60
    SEED = 7

    def setUp(self):
        super().setUp()
        self.users = bbs.read_users(self.path("USERS.BBS"))
        self.start()

    def wait_for_record(self, n):
        """Waits until the main screen shows record n; returns the screen."""
        want = "[%05d]" % n
        return self.s.wait_for_screen(lambda lines: lines[1][3:10] == want,
                                      "record %d on the main screen" % n)

    def shown_name(self, lines):
        return lines[3][25:60].rstrip()

    # -- Search ----------------------------------------------------------

    def test_search_finds_the_next_name_holding_the_text(self):
        # A piece of a later user's name, typed in lower case; the matches
        # are whatever names hold it, in either case, after record 0.
        target = next(i for i, (name, _) in enumerate(self.users) if i >= 5 and len(name) >= 6)
        piece = self.users[target][0][1:4].lower()
        matches = [i for i, (name, _) in enumerate(self.users) if i > 0 and piece in name.lower()]
        self.assertIn(target, matches)

        self.s.send_keys("S")
        lines = self.s.wait_for_text("Search for:")
        row = next(r for r, l in enumerate(lines) if "Search for:" in l)
        self.assertEqual(row, 11)
        self.assertTrue(self.s.cursor_visible())
        self.s.send_keys(piece, "Enter")
        lines = self.wait_for_record(matches[0])
        self.assertEqual(self.shown_name(lines), self.users[matches[0]][0])
        self.assertNotIn("Searching", lines[1])
        self.assertEqual(lines[1][14:17], "═══")

        # The dialog offers the text again and Enter keeps it: each Search
        # goes on from the record shown.
        for want in matches[1:]:
            self.s.send_keys("S")
            lines = self.s.wait_for_text("Search for:")
            self.assertEqual(lines[11][21:21 + len(piece)], piece)
            self.s.send_keys("Enter")
            lines = self.wait_for_record(want)
            self.assertEqual(self.shown_name(lines), self.users[want][0])

        # None after the last: the record stays, with Eof.
        self.s.send_keys("S")
        self.s.wait_for_text("Search for:")
        self.s.send_keys("Enter")
        self.s.wait_until(lambda: self.s.text()[1][14:17] == "Eof", 10, "Eof")
        self.assertEqual(self.s.text()[1][3:10], "[%05d]" % matches[-1])
        self.quit("Q", "Y")

    # -- Filter ----------------------------------------------------------

    def test_filter_on_seclevel_drives_first_next_and_last(self):
        levels = sorted(level for _, level in self.users)
        threshold = levels[len(levels) * 3 // 4]
        passing = [i for i, (_, level) in enumerate(self.users) if level >= threshold]
        self.assertGreater(len(passing), 1)
        self.assertLess(len(passing), len(self.users))

        self.s.send_keys("O")
        self.s.wait_for_text("Configure ZOLT")
        self.s.send_keys("F")
        self.s.wait_for_text("Select match group:")
        self.s.send_keys("Down", "Enter")
        self.s.wait_for_text("Select field to compare:")
        self.s.send_keys(*(["Right"] * 50), "Enter")
        lines = self.s.wait_for_text("Select comparison operator:")
        self.assertIn("SecLevel", lines[3])
        # Six operators for a number field, "<" first.
        self.assertEqual([lines[r][39:41].rstrip() for r in range(8, 14)], ["<", ">", "<=", ">=", "=", "<>"])
        self.s.send_keys("Down", "Down", "Down", "Enter")
        self.s.wait_for_text("Enter value to compare field with:")
        self.s.send_keys(str(threshold), "Enter")
        lines = self.s.wait_for_text("[D]one, [A]nd, [O]r, [Q]uit")
        self.assertIn("Select records where SecLevel >= %d" % threshold, lines[5])
        self.s.send_keys("D")
        self.s.wait_until(lambda: self.s.text()[1][60:66] == "Filter", 10, "Filter on the status line")
        # The record on screen stays until the next move.
        self.assertEqual(self.s.text()[1][3:10], "[00000]")

        # Back to the main bar, then First, Next ... and Last.
        self.s.send_keys("Q")
        self.s.wait_for_text("Display menu of other options")
        self.s.send_keys("F")
        self.wait_for_record(passing[0])
        for want in passing[1:]:
            self.s.send_keys("N")
            lines = self.wait_for_record(want)
            self.assertEqual(self.shown_name(lines), self.users[want][0])
        self.s.send_keys("N")
        self.s.wait_until(lambda: self.s.text()[1][14:17] == "Eof", 10, "Eof")
        self.assertEqual(self.s.text()[1][3:10], "[%05d]" % passing[-1])
        self.s.send_keys("F")
        self.wait_for_record(passing[0])
        self.s.send_keys("L")
        self.wait_for_record(passing[-1])
        self.s.send_keys("P")
        self.wait_for_record(passing[-2])

        # Filter again with "All records on file" removes it.
        self.s.send_keys("O", "F")
        self.s.wait_for_text("Select match group:")
        self.s.send_keys("Enter")
        self.s.wait_until(lambda: self.s.text()[1][60:66] == "══════", 10, "the filter gone")
        self.s.send_keys("Q")
        self.s.wait_for_text("Display menu of other options")
        self.s.send_keys("F")
        self.wait_for_record(0)
        self.quit("Q", "Y")


if __name__ == "__main__":
    harness.main("zolt", "mkbbs")
