"""End-to-end tests of two ZOLTs on one BBS directory, each in its own tmux
server: one packs while the other has a user open in its editor. The editor
finds the new USERS.BBS at its next key, says so, and its save lands on the
same user in the new file, never in the old one.

    test_zolt_two.py --zolt PATH --mkbbs PATH
"""

import os
import sys

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bbs import LASTREAD, RECORD  # noqa: E402
import bbs  # noqa: E402
import harness  # noqa: E402

ATTR = 119  # the attribute byte of a record; bit 0 is Deleted
HINT = " [Esc]=Abort / [F10]=Save "
REPLACED = "USERS.BBS was replaced by another program: reloaded."


class ZoltTwoTest(bbs.BbsTest):
    USERS = 12
    SEED = 5

    def second(self):
        """A second ZOLT on the same directory, closed when the test ends."""
        s = harness.Session(80, 25)
        self.addCleanup(s.close)
        s.start([harness.options.zolt], env=bbs.ENV, cwd=self.dir.name)
        s.wait_for_text("Add a new user record")
        return s

    def test_an_edit_open_during_another_zolts_pack_is_saved_into_the_packed_file(self):
        users = bytearray(self.read("USERS.BBS"))
        # Only user 1 marked for deletion.
        for n in range(len(users) // RECORD):
            users[n * RECORD + ATTR] &= 0xFE
        users[1 * RECORD + ATTR] |= 1
        with open(self.path("USERS.BBS"), "wb") as f:
            f.write(users)
        lastread = self.read("LASTREAD.BBS")

        # The first ZOLT opens user 5 in its editor and types a new name.
        self.start()
        self.s.send_keys("n", "n", "n", "n", "n")
        self.s.wait_until(lambda: self.s.text()[1][3:10] == "[00005]", 10, "record 5")
        self.s.send_keys("e")
        self.s.wait_for_text(HINT)
        self.s.send_keys("C-y")
        self.s.send_literal(b"Renamed Five")
        self.s.wait_until(lambda: "Renamed Five" in self.s.text()[3], 10, "the name typed")

        # The second packs user 1 away: user 5 is now record 4.
        other = self.second()
        other.send_keys("o")
        other.wait_for_text("Configure ZOLT")
        other.send_keys("g")
        other.wait_for_text("Mark a group of records for deletion")
        other.send_keys("a")
        other.wait_for_text("Proceed?")
        other.send_keys("y")
        other.wait_for_text("Pack complete.")
        other.send_keys("Enter")
        packed = self.read("USERS.BBS")
        self.assertEqual(len(packed), len(users) - RECORD)

        # The next key the first one reads: it notices, says so, and goes on.
        self.s.send_keys("End")
        self.s.wait_for_text(REPLACED)
        self.s.send_keys("Enter")
        self.s.wait_until(lambda: REPLACED not in "".join(self.s.text()), 10, "the note closed")
        self.assertIn("Renamed Five", self.s.text()[3], "the form keeps what was typed")
        self.s.send_keys("F10")
        self.s.wait_until(lambda: self.s.text()[1][3:10] == "[00004]", 10, "record 4 current")
        self.quit()

        after = self.read("USERS.BBS")
        self.assertEqual(len(after), len(packed))
        self.assertEqual(bbs.user_name(after[4 * RECORD:5 * RECORD]), b"Renamed Five")
        # Every other record as the pack left it.
        self.assertEqual(after[:4 * RECORD], packed[:4 * RECORD])
        self.assertEqual(after[5 * RECORD:], packed[5 * RECORD:])
        kept = [n for n in range(len(users) // RECORD) if n != 1]
        self.assertEqual(self.read("LASTREAD.BBS"),
                         b"".join(lastread[n * LASTREAD:(n + 1) * LASTREAD] for n in kept))


if __name__ == "__main__":
    harness.main("zolt", "mkbbs")
