#!/usr/bin/env python3
"""Checks that ARCHITECTURE.md names only what exists.

    check_architecture.py <source root> <links file>
        every path it names exists (a * matches as in a shell), every target in its tables'
        "Target" columns is one the build defines (layers/links.txt), and every function or
        class it names in backticks occurs in a file it names in the same section (or in a
        folder it names there)
    check_architecture.py --self-test
        checks that a page naming a missing path, target or function fails
"""
import glob
import os
import re
import sys
import tempfile

CODE = re.compile(r"`([^`]+)`")
IDENTIFIER = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*(::[A-Za-z_~][A-Za-z0-9_]*)*$")
# Names in backticks that are no code of ours: programs, formats and words of the page.
NOT_CODE = {"colmap", "tex.obj"}
SOURCES = (".h", ".cpp", ".inc", ".py", ".txt", ".cmake")


def sections(text):
    """(heading, lines) for each part of the page under a ## heading."""
    parts, heading, lines = [], "", []
    for line in text.splitlines():
        if line.startswith("## "):
            parts.append((heading, lines))
            heading, lines = line[3:].strip(), []
        else:
            lines.append(line)
    parts.append((heading, lines))
    return parts


def table_targets(lines):
    """The names in backticks in the "Target" column of the tables among the lines."""
    names, column = [], None
    for line in lines:
        if not line.startswith("|"):
            column = None
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")]
        if column is None:
            column = cells.index("Target") if "Target" in cells else -1
            continue
        if column < 0 or column >= len(cells) or set(cells[column]) <= set("-: "):
            continue
        names += CODE.findall(cells[column])
    return names


def check(root, links_file):
    root = os.path.abspath(root)
    with open(os.path.join(root, "ARCHITECTURE.md"), encoding="utf-8") as f:
        text = f.read()
    targets = set()
    with open(links_file, encoding="utf-8") as f:
        for line in f:
            if line.strip():
                targets.add(line.split("\t", 1)[0])
    faults = []
    for heading, lines in sections(text):
        names = [n for line in lines for n in CODE.findall(line)]
        files = []
        for name in names:
            if "/" in name:
                matches = glob.glob(os.path.join(root, name))
                if not matches:
                    faults.append(f"{heading or 'top'}: {name} does not exist")
                for match in matches:
                    if os.path.isfile(match):
                        files.append(match)
                    for folder, _, names_there in os.walk(match):
                        files += [os.path.join(folder, n) for n in names_there if n.endswith(SOURCES)]
        tabled = table_targets(lines)
        for name in tabled:
            if name not in targets:
                faults.append(f"{heading}: {name} is no target of the build")
        # A name may be a folder's or a file's own that the section names.
        named = {os.path.basename(n.rstrip("/")) for n in names if "/" in n}
        sources = []
        for path in files:
            with open(path, encoding="utf-8", errors="replace") as f:
                sources.append(f.read())
        for name in names:
            if "/" in name or name in targets or name in tabled or name in named or name in NOT_CODE \
                    or not IDENTIFIER.match(name):
                continue
            pattern = re.compile(r"(?<![A-Za-z0-9_])" + re.escape(name) + r"(?![A-Za-z0-9_])")
            if files and not any(pattern.search(source) for source in sources):
                faults.append(f"{heading}: {name} occurs in none of the files the section names")
    return faults


def self_test():
    cases = [
        ("a page that holds", "", 0),
        ("a missing path", "## Flows\n1. `src/a/Gone.cpp` `Gone`.\n", 1),
        ("a target the build lacks", "## Layers\n| Folder | Target |\n|---|---|\n| `src/a` | `libgone` |\n", 1),
        ("a function that is not where the page says", "## Flows\n1. `src/a/A.cpp` `B::c`.\n", 1),
    ]
    page = ("## Layers\n| Folder | Target |\n|---|---|\n| `src/a` | `liba` |\n"
            "## Flows\n1. `src/a/A.cpp` `A::run` calls `helper`.\n")
    failed = 0
    for name, extra, expected in cases:
        with tempfile.TemporaryDirectory() as folder:
            os.makedirs(os.path.join(folder, "src/a"))
            with open(os.path.join(folder, "src/a/A.cpp"), "w") as f:
                f.write("void helper() {}\nvoid A::run() { helper(); }\n")
            with open(os.path.join(folder, "ARCHITECTURE.md"), "w") as f:
                f.write(page + extra)
            with open(os.path.join(folder, "links.txt"), "w") as f:
                f.write("liba\tSHARED_LIBRARY\tsrc/a\t\n")
            faults = check(folder, os.path.join(folder, "links.txt"))
        if len(faults) != expected:
            failed += 1
            print(f"FAIL {name}: expected {expected} fault(s), found {faults}")
        else:
            print(f"ok   {name}")
    return 1 if failed else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 3:
        print(__doc__)
        return 2
    faults = check(sys.argv[1], sys.argv[2])
    for fault in faults:
        print(fault)
    print(f"{len(faults)} fault(s) in ARCHITECTURE.md" if faults else "ARCHITECTURE.md names what exists")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
