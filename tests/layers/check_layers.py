#!/usr/bin/env python3
"""Reads the #include lines of every source under src/, platform/ and engines/, resolves each to
the file it names and fails when a folder includes one of a higher layer.

    check_layers.py <source root>      checks the tree
    check_layers.py --self-test        checks that a small tree with an upward include fails
"""
import os
import re
import sys
import tempfile

# Lower numbers lie lower; a folder may include its own layer and the layers below it.
LAYERS = [
    ("src/common", 0),
    ("platform", 1),
    ("src/enginelink", 2),
    ("src/objects", 2),
    ("src/photoscene", 2),
    ("src/topology", 3),
    ("src/core", 3),
    ("src/io", 4),
    ("src/algorithm", 4),
    ("src/retopology", 4),
    ("src/graphics", 5),
    ("src/app", 6),
    ("src/tools/converter", 7),
    ("engines", 7),
]
CHECKED = ("src", "platform", "engines")
SOURCE_ENDINGS = (".h", ".hh", ".hpp", ".hxx", ".c", ".cc", ".cpp", ".cxx", ".inc", ".inl", ".ipp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
PUBLIC_DIR = re.compile(r'target_include_directories\(\s*\S+\s+PUBLIC\s+\$\{CMAKE_CURRENT_SOURCE_DIR\}\s*\)')


def layer_of(path):
    """(folder, rank) of a path relative to the root, or None outside the layered folders."""
    best = None
    for folder, rank in LAYERS:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best[0]):
                best = (folder, rank)
    return best


def include_roots(root):
    """The folders an include is looked up in after the including file's own: the source root's
    src/ and the root itself, then the folders libraries publish as their own."""
    roots = [os.path.join(root, "src"), root]
    for top in CHECKED:
        for folder, _, files in os.walk(os.path.join(root, top)):
            if "CMakeLists.txt" in files:
                with open(os.path.join(folder, "CMakeLists.txt"), encoding="utf-8", errors="replace") as f:
                    if PUBLIC_DIR.search(f.read()):
                        roots.append(folder)
    return roots


def resolve(root, including, name, roots):
    for base in [os.path.dirname(including)] + roots:
        candidate = os.path.normpath(os.path.join(base, name))
        if os.path.isfile(candidate) and candidate.startswith(root + os.sep):
            return os.path.relpath(candidate, root).replace(os.sep, "/")
    return None


def check(root):
    """The list of faults found under the root: upward includes and sources outside any layer."""
    root = os.path.abspath(root)
    roots = include_roots(root)
    faults = []
    for top in CHECKED:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for file in sorted(files):
                if not file.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.join(folder, file)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                own = layer_of(rel)
                if own is None:
                    faults.append(f"{rel}: its folder has no layer in check_layers.py")
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    lines = f.readlines()
                for number, line in enumerate(lines, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    target = resolve(root, path, match.group(2), roots)
                    if target is None:
                        continue  # a library's or a generated header
                    theirs = layer_of(target)
                    if theirs is None:
                        if target.startswith(("tests/", "bench/")):
                            faults.append(f"{rel}:{number}: includes {target}, a test's file")
                        continue
                    if theirs[1] > own[1]:
                        faults.append(f"{rel}:{number}: includes {target}: {own[0]} lies below {theirs[0]}")
    return faults


def self_test():
    def tree(files):
        folder = tempfile.TemporaryDirectory()
        for name, text in files.items():
            path = os.path.join(folder.name, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        return folder

    base = {
        "src/common/Types.h": "#pragma once\n",
        "src/objects/Model.h": '#include "common/Types.h"\n#include <vector>\n',
        "src/app/libappcore/Service.h": '#include "objects/Model.h"\n',
        "src/app/libviewkit/CMakeLists.txt": "target_include_directories(liblibviewkit PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})\n",
        "src/app/libviewkit/Canvas.h": '#include "app/libappcore/Service.h"\n',
        "platform/kvx/Scene.h": '#include "src/common/Types.h"\n',
        "engines/Engine.cpp": '#include "app/libappcore/Service.h"\n#include "Local.h"\n',
        "engines/Local.h": "#pragma once\n",
    }
    cases = [
        ("layered tree", {}, 0),
        ("object includes the application", {"src/objects/Model.cpp": '#include "app/libappcore/Service.h"\n'}, 1),
        ("foundation includes an engine by its path from the root",
         {"src/common/Types.cpp": '  #  include "engines/Local.h"\n'}, 1),
        ("relative path up", {"src/objects/Node.cpp": '#include "../app/libappcore/Service.h"\n'}, 1),
        ("a published folder's header by its bare name", {"src/graphics/View.cpp": '#include <Canvas.h>\n'}, 1),
        ("platform includes the data model", {"platform/kvx/Node.h": '#include "objects/Model.h"\n'}, 1),
        ("foundation includes a platform layer", {"src/common/Use.h": '#include "platform/kvx/Scene.h"\n'}, 1),
        ("a folder without a layer", {"src/newthing/A.h": "#pragma once\n"}, 1),
        ("a product includes a test's file", {"src/io/A.cpp": '#include "tests/Helper.h"\n', "tests/Helper.h": ""}, 1),
    ]
    failed = 0
    for name, extra, expected in cases:
        with tree({**base, **extra}) as folder:
            faults = check(folder)
        if len(faults) != expected:
            failed += 1
            print(f"FAIL {name}: expected {expected} fault(s), found {faults}")
        else:
            print(f"ok   {name}")
    return 1 if failed else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    faults = check(sys.argv[1])
    for fault in faults:
        print(fault)
    print(f"{len(faults)} upward include(s) or unplaced folder(s)" if faults else "layers in order")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
