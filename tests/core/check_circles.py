#!/usr/bin/env python3
"""No include circles among the modules of app/, core/ and adm/: the layers
stay layers only while no module reaches, through the headers it includes,
back to itself.

    check_circles.py SOURCE_DIR
    check_circles.py --self-test

A module is a header with its source (app/reload.h and app/reload.cpp); it
depends on every module whose header either file includes. Exits 1 naming
each circle, module by module, with the include that closes each step.
--self-test runs the check on small trees of its own, one with a circle and
one without, and exits 1 unless it finds exactly the circle it planted."""

import os
import re
import sys
import tempfile

FOLDERS = ("app", "core", "adm")
INCLUDE = re.compile(r'\s*#\s*include\s+"([^"]+)\.h"')


def modules(root):
    """Each module's name (its path without the extension) and its files."""
    found = {}
    for top in FOLDERS:
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if name.endswith((".h", ".cpp")):
                    path = os.path.relpath(os.path.join(folder, name), root)
                    found.setdefault(os.path.splitext(path)[0], []).append(path)
    return found


def dependencies(root, found):
    """For each module, the modules it includes and where: {to: "file:line"}."""
    edges = {m: {} for m in found}
    for m, files in found.items():
        for f in files:
            with open(os.path.join(root, f), encoding="utf-8", errors="replace") as text:
                for number, line in enumerate(text, 1):
                    r = INCLUDE.match(line)
                    if r and r.group(1) in found and r.group(1) != m:
                        edges[m].setdefault(r.group(1), "%s:%d" % (f, number))
    return edges


def components(edges):
    """The strongly connected components of more than one module (Tarjan's
    algorithm, iterative so that no recursion limit is met)."""
    index, low, stack, on_stack, out = {}, {}, [], set(), []
    counter = 0
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            v, children = work[-1]
            advanced = False
            for w in children:
                if w not in index:
                    index[w] = low[w] = counter
                    counter += 1
                    stack.append(w)
                    on_stack.add(w)
                    work.append((w, iter(sorted(edges[w]))))
                    advanced = True
                    break
                if w in on_stack:
                    low[v] = min(low[v], index[w])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[v])
            if low[v] == index[v]:
                comp = []
                while True:
                    w = stack.pop()
                    on_stack.discard(w)
                    comp.append(w)
                    if w == v:
                        break
                if len(comp) > 1:
                    out.append(sorted(comp))
    return out


def one_circle(edges, comp):
    """A circle through the component's first module, as a list of modules
    (the first again at the end): a breadth-first search inside it."""
    members = set(comp)
    first = comp[0]
    came_from = {first: None}
    queue = [first]
    while queue:
        v = queue.pop(0)
        for w in sorted(edges[v]):
            if w not in members:
                continue
            if w == first:
                path = [v]
                while came_from[path[-1]] is not None:
                    path.append(came_from[path[-1]])
                return list(reversed(path)) + [first]
            if w not in came_from:
                came_from[w] = v
                queue.append(w)
    return [first]


def circles(root):
    found = modules(root)
    edges = dependencies(root, found)
    result = []
    for comp in components(edges):
        path = one_circle(edges, comp)
        steps = ["%s -> %s (%s)" % (a, b, edges[a][b]) for a, b in zip(path, path[1:])]
        result.append((comp, steps))
    return len(found), result


def check(root):
    count, found = circles(root)
    for comp, steps in found:
        print("include circle among %s:" % ", ".join(comp))
        for s in steps:
            print("    " + s)
    print("%d modules of %s, %d include circles" % (count, ", ".join(FOLDERS), len(found)))
    return 1 if found else 0


def self_test():
    def tree(files):
        root = tempfile.mkdtemp(prefix="circles.")
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as f:
                f.write(text)
        return root

    # A circle through a source only (the header stays clean), as the main
    # screen's once was, and a module below it that is no part of it.
    planted = tree({
        "app/a.h": '#pragma once\n#include "core/c.h"\n',
        "app/a.cpp": '#include "app/a.h"\n#include "app/b.h"\n',
        "app/b.h": '#pragma once\n',
        "app/b.cpp": '#include "app/b.h"\n#include "adm/d.h"\n',
        "adm/d.h": '#pragma once\n#include <string>\n',
        "adm/d.cpp": '#include "adm/d.h"\n#include "app/a.h"\n',
        "core/c.h": '#pragma once\n',
        "core/c.cpp": '#include "core/c.h"\n',
    })
    _, found = circles(planted)
    want = [(["adm/d", "app/a", "app/b"],
             ["adm/d -> app/a (adm/d.cpp:2)", "app/a -> app/b (app/a.cpp:2)", "app/b -> adm/d (app/b.cpp:2)"])]
    if found != want:
        print("planted circle: found %r, wanted %r" % (found, want))
        return 1
    # The same tree with the circle opened: nothing to report.
    clean = tree({
        "app/a.h": '#pragma once\n#include "core/c.h"\n',
        "app/a.cpp": '#include "app/a.h"\n#include "app/b.h"\n',
        "app/b.h": '#pragma once\n',
        "app/b.cpp": '#include "app/b.h"\n#include "adm/d.h"\n',
        "adm/d.h": '#pragma once\n',
        "adm/d.cpp": '#include "adm/d.h"\n#include "core/c.h"\n',
        "core/c.h": '#pragma once\n',
        "core/c.cpp": '#include "core/c.h"\n',
    })
    _, found = circles(clean)
    if found:
        print("a tree without a circle: found %r" % found)
        return 1
    print("the planted circle found, the clean tree passed")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    return check(sys.argv[1])


if __name__ == "__main__":
    sys.exit(main())
