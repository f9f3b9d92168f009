#!/usr/bin/env python3
"""The bash completion of zoltadm, on bash-completion's helpers: the
commands, their options (every one, --help too, and only when a word begins
with a dash), the formats and the field names, which must be the field
table's labels (core/record.h) one for one; and in an interactive bash in
tmux, directories and CSV files whose names hold blanks, completed as one
word with a "/" after a directory."""
import argparse
import os
import re
import shlex
import subprocess
import sys
import tempfile
import unittest

ARGS = None
BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"


def comp_words(line):
    """COMP_WORDS as bash makes them of a line: split at blanks outside
    quotes, and at '=' and ':' (of COMP_WORDBREAKS) into words of their own;
    each word as typed, its quotes kept."""
    words, word, quote, i = [], "", None, 0
    while i < len(line):
        c = line[i]
        if quote:
            word += c
            if c == quote:
                quote = None
        elif c == "\\" and i + 1 < len(line):
            word += line[i:i + 2]
            i += 1
        elif c in "'\"":
            quote = c
            word += c
        elif c in " \t":
            if word:
                words.append(word)
            word = ""
        elif c in "=:":
            if word:
                words.append(word)
            words.append(c)
            word = ""
        else:
            word += c
        i += 1
    if word or line.endswith((" ", "=", ":")):
        words.append(word)
    return words


def complete_line(line):
    """COMPREPLY for a command line, the cursor at its end, as bash asks
    _zoltadm for it with bash-completion loaded."""
    words = comp_words(line)
    script = "\n".join([
        "source %s" % BASH_COMPLETION,
        "source %s" % shlex.quote(ARGS.script),
        "COMP_LINE=%s" % shlex.quote(line),
        "COMP_POINT=%d" % len(line),
        "COMP_WORDS=(%s)" % " ".join(shlex.quote(w) for w in words),
        "COMP_CWORD=%d" % (len(words) - 1),
        "_zoltadm zoltadm %s %s" % (shlex.quote(words[-1]), shlex.quote(words[-2] if len(words) > 1 else "")),
        'printf "%s\\n" "${COMPREPLY[@]}"',
    ])
    r = subprocess.run(["bash", "--norc", "--noprofile", "-c", script], capture_output=True, text=True, check=False)
    if r.returncode != 0 or r.stderr:
        raise AssertionError(r.stderr)
    return sorted(line for line in r.stdout.splitlines() if line)


def complete(*words):
    """COMPREPLY for the command line words, the last one being completed."""
    return complete_line(" ".join(words))


def field_labels():
    with open(os.path.join(ARGS.source, "core", "record.h")) as f:
        text = f.read()
    block = text[text.index("FieldLabels{{"):]
    block = block[:block.index("}};")]
    return re.findall(r'"(\w+)"', block)


class Completion(unittest.TestCase):
    CASES = [
        (("zoltadm", ""), ["--help", "--version", "-C", "add", "check", "delete", "history", "import", "list",
                           "pack", "serve", "set", "show", "undelete", "undo"]),
        (("zoltadm", "serve", "-"), ["--help", "--listen", "--token-file"]),
        (("zoltadm", "un"), ["undelete", "undo"]),
        (("zoltadm", "history", "--"), ["--format", "--help", "--since"]),
        (("zoltadm", "history", "--format", ""), ["csv", "json", "table"]),
        (("zoltadm", "undo", "3", "--"), ["--backup", "--dry-run", "--help", "--wait"]),
        (("zoltadm", "-C", "/tmp", "pa"), ["pack"]),
        (("zoltadm", "list", "--format", ""), ["csv", "json", "jsonl", "table", "tsv"]),
        (("zoltadm", "check", "--format", ""), ["json", "text"]),
        (("zoltadm", "import", "--format", ""), ["csv", "tsv"]),
        (("zoltadm", "list", "--sort", "Name,-Sec"), ["Name,-SecLevel"]),
        (("zoltadm", "list", "--sort", "Name,Sec"), ["Name,SecLevel"]),
        (("zoltadm", "list", "--no"), ["--no-header"]),
        (("zoltadm", "check", "--s"), ["--strict"]),
        (("zoltadm", "show", "3", "--format", ""), ["json", "text"]),
        (("zoltadm", "set", "1", "SecL"), ["SecLevel="]),
        (("zoltadm", "add", "na"), []),
        (("zoltadm", "add", "Na"), ["Name="]),
        (("zoltadm", "list", "--fields", "Name,Cit"), ["Name,CityState"]),
        (("zoltadm", "list", "--where", "NoK"), ["NoKill"]),
        (("zoltadm", "delete", "--"), ["--all", "--backup", "--dry-run", "--help", "--wait", "--where"]),
        (("zoltadm", "check", "--r"), ["--repair"]),
        (("zoltadm", "pack", "--"), ["--backup", "--dry-run", "--force", "--help", "--wait"]),
        (("zoltadm", "list", "--w"), ["--where"]),
        (("zoltadm", "list", "--r"), ["--raw"]),
        (("zoltadm", "import", "--"), ["--backup", "--dry-run", "--format", "--help", "--raw", "--wait"]),
        # Every option of every command, --help too.
        (("zoltadm", "list", "-"), ["--count", "--fields", "--format", "--help", "--limit", "--no-header", "--raw",
                                    "--sort", "--where"]),
        (("zoltadm", "show", "-"), ["--format", "--help"]),
        (("zoltadm", "set", "-"), ["--all", "--backup", "--dry-run", "--help", "--wait", "--where"]),
        (("zoltadm", "undelete", "-"), ["--all", "--backup", "--dry-run", "--help", "--wait", "--where"]),
        (("zoltadm", "add", "-"), ["--backup", "--dry-run", "--help", "--wait"]),
        (("zoltadm", "pack", "-"), ["--backup", "--dry-run", "--force", "--help", "--wait"]),
        (("zoltadm", "import", "-"), ["--backup", "--dry-run", "--format", "--help", "--raw", "--wait"]),
        (("zoltadm", "check", "-"), ["--dry-run", "--format", "--help", "--repair", "--strict", "--wait"]),
        # Nothing unasked: after show comes a record or a name, not --format.
        (("zoltadm", "show", ""), []),
        (("zoltadm", "pack", ""), []),
        (("zoltadm", "-C", "/tmp", "show", "--", "-"), []),
        (("zoltadm", "list", "--format=c"), ["csv"]),
        (("zoltadm", "show", "--format="), ["json", "text"]),
        (("zoltadm", "list", "--fields=Name,Sec"), ["Name,SecLevel"]),
        (("zoltadm", "--he"), ["--help"]),
    ]

    def test_the_table_of_command_lines(self):
        for words, want in self.CASES:
            with self.subTest(words=words):
                self.assertEqual(complete(*words), sorted(want))

    def test_every_option_of_every_command_is_offered(self):
        # The commands and their options as zoltadm's own tables give them
        # (its --help), so that an option added there and not here fails.
        if not ARGS.zoltadm:
            self.skipTest("no --zoltadm given")
        usage = subprocess.run([ARGS.zoltadm, "--help"], capture_output=True, text=True, check=True).stdout
        commands = re.findall(r"^  ([a-z]+)\b", usage.split("Commands:")[1].split("\n\n")[0], re.M)
        self.assertEqual(complete("zoltadm", ""), sorted(commands + ["--help", "--version", "-C"]))
        for command in commands:
            with self.subTest(command=command):
                text = subprocess.run([ARGS.zoltadm, command, "--help"], capture_output=True, text=True,
                                      check=True).stdout
                options = re.findall(r"^  (--[a-z-]+)", text, re.M)
                self.assertIn("--help", options)
                self.assertEqual(complete("zoltadm", command, "-"), sorted(options))

    def test_the_field_names_are_the_field_tables(self):
        labels = field_labels()
        self.assertEqual(len(labels), 59)
        self.assertEqual(complete("zoltadm", "set", "1", ""), sorted(l + "=" for l in labels))
        self.assertEqual(complete("zoltadm", "list", "--fields", ""), sorted(labels))
        self.assertEqual(len(complete("zoltadm", "set", "--all", "Flag")), 32)


class Interactive(unittest.TestCase):
    """The completion as a user meets it: bash in tmux, Tab pressed."""

    def setUp(self):
        sys.path.insert(0, os.path.join(ARGS.source, "tests", "e2e"))
        import harness
        if not harness.tmux_available():
            self.skipTest("no tmux")
        self.tmp = tempfile.TemporaryDirectory(prefix="zoltadm-completion-")
        self.addCleanup(self.tmp.cleanup)
        os.mkdir(os.path.join(self.tmp.name, "my bbs"))
        for name in ("new users.csv", "notes.txt"):
            open(os.path.join(self.tmp.name, "my bbs", name), "w").close()
        rc = os.path.join(self.tmp.name, "rc")
        with open(rc, "w") as f:
            f.write("PS1='$ '\nsource %s\nsource %s\n" % (BASH_COMPLETION, shlex.quote(ARGS.script)))
        self.session = harness.Session(width=100, height=10)
        self.addCleanup(self.session.close)
        self.session.start(["bash", "--noprofile", "--rcfile", rc, "-i"], {"TERM": "xterm", "HOME": self.tmp.name},
                           self.tmp.name)
        self.session.wait_for_screen(lambda lines: any(l.startswith("$ ") for l in lines), "the prompt")

    def typed(self, text, want):
        self.session.send_literal(text)
        self.session.send_keys("Tab")
        lines = self.session.wait_for_screen(lambda lines: any(want in l for l in lines), repr(want))
        self.session.send_keys("C-u")
        return lines

    def test_names_with_blanks_stay_one_word_and_a_directory_ends_in_a_slash(self):
        self.typed("zoltadm -C my", "$ zoltadm -C my\\ bbs/ ")
        self.typed("zoltadm -Cmy", "$ zoltadm -Cmy\\ bbs/ ")
        # A CSV file in it, and not the text file beside it.
        self.typed("zoltadm import my\\ bbs/n", "$ zoltadm import my\\ bbs/new\\ users.csv ")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--zoltadm")
    ARGS, rest = parser.parse_known_args()
    ARGS.script = os.path.abspath(ARGS.script)
    unittest.main(argv=[sys.argv[0]] + rest)
