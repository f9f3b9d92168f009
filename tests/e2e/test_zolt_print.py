"""End-to-end tests of a report to a printer whose spooler misbehaves, with
the real program in tmux and a spooler `lp` of the test's own first on PATH:

- one that fails at once, so that a long report meets the device-error
  dialog in the middle of its writes: Abort there ends the program in order
  (exit code 1, the terminal given back, no dialog left on the screen);
- one that reads slowly, as a printer takes its text: the "Printing:" lines
  show while it prints, and Esc stops the report soon, with at most one
  block handed to the spooler after it.

    test_zolt_print.py --zolt PATH --mkbbs PATH
"""

import os
import re
import sys
import time

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bbs  # noqa: E402
import harness  # noqa: E402

# What the report hands a printer at a time (PLAT_DEVICE_BLOCK,
# platform/files.h).
DEVICE_BLOCK = 16384

# The slow printer: slow_spooler.py beside this file.
SLOW_SPOOLER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "slow_spooler.py")


class ZoltPrintTest(bbs.BbsTest):
    # With names at their full width, some 110 KB of report: more than one
    # of the report's blocks, and two seconds of the slow spooler.
    USERS = 3000
    SEED = 7

    def test_abort_in_the_device_error_dialog_ends_in_order(self):
        env = self.spooler("exit 1")
        self.print_names_to("lpt1", env, width=35)
        self.s.wait_for_text("Output device error 10")
        self.s.send_keys("a")
        self.assertEqual(self.s.exit_code(), 1)
        self.assertTerminalRestored()
        lines = self.s.text()
        for text in ("[R]etry or [A]bort", "Output device error", "Printing:", "ZOLT 1.22"):
            self.assertFalse(any(text in l for l in lines), "%r left on the screen:\n%s" % (text, "\n".join(lines)))

    def spooled(self):
        """What the slow spooler has taken so far, and whether it has ended."""
        try:
            with open(self.path("spooled.log")) as f:
                lines = f.read().split()
        except OSError:
            return 0, False
        if "end" in lines:
            return int(lines[-1]), True
        return (int(lines[-1]) if lines else 0), False

    def last_printed(self, lines):
        """The highest record number of the "Printing:" lines on the screen."""
        numbers = [int(m.group(1)) for l in lines for m in [re.search(r"Printing:  (\d+) ", l)] if m]
        return max(numbers) if numbers else -1

    def test_esc_stops_a_report_to_a_slow_printer(self):
        env = self.spooler("exec python3 '%s' '%s'" % (SLOW_SPOOLER, self.path("spooled.log")))
        self.print_names_to("lpt1", env, width=35)
        report_size = self.USERS * 37
        # The lines show while the printer prints: the screen moves on with
        # it, long before the report has gone out.
        seen = []

        def moving(lines):
            taken, ended = self.spooled()
            self.assertFalse(ended, "the spooler ended before Esc")
            n = self.last_printed(lines)
            if n >= 0 and (not seen or n > seen[-1]):
                seen.append(n)
            return len(seen) >= 3 and taken > 0

        self.s.wait_for_screen(moving, "the Printing: lines moving on while the spooler reads", timeout=20)
        taken, _ = self.spooled()
        self.assertLess(taken, report_size // 2)
        # Esc: the report stops soon, and the spooler gets at most one block
        # more than it had taken.
        start = time.monotonic()
        self.s.send_keys("Escape")
        at_esc, _ = self.spooled()
        self.s.wait_for_text(">> Printing aborted <<", timeout=5)
        stopped_after = time.monotonic() - start
        self.s.wait_until(lambda: self.spooled()[1], 10, "the spooler to end")
        total, _ = self.spooled()
        self.assertLess(stopped_after, 1.5, "Esc took %.2f s" % stopped_after)
        self.assertLessEqual(total - at_esc, DEVICE_BLOCK,
                             "%d bytes went to the spooler after Esc" % (total - at_esc))
        lines = self.s.wait_for_text("Press any key to continue....")
        self.assertFalse(any("Error writing" in l for l in lines), "\n".join(lines))
        self.s.send_keys("Enter")
        self.s.wait_for_text("Print a group of records to a device or file")
        self.quit()


if __name__ == "__main__":
    harness.main("zolt", "mkbbs")
