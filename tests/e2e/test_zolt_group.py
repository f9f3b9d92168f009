"""End-to-end tests of the group transactions with the real program in tmux
on a BBS directory made by the sample-data generator: a pack and a report
through the menus, read back from the files, and a pack killed with SIGKILL
at several moments, after which the next start leaves USERS.BBS and
LASTREAD.BBS both as they were or both packed, in step.

    test_zolt_group.py --zolt PATH --mkbbs PATH
"""

import os
import signal
import sys
import time

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bbs import LASTREAD, RECORD  # noqa: E402
import bbs  # noqa: E402
import harness  # noqa: E402

ATTR = 119  # the attribute byte of a record; bit 0 is Deleted


class ZoltGroupTest(bbs.BbsTest):
    USERS = 30
    SEED = 3

    def mark_deleted(self, every):
        """Marks users 1, 1 + every, ... deleted; returns the files a pack
        of them must give."""
        users = bytearray(self.read("USERS.BBS"))
        lastread = self.read("LASTREAD.BBS")
        kept_users, kept_lastread = bytearray(), bytearray()
        for n in range(len(users) // RECORD):
            if n % every == 1:
                users[n * RECORD + ATTR] |= 1
            rec = users[n * RECORD:(n + 1) * RECORD]
            if rec[ATTR] & 1:
                continue
            kept_users += rec
            kept_lastread += lastread[n * LASTREAD:(n + 1) * LASTREAD]
        with open(self.path("USERS.BBS"), "wb") as f:
            f.write(users)
        return bytes(users), lastread, bytes(kept_users), bytes(kept_lastread)

    def start_pack(self):
        self.start()
        self.menu_pack()
        self.s.wait_for_text("Proceed?")
        self.s.send_keys("y")

    def test_pack_through_the_menu_keeps_both_files_in_step(self):
        _, _, kept_users, kept_lastread = self.mark_deleted(4)
        self.start_pack()
        self.s.wait_for_text("Pack complete.  Press any key to continue....")
        self.s.send_keys("Enter")
        # The keys the pack queued: back to the main bar and its First.
        lines = self.s.wait_for_text("Go to the first record")
        self.assertEqual(lines[1][3:10], "[00000]")
        self.quit()
        self.assertEqual(self.read("USERS.BBS"), kept_users)
        self.assertEqual(self.read("LASTREAD.BBS"), kept_lastread)
        for work in ("USERS.$$$", "LASTREAD.$$$", "ZOLTPACK.$$$"):
            self.assertFalse(os.path.exists(self.path(work)), work)

    def test_a_pack_on_a_full_disk_leaves_the_old_files(self):
        old_users, old_lastread, _, kept_lastread = self.mark_deleted(4)
        # A file size limit stands for the full disk: the new LASTREAD.BBS
        # does not fit under it, the new USERS.BBS does.
        limit = 8
        self.assertGreater(limit * 512, len(old_users) * 3 // 4)
        self.assertLess(limit * 512, len(kept_lastread))
        script = "ulimit -f %d; exec \"$0\"" % limit
        self.open_session(["sh", "-c", script, harness.options.zolt], bbs.ENV, self.dir.name)
        self.s.wait_for_text("Add a new user record")
        self.s.send_keys("o", "g", "a")
        self.s.wait_for_text("Proceed?")
        self.s.send_keys("y")
        self.s.wait_for_text("Disk error 10 on drive C:")
        self.s.send_keys("a")
        self.s.exit_code()
        self.assertEqual(self.read("USERS.BBS"), old_users)
        self.assertEqual(self.read("LASTREAD.BBS"), old_lastread)
        # The next start clears away what the pack left.
        self.s.close()
        self.start()
        self.quit()
        self.assertEqual(self.read("USERS.BBS"), old_users)
        self.assertEqual(self.read("LASTREAD.BBS"), old_lastread)
        for work in ("USERS.$$$", "LASTREAD.$$$", "ZOLTPACK.$$$"):
            self.assertFalse(os.path.exists(self.path(work)), work)

    def test_group_delete_of_all_records_through_the_menu(self):
        self.start()
        self.delete_all()
        self.s.send_keys("Enter")
        # The record on screen shows Deleted as now stored.
        self.s.wait_for_screen(lambda lines: lines[7][55:62] == "Deleted" and lines[7][65] == "Y", "Deleted Y on the main screen")
        self.quit()
        users = self.read("USERS.BBS")
        for n in range(len(users) // RECORD):
            rec = users[n * RECORD:(n + 1) * RECORD]
            self.assertEqual(rec[ATTR] & 0x11, 0x01, "user %d deleted, NoKill cleared" % n)
            self.assertEqual(bbs.sec_level(rec), 0)

    def test_group_update_through_the_menu(self):
        lastread = self.read("LASTREAD.BBS")
        self.start()
        self.s.send_keys("o", "g", "u")
        self.s.wait_for_text("Select match group:")
        self.s.send_keys("Enter")
        self.s.wait_for_text("Select field to update:")
        # SecLevel is field 50 of the list.
        self.s.send_keys(*(["Right"] * 50))
        self.s.send_keys("Enter")
        self.s.wait_for_text("SecLevel")
        self.s.wait_for_text("Enter value to update field to:")
        self.s.send_literal("77")
        self.s.send_keys("Enter")
        self.s.wait_for_text("Update SecLevel to 77")
        self.s.send_keys("d")
        # The count of what the update takes: every record, and the question.
        lines = self.s.wait_for_text("records match. Proceed? (y/N)")
        self.assertTrue(any("%d records match. Proceed? (y/N)" % self.USERS in l for l in lines), "\n".join(lines))
        self.s.send_keys("y")
        lines = self.s.wait_for_text("Press any key to continue....")
        # The records' lines go by faster than the terminal's frames and are
        # drawn a frame at a time: at the end the dialog shows the last of
        # them in order, each on its own row, the blank row and the prompt.
        names = [name.rstrip() for name, _ in bbs.read_users(self.path("USERS.BBS"))]
        prompt = next(i for i, l in enumerate(lines) if "Press any key" in l)
        shown = [lines[prompt - 2 - k][1:-1].rstrip() for k in range(5)]
        self.assertEqual(shown, ["Updating:  %d %s" % (n, names[n]) for n in range(29, 24, -1)])
        # The line above the prompt names the change and the way back.
        self.assertEqual(lines[prompt - 1][1:-1].strip(), "Change 1. To take it back: zoltadm undo 1")
        self.s.send_keys("Enter")
        # The record on screen shows the new SecLevel.
        self.s.wait_for_screen(lambda lines: lines[6][14:22] == "SecLevel" and lines[6][25:30] == "77   ", "SecLevel 77 on the main screen")
        self.quit()
        self.assertEqual({level for _, level in bbs.read_users(self.path("USERS.BBS"))}, {77})
        self.assertEqual(self.read("LASTREAD.BBS"), lastread)

    def test_no_at_the_count_of_a_group_delete_changes_nothing(self):
        users = self.read("USERS.BBS")
        self.start()
        self.s.send_keys("o", "g", "d")
        self.s.wait_for_text("Select match group:")
        self.s.send_keys("Enter")
        self.s.wait_for_text("Mark all records for deletion - Are you sure?")
        self.s.send_keys("y")
        lines = self.s.wait_for_text("records match. Proceed? (y/N)")
        self.assertTrue(any("%d records match. Proceed? (y/N)  N" % self.USERS in l for l in lines),
                        "\n".join(lines))
        self.s.send_keys("n")
        # The dialog closes with no further wait.
        self.s.wait_until(lambda: not any("records match" in l for l in self.s.text()), 10, "the dialog closed")
        self.quit()
        self.assertEqual(self.read("USERS.BBS"), users)

    def test_report_of_every_name_to_a_file(self):
        names = [name for name, _ in bbs.read_users(self.path("USERS.BBS"))]
        self.print_names_to("names.txt", width=12)
        self.s.wait_for_text("Press any key to continue....")
        self.s.send_keys("Enter")
        self.s.wait_for_text("Print a group of records to a device or file")
        self.quit()
        expected = "".join(n.ljust(12)[:12] + "\r\n" for n in names) + "\f"
        with open(self.path("NAMES.TXT"), "rb") as f:
            self.assertEqual(f.read().decode("cp437"), expected)


    def test_report_to_lpt1_goes_to_the_print_spooler(self):
        names = [name for name, _ in bbs.read_users(self.path("USERS.BBS"))]
        env = self.spooler("cat > '%s'" % self.path("spooled"))
        self.print_names_to("lpt1", env)
        self.s.wait_for_text("Press any key to continue....")
        self.s.send_keys("Enter")
        self.s.wait_for_text("Print a group of records to a device or file")
        self.quit()
        expected = "".join(n.ljust(8)[:8] + "\r\n" for n in names) + "\f"
        with open(self.path("spooled"), "rb") as f:
            self.assertEqual(f.read().decode("cp437"), expected)
        self.assertFalse(os.path.exists(self.path("LPT1")))

    def test_a_printer_without_a_spooler_cannot_be_opened(self):
        env = self.spooler("exit 0")
        os.remove(os.path.join(self.path("bin"), "lp"))
        env["PATH"] = self.path("bin")  # neither lp nor lpr to be found
        self.print_names_to("lpt2", env)
        self.s.wait_for_text("Error opening output device:   LPT2")
        lines = self.s.text()
        self.assertFalse(any("Printing:" in l for l in lines))
        self.s.send_keys("Enter")
        self.s.wait_for_text("Print a group of records to a device or file")
        self.quit()

    def test_a_spooler_that_fails_is_reported(self):
        env = self.spooler("cat > /dev/null; exit 1")
        self.print_names_to("lpt1", env)
        # The device error dialog first; Retry cannot send the report again.
        self.s.wait_for_text("[R]etry or [A]bort")
        self.s.send_keys("r")
        self.s.wait_for_text("Error writing to output device:   LPT1")
        self.s.send_keys("Enter")
        self.s.wait_for_text("Print a group of records to a device or file")
        self.quit()


class ZoltPackKilledTest(bbs.BbsTest):
    # Large enough that a pack takes a while on any machine.
    USERS = 20000
    SEED = 5

    def test_a_killed_pack_is_finished_or_undone_at_the_next_start(self):
        old_users, old_lastread, kept_users, kept_lastread = ZoltGroupTest.mark_deleted(self, 3)
        outcomes = set()
        for delay in (0.0, 0.01, 0.03, 0.06, 0.1, 0.15, 0.25, 0.4):
            with self.subTest(delay=delay):
                ZoltGroupTest.start_pack(self)
                # The moment of the kill is what is under test.
                time.sleep(delay)
                try:
                    self.s.signal(signal.SIGKILL)
                except AssertionError:
                    pass  # the pack had ended and the program with it: not here
                self.s.close()  # returns once the program is gone
                # Which of the two the next start must leave follows from
                # what the kill left: a commit record means the pack had
                # decided, and the start finishes its renames; without one
                # the old files stand, unless the pack had ended already
                # (then USERS.BBS is the packed file).
                committed = os.path.exists(self.path("ZOLTPACK.$$$"))
                expected = "new" if committed or self.read("USERS.BBS") != old_users else "old"
                # The next start puts the directory right before it opens
                # USERS.BBS.
                self.start()
                self.quit()
                users, lastread = self.read("USERS.BBS"), self.read("LASTREAD.BBS")
                if expected == "old":
                    self.assertEqual(users, old_users, "no commit record: the old files stay")
                    self.assertEqual(lastread, old_lastread)
                else:
                    self.assertEqual(users, kept_users, "committed: the packed files are put in place")
                    self.assertEqual(lastread, kept_lastread)
                outcomes.add(expected)
                for work in ("USERS.$$$", "LASTREAD.$$$", "ZOLTPACK.$$$", "ZOLTPACK.NEW"):
                    self.assertFalse(os.path.exists(self.path(work)), work)
                # The old files again for the next moment.
                with open(self.path("USERS.BBS"), "wb") as f:
                    f.write(old_users)
                with open(self.path("LASTREAD.BBS"), "wb") as f:
                    f.write(old_lastread)
        self.assertIn("old", outcomes)


if __name__ == "__main__":
    harness.main("zolt", "mkbbs")
