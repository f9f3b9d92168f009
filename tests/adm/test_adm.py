#!/usr/bin/env python3
"""zoltadm on small BBS directories made by mkbbs: each command and the bytes
it changes (those and no others), the formats, code page 437 in and out,
the backups, the locks of another program, the checks, the exit codes
(0 done, 1 failure naming the file and the reason on standard error, 2 a
wrong command line naming the wrong word), an output that fails (a reader
gone, a full disk), the usual forms of the command line, and the counts in
words."""
import argparse
import csv
import fcntl
import io
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

ARGS = None
REC = 158
LASTREAD = 400
NUMBERS = 124
ATTR = 119
FIELDS_OFF = {"Name": (0, 35), "CityState": (36, 25), "Password": (62, 15), "DateLastOn": (110, 8)}
NUMBER_FIELDS = ["Credit", "Pending", "TimesPosted", "HighMsgRead", "SecLevel", "NumTimesOn", "NumUploads",
                 "NumDownloads", "UploadK", "DownloadK", "TodayK", "ElapsedTime", "ScrnLen"]


def number_at(field):
    return NUMBERS + 2 * NUMBER_FIELDS.index(field)


class Bbs:
    def __init__(self, users=8, seed=1, lastread=True, partial=False):
        self.tmp = tempfile.TemporaryDirectory(prefix="zoltadm-")
        self.dir = self.tmp.name
        cmd = [ARGS.mkbbs, self.dir, "--users", str(users), "--seed", str(seed),
               "--lastread-flag", "1" if lastread else "0"]
        if partial:
            cmd.append("--partial")
        subprocess.run(cmd, check=True, capture_output=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def read(self, name):
        with open(self.path(name), "rb") as f:
            return f.read()

    def write(self, name, data):
        with open(self.path(name), "wb") as f:
            f.write(data)

    def records(self):
        data = self.read("USERS.BBS")
        return [bytearray(data[i:i + REC]) for i in range(0, len(data) - len(data) % REC, REC)]

    def put_records(self, records):
        self.write("USERS.BBS", b"".join(bytes(r) for r in records))

    def run(self, *args, env=None, zoltadm=None, **kw):
        full = dict(os.environ, LC_ALL="C.UTF-8")
        full.pop("COLUMNS", None)
        if env:
            full.update(env)
        kw.setdefault("stdout", subprocess.PIPE)
        r = subprocess.run([zoltadm or ARGS.zoltadm, "-C", self.dir] + list(args), stderr=subprocess.PIPE, env=full,
                           check=False, timeout=60, **kw)
        return r.returncode, (r.stdout or b"").decode("utf-8"), r.stderr.decode("utf-8")

    def backups(self, on):
        words = [0] * 28
        words[4] = 1 if on else 0
        self.write("ZOLT.CFG", b"".join(w.to_bytes(2, "little") for w in words))


def text(rec, field):
    off, cap = FIELDS_OFF[field]
    return bytes(rec[off + 1:off + 1 + min(rec[off], cap)])


def set_text(rec, field, value):
    off, _ = FIELDS_OFF[field]
    rec[off] = len(value)
    rec[off + 1:off + 1 + len(value)] = value


def number(rec, field):
    at = number_at(field)
    return rec[at] | rec[at + 1] << 8


def changed_offsets(before, after):
    return sorted(i for i in range(min(len(before), len(after))) if before[i] != after[i])


class Commands(unittest.TestCase):
    def test_list_formats_and_the_default_fields(self):
        b = Bbs()
        recs = b.records()
        rc, out, err = b.run("list", "--format", "csv")
        self.assertEqual((rc, err), (0, ""))
        rows = list(csv.reader(io.StringIO(out)))
        self.assertEqual(rows[0], ["Record", "Name", "CityState", "SecLevel", "DateLastOn", "Deleted"])
        self.assertEqual(len(rows), len(recs) + 1)
        for n, row in enumerate(rows[1:]):
            self.assertEqual(row[0], str(n))
            self.assertEqual(row[1], text(recs[n], "Name").decode("cp437"))
            self.assertEqual(row[3], str(number(recs[n], "SecLevel")))
            self.assertEqual(row[5], "Y" if recs[n][119] & 1 else "N")
        self.assertTrue(out.endswith("\r\n"))
        rc, out, _ = b.run("list", "--format", "json", "--fields", "Name,SecLevel,NoKill,FlagA1,Password")
        data = json.loads(out)
        self.assertEqual(len(data), len(recs))
        self.assertEqual(data[2]["Record"], 2)
        self.assertIsInstance(data[2]["SecLevel"], int)
        self.assertIsInstance(data[2]["NoKill"], bool)
        self.assertIsInstance(data[2]["FlagA1"], bool)
        self.assertEqual(data[2]["Password"], text(recs[2], "Password").decode("cp437"))
        rc, out, _ = b.run("list", "--format", "tsv", "--fields", "Name")
        self.assertEqual(out.splitlines()[1], "0\t" + text(recs[0], "Name").decode("cp437"))
        # The default list leaves the password out.
        rc, out, _ = b.run("list")
        self.assertNotIn("Password", out)
        self.assertNotIn(text(recs[1], "Password").decode("cp437"), out)

    def test_the_table_fits_the_terminal(self):
        b = Bbs()
        rc, out, _ = b.run("list", env={"COLUMNS": "60"})
        self.assertEqual(rc, 0)
        for line in out.splitlines():
            self.assertLessEqual(len(line), 60, line)

    def test_list_where_selects_as_the_matching_does(self):
        b = Bbs(users=40, seed=3)
        recs = b.records()
        rc, out, err = b.run("list", "--where", "SecLevel >= 20 and Deleted = n", "--format", "csv")
        self.assertEqual(rc, 0, err)
        got = [int(r[0]) for r in list(csv.reader(io.StringIO(out)))[1:]]
        want = [n for n, r in enumerate(recs) if number(r, "SecLevel") >= 20 and not r[119] & 1]
        self.assertEqual(got, want)
        rc, out, _ = b.run("list", "--where", "Name $ nobody-at-all", "--format", "csv")
        self.assertEqual(out, "Record,Name,CityState,SecLevel,DateLastOn,Deleted\r\n")

    def test_texts_go_out_in_utf8_and_come_in_from_it(self):
        b = Bbs(users=3)
        recs = b.records()
        set_text(recs[1], "Name", "Jos\x82 M\x81ller".encode("latin-1"))
        b.put_records(recs)
        rc, out, _ = b.run("list", "--format", "csv", "--fields", "Name")
        self.assertIn("José Müller", out)
        rc, out, _ = b.run("show", "josé müller")
        self.assertEqual(rc, 0)
        self.assertIn("Record        1", out)
        rc, _, err = b.run("set", "1", "CityState=Paris \u20ac")
        self.assertEqual(rc, 2)
        self.assertIn("U+20AC", err)
        self.assertIn("CityState=Paris \u20ac", err)

    def test_show_by_number_by_name_and_several_names(self):
        b = Bbs()
        recs = b.records()
        name = text(recs[3], "Name").decode("cp437")
        rc, out, _ = b.run("show", name.upper(), "--format", "json")
        self.assertEqual(rc, 0)
        shown = json.loads(out)
        self.assertEqual(shown["Record"], 3)
        self.assertEqual(len(shown), 60)
        set_text(recs[5], "Name", text(recs[3], "Name"))
        b.put_records(recs)
        rc, out, err = b.run("show", name)
        self.assertEqual(rc, 1)
        self.assertIn("record 3: " + name, err)
        self.assertIn("record 5: " + name, err)
        rc, _, err = b.run("show", "Nobody Here")
        self.assertEqual(rc, 1)
        self.assertIn("USERS.BBS", err)

    def test_set_changes_the_fields_bytes_and_no_others(self):
        b = Bbs(users=20, seed=5)
        b.backups(False)
        before = b.read("USERS.BBS")
        lastread = b.read("LASTREAD.BBS")
        recs = b.records()
        rc, out, err = b.run("set", "--where", "SecLevel < 20", "SecLevel=25", "NumTimesOn=7")
        self.assertEqual(rc, 0, err)
        after = b.read("USERS.BBS")
        want = set()
        for n, r in enumerate(recs):
            if number(r, "SecLevel") < 20:
                for field, value in (("SecLevel", 25), ("NumTimesOn", 7)):
                    at = number_at(field)
                    old = r[at:at + 2]
                    new = value.to_bytes(2, "little")
                    want.update(n * REC + at + i for i in range(2) if old[i] != new[i])
        self.assertTrue(want)
        self.assertEqual(set(changed_offsets(before, after)), want)
        self.assertEqual(len(after), len(before))
        self.assertEqual(b.read("LASTREAD.BBS"), lastread)
        self.assertFalse(os.path.exists(b.path("USERS.BAK")))

    def test_set_types_the_value_as_the_update_dialog_does(self):
        b = Bbs(users=4)
        rc, _, err = b.run("set", "2", "CityState=  new york, ny ")
        self.assertEqual(rc, 0, err)
        self.assertEqual(text(b.records()[2], "CityState"), b"New York, Ny")

    def test_dry_run_prints_and_writes_nothing(self):
        b = Bbs(users=10)
        files = {n: b.read(n) for n in ("USERS.BBS", "LASTREAD.BBS")}
        for args in (["set", "--all", "SecLevel=1"], ["delete", "--all"], ["undelete", "--all"],
                     ["add", "Name=New User"], ["pack"]):
            with self.subTest(args=args):
                rc, out, err = b.run(*(args + ["--dry-run"]))
                self.assertEqual(rc, 0, err)
                self.assertIn("Would", out)
                for n, data in files.items():
                    self.assertEqual(b.read(n), data)
                self.assertFalse(os.path.exists(b.path("USERS.BAK")))
        rc, out, _ = b.run("set", "--all", "SecLevel=1", "--dry-run")
        self.assertIn('SecLevel "', out)
        self.assertIn('-> "1"', out)

    def test_set_delete_and_undelete_say_the_count_on_stderr_first(self):
        b = Bbs(users=6, seed=2)
        b.backups(False)
        cases = [(["set", "--all", "Credit=3"], "6 records match.\n"),
                 (["set", "2", "Credit=4"], "1 record matches.\n"),
                 (["delete", "--where", "Credit = 4"], "1 record matches.\n"),
                 (["undelete", "--where", "Credit = 99"], "0 records match.\n"),
                 (["delete", "--all", "--dry-run"], "6 records match.\n")]
        for args, said in cases:
            with self.subTest(args=args):
                rc, out, err = b.run(*args)
                self.assertEqual((rc, err), (0, said))
                self.assertIn(" of ", out)

    def test_delete_marks_as_the_editor_does_and_undelete_unmarks(self):
        b = Bbs(users=6, seed=2)
        b.backups(False)
        recs = b.records()
        # A record with NoKill and numbers, not yet marked.
        recs[4][119] = 0x10
        recs[4][number_at("SecLevel")] = 30
        recs[4][number_at("Credit")] = 5
        b.put_records(recs)
        before = b.read("USERS.BBS")
        rc, _, err = b.run("delete", "4")
        self.assertEqual(rc, 0, err)
        after = b.read("USERS.BBS")
        r = bytearray(after[4 * REC:5 * REC])
        self.assertEqual(r[119], 0x01)
        self.assertEqual(number(r, "SecLevel"), 0)
        self.assertEqual(number(r, "Credit"), 0)
        for off in changed_offsets(before, after):
            self.assertIn(off - 4 * REC, (119, number_at("SecLevel"), number_at("SecLevel") + 1,
                                          number_at("Credit"), number_at("Credit") + 1))
        rc, _, err = b.run("undelete", "4")
        self.assertEqual(rc, 0, err)
        again = b.read("USERS.BBS")
        self.assertEqual(changed_offsets(after, again), [4 * REC + 119])
        self.assertEqual(again[4 * REC + 119], 0)

    def test_add_appends_a_user_and_a_zero_last_read_record(self):
        for flag in (True, False):
            with self.subTest(lastread=flag):
                b = Bbs(users=5, lastread=flag)
                users, lastread = b.read("USERS.BBS"), b.read("LASTREAD.BBS")
                rc, out, err = b.run("add", "Name=ann o'brien", "SecLevel=10", "Deleted=n", "FlagA2=1")
                self.assertEqual(rc, 0, err)
                self.assertIn("Added record 5 Ann O'brien.", out)
                now = b.read("USERS.BBS")
                self.assertEqual(now[:len(users)], users)
                self.assertEqual(len(now), len(users) + REC)
                r = bytearray(now[len(users):])
                self.assertEqual(text(r, "Name"), b"Ann O'brien")
                self.assertEqual(number(r, "SecLevel"), 10)
                self.assertEqual(r[120], 0x02)
                if flag:
                    self.assertEqual(b.read("LASTREAD.BBS"), lastread + bytes(LASTREAD))
                else:
                    self.assertEqual(b.read("LASTREAD.BBS"), lastread)
                self.assertFalse(os.path.exists(b.path("ZOLTADD.$$$")))

    def test_add_refuses_what_the_editor_refuses(self):
        b = Bbs(users=2)
        users = b.read("USERS.BBS")
        for word, why in (("SecLevel=70000", "0 to 65535"), ("DateLastOn=02-30-99", "not a date"),
                          ("DataPhone=555 123 4567", "telephone"), ("HomePhone=555-1234", "form"), ("Deleted=X", "form"),
                          ("FlagA1=2", "form"), ("Name=" + "x" * 36, "too long"), ("Bogus=1", "'Bogus'"),
                          ("TimeLastOn=10.30", "form"), ("Password=", "blank")):
            with self.subTest(word=word):
                rc, _, err = b.run("add", "Name=Someone", word)
                self.assertEqual(rc, 2)
                self.assertIn(why, err)
        rc, _, err = b.run("add", "SecLevel=5")
        self.assertEqual(rc, 2)
        self.assertIn("Name", err)
        self.assertEqual(b.read("USERS.BBS"), users)

    def test_import_adds_every_row_or_none(self):
        b = Bbs(users=3)
        users, lastread = b.read("USERS.BBS"), b.read("LASTREAD.BBS")
        good = "Record,Name,CityState,SecLevel\r\n7,Zoe Quinn,\"Austin, Tx\",12\r\n8,Yves Roy,Montr\u00e9al,5\r\n"
        bad = good + "9,Xena,Athens,99999\r\n"
        with open(b.path("bad.csv"), "w", encoding="utf-8", newline="") as f:
            f.write(bad)
        rc, _, err = b.run("import", b.path("bad.csv"))
        self.assertEqual(rc, 1)
        self.assertIn("bad.csv: line 4", err)
        self.assertEqual((b.read("USERS.BBS"), b.read("LASTREAD.BBS")), (users, lastread))
        with open(b.path("good.csv"), "w", encoding="utf-8", newline="") as f:
            f.write(good)
        rc, out, err = b.run("import", b.path("good.csv"))
        self.assertEqual(rc, 0, err)
        recs = b.records()
        self.assertEqual(len(recs), 5)
        self.assertEqual(text(recs[3], "CityState"), b"Austin, Tx")
        self.assertEqual(text(recs[4], "CityState"), "Montréal".encode("cp437"))
        self.assertEqual(b.read("LASTREAD.BBS"), lastread + bytes(2 * LASTREAD))

    def test_an_export_imports_again(self):
        a = Bbs(users=6, seed=9)
        rc, out, _ = a.run("list", "--format", "csv", "--fields",
                           "Name,CityState,Password,DataPhone,HomePhone,TimeLastOn,SecLevel,NoKill,FlagB2")
        b = Bbs(users=0)
        with open(b.path("all.csv"), "w", encoding="utf-8", newline="") as f:
            f.write(out)
        rc, _, err = b.run("import", b.path("all.csv"))
        self.assertEqual(rc, 0, err)
        self.assertEqual(len(b.records()), 6)

    def test_pack_keeps_the_files_in_step_and_makes_the_backups(self):
        b = Bbs(users=12, seed=4)
        recs = b.records()
        lastread = b.read("LASTREAD.BBS")
        kept = [n for n, r in enumerate(recs) if not r[119] & 1]
        self.assertLess(len(kept), len(recs))
        b.backups(False)
        old = b.read("USERS.BBS")
        rc, out, err = b.run("pack", "--backup")
        self.assertEqual(rc, 0, err)
        self.assertIn("Deleting: ", out)
        self.assertEqual(b.records(), [recs[n] for n in kept])
        self.assertEqual(b.read("LASTREAD.BBS"),
                         b"".join(lastread[n * LASTREAD:(n + 1) * LASTREAD] for n in kept))
        self.assertEqual(b.read("USERS.BAK"), old)
        self.assertEqual(b.read("LASTREAD.BAK"), lastread)
        for work in ("USERS.$$$", "LASTREAD.$$$", "ZOLTPACK.$$$"):
            self.assertFalse(os.path.exists(b.path(work)))

    def test_backups_follow_zolt_cfg(self):
        for cfg, made in ((None, True), (True, True), (False, False)):
            with self.subTest(cfg=cfg):
                b = Bbs(users=3)
                if cfg is not None:
                    b.backups(cfg)
                old = b.read("USERS.BBS")
                rc, _, err = b.run("set", "0", "SecLevel=3")
                self.assertEqual(rc, 0, err)
                self.assertEqual(os.path.exists(b.path("USERS.BAK")), made)
                if made:
                    self.assertEqual(b.read("USERS.BAK"), old)

    def test_check_finds_what_is_wrong(self):
        b = Bbs(users=6)
        rc, out, _ = b.run("check")
        self.assertEqual((rc, out), (0, "No problems found.\n"))
        cases = []
        p = Bbs(users=4, partial=True)
        cases.append((p, "partial record"))
        s = Bbs(users=4)
        s.write("LASTREAD.BBS", s.read("LASTREAD.BBS")[:-LASTREAD])
        cases.append((s, "LASTREAD.BBS: out of step"))
        d = Bbs(users=4)
        recs = d.records()
        recs[2][0] = 50
        d.put_records(recs)
        cases.append((d, "record 2: Name: a length byte of 50 over its 35 characters"))
        for bbs, words in cases:
            with self.subTest(words=words):
                rc, out, _ = bbs.run("check")
                self.assertEqual(rc, 1)
                self.assertIn(words, out)

    def test_check_repair_settles_a_pack_cut_short(self):
        b = Bbs(users=4)
        b.write("USERS.$$$", b.read("USERS.BBS")[:REC])
        users = b.read("USERS.BBS")
        rc, out, _ = b.run("check")
        self.assertEqual(rc, 1)
        self.assertIn("USERS.$$$", out)
        rc, out, err = b.run("check", "--repair")
        self.assertEqual(rc, 0, out + err)
        self.assertIn("repaired", out)
        self.assertFalse(os.path.exists(b.path("USERS.$$$")))
        self.assertEqual(b.read("USERS.BBS"), users)


    def test_the_cron_example_of_the_manual_page(self):
        b = Bbs(users=60, seed=11)
        recs = b.records()

        def seen(r):
            d = text(r, "DateLastOn").decode()
            if len(d) != 8 or d[2] not in "-/" or d[5] != d[2]:
                return None
            yy = int(d[6:])
            return (1900 + yy if yy >= 80 else 2000 + yy, int(d[:2]), int(d[3:5]))

        gone = [n for n, r in enumerate(recs)
                if r[119] & 1 or (seen(r) is not None and seen(r) < (2025, 1, 1) and not r[119] & 0x10)]
        kept_nokill = [n for n, r in enumerate(recs) if r[119] & 0x10 and not r[119] & 1]
        self.assertTrue(gone and kept_nokill)
        rc, _, err = b.run("delete", "--where", "DateLastOn < 01-01-25 and NoKill = N")
        self.assertEqual(rc, 0, err)
        rc, _, err = b.run("pack", "--backup")
        self.assertEqual(rc, 0, err)
        now = b.records()
        self.assertEqual(len(now), len(recs) - len(gone))
        names = [text(r, "Name") for r in now]
        for n in kept_nokill:
            self.assertIn(text(recs[n], "Name"), names)
        self.assertEqual(len(b.read("LASTREAD.BBS")), len(now) * LASTREAD)
        self.assertTrue(os.path.exists(b.path("USERS.BAK")))

    def test_no_change_while_a_pack_or_an_add_stands_unsettled(self):
        for name in ("ZOLTPACK.$$$", "ZOLTADD.$$$"):
            with self.subTest(name=name):
                b = Bbs(users=3)
                b.write(name, b"not settled\r\n")
                users = b.read("USERS.BBS")
                for args in (["set", "0", "SecLevel=1"], ["delete", "0"], ["add", "Name=X Y"], ["pack"]):
                    rc, _, err = b.run(*args)
                    self.assertEqual(rc, 1)
                    self.assertIn(name, err)
                    self.assertIn("check --repair", err)
                self.assertEqual(b.read("USERS.BBS"), users)
                rc, out, _ = b.run("check")
                self.assertEqual(rc, 1)
                self.assertIn(name, out)


class Journal(unittest.TestCase):
    """The change journal ZOLT.JNL: every change is in zoltadm history and is
    taken back by zoltadm undo, field by field, beside a board that changed
    some of the same users since."""

    def history(self, b, *args):
        rc, out, err = b.run("history", "--format", "json", *args)
        self.assertEqual(rc, 0, err)
        return json.loads(out)

    def last_id(self, b):
        return self.history(b)[0]["id"]

    def test_set_delete_and_undelete_are_taken_back_keeping_what_the_board_wrote(self):
        cases = [
            # command, the board's field and value, whether the change wrote
            # that field too (and the undo keeps it), the fields taken back
            (["set", "2", "SecLevel=4321", "Credit=4322"], ("Credit", 999), True, ["SecLevel"]),
            (["delete", "2"], ("SecLevel", 50), True, ["Deleted"]),
            (["undelete", "--where", "SecLevel = 0"], ("NumTimesOn", 3), False, ["Deleted"]),
        ]
        for args, (field, value), kept, back in cases:
            with self.subTest(args=args):
                b = Bbs(users=6, seed=3)
                if args[0] == "undelete":
                    self.assertEqual(b.run("delete", "2")[0], 0)
                original = b.records()[2]
                rc, out, err = b.run(*args)
                self.assertEqual(rc, 0, err)
                change = self.last_id(b)
                entry = self.history(b)[0]
                self.assertEqual(entry["program"], "zoltadm")
                self.assertEqual(entry["command"], " ".join(args))
                self.assertGreaterEqual(entry["records"], 1)
                recs = b.records()
                at = number_at(field)
                recs[2][at:at + 2] = value.to_bytes(2, "little")
                b.put_records(recs)
                rc, out, err = b.run("undo", str(change))
                self.assertEqual(rc, 0, err)
                self.assertEqual("kept %s" % field in out, kept, out)
                now = b.records()[2]
                self.assertEqual(number(now, field), value, "the board's value stays")
                for f in back:
                    if f == "Deleted":
                        self.assertEqual(now[ATTR] & 1, original[ATTR] & 1)
                    else:
                        self.assertEqual(number(now, f), number(original, f), f)
                self.assertEqual(self.history(b)[0]["command"], "undo %d" % change)

    def test_a_field_the_board_changed_since_is_kept_and_listed(self):
        b = Bbs(users=4)
        self.assertEqual(b.run("set", "1", "SecLevel=4321")[0], 0)
        recs = b.records()
        at = number_at("SecLevel")
        recs[1][at:at + 2] = (88).to_bytes(2, "little")
        b.put_records(recs)
        rc, out, err = b.run("undo", "1")
        self.assertEqual(rc, 0, err)
        self.assertIn('kept SecLevel: "88", changed since (the change wrote "4321"', out)
        self.assertEqual(number(b.records()[1], "SecLevel"), 88)

    def test_an_import_and_an_add_are_taken_back_as_deletion_marks(self):
        b = Bbs(users=3)
        csv_path = b.path("new.csv")
        with open(csv_path, "w") as f:
            f.write("Name,SecLevel\nAnn Import,30\nBob Import,40\n")
        self.assertEqual(b.run("import", csv_path)[0], 0)
        self.assertEqual(b.run("add", "Name=Cy Added")[0], 0)
        entries = self.history(b)
        self.assertEqual([e["records"] for e in entries], [1, 2])
        for change in (1, 2):
            rc, out, err = b.run("undo", str(change))
            self.assertEqual(rc, 0, err)
            self.assertIn("marked for deletion", out)
        recs = b.records()
        self.assertEqual(len(recs), 6)
        for r in recs[3:]:
            self.assertEqual(r[ATTR] & 1, 1)
            self.assertEqual(number(r, "SecLevel"), 0)

    def test_a_pack_is_taken_back_after_a_user_the_board_appended(self):
        b = Bbs(users=6, seed=2)
        recs = b.records()
        for n in (1, 3):
            recs[n][ATTR] |= 1
        b.put_records(recs)
        gone = [bytes(recs[1]), bytes(recs[3])]
        lastread = b.read("LASTREAD.BBS")
        gone_reads = [lastread[400:800], lastread[1200:1600]]
        self.assertEqual(b.run("pack")[0], 0)
        change = self.last_id(b)
        # The board appends a user of its own, with its last-read record.
        b.write("USERS.BBS", b.read("USERS.BBS") + bytes(recs[0]))
        b.write("LASTREAD.BBS", b.read("LASTREAD.BBS") + bytes(400))
        rc, out, err = b.run("undo", str(change))
        self.assertEqual(rc, 0, err)
        now = b.records()
        self.assertEqual(len(now), 7)
        self.assertEqual([bytes(r) for r in now[5:]], gone)
        reads = b.read("LASTREAD.BBS")
        self.assertEqual(len(reads), 7 * 400)
        self.assertEqual([reads[2000:2400], reads[2400:2800]], gone_reads)
        rc, out, _ = b.run("history", "--format", "csv")
        self.assertEqual(out.splitlines()[0], "id,time,program,pid,login,records,status,command")
        self.assertEqual(len(out.splitlines()), 3)

    def test_history_of_a_user_gives_every_change_field_by_field(self):
        b = Bbs(users=4)
        name = text(b.records()[2], "Name").decode("latin-1")
        # Values no generated user has, so that each set is a change.
        b.run("set", "2", "SecLevel=4321")
        b.run("set", "1", "SecLevel=4322")
        b.run("set", "2", "Credit=4323")
        for who in ("2", name.upper()):
            with self.subTest(who=who):
                entries = self.history(b, who)
                self.assertEqual([e["id"] for e in entries], [3, 1])
                self.assertEqual(entries[1]["users"][0]["fields"][0]["field"], "SecLevel")
                self.assertEqual(entries[1]["users"][0]["fields"][0]["after"], "4321")
        rc, out, _ = b.run("history", "2")
        self.assertIn('SecLevel: "', out)
        self.assertIn('-> "4321"', out)
        self.assertEqual(self.history(b, "--since", "01-01-80")[-1]["id"], 1)
        self.assertEqual(self.history(b, "--since", "12-31-79"), [])
        self.assertEqual(b.run("history", "--since", "13-01-20")[0], 2)

    def test_undo_of_an_unknown_change_does_nothing_and_a_dry_run_writes_nothing(self):
        b = Bbs(users=4)
        b.run("set", "1", "SecLevel=4321")
        before = b.read("USERS.BBS")
        rc, _, err = b.run("undo", "9")
        self.assertEqual(rc, 1)
        self.assertIn("no change 9", err)
        rc, out, _ = b.run("undo", "1", "--dry-run")
        self.assertEqual(rc, 0)
        self.assertIn("Would take back change 1", out)
        self.assertEqual(b.read("USERS.BBS"), before)
        self.assertEqual(len(self.history(b)), 1)

    def test_a_damaged_journal_is_reported_and_touches_nothing(self):
        b = Bbs(users=4)
        b.run("set", "1", "SecLevel=4321")
        b.run("set", "2", "SecLevel=4322")
        journal = bytearray(b.read("ZOLT.JNL"))
        journal[40] ^= 1
        b.write("ZOLT.JNL", bytes(journal))
        before = b.read("USERS.BBS")
        rc, out, _ = b.run("check")
        self.assertEqual(rc, 1)
        self.assertIn("ZOLT.JNL: damaged at byte", out)
        rc, _, err = b.run("undo", "2")
        self.assertEqual(rc, 1)
        self.assertIn("damaged", err)
        self.assertEqual(b.read("USERS.BBS"), before)


def sigpipe(disposition):
    """A preexec_fn giving the child SIGPIPE ignored or at its default, as a
    service or a shell may start it."""
    return lambda: signal.signal(signal.SIGPIPE, disposition)


class Output(unittest.TestCase):
    """Standard output that fails: a reader gone (EPIPE with SIGPIPE ignored),
    a full disk (/dev/full). One line on standard error (none for a reader
    gone), exit 1, never an abort; a change that landed is said to be made."""

    @classmethod
    def setUpClass(cls):
        cls.big = Bbs(users=6000, seed=7)

    def read_one_line(self, args, disposition):
        p = subprocess.Popen([ARGS.zoltadm, "-C", self.big.dir] + args, stdout=subprocess.PIPE,
                             stderr=subprocess.PIPE, preexec_fn=sigpipe(disposition))
        p.stdout.readline()
        p.stdout.close()
        err = p.stderr.read().decode()
        return p.wait(timeout=60), err

    def test_a_reader_gone_ends_a_list_quietly_with_1(self):
        for fmt in ("table", "csv", "tsv", "json"):
            with self.subTest(format=fmt):
                rc, err = self.read_one_line(["list", "--format", fmt, "--fields", "Name,CityState"],
                                             signal.SIG_IGN)
                self.assertEqual((rc, err), (1, ""))
        # At its default SIGPIPE ends a reading command at once, as it ends cat.
        rc, err = self.read_one_line(["list"], signal.SIG_DFL)
        self.assertEqual((rc, err), (-signal.SIGPIPE, ""))

    def test_a_change_is_not_cut_short_by_a_reader_gone(self):
        for disposition in (signal.SIG_DFL, signal.SIG_IGN):
            with self.subTest(sigpipe=disposition):
                # Far more "Deleting:" lines than a pipe holds: the pack writes
                # after its reader is gone.
                b = Bbs(users=8000, seed=8)
                recs = b.records()
                for r in recs:
                    r[119] |= 1
                recs[0][119] = 0
                b.put_records(recs)
                p = subprocess.Popen([ARGS.zoltadm, "-C", b.dir, "pack"], stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, preexec_fn=sigpipe(disposition))
                p.stdout.readline()
                p.stdout.close()
                err = p.stderr.read().decode()
                self.assertEqual(p.wait(timeout=60), 1)
                self.assertIn("the change was made all the same", err)
                self.assertEqual(len(err.splitlines()), 1, err)
                self.assertEqual(b.records(), [recs[0]])
                self.assertFalse(os.path.exists(b.path("ZOLTPACK.$$$")))

    def test_every_command_to_a_full_disk(self):
        cases = [(["list"], False), (["list", "--format", "json"], False), (["show", "1"], False),
                 (["check"], False), (["set", "--all", "SecLevel=1", "--dry-run"], False),
                 (["pack", "--dry-run"], False), (["--help"], False), (["--version"], False),
                 (["list", "--help"], False), (["add", "Name=Full Disk", "--dry-run"], False),
                 (["import", "one.csv", "--dry-run"], False), (["set", "1", "SecLevel=77"], True),
                 (["delete", "2"], True),
                 (["undelete", "2"], True), (["add", "Name=Full Disk"], True), (["pack"], True),
                 (["import", "one.csv"], True)]
        for args, changes in cases:
            with self.subTest(args=args):
                b = Bbs(users=6, seed=3)
                b.write("one.csv", b"Name\r\nOne More\r\n")
                # Record 2 marked for undelete and pack to change, not for delete.
                recs = b.records()
                recs[2][119] = 0 if args[0] == "delete" else 1
                b.put_records(recs)
                before = b.read("USERS.BBS")
                with open("/dev/full", "wb") as full:
                    rc, _, err = b.run(*args, stdout=full)
                self.assertEqual(rc, 1)
                # set, delete and undelete say their count first.
                count = r"\d+ records? match(es)?\.\n" if args[0] in ("set", "delete", "undelete") else ""
                self.assertRegex(err, "^" + count + r"zoltadm: standard output: cannot be written: No space left on device"
                                 + ("; the change was made all the same" if changes else "") + "\n$")
                self.assertEqual(b.read("USERS.BBS") != before, changes)
        # check --repair changes the work files of a pack cut short.
        b = Bbs(users=4)
        b.write("USERS.$$$", b.read("USERS.BBS")[:REC])
        with open("/dev/full", "wb") as full:
            rc, _, err = b.run("check", "--repair", stdout=full)
        self.assertEqual(rc, 1)
        self.assertIn("No space left on device; the change was made all the same", err)
        self.assertFalse(os.path.exists(b.path("USERS.$$$")))


class CommandLine(unittest.TestCase):
    """The usual forms: --opt=value and --opt value, -CDIR and -C DIR, -- to
    end the options, - for standard input, -C as if started there."""

    def test_the_forms_of_an_option_give_the_same(self):
        b = Bbs(users=30, seed=6)
        pairs = [
            (["list", "--format=csv", "--where=SecLevel >= 20", "--fields=Name,SecLevel"],
             ["list", "--format", "csv", "--where", "SecLevel >= 20", "--fields", "Name,SecLevel"]),
            (["show", "--format=json", "3"], ["show", "3", "--format", "json"]),
            (["set", "--where=SecLevel < 9", "SecLevel=9", "--dry-run"],
             ["set", "--dry-run", "SecLevel=9", "--where", "SecLevel < 9"]),
        ]
        for short, long in pairs:
            with self.subTest(args=short):
                one, two = b.run(*short), b.run(*long)
                self.assertEqual(one, two)
                self.assertEqual(one[0], 0, one[2])
                self.assertTrue(one[1])
        together = subprocess.run([ARGS.zoltadm, "-C" + b.dir, "list"], capture_output=True, check=False)
        self.assertEqual((together.returncode, together.stdout.decode()), b.run("list")[:2])

    def test_wrong_forms_name_themselves(self):
        b = Bbs(users=2)
        for args, word in ((["pack", "--dry-run=yes"], "--dry-run takes no value"),
                           (["list", "--where"], "--where needs a value"),
                           (["list", "--bogus=1"], "'--bogus'"), (["show", "-x"], "'-x'"),
                           (["delete", "--where", "SecLevel < 3", "--where", "SecLevel > 9"], "one --where"),
                           (["delete", "1", "--all"], "one --where")):
            with self.subTest(args=args):
                rc, _, err = b.run(*args)
                self.assertEqual(rc, 2, err)
                self.assertIn(word, err)

    def test_a_name_that_starts_with_a_dash_after_two_dashes(self):
        b = Bbs(users=3)
        rc, out, err = b.run("add", "--", "Name=-Dash User", "--dry-run")
        self.assertEqual(rc, 2)
        self.assertIn("'--dry-run'", err)
        rc, out, err = b.run("add", "--backup", "--", "Name=-Dash User")
        self.assertEqual(rc, 0, err)
        rc, out, err = b.run("show", "--", "-Dash User")
        self.assertEqual(rc, 0, err)
        self.assertIn("Record        3", out)
        rc, _, err = b.run("show", "-Dash User")
        self.assertEqual(rc, 2)
        self.assertIn("'-Dash User'", err)

    def test_import_from_standard_input(self):
        b = Bbs(users=2)
        rc, out, err = b.run("import", "-", input=b"Name,SecLevel\r\nFrom Stdin,12\r\n")
        self.assertEqual(rc, 0, err)
        self.assertEqual(out, "Added 1 user as record 2.\n")
        self.assertEqual(text(b.records()[2], "Name"), b"From Stdin")
        rc, _, err = b.run("import", "-", input=b"Name,SecLevel\r\nBad One,99999\r\n")
        self.assertEqual(rc, 1)
        self.assertIn("standard input: line 2", err)

    def test_minus_c_works_as_if_started_there(self):
        b = Bbs(users=2)
        os.mkdir(b.path("in"))
        with open(b.path("in/rows.csv"), "w") as f:
            f.write("Name\nRelative Path\n")
        parent, base = os.path.split(b.dir)
        # A relative directory is the caller's; a relative file is the
        # directory's. Two -C go one from the other, as make's and git's do.
        r = subprocess.run([ARGS.zoltadm, "-C", base, "-C", "in", "-C", "..", "import", "in/rows.csv"],
                           cwd=parent, capture_output=True, text=True, check=False)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(text(b.records()[2], "Name"), b"Relative Path")
        r = subprocess.run([ARGS.zoltadm, "-C", b.dir, "import", "rows.csv"], capture_output=True, text=True,
                           check=False)
        self.assertEqual(r.returncode, 1)
        self.assertIn("rows.csv: cannot be opened: No such file or directory", r.stderr)


class Messages(unittest.TestCase):
    def test_counts_in_words(self):
        b = Bbs(users=4, seed=2)
        recs = b.records()
        for r in recs:
            r[119] &= 0xFE
        recs[1][119] |= 1
        b.put_records(recs)
        b.write("one.csv", b"Name\r\nOnly One\r\n")
        b.write("two.csv", b"Name\r\nFirst One\r\nSecond One\r\n")
        for args, line in ((["import", "one.csv", "--dry-run"], "Would add 1 user as record 4.\n"),
                           (["import", "two.csv", "--dry-run"], "Would add 2 users as records 4 to 5.\n"),
                           (["set", "2", "SecLevel=3", "--dry-run"], "Would update 1 of 1 matching record.\n"),
                           (["pack", "--dry-run"], "Would remove 1 record.\n"),
                           (["pack"], "Pack complete: 3 records kept.\n")):
            with self.subTest(args=args):
                rc, out, err = b.run(*args)
                self.assertEqual(rc, 0, err)
                self.assertTrue(out.endswith(line), out)
        rc, _, err = b.run("set", "5", "SecLevel=1")
        self.assertIn("(it holds 3 records)", err)

    def test_a_dry_run_on_files_it_may_only_read(self):
        b = Bbs(users=5)
        b.write("one.csv", b"Name\r\nOnly One\r\n")
        for name in os.listdir(b.dir):
            os.chmod(b.path(name), 0o444)
        os.chmod(b.dir, 0o555)

        # Root writes whatever the modes say: the command runs as nobody,
        # from a copy that nobody may run wherever the build tree lies.
        program = ARGS.zoltadm
        if os.geteuid() == 0:
            place = tempfile.TemporaryDirectory(prefix="zoltadm-nobody-")
            self.addCleanup(place.cleanup)
            os.chmod(place.name, 0o755)
            program = os.path.join(place.name, "zoltadm")
            shutil.copy(ARGS.zoltadm, program)
            os.chmod(program, 0o755)

        def reader():
            if os.geteuid() == 0:
                os.setgroups([])
                os.setgid(65534)
                os.setuid(65534)

        try:
            before = {n: b.read(n) for n in os.listdir(b.dir)}
            for args in (["set", "--all", "SecLevel=1"], ["delete", "1"], ["undelete", "1"], ["add", "Name=N O"],
                         ["import", "one.csv"], ["pack"]):
                with self.subTest(args=args):
                    rc, out, err = b.run(*(args + ["--dry-run"]), preexec_fn=reader, zoltadm=program)
                    self.assertEqual(rc, 0, err)
                    self.assertIn("Would", out)
            rc, _, err = b.run("set", "1", "SecLevel=1", preexec_fn=reader, zoltadm=program)
            self.assertEqual(rc, 1)
            self.assertIn("USERS.BBS: cannot be opened for writing: Permission denied", err)
            self.assertEqual({n: b.read(n) for n in os.listdir(b.dir)}, before)
        finally:
            os.chmod(b.dir, 0o755)


class Locks(unittest.TestCase):
    def hold(self, path, start=0, length=0):
        f = open(path, "r+b")
        fcntl.lockf(f, fcntl.LOCK_EX | fcntl.LOCK_NB, length, start)
        return f

    def test_a_held_file_is_waited_for_then_named_with_its_holder(self):
        b = Bbs(users=3)
        users = b.read("USERS.BBS")
        # The holder has the file open too, which the pack refuses before it
        # locks: --force takes it on to the lock.
        for args in (["set", "0", "SecLevel=1"], ["delete", "0"], ["undelete", "0"], ["pack", "--force"],
                     ["import", "x.csv"], ["check", "--repair"]):
            with self.subTest(args=args):
                if args[0] == "import":
                    with open(b.path("x.csv"), "w") as f:
                        f.write("Name\nSome One\n")
                    args = ["import", b.path("x.csv")]
                if args[0] == "check":
                    b.write("USERS.$$$", b"")
                held = self.hold(b.path("USERS.BBS"))
                start = time.monotonic()
                rc, _, err = b.run(*(args + ["--wait", "0.3"]))
                took = time.monotonic() - start
                held.close()
                self.assertEqual(rc, 1)
                self.assertIn("USERS.BBS is in use by another program (process %d)" % os.getpid(), err)
                self.assertGreaterEqual(took, 0.3)
                self.assertEqual(b.read("USERS.BBS"), users)

    def test_the_last_read_file_is_locked_with_the_flag_set(self):
        b = Bbs(users=3)
        held = self.hold(b.path("LASTREAD.BBS"))
        rc, _, err = b.run("delete", "1", "--wait", "0")
        held.close()
        self.assertEqual(rc, 1)
        self.assertIn("LASTREAD.BBS is in use by another program", err)

    def test_a_lock_let_go_in_time_lets_the_command_go_on(self):
        b = Bbs(users=3)
        holder = subprocess.Popen([sys.executable, "-c", (
            "import fcntl,sys,time\nf=open(sys.argv[1],'r+b')\nfcntl.lockf(f,fcntl.LOCK_EX)\n"
            "print('held',flush=True)\ntime.sleep(0.5)\n"), b.path("USERS.BBS")], stdout=subprocess.PIPE)
        holder.stdout.readline()
        rc, out, err = b.run("set", "0", "SecLevel=9", "--wait", "10")
        holder.wait()
        self.assertEqual(rc, 0, err)
        self.assertEqual(number(b.records()[0], "SecLevel"), 9)

    def test_a_command_under_way_is_waited_for_not_taken_for_one_cut_short(self):
        # A pack between its commit record and its end, an import between its
        # journal and its end, hold the whole-file locks while the record
        # stands: a command with --wait waits for them as for any holder.
        holder_code = ("import fcntl,os,sys,time\nf=open(sys.argv[1],'r+b')\nfcntl.lockf(f,fcntl.LOCK_EX)\n"
                       "open(sys.argv[2],'wb').write(b'under way')\nprint('held',flush=True)\n"
                       "time.sleep(0.4)\nos.remove(sys.argv[2])\n")
        for name in ("ZOLTPACK.$$$", "ZOLTADD.$$$"):
            # The holder keeps USERS.BBS open, which the pack refuses unless
            # told otherwise (--force): the wait is what is tested here.
            for args in (["set", "0", "SecLevel=9"], ["delete", "0"], ["add", "Name=Late Comer"],
                         ["pack", "--force"], ["import", "x.csv"], ["check", "--repair"]):
                with self.subTest(name=name, args=args):
                    b = Bbs(users=3)
                    if args[0] == "import":
                        with open(b.path("x.csv"), "w") as f:
                            f.write("Name\nSome One\n")
                        args = ["import", b.path("x.csv")]
                    holder = subprocess.Popen([sys.executable, "-c", holder_code, b.path("USERS.BBS"),
                                               b.path(name)], stdout=subprocess.PIPE)
                    holder.stdout.readline()
                    rc, _, err = b.run(*(args + ["--wait", "10"]))
                    holder.wait()
                    self.assertEqual(rc, 0, err)

    def test_packs_and_sets_started_together_take_turns(self):
        b = Bbs(users=300, seed=4)
        for n in range(3):
            # Each command holds the files open while it waits for its turn,
            # which a pack's look for other programs may see: --force, as
            # the turns are what is tested here.
            cmds = ([["pack", "--wait", "30", "--force"]] * 5
                    + [["set", "--all", "SecLevel=%d" % (n + 1), "--wait", "30"]] * 2)
            procs = [subprocess.Popen([ARGS.zoltadm, "-C", b.dir] + c, stdout=subprocess.PIPE,
                                      stderr=subprocess.PIPE) for c in cmds]
            for p in procs:
                _, err = p.communicate(timeout=120)
                # None takes another's commit record or journal for one cut
                # short. (A pack may still stop at its commit when a waiting
                # command opens the files under its lease: nothing changed.)
                self.assertNotIn("cut short", err.decode())
                if p.returncode != 0:
                    self.assertIn("during the pack: nothing was changed", err.decode())
            self.assertEqual(len(b.read("USERS.BBS")) // REC * LASTREAD, len(b.read("LASTREAD.BBS")))
            for name in ("ZOLTPACK.$$$", "USERS.$$$", "LASTREAD.$$$"):
                self.assertFalse(os.path.exists(b.path(name)))

    def test_an_import_killed_anywhere_is_all_or_none_and_keeps_a_board_user(self):
        rows = 3000
        csv_text = "Name,SecLevel\r\n" + "".join("Row User%d,%d\r\n" % (i, i % 100) for i in range(rows))
        caller = bytearray(REC)
        set_text(caller, "Name", b"New Caller")
        for delay in (0.0, 0.002, 0.005, 0.01, 0.02, 0.04, 0.08, 0.15):
            for board in (False, True):
                with self.subTest(delay=delay, board=board):
                    b = Bbs(users=4)
                    old_users, old_lastread = b.read("USERS.BBS"), b.read("LASTREAD.BBS")
                    with open(b.path("rows.csv"), "w", newline="") as f:
                        f.write(csv_text)
                    p = subprocess.Popen([ARGS.zoltadm, "-C", b.dir, "import", b.path("rows.csv")],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                    time.sleep(delay)
                    p.kill()
                    p.wait()
                    if board:
                        # The board appends a user of its own, as it does
                        # once the lock is free.
                        with open(b.path("USERS.BBS"), "ab") as f:
                            f.write(bytes(caller))
                        with open(b.path("LASTREAD.BBS"), "r+b") as f:
                            f.seek(len(b.read("USERS.BBS")) // REC * LASTREAD - LASTREAD)
                            f.write(bytes(LASTREAD))
                    before = (b.read("USERS.BBS"), b.read("LASTREAD.BBS"))
                    journal = os.path.exists(b.path("ZOLTADD.$$$"))
                    rc, out, err = b.run("check", "--repair")
                    users, lastread = b.read("USERS.BBS"), b.read("LASTREAD.BBS")
                    if board:
                        self.assertEqual(users[-REC:], bytes(caller), "New Caller is kept")
                    if journal and board and len(before[0]) > len(old_users) + REC:
                        # Rows of the import with the board's user after them:
                        # nothing proves which to take out, so none is.
                        self.assertEqual(rc, 1, out)
                        self.assertIn("ZOLTADD.$$$: left as it is", out)
                        self.assertEqual((users, lastread), before)
                        continue
                    body = users[:-REC] if board else users
                    self.assertIn(len(body), (len(old_users), len(old_users) + rows * REC), out + err)
                    self.assertEqual(body[:len(old_users)], old_users)
                    self.assertEqual(len(lastread), len(users) // REC * LASTREAD)
                    self.assertEqual(lastread[:len(old_lastread)], old_lastread)
                    self.assertFalse(os.path.exists(b.path("ZOLTADD.$$$")), out)

    def test_add_locks_only_the_new_records_bytes(self):
        b = Bbs(users=3)
        held = self.hold(b.path("USERS.BBS"), 0, REC)
        rc, _, err = b.run("add", "Name=New One", "--wait", "0")
        held.close()
        self.assertEqual(rc, 0, err)
        held = self.hold(b.path("USERS.BBS"), 4 * REC, REC)
        rc, _, err = b.run("add", "Name=Another", "--wait", "0.2")
        held.close()
        self.assertEqual(rc, 1)
        self.assertIn("USERS.BBS is in use by another program", err)
        self.assertEqual(len(b.records()), 4)


class OpenElsewhere(unittest.TestCase):
    """The pack beside a program that keeps a file open: refused, named, or
    forced; another zolt or zoltadm does not count."""

    def holder(self, program, path):
        # A shell whose own process holds the file open on descriptor 3 and
        # waits in a builtin (no child inherits it), under the program name
        # given: /proc names a process by its program's file.
        shell = os.path.join(tempfile.mkdtemp(prefix="holder-"), program)
        subprocess.run(["cp", "/bin/sh", shell], check=True)
        p = subprocess.Popen([shell, "-c", 'exec 3<"$1"; echo open; read x', "sh", path],
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.assertEqual(p.stdout.readline(), b"open\n")
        self.addCleanup(lambda: (p.stdin.close(), p.wait(), p.stdout.close()))
        return p

    def test_a_file_held_open_is_named_and_nothing_is_packed(self):
        for name in ("USERS.BBS", "LASTREAD.BBS"):
            with self.subTest(name=name):
                b = Bbs(users=8, seed=4)
                users, lastread = b.read("USERS.BBS"), b.read("LASTREAD.BBS")
                p = self.holder("board", b.path(name))
                rc, out, err = b.run("pack")
                self.assertEqual(rc, 1)
                self.assertIn("zoltadm: %s is open in another program (process %d, board): a pack now would"
                              " lose what it writes after the pack." % (name, p.pid), err)
                self.assertEqual(out, "")
                self.assertEqual((b.read("USERS.BBS"), b.read("LASTREAD.BBS")), (users, lastread))
                self.assertEqual(sorted(os.listdir(b.dir)), sorted(["USERS.BBS", "LASTREAD.BBS", "CONFIG.BBS"]
                                                                   + [f for f in os.listdir(b.dir) if f.endswith(".CFG")]))

    def test_force_packs_and_says_so(self):
        b = Bbs(users=8, seed=4)
        recs = b.records()
        kept = [r for r in recs if not r[119] & 1]
        p = self.holder("board", b.path("USERS.BBS"))
        rc, out, err = b.run("pack", "--force")
        self.assertEqual(rc, 0, err)
        self.assertIn("USERS.BBS is open in another program (process %d, board)" % p.pid, err)
        self.assertIn("Packing anyway: --force.", err)
        self.assertIn("Forced: another program had the files open.", out)
        self.assertEqual(b.records(), kept)

    @unittest.skipUnless(os.geteuid() == 0 and shutil.which("setpriv"),
                         "needs root to run zoltadm as another user (setpriv)")
    def test_where_nothing_can_tell_the_pack_says_so_and_goes_on(self):
        # As nobody over root's files: no lease (not the owner), and root's
        # processes hidden in /proc.
        b = Bbs(users=8, seed=4)
        kept = [r for r in b.records() if not r[119] & 1]
        os.chmod(b.dir, 0o777)
        for name in os.listdir(b.dir):
            os.chmod(b.path(name), 0o666)
        program = os.path.join(tempfile.mkdtemp(prefix="zoltadm-"), "zoltadm")
        self.addCleanup(shutil.rmtree, os.path.dirname(program))
        shutil.copy(ARGS.zoltadm, program)
        os.chmod(os.path.dirname(program), 0o755)
        r = subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", program,
                            "-C", b.dir, "pack"], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("zoltadm: Could not check whether another program has USERS.BBS open: the system grants"
                      " no lease on it", r.stderr)
        self.assertIn("Packing without that check.", r.stderr)
        self.assertEqual(b.records(), kept)

    def test_another_zolt_or_zoltadm_does_not_count(self):
        for program in ("zolt", "zoltadm"):
            with self.subTest(program=program):
                b = Bbs(users=8, seed=4)
                kept = [r for r in b.records() if not r[119] & 1]
                self.holder(program, b.path("USERS.BBS"))
                rc, out, err = b.run("pack")
                self.assertEqual(rc, 0, err)
                self.assertNotIn("open in another program", err)
                self.assertNotIn("Forced", out)
                self.assertEqual(b.records(), kept)


class ExitCodes(unittest.TestCase):
    def test_wrong_command_lines_give_2_naming_the_word(self):
        b = Bbs(users=2)
        for args, word in ((["frobnicate"], "'frobnicate'"), ([], "no command"), (["--bogus"], "'--bogus'"),
                           (["list", "--format", "xml"], "'xml'"), (["list", "--fields", "Name,Bogus"], "'Bogus'"),
                           (["list", "--where", "Name ~ x"], "found '~'"), (["set", "1"], "FIELD=VALUE"),
                           (["set", "SecLevel=1"], "--where"), (["set", "1", "SecLevel"], "'SecLevel'"),
                           (["delete"], "--where"), (["pack", "--now"], "'--now'"), (["show"], "record number"),
                           (["set", "1", "--wait", "soon", "SecLevel=1"], "'soon'"),
                           (["delete", "1", "2"], "'2'")):
            with self.subTest(args=args):
                rc, out, err = b.run(*args)
                self.assertEqual(rc, 2, err)
                self.assertIn(word, err)
                self.assertTrue(err.startswith("zoltadm: "))

    def test_failures_give_1_naming_the_file_and_the_reason(self):
        empty = tempfile.TemporaryDirectory(prefix="zoltadm-empty-")
        r = subprocess.run([ARGS.zoltadm, "-C", empty.name, "list"], capture_output=True, text=True, check=False)
        self.assertEqual(r.returncode, 1)
        self.assertIn("USERS.BBS: cannot be opened", r.stderr)
        r = subprocess.run([ARGS.zoltadm, "-C", "/nonexistent/bbs", "list"], capture_output=True, text=True,
                           check=False)
        self.assertEqual(r.returncode, 1)
        self.assertIn("/nonexistent/bbs: cannot change to it", r.stderr)
        b = Bbs(users=2)
        rc, _, err = b.run("set", "9", "SecLevel=1")
        self.assertEqual(rc, 1)
        self.assertIn("USERS.BBS: has no record 9", err)
        os.remove(b.path("CONFIG.BBS"))
        rc, _, err = b.run("pack")
        self.assertEqual(rc, 1)
        self.assertIn("CONFIG.BBS", err)

    def test_help_and_version(self):
        for args in (["--help"], ["list", "--help"], ["--version"]):
            r = subprocess.run([ARGS.zoltadm] + args, capture_output=True, text=True, check=False)
            self.assertEqual((r.returncode, r.stderr), (0, ""))
        r = subprocess.run([ARGS.zoltadm, "--help"], capture_output=True, text=True, check=False)
        for command in ("list", "show", "set", "delete", "undelete", "add", "import", "pack", "check"):
            self.assertIn("  " + command, r.stdout)

    def test_files_found_in_any_letter_case(self):
        b = Bbs(users=3)
        for name in ("USERS.BBS", "LASTREAD.BBS", "CONFIG.BBS"):
            os.rename(b.path(name), b.path(name.lower()))
        rc, out, err = b.run("set", "1", "SecLevel=4")
        self.assertEqual(rc, 0, err)
        rc, out, err = b.run("add", "Name=Lower Case")
        self.assertEqual(rc, 0, err)
        self.assertEqual(len(b.read("lastread.bbs")), 4 * LASTREAD)

    def test_where_refuses_a_value_its_field_cannot_hold(self):
        b = Bbs(users=12, seed=5)
        before = b.read("USERS.BBS")
        for command in (["delete"], ["set", "Credit=1"], ["list"]):
            for expr, value in (("SecLevel > 1O0", "1O0"), ("SecLevel < 1,000", "1,000"),
                                ('SecLevel <> ""', "''"), ("NoKill <> T", "'T'"), ("FlagA1 <> 2", "'2'"),
                                ("DateLastOn = 1-1-90", "'1-1-90'"), ("DateLastOn > 02-30-90", "'02-30-90'")):
                with self.subTest(command=command, expr=expr):
                    rc, out, err = b.run(*command, "--where", expr)
                    self.assertEqual((rc, out), (2, ""), err)
                    self.assertIn("--where: the value ", err)
                    self.assertIn(value, err)
        self.assertEqual(b.read("USERS.BBS"), before)
        # What the fields can hold still selects.
        for expr in ("SecLevel > 100", "NoKill <> y", "FlagA1 = 0", "DateLastOn $ -9", "DateLastOn < 12/31/99"):
            with self.subTest(expr=expr):
                rc, _, err = b.run("list", "--where", expr)
                self.assertEqual(rc, 0, err)

    def test_messages_carry_no_control_bytes_and_cut_long_values(self):
        b = Bbs(users=2)
        hostile = "\x1b]0;owned\x07\x1b[2J"
        cases = []
        with open(b.path("header.csv"), "w", encoding="utf-8", newline="") as f:
            f.write("Name," + hostile + "\r\nA,B\r\n")
        cases.append((["import", b.path("header.csv")], 1, "unknown field '\\x1B]0;owned\\x07\\x1B[2J'"))
        with open(b.path("cell.csv"), "w", encoding="utf-8", newline="") as f:
            f.write("Name,CityState\r\nAnn," + hostile + "\r\n")
        cases.append((["import", b.path("cell.csv")], 1, "CityState '\\x1B]0;owned\\x07\\x1B[2J'"))
        with open(b.path("big.csv"), "w", encoding="utf-8", newline="") as f:
            f.write("Name,SecLevel\r\nAnn," + "9" * (4 << 20) + "\r\n")
        cases.append((["import", b.path("big.csv")], 1, "SecLevel '" + "9" * 40 + "\u2026'"))
        cases.append((["show", hostile], 2, "'\\x1B]0;owned\\x07\\x1B[2J'"))
        cases.append((["list", "--where", "Name = " + hostile], 2, "\\x1B"))
        cases.append((["list", "--format", "x" * 5000], 2, "'" + "x" * 40 + "\u2026'"))
        cases.append((["set", "1", "SecLevel=" + "\u202e" + "1"], 2, "\\u202E1"))
        for args, code, shown in cases:
            with self.subTest(args=[a[:20] for a in args]):
                rc, _, err = b.run(*args)
                self.assertEqual(rc, code, err)
                self.assertIn(shown, err)
                self.assertFalse(any(ord(c) < 32 and c != "\n" or 0x7f <= ord(c) < 0xa0 for c in err), repr(err))
                self.assertLess(len(err), 400)

    def test_formulas_go_out_as_text_and_come_back_as_they_were(self):
        a = Bbs(users=6, seed=2)
        recs = a.records()
        # In the letter case the editor types a Name in, so that import keeps it.
        names = [b"=hyperlink(\"a\",\"b\")", b"@sum(1)", b"-=cool=-", b"+1", b"'=quoted", b"'plain"]
        for n, name in enumerate(names):
            set_text(recs[n], "Name", name)
        a.put_records(recs)
        rc, out, err = a.run("list", "--format", "csv", "--fields", "Name")
        self.assertEqual(rc, 0, err)
        got = [row[1] for row in list(csv.reader(io.StringIO(out)))[1:]]
        self.assertEqual(got, ["'=hyperlink(\"a\",\"b\")", "'@sum(1)", "'-=cool=-", "'+1", "''=quoted", "'plain"])
        rc, out, _ = a.run("list", "--format", "tsv", "--fields", "Name")
        self.assertEqual(out.splitlines()[2], "1\t'@sum(1)")
        rc, out, _ = a.run("list", "--format", "tsv", "--fields", "Name", "--raw")
        self.assertEqual([line.split("\t")[1] for line in out.splitlines()[1:]], [n.decode() for n in names])
        # An export imports again as it was; a raw one with import --raw.
        for raw in ([], ["--raw"]):
            with self.subTest(raw=raw):
                rc, out, _ = a.run("list", "--format", "csv", "--fields", "Name,CityState", *raw)
                b = Bbs(users=0)
                with open(b.path("all.csv"), "w", encoding="utf-8", newline="") as f:
                    f.write(out)
                rc, _, err = b.run("import", *raw, b.path("all.csv"))
                self.assertEqual(rc, 0, err)
                self.assertEqual([text(r, "Name") for r in b.records()], [text(r, "Name") for r in recs])

    def test_a_field_named_twice(self):
        b = Bbs(users=3)
        rc, out, err = b.run("list", "--format", "csv", "--fields", "Name,SecLevel,name")
        self.assertEqual(rc, 0, err)
        self.assertEqual(out.splitlines()[0], "Record,Name,SecLevel")
        users = b.read("USERS.BBS")
        for header in ("Name,CityState,Name", "Name,NAME", "Record,Name,Record"):
            with self.subTest(header=header):
                with open(b.path("twice.csv"), "w", encoding="utf-8", newline="") as f:
                    f.write(header + "\r\n" + ",".join(["Zed"] * len(header.split(","))) + "\r\n")
                rc, _, err = b.run("import", b.path("twice.csv"))
                self.assertEqual(rc, 1, err)
                self.assertIn("line 1: the column '" + header.split(",")[-1] + "' is named twice", err)
                self.assertEqual(b.read("USERS.BBS"), users)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--zoltadm", required=True)
    parser.add_argument("--mkbbs", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, warnings="ignore")
