"""End-to-end tests of the menu engine, the hot keys and the key codes with
zolt_probe's menu mode in tmux: hot-key letters, arrows, Esc, on-key hooks,
an accelerator, and the KeyCode of every key as the key reader gives it.

    test_probe_menu.py --probe PATH --kind tmux-256color|screen

Under TERM=screen terminfo does not name the Ctrl forms of the cursor keys:
tmux sends the xterm sequences (ESC [ 1 ; 5 H) and they must still decode.
"""

import os
import sys

# No bytecode cache in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

# The probe's status lines.
CURRENT, SELECTED, KEY, HOOK, RESULT, MODE = 14, 15, 16, 17, 18, 19
DESCRIPTION = 24

# Its colours.
MENU_TEXT, MENU_HOT, UNAVAILABLE, MENU_BAR = 0x70, 0x74, 0x78, 0x1F


class MenuTest(harness.TerminalTest):
    def setUp(self):
        kind = harness.options.kind
        self.depth = harness.colour_depth(kind)
        self.open_session([harness.options.probe, "menu"], harness.terminal_env(kind))
        self.expect((CURRENT, "CURRENT 1 File"), (MODE, "MODE menu"))

    # -- helpers -----------------------------------------------------------

    def expect(self, *rows):
        """Waits until every (row, text) pair shows, the text being the
        row's whole content; fails with the screen."""
        self.s.wait_for_screen(lambda lines: all(lines[r].rstrip() == t for r, t in rows),
                               "rows %r" % (rows,))

    def press(self, key, *rows):
        """Sends one key (a tmux key name) and waits for what it must show."""
        self.s.send_keys(key)
        self.expect(*rows)

    def pulldown(self):
        """The item texts of the open pull-down, or [] when none is open."""
        lines = self.s.text()
        if lines[1].strip() == "":
            return []
        items = []
        for line in lines[2:]:
            if "│" not in line:
                break
            items.append(line.split("│")[1].strip())
        return items

    # -- menus -------------------------------------------------------------

    def test_hot_key_letters_open_pulldowns_and_select_items(self):
        self.press("f", (CURRENT, "CURRENT 11 New"))
        self.assertEqual(self.pulldown(), ["New", "Open", "Save", "eXit"])
        self.assertEqual(self.s.text()[DESCRIPTION].rstrip(), " Files: new, open, save, exit")
        # A routine runs and the pull-down stays; the same letter again, in
        # upper case, selects the same item again.
        self.press("o", (SELECTED, "SELECTED 12 Open #1"), (CURRENT, "CURRENT 12 Open"))
        self.press("O", (SELECTED, "SELECTED 12 Open #2"))
        self.assertEqual(self.pulldown(), ["New", "Open", "Save", "eXit"])
        # A letter that no item has does nothing: the next selection is the
        # third, not a fourth.
        self.s.send_keys("z")
        self.press("n", (SELECTED, "SELECTED 11 New #3"))
        # Save ends its pull-down; the bar goes on with File selected.
        self.press("s", (SELECTED, "SELECTED 13 Save #4"), (CURRENT, "CURRENT 1 File"))
        self.assertEqual(self.pulldown(), [])
        # Undo cannot be selected: its letter is passed over.
        self.press("e", (CURRENT, "CURRENT 21 Copy"))
        self.assertEqual(self.pulldown(), ["Copy", "Paste", "Undo"])
        self.s.send_keys("u")
        self.press("p", (SELECTED, "SELECTED 22 Paste #5"), (CURRENT, "CURRENT 22 Paste"))
        # Esc closes only the pull-down.
        self.press("Escape", (CURRENT, "CURRENT 2 Edit"))
        self.assertEqual(self.pulldown(), [])
        self.assertEqual(self.s.text()[RESULT].rstrip(), "RESULT none #0")
        # eXit ends the whole tree with its tag; the probe runs it again.
        self.press("f", (CURRENT, "CURRENT 11 New"))
        self.press("x", (SELECTED, "SELECTED 14 eXit #6"), (RESULT, "RESULT 14 STATUS 0 #1"),
                   (CURRENT, "CURRENT 1 File"))
        self.assertEqual(self.pulldown(), [])

    def test_arrows_move_by_place_and_wrap(self):
        self.press("Right", (CURRENT, "CURRENT 2 Edit"))
        self.assertEqual(self.pulldown(), [])
        self.press("Left", (CURRENT, "CURRENT 1 File"))
        self.press("Left", (CURRENT, "CURRENT 9 Quit"))
        self.press("Right", (CURRENT, "CURRENT 1 File"))
        # Down opens a pull-down item; in the pull-down Up and Down wrap.
        self.press("Down", (CURRENT, "CURRENT 11 New"))
        self.press("Up", (CURRENT, "CURRENT 14 eXit"))
        self.press("Down", (CURRENT, "CURRENT 11 New"))
        # Right leaves the pull-down for the next bar item's, opened at once.
        self.press("Right", (CURRENT, "CURRENT 21 Copy"))
        self.assertEqual(self.pulldown(), ["Copy", "Paste", "Undo"])
        # Undo cannot be selected: Down passes over it to wrap to the top,
        # Up from the top passes over it too.
        self.press("Down", (CURRENT, "CURRENT 22 Paste"))
        self.press("Down", (CURRENT, "CURRENT 21 Copy"))
        self.press("Up", (CURRENT, "CURRENT 22 Paste"))
        self.press("Enter", (SELECTED, "SELECTED 22 Paste #1"))
        # Keys opens no pull-down: Right lands on it and runs nothing.
        self.press("Right", (CURRENT, "CURRENT 3 Keys"))
        self.assertEqual(self.pulldown(), [])
        self.assertEqual(self.s.text()[MODE].rstrip(), "MODE menu")
        # With no pull-down open, Left only moves along the bar.
        self.press("Left", (CURRENT, "CURRENT 2 Edit"))
        self.assertEqual(self.pulldown(), [])
        # Esc on the bar ends the run with status 1; the probe runs it again.
        self.press("Escape", (RESULT, "RESULT -1 STATUS 1 #1"), (CURRENT, "CURRENT 1 File"))

    def test_colours_of_selected_hot_key_and_unavailable_items(self):
        self.press("e", (CURRENT, "CURRENT 21 Copy"))
        self.press("Down", (CURRENT, "CURRENT 22 Paste"))
        cells = self.s.cells()
        # The bar: Edit is selected, its whole text in the bar colour; File
        # shows its letter in the hot-key colour.
        self.assertEqual("".join(c.ch for c in cells[0][1:23]), "File  Edit  Keys  Quit")
        for col in range(7, 11):
            self.assertStyle(cells[0][col], MENU_BAR, "Edit at %d" % col)
        self.assertStyle(cells[0][1], MENU_HOT, "F of File")
        for col in range(2, 5):
            self.assertStyle(cells[0][col], MENU_TEXT, "File at %d" % col)
        # The pull-down (inside columns 7 to 20): the selected item's bar
        # spans the whole inside; Copy has its letter in the hot-key colour;
        # Undo is all in the unavailable colour.
        for col in range(7, 21):
            self.assertStyle(cells[3][col], MENU_BAR, "Paste bar at %d" % col)
        self.assertEqual("".join(c.ch for c in cells[3][7:21]), " Paste        ")
        self.assertStyle(cells[2][8], MENU_HOT, "C of Copy")
        self.assertStyle(cells[2][9], MENU_TEXT, "o of Copy")
        for col in range(7, 21):
            self.assertStyle(cells[4][col], UNAVAILABLE, "Undo at %d" % col)
        # Only the letter of the same case is drawn as the hot key: the X of
        # eXit, not its e.
        self.press("Left", (CURRENT, "CURRENT 11 New"))
        cells = self.s.cells()
        self.assertEqual("".join(c.ch for c in cells[5][2:6]), "eXit")
        self.assertStyle(cells[5][2], MENU_TEXT, "e of eXit")
        self.assertStyle(cells[5][3], MENU_HOT, "X of eXit")

    # -- hot keys ----------------------------------------------------------

    def test_on_key_hooks_and_an_accelerator_act_inside_the_menu(self):
        self.press("f", (CURRENT, "CURRENT 11 New"))
        # Alt-X runs its hook and is swallowed: the menu never sees it.
        self.press("M-x", (HOOK, "HOOK 2D00 #1"))
        self.assertEqual(self.s.text()[CURRENT].rstrip(), "CURRENT 11 New")
        self.assertEqual(self.pulldown(), ["New", "Open", "Save", "eXit"])
        self.press("Down", (CURRENT, "CURRENT 12 Open"))
        # F10 runs its hook, then reaches the menu as Enter.
        self.press("F10", (HOOK, "HOOK 4400 #2"), (SELECTED, "SELECTED 12 Open #1"))
        # Ctrl-V is Paste's accelerator: from the File pull-down, its routine
        # runs without the Edit pull-down opening.
        self.press("C-v", (SELECTED, "SELECTED 22 Paste #2"))
        self.assertEqual(self.pulldown(), ["New", "Open", "Save", "eXit"])
        self.assertEqual(self.s.text()[CURRENT].rstrip(), "CURRENT 12 Open")
        self.press("Escape", (CURRENT, "CURRENT 1 File"))
        self.press("M-x", (HOOK, "HOOK 2D00 #3"))
        self.assertEqual(self.s.text()[RESULT].rstrip(), "RESULT none #0")

    # -- key codes ---------------------------------------------------------

    # Keys by tmux's names, and raw sequences sent as they are, with the
    # KeyCode each must give.
    KEYS = [
        ("C-j", "1C0A"),  # Ctrl-J: Ctrl-Enter
        ("F1", "3B00"),
        ("BTab", "0F00"),  # Shift-Tab
        ("C-Home", "7700"),
        ("Enter", "1C0D"),
        ("a", "1E61"),
        ("A", "1E41"),
        ("Up", "4800"),
        ("C-Left", "7300"),
        ("PageDown", "5100"),
        ("M-1", "7800"),  # Alt-1
        ("C-u", "1615"),
        ("Tab", "0F09"),
        ("BSpace", "0E08"),
    ]
    RAW = [
        ("\x1b[1;5H", "7700"),  # Ctrl-Home as xterm sends it
        ("\x1b[1;5F", "7500"),  # Ctrl-End
        ("\x1b[1;5C", "7400"),  # Ctrl-Right
        ("\x1b[6;5~", "7600"),  # Ctrl-PgDn
    ]

    def test_key_codes_read_through_the_key_reader(self):
        self.press("k", (MODE, "MODE keys"))
        n = 0
        for name, code in self.KEYS:
            with self.subTest(key=name):
                n += 1
                self.press(name, (KEY, "KEY %s #%d" % (code, n)))
        for raw, code in self.RAW:
            with self.subTest(sequence=repr(raw)):
                n += 1
                self.s.send_literal(raw)
                self.expect((KEY, "KEY %s #%d" % (code, n)))
        # Alt-X's hook swallows it: the reader reads on, and the next key it
        # returns is counted next.
        self.press("M-x", (HOOK, "HOOK 2D00 #1"))
        n += 1
        self.press("F1", (KEY, "KEY 3B00 #%d" % n))
        # F10's hook passes Enter on to the reader.
        n += 1
        self.press("F10", (HOOK, "HOOK 4400 #2"), (KEY, "KEY 1C0D #%d" % n))
        # Esc is read as Esc after its short delay, and ends the reading.
        n += 1
        self.press("Escape", (KEY, "KEY 011B #%d" % n), (MODE, "MODE menu"), (CURRENT, "CURRENT 3 Keys"))
        # Back in the menu, which goes on.
        self.press("Right", (CURRENT, "CURRENT 9 Quit"))

    # -- the way out -------------------------------------------------------

    def test_quit_ends_the_probe_and_gives_the_terminal_back(self):
        self.press("Left", (CURRENT, "CURRENT 9 Quit"))
        self.s.send_keys("Enter")
        self.assertEqual(self.s.exit_code(), 0)
        self.assertTerminalRestored()
        lines = [l.rstrip() for l in self.s.text()]
        self.assertEqual(lines[:2], [harness.MARKER, "probe: menu quit"])


if __name__ == "__main__":
    harness.main("probe", kinds=["tmux-256color", "screen"])
