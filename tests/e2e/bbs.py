"""The editor on a BBS directory: the user file's record layout, a BBS
directory made by the sample-data generator (mkbbs) for each test, and the
editor started in it and ended through its quit dialog.

The test files that use it take --zolt PATH --mkbbs PATH.
"""

import os
import struct
import subprocess
import tempfile

import harness

ENV = harness.terminal_env("tmux-256color")

# USERS.BBS: fixed records with no header; LASTREAD.BBS: one record a user.
RECORD = 158
LASTREAD = 400
NAME_SIZE = 35  # the Name at offset 0: a length byte, then up to 35 characters
SEC_LEVEL = 132  # offset of the 16-bit SecLevel in a record

QUESTION = "Quit ZOLT, are you sure?"

# The record editor's hint on the box line (row 1, columns 27 to 52), and the
# box line that stands there again once the editor has closed.
EDITOR_HINT = " [Esc]=Abort / [F10]=Save "
EDITOR_CLOSED = "═" * len(EDITOR_HINT)


def user_record(name):
    """One user record with this name (bytes) and nothing else set."""
    rec = bytearray(RECORD)
    rec[0] = len(name)
    rec[1:1 + len(name)] = name
    return bytes(rec)


def user_name(record):
    """The Name of a record, as bytes; a length byte past the field's size
    counts as the size, as the editor reads it."""
    return record[1:1 + min(record[0], NAME_SIZE)]


def sec_level(record):
    return struct.unpack_from("<H", record, SEC_LEVEL)[0]


def read_users(path):
    """(name, SecLevel) of every whole record of a user file."""
    with open(path, "rb") as f:
        data = f.read()
    users = []
    for at in range(0, len(data) - RECORD + 1, RECORD):
        rec = data[at:at + RECORD]
        users.append((user_name(rec).decode("cp437"), sec_level(rec)))
    return users


class BbsTest(harness.TerminalTest):
    """Each test gets a fresh BBS directory of USERS users (from SEED, where
    set) and a session to run the editor in it."""

    USERS = 20
    SEED = None

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.addCleanup(self.dir.cleanup)
        argv = [harness.options.mkbbs, self.dir.name, "--users", str(self.USERS)]
        if self.SEED is not None:
            argv += ["--seed", str(self.SEED)]
        subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def start(self, height=25):
        """Starts the editor in the directory on a terminal of height rows;
        returns its first main screen."""
        self.open_session([harness.options.zolt], ENV, self.dir.name, height)
        return self.s.wait_for_text("Add a new user record")

    def open_editor(self, key="e"):
        """Opens the record editor with key (Edit, or Add) and returns its
        screen, the hint on the box line."""
        self.s.send_keys(key)
        lines = self.s.wait_for_text(EDITOR_HINT)
        self.assertEqual(lines[1][27:53], EDITOR_HINT)
        return lines

    def wait_editor_closed(self):
        """Waits for the box line where the editor's hint stood; returns the
        screen."""
        self.s.wait_until(lambda: self.s.text()[1][27:53] == EDITOR_CLOSED, 10,
                          "the editor to close")
        return self.s.text()

    def quit(self, key="M-x", answer="y"):
        """Opens the quit dialog with key, answers it, and expects the
        program to end with code 0."""
        self.s.send_keys(key)
        self.s.wait_for_text(QUESTION)
        self.s.send_keys(answer)
        self.assertEqual(self.s.exit_code(), 0)

    def print_names_to(self, device, env=None, width=8):
        """Starts the program (with env in place of the usual one) and prints
        every user's Name, width wide, to device."""
        self.open_session([harness.options.zolt], env or ENV, self.dir.name)
        self.s.wait_for_text("Add a new user record")
        self.s.send_keys("o", "g", "p")
        self.s.wait_for_text("Select match group:")
        self.s.send_keys("Enter")
        self.s.wait_for_text("[F]ield, [S]paces, [C]rLf, [D]one, [Q]uit")
        self.s.send_keys("f")
        self.s.wait_for_text("Select field:")
        self.s.send_keys("Enter")
        self.s.wait_for_text("Enter field size")
        self.s.send_literal(str(width))
        self.s.send_keys("Enter")
        self.s.wait_for_text("Name(%d)" % width)
        self.s.send_keys("d")
        self.s.wait_for_text("Enter Report Output Info:")
        self.s.send_literal(device)
        self.s.send_keys("F10")

    def spooler(self, script):
        """A directory holding a print spooler `lp` that runs script; the
        environment that finds it first."""
        bin_dir = self.path("bin")
        os.mkdir(bin_dir)
        with open(os.path.join(bin_dir, "lp"), "w") as f:
            f.write("#!/bin/sh\n" + script + "\n")
        os.chmod(os.path.join(bin_dir, "lp"), 0o755)
        env = dict(ENV)
        env["PATH"] = bin_dir + ":" + os.environ.get("PATH", "/usr/bin:/bin")
        return env

    def menu_pack(self, session=None):
        """Asks the program on session (this test's own by default), at its
        main screen, for a pack through Configure and its Group menu: the
        pack's question comes next."""
        s = session or self.s
        s.send_keys("o")
        s.wait_for_text("Configure ZOLT")
        s.send_keys("g")
        s.wait_for_text("Mark a group of records for deletion")
        s.send_keys("a")

    def delete_all(self):
        """Marks every record deleted through the Group menu (the program
        started); returns the dialog's lines at its closing key."""
        self.s.send_keys("o", "g", "d")
        self.s.wait_for_text("Select match group:")
        self.s.send_keys("Enter")
        self.s.wait_for_text("Mark all records for deletion - Are you sure?")
        self.s.send_keys("y")
        self.s.wait_for_text("records match. Proceed? (y/N)")
        self.s.send_keys("y")
        return self.s.wait_for_text("Press any key to continue....")
