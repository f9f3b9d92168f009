#!/usr/bin/env python3
"""zoltadm's lists for people and scripts (--fields all and patterns, --sort,
--limit, --count, --no-header, Record, jsonl, the table in a narrow
terminal), the full export that import gives back byte for byte (CSV, TSV,
a byte-order mark), and check for cron (damage, warnings, --strict, JSON)."""
import argparse
import csv
import io
import json
import os
import sys
import unittest

import test_adm
from test_adm import Bbs, REC, set_text, text, number

# The record offsets the full export's image columns stand for.
ATTR = 119
RESERVED = 150


def odd_records(b):
    """b's records with every byte no field names made odd: attribute bit 7,
    bytes 150-157, a length byte over its capacity, characters past a text's
    length, a NUL inside a text (listed as a blank), a text in lower case
    with trailing blanks."""
    recs = b.records()
    recs[0][ATTR] |= 0x80
    recs[1][RESERVED:RESERVED + 8] = bytes([1, 0xFF, 3, 0x80, 5, 0, 7, 0x7F])
    recs[2][0] = 200
    recs[3][36 + 20] = 0x41
    set_text(recs[4], "Name", b"lower case  ")
    set_text(recs[5], "CityState", b"Nul\x00Town")
    recs[5][ATTR] |= 0x80
    # Texts a spreadsheet would take as formulas: the export guards them with
    # an apostrophe, the import takes it off again.
    set_text(recs[7], "Name", b"=HYPERLINK(1)")
    set_text(recs[7], "CityState", b"'-apostrophe")
    b.put_records(recs)
    return recs


class FullExport(unittest.TestCase):
    def test_an_export_of_all_fields_imports_byte_for_byte(self):
        a = Bbs(users=8, seed=5)
        odd_records(a)
        users = a.read("USERS.BBS")
        for fmt, bom, raw in (("csv", False, []), ("tsv", False, []), ("csv", True, []), ("csv", False, ["--raw"])):
            with self.subTest(fmt=fmt, bom=bom, raw=raw):
                rc, out, err = a.run("list", "--fields", "all", "--format", fmt, *raw)
                self.assertEqual(rc, 0, err)
                self.assertIn("'=HYPERLINK" if not raw else "\n7,=HYPERLINK", out)
                b = Bbs(users=0)
                with open(b.path("all." + fmt), "wb") as f:
                    f.write((b"\xef\xbb\xbf" if bom else b"") + out.encode("utf-8"))
                rc, _, err = b.run("import", *raw, b.path("all." + fmt))
                self.assertEqual(rc, 0, err)
                self.assertEqual(b.read("USERS.BBS"), users)

    def test_the_image_columns_say_what_no_field_says(self):
        a = Bbs(users=8, seed=5)
        recs = odd_records(a)
        rc, out, _ = a.run("list", "--fields", "all", "--format", "csv")
        rows = list(csv.DictReader(io.StringIO(out)))
        self.assertEqual(list(rows[0])[-3:], ["Attr7", "Reserved", "TextBytes"])
        self.assertEqual([r["Attr7"] for r in rows], ["1" if r[ATTR] & 0x80 else "0" for r in recs])
        self.assertEqual(rows[1]["Reserved"], "01ff03800500077f")
        # The texts alone give a clean record back; the others carry theirs.
        self.assertEqual(rows[6]["TextBytes"], "")
        for n in (2, 3, 5):
            self.assertEqual(bytes.fromhex(rows[n]["TextBytes"]), bytes(recs[n][:ATTR]))

    def test_text_bytes_that_disagree_with_an_edited_field_are_refused(self):
        a = Bbs(users=8, seed=5)
        odd_records(a)
        rc, out, _ = a.run("list", "--fields", "all", "--format", "csv")
        rows = list(csv.reader(io.StringIO(out)))
        rows[4][1] = "Edited Name"  # record 3 carries TextBytes
        b = Bbs(users=0)
        with open(b.path("edited.csv"), "w", encoding="utf-8", newline="") as f:
            csv.writer(f).writerows(rows)
        rc, _, err = b.run("import", b.path("edited.csv"))
        self.assertEqual(rc, 1)
        self.assertIn("line 5: TextBytes does not agree with Name", err)
        self.assertEqual(b.read("USERS.BBS"), b"")

    def test_import_takes_a_byte_order_mark_and_tsv(self):
        b = Bbs(users=0)
        cases = [("bom.csv", b"\xef\xbb\xbfName,SecLevel\r\nAnn Lee,7\r\n", []),
                 ("plain.tsv", b"Name\tCityState\nBo Day\tParis, Fr\n", []),
                 ("forced.txt", b"Name\tCityState\nCy Orr\t6\" Rome\n", ["--format", "tsv"])]
        for name, data, opts in cases:
            with open(b.path(name), "wb") as f:
                f.write(data)
            rc, _, err = b.run("import", *opts, b.path(name))
            self.assertEqual(rc, 0, name + ": " + err)
        recs = b.records()
        self.assertEqual([text(r, "Name") for r in recs], [b"Ann Lee", b"Bo Day", b"Cy Orr"])
        self.assertEqual(number(recs[0], "SecLevel"), 7)
        self.assertEqual(text(recs[1], "CityState"), b"Paris, Fr")
        self.assertEqual(text(recs[2], "CityState"), b'6" Rome')


class Lists(unittest.TestCase):
    def test_fields_all_and_patterns(self):
        b = Bbs(users=3)
        rc, out, _ = b.run("list", "--fields", "flag?1,Name,Flag*", "--format", "csv", "--limit", "1")
        head = out.splitlines()[0].split(",")
        self.assertEqual(head[:6], ["Record", "FlagA1", "FlagB1", "FlagC1", "FlagD1", "Name"])
        self.assertEqual(len(head), 1 + 4 + 1 + 28)
        rc, out, _ = b.run("list", "--fields", "all", "--format", "json")
        self.assertEqual(len(json.loads(out)[0]), 1 + 59 + 3)
        rc, _, err = b.run("list", "--fields", "Nothing*")
        self.assertEqual(rc, 2)
        self.assertIn("Nothing*", err)

    def test_sort_orders_as_the_matching_compares(self):
        b = Bbs(users=6)
        recs = b.records()
        names = [b"bob", b"Alice", b"carl", b"ALICE", b"Dora", b"  adam"]
        dates = [b"01-02-05", b"12-31-99", b"05-05-80", b"not date", b"01-01-79", b""]
        for r, n, d in zip(recs, names, dates):
            set_text(r, "Name", n)
            set_text(r, "DateLastOn", d)
            r[ATTR] &= 0xFE
        for n, level in enumerate([5, 10, 5, 10, 1, 7]):
            at = test_adm.number_at("SecLevel")
            recs[n][at:at + 2] = level.to_bytes(2, "little")
        b.put_records(recs)
        cases = [("Name", [5, 1, 3, 0, 2, 4]),
                 ("-Name", [4, 2, 0, 1, 3, 5]),
                 ("DateLastOn", [2, 1, 0, 4, 5, 3]),
                 ("SecLevel,-Record", [4, 2, 0, 5, 3, 1]),
                 ("-SecLevel,Name", [1, 3, 5, 0, 2, 4])]
        for keys, order in cases:
            with self.subTest(keys=keys):
                rc, out, err = b.run("list", "--sort", keys, "--format", "csv", "--no-header", "--fields", "Name")
                self.assertEqual(rc, 0, err)
                self.assertEqual([int(r[0]) for r in csv.reader(io.StringIO(out))], order)
        rc, out, _ = b.run("list", "--sort", "Name", "--limit", "2", "--format", "tsv", "--no-header",
                           "--fields", "Record")
        self.assertEqual(out, "5\n1\n")
        rc, _, err = b.run("list", "--sort", "Nope")
        self.assertEqual(rc, 2)
        self.assertIn("Nope", err)

    def test_count_limit_record_and_jsonl(self):
        b = Bbs(users=20, seed=2)
        recs = b.records()
        rc, out, _ = b.run("list", "--count", "--where", "Record >= 5 and Record < 12")
        self.assertEqual((rc, out), (0, "7\n"))
        rc, out, _ = b.run("list", "--where", "Record = 3 or Record > 17", "--format", "jsonl",
                           "--fields", "Record,Name,Attr7")
        lines = out.splitlines()
        self.assertEqual([json.loads(line)["Record"] for line in lines], [3, 18, 19])
        self.assertEqual(json.loads(lines[0])["Name"], text(recs[3], "Name").decode("cp437"))
        self.assertIsInstance(json.loads(lines[0])["Attr7"], bool)
        rc, out, _ = b.run("list", "--limit", "4", "--format", "csv")
        self.assertEqual(len(out.splitlines()), 5)
        rc, out, _ = b.run("list", "--count", "--limit", "4")
        self.assertEqual(out, "4\n")
        for bad in (["--where", "Record $ 3"], ["--where", "Record = 65535"], ["--limit", "x"]):
            rc, _, err = b.run("list", *bad)
            self.assertEqual(rc, 2, bad)

    def test_json_texts_escape_quotes_and_backslashes_and_go_out_in_utf8(self):
        b = Bbs(users=4)
        recs = b.records()
        names = [b'Say "hi"', b"back\\slash", "Jos\u00e9 M\u00fcller".encode("cp437"), b"A plain name of 30 letters xx"]
        for r, n in zip(recs, names):
            set_text(r, "Name", n)
        b.put_records(recs)
        for fmt in ("json", "jsonl"):
            rc, out, _ = b.run("list", "--format", fmt, "--fields", "Name")
            rows = json.loads(out) if fmt == "json" else [json.loads(line) for line in out.splitlines()]
            self.assertEqual([r["Name"] for r in rows], [n.decode("cp437") for n in names])

    def test_a_narrow_table_cuts_texts_with_an_ellipsis_and_never_numbers(self):
        b = Bbs(users=3)
        recs = b.records()
        at = test_adm.number_at("SecLevel")
        recs[1][at:at + 2] = (65535).to_bytes(2, "little")
        set_text(recs[1], "Name", b"Maximilian Bartholomew Smith")
        b.put_records(recs)
        rc, out, _ = b.run("list", "--fields", "Name,SecLevel", env={"COLUMNS": "30"})
        lines = out.splitlines()
        for line in lines:
            self.assertLessEqual(len(line), 30, line)
        self.assertTrue(lines[2].endswith(" 65535"), lines[2])
        self.assertIn("\u2026", lines[2])


class CheckForCron(unittest.TestCase):
    def harmless(self):
        t = Bbs(users=4)
        recs = t.records()
        set_text(recs[1], "DateLastOn", b"13-45-99")
        for r in recs:
            r[ATTR] &= 0xFE
        set_text(recs[3], "Name", text(recs[2], "Name").upper())
        t.put_records(recs)
        return t

    def test_what_damages_nothing_is_a_warning_unless_strict(self):
        t = self.harmless()
        rc, out, err = t.run("check")
        self.assertEqual(rc, 0)
        self.assertEqual(err.splitlines(), ["warning: record 1: DateLastOn '13-45-99' is not a date",
                                            "warning: record 3: the same name as record 2: '%s'"
                                            % text(t.records()[3], "Name").decode("cp437")])
        self.assertEqual(out, "No damage found; 2 warnings.\n")
        rc, _, err = t.run("check", "--strict")
        self.assertEqual(rc, 1)
        self.assertTrue(err.startswith("warning:"))
        recs = t.records()
        recs[0][0] = 60
        t.put_records(recs)
        rc, out, _ = t.run("check")
        self.assertEqual(rc, 1)
        self.assertIn("record 0: Name: a length byte of 60", out)

    def test_json_findings_and_the_changes_a_repair_would_make(self):
        t = self.harmless()
        t.write("USERS.$$$", t.read("USERS.BBS")[:REC])
        files = sorted(os.listdir(t.dir))
        rc, out, err = t.run("check", "--repair", "--dry-run", "--format", "json")
        self.assertEqual((rc, err), (1, ""))
        data = json.loads(out)
        self.assertEqual((data["damage"], data["warnings"]), (1, 2))
        kinds = [(f["kind"], f["file"], f["record"]) for f in data["findings"]]
        self.assertEqual(kinds, [("damage", "USERS.$$$", None), ("warning", "USERS.BBS", 1),
                                 ("warning", "USERS.BBS", 3)])
        self.assertEqual([c["kind"] for c in data["changes"]], ["would repair"])
        self.assertEqual(sorted(os.listdir(t.dir)), files)
        rc, out, _ = t.run("check", "--repair", "--format", "json")
        data = json.loads(out)
        self.assertEqual((rc, data["damage"]), (0, 0))
        self.assertEqual([c["kind"] for c in data["changes"]], ["repaired"])
        self.assertFalse(os.path.exists(t.path("USERS.$$$")))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--zoltadm", required=True)
    parser.add_argument("--mkbbs", required=True)
    test_adm.ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, warnings="ignore")
