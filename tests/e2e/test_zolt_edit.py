"""End-to-end tests of the record editor: Edit and Add with the real program
in tmux on a BBS directory made by the sample-data generator, read back from
the files afterwards.

    test_zolt_edit.py --zolt PATH --mkbbs PATH
"""

import os
import signal
import sys
import time

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bbs import LASTREAD, RECORD, SEC_LEVEL  # noqa: E402
import bbs  # noqa: E402
import harness  # noqa: E402

NUMBER_NOTICE = " A number from 0 to 65535"


class ZoltEditTest(bbs.BbsTest):
    def test_edit_saved_with_f10_is_in_the_file(self):
        before = self.read("USERS.BBS")
        lastread = self.read("LASTREAD.BBS")
        self.start()
        lines = self.open_editor("e")
        self.assertEqual(self.s.cursor(), (3, 25), "the cursor starts in the Name field")
        # Name, CityState, Password, then SecLevel: the first digit typed
        # replaces the old number.
        self.s.send_keys("Tab", "Tab", "Tab")
        self.s.wait_until(lambda: self.s.cursor()[0] == 6, 10, "the cursor in SecLevel")
        self.s.send_literal("200")
        self.s.wait_until(lambda: self.s.text()[6][25:30] == "200  ", 10, "200 typed")
        self.s.send_keys("F10")
        lines = self.wait_editor_closed()
        self.assertEqual(lines[6][25:30], "200  ")
        self.assertRegex(lines[5][25:40], r"^\*+ *$", "the password is masked again")
        # The description line names the change and how to take it back.
        self.assertEqual(lines[24], " Change 1. To take it back: zoltadm undo 1".ljust(80))
        self.assertFalse(self.s.cursor_visible())
        self.quit()

        after = self.read("USERS.BBS")
        self.assertEqual(len(after), len(before))
        self.assertEqual(bbs.sec_level(after), 200)
        # Record 0 changed in its SecLevel only (texts may lose trailing
        # blanks but the generator writes none); the others not at all.
        self.assertEqual(after[:SEC_LEVEL], before[:SEC_LEVEL])
        self.assertEqual(after[SEC_LEVEL + 2:], before[SEC_LEVEL + 2:])
        self.assertEqual(self.read("LASTREAD.BBS"), lastread)

    def test_a_number_past_16_bits_is_refused_on_the_description_line(self):
        before = self.read("USERS.BBS")
        self.start()
        self.open_editor("e")
        self.s.send_keys("Tab", "Tab", "Tab")
        self.s.wait_until(lambda: self.s.cursor()[0] == 6, 10, "the cursor in SecLevel")
        self.s.send_literal("99999")
        self.s.wait_until(lambda: self.s.text()[6][25:30] == "99999", 10, "99999 typed")
        self.s.send_keys("F10")
        lines = self.s.wait_for_text(NUMBER_NOTICE)
        self.assertEqual(lines[24], NUMBER_NOTICE.ljust(80))
        self.assertEqual(lines[1][27:53], bbs.EDITOR_HINT, "the editor stays open")
        self.assertEqual(self.s.cursor(), (6, 25), "the cursor stays in SecLevel")
        self.assertEqual(self.read("USERS.BBS"), before, "nothing is written while it is refused")
        self.s.send_keys("Escape")
        lines = self.wait_editor_closed()
        self.assertEqual(lines[24], " Edit this record".ljust(80), "the description line comes back")
        self.quit()
        self.assertEqual(self.read("USERS.BBS"), before)

    def abandon_edit(self, typing):
        """Edits the first user, runs typing in the editor, leaves with Esc
        and expects the record unchanged on the screen and in the file."""
        before = self.read("USERS.BBS")
        name = self.start()[3][25:60]
        self.open_editor("e")
        typing()
        self.s.send_keys("Escape")
        self.assertEqual(self.wait_editor_closed()[3][25:60], name)
        self.quit()
        self.assertEqual(self.read("USERS.BBS"), before)

    def test_edit_abandoned_with_esc_changes_nothing(self):
        def typing():
            self.s.send_literal("Somebody Else")
            self.s.wait_until(lambda: self.s.text()[3][25:38] == "Somebody Else", 10, "the name typed")
        self.abandon_edit(typing)

    def test_a_paste_start_without_an_end_leaves_the_keys_working(self):
        # A terminal left in bracketed-paste mode by another program, or
        # bytes that look like a paste-start: once the burst is over, Esc
        # is Esc again and the editor can be left.
        def typing():
            self.s.send_literal("\x1b[200~xy")
            self.s.wait_until(lambda: self.s.text()[3][25:27] == "Xy", 10, "the pasted text")
            # The pause is what is under test: longer than the key decoder's
            # paste gap (KD_PASTE_GAP_MS, 200 ms), it ends the paste, so the
            # Esc after it is a key again.
            time.sleep(0.5)
        self.abandon_edit(typing)

    def test_add_appends_a_user_and_a_last_read_record(self):
        users = self.read("USERS.BBS")
        lastread = self.read("LASTREAD.BBS")
        self.start()
        lines = self.open_editor("a")
        self.assertEqual(lines[1][3:10], "[%05d]" % self.USERS, "the new record's number")
        self.assertEqual(lines[3][25:60], " " * 35, "a new record starts empty")
        self.s.send_literal("ada lovelace")
        self.s.wait_until(lambda: self.s.text()[3][25:37] == "Ada Lovelace", 10, "the name in mixed case")
        self.s.send_keys("F10")
        lines = self.wait_editor_closed()
        self.assertEqual(lines[3][25:37], "Ada Lovelace")
        self.assertEqual(lines[1][3:10], "[%05d]" % self.USERS)
        self.quit()

        after = self.read("USERS.BBS")
        self.assertEqual(len(after), len(users) + RECORD)
        self.assertEqual(after[:len(users)], users)
        self.assertEqual(bbs.user_name(after[len(users):]), b"Ada Lovelace")
        grown = self.read("LASTREAD.BBS")
        self.assertEqual(len(grown), len(lastread) + LASTREAD)
        self.assertEqual(grown[:len(lastread)], lastread)
        self.assertEqual(grown[len(lastread):], bytes(LASTREAD))

    def test_add_shows_the_new_record_as_stored(self):
        self.start()
        self.open_editor("a")
        self.s.send_literal("grace hopper")
        self.s.wait_until(lambda: self.s.text()[3][25:37] == "Grace Hopper", 10, "the name typed")
        self.s.send_keys("F10")
        saved = self.wait_editor_closed()
        # The fields left blank in the form show what the record holds:
        # N for every yes/no field, 0 for every number, noughts for the flags.
        for row in range(7, 14):
            self.assertEqual(saved[row][65], "N", "yes/no field on row %d" % row)
        for row, col in [(6, 25)] + [(r, 25) for r in range(11, 20)] + [(4, 65), (5, 65), (6, 65)]:
            self.assertEqual(saved[row][col:col + 5], "0    ", "number on row %d, column %d" % (row, col))
        for row in range(16, 20):
            self.assertEqual(saved[row][54:62], "0" * 8, "flags on row %d" % row)
        # The same screen as the record shows when it is come back to.
        self.s.send_keys("p")
        self.s.wait_until(lambda: self.s.text()[1][3:10] == "[%05d]" % (self.USERS - 1), 10, "Previous")
        self.s.send_keys("n")
        self.s.wait_until(lambda: self.s.text()[1][3:10] == "[%05d]" % self.USERS, 10, "Next")
        shown = self.s.text()
        for row in range(2, 22):
            self.assertEqual(saved[row], shown[row], "row %d" % row)
        self.quit()

    def add_on_a_full_disk(self):
        """Starts the program on a full disk and saves a new user, up to the
        disk-error dialog."""
        users = self.read("USERS.BBS")
        lastread = self.read("LASTREAD.BBS")
        # A file size limit stands for the full disk: a write goes through up
        # to it and no further, so the last-read record is cut short after
        # the user record went in whole. The limit (in blocks of 512 bytes)
        # lies inside the last-read record the Add appends. The program
        # itself must keep the limit's signal from killing it mid-record.
        limit = (len(lastread) + LASTREAD // 2) // 512
        self.assertGreater(limit * 512, len(lastread))
        self.assertGreater(limit * 512, len(users) + RECORD)
        script = "ulimit -f %d; exec \"$0\"" % limit
        self.open_session(["sh", "-c", script, harness.options.zolt], bbs.ENV, self.dir.name)
        self.s.wait_for_text("Add a new user record")
        self.open_editor("a")
        self.s.send_literal("ada")
        self.s.wait_until(lambda: self.s.text()[3][25:28] == "Ada", 10, "the name typed")
        self.s.send_keys("F10")
        self.s.wait_for_text("Disk error 10 on drive C:")

    def test_add_on_a_full_disk_leaves_both_files_and_says_so(self):
        users = self.read("USERS.BBS")
        lastread = self.read("LASTREAD.BBS")
        self.add_on_a_full_disk()
        self.s.send_keys("a")
        self.assertEqual(self.s.exit_code(), 1)
        self.assertTerminalRestored()
        self.s.wait_for_text("The new user was not saved: USERS.BBS and LASTREAD.BBS are as they were")
        self.assertEqual(self.read("USERS.BBS"), users)
        self.assertEqual(self.read("LASTREAD.BBS"), lastread)


    def test_an_add_killed_in_the_disk_error_dialog_is_taken_back_at_the_next_start(self):
        users = self.read("USERS.BBS")
        lastread = self.read("LASTREAD.BBS")
        # The full disk cuts the last-read record short after the user
        # record went in whole; the program is killed while it asks what to
        # do, so nothing of it runs to take the user out.
        self.add_on_a_full_disk()
        self.assertEqual(len(self.read("USERS.BBS")), len(users) + RECORD)
        self.assertNotEqual(len(self.read("LASTREAD.BBS")) % LASTREAD, 0, "a torn last-read record")
        self.s.signal(signal.SIGKILL)
        self.s.close()

        self.open_session([harness.options.zolt], bbs.ENV, self.dir.name)
        self.s.wait_for_text("An Add that was cut short has been taken back:")
        self.assertEqual(self.read("USERS.BBS"), users)
        self.assertEqual(self.read("LASTREAD.BBS"), lastread)
        self.assertFalse(os.path.exists(self.path("ZOLTADD.$$$")))
        self.s.send_keys("Space")
        self.s.wait_for_text("Add a new user record")
        self.quit()

if __name__ == "__main__":
    harness.main("zolt", "mkbbs")
