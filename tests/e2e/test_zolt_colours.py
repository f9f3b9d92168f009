"""End-to-end test of the editor's colours in a terminal whose terminfo
counts 8 colours: tmux's and screen's own TERM=screen. The light colours on
their own dark base must arrive as the bright colours, not as bold on the
base colour, which many terminals show in the base colour itself.

    test_zolt_colours.py --zolt PATH --mkbbs PATH
"""

import os
import sys

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bbs  # noqa: E402
import harness  # noqa: E402

MAIN_WINDOW, MENU_INFO = 0x19, 0x4C  # light blue on blue, light red on red

# The bright colours as the terminal numbers them: light blue and light red.
LIGHT_BLUE, LIGHT_RED = 12, 9
BLUE, RED = 4, 1


class ZoltColoursTest(bbs.BbsTest):
    depth = harness.colour_depth("screen")

    def start_under_screen(self):
        self.open_session([harness.options.zolt], harness.terminal_env("screen"), self.dir.name)
        self.s.wait_for_text("Add a new user record")
        return self.s.cells()

    def test_the_main_window_and_the_description_line_keep_their_light_colours(self):
        cells = self.start_under_screen()
        places = [
            ((1, 0), MAIN_WINDOW, LIGHT_BLUE, BLUE, "box corner"),
            ((2, 1), MAIN_WINDOW, LIGHT_BLUE, BLUE, "shade"),
            ((1, 3), MAIN_WINDOW, LIGHT_BLUE, BLUE, "bracket"),
            ((22, 0), MAIN_WINDOW, LIGHT_BLUE, BLUE, "bottom line"),
            ((24, 1), MENU_INFO, LIGHT_RED, RED, "description"),
        ]
        for (row, col), attr, fg, bg, where in places:
            cell = cells[row][col]
            self.assertEqual((cell.fg, cell.bg, cell.bold), (fg, bg, False),
                             "%s: %r should be the bright colour on its base" % (where, cell))
            self.assertStyle(cell, attr, where)
        self.quit()


if __name__ == "__main__":
    harness.main("zolt", "mkbbs")
