#!/usr/bin/env python3
"""Nothing above platform/ includes a host header: the files of app/, core/,
adm/ and lib/ take of the system only the C++ standard library, whose
headers have no extension (<cstdio>, <string>), and reach everything else
through the platform layer. A header with an extension or a folder
(<unistd.h>, <sys/types.h>, <strings.h>) is the host's.

    check_host_headers.py SOURCE_DIR
    check_host_headers.py --self-test

adm/serve/, the web view, is the one folder left out: it is a server on
cpp-httplib and the system's sockets and threads, linked into zoltadm's
companion program zoltadm-serve alone. Two files of the change journal
still ask the system themselves for the user's name and the process's
number (core/journal.cpp: pwd.h and unistd.h, core/jrnundo.cpp: unistd.h)
and are left out by name until those calls stand in the platform layer;
a new host header anywhere else fails.

Exits 1 naming every such include. --self-test runs the check on a small
tree of its own and exits 1 unless it finds exactly the includes it planted."""

import os
import re
import sys
import tempfile

FOLDERS = ("app", "core", "adm", "lib")
LEFT_OUT = (os.path.join("adm", "serve"),)
LEFT_OUT_FILES = {os.path.join("core", "journal.cpp"): {"pwd.h", "unistd.h"},
                  os.path.join("core", "jrnundo.cpp"): {"unistd.h"}}
SYSTEM_INCLUDE = re.compile(r"\s*#\s*include\s+<([^>]+)>")


def host_includes(root):
    found = []
    count = 0
    for top in FOLDERS:
        for folder, _, names in sorted(os.walk(os.path.join(root, top))):
            if os.path.relpath(folder, root).startswith(LEFT_OUT):
                continue
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                count += 1
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as text:
                    for number, line in enumerate(text, 1):
                        m = SYSTEM_INCLUDE.match(line)
                        rel = os.path.relpath(path, root)
                        if m and m.group(1) in LEFT_OUT_FILES.get(rel, ()):
                            continue
                        if m and ("." in m.group(1) or "/" in m.group(1)):
                            found.append("%s:%d: includes <%s>" % (os.path.relpath(path, root), number, m.group(1)))
    return count, found


def self_test():
    root = tempfile.mkdtemp(prefix="hosthdr.")
    files = {
        "app/a.cpp": "#include <cstdio>\n#include <unistd.h>\n",
        "core/b.h": "#pragma once\n#include <string_view>\n#  include <sys/types.h>\n",
        "lib/c.cpp": '#include "platform/files.h"\n#include <vector>\n',
        "platform/d.cpp": "#include <fcntl.h>\n",  # the platform layer may
        "adm/serve/e.cpp": "#include <netinet/in.h>\n",  # the web view is left out
    }
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w") as f:
            f.write(text)
    _, found = host_includes(root)
    want = ["app/a.cpp:2: includes <unistd.h>", "core/b.h:3: includes <sys/types.h>"]
    if found != want:
        print("found %r, wanted %r" % (found, want))
        return 1
    print("the planted host headers found, the platform's and the web view's left alone")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    count, found = host_includes(sys.argv[1])
    for f in found:
        print(f)
    print("%d files of %s, %d host headers" % (count, ", ".join(FOLDERS), len(found)))
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
