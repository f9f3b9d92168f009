#!/usr/bin/env python3
"""The core's files include only what the core may: one another's headers,
the window library's status and heap header and its text utilities, the
platform's file services and glyph table, and the system's headers.

    check_includes.py SOURCE_DIR CORE_SOURCE...

Each core source counts with its header (core/x.cpp and core/x.h). Exits 1,
naming every include that breaks the rule."""

import os
import re
import sys

ALLOWED_OUTSIDE = {"lib/screen/libcore.h", "lib/input/txt.h", "lib/input/mask.h", "platform/files.h",
                   "platform/glyphs.h"}


def main():
    root = sys.argv[1]
    sources = [os.path.relpath(p, root) for p in sys.argv[2:]]
    if not sources:
        print("no core sources given")
        return 1
    files = []
    for s in sources:
        files.append(s)
        header = os.path.splitext(s)[0] + ".h"
        if os.path.exists(os.path.join(root, header)):
            files.append(header)
    # A header of the core's folder that has no source of its own (the lists'
    # scheme) is the core's too.
    folders = {os.path.dirname(s) for s in sources}
    for d in folders:
        for name in sorted(os.listdir(os.path.join(root, d))):
            h = os.path.join(d, name)
            if name.endswith(".h") and h not in files:
                files.append(h)
    allowed = ALLOWED_OUTSIDE | {f for f in files if f.endswith(".h")}
    bad = []
    for f in files:
        with open(os.path.join(root, f)) as text:
            for number, line in enumerate(text, 1):
                m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                if m and m.group(1) not in allowed:
                    bad.append("%s:%d: includes %s" % (f, number, m.group(1)))
    for b in bad:
        print(b)
    print("%d core files, %d includes outside the core's rule" % (len(files), len(bad)))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
