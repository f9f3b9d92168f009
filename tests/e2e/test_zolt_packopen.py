"""End-to-end test of the pack beside another program that keeps USERS.BBS
open, as a board's node process does while a caller is on: the pack's first
window names it and asks "Pack anyway? (y/N)"; N, Esc and Enter leave both
files as they were, Y packs.

    test_zolt_packopen.py --zolt PATH --mkbbs PATH
"""

import os
import subprocess
import sys

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from bbs import RECORD  # noqa: E402
import bbs  # noqa: E402
import harness  # noqa: E402

ATTR = 119  # the attribute byte of a record; bit 0 is Deleted
ANYWAY = "Pack anyway? (y/N)"
# The board: holds the file open on a descriptor of its own until its
# standard input closes.
BOARD = "import sys\nf = open(sys.argv[1], 'r+b')\nprint('open', flush=True)\nsys.stdin.read()\n"


class ZoltPackOpenTest(bbs.BbsTest):
    USERS = 10
    SEED = 7

    def board(self, name):
        p = subprocess.Popen([sys.executable, "-c", BOARD, self.path(name)],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.addCleanup(lambda: (p.stdin.close(), p.wait(), p.stdout.close()))
        self.assertEqual(p.stdout.readline(), b"open\n")
        return p

    def ask_pack(self):
        self.start()
        self.menu_pack()
        return self.s.wait_for_text(ANYWAY)

    @staticmethod
    def window_text(lines):
        """The question window's inside as one line (it wraps its text)."""
        rows = [line[13:66].strip() for line in lines]
        return " ".join(r for r in rows if r and not set(r) <= set("\u2500\u2502"))

    def test_the_pack_names_the_program_and_asks(self):
        users = bytearray(self.read("USERS.BBS"))
        # Users 2 and 6 alone marked for deletion.
        for n in range(len(users) // RECORD):
            users[n * RECORD + ATTR] = users[n * RECORD + ATTR] & 0xFE | (n in (2, 6))
        users = bytes(users)
        with open(self.path("USERS.BBS"), "wb") as f:
            f.write(users)
        lastread = self.read("LASTREAD.BBS")
        deleted = 2
        program = os.path.basename(os.path.realpath(sys.executable))
        for answer in ("n", "Escape", "Enter", "y"):
            with self.subTest(answer=answer):
                p = self.board("USERS.BBS")
                lines = self.ask_pack()
                self.assertIn("USERS.BBS is open in another program (process %d, %s): a pack now would lose"
                              " what it writes after the pack." % (p.pid, program), self.window_text(lines))
                self.assertNotIn("Proceed?", "".join(lines))
                self.s.send_keys(answer)
                if answer == "y":
                    self.s.wait_for_text("Pack complete.  Press any key to continue....")
                    self.s.send_keys("Enter")
                    # The keys the pack queued: back to the main bar and its First.
                    self.s.wait_for_text("Go to the first record")
                    self.assertEqual(len(self.read("USERS.BBS")), len(users) - deleted * RECORD)
                else:
                    self.s.wait_until(lambda: ANYWAY not in "".join(self.s.text()), 10, "the window closed")
                    self.assertEqual(self.read("USERS.BBS"), users)
                    self.assertEqual(self.read("LASTREAD.BBS"), lastread)
                self.quit()
                self.s.close()
                p.stdin.close()
                p.wait()


if __name__ == "__main__":
    harness.main("zolt", "mkbbs")
