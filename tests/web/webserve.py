"""What the web view's tests share: the programs under test named on the
command line, a BBS directory made by mkbbs with a few records written by
hand, a zoltadm serve started on it on a free loopback port and stopped
again, and plain HTTP requests to it."""
import argparse
import http.client
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

# The paths of zoltadm and mkbbs (ARGS.zoltadm, ARGS.mkbbs), set by main().
ARGS = None

REC = 158
NUMBERS = 124
TEXTS = {"Name": (0, 35), "CityState": (36, 25), "Password": (62, 15), "DateLastOn": (110, 8)}
NUMBER_FIELDS = ["Credit", "Pending", "TimesPosted", "HighMsgRead", "SecLevel", "NumTimesOn", "NumUploads",
                 "NumDownloads", "UploadK", "DownloadK", "TodayK", "ElapsedTime", "ScrnLen"]


def set_text(rec, field, value):
    """value: code page 437 bytes."""
    offset, capacity = TEXTS[field]
    assert len(value) <= capacity
    rec[offset] = len(value)
    rec[offset + 1:offset + 1 + capacity] = value.ljust(capacity, b" ")


def set_number(rec, field, value):
    at = NUMBERS + 2 * NUMBER_FIELDS.index(field)
    rec[at:at + 2] = value.to_bytes(2, "little")


class Bbs:
    def __init__(self, mkbbs, users=300, seed=7):
        self.tmp = tempfile.TemporaryDirectory(prefix="zoltweb-")
        self.dir = self.tmp.name
        subprocess.run([mkbbs, self.dir, "--users", str(users), "--seed", str(seed)], check=True,
                       capture_output=True)

    def path(self, name):
        return os.path.join(self.dir, name)

    def records(self):
        with open(self.path("USERS.BBS"), "rb") as f:
            data = f.read()
        return [bytearray(data[i:i + REC]) for i in range(0, len(data) - len(data) % REC, REC)]

    def put_records(self, records, name="USERS.BBS"):
        with open(self.path(name), "wb") as f:
            f.write(b"".join(bytes(r) for r in records))

    def snapshot(self):
        """Every file of the directory: its bytes and its modification time."""
        seen = {}
        for name in sorted(os.listdir(self.dir)):
            p = self.path(name)
            with open(p, "rb") as f:
                seen[name] = (f.read(), os.stat(p).st_mtime_ns)
        return seen


class Server:
    """zoltadm serve in the BBS directory, on the address given (a free
    port of 127.0.0.1 unless told)."""

    def __init__(self, zoltadm, directory, *args, listen="127.0.0.1:0"):
        self.proc = subprocess.Popen([zoltadm, "-C", directory, "serve", "--listen", listen, *args],
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        m = re.search(r"http://(\S+):(\d+)/", line)
        if not m:
            self.proc.kill()
            out, err = self.proc.communicate()
            raise AssertionError("serve did not start: %r %r %r" % (line, out, err))
        self.first_line = line
        self.host = m.group(1).strip("[]")
        self.port = int(m.group(2))
        self.url = "http://%s:%d" % (m.group(1), self.port)

    def request(self, path, method="GET", headers=None, body=None):
        """(status, headers as a dict of lower-case names, body bytes)."""
        conn = http.client.HTTPConnection(self.host, self.port, timeout=30)
        try:
            conn.request(method, path, body=body, headers=headers or {})
            r = conn.getresponse()
            data = r.read()
            return r.status, {k.lower(): v for k, v in r.getheaders()}, data
        finally:
            conn.close()

    def get(self, path, **kw):
        status, headers, data = self.request(path, **kw)
        return status, data.decode("utf-8")

    def stop(self, sig=signal.SIGTERM):
        """The exit status and what it printed."""
        if self.proc.poll() is None:
            self.proc.send_signal(sig)
        try:
            out, err = self.proc.communicate(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            out, err = self.proc.communicate()
            raise AssertionError("serve did not stop on signal %d" % sig)
        return self.proc.returncode, self.first_line + out, err

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.communicate()


def wait_for(predicate, seconds=10):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def main():
    """Runs the tests of the program started (__main__), with zoltadm's and
    mkbbs's paths from the command line in ARGS and the rest of it for
    unittest."""
    global ARGS
    parser = argparse.ArgumentParser()
    parser.add_argument("--zoltadm", required=True)
    parser.add_argument("--mkbbs", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(module="__main__", argv=[sys.argv[0]] + rest, verbosity=2)
