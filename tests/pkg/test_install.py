#!/usr/bin/env python3
"""What `make install` puts in place (cmake --install of the build tree,
under DESTDIR, with the build's prefix and with another): the same files
as the Debian package, with the modes they need and the bytes of their
sources; and the version that the manual pages and the changelog name is
the project's.

    test_install.py --build DIR --source DIR --prefix P --version V
"""

import argparse
import os
import re
import stat
import subprocess
import sys
import tempfile
import unittest

ARGS = None



def zolt_files():
    """Path below the prefix: (the file it must equal, or None, and its mode)."""
    return {
        "bin/zolt": (os.path.join(ARGS.build, "zolt"), 0o755),
        "share/zolt/ZOLT.HLP": (os.path.join(ARGS.build, "ZOLT.HLP"), 0o644),
        "share/man/man1/zolt.1": (os.path.join(ARGS.source, "doc", "zolt.1"), 0o644),
        "share/doc/zolt/copyright": (os.path.join(ARGS.source, "pkg", "copyright"), 0o644),
        "share/doc/zolt/changelog": (os.path.join(ARGS.source, "pkg", "changelog"), 0o644),
    }


def zoltadm_files():
    return {
        "bin/zoltadm": (None, 0o755),
        "libexec/zolt/zoltadm-serve": (None, 0o755),
        "share/man/man1/zoltadm.1": (os.path.join(ARGS.source, "doc", "zoltadm.1"), 0o644),
        "share/bash-completion/completions/zoltadm":
            (os.path.join(ARGS.source, "doc", "zoltadm.bash-completion"), 0o644),
        "share/doc/zolt/examples/zoltadm-serve.service":
            (os.path.join(ARGS.source, "doc", "zoltadm-serve.service"), 0o644),
    }


def install(destdir, prefix=None):
    """Installs the build tree under destdir; returns {path below destdir: mode}."""
    cmd = ["cmake", "--install", ARGS.build] + (["--prefix", prefix] if prefix else [])
    r = subprocess.run(cmd, capture_output=True, text=True, env=dict(os.environ, DESTDIR=destdir))
    if r.returncode != 0:
        raise AssertionError("cmake --install failed:\n" + r.stdout + r.stderr)
    found = {}
    for folder, _, names in os.walk(destdir):
        for name in names:
            path = os.path.join(folder, name)
            found[os.path.relpath(path, destdir)] = stat.S_IMODE(os.lstat(path).st_mode)
    return found


class Install(unittest.TestCase):
    # The prefix given to cmake --install (None: the build's own).
    PREFIXES = (None, "/opt/zolt")

    def test_it_installs_the_packages_files_below_the_prefix(self):
        want = zolt_files()
        want.update(zoltadm_files())
        for prefix in self.PREFIXES:
            with self.subTest(prefix=prefix), tempfile.TemporaryDirectory(prefix="zolt-install-") as root:
                found = install(root, prefix)
                base = (prefix or ARGS.prefix).lstrip("/")
                self.assertEqual(sorted(found), sorted(os.path.join(base, p) for p in want))
                for path, (source, mode) in want.items():
                    installed = os.path.join(root, base, path)
                    self.assertEqual(found[os.path.join(base, path)], mode, path)
                    if source:
                        with open(installed, "rb") as a, open(source, "rb") as b:
                            self.assertEqual(a.read(), b.read(), path)

    def test_zoltadms_files_are_installed(self):
        with tempfile.TemporaryDirectory(prefix="zolt-install-") as root:
            found = install(root, "/usr")
        for path in zoltadm_files():
            self.assertIn(os.path.join("usr", path), found)


class Version(unittest.TestCase):
    """The version is the project's (CMakeLists.txt); what repeats it must
    agree."""

    def test_the_manual_pages_name_the_programs_version(self):
        pages = ["zolt.1", "zoltadm.1"]
        for page in pages:
            with self.subTest(page=page), open(os.path.join(ARGS.source, "doc", page)) as f:
                th = next(line for line in f if line.startswith(".TH "))
                self.assertRegex(th, r'"[^"]* %s"' % re.escape(ARGS.version))

    def test_the_changelogs_newest_entry_is_for_the_programs_version(self):
        r = subprocess.run(["dpkg-parsechangelog", "-l", os.path.join(ARGS.source, "pkg", "changelog"),
                            "-S", "Version"], capture_output=True, text=True, check=True)
        self.assertEqual(r.stdout.strip(), ARGS.version)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--prefix", required=True)
    parser.add_argument("--version", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
