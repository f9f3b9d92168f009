#!/usr/bin/env python3
"""The Debian package, built as `make deb` builds it (pkg/build-deb.sh, in a
release tree of its own under --work): its name and control file, its files
with their owners, modes and compression, lintian's verdict, and both
programs run from the package unpacked into an empty root.

    test_deb.py --source DIR --work DIR --version V [--jobs N]

"""

import argparse
import gzip
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402

ARGS = None
DEB = None  # the package's path, once setUpModule has built it

# What the package holds, by path below its root; zoltadm's files are
# counted only where the tree has zoltadm.
ZOLT_FILES = {
    "usr/bin/zolt": 0o755,
    "usr/share/zolt/ZOLT.HLP": 0o644,
    "usr/share/man/man1/zolt.1.gz": 0o644,
    "usr/share/doc/zolt/copyright": 0o644,
    "usr/share/doc/zolt/changelog.gz": 0o644,
}
ZOLTADM_FILES = {
    "usr/bin/zoltadm": 0o755,
    "usr/libexec/zolt/zoltadm-serve": 0o755,
    "usr/share/man/man1/zoltadm.1.gz": 0o644,
    "usr/share/bash-completion/completions/zoltadm": 0o644,
    "usr/share/doc/zolt/examples/zoltadm-serve.service": 0o644,
}

# The compressed files and the sources they must hold, uncompressed.
COMPRESSED = {
    "usr/share/man/man1/zolt.1.gz": "doc/zolt.1",
    "usr/share/man/man1/zoltadm.1.gz": "doc/zoltadm.1",
    "usr/share/doc/zolt/changelog.gz": "pkg/changelog",
}


def run(cmd, **kw):
    return subprocess.run(cmd, capture_output=True, text=True, check=False, **kw)


def expected_files():
    files = dict(ZOLT_FILES)
    files.update(ZOLTADM_FILES)
    return files


def setUpModule():
    global DEB
    tree = os.path.join(ARGS.work, "tree")
    out = os.path.join(ARGS.work, "out")
    shutil.rmtree(out, ignore_errors=True)
    script = os.path.join(ARGS.source, "pkg", "build-deb.sh")
    r = run([script, ARGS.source, tree, out, str(ARGS.jobs)])
    if r.returncode != 0:
        raise AssertionError("pkg/build-deb.sh failed:\n" + r.stdout[-4000:] + r.stderr[-4000:])
    DEB = r.stdout.strip().splitlines()[-1]


def members():
    """The package's data archive: {path without ./: TarInfo}, with the
    bytes of each file."""
    tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", DEB], capture_output=True, check=True).stdout
    found, data = {}, {}
    with tarfile.open(fileobj=io.BytesIO(tar)) as t:
        for m in t.getmembers():
            name = m.name[2:] if m.name.startswith("./") else m.name
            if not name or name == ".":
                continue
            found[name.rstrip("/")] = m
            if m.isfile():
                data[name] = t.extractfile(m).read()
    return found, data


class Package(unittest.TestCase):
    def setUp(self):
        self.members, self.data = members()

    def field(self, name):
        return run(["dpkg-deb", "-f", DEB, name]).stdout.strip()

    def test_its_name_has_the_programs_version_and_the_machines_architecture(self):
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        self.assertEqual(os.path.basename(DEB), "zolt_%s_%s.deb" % (ARGS.version, arch))
        self.assertEqual(os.path.dirname(DEB), os.path.join(ARGS.work, "out"))

    def test_the_control_file_has_every_field_a_package_needs(self):
        arch = run(["dpkg", "--print-architecture"]).stdout.strip()
        for name, want in (("Package", "zolt"), ("Version", ARGS.version), ("Architecture", arch),
                           ("Section", "comm"), ("Priority", "optional")):
            with self.subTest(field=name):
                self.assertEqual(self.field(name), want)
        self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^@<>\s]+@[^@<>\s]+\.[a-z]+>$")
        synopsis, *extended = self.field("Description").splitlines()
        self.assertTrue(synopsis and len(synopsis) <= 80, synopsis)
        self.assertGreaterEqual(len(extended), 2)

    def test_the_installed_size_is_what_its_files_take(self):
        files = sum((m.size + 1023) // 1024 for m in self.members.values() if m.isfile())
        entries = len(self.members)
        size = int(self.field("Installed-Size"))
        self.assertGreaterEqual(size, files)
        self.assertLessEqual(size, files + entries)

    def test_depends_names_the_package_of_every_library_the_programs_need(self):
        depends = {d.split()[0] for d in self.field("Depends").split(", ")}
        with tempfile.TemporaryDirectory() as d:
            for program in [p for p in self.data if p.startswith(("usr/bin/", "usr/libexec/zolt/"))]:
                path = os.path.join(d, os.path.basename(program))
                with open(path, "wb") as f:
                    f.write(self.data[program])
                dynamic = run(["readelf", "-d", path]).stdout
                needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]", dynamic)
                self.assertIn("libc.so.6", needed)
                for soname in needed:
                    owners = run(["dpkg", "-S", "*/" + soname]).stdout
                    names = {line.split(":")[0] for line in owners.splitlines()}
                    with self.subTest(program=program, library=soname):
                        self.assertTrue(names & depends, "%s comes from %s; Depends: %s"
                                        % (soname, sorted(names), sorted(depends)))

    def test_the_programs_link_the_cpp_runtime_as_shared_libraries(self):
        # No embedded copy of libstdc++ or libgcc: the distribution's, named
        # in Depends (the test above checks that dpkg-shlibdeps put them there).
        with tempfile.TemporaryDirectory() as d:
            for program in ("usr/bin/zolt", "usr/bin/zoltadm", "usr/libexec/zolt/zoltadm-serve"):
                path = os.path.join(d, os.path.basename(program))
                with open(path, "wb") as f:
                    f.write(self.data[program])
                dynamic = run(["readelf", "-d", path]).stdout
                needed = re.findall(r"\(NEEDED\)\s+Shared library: \[(.+)\]", dynamic)
                with self.subTest(program=program):
                    self.assertIn("libstdc++.so.6", needed)
                    self.assertIn("libgcc_s.so.1", needed)
        depends = {d.split()[0] for d in self.field("Depends").split(", ")}
        self.assertTrue({"libstdc++6", "libgcc-s1"} <= depends, depends)

    def test_it_holds_the_programs_help_manual_pages_and_docs(self):
        files = {n for n, m in self.members.items() if not m.isdir()}
        want = set(expected_files())
        self.assertTrue(want <= files, "missing: %s" % sorted(want - files))
        self.assertEqual(files - want, set(), "unexpected")

    def test_zoltadms_files_are_in_it(self):
        files = {n for n, m in self.members.items() if not m.isdir()}
        self.assertEqual(set(ZOLTADM_FILES) - files, set())

    def test_every_file_is_roots_with_the_mode_it_needs(self):
        want = dict(expected_files())
        for name, m in self.members.items():
            with self.subTest(path=name):
                self.assertEqual((m.uid, m.gid, m.uname, m.gname), (0, 0, "root", "root"))
                if m.isdir():
                    self.assertEqual(m.mode, 0o755)
                else:
                    self.assertTrue(m.isfile(), "not a plain file")
                    self.assertEqual(m.mode, want.get(name, 0o644))

    def test_the_programs_are_stripped(self):
        with tempfile.TemporaryDirectory() as d:
            for program in [p for p in self.data if p.startswith(("usr/bin/", "usr/libexec/zolt/"))]:
                path = os.path.join(d, "program")
                with open(path, "wb") as f:
                    f.write(self.data[program])
                sections = set(re.findall(r"\]\s+(\.\S+)", run(["readelf", "-S", "-W", path]).stdout))
                with self.subTest(program=program):
                    self.assertIn(".text", sections)
                    self.assertEqual(sections & {".symtab", ".strtab", ".comment", ".debug_info"}, set())

    def test_manual_pages_and_changelog_are_compressed_best_without_name_or_time(self):
        for name, source in COMPRESSED.items():
            if name not in self.data:
                self.assertIn(name, ZOLTADM_FILES)
                continue
            with self.subTest(path=name):
                raw = self.data[name]
                self.assertEqual(raw[:3], b"\x1f\x8b\x08")
                self.assertEqual(raw[3] & 0x08, 0, "an original name in the header")
                self.assertEqual(raw[4:8], b"\0\0\0\0", "a time in the header")
                self.assertEqual(raw[8], 2, "not compressed with -9")
                with open(os.path.join(ARGS.source, source), "rb") as f:
                    self.assertEqual(gzip.decompress(raw), f.read())

    def test_the_help_file_and_the_copyright_are_the_builds(self):
        for name, source in (("usr/share/zolt/ZOLT.HLP", os.path.join(ARGS.work, "tree", "ZOLT.HLP")),
                             ("usr/share/doc/zolt/copyright", os.path.join(ARGS.source, "pkg", "copyright"))):
            with self.subTest(path=name), open(source, "rb") as f:
                self.assertEqual(self.data[name], f.read())

    def test_the_copyright_is_in_the_machine_readable_format(self):
        text = self.data["usr/share/doc/zolt/copyright"].decode()
        header, *paragraphs = text.strip().split("\n\n")
        self.assertRegex(header, r"^Format: https://www\.debian\.org/doc/packaging-manuals/copyright-format/1\.0/")
        files = [p for p in paragraphs if p.startswith("Files:")]
        self.assertTrue(files, "no Files paragraph")
        for p in files:
            self.assertRegex(p, r"(?m)^Copyright: \S")
            self.assertRegex(p, r"(?m)^License: \S")

    def test_md5sums_cover_every_file(self):
        with tempfile.TemporaryDirectory() as d:
            subprocess.run(["dpkg-deb", "-e", DEB, d], check=True)
            with open(os.path.join(d, "md5sums")) as f:
                sums = dict(reversed(line.split(None, 1)) for line in f.read().splitlines())
        sums = {k.strip(): v for k, v in sums.items()}
        files = {n for n, m in self.members.items() if m.isfile()}
        self.assertEqual(set(sums), files)
        for name in files:
            self.assertEqual(sums[name], hashlib.md5(self.data[name]).hexdigest(), name)

    def test_lintian_reports_no_error(self):
        r = run(["lintian", "--info", "--pedantic", DEB])
        print("\nlintian %s:\n%s" % (os.path.basename(DEB), r.stdout or "(nothing)"))
        errors = [line for line in r.stdout.splitlines() if line.startswith("E: ")]
        self.assertEqual(errors, [])
        self.assertNotIn("error", r.stderr.lower(), r.stderr)

    def test_zolt_looks_in_usr_share_zolt_for_its_help(self):
        self.assertIn(b"/usr/share/zolt\0", self.data["usr/bin/zolt"])


class Unpacked(harness.TerminalTest):
    """The package unpacked by dpkg-deb -x into an empty root elsewhere."""

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory(prefix="zolt-deb-")
        self.addCleanup(self.tmp.cleanup)
        self.root = os.path.join(self.tmp.name, "root")
        os.mkdir(self.root)
        subprocess.run(["dpkg-deb", "-x", DEB, self.root], check=True)
        self.bbs = os.path.join(self.tmp.name, "bbs")
        mkbbs = os.path.join(ARGS.work, "tree", "tools", "mkbbs")
        subprocess.run([mkbbs, self.bbs, "--users", "3"], check=True, capture_output=True)

    def program(self, name):
        return os.path.join(self.root, "usr", "bin", name)

    def test_zolt_runs_and_gives_its_syntax_for_a_wrong_switch(self):
        env = dict(os.environ, TERM="tmux-256color", LANG="C.UTF-8")
        out, code = harness.run_in_pty([self.program("zolt"), "-x"], env, self.bbs)
        self.assertEqual(code, 1)
        self.assertIn("Syntax:  ZOLT [-switches]", out.decode())

    def help_screen(self):
        self.open_session([self.program("zolt")], {"TERM": "tmux-256color", "LANG": "C.UTF-8"}, self.bbs)
        self.s.wait_for_text("ZOLT " + ARGS.version)
        self.s.send_keys("F1")
        return self.s.wait_for_text("Press [Esc] to quit Help")

    def test_zolt_finds_the_help_file_of_its_own_tree(self):
        # The main bar starts on Add: its help text, from the help source.
        with open(os.path.join(ARGS.source, "help", "zolt.hlp.txt"), encoding="cp437") as f:
            source = f.read()
        first = re.search(r"^@category 50 Add\n(.+)$", source, re.M).group(1)
        self.assertFalse(os.path.exists(os.path.join(self.bbs, "ZOLT.HLP")))
        lines = self.help_screen()
        self.assertTrue(any(first in line for line in lines), "\n".join(lines))
        self.assertFalse(any("Help file not found" in line for line in lines))

    def test_zolt_without_the_help_file_in_its_tree_says_so(self):
        # The other side of the case above: what found the help there was
        # the tree's own file.
        if os.path.exists("/usr/share/zolt/ZOLT.HLP"):
            self.skipTest("this machine has /usr/share/zolt/ZOLT.HLP installed")
        os.remove(os.path.join(self.root, "usr", "share", "zolt", "ZOLT.HLP"))
        self.assertTrue(any("Help file not found" in line for line in self.help_screen()))

    def test_zoltadm_gives_its_version(self):
        r = run([self.program("zoltadm"), "--version"], cwd=self.bbs)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn(ARGS.version, r.stdout)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--jobs", type=int, default=4)
    ARGS, rest = parser.parse_known_args()
    ARGS.source = os.path.abspath(ARGS.source)
    ARGS.work = os.path.abspath(ARGS.work)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
