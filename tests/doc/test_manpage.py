#!/usr/bin/env python3
"""The manual pages zolt(1) and zoltadm(1): each renders without a warning
(man, groff and mandoc's lint), has its sections in the usual order, gives
each of zoltadm's commands its synopsis as a whole tag, and says what a user
needs (zolt's switches, files, keys, environment, exit status, printing,
examples; zoltadm's commands, expressions, locks, environment, the cron
example, exit status). What `make install` does with them is
tests/pkg/test_install.py's."""
import argparse
import os
import subprocess
import sys
import unittest

ARGS = None

# What each page must name, by section.
REQUIRED_ZOLT = {
    "SYNOPSIS": ["zolt [-bcms]"],
    "OPTIONS": ["-b", "-c", "-m", "-s", "--help", "--version", "exit status 0"],
    "KEYS": ["F1", "F10", "Alt-X", "Esc", "PgUp", "PgDn", "Ctrl-C"],
    "FIELDS": ["MM-DD-YY", "1980 to 1999", "2000 to 2079", "0 to 65535", "0 to 65534"],
    "FILES": ["USERS.BBS", "LASTREAD.BBS", "CONFIG.BBS", "byte 805", "ZOLT.CFG", "ZOLT.HLP", "USERS.BAK"],
    "ON A LIVE BOARD": ["USERS.BBS", "LASTREAD.BBS", "fcntl(2)", "is in use by another program", "The start"],
    "PRINTING": ["LPT1", "PRN", "lp(1)", "lpr(1)"],
    "ENVIRONMENT": ["TERM", "NO_COLOR", "COMSPEC", "SHELL"],
    "EXIT STATUS": ["0", "1"],
    "EXAMPLES": ["cd /srv/bbs && zolt", "zolt -m", "zoltadm(1)"],
}
REQUIRED_ZOLTADM = {
    "SYNOPSIS": ["zoltadm [-C DIR] COMMAND [OPTIONS]", "--help", "--version"],
    "COMMANDS": ["list [--where EXPR]", "--fields", "table|csv|tsv|json", "RFC 4180", "show REC|NAME",
                 "set (REC | --where EXPR | --all) FIELD=VALUE", "delete", "undelete", "add FIELD=VALUE",
                 "import FILE", "--format csv|tsv", "pack", "check [--repair]", "0 to 65535", "Password",
                 "--sort", "--limit N", "--no-header", "--count", "jsonl", "byte-order mark", "--strict",
                 "warning:", "would repair"],
    "FULL EXPORT": ["--fields all", "Attr7", "Reserved", "TextBytes", "150 to 157", "byte for byte"],
    "OPTIONS": ["-C DIR, -CDIR", "git -C", "make -C", "relative path", "--dry-run", "--backup", "--wait SECONDS", "ZOLT.CFG", "USERS.BAK", "LASTREAD.BAK"],
    "EXPRESSIONS": ["$", "!$", "<=", ">=", "<>", "and", "or", "P and Q or R", "P and (Q or R)", "mixed case"],
    "FIELDS": ["Name", "FlagA1", "FlagD8", "SecLevel", "ScrnLen", "65534"],
    "ON A LIVE BOARD": ["fcntl(2)", "USERS.BBS", "LASTREAD.BBS", "158", "400",
                        "USERS.BBS is in use by another program", "check --repair"],
    "EXAMPLES": ["30 3 * * *", "delete --where 'DateLastOn < 01-01-25 and NoKill = N'", "pack --backup"],
    "EXIT STATUS": ["0", "1", "2", "standard error", "wrong word", "full disk", "SIGPIPE",
                    "the change was made all the same"],
    "ENVIRONMENT": ["COLUMNS", "LANG", "UTF-8"],
    "DESCRIPTION": ["--format=csv", "-- ends the options", "-Dash User"],
}
# The sections every page has, in the order of man-pages(7); a page's own
# sections (KEYS, EXPRESSIONS, ...) stand between them.
USUAL_ORDER = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "COMMANDS", "EXIT STATUS", "ENVIRONMENT", "FILES",
               "EXAMPLES", "SEE ALSO"]
# zoltadm's commands: each synopsis is a tag of its own, on its own line,
# the description below it.
SYNOPSES = ["list [--where EXPR] [--fields F,...] [--format FORMAT] [--sort F,...]",
            "show REC|NAME [--format text|json]", "set (REC | --where EXPR | --all) FIELD=VALUE...",
            "delete (REC | --where EXPR | --all)", "undelete (REC | --where EXPR | --all)", "add FIELD=VALUE...",
            "import FILE|- [--format csv|tsv] [--raw]", "check [--repair] [--strict] [--format text|json]",
            "serve [--listen ADDR:PORT] [--token-file FILE]"]
REQUIRED = {"zolt.1": REQUIRED_ZOLT, "zoltadm.1": REQUIRED_ZOLTADM}


def run(cmd, **env):
    full = dict(os.environ, LC_ALL="C.UTF-8", **env)
    return subprocess.run(cmd, capture_output=True, text=True, env=full, check=False)


def sections(text):
    """The rendered page as {SECTION: body}, sections being the unindented lines."""
    found, name = {}, None
    for line in text.splitlines()[1:]:
        if line and not line[0].isspace() and line.upper() == line and not line.startswith("ZOLT "):
            name = line.strip()
            found[name] = ""
        elif name:
            found[name] += line.replace("\u2010", "-").replace("\u2212", "-") + "\n"
    return found


class ManPage(unittest.TestCase):
    def test_man_renders_it_without_a_warning(self):
        r = run(["man", "--warnings", "-l", ARGS.page], MANWIDTH="80", MANPAGER="cat", PAGER="cat")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stderr, "", "man --warnings complained")
        for line in r.stdout.splitlines():
            self.assertLessEqual(len(line), 80, line)

    def test_groff_finds_nothing_to_warn_of(self):
        r = run(["groff", "-ww", "-z", "-man", ARGS.page])
        self.assertEqual((r.returncode, r.stderr), (0, ""))

    def test_mandoc_lints_it_clean(self):
        r = run(["mandoc", "-Tlint", "-W", "all", ARGS.page])
        self.assertEqual((r.returncode, r.stdout + r.stderr), (0, ""))

    def test_the_sections_come_in_the_usual_order(self):
        text = run(["man", "-l", ARGS.page], MANWIDTH="80", MANPAGER="cat", PAGER="cat").stdout
        found = [name for name in sections(text) if name in USUAL_ORDER]
        self.assertEqual(found, [name for name in USUAL_ORDER if name in found])
        for name in ("NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "ENVIRONMENT", "FILES",
                     "EXAMPLES", "SEE ALSO"):
            self.assertIn(name, found)

    def test_each_command_is_a_whole_tag(self):
        if os.path.basename(ARGS.page) != "zoltadm.1":
            self.skipTest("zolt has no commands")
        text = run(["man", "-l", ARGS.page], MANWIDTH="80", MANPAGER="cat", PAGER="cat").stdout
        lines = [" ".join(l.replace("\u2010", "-").replace("\u2212", "-").split())
                 for l in sections(text)["COMMANDS"].splitlines()]
        for synopsis in SYNOPSES:
            with self.subTest(synopsis=synopsis):
                self.assertIn(synopsis, lines)

    def test_every_section_names_what_a_user_needs(self):
        text = run(["man", "-l", ARGS.page], MANWIDTH="80", MANPAGER="cat", PAGER="cat").stdout
        found = sections(text)
        for section, words in REQUIRED[os.path.basename(ARGS.page)].items():
            with self.subTest(section=section):
                self.assertIn(section, found)
                body = " ".join(found[section].split())
                for word in words:
                    self.assertIn(word, body)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--page", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
