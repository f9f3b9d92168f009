#!/usr/bin/env python3
"""The bash completion of zoltadm, sourced in bash: the commands, their
options, the formats and the field names, which must be the field table's
labels (core/record.h) one for one."""
import argparse
import os
import re
import subprocess
import sys
import unittest

ARGS = None


def complete(*words):
    """COMPREPLY for the command line words, the last one being completed."""
    quoted = " ".join("'%s'" % w for w in words)
    script = ('source "%s"\nCOMP_WORDS=(%s)\nCOMP_CWORD=%d\n_zoltadm\nprintf "%%s\\n" "${COMPREPLY[@]}"\n'
              % (ARGS.script, quoted, len(words) - 1))
    r = subprocess.run(["bash", "--norc", "--noprofile", "-c", script], capture_output=True, text=True, check=False)
    if r.returncode != 0 or r.stderr:
        raise AssertionError(r.stderr)
    return sorted(line for line in r.stdout.splitlines() if line)


def field_labels():
    with open(os.path.join(ARGS.source, "core", "record.h")) as f:
        text = f.read()
    block = text[text.index("FieldLabels{{"):]
    block = block[:block.index("}};")]
    return re.findall(r'"(\w+)"', block)


class Completion(unittest.TestCase):
    CASES = [
        (("zoltadm", ""), ["--help", "--version", "-C", "add", "check", "delete", "history", "import", "list",
                           "pack", "set", "show", "undelete", "undo"]),
        (("zoltadm", "un"), ["undelete", "undo"]),
        (("zoltadm", "history", "--"), ["--format", "--since"]),
        (("zoltadm", "history", "--format", ""), ["csv", "json", "table"]),
        (("zoltadm", "undo", "3", "--"), ["--backup", "--dry-run", "--wait"]),
        (("zoltadm", "-C", "/tmp", "pa"), ["pack"]),
        (("zoltadm", "list", "--format", ""), ["csv", "json", "table", "tsv"]),
        (("zoltadm", "show", "3", "--format", ""), ["json", "text"]),
        (("zoltadm", "set", "1", "SecL"), ["SecLevel="]),
        (("zoltadm", "add", "na"), []),
        (("zoltadm", "add", "Na"), ["Name="]),
        (("zoltadm", "list", "--fields", "Name,Cit"), ["Name,CityState"]),
        (("zoltadm", "list", "--where", "NoK"), ["NoKill"]),
        (("zoltadm", "delete", "--"), ["--all", "--backup", "--dry-run", "--wait", "--where"]),
        (("zoltadm", "check", "--r"), ["--repair"]),
        (("zoltadm", "pack", "--"), ["--backup", "--dry-run", "--wait"]),
        (("zoltadm", "list", "--w"), ["--where"]),
    ]

    def test_the_table_of_command_lines(self):
        for words, want in self.CASES:
            with self.subTest(words=words):
                self.assertEqual(complete(*words), sorted(want))

    def test_the_field_names_are_the_field_tables(self):
        labels = field_labels()
        self.assertEqual(len(labels), 59)
        self.assertEqual(complete("zoltadm", "set", "1", ""), sorted(l + "=" for l in labels))
        self.assertEqual(complete("zoltadm", "list", "--fields", ""), sorted(labels))
        self.assertEqual(len(complete("zoltadm", "set", "--all", "Flag")), 32)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--script", required=True)
    parser.add_argument("--source", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest)
