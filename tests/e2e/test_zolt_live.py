"""End-to-end tests of two editors on one BBS directory: two real ZOLTs in
tmux edit the same user; the second save keeps what the first wrote, or
asks when both changed the same field.

    test_zolt_live.py --zolt PATH --mkbbs PATH
"""

import os
import struct
import sys

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bbs import ENV, SEC_LEVEL  # noqa: E402
import bbs  # noqa: E402
import harness  # noqa: E402

HINT = " [Esc]=Abort / [F10]=Save "
BOX_LINE = "═" * len(HINT)
NUM_TIMES_ON = 134  # offset of the 16-bit NumTimesOn in a record
CHANGED = "This user was changed by another program while you edited it."
ANSWERS = "[K]eep yours, [T]ake theirs, [E]dit again"


def number(record, offset):
    return struct.unpack_from("<H", record, offset)[0]


class ZoltLiveTest(bbs.BbsTest):
    def second(self):
        """A second ZOLT in the same directory, in a session of its own."""
        s = harness.Session(80, 25)
        self.addCleanup(s.close)
        s.start([harness.options.zolt], env=ENV, cwd=self.dir.name)
        s.wait_for_text("Add a new user record")
        return s

    # The fields typed into: how many Tabs from Name, and their row.
    SEC_LEVEL_FIELD = (3, 6)
    NUM_TIMES_ON_FIELD = (8, 11)

    @staticmethod
    def edit(s, field, value):
        """Opens the editor on the record shown and types value into the
        field."""
        tabs, row = field
        s.send_keys("e")
        s.wait_for_text(HINT)
        s.send_keys(*(["Tab"] * tabs))
        s.wait_until(lambda: s.cursor()[0] == row, 10, "the cursor in the field")
        s.send_literal(value)
        s.wait_until(lambda: s.text()[row][25:25 + len(value)] == value, 10, value + " typed")

    @staticmethod
    def saved(s):
        s.wait_until(lambda: s.text()[1][27:53] == BOX_LINE, 10, "the editor to close")

    def record0(self):
        return self.read("USERS.BBS")[:bbs.RECORD]

    def test_the_second_save_keeps_the_field_the_first_wrote(self):
        self.start()
        other = self.second()
        # Both open user 0; the other ZOLT raises NumTimesOn and saves first.
        self.edit(self.s, self.SEC_LEVEL_FIELD, "200")
        self.edit(other, self.NUM_TIMES_ON_FIELD, "4242")
        other.send_keys("F10")
        self.saved(other)
        self.assertEqual(number(self.record0(), NUM_TIMES_ON), 4242)
        # The first saves its SecLevel: merged, no question.
        self.s.send_keys("F10")
        self.saved(self.s)
        lines = self.s.text()
        self.assertNotIn(CHANGED, "\n".join(lines))
        rec = self.record0()
        self.assertEqual(number(rec, SEC_LEVEL), 200)
        self.assertEqual(number(rec, NUM_TIMES_ON), 4242, "the other editor's save was written over")
        self.quit()

    def both_set_sec_level(self):
        """Both ZOLTs edit SecLevel of user 0, the second saves 300 first,
        then the first saves 200; the first's question, as shown."""
        self.start()
        other = self.second()
        self.edit(self.s, self.SEC_LEVEL_FIELD, "200")
        self.edit(other, self.SEC_LEVEL_FIELD, "300")
        other.send_keys("F10")
        self.saved(other)
        self.s.send_keys("F10")
        return "\n".join(self.s.wait_for_text(CHANGED))

    def test_both_changed_the_same_field_asks_and_keep_yours_writes_it(self):
        screen = self.both_set_sec_level()
        self.assertIn("Changed by both: SecLevel", screen)
        self.assertIn(ANSWERS, screen)
        self.assertEqual(number(self.record0(), SEC_LEVEL), 300, "nothing is written while it asks")
        self.s.send_keys("k")
        self.saved(self.s)
        self.assertEqual(number(self.record0(), SEC_LEVEL), 200)
        self.quit()

    def test_take_theirs_keeps_the_other_editors_value(self):
        self.both_set_sec_level()
        self.s.send_keys("t")
        self.saved(self.s)
        self.assertEqual(number(self.record0(), SEC_LEVEL), 300)
        self.assertEqual(self.s.text()[6][25:30], "300  ", "the screen shows the record as stored")
        self.quit()


if __name__ == "__main__":
    harness.main("zolt", "mkbbs")
