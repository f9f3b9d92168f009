"""End-to-end tests of the zolt program's ways in and out of the terminal.

    test_zolt.py --zolt PATH
"""

import os
import subprocess
import sys
import tempfile

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

SYNTAX = ("\nSyntax:  ZOLT [-switches]\n\n\t -b   BIOS video writes\n\t -c   Default color setup\n"
          "\t -m   Default monochrome setup\n\t -s   CGA snow suppression\n\n")


class ZoltTest(harness.TerminalTest):
    def test_syntax_text_never_touches_the_screen(self):
        # Not one escape sequence: no alternate screen, no modes, no clear.
        env = dict(os.environ, TERM="tmux-256color", LANG="C.UTF-8")
        with tempfile.TemporaryDirectory() as d:
            out, code = harness.run_in_pty([harness.options.zolt, "-x"], env, d)
        self.assertEqual(code, 1)
        self.assertNotIn(b"\x1b", out)
        self.assertEqual(out.decode().replace("\r\n", "\n"), SYNTAX)

    def test_help_and_version_go_to_standard_output_with_0(self):
        env = dict(os.environ, TERM="tmux-256color", LANG="C.UTF-8")
        for args, want in ((["--help"], SYNTAX), (["-b", "--help"], SYNTAX), (["--version"], None)):
            with self.subTest(args=args):
                with tempfile.TemporaryDirectory() as d:
                    out, code = harness.run_in_pty([harness.options.zolt] + args, env, d)
                self.assertEqual(code, 0)
                self.assertNotIn(b"\x1b", out)
                text = out.decode().replace("\r\n", "\n")
                if want is None:
                    self.assertRegex(text, r"^zolt \d+\.\d+\S*\n$")
                else:
                    self.assertEqual(text, want)
        # Standard output, not the terminal: a full disk is a failure.
        for args in (["--help"], ["--version"]):
            with open("/dev/full", "wb") as full:
                r = subprocess.run([harness.options.zolt] + args, stdout=full, stderr=subprocess.PIPE,
                                   check=False, timeout=30)
            self.assertEqual(r.returncode, 1)
            self.assertIn(b"No space left on device", r.stderr)

    def test_a_missing_user_file_is_reported_on_the_shells_screen(self):
        d = tempfile.TemporaryDirectory()
        self.addCleanup(d.cleanup)
        self.open_session([harness.options.zolt], {"TERM": "tmux-256color", "LANG": "C.UTF-8"}, d.name)
        self.assertEqual(self.s.exit_code(), 1)
        self.assertTerminalRestored()
        lines = [l.rstrip() for l in self.s.text()]
        self.assertEqual(lines[0], harness.MARKER)
        self.assertIn("Cannot open USERS.BBS", lines[1:3])


if __name__ == "__main__":
    harness.main("zolt")
