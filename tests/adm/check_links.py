#!/usr/bin/env python3
"""zoltadm stands without the screen: its sources include only their own
headers, the core's, the window library's status, heap, text and mask
headers, the platform's file services and the glyph table; the binary
needs no curses or terminfo library, nor the web view's HTTP, TLS and
compression libraries (ldd), and holds none of the screen
library's routines, the keyboard's, the menus', the forms' or a host's (nm).
Neither zoltadm nor zolt holds anything of the file services' test modes
(fault injection, the read hook, the power loss: platform/filetest), which a
binary that links them (--test-modes-binary) shows the check can find.

    check_links.py --source SOURCE_DIR --binary ZOLTADM [--screen-binary ZOLT]
                   [--test-modes-binary TESTS]

Exits 1, naming every include, library and symbol that breaks the rule."""
import argparse
import glob
import os
import re
import subprocess
import sys

CORE = {"core/record.h", "core/filelock.h", "app/version.h", "core/userfile.h", "core/addjournal.h", "core/fieldcheck.h", "core/cfgfile.h",
        "core/critlist.h", "core/match.h", "core/assign.h", "core/nodelist.h",
        "core/rptline.h", "core/packengine.h", "core/opencheck.h", "core/journal.h", "core/jrnundo.h", "core/bbsfiles.h"}
OUTSIDE = {"lib/screen/libcore.h", "lib/input/txt.h", "lib/input/mask.h", "platform/files.h",
           "platform/glyphs.h", "platform/console.h"}
SYSTEM_REFUSED = re.compile(r"^(n?curses\w*|term|terminfo|termcap)\.h$")
LIBRARY_REFUSED = re.compile(r"curses|tinfo|termcap", re.I)
# The web view's HTTP library and what it loads (TLS, compression) belong to
# zoltadm-serve alone: in zoltadm they would cost every command its start.
WEB_REFUSED = re.compile(r"httplib|libssl|libcrypto|brotli|libz\.", re.I)
SYMBOL_REFUSED = re.compile(
    r"(?:^|[\s:])(?:(?:win|scr|kb|menu|form|pick|help|headless|term|enc|clr|cfg_attr|app)_\w+\(|"
    r"(?:setupterm|tigetstr|tigetnum|tputs|tparm|initscr|tgetent)\b)")

TEST_MODES = re.compile(
    r"\b(?:plat_file_inject_fault|plat_file_clear_faults|plat_file_on_read|plat_file_test_ops_install|"
    r"plat_power_\w+|PlatPowerLoss|PlatFileOp|counting_ops|counted_\w+)\b")


def includes(root):
    bad = []
    # adm/serve/ (the web view) too.
    for path in sorted(glob.glob(os.path.join(root, "adm", "**", "*.cpp"), recursive=True)
                       + glob.glob(os.path.join(root, "adm", "**", "*.h"), recursive=True)):
        rel = os.path.relpath(path, root)
        with open(path) as f:
            for number, line in enumerate(f, 1):
                local = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                system = re.match(r"\s*#\s*include\s+<([^>]+)>", line)
                if local:
                    name = local.group(1)
                    if not (name.startswith("adm/") or name in CORE or name in OUTSIDE):
                        bad.append("%s:%d: includes %s" % (rel, number, name))
                elif system and SYSTEM_REFUSED.match(os.path.basename(system.group(1))):
                    bad.append("%s:%d: includes <%s>" % (rel, number, system.group(1)))
    return bad


def libraries(binary):
    out = subprocess.run(["ldd", binary], capture_output=True, text=True, check=False).stdout
    return ["links %s" % line.strip() for line in out.splitlines() if LIBRARY_REFUSED.search(line.split("=>")[0])]


def web_libraries(binary):
    out = subprocess.run(["ldd", binary], capture_output=True, text=True, check=False).stdout
    return ["links %s" % line.strip() for line in out.splitlines() if WEB_REFUSED.search(line.split("=>")[0])]


def symbols(binary):
    out = subprocess.run(["nm", "-C", binary], capture_output=True, text=True, check=True).stdout
    return ["holds %s" % line.strip() for line in out.splitlines() if SYMBOL_REFUSED.search(line)]


def test_modes(binary):
    out = subprocess.run(["nm", "-C", binary], capture_output=True, text=True, check=True).stdout
    name = os.path.basename(binary)
    return ["%s holds the test mode %s" % (name, line.strip()) for line in out.splitlines() if TEST_MODES.search(line)]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--binary", required=True)
    # A binary that does link the screen side (zolt): the check must find it
    # out, or it proves nothing about zoltadm.
    parser.add_argument("--screen-binary")
    # A binary that does link the test modes (a test program), for the same
    # reason.
    parser.add_argument("--test-modes-binary")
    args = parser.parse_args()
    if args.screen_binary and not (libraries(args.screen_binary) and symbols(args.screen_binary)):
        print("the check finds nothing of the screen side in %s, which has it" % args.screen_binary)
        return 1
    if args.test_modes_binary and not test_modes(args.test_modes_binary):
        print("the check finds no test mode in %s, which has them" % args.test_modes_binary)
        return 1
    bad = includes(args.source) + libraries(args.binary) + web_libraries(args.binary) + symbols(args.binary)
    modes = test_modes(args.binary) + (test_modes(args.screen_binary) if args.screen_binary else [])
    for b in bad + modes:
        print(b)
    print("%d includes, libraries or symbols of the screen side in zoltadm" % len(bad))
    print("%d symbols of the file services' test modes in the programs" % len(modes))
    return 1 if bad or modes else 0


if __name__ == "__main__":
    sys.exit(main())
