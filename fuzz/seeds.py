#!/usr/bin/env python3
"""Writes the seed inputs of every fuzz target: fuzz/corpus/<target>/seed-*.

Each target gets a few inputs of its own that reach its main paths: valid
files, the edge sizes, and a damaged one. `make test` replays them (with
the regress-* inputs) through the targets' entry points, and run.sh starts
the fuzzers from them. Run it again after changing an input layout; the help reader's seeds are
compiled by the help compiler, whose path it takes:

    fuzz/seeds.py build/tools/hlpc
"""

import os
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def write(target, name, data):
    d = os.path.join(ROOT, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, "seed-" + name), "wb") as f:
        f.write(bytes(data))


def text(capacity, s):
    """A length-prefixed text field of the user record."""
    b = s.encode("latin-1")[:capacity]
    return bytes([len(b)]) + b + bytes(capacity - len(b))


def user_record(name, city="Philadelphia, Pa", date="12-31-89", sec=100, deleted=False):
    r = bytearray()
    r += text(35, name)
    r += text(25, city)
    r += text(15, "SECRET")
    r += text(12, "215-555-1212")
    r += text(12, "215-555-1313")
    r += text(5, "23:59")
    r += text(8, date)
    r += bytes([0x01 if deleted else 0x0C, 0xFF, 0x00, 0xA5, 0x5A])  # attributes, flags A-D
    r += bytes(158 - len(r))
    struct.pack_into("<H", r, 132, sec)  # SecLevel
    return bytes(r)


def condition(field, op, number, value, join):
    return bytes([field, op]) + struct.pack("<H", number) + value.encode("latin-1") + b"\0" + bytes([join])


# ZOLT.CFG and CONFIG.BBS are the same bytes: the settings' 56 bytes, and
# the last-read flag at byte 805.
def config(size, flag=None, fill=0):
    b = bytearray([fill]) * size
    if flag is not None and size > 805:
        b[805] = flag
    return bytes(b)


write("fuzz_config", "empty", b"")
write("fuzz_config", "settings-only", config(56, fill=1))
write("fuzz_config", "short-805", config(805, fill=0xFF))
write("fuzz_config", "flag-set-806", config(806, flag=1))
write("fuzz_config", "flag-clear-9711", config(9711, flag=0))
write("fuzz_config", "flag-set-9711", config(9711, flag=7, fill=3))

# One record, then conditions: field, operator, a number, a value, a join.
DATE, NAME, SEC = 6, 0, 13
write("fuzz_record", "date-window",
      user_record("Sysop", date="01-01-05")
      + condition(DATE, 4, 0, "12-31-99", 0) + condition(DATE, 0, 0, "-05", 1)
      + condition(NAME, 0, 0, "sys", 0))
write("fuzz_record", "numbers", user_record("Amy Scott", sec=65535)
      + condition(SEC, 2, 65535, "65535", 1) + condition(SEC, 3, 0, "0", 0))
write("fuzz_record", "deleted-accents", user_record("\x80\x87\x81 M\x9a", deleted=True)
      + condition(NAME, 0, 0, "\x87\x81", 0))
write("fuzz_record", "damaged", bytes([0xFF]) * 158 + bytes([0xF3, 0xFE, 0xFF, 0xFF]) + b"x" * 60)
write("fuzz_record", "short", user_record("Sysop")[:40])

# The mask's flags, mode, row, column, check answer; the mask; the start
# text; then keys (bytes of 128 and up are the extended editing keys).
def form(mask, start, keys, flags=0, mode=2, row=5, col=10, answer=0):
    return bytes([flags, mode, row, col, answer]) + mask + b"\0" + start + b"\0" + keys


write("fuzz_mask", "number", form(b"%%%%%", b"", b"99999\r"))
write("fuzz_mask", "date", form(b"<01>#</-><0123>#</->##", b"12-31-89", b"12-25-26\r", mode=1))
write("fuzz_mask", "phone", form(b"<0123456789N><0123456789o><0123456789n><-e >%%%<- >%%%%",
                                 b"None", bytes([0x81, 0x82]) + b"215-555-1212\t"))
write("fuzz_mask", "free-text-edits", form(b"*" * 35, b"Sysop", bytes(range(0x80, 0x94)) + b"Ada\x1b"))
write("fuzz_mask", "damaged-mask", form(b"<01#</<<>>%", b"\xff\xfe", b"1/0\r", flags=0xFF, mode=9))

# The terminal type (bit 7: not UTF-8), then reads: a control byte (the
# milliseconds since the last read, bit 7 a flush first), a length, bytes.
def reads(terminal, *chunks):
    out = bytearray([terminal])
    for ms, data in chunks:
        out += bytes([ms, len(data) - 1]) + data
    return bytes(out)


write("fuzz_keydecode", "keys-xterm", reads(1, (10, b"\x1b[21~"), (10, b"\x1bOP"), (100, b"\x1b"),
                                            (10, b"a\r\t"), (10, "\u00e9".encode())))
write("fuzz_keydecode", "mouse-tmux", reads(3, (5, b"\x1b[<0;10;5M"), (5, b"\x1b[<0;10;5m"),
                                            (5, b"\x1b[<2;80;25M")))
write("fuzz_keydecode", "paste-without-end", reads(1, (5, b"\x1b[200~ab\r"), (120, b"\x1b"),
                                                   (120, b"\x03")))
write("fuzz_keydecode", "latin1-linux", reads(0x82, (5, b"\xe9\xbd"), (5, b"\x1b[[A")))
write("fuzz_keydecode", "damaged", reads(0x7F, (0x80, b"\x1b[" + b"9" * 22), (0, b"\x1b[<;;M")))

# The terminal's capabilities byte, then commands (the low three bits):
# 0/1 a frame, 2 a run of cells, 3 a fill, 4 the cursor, 5 a cell, 6 a
# resize, 7 a cursor shape.
def cells(at, words):
    return bytes([2]) + struct.pack("<HB", at, len(words)) + b"".join(struct.pack("<H", w) for w in words)


write("fuzz_encoder", "colour-utf8", bytes([3 | 4]) + bytes([3]) + struct.pack("<H", 0x1FB0)
      + cells(80, [0x0741, 0x1F1B, 0x4FC9, 0x8E07]) + bytes([4, 3, 10, 0x67, 0]))
write("fuzz_encoder", "mono-acs-24-rows", bytes([0 | 8]) + bytes([6, 24, 80]) + cells(0, [0x70CD] * 20)
      + bytes([0, 6, 23, 80, 0]))
write("fuzz_encoder", "resize-small", bytes([2 | 4 | 16]) + cells(1999 - 3, [0x0758] * 3)
      + bytes([6, 5, 20, 1, 6, 40, 119, 1]))

# zoltadm's --where: a record, its number, the expression.
WHERE_RECORD = user_record("John Smith") + struct.pack("<H", 7)
for name, expr in (("and-or", "SecLevel >= 20 and Deleted = n or Name $ smith"),
                   ("record-quoted", 'Record < 10 and CityState = "Philadelphia, Pa"'),
                   ("date-window", "DateLastOn < 01-01-25 and NoKill = N"),
                   ("flags", "FlagA1 = 1 or FlagD8 <> 0 and Credit > 65535"),
                   ("unterminated", 'Name $ "smith'),
                   ("record-contains", "Record $ 3"),
                   ("empty", "")):
    write("fuzz_where", name, WHERE_RECORD + expr.encode("utf-8"))

# zoltadm's import: a byte for the format (1 TSV), the file's text: a full
# export's header and cells, a quoted CSV, a damaged one.
FULL_HEAD = "Record,Name,CityState,Attr7,Reserved,TextBytes\r\n"
write("fuzz_import", "csv-full-export", b"\0" + (FULL_HEAD + '0,Ann Lee,"Austin, Tx",1,01ff03800500077f,\r\n'
                                                 + "1,Bo,\"Say \"\"hi\"\"\",0,,00" + "00" * 118 + "\r\n").encode())
write("fuzz_import", "tsv-bom", b"\1\xef\xbb\xbfName\tSecLevel\r\nAnn Lee\t7\n\nBo Day\t\n")
write("fuzz_import", "csv-multiline", b'\0Name,CityState\n"Two\r\nlines",x\n,\n')
write("fuzz_import", "csv-damaged", b'\0Name\n"unterminated\n')
write("fuzz_import", "csv-text-after-quote", b'\0Name\n"a"b\n')

# The pack's commit record: the one the pack writes, the same with a byte
# changed (its checksum then fails), and records of other forms.
write("fuzz_packcommit", "as-written", b"\1")
write("fuzz_packcommit", "one-byte-changed", b"\1" + struct.pack("<HB", 40, 0x01))
write("fuzz_packcommit", "older-form", b"\0ZOLTPACK 2\r\nUSERS.$$$ USERS.BBS 316\r\nUSERS.BBS\r\n")
write("fuzz_packcommit", "no-checksum", b"\0ZOLTPACK 3\r\nUSERS.$$$ USERS.BBS 316\r\n"
      b"OLD USERS.BBS 474 1700000000.000000000 0123456789abcdef\r\n")
write("fuzz_packcommit", "empty", b"\0")

# The Add journal: the one the Add writes (0, 1 and 3 users before, the
# Add's record torn), the same with a byte changed, and one cut short.
for name, settings in (("as-written-empty", 1), ("as-written-one", 3), ("as-written-three-torn", 7 | 8)):
    write("fuzz_addjournal", name, bytes([settings]))
write("fuzz_addjournal", "one-byte-changed", bytes([3]) + struct.pack("<HB", 3, 0x80))
write("fuzz_addjournal", "cut-short", b"\2" + bytes(20))

# A small help file of two categories, two pages and links, compiled by the
# help compiler; the same cut short, and its header damaged.
HELP_SOURCE = """@title Seed help file
@categories 1-2
@topics 100
@category 1 First
FIRST  -  the first category

A line, and a link to the ^Second^ category,
and one to the ^Index^.
@page
The second page of the first category.
@category 2 Second
SECOND

^First^ again.
@category 100 Index
INDEX

^First^    ^Second^
"""



# The change journal ZOLT.JNL (core/journal.h): frames of a header, a
# change's beginning, its records, a pack's map and removed users, its end.
def jframe(kind, change_id, payload, high):
    head = b"ZJ" + kind.encode() + b"\0" + struct.pack("<II", len(payload), change_id) + payload
    return head + struct.pack("<III", zlib.crc32(head), high, 24 + len(payload))


def t16(s):
    b = s.encode("latin-1")
    return struct.pack("<H", len(b)) + b


def jbegin(change_id, kind, command):
    payload = struct.pack("<qIB", 1767225600, 4242, kind) + t16("zoltadm") + t16("sysop") + t16(command)
    return jframe("B", change_id, payload, change_id)


def jend(change_id, done=True):
    return jframe("D", change_id, bytes([1 if done else 2]) + t16(""), change_id)


SECLEVEL_UNIT = 16  # the thirteen numbers follow the texts, attribute and flags
journal = jframe("H", 0, struct.pack("<I", 1), 0)
journal += jbegin(1, 8, "set 2 SecLevel=20")
journal += jframe(
    "R", 1, struct.pack("<I", 1) + struct.pack("<I", 2) + bytes([3]) + b"Ann" + bytes([1, SECLEVEL_UNIT])
    + struct.pack("<HH", 10, 20), 1)
journal += jend(1)
pack = jbegin(2, 6, "pack")
pack += jframe("M", 2, struct.pack("<IIIII", 3, 2, 2, 0, 2), 2)
pack += jframe("P", 2, struct.pack("<I", 1) + struct.pack("<IB", 1, 1) + user_record("Gone User", deleted=True)
               + bytes(range(256)) + bytes(144), 2)
pack += jend(2)
undo = jbegin(3, 12, "undo 2")
undo += jframe("A", 3, struct.pack("<I", 1) + struct.pack("<IIIB", 2, 2, 1, 0) + user_record("Gone User"), 3)
undo += jend(3)
write("fuzz_journal", "empty", b"")
write("fuzz_journal", "set", journal)
write("fuzz_journal", "set-pack-undo", journal + pack + undo)
write("fuzz_journal", "torn-end", (journal + pack)[:-9])
damaged = bytearray(journal + pack + undo)
damaged[60] ^= 0x20
write("fuzz_journal", "damaged-middle", damaged)

if len(sys.argv) > 1:
    with tempfile.TemporaryDirectory() as tmp:
        source = os.path.join(tmp, "seed.txt")
        compiled = os.path.join(tmp, "seed.hlp")
        with open(source, "w") as f:
            f.write(HELP_SOURCE)
        subprocess.run([sys.argv[1], source, compiled], check=True)
        with open(compiled, "rb") as f:
            helpfile = f.read()
    write("fuzz_helpfile", "small", helpfile)
    write("fuzz_helpfile", "cut-short", helpfile[: len(helpfile) // 2])
    damaged = bytearray(helpfile)
    for i in range(0, min(24, len(damaged)), 3):
        damaged[i] ^= 0xFF
    write("fuzz_helpfile", "damaged-header", damaged)
    write("fuzz_helpfile", "empty", b"")
