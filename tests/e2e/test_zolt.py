"""End-to-end tests of the zolt program's ways in and out of the terminal.

    test_zolt.py --zolt PATH
"""

import argparse
import os
import sys
import tempfile
import unittest

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

ZOLT = None

SYNTAX = ("\nSyntax:  ZOLT [-switches]\n\n\t -b   BIOS video writes\n\t -c   Default color setup\n"
          "\t -m   Default monochrome setup\n\t -s   CGA snow suppression\n\n")


class ZoltTest(unittest.TestCase):
    def test_syntax_text_never_touches_the_screen(self):
        # Not one escape sequence: no alternate screen, no modes, no clear.
        env = dict(os.environ, TERM="tmux-256color", LANG="C.UTF-8")
        with tempfile.TemporaryDirectory() as d:
            out, code = harness.run_in_pty([ZOLT, "-x"], env, d)
        self.assertEqual(code, 1)
        self.assertNotIn(b"\x1b", out)
        self.assertEqual(out.decode().replace("\r\n", "\n"), SYNTAX)

    def test_a_missing_user_file_is_reported_on_the_shells_screen(self):
        with harness.Session(80, 25) as s, tempfile.TemporaryDirectory() as d:
            s.start([ZOLT], env={"TERM": "tmux-256color", "LANG": "C.UTF-8"}, cwd=d)
            self.assertEqual(s.exit_code(), 1)
            same, before, after = s.modes_restored()
            self.assertTrue(same, "modes before %s, after %s" % (before, after))
            self.assertFalse(s.alternate_screen())
            lines = [l.rstrip() for l in s.text()]
            self.assertEqual(lines[0], harness.MARKER)
            self.assertIn("Cannot open USERS.BBS", lines[1:3])


def main():
    global ZOLT
    parser = argparse.ArgumentParser()
    parser.add_argument("--zolt", required=True)
    args, rest = parser.parse_known_args()
    ZOLT = os.path.abspath(args.zolt)
    if not harness.tmux_available():
        print("tmux is not installed: the end-to-end tests need it (tools/deps.sh installs it)")
        sys.exit(1)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
