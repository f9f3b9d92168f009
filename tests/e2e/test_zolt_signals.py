"""End-to-end tests of the signals that end or stop the editor, with the real
program in tmux: it gives the terminal back every time, and after a stop
and `fg` it shows its screen again as it was.

    test_zolt_signals.py --zolt PATH --mkbbs PATH
"""

import os
import shlex
import signal
import sys

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bbs  # noqa: E402
import harness  # noqa: E402

PROMPT = "zolt-e2e$ "


class ZoltSignalsTest(bbs.BbsTest):
    def test_each_ending_signal_ends_in_order(self):
        for sig in (signal.SIGQUIT, signal.SIGUSR1, signal.SIGUSR2, signal.SIGALRM):
            with self.subTest(signal=sig.name):
                self.start()
                self.s.signal(sig)
                self.assertEqual(self.s.exit_code(), 0)
                self.assertTerminalRestored()
                self.assertTrue(self.s.cursor_visible())
                self.assertEqual(self.s.pane("#{mouse_any_flag}"), "0", "mouse reports still on")
                self.assertEqual(self.s.text()[0].rstrip(), harness.MARKER)
                self.s.close()

    def test_each_killing_signal_gives_the_terminal_back_and_still_kills(self):
        # A CPU limit, the profiling timers, a real-time signal: the program
        # dies of it, as it would untouched, but the terminal is the shell's
        # again first. (The faults are the sanitizers' in this build: the
        # probe's crash test covers them.)
        for sig in (signal.SIGXCPU, signal.SIGPROF, signal.SIGVTALRM, signal.SIGRTMIN):
            with self.subTest(signal=sig.name):
                self.start()
                self.s.signal(sig)
                self.assertEqual(self.s.exit_code(), 128 + sig)
                self.assertTerminalRestored()
                self.assertTrue(self.s.cursor_visible())
                self.assertEqual(self.s.pane("#{mouse_any_flag}"), "0", "mouse reports still on")
                self.s.close()

    def shell_line(self, line):
        self.s.send_literal(line)
        self.s.send_keys("Enter")

    def stty(self, name):
        """The terminal's modes as the shell has them now, through a file."""
        path = self.path(name)
        self.shell_line("stty -g > %s" % shlex.quote(path))
        self.s.wait_until(lambda: os.path.exists(path) and os.path.getsize(path) > 0, 10, "stty")
        with open(path) as f:
            return f.read().strip()

    def editor_pid(self):
        """The editor, a child of the shell in the pane."""
        shell = self.s.program_pid()
        with open("/proc/%d/task/%d/children" % (shell, shell)) as f:
            return int(f.read().split()[0])

    def test_a_stop_gives_the_terminal_back_and_fg_shows_the_screen_again(self):
        for how in ("C-z", "SIGTSTP"):
            with self.subTest(stop=how):
                self.stop_and_continue(how)

    def stop_and_continue(self, how):
        # An interactive shell with job control in the pane runs the editor.
        env = dict(bbs.ENV, PS1=PROMPT, ENV=None)
        self.open_session(["sh", "-i"], env, self.dir.name)
        self.s.wait_for_text(PROMPT)
        before = self.stty("modes.before." + how)
        self.shell_line(shlex.quote(harness.options.zolt))
        self.s.wait_for_text("Add a new user record")
        self.s.send_keys("L")  # the last record, to see it again after fg
        first = self.s.wait_for_screen(lambda l: l[1][3:10] == "[00019]", "the last record")

        if how == "C-z":
            self.s.send_keys("C-z")
        else:
            os.kill(self.editor_pid(), signal.SIGTSTP)
        self.s.wait_until(lambda: not self.s.alternate_screen(), 10, "the shell's screen")
        self.assertEqual(self.s.pane("#{mouse_any_flag}"), "0", "mouse reports still on")
        self.assertTrue(self.s.cursor_visible())
        self.s.wait_for_text(PROMPT)
        self.assertEqual(self.stty("modes.stopped." + how), before, "the shell's modes while stopped")

        self.shell_line("fg")
        # The repaint is one frame, but tmux may show it before all of it
        # has arrived: wait for the rows compared below, not the first one.
        rows = (0, 1, 3, 4, 5, 23, 24)
        again = self.s.wait_for_screen(lambda l: all(l[r] == first[r] for r in rows), "the screen after fg")
        self.assertTrue(self.s.alternate_screen())
        self.assertEqual(self.s.pane("#{mouse_any_flag}"), "1", "mouse reports on again")
        for row in rows:
            self.assertEqual(again[row], first[row], "row %d after fg" % row)
        # It reads keys again: the quit dialog.
        self.s.send_keys("M-x")
        self.s.wait_for_text(bbs.QUESTION)
        self.s.send_keys("y")
        self.s.wait_until(lambda: not self.s.alternate_screen(), 10, "the editor to end")
        self.s.wait_for_text(PROMPT)
        self.assertEqual(self.stty("modes.after." + how), before, "the shell's modes after the end")
        self.s.close()

if __name__ == "__main__":
    harness.main("zolt", "mkbbs")
