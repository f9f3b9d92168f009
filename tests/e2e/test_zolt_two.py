"""End-to-end tests of two ZOLTs on one BBS directory, each in its own tmux
server: one packs while the other has a user open in its editor, or on its
main screen. The other finds the new USERS.BBS at its next wait for a key and
says so on the description line, taking none of the keys the sysop types,
and its save lands on the same user in the new file, never in the old one.

    test_zolt_two.py --zolt PATH --mkbbs PATH
"""

import os
import sys
import time

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bbs import LASTREAD, RECORD  # noqa: E402
import bbs  # noqa: E402
import harness  # noqa: E402

ATTR = 119  # the attribute byte of a record; bit 0 is Deleted
PASSWORD = 62  # a length byte, then up to 15 characters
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

    def only_user_1_marked(self):
        """USERS.BBS with user 1 alone marked for deletion; returns it."""
        users = bytearray(self.read("USERS.BBS"))
        for n in range(len(users) // RECORD):
            users[n * RECORD + ATTR] &= 0xFE
        users[1 * RECORD + ATTR] |= 1
        with open(self.path("USERS.BBS"), "wb") as f:
            f.write(users)
        return bytes(users)

    def show_user_5(self):
        self.start()
        self.s.send_keys("n", "n", "n", "n", "n")
        self.s.wait_until(lambda: self.s.text()[1][3:10] == "[00005]", 10, "record 5")

    def other_packs(self, users):
        """A second ZOLT packs user 1 away: user 5 is then record 4."""
        other = self.second()
        self.menu_pack(other)
        other.wait_for_text("Proceed?")
        other.send_keys("y")
        other.wait_for_text("Pack complete.")
        other.send_keys("Enter")
        packed = self.read("USERS.BBS")
        self.assertEqual(len(packed), len(users) - RECORD)
        return packed

    def test_an_edit_open_during_another_zolts_pack_is_saved_into_the_packed_file(self):
        users = self.only_user_1_marked()
        lastread = self.read("LASTREAD.BBS")

        # The first ZOLT opens user 5 in its editor and types a new name.
        self.show_user_5()
        self.s.send_keys("e")
        self.s.wait_for_text(HINT)
        self.s.send_keys("C-y")
        self.s.send_literal(b"Renamed Five")
        self.s.wait_until(lambda: "Renamed Five" in self.s.text()[3], 10, "the name typed")

        packed = self.other_packs(users)

        # At its next wait for a key the first one notices and says so on
        # the description line, over nothing of the form. The wait may have
        # woken by itself already (the clock's minute): then the note stands.
        # Tab is one byte: it is read as soon as it wakes the wait, and the
        # wait after it finds the new file (a key of an escape sequence may
        # be found half-way, and then is the key that ends the note).
        lines = self.s.text()
        if REPLACED not in "".join(lines):
            self.s.send_keys("Tab")
            lines = self.s.wait_for_text(REPLACED)
        self.assertIn(REPLACED, lines[24])
        self.assertIn("Renamed Five", lines[3], "the form keeps what was typed")
        # The next key acts as always: F10 saves, and the note is gone.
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

    def test_keys_typed_while_the_reload_note_comes_all_reach_the_form(self):
        users = self.only_user_1_marked()
        self.show_user_5()
        packed = self.other_packs(users)

        # E, Tab, Tab, Tab, 55 and F10 at a sysop's typing speed: the new
        # file is found when the editor first waits for a key, just before
        # the first Tab comes. Every key must still reach the form: 55 into
        # SecLevel, the Password left as it was.
        for key in ("e", "Tab", "Tab", "Tab", "5", "5", "F10"):
            self.s.send_keys(key)
            time.sleep(0.15)
        self.s.wait_until(lambda: self.s.text()[1][3:10] == "[00004]", 10, "record 4 current")
        self.wait_editor_closed()
        self.assertNotIn(REPLACED, "".join(self.s.text()), "the note outlived the next key")
        self.quit()

        after = self.read("USERS.BBS")
        saved = after[4 * RECORD:5 * RECORD]
        before = users[5 * RECORD:6 * RECORD]
        self.assertEqual(bbs.sec_level(saved), 55)
        self.assertEqual(saved[PASSWORD:PASSWORD + 16], before[PASSWORD:PASSWORD + 16])
        self.assertEqual(bbs.user_name(saved), bbs.user_name(before))
        self.assertEqual(after[:4 * RECORD], packed[:4 * RECORD])
        self.assertEqual(after[5 * RECORD:], packed[5 * RECORD:])


if __name__ == "__main__":
    harness.main("zolt", "mkbbs")
