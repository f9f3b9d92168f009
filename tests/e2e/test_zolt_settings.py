"""End-to-end tests of the settings menu, the colour setup, Execute and
Shell, with the real program in tmux on a BBS directory made by the
sample-data generator.

    test_zolt_settings.py --zolt PATH --mkbbs PATH
"""

import os
import shutil
import struct
import sys
import tempfile

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bbs  # noqa: E402
import harness  # noqa: E402

PRESS_KEY = "Press any key to continue...."
BANNER = 'Type "EXIT" to return to ZOLT'


class ZoltSettingsTest(bbs.BbsTest):
    def start_with(self, **env):
        self.open_session([harness.options.zolt], dict(bbs.ENV, **env), self.dir.name)
        return self.s.wait_for_text("Add a new user record")

    def picture(self):
        """The screen's characters and colours, without the clock, which may
        tick meanwhile."""
        text, cells = self.s.text(), self.s.cells()
        return [(line[:60] if row == 1 else line, [harness.rendition(c) for c in (cl[:60] if row == 1 else cl)])
                for row, (line, cl) in enumerate(zip(text, cells))]

    def on_other_item(self, key, description):
        self.s.send_keys("o")
        self.s.wait_for_text("Configure ZOLT")
        self.s.send_keys(key)
        return self.s.wait_for_text(description)

    def on_execute_item(self):
        return self.on_other_item("Right", "Execute a DOS command")

    def run_command(self, command):
        """Runs the command through Execute and waits until it has the
        terminal: its line on top of the shell's cleared screen."""
        self.s.send_keys("Enter")
        self.s.wait_for_text("DOS Command:")
        self.s.send_literal(command)
        self.s.send_keys("Enter")
        return self.s.wait_for_screen(lambda l: l[0].rstrip() == command and not self.s.alternate_screen(),
                                      "the command to start")

    def assertSameScreen(self, before):
        self.s.wait_until(lambda: self.s.alternate_screen(), 10, "the program's screen to come back")
        self.s.wait_until(lambda: self.picture() == before, 10, "the screen as it was")
        self.assertFalse(self.s.cursor_visible())

    def test_execute_shows_the_command_and_its_output_and_comes_back(self):
        self.start()
        self.on_execute_item()
        before = self.picture()
        self.run_command("echo hello")
        lines = self.s.wait_for_text(PRESS_KEY)
        self.assertEqual(lines[0].rstrip(), "echo hello", "the command at the top of the cleared screen")
        self.assertEqual(lines[1].rstrip(), "hello")
        self.assertEqual(lines[3].rstrip(), PRESS_KEY)
        self.assertTrue(all(l.strip() == "" for l in lines[4:]), "nothing else on the screen")
        self.s.send_keys("x")
        self.assertSameScreen(before)
        # The command is offered again.
        self.s.send_keys("Enter")
        lines = self.s.wait_for_text("DOS Command:")
        self.assertIn("DOS Command:   echo hello", "\n".join(lines))
        self.s.send_keys("Escape")
        self.assertSameScreen(before)
        self.quit()

    def test_ctrl_c_ends_the_command_and_not_the_program(self):
        self.start()
        self.on_execute_item()
        before = self.picture()
        self.run_command("sleep 30; echo slept")
        # The interpreter runs the sleep by now.
        self.s.wait_until(lambda: any(os.path.basename(os.readlink("/proc/%s/exe" % p)) == "sleep"
                                      for p in os.listdir("/proc") if p.isdigit() and self._is_child(p)),
                          10, "the sleep to start")
        self.s.send_keys("C-c")
        lines = self.s.wait_for_text(PRESS_KEY, timeout=10)
        self.assertNotIn("slept", "\n".join(lines[1:]))
        self.s.send_keys("x")
        self.assertSameScreen(before)
        self.quit()

    def test_a_command_that_crashes_does_not_end_the_program(self):
        self.start()
        self.on_execute_item()
        before = self.picture()
        self.run_command("kill -SEGV $$")
        self.s.wait_for_text(PRESS_KEY)
        self.s.send_keys("x")
        self.assertSameScreen(before)
        self.quit()

    def test_a_shell_killed_with_its_terminal_does_not_end_the_program(self):
        if not shutil.which("bash"):
            self.skipTest("no bash here")

        # bash takes the terminal for itself; killed, it cannot give it back.
        def leave():
            self.s.send_literal("kill -9 $$")
            self.s.send_keys("Enter")
        self.shell_round(shutil.which("bash"), leave)

    def test_an_interpreter_that_cannot_start_says_so(self):
        self.start_with(COMSPEC="/nonexistent/command.com")
        self.on_execute_item()
        self.run_command("echo hello")
        lines = self.s.wait_for_text(PRESS_KEY)
        self.assertIn("The command interpreter could not be started.", "\n".join(lines))
        self.s.send_keys("x")
        self.s.wait_for_text("Execute a DOS command")
        self.quit()

    def shell_round(self, shell, leave):
        # The shell's history and configuration go to a home of the test's
        # own, not to the home of whoever runs the tests, outside the BBS
        # directory. fish, on its first start in a home, makes completions
        # from the manual pages in a process it leaves running; the directory
        # they go to tells it that this was done.
        home = tempfile.mkdtemp(prefix="zolt-shell-home-")
        self.addCleanup(shutil.rmtree, home, True)
        os.makedirs(os.path.join(home, ".local", "share", "fish", "generated_completions"))
        self.start_with(SHELL=shell, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"))
        self.on_other_item("Left", "Shell to DOS")
        before = self.picture()
        self.s.send_keys("Enter")
        # The banner, then the shell's prompt.
        lines = self.s.wait_for_screen(lambda l: l[0].rstrip() == BANNER and l[1].strip(), "the prompt")
        self.assertFalse(self.s.alternate_screen())
        # Ctrl-C is the shell's: the program stays.
        self.s.send_keys("C-c")
        self.s.send_literal("echo still-in-the-""shell")
        self.s.send_keys("Enter")
        self.s.wait_for_text("still-in-the-shell", timeout=10)
        leave()
        self.s.wait_for_text("Shell to DOS")
        self.assertSameScreen(before)
        self.quit()

    def typing(self, word):
        """A way out of the shell: the word typed, then Enter."""
        def leave():
            self.s.send_literal(word)
            self.s.send_keys("Enter")
        return leave

    def installed(self, name):
        """The path of a shell, or the test skipped where it is missing."""
        path = shutil.which(name)
        if not path:
            self.skipTest("no %s here" % name)
        return path

    def test_shell_then_exit_in_capitals_comes_back(self):
        self.shell_round("/bin/sh", self.typing("EXIT"))

    def test_bash_leaves_on_exit_in_mixed_case(self):
        self.shell_round(self.installed("bash"), self.typing("eXiT"))

    def test_zsh_leaves_on_exit_in_capitals(self):
        self.shell_round(self.installed("zsh"), self.typing("EXIT"))

    def test_fish_leaves_on_exit_in_capitals(self):
        self.shell_round(self.installed("fish"), self.typing("EXIT"))

    def test_a_shell_that_cannot_start_gives_way_to_the_systems(self):
        self.shell_round("/nonexistent/shell", self.typing("Exit"))

    def test_ctrl_d_leaves_the_shell(self):
        self.shell_round("/bin/sh", lambda: self.s.send_keys("C-d"))

    def test_a_colour_chosen_and_saved_shows_at_once_on_the_main_screen(self):
        self.start()
        self.s.send_keys("o", "c")
        self.s.wait_for_text("Configure colors")
        self.s.send_keys("c")
        self.s.wait_for_text("Select letter:")
        # Main Window: one step right in the picker, from 0x19 to 0x1A.
        self.s.send_keys("c")
        self.s.wait_for_text("PgDn")
        self.s.send_keys("Right", "Enter", "q")
        self.s.wait_for_screen(lambda l: "Select letter:" not in "\n".join(l), "the setup to close")
        self.s.send_keys("s")
        self.s.wait_for_text("Add a new user record")
        want = harness.expected(0x1A, 256)
        self.s.wait_until(lambda: harness.rendition(self.s.cells()[2][40]) == want, 10, "the new colour")
        self.assertEqual(self.s.text()[23][2:5], "Add")
        self.quit()

    def test_the_written_config_is_read_at_the_next_start(self):
        self.start()
        self.s.send_keys("o", "c")
        self.s.wait_for_text("Error beeps:         On")
        self.s.send_keys("e", "w")
        self.s.wait_for_text("Error beeps:         Off")
        self.s.wait_until(lambda: os.path.exists(self.path("ZOLT.CFG")), 10, "ZOLT.CFG")
        data = self.read("ZOLT.CFG")
        self.assertEqual(len(data), 56)
        self.assertEqual(struct.unpack_from("<H", data, 6)[0], 0, "Error beeps off")
        self.assertEqual(struct.unpack_from("<H", data, 10)[0], 0x19, "Main Window")
        self.s.send_keys("a", "Escape")
        self.s.wait_for_text("Display menu of other options")
        self.quit()
        self.s.close()

        self.start()
        self.s.send_keys("o", "c")
        self.s.wait_for_text("Error beeps:         Off")
        self.s.send_keys("Escape", "Escape")
        self.s.wait_for_text("Display menu of other options")
        self.quit()

    def _is_child(self, pid):
        """Whether the process descends from the program under test."""
        top = self.s.program_pid()
        while pid not in ("0", "1"):
            if int(pid) == top:
                return True
            try:
                with open("/proc/%s/stat" % pid) as f:
                    pid = f.read().rsplit(")", 1)[1].split()[1]
            except OSError:
                return False
        return False


if __name__ == "__main__":
    harness.main("zolt", "mkbbs")
