#!/usr/bin/env python3
"""Holds the tree against the project's table of which target may link which.

    check_layers.py <source root> [<links file>]
        checks every #include under src/, platform/ and engines/, and, given the build's table
        of links (written by the build as layers/links.txt), every product target's links
    check_layers.py --self-test
        checks that small trees and link tables with each kind of fault fail

An include is allowed within its own target, and into a target its own target may link,
directly or through the targets it links. Within the graphics system the folders have tiers of
their own: the core (system, io) never includes the tools.
"""
import os
import re
import sys
import tempfile

FOUNDATION = ["libQvrlZvCommon", "libQvrlZvImageIO"]

# The product targets and the targets each may link. The shared libraries, plug-ins and
# programs are the system's deliverables; the rest are the platform layers standing in for the
# outside platform (they use only the foundation) and the parts that a deliverable or the
# engine programs take in whole (static and object libraries).
LINKS = {
    # Foundation.
    "libQvrlZvCommon": [],
    "libQvrlZvImageIO": ["libQvrlZvCommon"],
    "liblibcliptools": ["liblibmeshmodel"] + FOUNDATION,
    # Platform layers.
    "kvx": [],
    "kvx_devices": ["kvx"] + FOUNDATION,
    "kvx_graphics": ["kvx", "kvx_devices"] + FOUNDATION,
    "torvel": FOUNDATION,
    "kxgeom": [],
    "pkz": ["pkz_reader"] + FOUNDATION,
    "pkz_reader": [],
    "wbx": ["pkz"] + FOUNDATION,
    "libDRAVIK": ["kvx"] + FOUNDATION,
    "spacemouse": ["kvx", "libDRAVIK"] + FOUNDATION,
    "QvWebServices": FOUNDATION,
    "Kobalink": FOUNDATION,
    # Mesh platform.
    "liblibmeshmodel": ["kvx"] + FOUNDATION,
    "liblibkernelsvc": ["liblibmeshmodel"] + FOUNDATION,
    "libenginelink": FOUNDATION,
    # The photo-scene format of the application services, on its own so that the engine
    # programs and the mesh files read it without them.
    "liblibphotoscene": FOUNDATION,
    "topology_plyheader": [],
    "liblibmeshweave": ["liblibmeshmodel", "torvel", "pkz", "topology_plyheader"] + FOUNDATION,
    "liblibmeshfiles": ["liblibmeshweave", "liblibmeshmodel", "liblibphotoscene", "pkz", "wbx"] + FOUNDATION,
    "liblibmeshops": ["liblibmeshmodel", "liblibkernelsvc", "liblibmeshweave", "torvel"] + FOUNDATION,
    "libQuadrix": ["kxgeom"],
    # Graphics system.
    "liblibscenenodes": ["liblibmeshfiles", "liblibmeshmodel", "kvx", "kvx_devices", "kvx_graphics"] + FOUNDATION,
    "tgs_navigation": ["kvx", "libDRAVIK"] + FOUNDATION,
    "liblibtgs": ["libQuadrix", "liblibmeshops", "liblibkernelsvc", "liblibcliptools", "liblibscenenodes",
                  "liblibmeshfiles", "liblibmeshweave", "liblibmeshmodel", "kvx", "kvx_devices", "kvx_graphics",
                  "libDRAVIK", "spacemouse", "torvel", "tgs_navigation"] + FOUNDATION,
    # Application.
    "liblibuiresources": [],
    "liblibbasicutil": ["liblibmeshmodel", "liblibuiresources"] + FOUNDATION,
    "liblibmanipkit": ["liblibtgs", "liblibbasicutil", "liblibscenenodes", "liblibuiresources",
                       "liblibmeshmodel"] + FOUNDATION,
    "liblibuiframe": ["liblibuiresources"] + FOUNDATION,
    "liblibappcore": ["liblibbasicutil", "liblibmeshmodel", "liblibkernelsvc", "liblibuiresources",
                      "liblibphotoscene", "QvWebServices", "Kobalink"] + FOUNDATION,
    "rcc_object_viewkit": [],
    "liblibviewkit": ["liblibuiframe", "liblibappcore", "liblibmanipkit", "liblibtgs", "liblibbasicutil",
                      "liblibuiresources", "liblibscenenodes", "liblibmeshfiles", "liblibmeshmodel",
                      "rcc_object_viewkit"] + FOUNDATION,
    "liblibhomespace": ["liblibappcore", "liblibviewkit", "liblibuiframe", "liblibtgs", "liblibbasicutil",
                        "liblibuiresources", "liblibkernelsvc", "liblibscenenodes", "liblibmeshfiles",
                        "liblibmeshmodel"] + FOUNDATION,
    "liblibcreatespace": ["liblibhomespace", "liblibappcore", "liblibviewkit", "liblibuiframe",
                          "liblibbasicutil", "liblibuiresources", "liblibkernelsvc", "liblibmeshmodel",
                          "liblibphotoscene", "libenginelink"] + FOUNDATION,
    "liblibeditspace": ["liblibappcore", "liblibuiframe", "liblibviewkit", "liblibmanipkit", "liblibtgs",
                        "liblibbasicutil", "liblibuiresources", "liblibkernelsvc", "liblibscenenodes",
                        "liblibmeshmodel"] + FOUNDATION,
    "liblibprintspace": ["liblibeditspace", "liblibappcore", "liblibuiframe", "liblibviewkit", "liblibmanipkit",
                         "liblibtgs", "liblibkernelsvc", "liblibbasicutil", "liblibuiresources",
                         "liblibscenenodes", "liblibmeshfiles", "liblibmeshmodel"] + FOUNDATION,
    "liblibsharespace": ["liblibappcore", "liblibbasicutil", "liblibuiresources", "liblibviewkit",
                         "liblibmeshmodel"] + FOUNDATION,
    # Programs: the converter, the host of the window, the engine programs.
    "zvmconverter_core": ["liblibmeshops", "liblibmeshfiles", "liblibmeshweave", "liblibmeshmodel",
                          "liblibphotoscene"] + FOUNDATION,
    "ZVMConverter": ["zvmconverter_core", "liblibmeshops", "liblibmeshfiles", "liblibmeshweave", "liblibmeshmodel",
                     "liblibphotoscene"] + FOUNDATION,
    "veskarohost": ["liblibviewkit", "liblibappcore", "liblibuiframe", "liblibtgs", "liblibbasicutil",
                    "liblibuiresources", "liblibkernelsvc"] + FOUNDATION,
    "veskaro": ["veskarohost"],
    "localengines_log": [],
    "localengines_common": ["localengines_log", "libenginelink", "liblibphotoscene"] + FOUNDATION,
    "localengines_surface": ["localengines_log", "topology_plyheader"],
    "localengines_texture": ["localengines_surface", "liblibmeshops", "liblibmeshweave", "liblibmeshmodel", "torvel"],
    "localengine_tessarak": ["localengines_common"],
    "localengine_plintrabatch": ["localengines_common"],
    "localengine_zvengine": ["localengines_common", "localengines_texture"],
}

# Programs the build runs to make a target's files; they link nothing of the system.
BUILD_TOOLS = {"renderpictures"}

# The folders of the sources and the targets built from them; a folder not named lies in the
# nearest folder above it that is.
FOLDERS = {
    "src/common": ["libQvrlZvCommon"],
    "src/common/imageio": ["libQvrlZvImageIO"],
    "src/common/cliptools": ["liblibcliptools"],
    "platform/kvx": ["kvx"],
    "platform/kvx/devices": ["kvx_devices"],
    "platform/kvx/graphics": ["kvx_graphics"],
    "platform/torvel": ["torvel"],
    "platform/kxgeom": ["kxgeom"],
    "platform/pkz": ["pkz", "pkz_reader"],
    "platform/wbx": ["wbx"],
    "platform/dravik": ["libDRAVIK"],
    "platform/spacemouse": ["spacemouse"],
    "platform/webservices": ["QvWebServices"],
    "platform/kobaweb": ["Kobalink"],
    "src/objects": ["liblibmeshmodel"],
    "src/core": ["liblibkernelsvc"],
    "src/enginelink": ["libenginelink"],
    "src/photoscene": ["liblibphotoscene"],
    "src/topology": ["liblibmeshweave", "topology_plyheader"],
    "src/io": ["liblibmeshfiles"],
    "src/algorithm": ["liblibmeshops"],
    "src/retopology": ["libQuadrix"],
    "src/graphics/objects": ["liblibscenenodes"],
    "src/graphics/system": ["liblibtgs", "tgs_navigation"],
    "src/graphics/io": ["liblibtgs"],
    "src/graphics/tools": ["liblibtgs"],
    "src/graphics/tools/selection": ["liblibtgs"],
    "src/app/libuiresources": ["liblibuiresources"],
    "src/app/libbasicutil": ["liblibbasicutil"],
    "src/app/libmanipkit": ["liblibmanipkit"],
    "src/app/libuiframe": ["liblibuiframe"],
    "src/app/libappcore": ["liblibappcore"],
    "src/app/libviewkit": ["liblibviewkit", "rcc_object_viewkit"],
    "src/app/libhomespace": ["liblibhomespace"],
    "src/app/libcreatespace": ["liblibcreatespace"],
    "src/app/libeditspace": ["liblibeditspace"],
    "src/app/libprintspace": ["liblibprintspace"],
    "src/app/libsharespace": ["liblibsharespace"],
    "src/app/host": ["veskarohost", "veskaro"],
    "src/tools/converter": ["ZVMConverter", "zvmconverter_core"],
    "engines": ["localengines_log", "localengines_common", "localengines_surface", "localengines_texture", "localengine_tessarak",
                "localengine_plintrabatch", "localengine_zvengine"],
}

# Folders of one target, in tiers: a folder includes only its own tier and those below.
TIERS = {
    "src/graphics/system": 0,
    "src/graphics/io": 0,
    "src/graphics/tools": 1,
    "src/graphics/tools/selection": 1,
}

CHECKED = ("src", "platform", "engines")
SOURCE_ENDINGS = (".h", ".hh", ".hpp", ".hxx", ".c", ".cc", ".cpp", ".cxx", ".inc", ".inl", ".ipp")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
PUBLIC_DIR = re.compile(r'target_include_directories\(\s*\S+\s+PUBLIC\s+\$\{CMAKE_CURRENT_SOURCE_DIR\}\s*\)')


def reach(links):
    """Each target's own name and every target it links, directly or through others."""
    reached = {}

    def walk(target, trail):
        if target in reached:
            return reached[target]
        found = {target}
        for linked in links.get(target, []):
            if linked not in trail:
                found |= walk(linked, trail | {target})
        reached[target] = found
        return found

    for target in links:
        walk(target, frozenset())
    return reached


def folder_of(path, folders):
    """The nearest named folder at or above a path relative to the root, or None."""
    best = None
    for folder in folders:
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best):
                best = folder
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


def include_fault(own, theirs, reached, folders=FOLDERS, tiers=TIERS):
    """Why a file of folder own may not include one of folder theirs, or None."""
    if own == theirs:
        return None
    mine = set(folders[own])
    if mine & set(folders[theirs]):
        if own in tiers and theirs in tiers and tiers[theirs] > tiers[own]:
            return f"{own} lies below {theirs}"
        return None
    allowed = set().union(*(reached.get(target, {target}) for target in mine))
    if allowed & set(folders[theirs]):
        return None
    return f"{' / '.join(sorted(mine))} does not link {' / '.join(sorted(folders[theirs]))}"


def check(root, folders=FOLDERS, links=LINKS, tiers=TIERS):
    """The faults found in the includes under the root."""
    root = os.path.abspath(root)
    roots = include_roots(root)
    reached = reach(links)
    faults = []
    for top in CHECKED:
        for folder, dirs, files in os.walk(os.path.join(root, top)):
            dirs.sort()
            for file in sorted(files):
                if not file.endswith(SOURCE_ENDINGS):
                    continue
                path = os.path.join(folder, file)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                own = folder_of(rel, folders)
                if own is None:
                    faults.append(f"{rel}: its folder has no target in check_layers.py")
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
                    theirs = folder_of(target, folders)
                    if theirs is None:
                        if target.startswith(("tests/", "bench/")):
                            faults.append(f"{rel}:{number}: includes {target}, a test's file")
                        continue
                    why = include_fault(own, theirs, reached, folders, tiers)
                    if why:
                        faults.append(f"{rel}:{number}: includes {target}: {why}")
    return faults


def read_links(path):
    """The build's table: target -> (folder, [targets it links that the build defines])."""
    table = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split("\t")
            if len(fields) != 4:
                continue
            name, _, folder, linked = fields
            table[name] = (folder, [x for x in linked.split(";") if x])
    return table


def check_links(built, links=LINKS, folders=FOLDERS):
    """The faults of the build's links against the table: a target the table does not name, a
    link it does not give, a target built in a folder that is not its own."""
    faults = []
    for name, (folder, linked) in sorted(built.items()):
        if name in BUILD_TOOLS:
            continue
        if name not in links:
            faults.append(f"{name} ({folder}): a target the table of links does not name")
            continue
        # Defined in its own folder, or in one above it that builds it from its sub-folders.
        own = [f for f in folders if name in folders[f]]
        if not any(f == folder or f.startswith(folder + "/") for f in own):
            faults.append(f"{name}: built in {folder}, which the table of folders does not give it")
        for other in linked:
            if other in built and other not in links[name]:
                faults.append(f"{name} links {other}, which the table does not give it")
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

    folders = {
        "src/common": ["common"],
        "platform/kvx": ["kvx"],
        "src/objects": ["model"],
        "src/io": ["files"],
        "src/algorithm": ["ops"],
        "src/graphics/system": ["tgs"],
        "src/graphics/tools": ["tgs"],
        "src/app/libappcore": ["appcore"],
        "src/app/libviewkit": ["viewkit"],
        "engines": ["engine"],
    }
    links = {
        "common": [], "kvx": ["common"], "model": ["common", "kvx"], "files": ["model"], "ops": ["model"],
        "tgs": ["files", "ops"], "appcore": ["model"], "viewkit": ["appcore", "tgs"], "engine": ["appcore"],
    }
    tiers = {"src/graphics/system": 0, "src/graphics/tools": 1}
    base = {
        "src/common/Types.h": "#pragma once\n",
        "src/objects/Model.h": '#include "common/Types.h"\n#include <vector>\n',
        "src/io/Reader.h": '#include "objects/Model.h"\n',
        "src/algorithm/Fill.h": '#include "objects/Model.h"\n',
        "src/graphics/system/Scene.h": '#include "io/Reader.h"\n#include "algorithm/Fill.h"\n',
        "src/graphics/tools/Tool.h": '#include "graphics/system/Scene.h"\n',
        "src/app/libappcore/Service.h": '#include "objects/Model.h"\n',
        "src/app/libviewkit/CMakeLists.txt": "target_include_directories(viewkit PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})\n",
        "src/app/libviewkit/Canvas.h": '#include "app/libappcore/Service.h"\n#include "graphics/tools/Tool.h"\n',
        "platform/kvx/Scene.h": '#include "src/common/Types.h"\n',
        "engines/Engine.cpp": '#include "app/libappcore/Service.h"\n#include "Local.h"\n',
        "engines/Local.h": "#pragma once\n",
    }
    include_cases = [
        ("layered tree", {}, 0),
        ("object includes the application", {"src/objects/Model.cpp": '#include "app/libappcore/Service.h"\n'}, 1),
        ("foundation includes an engine by its path from the root",
         {"src/common/Types.cpp": '  #  include "engines/Local.h"\n'}, 1),
        ("relative path up", {"src/objects/Node.cpp": '#include "../app/libappcore/Service.h"\n'}, 1),
        ("a published folder's header by its bare name", {"src/io/View.cpp": '#include <Canvas.h>\n'}, 1),
        ("platform includes the data model", {"platform/kvx/Node.h": '#include "objects/Model.h"\n'}, 1),
        ("foundation includes a platform layer", {"src/common/Use.h": '#include "platform/kvx/Scene.h"\n'}, 1),
        ("a folder without a target", {"src/newthing/A.h": "#pragma once\n"}, 1),
        ("a product includes a test's file", {"src/io/A.cpp": '#include "tests/Helper.h"\n', "tests/Helper.h": ""}, 1),
        ("side by side: files includes ops, which it does not link",
         {"src/io/Repair.cpp": '#include "algorithm/Fill.h"\n'}, 1),
        ("the application services include the graphics system they do not link",
         {"src/app/libappcore/Show.cpp": '#include "graphics/system/Scene.h"\n'}, 1),
        ("an engine includes the data model through the services it links",
         {"engines/Mesh.cpp": '#include "objects/Model.h"\n'}, 0),
        ("the graphics core includes its tools", {"src/graphics/system/Scene.cpp": '#include "graphics/tools/Tool.h"\n'}, 1),
    ]
    built = {
        "common": ("src/common", []), "kvx": ("platform/kvx", ["common"]), "model": ("src/objects", ["common", "kvx"]),
        "files": ("src/io", ["model"]), "ops": ("src/algorithm", ["model"]),
        "tgs": ("src/graphics/system", ["files", "ops"]), "appcore": ("src/app/libappcore", ["model"]),
        "viewkit": ("src/app/libviewkit", ["appcore", "tgs"]), "engine": ("engines", ["appcore"]),
    }
    link_cases = [
        ("links as the table gives", {}, 0),
        ("a link the table does not give", {"files": ("src/io", ["model", "ops"])}, 1),
        ("the application services link the graphics system", {"appcore": ("src/app/libappcore", ["model", "tgs"])}, 1),
        ("a target the table does not name", {"helper": ("src/io", ["model"])}, 1),
        ("a target built in another target's folder", {"ops": ("src/io", ["model"])}, 1),
        ("an outside library is no target of the build", {"ops": ("src/algorithm", ["model", "Eigen"])}, 0),
    ]
    failed = 0
    for name, extra, expected in include_cases:
        with tree({**base, **extra}) as folder:
            faults = check(folder, folders, links, tiers)
        failed += report(name, faults, expected)
    for name, changed, expected in link_cases:
        faults = check_links({**built, **changed}, links, folders)
        failed += report(name, faults, expected)
    return 1 if failed else 0


def report(name, faults, expected):
    if len(faults) != expected:
        print(f"FAIL {name}: expected {expected} fault(s), found {faults}")
        return 1
    print(f"ok   {name}")
    return 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) not in (2, 3):
        print(__doc__)
        return 2
    faults = check(sys.argv[1])
    if len(sys.argv) == 3:
        faults += check_links(read_links(sys.argv[2]))
    for fault in faults:
        print(fault)
    print(f"{len(faults)} fault(s) in the layers" if faults else "layers in order")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
